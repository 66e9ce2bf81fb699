// The plug-in behind CLAP's C interface: the same processor and editor as the other formats.
// The framework has no CLAP client, so this file does what its VST3 and LV2 wrappers do for
// theirs: parameters under the VST3's numeric ids, the processor's own state bytes, and the
// editor embedded into the host's window. On Linux that is an X11 window, the framework's message
// loop driven by the host's timer or, in a host without timers, by the framework's own message
// thread; on Windows an HWND, where the host's own message loop serves the framework's messages.

// The framework's Linux message loop needs its X11 declarations.
#ifndef _WIN32
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "../EditorScale.h"
#include "../ParameterIDs.h"
#include "../PluginProcessor.h"
#include "../StateBlock.h"
#include "OutgoingQueue.h"

#ifndef _WIN32
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#endif
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <entry.h>
#include <events.h>
#include <ext/audio-ports.h>
#include <ext/gui.h>
#include <ext/latency.h>
#include <ext/note-ports.h>
#include <ext/params.h>
#include <ext/state.h>
#include <ext/thread-check.h>
#include <ext/timer-support.h>
#include <plugin-factory.h>
#include <plugin-features.h>
#include <plugin.h>
#include <process.h>
#include <stream.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#if JUCE_WINDOWS
struct HWND__;

namespace juce
{
// The framework's: the DPI of a window over 96, as Windows gives it to this process.
double getScaleFactorForWindow (HWND__*);
} // namespace juce
#endif

namespace kelto::clap
{
namespace
{
    constexpr int numChannels = 2;
    constexpr uint32_t timerPeriodMs = 16;
    // Far above any state this processor writes; a stream that goes on past it is not ours.
    constexpr size_t maxStateBytes = 1 << 20;

#if JUCE_WINDOWS
    const char* const editorWindowApi = CLAP_WINDOW_API_WIN32;
#else
    const char* const editorWindowApi = CLAP_WINDOW_API_X11;
#endif

    const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_STEREO, nullptr };

    const clap_plugin_descriptor descriptor {
        CLAP_VERSION_INIT,
        KELTO_CLAP_ID,
        JucePlugin_Name,
        JucePlugin_Manufacturer,
        JucePlugin_ManufacturerWebsite,
        "",
        "",
        JucePlugin_VersionString,
        JucePlugin_Desc,
        features,
    };

    template <typename Extension>
    const Extension* hostExtension (const clap_host* host, const char* id)
    {
        return host->get_extension != nullptr ? static_cast<const Extension*> (host->get_extension (host, id))
                                              : nullptr;
    }

    void copyText (const juce::String& text, char* destination, size_t size)
    {
        if (destination == nullptr || size == 0)
            return;

        text.copyToUTF8 (destination, size);
    }

    /** The one way in from the host: every C entry point runs its body here. No exception
        crosses back; the host gets the call's failure value instead (false, 0, null, or
        CLAP_PROCESS_ERROR, which is 0). */
    template <typename Result, typename Body>
    Result guarded (Body&& body) noexcept
    {
        try
        {
            return body();
        }
        catch (...)
        {
            if constexpr (! std::is_void_v<Result>)
                return Result {};
        }
    }

    static_assert (CLAP_PROCESS_ERROR == 0, "guarded returns a value-initialised result on failure");

    /** The editor in a window of the host's: sized to the scaled editor, never resized by the host. */
    class EditorWindow final : public juce::Component
    {
    public:
        explicit EditorWindow (juce::AudioProcessor& processor) : editor (processor.createEditorIfNeeded())
        {
            setOpaque (true);

            if (editor != nullptr)
                addAndMakeVisible (*editor);

            fitEditor();
        }

        ~EditorWindow() override
        {
            // Its destructor tells the processor that the editor is gone.
            editor.reset();
        }

        bool hasEditor() const { return editor != nullptr; }

        void setScale (float scale)
        {
            if (editor != nullptr)
                editor->setScaleFactor (scale);

            fitEditor();
        }

        juce::Rectangle<int> getEditorArea() const
        {
            return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds())
                                     : juce::Rectangle<int>();
        }

