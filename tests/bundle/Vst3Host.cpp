/*
 * Hosts one VST3 plug-in for tests: it loads a bundle, creates the component and its controller
 * from a factory, connects them, and drives processing and state. The PluginInstance constructor
 * stops at the first step that fails and writes that step into error, so the other methods assume
 * construction succeeded. State passes between host and plug-in as byte vectors wrapped in
 * MemoryStream through makeStream and getStreamBytes. Processing runs setupProcessing, then
 * setActive, then setProcessing, and each process call handles one block. release undoes all of
 * this, and a second call returns at once because both pointers are then null.
 */
#include "Vst3Host.h"

#include "public.sdk/source/common/memorystream.h"

#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#ifndef _WIN32
#include <dlfcn.h>
#endif
#include <utility>

#ifndef __has_feature
// Compilers without __has_feature get a version that yields 0, so the sanitizer test below still
// compiles; those compilers rely on __SANITIZE_ADDRESS__ alone.
#define __has_feature(x) 0
#endif

namespace kelto::vst3
{
using namespace Steinberg;

VST3::Hosting::Module::Ptr loadModule (const std::string& bundlePath, std::string& error)
{
    // The ASan branch below checks for a null pointer, so a failed load comes back null and the
    // caller reads error.
    auto module = VST3::Hosting::Module::create (bundlePath, error);

#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
    // Keep the plug-in mapped after the module is released: what its statics still hold at
    // exit then stays reachable, and a real leak could still be traced to its functions.
    if (module != nullptr)
        dlopen ((bundlePath + "/Contents/x86_64-linux/" KELTO_PRODUCT_NAME ".so").c_str(),
                RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif

    // The pointer is returned whether or not the dlopen call above took effect.
    return module;
}

//==============================================================================
#if SMTG_OS_LINUX
tresult PLUGIN_API HostContext::queryInterface (const TUID iid, void** obj)
{
    // The run loop is offered only when one was passed in; every other interface, and IRunLoop
    // when none was given, goes to HostApplication.
    if (runLoop != nullptr && FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
    {
        // Under queryInterface rules the caller owns the reference it receives, so one is added
        // here for the caller to release.
        runLoop->addRef();
        *obj = runLoop;
        return kResultOk;
    }

    return HostApplication::queryInterface (iid, obj);
}
#endif

//==============================================================================
IPtr<IBStream> makeStream (const std::vector<char>& bytes)
{
    // owned adopts the initial reference, so the returned IPtr is the only owner.
    auto stream = owned (new MemoryStream());

    // Empty input leaves an empty stream at position 0, ready for the plug-in to write into.
    if (! bytes.empty())
    {
        int32 written = 0;
        stream->write (const_cast<char*> (bytes.data()), static_cast<int32> (bytes.size()), &written);
        // The write left the position at the end, so the stream is rewound for the plug-in to read
        // from the first byte.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
    }

    return stream;
}

std::vector<char> getStreamBytes (IBStream& stream)
{
    // The static_cast requires a stream made by makeStream.
    auto& memory = static_cast<MemoryStream&> (stream);
    // Copies getSize bytes from the start, which is everything written whatever the current
    // position.
    return { memory.getData(), memory.getData() + memory.getSize() };
}

//==============================================================================
PluginInstance::PluginInstance (const VST3::Hosting::PluginFactory& factory,
                                const VST3::UID& componentClassID,
                                FUnknown* hostContext)
{
    component = factory.createInstance<Vst::IComponent> (componentClassID);

    if (component == nullptr)
    {
        error = "the factory made no component";
        return;
    }

    // The flags are set only after initialize succeeds, so release terminates only what was
    // initialised.
    if (component->initialize (hostContext) != kResultOk)
    {
        error = "the component refused to initialise";
        return;
    }

    componentInitialised = true;
    // Queries the same object for IAudioProcessor; the pointer is null when the component does not
    // implement it.
    processor = FUnknownPtr<Vst::IAudioProcessor> (component);

    if (processor == nullptr)
    {
        error = "the component has no IAudioProcessor";
        return;
    }

    TUID controllerID {};

    if (component->getControllerClassId (controllerID) != kResultOk)
    {
        error = "the component names no controller class";
        return;
    }

    // The controller is a separate object, created from the class ID that the component reported.
    controller = factory.createInstance<Vst::IEditController> (VST3::UID::fromTUID (controllerID));

    if (controller == nullptr)
    {
        error = "the factory made no controller";
        return;
    }

    if (controller->initialize (hostContext) != kResultOk)
    {
        error = "the controller refused to initialise";
        return;
    }

    controllerInitialised = true;
    componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
    controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);

    // Connections are made in both directions, and only when both halves are connection points.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    // Gives the new controller the component's current state before anything else runs.
    syncControllerWithComponent();
}

PluginInstance::~PluginInstance()
{
    release (ReleaseOrder::controllerFirst);
}

void PluginInstance::release (ReleaseOrder order)
{
    // Returns early when release has already run or when the component was never created.
    if (component == nullptr && controller == nullptr)
        return;

    // stopProcessing acts only on the active and processing flags, so it is harmless when nothing
    // was started.
    if (processor != nullptr)
        stopProcessing();

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    componentConnection = nullptr;
    controllerConnection = nullptr;

    // std::exchange clears the flag and returns its old value, so each terminate runs at most
    // once.
    const auto terminateController = [this]
    {
        if (std::exchange (controllerInitialised, false))
            controller->terminate();
    };

    const auto terminateComponent = [this]
    {
        if (std::exchange (componentInitialised, false))
            component->terminate();
    };

    // controllerFirst terminates both halves before dropping any pointer; componentFirst fully
    // releases the component before it touches the controller.
    if (order == ReleaseOrder::controllerFirst)
    {
        terminateController();
        terminateComponent();
        controller = nullptr;
        // processor is the component object seen through another interface, so it is dropped along
        // with component.
        processor = nullptr;
        component = nullptr;
    }
    else
    {
        terminateComponent();
        processor = nullptr;
        component = nullptr;
        terminateController();
        controller = nullptr;
    }
}

void PluginInstance::syncControllerWithComponent()
{
    auto stream = makeStream();

    if (component->getState (stream) == kResultOk)
    {
        // getState leaves the position at the end, so the stream is rewound before the controller
        // reads it.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (stream);
    }
}

//==============================================================================
tresult PluginInstance::setBusArrangements (Vst::SpeakerArrangement input, Vst::SpeakerArrangement output)
{
    // Passes one arrangement for each direction, as one-element arrays pointing at the parameters.
    return processor->setBusArrangements (&input, 1, &output, 1);
}

Vst::SpeakerArrangement PluginInstance::getBusArrangement (Vst::BusDirection direction) const
{
    Vst::SpeakerArrangement arrangement = 0;
    // The result of this call is ignored, so the function returns 0 if it fails.
    processor->getBusArrangement (direction, 0, arrangement);
    return arrangement;
}

bool PluginInstance::startProcessing (double sampleRate, int32 maxBlockSize)
{
    if (! setupProcessing (sampleRate, maxBlockSize))
        return false;

    // Bus activation happens before setActive, and its results are ignored.
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    // Short-circuit evaluation skips setProcessing when setActive fails.
    return setActive (true) && setProcessing (true);
}

void PluginInstance::stopProcessing()
{
    // Undoes the start steps in reverse order.
    if (processing)
        setProcessing (false);

    if (active)
        setActive (false);
}

bool PluginInstance::setupProcessing (double sampleRate, int32 maxBlockSize)
{
    // The aggregate fills, in order, processMode, symbolicSampleSize, maxSamplesPerBlock and
    // sampleRate.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };

    if (processor->setupProcessing (setup) != kResultOk)
        return false;

    // Stored only on success; until then every block's context carries 44100.
    currentSampleRate = sampleRate;
    return true;
}

bool PluginInstance::setActive (bool shouldBeActive)
{
    const auto result = component->setActive (shouldBeActive) == kResultOk;
    // A failed setActive(false) also leaves active false.
    active = shouldBeActive && result;

    // Each activation restarts projectTimeSamples at 0.
    if (active)
        samplePosition = 0;

    return result;
}

bool PluginInstance::setProcessing (bool shouldProcess)
{
    // Some plug-ins answer kNotImplemented here; that still means they may process.
    const auto result = processor->setProcessing (shouldProcess);
    const auto accepted = result == kResultOk || result == kNotImplemented;
    processing = shouldProcess && accepted;
    return accepted;
}

tresult
    PluginInstance::process (const Channels& input, Channels& output, const std::vector<ParamChange>& changes)
{
    const auto numChannels = input.size();
    // The sample count comes from the first channel, so all channels must be the same length;
    // empty input gives 0 channels and 0 samples.
    const auto numSamples = numChannels > 0 ? input.front().size() : size_t { 0 };

    // Output is resized to the input's shape and zeroed on every call.
    output.assign (numChannels, std::vector<float> (numSamples, 0.0f));

    std::vector<Vst::Sample32*> inputPointers, outputPointers;

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        // AudioBusBuffers takes non-const pointers, hence the const_cast on the input.
        inputPointers.push_back (const_cast<float*> (input[ch].data()));
        outputPointers.push_back (output[ch].data());
    }

    Vst::AudioBusBuffers inputBus, outputBus;
    inputBus.numChannels = static_cast<int32> (numChannels);
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = static_cast<int32> (numChannels);
    outputBus.channelBuffers32 = outputPointers.data();

    // Both queues are cleared for each block so that no points carry over from the previous one.
    inputChanges.clearQueue();
    outputChanges.clearQueue();

    for (const auto& change : changes)
    {
        int32 queueIndex = 0, pointIndex = 0;

        // Each change becomes one point at sample offset 0; the change is dropped if no queue is
        // returned.
        if (auto* queue = inputChanges.addParameterData (change.id, queueIndex))
            queue->addPoint (0, change.value, pointIndex);
    }

    // Zero-initialised, so every field except the two set below, including state, is 0.
    Vst::ProcessContext context {};
    context.sampleRate = currentSampleRate;
    context.projectTimeSamples = samplePosition;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = static_cast<int32> (numSamples);
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;

    // The hook wraps only the plug-in's process call, leaving out the host's setup above.
    if (aroundPluginProcess)
        aroundPluginProcess (true);

    const auto result = processor->process (data);

    if (aroundPluginProcess)
        aroundPluginProcess (false);

    // Advances whatever the result, so two 512-sample blocks make the next one start at 1024.
    samplePosition += static_cast<int64> (numSamples);
    return result;
}

//==============================================================================
std::vector<char> PluginInstance::getComponentState() const
{
    auto stream = makeStream();

    // Failure returns an empty vector, which looks the same as an empty state.
    if (component->getState (stream) != kResultOk)
        return {};

    return getStreamBytes (*stream);
}

tresult PluginInstance::setComponentState (const std::vector<char>& bytes)
{
    auto stream = makeStream (bytes);
    const auto result = component->setState (stream);

    // The controller is told only when the component accepted the state.
    if (result == kResultOk)
    {
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (stream);
    }

    return result;
}

std::vector<Vst::ParameterInfo> PluginInstance::getParameterInfos() const
{
    std::vector<Vst::ParameterInfo> infos;

    // Indices the controller fails to describe are skipped, so the result can be shorter than the
    // count.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) == kResultOk)
            infos.push_back (info);
    }

    return infos;
}

} // namespace kelto::vst3
