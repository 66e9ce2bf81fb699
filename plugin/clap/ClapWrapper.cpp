// The plug-in behind CLAP's C interface: the same processor and editor as the other formats.
// The framework has no CLAP client, so this file does what its VST3 and LV2 wrappers do for
// theirs: parameters under the VST3's numeric ids, the processor's own state bytes, and the
// editor embedded into the host's X11 window with the framework's message loop driven by the
// host's timer.

// The framework's Linux message loop needs its X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "../ParameterIDs.h"
#include "../PluginProcessor.h"
#include "../StateBlock.h"

#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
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
#include <thread>

namespace kelto::clap
{
namespace
{
    constexpr int numChannels = 2;
    constexpr uint32_t timerPeriodMs = 16;
    // Far above any state this processor writes; a stream that goes on past it is not ours.
    constexpr size_t maxStateBytes = 1 << 20;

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

    /** Runs a call that may allocate; no exception crosses into the host, which gets `false`. */
    template <typename Call>
    bool refusingOnThrow (Call&& call)
    {
        try
        {
            return call();
        }
        catch (...)
        {
            return false;
        }
    }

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

        void setParentWindow (unsigned long window)
        {
            removeFromDesktop();
            addToDesktop (0, reinterpret_cast<void*> (window));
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

    /** A change made inside the plug-in (the editor, a preset) that the host must hear about. */
    struct OutgoingEvent
    {
        enum class Kind : uint16_t
        {
            begin,
            value,
            end
        };

        Kind kind = Kind::value;
        uint16_t index = 0;
        double value = 0.0;
    };

    /** One instance: the processor and everything the host talks to. */
    class Instance final : private juce::AudioProcessorListener
    {
    public:
        explicit Instance (const clap_host* hostIn) : host (hostIn)
        {
            plugin.desc = &descriptor;
            plugin.plugin_data = this;
            plugin.init = [] (const clap_plugin* p) { return from (p).init(); };
            plugin.destroy = [] (const clap_plugin* p) { delete &from (p); };
            plugin.activate = [] (const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames)
            { return refusingOnThrow ([&] { return from (p).activate (rate, minFrames, maxFrames); }); };
            plugin.deactivate = [] (const clap_plugin* p) { from (p).deactivate(); };
            plugin.start_processing = [] (const clap_plugin* p) { return from (p).setProcessing (true); };
            plugin.stop_processing = [] (const clap_plugin* p) { from (p).setProcessing (false); };
            plugin.reset = [] (const clap_plugin* p) { from (p).reset(); };
            plugin.process = [] (const clap_plugin* p, const clap_process* process)
            { return from (p).process (process); };
            plugin.get_extension = [] (const clap_plugin*, const char* id) { return getExtension (id); };
            plugin.on_main_thread = [] (const clap_plugin*) {};
        }

        ~Instance() override
        {
            if (core == nullptr)
                return;

            destroyEditor();
            core->processor->removeListener (this);

            // The processor's timers and value tree belong to the message thread, as in the other
            // formats' wrappers; the host's main thread is that thread only while an editor is open.
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                core->processor.reset();
            else
            {
                const juce::MessageManagerLock lock;
                core->processor.reset();
            }
        }

        const clap_plugin* getPlugin() const { return &plugin; }

        static Instance& from (const clap_plugin* p) { return *static_cast<Instance*> (p->plugin_data); }

    private:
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

            try
            {
                core = std::make_unique<Core>();
            }
            catch (...)
            {
                return false;
            }

            auto& processor = *core->processor;

            const auto& params = processor.getParameters();
            numParameters = juce::jmin ((int) params.size(), maxParameters);

            for (int i = 0; i < numParameters; ++i)
            {
                parameters[(size_t) i] = params[i];
                clapIds[(size_t) i] = idOf (*params[i]);
            }

            processor.addListener (this);
            return true;
        }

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

        bool setProcessing (bool shouldProcess)
        {
            if (! active || ! onAudioThread())
                return false;

            processing.store (shouldProcess);

            if (! shouldProcess && hasOutgoingEvents())
                requestFlush();

            return true;
        }

        void reset()
        {
            if (active && onAudioThread())
                core->processor->reset();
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
                // A host that gives more frames than it announced gets them in announced pieces.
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

                    buffer.setDataToReferTo (block, numChannels, n);
                    core->processor->processBlock (buffer, midi);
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
        // Parameters
        static constexpr int maxParameters = 16;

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
            for (int i = 0; i < numParameters; ++i)
                if (clapIds[(size_t) i] == id)
                    return i;

            return -1;
        }

        juce::AudioProcessorParameter* parameterFor (clap_id id) const
        {
            const auto index = indexOf (id);
            return index >= 0 ? parameters[(size_t) index] : nullptr;
        }

        bool getInfo (uint32_t index, clap_param_info* info) const
        {
            if (core == nullptr || info == nullptr || index >= (uint32_t) numParameters || ! onMainThread())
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

            std::array<float, maxParameters> latest;
            std::array<bool, maxParameters> changed {};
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

                latest[(size_t) index] = (float) juce::jlimit (0.0, 1.0, event.value);
                changed[(size_t) index] = true;
            }

            const ScopedHostWriter writer (*this, slot);

            for (int i = 0; i < numParameters; ++i)
            {
                auto& parameter = *parameters[(size_t) i];

                if (changed[(size_t) i]
                    && ! juce::approximatelyEqual (parameter.getValue(), latest[(size_t) i]))
                    parameter.setValueNotifyingHost (latest[(size_t) i]);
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
            queueOutgoing ({ OutgoingEvent::Kind::value, (uint16_t) index, (double) value });
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            queueOutgoing ({ OutgoingEvent::Kind::begin, (uint16_t) index, 0.0 });
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            queueOutgoing ({ OutgoingEvent::Kind::end, (uint16_t) index, 0.0 });
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void queueOutgoing (const OutgoingEvent& event)
        {
            if (event.index >= numParameters || isHostWriting())
                return;

            {
                const juce::SpinLock::ScopedLockType lock (outgoingWriteLock);
                const auto scope = outgoingFifo.write (1);

                if (scope.blockSize1 > 0)
                    outgoing[(size_t) scope.startIndex1] = event;
            }

            if (! processing.load())
                requestFlush();
        }

        bool hasOutgoingEvents() const { return outgoingFifo.getNumReady() > 0; }

        void requestFlush() const
        {
            if (hostParams != nullptr && hostParams->request_flush != nullptr)
                hostParams->request_flush (host);
        }

        /** Moves queued changes to the host's list; what the list refuses waits for the next call. */
        void sendOutgoingEvents (const clap_output_events* out)
        {
            if (out == nullptr || out->try_push == nullptr)
                return;

            while (outgoingFifo.getNumReady() > 0)
            {
                int start1, size1, start2, size2;
                outgoingFifo.prepareToRead (1, start1, size1, start2, size2);

                if (size1 == 0 || ! push (out, outgoing[(size_t) start1]))
                    return;

                outgoingFifo.finishedRead (1);
            }
        }

        bool push (const clap_output_events* out, const OutgoingEvent& event) const
        {
            const auto id = clapIds[event.index];

            if (event.kind == OutgoingEvent::Kind::value)
            {
                clap_event_param_value value {};
                value.header = { sizeof (value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                value.param_id = id;
                value.note_id = value.port_index = value.channel = value.key = -1;
                value.value = event.value;
                return out->try_push (out, &value.header);
            }

            clap_event_param_gesture gesture {};
            gesture.header = { sizeof (gesture),
                               0,
                               CLAP_CORE_EVENT_SPACE_ID,
                               (uint16_t) (event.kind == OutgoingEvent::Kind::begin
                                               ? CLAP_EVENT_PARAM_GESTURE_BEGIN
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
        // Editor: X11, embedded, driven by the host's timer. While an editor is open, the host's
        // main thread is the framework's message thread (as in the LV2 wrapper's editor); the
        // framework's own message thread runs again once the last one closes.
        static bool isX11 (const char* api, bool floating)
        {
            return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating;
        }

        bool canShowEditor() const
        {
            return core != nullptr && hostTimers != nullptr && hostTimers->register_timer != nullptr
                   && hostTimers->unregister_timer != nullptr;
        }

        bool createEditor (const char* api, bool floating)
        {
            if (! isX11 (api, floating) || ! canShowEditor() || ! onMainThread() || eventLoop != nullptr)
                return false;

            eventLoop = std::make_unique<juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop>>();

            if (! hostTimers->register_timer (host, timerPeriodMs, &timerId))
            {
                eventLoop.reset();
                return false;
            }

            editorWindow = std::make_unique<EditorWindow> (*core->processor);

            if (! editorWindow->hasEditor())
            {
                destroyEditor();
                return false;
            }

            editorWindow->setScale (editorScale);
            return true;
        }

        void destroyEditor()
        {
            if (eventLoop == nullptr)
                return;

            editorWindow.reset();
            hostTimers->unregister_timer (host, timerId);
            timerId = CLAP_INVALID_ID;
            eventLoop.reset();
        }

        bool editorOpen() const { return editorWindow != nullptr && onMainThread(); }

        bool setScale (double scale)
        {
            if (! editorOpen() || ! std::isfinite (scale) || scale < 0.25 || scale > 8.0)
                return false;

            editorScale = (float) scale;
            editorWindow->setScale (editorScale);
            return true;
        }

        bool getSize (uint32_t* width, uint32_t* height) const
        {
            if (! editorOpen() || width == nullptr || height == nullptr)
                return false;

            const auto area = editorWindow->getEditorArea();
            *width = (uint32_t) area.getWidth();
            *height = (uint32_t) area.getHeight();
            return true;
        }

        bool setSize (uint32_t width, uint32_t height) const
        {
            uint32_t w = 0, h = 0;
            return getSize (&w, &h) && w == width && h == height;
        }

        bool setParent (const clap_window* window)
        {
            if (! editorOpen() || window == nullptr || window->api == nullptr
                || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
                return false;

            editorWindow->setParentWindow (window->x11);
            editorWindow->setVisible (editorShown);
            return true;
        }

        bool showEditor (bool shouldShow)
        {
            if (! editorOpen())
                return false;

            editorShown = shouldShow;
            editorWindow->setVisible (shouldShow);
            return true;
        }

        void onTimer (clap_id id)
        {
            if (eventLoop != nullptr && id == timerId && onMainThread())
                (*eventLoop)->processPendingEvents();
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

        static const void* getExtension (const char* id);

        //==============================================================================
        /** What the framework needs alive while the processor lives, in the LV2 wrapper's order. */
        struct Core
        {
            juce::ScopedJuceInitialiser_GUI initialiser;
            juce::SharedResourcePointer<juce::detail::MessageThread> messageThread;
            std::unique_ptr<RingProcessor> processor = std::make_unique<RingProcessor>();
        };

        const clap_host* host;
        const clap_host_thread_check* threadCheck = nullptr;
        const clap_host_params* hostParams = nullptr;
        const clap_host_timer_support* hostTimers = nullptr;
        clap_plugin plugin {};

        std::unique_ptr<Core> core;
        std::array<juce::AudioProcessorParameter*, maxParameters> parameters {};
        std::array<clap_id, maxParameters> clapIds {};
        int numParameters = 0;

        bool active = false;
        std::atomic<bool> processing { false };
        int maxBlockSize = 0;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        std::array<std::atomic<std::thread::id>, numWriterSlots> hostWriters {};
        static constexpr int outgoingCapacity = 1024;
        juce::AbstractFifo outgoingFifo { outgoingCapacity };
        std::array<OutgoingEvent, outgoingCapacity> outgoing {};
        juce::SpinLock outgoingWriteLock;

        std::unique_ptr<juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop>> eventLoop;
        std::unique_ptr<EditorWindow> editorWindow;
        clap_id timerId = CLAP_INVALID_ID;
        float editorScale = 1.0f;
        bool editorShown = false;

        //==============================================================================
        friend struct Extensions;
    };

    /** The tables the host finds through get_extension. */
    struct Extensions
    {
        static constexpr clap_plugin_audio_ports audioPorts {
            [] (const clap_plugin*, bool) -> uint32_t { return 1; },
            [] (const clap_plugin*, uint32_t index, bool isInput, clap_audio_port_info* info)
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
            },
        };

        static constexpr clap_plugin_note_ports notePorts {
            [] (const clap_plugin*, bool) -> uint32_t { return 0; },
            [] (const clap_plugin*, uint32_t, bool, clap_note_port_info*) { return false; },
        };

        static constexpr clap_plugin_latency latency { [] (const clap_plugin*) -> uint32_t { return 0; } };

        static constexpr clap_plugin_params params {
            [] (const clap_plugin* p) { return (uint32_t) Instance::from (p).numParameters; },
            [] (const clap_plugin* p, uint32_t index, clap_param_info* info)
            { return refusingOnThrow ([&] { return Instance::from (p).getInfo (index, info); }); },
            [] (const clap_plugin* p, clap_id id, double* value)
            { return Instance::from (p).getValue (id, value); },
            [] (const clap_plugin* p, clap_id id, double value, char* display, uint32_t size) {
                return refusingOnThrow (
                    [&] { return Instance::from (p).valueToText (id, value, display, size); });
            },
            [] (const clap_plugin* p, clap_id id, const char* display, double* value)
            { return refusingOnThrow ([&] { return Instance::from (p).textToValue (id, display, value); }); },
            [] (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
            { Instance::from (p).flush (in, out); },
        };

        static constexpr clap_plugin_state state {
            [] (const clap_plugin* p, const clap_ostream* stream)
            { return refusingOnThrow ([&] { return Instance::from (p).saveState (stream); }); },
            [] (const clap_plugin* p, const clap_istream* stream)
            { return refusingOnThrow ([&] { return Instance::from (p).loadState (stream); }); },
        };

        static constexpr clap_plugin_gui gui {
            [] (const clap_plugin* p, const char* api, bool floating)
            { return Instance::isX11 (api, floating) && Instance::from (p).canShowEditor(); },
            [] (const clap_plugin*, const char** api, bool* floating)
            {
                if (api == nullptr || floating == nullptr)
                    return false;

                *api = CLAP_WINDOW_API_X11;
                *floating = false;
                return true;
            },
            [] (const clap_plugin* p, const char* api, bool floating)
            { return refusingOnThrow ([&] { return Instance::from (p).createEditor (api, floating); }); },
            [] (const clap_plugin* p)
            {
                if (Instance::from (p).onMainThread())
                    Instance::from (p).destroyEditor();
            },
            [] (const clap_plugin* p, double scale) { return Instance::from (p).setScale (scale); },
            [] (const clap_plugin* p, uint32_t* width, uint32_t* height)
            { return Instance::from (p).getSize (width, height); },
            [] (const clap_plugin*) { return false; },
            [] (const clap_plugin*, clap_gui_resize_hints*) { return false; },
            [] (const clap_plugin*, uint32_t*, uint32_t*) { return false; },
            [] (const clap_plugin* p, uint32_t width, uint32_t height)
            { return Instance::from (p).setSize (width, height); },
            [] (const clap_plugin* p, const clap_window* window)
            { return Instance::from (p).setParent (window); },
            [] (const clap_plugin*, const clap_window*) { return false; },
            [] (const clap_plugin*, const char*) {},
            [] (const clap_plugin* p) { return Instance::from (p).showEditor (true); },
            [] (const clap_plugin* p) { return Instance::from (p).showEditor (false); },
        };

        static constexpr clap_plugin_timer_support timerSupport {
            [] (const clap_plugin* p, clap_id id) { Instance::from (p).onTimer (id); },
        };
    };

    const void* Instance::getExtension (const char* id)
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
    const clap_plugin_factory factory {
        [] (const clap_plugin_factory*) -> uint32_t { return 1; },
        [] (const clap_plugin_factory*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
        [] (const clap_plugin_factory*, const clap_host* host, const char* pluginId) -> const clap_plugin*
        {
            if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0
                || ! clap_version_is_compatible (host->clap_version))
                return nullptr;

            auto* instance = new (std::nothrow) Instance (host);
            return instance != nullptr ? instance->getPlugin() : nullptr;
        },
    };
} // namespace
} // namespace kelto::clap

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void* {
        return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kelto::clap::factory
                                                                              : nullptr;
    },
};