        void setParentWindow (void* window)
        {
            removeFromDesktop();
            addToDesktop (0, window);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    private:
        void fitEditor()
        {
            const auto area = getEditorArea();
            setSize (area.getWidth(), area.getHeight());

            if (editor != nullptr)
                editor->setTopLeftPosition (0, 0);
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    /** A timer of the host's, registered for as long as this lives. */
    class HostTimer
    {
    public:
        struct Refused : std::runtime_error
        {
            Refused() : std::runtime_error ("the host refused a timer") {}
        };

        HostTimer (const clap_host* hostIn, const clap_host_timer_support& timersIn, uint32_t periodMs)
            : host (hostIn), timers (timersIn)
        {
            if (! timers.register_timer (host, periodMs, &id))
                throw Refused();
        }

        ~HostTimer() { timers.unregister_timer (host, id); }

        HostTimer (const HostTimer&) = delete;
        HostTimer& operator= (const HostTimer&) = delete;

        clap_id getId() const { return id; }

    private:
        const clap_host* host;
        const clap_host_timer_support& timers;
        clap_id id = CLAP_INVALID_ID;
    };

    /** The editor's whole life: it takes the event loop, registers the host's timer and builds
        the window, in that order, and its members undo them in reverse, also when building the
        window throws half-way. A host with timers drives the framework's message loop from its
        main thread, which is then the framework's message thread (as in the LV2 wrapper's
        editor). A host without them leaves the framework's own message thread running (as the
        VST3 wrapper does until the host gives it a run loop): the window lives on that thread,
        and each call from the host takes the message manager's lock first. */
    class Editor
    {
    public:
        Editor (juce::AudioProcessor& processor,
                const clap_host* host,
                const clap_host_timer_support* timers,
                std::optional<float> hostScale)
#if JUCE_WINDOWS
            // The host's message loop dispatches the framework's messages: no loop or timer here.
            : window (buildWindow (processor, hostScale))
        {
            juce::ignoreUnused (host, timers);
        }

        /** Until the host gives a scale, the editor follows the DPI of the window it is given
            (the variable overrides it): at once, and every half second after, since a child
            window hears nothing when its top-level window moves to another monitor. onResize
            tells the host the new size. */
        void followParentScale (std::function<void()> onResize)
        {
            windowScaleChanged = std::move (onResize);
            checkParentScale();
            parentScaleCheck.startTimer (500);
        }

        void stopFollowingParentScale()
        {
            parentScaleCheck.stopTimer();
        }
#else
            : eventLoop (timers != nullptr ? std::make_optional<EventLoop>() : std::nullopt)
            , timer (timers != nullptr ? std::make_unique<HostTimer> (host, *timers, timerPeriodMs) : nullptr)
            , window (buildWindow (processor, hostScale))
        {
        }
#endif

        bool ownsTimer (clap_id id) const
        {
            return timer != nullptr && timer->getId() == id;
        }

        void processPendingEvents()
        {
#if ! JUCE_WINDOWS
            if (eventLoop.has_value())
                (*eventLoop)->processPendingEvents();
#endif
        }

        void setScale (float scale)
        {
            const juce::MessageManagerLock lock;
            window->setScale (scale);
        }

        juce::Rectangle<int> getEditorArea() const
        {
            const juce::MessageManagerLock lock;
            return window->getEditorArea();
        }

        void setParent (void* parent)
        {
            const juce::MessageManagerLock lock;
            window->setParentWindow (parent);
            window->setVisible (shown);
#if JUCE_WINDOWS
            parentWindow = parent;
#endif
        }

        void show (bool shouldShow)
        {
            const juce::MessageManagerLock lock;
            shown = shouldShow;
            window->setVisible (shown);
        }

    private:
#if ! JUCE_WINDOWS
        using EventLoop = juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop>;
#endif

        /** The window's components belong to the message thread, whichever thread that is now. */
        struct LockedDelete
        {
            void operator() (EditorWindow* w) const noexcept
            {
                const juce::MessageManagerLock lock;
                delete w;
            }
        };

        using WindowPtr = std::unique_ptr<EditorWindow, LockedDelete>;

        static WindowPtr buildWindow (juce::AudioProcessor& processor, std::optional<float> hostScale)
        {
            const juce::MessageManagerLock lock;
            WindowPtr w (new EditorWindow (processor));

            if (! w->hasEditor())
                throw std::runtime_error ("the processor made no editor");

            // Without a scale from the host, the editor keeps the desktop's, which it opened at.
            if (hostScale.has_value())
                w->setScale (*hostScale);

            return w;
        }

#if JUCE_WINDOWS
        void checkParentScale()
        {
            if (parentWindow == nullptr)
                return;

            const auto windowScale = juce::getScaleFactorForWindow (static_cast<HWND__*> (parentWindow));
            const auto scale = editorScaleForWindow (readDesktopScaleSettings(), windowScale);

            if (juce::approximatelyEqual (scale, appliedScale))
                return;

            appliedScale = scale;
            window->setScale (scale);

            if (windowScaleChanged)
                windowScaleChanged();
        }

        std::function<void()> windowScaleChanged;
        juce::TimedCallback parentScaleCheck { [this] { checkParentScale(); } };
        float appliedScale = 1.0f;
        void* parentWindow = nullptr;
#else
        std::optional<EventLoop> eventLoop;
#endif
        std::unique_ptr<HostTimer> timer;
        WindowPtr window;
        bool shown = false;
    };

    class Instance;

    /** The C function for a member of Instance: finds the instance and runs the member through
        `guarded`. Each slot of the tables below names its member. */
    template <auto member>
    struct Entry;

    template <typename Result, typename... Args, Result (Instance::*member) (Args...)>
    struct Entry<member>
    {
        static Result call (const clap_plugin* plugin, Args... args) noexcept;
    };

    template <typename Result, typename... Args, Result (Instance::*member) (Args...) const>
    struct Entry<member>
    {
        static Result call (const clap_plugin* plugin, Args... args) noexcept;
    };

    /** One instance: the processor and everything the host talks to. */
    class Instance final : private juce::AudioProcessorListener
    {
    public:
        explicit Instance (const clap_host* hostIn);

        ~Instance() override
        {
            if (core == nullptr)
                return;

            editor.reset();
            core->processor->removeListener (this);

            // The processor's timers and value tree belong to the message thread, as in the other
            // formats' wrappers; the host's main thread is that thread only while an editor
            // driven by the host's timer is open.
            const juce::MessageManagerLock lock;
            core->processor.reset();
        }

        const clap_plugin* getPlugin() const { return &plugin; }

        static Instance* from (const clap_plugin* p)
        {
            return p != nullptr ? static_cast<Instance*> (p->plugin_data) : nullptr;
        }

        //==============================================================================
        // Lifecycle
        bool init()
        {
            if (core != nullptr)
                return false;

            threadCheck = hostExtension<clap_host_thread_check> (host, CLAP_EXT_THREAD_CHECK);

            if (! onMainThread())
                return false;

            hostParams = hostExtension<clap_host_params> (host, CLAP_EXT_PARAMS);
            hostTimers = hostExtension<clap_host_timer_support> (host, CLAP_EXT_TIMER_SUPPORT);
            hostGui = hostExtension<clap_host_gui> (host, CLAP_EXT_GUI);

            if (hostTimers != nullptr
                && (hostTimers->register_timer == nullptr || hostTimers->unregister_timer == nullptr))
                hostTimers = nullptr;

            auto newCore = std::make_unique<Core>();
            const auto& params = newCore->processor->getParameters();

            // The outgoing queue and the id table are sized here, for the processor's parameters.
            parameters.assign (params.begin(), params.end());
            clapIds.clear();

            for (auto* parameter : parameters)
                clapIds.push_back (idOf (*parameter));

            latestValues.assign (parameters.size(), 0.0f);
            changedValues.assign (parameters.size(), 0);
            outgoing = std::make_unique<OutgoingQueue> (parameters.size());

            core = std::move (newCore);
            core->processor->addListener (this);
            return true;
        }

        void destroy() { delete this; }

        bool activate (double rate, uint32_t, uint32_t maxFrames)
        {
            if (core == nullptr || active || ! onMainThread() || ! std::isfinite (rate) || rate <= 0.0
                || maxFrames == 0 || maxFrames > (uint32_t) std::numeric_limits<int>::max())
                return false;

            maxBlockSize = (int) maxFrames;
            auto& processor = *core->processor;
            processor.setRateAndBufferSizeDetails (rate, maxBlockSize);
            processor.prepareToPlay (rate, maxBlockSize);
            active = true;
            return true;
        }

        void deactivate()
        {
            if (core == nullptr || ! active || ! onMainThread())
                return;

            active = false;
            core->processor->releaseResources();
        }

        bool startProcessing() { return setProcessing (true); }
        void stopProcessing() { setProcessing (false); }

        bool setProcessing (bool shouldProcess)
        {
            if (! active || ! onAudioThread())
                return false;

            processing.store (shouldProcess);

            // request_flush is not for the audio thread: the host calls back on its main thread,
            // which asks for the flush.
            if (! shouldProcess && outgoing->hasPending())
                requestCallback();

            return true;
        }

        void reset()
        {
            if (active && onAudioThread())
                core->processor->reset();
        }

        void onMainThreadCallback()
        {
            if (core != nullptr && onMainThread() && ! processing.load() && outgoing->hasPending())
                requestFlush();
        }

        //==============================================================================
        // Audio
        clap_process_status process (const clap_process* p)
        {
            if (! active || p == nullptr || ! onAudioThread())
                return CLAP_PROCESS_ERROR;

            applyEvents (p->in_events, WriterSlot::audio);

            float* out[numChannels] {};
            const float* in[numChannels] {};

            if (p->audio_outputs_count > 0 && p->audio_outputs != nullptr)
                channelsOf (p->audio_outputs[0], out);
            if (p->audio_inputs_count > 0 && p->audio_inputs != nullptr)
                channelsOf (p->audio_inputs[0], in);

            const auto frames =
                (int) juce::jmin (p->frames_count, (uint32_t) std::numeric_limits<int>::max());

            if (out[0] != nullptr && out[1] != nullptr)
            {
                // A host that gives more frames than it announced gets them in announced pieces,
                // and the processor hears that they are pieces of one block (its meters show the
                // whole block's peak), as the VST3 wrapper tells it.
                auto& processor = *core->processor;
                const auto split = frames > maxBlockSize;

                for (int start = 0; start < frames; start += maxBlockSize)
                {
                    const auto n = juce::jmin (maxBlockSize, frames - start);
                    float* block[numChannels];

                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        block[ch] = out[ch] + start;

                        if (in[ch] == nullptr)
                            std::fill (block[ch], block[ch] + n, 0.0f);
                        else if (in[ch] + start != block[ch])
                            std::memmove (block[ch], in[ch] + start, (size_t) n * sizeof (float));
                    }

                    if (split)
                        processor.processingPieceOfHostBlock (start > 0);

                    buffer.setDataToReferTo (block, numChannels, n);
                    processor.processBlock (buffer, midi);
                }
            }

            sendOutgoingEvents (p->out_events);
            return CLAP_PROCESS_CONTINUE;
        }

        static void channelsOf (const clap_audio_buffer& port, const float** channels)
        {
            if (port.data32 != nullptr && port.channel_count >= (uint32_t) numChannels)
                for (int ch = 0; ch < numChannels; ++ch)
                    channels[ch] = port.data32[ch];
        }

        static void channelsOf (const clap_audio_buffer& port, float** channels)
        {
            if (port.data32 != nullptr && port.channel_count >= (uint32_t) numChannels)
                for (int ch = 0; ch < numChannels; ++ch)
                    channels[ch] = port.data32[ch];
        }

        //==============================================================================
        // Ports and latency: one stereo pair, processed in place; no notes; none.
        uint32_t audioPortCount (bool) const { return 1; }

        bool audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info* info) const
        {
            if (index != 0 || info == nullptr)
                return false;

            *info = {};
            info->id = 0;
            copyText (isInput ? "Input" : "Output", info->name, sizeof (info->name));
            info->flags = CLAP_AUDIO_PORT_IS_MAIN;
            info->channel_count = numChannels;
            info->port_type = CLAP_PORT_STEREO;
            info->in_place_pair = 0;
            return true;
        }

        uint32_t notePortCount (bool) const { return 0; }
        bool notePortInfo (uint32_t, bool, clap_note_port_info*) const { return false; }
        uint32_t latencyInSamples() const { return 0; }

        //==============================================================================
        // Parameters
        static clap_id idOf (juce::AudioProcessorParameter& parameter)
        {
            // The VST3's ids, so that the same number names the same control in both formats.
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
                return juce::VST3ClientExtensions::convertJuceParameterId (
                    hosted->getParameterID(), JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS);

            return (clap_id) parameter.getParameterIndex();
        }

        int indexOf (clap_id id) const
        {
            for (size_t i = 0; i < clapIds.size(); ++i)
                if (clapIds[i] == id)
                    return (int) i;

            return -1;
        }

        juce::AudioProcessorParameter* parameterFor (clap_id id) const
        {
            const auto index = indexOf (id);
            return index >= 0 ? parameters[(size_t) index] : nullptr;
        }

        uint32_t parameterCount() const { return (uint32_t) parameters.size(); }

        bool getInfo (uint32_t index, clap_param_info* info) const
        {
            if (core == nullptr || info == nullptr || index >= parameters.size() || ! onMainThread())
                return false;

            auto& parameter = *parameters[index];
            *info = {};
            info->id = clapIds[index];
            info->flags = CLAP_PARAM_IS_AUTOMATABLE;

            if (parameter.isDiscrete() || parameter.isBoolean())
                info->flags |= CLAP_PARAM_IS_STEPPED;

            // The host's bypass button drives this parameter's crossfade.
            if (isBypass (parameter))
                info->flags |= CLAP_PARAM_IS_BYPASS;

            copyText (parameter.getName (CLAP_NAME_SIZE), info->name, sizeof (info->name));
            info->min_value = 0.0;
            info->max_value = 1.0;
            info->default_value = parameter.getDefaultValue();
            return true;
        }

        static bool isBypass (juce::AudioProcessorParameter& parameter)
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);
            return hosted != nullptr && hosted->getParameterID() == ID::bypass;
        }

        bool getValue (clap_id id, double* value) const
        {
            auto* parameter = core != nullptr && onMainThread() ? parameterFor (id) : nullptr;

            if (parameter == nullptr || value == nullptr)
                return false;

            *value = parameter->getValue();
            return true;
        }

        bool valueToText (clap_id id, double value, char* display, uint32_t size) const
        {
            auto* parameter = core != nullptr && onMainThread() ? parameterFor (id) : nullptr;

            if (parameter == nullptr || display == nullptr || size == 0 || ! std::isfinite (value))
                return false;

            copyText (parameter->getText ((float) juce::jlimit (0.0, 1.0, value), (int) size), display, size);
            return true;
        }

        bool textToValue (clap_id id, const char* display, double* value) const
        {
            auto* parameter = core != nullptr && onMainThread() ? parameterFor (id) : nullptr;

            if (parameter == nullptr || display == nullptr || value == nullptr)
                return false;

            const auto text = juce::String::fromUTF8 (display);

            if (text.trim().isEmpty())
                return false;

            const auto normalised = parameter->getValueForText (text);

            if (! std::isfinite (normalised))
                return false;

            *value = juce::jlimit (0.0f, 1.0f, normalised);
            return true;
        }

        void flush (const clap_input_events* in, const clap_output_events* out)
        {
            if (core == nullptr || ! (active ? onAudioThread() : onMainThread()))
                return;

            applyEvents (in, active ? WriterSlot::audio : WriterSlot::main);
            sendOutgoingEvents (out);
        }

        /** The last value of each parameter in the list reaches the processor, as the VST3 wrapper
            applies a block's changes before the block. */
        void applyEvents (const clap_input_events* in, int slot)
        {
            if (in == nullptr || in->size == nullptr || in->get == nullptr)
                return;

            const auto count = in->size (in);

            for (uint32_t i = 0; i < count; ++i)
            {
                const auto* header = in->get (in, i);

                if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID
                    || header->type != CLAP_EVENT_PARAM_VALUE
                    || header->size < sizeof (clap_event_param_value))
                    continue;

                const auto& event = *reinterpret_cast<const clap_event_param_value*> (header);
                const auto index = indexOf (event.param_id);

                if (index < 0 || ! std::isfinite (event.value))
                    continue;

                latestValues[(size_t) index] = (float) juce::jlimit (0.0, 1.0, event.value);
                changedValues[(size_t) index] = 1;
            }

            const ScopedHostWriter writer (*this, slot);

            for (size_t i = 0; i < parameters.size(); ++i)
            {
                if (std::exchange (changedValues[i], (uint8_t) 0) == 0)
                    continue;

                auto& parameter = *parameters[i];

                if (! juce::approximatelyEqual (parameter.getValue(), latestValues[i]))
                    parameter.setValueNotifyingHost (latestValues[i]);
            }
        }

        //==============================================================================
        // Changes made inside the plug-in, on their way to the host. The framework calls these on
        // the thread that made the change; the host's own changes come back here too and are
        // dropped, as the host already knows them.
        enum WriterSlot
        {
            audio,
            main,
            numWriterSlots
        };

        struct ScopedHostWriter
        {
            ScopedHostWriter (Instance& instanceIn, int slotIn) : instance (instanceIn), slot (slotIn)
            {
                instance.hostWriters[(size_t) slot].store (std::this_thread::get_id());
            }

            ~ScopedHostWriter() { instance.hostWriters[(size_t) slot].store (std::thread::id()); }

            Instance& instance;
            int slot;
        };

        bool isHostWriting() const
        {
            const auto self = std::this_thread::get_id();

            for (const auto& writer : hostWriters)
                if (writer.load() == self)
                    return true;

            return false;
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (! isHostWriting())
                announce ([&] { outgoing->setValue ((size_t) index, (double) value); });
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            if (! isHostWriting())
                announce ([&] { outgoing->beginGesture ((size_t) index); });
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            if (! isHostWriting())
                announce ([&] { outgoing->endGesture ((size_t) index); });
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        /** Queues a change; while the host is not processing, asks it for a flush to collect it. */
        template <typename Write>
        void announce (Write&& write)
        {
            write();

            if (processing.load())
                return;

            // request_flush is not for the audio thread; where that cannot be ruled out, the host
            // calls back on its main thread, which asks for it.
            if (isKnownNotToBeAudioThread())
                requestFlush();
            else
                requestCallback();
        }

        void requestFlush() const
        {
            if (hostParams != nullptr && hostParams->request_flush != nullptr)
                hostParams->request_flush (host);
        }

        void requestCallback() const
        {
            if (host->request_callback != nullptr)
                host->request_callback (host);
        }

        /** Moves queued changes to the host's list; what the list refuses waits for the next call. */
        void sendOutgoingEvents (const clap_output_events* out)
        {
            if (out == nullptr || out->try_push == nullptr)
                return;

            outgoing->drain ([&] (OutgoingQueue::Kind kind, size_t index, double value)
                             { return push (out, kind, clapIds[index], value); });
        }

        static bool push (const clap_output_events* out, OutgoingQueue::Kind kind, clap_id id, double v)
        {
            if (kind == OutgoingQueue::Kind::value)
            {
                clap_event_param_value value {};
                value.header = { sizeof (value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                value.param_id = id;
                value.note_id = value.port_index = value.channel = value.key = -1;
                value.value = v;
                return out->try_push (out, &value.header);
            }

            clap_event_param_gesture gesture {};
            gesture.header = { sizeof (gesture),
                               0,
                               CLAP_CORE_EVENT_SPACE_ID,
                               (uint16_t) (kind == OutgoingQueue::Kind::begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                              : CLAP_EVENT_PARAM_GESTURE_END),
                               0 };
            gesture.param_id = id;
            return out->try_push (out, &gesture.header);
        }

        //==============================================================================
        // State: the processor's own bytes, as in the VST3's processor part.
        bool saveState (const clap_ostream* stream)
        {
            if (core == nullptr || stream == nullptr || stream->write == nullptr || ! onMainThread())
                return false;

            juce::MemoryBlock block;
            core->processor->getStateInformation (block);

            const auto* data = static_cast<const char*> (block.getData());
            size_t written = 0;

            // A stream may take fewer bytes than offered.
            while (written < block.getSize())
            {
                const auto n = stream->write (stream, data + written, block.getSize() - written);

                if (n <= 0 || (uint64_t) n > block.getSize() - written)
                    return false;

                written += (size_t) n;
            }

            return true;
        }

        bool loadState (const clap_istream* stream)
        {
            if (core == nullptr || stream == nullptr || stream->read == nullptr || ! onMainThread())
                return false;

            juce::MemoryBlock block;
            char chunk[4096];

            // A stream may give fewer bytes than asked; zero means it has no more.
            for (;;)
            {
                const auto n = stream->read (stream, chunk, sizeof (chunk));

                if (n == 0)
                    break;

                if (n < 0 || (uint64_t) n > sizeof (chunk) || block.getSize() + (size_t) n > maxStateBytes)
                    return false;

                block.append (chunk, (size_t) n);
            }

            auto& processor = *core->processor;

            if (! isOurState (block, processor))
                return false;

            {
                const ScopedHostWriter writer (*this, WriterSlot::main);
                processor.setStateInformation (block.getData(), (int) block.getSize());
            }

            if (hostParams != nullptr && hostParams->rescan != nullptr)
                hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);

            return true;
        }

        /** What the processor would load: checked here too, as the processor ignores the rest silently. */
        static bool isOurState (const juce::MemoryBlock& block, RingProcessor& processor)
        {
            if (block.isEmpty() || ! StateBlock::isSafeToRead (block.getData(), block.getSize()))
                return false;

            const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());

            if (! tree.isValid() || ! tree.hasType (processor.apvts.state.getType()))
                return false;

            // The reader stops quietly where the bytes end, so a cut stream still reads as a
            // smaller tree: the whole block must be what the tree writes back.
            juce::MemoryOutputStream written;
            tree.writeToStream (written);
            return written.getDataSize() == block.getSize()
                   && std::memcmp (written.getData(), block.getData(), block.getSize()) == 0;
        }

        //==============================================================================
        // Editor: embedded (X11 on Linux, an HWND on Windows); offered to every host, with or
        // without timers (see Editor).
        static bool isEmbeddable (const char* api, bool floating)
        {
            return api != nullptr && std::strcmp (api, editorWindowApi) == 0 && ! floating;
        }

        bool isApiSupported (const char* api, bool floating) const
        {
            return core != nullptr && isEmbeddable (api, floating) && onMainThread();
        }

        bool getPreferredApi (const char** api, bool* floating) const
        {
            if (api == nullptr || floating == nullptr)
                return false;

            *api = editorWindowApi;
            *floating = false;
            return true;
        }

        bool createEditor (const char* api, bool floating)
        {
            if (! isApiSupported (api, floating) || editor != nullptr)
                return false;

            editor = std::make_unique<Editor> (*core->processor, host, hostTimers, hostScale);
            return true;
        }

        void destroyEditor()
        {
            if (onMainThread())
                editor.reset();
        }

        bool editorOpen() const { return editor != nullptr && onMainThread(); }

        bool setScale (double scale)
        {
            if (! editorOpen() || ! std::isfinite (scale) || scale < 0.25 || scale > 8.0)
                return false;

            hostScale = (float) scale;
#if JUCE_WINDOWS
            // The host's scale wins over the window's from now on.
            editor->stopFollowingParentScale();
#endif
            editor->setScale (*hostScale);
            return true;
        }

        bool getSize (uint32_t* width, uint32_t* height) const
        {
            if (! editorOpen() || width == nullptr || height == nullptr)
                return false;

            const auto area = editor->getEditorArea();
            *width = (uint32_t) area.getWidth();
            *height = (uint32_t) area.getHeight();
            return true;
        }

        bool canResize() const { return false; }
        bool getResizeHints (clap_gui_resize_hints*) const { return false; }
        bool adjustSize (uint32_t*, uint32_t*) const { return false; }

        bool setSize (uint32_t width, uint32_t height) const
        {
            uint32_t w = 0, h = 0;
            return getSize (&w, &h) && w == width && h == height;
        }

        bool setParent (const clap_window* window)
        {
            if (! editorOpen() || window == nullptr || window->api == nullptr
                || std::strcmp (window->api, editorWindowApi) != 0)
                return false;

#if JUCE_WINDOWS
            void* const parent = window->win32;
#else
            void* const parent = reinterpret_cast<void*> (window->x11);
#endif

            if (parent == nullptr)
                return false;

            editor->setParent (parent);

#if JUCE_WINDOWS
            if (! hostScale.has_value())
                editor->followParentScale ([this] { requestHostResize(); });
#endif
            return true;
        }

        /** Asks the host to fit its window to the editor, whose size changed without a call of
            the host's (the display's scale did); a host without the gui extension keeps its size. */
        void requestHostResize() const
        {
            uint32_t width = 0, height = 0;

            if (hostGui != nullptr && hostGui->request_resize != nullptr && getSize (&width, &height))
                hostGui->request_resize (host, width, height);
        }

        bool setTransient (const clap_window*) const
        {
            return false;
        }
        void suggestTitle (const char*) const {}

        bool showEditor()
        {
            return setEditorShown (true);
        }
        bool hideEditor()
        {
            return setEditorShown (false);
        }

        bool setEditorShown (bool shouldShow)
        {
            if (! editorOpen())
                return false;

            editor->show (shouldShow);
            return true;
        }

        void onTimer ([[maybe_unused]] clap_id id)
        {
            if (editor != nullptr && editor->ownsTimer (id) && onMainThread())
                editor->processPendingEvents();
        }

        //==============================================================================
        bool onMainThread() const
        {
            return threadCheck == nullptr || threadCheck->is_main_thread == nullptr
                   || threadCheck->is_main_thread (host);
        }

        bool onAudioThread() const
        {
            return threadCheck == nullptr || threadCheck->is_audio_thread == nullptr
                   || threadCheck->is_audio_thread (host);
        }

        bool isKnownNotToBeAudioThread() const
        {
            return threadCheck != nullptr && threadCheck->is_audio_thread != nullptr
                   && ! threadCheck->is_audio_thread (host);
        }

        const void* getExtension (const char* id) const;

    private:
        //==============================================================================
        /** What the framework needs alive while the processor lives, in the LV2 wrapper's order. */
        struct Core
        {
            juce::ScopedJuceInitialiser_GUI initialiser;
#if ! JUCE_WINDOWS
            juce::SharedResourcePointer<juce::detail::MessageThread> messageThread;
#endif
            std::unique_ptr<RingProcessor> processor = std::make_unique<RingProcessor>();
        };

        const clap_host* host;
        const clap_host_thread_check* threadCheck = nullptr;
        const clap_host_params* hostParams = nullptr;
        const clap_host_timer_support* hostTimers = nullptr;
        const clap_host_gui* hostGui = nullptr;
        clap_plugin plugin {};

        std::unique_ptr<Core> core;
        // Sized in init for the processor's parameters.
        std::vector<juce::AudioProcessorParameter*> parameters;
        std::vector<clap_id> clapIds;
        std::vector<float> latestValues;
        std::vector<uint8_t> changedValues;
        std::unique_ptr<OutgoingQueue> outgoing;

        bool active = false;
        std::atomic<bool> processing { false };
        int maxBlockSize = 0;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        std::array<std::atomic<std::thread::id>, numWriterSlots> hostWriters {};

        std::unique_ptr<Editor> editor;
        // Until the host gives a scale, the editor keeps the desktop's, which it opened at.
        std::optional<float> hostScale;
    };

    template <typename Result, typename... Args, Result (Instance::*member) (Args...)>
    Result Entry<member>::call (const clap_plugin* plugin, Args... args) noexcept
    {
        return guarded<Result> (
            [&]() -> Result
            {
                auto* instance = Instance::from (plugin);

                if (instance == nullptr)
                    throw std::invalid_argument ("no instance");

                return (instance->*member) (args...);
            });
    }

    template <typename Result, typename... Args, Result (Instance::*member) (Args...) const>
    Result Entry<member>::call (const clap_plugin* plugin, Args... args) noexcept
    {
        return guarded<Result> (
            [&]() -> Result
            {
                const auto* instance = Instance::from (plugin);

                if (instance == nullptr)
                    throw std::invalid_argument ("no instance");

                return (instance->*member) (args...);
            });
    }

    /** The tables the host finds through get_extension. Each slot is filled by its field's name,
        so two slots of the same type cannot be swapped unnoticed. */
    struct Extensions
    {
        static constexpr clap_plugin_audio_ports audioPorts = []
        {
            clap_plugin_audio_ports t {};
            t.count = Entry<&Instance::audioPortCount>::call;
            t.get = Entry<&Instance::audioPortInfo>::call;
            return t;
        }();

        static constexpr clap_plugin_note_ports notePorts = []
        {
            clap_plugin_note_ports t {};
            t.count = Entry<&Instance::notePortCount>::call;
            t.get = Entry<&Instance::notePortInfo>::call;
            return t;
        }();

        static constexpr clap_plugin_latency latency = []
        {
            clap_plugin_latency t {};
            t.get = Entry<&Instance::latencyInSamples>::call;
            return t;
        }();

        static constexpr clap_plugin_params params = []
        {
            clap_plugin_params t {};
            t.count = Entry<&Instance::parameterCount>::call;
            t.get_info = Entry<&Instance::getInfo>::call;
            t.get_value = Entry<&Instance::getValue>::call;
            t.value_to_text = Entry<&Instance::valueToText>::call;
            t.text_to_value = Entry<&Instance::textToValue>::call;
            t.flush = Entry<&Instance::flush>::call;
            return t;
        }();

        static constexpr clap_plugin_state state = []
        {
            clap_plugin_state t {};
            t.save = Entry<&Instance::saveState>::call;
            t.load = Entry<&Instance::loadState>::call;
            return t;
        }();

        static constexpr clap_plugin_gui gui = []
        {
            clap_plugin_gui t {};
            t.is_api_supported = Entry<&Instance::isApiSupported>::call;
            t.get_preferred_api = Entry<&Instance::getPreferredApi>::call;
            t.create = Entry<&Instance::createEditor>::call;
            t.destroy = Entry<&Instance::destroyEditor>::call;
            t.set_scale = Entry<&Instance::setScale>::call;
            t.get_size = Entry<&Instance::getSize>::call;
            t.can_resize = Entry<&Instance::canResize>::call;
            t.get_resize_hints = Entry<&Instance::getResizeHints>::call;
            t.adjust_size = Entry<&Instance::adjustSize>::call;
            t.set_size = Entry<&Instance::setSize>::call;
            t.set_parent = Entry<&Instance::setParent>::call;
            t.set_transient = Entry<&Instance::setTransient>::call;
            t.suggest_title = Entry<&Instance::suggestTitle>::call;
            t.show = Entry<&Instance::showEditor>::call;
            t.hide = Entry<&Instance::hideEditor>::call;
            return t;
        }();

        static constexpr clap_plugin_timer_support timerSupport = []
        {
            clap_plugin_timer_support t {};
            t.on_timer = Entry<&Instance::onTimer>::call;
            return t;
        }();
    };

    Instance::Instance (const clap_host* hostIn) : host (hostIn)
    {
        plugin.desc = &descriptor;
        plugin.plugin_data = this;
        plugin.init = Entry<&Instance::init>::call;
        plugin.destroy = Entry<&Instance::destroy>::call;
        plugin.activate = Entry<&Instance::activate>::call;
        plugin.deactivate = Entry<&Instance::deactivate>::call;
        plugin.start_processing = Entry<&Instance::startProcessing>::call;
        plugin.stop_processing = Entry<&Instance::stopProcessing>::call;
        plugin.reset = Entry<&Instance::reset>::call;
        plugin.process = Entry<&Instance::process>::call;
        plugin.get_extension = Entry<&Instance::getExtension>::call;
        plugin.on_main_thread = Entry<&Instance::onMainThreadCallback>::call;
    }

    const void* Instance::getExtension (const char* id) const
    {
        if (id == nullptr)
            return nullptr;

        const std::pair<const char*, const void*> table[] {
            { CLAP_EXT_AUDIO_PORTS, &Extensions::audioPorts },
            { CLAP_EXT_NOTE_PORTS, &Extensions::notePorts },
            { CLAP_EXT_LATENCY, &Extensions::latency },
            { CLAP_EXT_PARAMS, &Extensions::params },
            { CLAP_EXT_STATE, &Extensions::state },
            { CLAP_EXT_GUI, &Extensions::gui },
            { CLAP_EXT_TIMER_SUPPORT, &Extensions::timerSupport },
        };

        for (const auto& [name, extension] : table)
            if (std::strcmp (id, name) == 0)
                return extension;

        return nullptr;
    }

    //==============================================================================
    uint32_t factoryPluginCount (const clap_plugin_factory*) noexcept
    {
        return 1;
    }

    const clap_plugin_descriptor* factoryDescriptor (const clap_plugin_factory*, uint32_t index) noexcept
    {
        return index == 0 ? &descriptor : nullptr;
    }

    const clap_plugin*
        factoryCreatePlugin (const clap_plugin_factory*, const clap_host* host, const char* pluginId) noexcept
    {
        return guarded<const clap_plugin*> (
            [&]() -> const clap_plugin*
            {
                if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0
                    || ! clap_version_is_compatible (host->clap_version))
                    return nullptr;

                return (new Instance (host))->getPlugin();
            });
    }

    const clap_plugin_factory factory {
        factoryPluginCount,
        factoryDescriptor,
        factoryCreatePlugin,
    };

    bool entryInit (const char*) noexcept
    {
        return true;
    }

    void entryDeinit() noexcept {}

    const void* entryGetFactory (const char* id) noexcept
    {
        return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    }
} // namespace
} // namespace kelto::clap

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry {
    CLAP_VERSION_INIT,
    kelto::clap::entryInit,
    kelto::clap::entryDeinit,
    kelto::clap::entryGetFactory,
};
