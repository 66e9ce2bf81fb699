/*
 * Loads a CLAP module with the platform loader, checks and initialises its clap_entry, and keeps
 * the plug-in factory; unloading runs in the reverse order. Host fills a clap_host and its
 * extension tables with callbacks that all go through from, which records each call without
 * locking and checks the calling thread against the rule for that callback. Work that the audio
 * thread must do is handed to AudioThread, which runs one job at a time while the caller waits.
 * The event lists and streams expose vectors to the plug-in through C structs whose ctx points
 * back at the owning object. A Host holds its Module by reference, so the module must outlive it;
 * the expected order is create, activate, startProcessing, process, stopProcessing and deactivate,
 * with idle turning the main loop.
 */
#include "ClapHost.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// Defined only by programs that link a failing operator new: the next `count`th allocation on
// the calling thread throws std::bad_alloc.
extern "C" void kelto_test_fail_allocation (int count) __attribute__ ((weak));

namespace kelto::clap::test
{
//==============================================================================
namespace
{
#ifdef _WIN32
    // The path in UTF-8, as CLAP passes it, with Windows' separators: a path from the build
    // (/work/...) is on the drive Wine maps to the file system's root.
    std::wstring widePath (const std::string& path)
    {
        // Called with a null buffer and length -1, the function returns the length including the
        // terminating null, or 0 on failure, which leaves the string empty.
        std::wstring wide ((size_t) MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0), L'\0');

        // The second call converts into the sized buffer; an empty result is what openModule
        // treats as failure.
        if (wide.empty()
            || MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, wide.data(), (int) wide.size()) == 0)
            return {};

        // Removes the terminator that the -1 length counted, so "/a" (3 with the null) becomes 2
        // characters, then "\a".
        wide.pop_back();
        std::replace (wide.begin(), wide.end(), L'/', L'\\');
        return wide;
    }

    void* openModule (const std::string& path, std::string& error)
    {
        const auto wide = widePath (path);
        // An empty converted path never reaches LoadLibraryW and yields a null module.
        auto* module = wide.empty() ? nullptr : LoadLibraryW (wide.c_str());

        if (module == nullptr)
            error = "LoadLibraryW failed with error " + std::to_string (GetLastError());

        return reinterpret_cast<void*> (module);
    }

    void* findSymbol (void* module, const char* name)
    {
        return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (module), name));
    }

    void closeModule (void* module)
    {
        FreeLibrary (static_cast<HMODULE> (module));
    }
#else
    void* openModule (const std::string& path, std::string& error)
    {
        // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here rather than
        // at the first call. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace
        // seen by later loads.
        auto* module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
        {
            // dlerror returns the text of the last failure, or null, which gets a fixed message
            // instead.
            const auto* message = dlerror();
            error = message != nullptr ? message : "dlopen failed";
        }

        return module;
    }

    void* findSymbol (void* module, const char* name)
    {
        return dlsym (module, name);
    }

    void closeModule (void* module)
    {
        dlclose (module);
    }
#endif
} // namespace

Module::Module (const std::string& path)
{
    // On failure, error is set, and entry and factory stay null, so isLoaded is false and the
    // destructor does nothing.
    handle = openModule (path, error);

    if (handle == nullptr)
        return;

    // clap_entry is an exported struct, not a function, so the symbol's address is the struct
    // itself.
    entry = static_cast<const clap_plugin_entry*> (findSymbol (handle, "clap_entry"));

    // The chain stops at the first failure; factory is set only after init has returned true.
    if (entry == nullptr)
        error = "no clap_entry";
    else if (! clap_version_is_compatible (entry->clap_version))
        error = "incompatible CLAP version";
    else if (! entry->init (path.c_str()))
        error = "entry init failed";
    else
        factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    // Covers an init that succeeded but whose get_factory returned null.
    if (factory == nullptr && error.empty())
        error = "no plug-in factory";
}

Module::~Module()
{
    // deinit is tied to factory, which is non-null only after a successful init.
    if (factory != nullptr)
        entry->deinit();

    // The module is unloaded only after deinit, because entry points into its memory.
    if (handle != nullptr)
        closeModule (handle);
}

//==============================================================================
AudioThread::AudioThread()
{
    std::mutex started;
    // The lock is taken before the thread starts, so the thread's first lock waits until the wait
    // on the last line releases the mutex, and its notify cannot be missed.
    std::unique_lock<std::mutex> lock (mutex);
    thread = std::thread (
        [this]
        {
            std::unique_lock<std::mutex> l (mutex);
            // The id is published under the mutex, and the constructor waits for it, so getId and
            // roleOfThisThread are valid once construction returns.
            id = std::this_thread::get_id();
            changed.notify_all();

            for (;;)
            {
                // The predicate guards against spurious wakeups. The job then runs with the mutex
                // held, so a job that called run itself would block on it.
                changed.wait (l, [this] { return quit || pending != nullptr; });

                if (quit)
                    return;

                (*pending)();
                // Clearing pending and notifying wakes the caller waiting in run.
                pending = nullptr;
                changed.notify_all();
            }
        });
    changed.wait (lock, [this] { return id != std::thread::id(); });
}

AudioThread::~AudioThread()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Setting quit under the lock makes the thread's predicate see it. If a job is running,
        // this waits for it to finish.
        quit = true;
    }
    changed.notify_all();
    thread.join();
}

void AudioThread::run (const std::function<void()>& job)
{
    std::unique_lock<std::mutex> lock (mutex);
    // The pointer to the caller's job stays valid because run returns only after the thread has
    // cleared it.
    pending = &job;
    changed.notify_all();
    changed.wait (lock, [this] { return pending == nullptr; });
}

//==============================================================================
OutputEvents::OutputEvents (size_t capacityIn) : capacity (capacityIn)
{
    // Reserving the whole capacity up front, together with the capacity check in try_push, means
    // push_back never reallocates during process.
    sent.reserve (capacity);
    list.ctx = this;
    list.try_push = [] (const clap_output_events* l, const clap_event_header* header)
    {
        auto& self = *static_cast<OutputEvents*> (l->ctx);

        // A null header, a full list or any event space other than core is refused with false.
        if (header == nullptr || self.sent.size() >= self.capacity
            || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            return false;

        // Only parameter values and gesture begin/end are recorded; gestures are stored with value
        // 0.0, and any other core type is refused.
        if (header->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* event = reinterpret_cast<const clap_event_param_value*> (header);
            self.sent.push_back ({ header->type, event->param_id, event->value });
            return true;
        }

        if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            const auto* event = reinterpret_cast<const clap_event_param_gesture*> (header);
            self.sent.push_back ({ header->type, event->param_id, 0.0 });
            return true;
        }

        return false;
    };
}

InputEvents::InputEvents()
{
    // Reserves room for 256 events, so adding up to that many does not reallocate.
    events.reserve (256);
    list.ctx = this;
    list.size = [] (const clap_input_events* l)
    { return (uint32_t) static_cast<InputEvents*> (l->ctx)->events.size(); };
    list.get = [] (const clap_input_events* l, uint32_t index) -> const clap_event_header*
    {
        auto& events = static_cast<InputEvents*> (l->ctx)->events;
        // An out-of-range index gets nullptr instead of reading past the vector.
        return index < events.size() ? &events[index].header : nullptr;
    };
}

void InputEvents::add (uint32_t time, clap_id paramId, double value)
{
    clap_event_param_value event {};
    // The header fields are size, time, space, type and flags 0. The -1 on the next fields is
    // CLAP's wildcard, so the value applies to every note, port, channel and key.
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = paramId;
    event.note_id = event.port_index = event.channel = event.key = -1;
    event.value = value;
    events.push_back (event);
}

void InputEvents::addForeign (uint32_t time)
{
    clap_event_param_value event {};
    // The space id is offset from core, so the event belongs to a space the plug-in does not know;
    // the other ids stay zero.
    event.header = {
        sizeof (event), time, (uint16_t) (CLAP_CORE_EVENT_SPACE_ID + 7), CLAP_EVENT_PARAM_VALUE, 0
    };
    event.param_id = 0;
    event.value = 0.5;
    events.push_back (event);
}

//==============================================================================
OutputStream::OutputStream (uint64_t chunkSize) : chunk (chunkSize)
{
    stream.ctx = this;
    stream.write = [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<OutputStream*> (s->ctx);
        // Takes at most chunk bytes and returns that count, so a plug-in must loop on short
        // writes. With chunk 3 and size 10, the first call returns 3.
        const auto n = std::min (size, self.chunk);
        const auto* bytes = static_cast<const uint8_t*> (data);
        self.bytes.insert (self.bytes.end(), bytes, bytes + n);
        return (int64_t) n;
    };
}

InputStream::InputStream (std::vector<uint8_t> data, uint64_t chunkSize, int64_t failAfterIn)
    : bytes (std::move (data)), chunk (chunkSize), failAfter (failAfterIn)
{
    stream.ctx = this;
    stream.read = [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<InputStream*> (s->ctx);

        // The check comes before the read, so failAfter is a threshold, not a cap. With 10 bytes,
        // chunk 4 and failAfter 5, reads return 4, 4, then -1, and -1 on every read after. A
        // negative failAfter disables failing.
        if (self.failAfter >= 0 && self.position >= (uint64_t) self.failAfter)
            return -1;

        // At the end of the data n is 0, which the plug-in reads as end of stream.
        const auto n = std::min ({ size, self.chunk, (uint64_t) self.bytes.size() - self.position });
        if (n > 0)
            std::memcpy (buffer, self.bytes.data() + self.position, n);
        self.position += n;
        return (int64_t) n;
    };
}

//==============================================================================
Host::Host (const Module& moduleIn, HostOptions optionsIn) : module (moduleIn), options (optionsIn)
{
    host.clap_version = CLAP_VERSION;
    // Each callback recovers this Host from host_data.
    host.host_data = this;
    host.name = "kelto-clap-test-host";
    host.vendor = "KELTO Audio";
    host.url = "";
    host.version = "1";
    host.get_extension = [] (const clap_host* h, const char* id) -> const void*
    {
        auto& self = from (h, "get_extension", ThreadRule::any);
        const auto& o = self.options;
        // A disabled option maps its id to nullptr, so the plug-in sees the extension as absent.
        const std::pair<const char*, const void*> table[] {
            { CLAP_EXT_THREAD_CHECK, o.threadCheck ? &self.threadCheck : nullptr },
            { CLAP_EXT_PARAMS, o.params ? &self.hostParams : nullptr },
            { CLAP_EXT_TIMER_SUPPORT, o.timerSupport ? &self.timerSupport : nullptr },
            { CLAP_EXT_GUI, o.gui ? &self.hostGui : nullptr },
            { CLAP_EXT_STATE, o.state ? &self.hostState : nullptr },
            { CLAP_EXT_LATENCY, o.latency ? &self.hostLatency : nullptr },
            { CLAP_EXT_AUDIO_PORTS, o.audioPorts ? &self.hostAudioPorts : nullptr },
        };

        // A null id matches no entry and falls through to nullptr.
        for (const auto& [name, extension] : table)
            if (id != nullptr && std::strcmp (id, name) == 0)
                return extension;

        return nullptr;
    };
    host.request_restart = [] (const clap_host* h) { from (h, "request_restart", ThreadRule::any); };
    host.request_process = [] (const clap_host* h) { from (h, "request_process", ThreadRule::any); };
    // These requests are only counted here; idle consumes them.
    host.request_callback = [] (const clap_host* h)
    { ++from (h, "request_callback", ThreadRule::any).callbackRequests; };

    // Not recorded: the plug-in asks these often, and they are safe anywhere.
    threadCheck.is_main_thread = [] (const clap_host* h)
    { return static_cast<Host*> (h->host_data)->roleOfThisThread() == ThreadRole::main; };
    threadCheck.is_audio_thread = [] (const clap_host* h)
    { return static_cast<Host*> (h->host_data)->roleOfThisThread() == ThreadRole::audio; };

    hostParams.rescan = [] (const clap_host* h, clap_param_rescan_flags)
    { ++from (h, "params.rescan", ThreadRule::main).rescans; };
    hostParams.clear = [] (const clap_host* h, clap_id, clap_param_clear_flags)
    { from (h, "params.clear", ThreadRule::main); };
    hostParams.request_flush = [] (const clap_host* h)
    { ++from (h, "params.request_flush", ThreadRule::notAudio).flushRequests; };

    // Ids start at 1 and only increase, so an unregistered id is never handed out again.
    timerSupport.register_timer = [] (const clap_host* h, uint32_t, clap_id* id)
    {
        auto& self = from (h, "timer_support.register_timer", ThreadRule::main);

        if (id == nullptr)
            return false;

        *id = self.nextTimer++;
        self.timers.push_back (*id);

        // Arms the allocation failure once: exchange resets the count to 0. The address test is
        // true only when a program links the weak function.
        if (self.failAfterTimer > 0 && kelto_test_fail_allocation != nullptr)
            kelto_test_fail_allocation (std::exchange (self.failAfterTimer, 0));

        return true;
    };
    timerSupport.unregister_timer = [] (const clap_host* h, clap_id id)
    {
        auto& timers = from (h, "timer_support.unregister_timer", ThreadRule::main).timers;
        const auto it = std::find (timers.begin(), timers.end(), id);

        // An id that is not registered, or was already removed, returns false.
        if (it == timers.end())
            return false;

        timers.erase (it);
        return true;
    };

    hostGui.resize_hints_changed = [] (const clap_host* h)
    { from (h, "gui.resize_hints_changed", ThreadRule::any); };
    hostGui.request_resize = [] (const clap_host* h, uint32_t width, uint32_t height)
    {
        auto& self = from (h, "gui.request_resize", ThreadRule::any);

        if (! self.acceptsResizeRequests)
            return false;

        // Kept for the host's main loop, which resizes its window on its own thread.
        self.requestedSize.store ((uint64_t) width << 32 | height);
        return true;
    };
    hostGui.request_show = [] (const clap_host* h)
    {
        from (h, "gui.request_show", ThreadRule::any);
        // Showing and hiding are recorded but always refused.
        return false;
    };
    hostGui.request_hide = [] (const clap_host* h)
    {
        from (h, "gui.request_hide", ThreadRule::any);
        return false;
    };
    hostGui.closed = [] (const clap_host* h, bool) { from (h, "gui.closed", ThreadRule::any); };
    hostState.mark_dirty = [] (const clap_host* h) { from (h, "state.mark_dirty", ThreadRule::main); };
    hostLatency.changed = [] (const clap_host* h) { from (h, "latency.changed", ThreadRule::main); };
    hostAudioPorts.is_rescan_flag_supported = [] (const clap_host* h, uint32_t)
    {
        from (h, "audio_ports.is_rescan_flag_supported", ThreadRule::main);
        // Reports that no rescan flag is supported.
        return false;
    };
    hostAudioPorts.rescan = [] (const clap_host* h, uint32_t)
    { from (h, "audio_ports.rescan", ThreadRule::main); };
}

Host& Host::from (const clap_host* h, const char* name, ThreadRule rule)
{
    auto& self = *static_cast<Host*> (h->host_data);
    const auto role = self.roleOfThisThread();
    // fetch_add gives each call its own slot without a lock. The counter keeps counting past
    // maxRecordedCalls, and calls caps it.
    const auto index = self.numCalls.fetch_add (1);

    if (index < maxRecordedCalls)
        self.recorded[index] = { name, role };

    // any allows every thread; main allows only the thread that built the Host; notAudio allows
    // every thread except the audio thread.
    const auto allowed = rule == ThreadRule::any || (rule == ThreadRule::main && role == ThreadRole::main)
                         || (rule == ThreadRule::notAudio && role != ThreadRole::audio);

    if (! allowed)
    {
        // Both arrays are indexed in the order of their enums' declarations: main, audio, other
        // and any, main, notAudio.
        const char* roles[] = { "the main thread", "the audio thread", "another thread" };
        const char* rules[] = { "any thread", "the main thread only", "any thread but the audio thread" };
        const auto message = std::string ("thread rule broken: ") + name + " called on " + roles[(int) role]
                             + ", allowed on " + rules[(int) rule];

        // If the handler returns, the callback then continues as if the call had been allowed.
        if (onThreadViolation != nullptr)
            onThreadViolation (message);
        else
        {
            std::fprintf (stderr, "%s\n", message.c_str());
            std::abort();
        }
    }

    return self;
}

ThreadRole Host::roleOfThisThread() const
{
    const auto self = std::this_thread::get_id();
    // The main thread is the one that constructed this Host; every thread other than it and the
    // audio thread is other.
    return self == mainThread ? ThreadRole::main
                              : (self == audioThread.getId() ? ThreadRole::audio : ThreadRole::other);
}

std::vector<HostCall> Host::calls() const
{
    const auto n = std::min (numCalls.load(), maxRecordedCalls);
    return { recorded.get(), recorded.get() + n };
}

std::vector<HostCall> Host::callsNamed (const std::string& name) const
{
    auto all = calls();
    // Names are compared as strings, not as pointers.
    all.erase (std::remove_if (all.begin(), all.end(), [&] (const HostCall& c) { return name != c.name; }),
               all.end());
    return all;
}

Host::~Host()
{
    // Destroys the plug-in while the audio thread and buffers still exist; the plug-in is not
    // deactivated first.
    destroy();
}

bool Host::create (const char* pluginId)
{
    if (! module.isLoaded())
        return false;

    auto* factory = module.getFactory();
    // The first descriptor's id is used only when no pluginId is given.
    const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
    plugin = factory->create_plugin (factory, &host, pluginId != nullptr ? pluginId : descriptor->id);

    // A plug-in whose init fails is destroyed at once, so create returns false and plugin stays
    // null.
    if (plugin != nullptr && ! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
    }

    return plugin != nullptr;
}

void Host::destroy()
{
    if (plugin != nullptr)
        plugin->destroy (plugin);

    plugin = nullptr;
    // The flags are reset even when there was no plug-in.
    active = processing = false;
}

bool Host::activate (double sampleRate, uint32_t maxFrames)
{
    // The host is fixed to one stereo port: two scratch channels of maxFrames and two pointer
    // slots. It activates with a minimum of 1 frame.
    scratch.assign (2, std::vector<float> (maxFrames));
    inputPointers.assign (2, nullptr);
    outputPointers.assign (2, nullptr);
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    return active;
}

void Host::deactivate()
{
    plugin->deactivate (plugin);
    active = false;
}

bool Host::startProcessing()
{
    auto started = false;
    // The lambda captures by reference, which works because run returns only after the job is
    // done.
    audioThread.run ([&] { started = plugin->start_processing (plugin); });
    processing = started;
    return started;
}

void Host::stopProcessing()
{
    audioThread.run ([&] { plugin->stop_processing (plugin); });
    processing = false;
}

clap_process_status Host::process (Channels& audio,
                                   const InputEvents& in,
                                   OutputEvents& out,
                                   bool inPlace,
                                   const Wrapper& around)
{
    // The frame count comes from the first channel; audio must have at least two channels, each at
    // least that long.
    const auto frames = (uint32_t) (audio.empty() ? 0 : audio.front().size());

    for (size_t ch = 0; ch < 2; ++ch)
    {
        inputPointers[ch] = audio[ch].data();

        if (inPlace)
            outputPointers[ch] = audio[ch].data();
        else
        {
            // Scratch grows only when a block is longer than any before, and it does so on the
            // caller's thread, not inside process.
            scratch[ch].resize (std::max<size_t> (scratch[ch].size(), frames));
            outputPointers[ch] = scratch[ch].data();
        }
    }

    clap_audio_buffer input {}, output {};
    input.data32 = inputPointers.data();
    input.channel_count = 2;
    output.data32 = outputPointers.data();
    output.channel_count = 2;

    clap_process p {};
    // steady_time counts frames since the Host was built and advances after each block: a second
    // block of 128 frames starts at 128.
    p.steady_time = (int64_t) steadyTime;
    p.frames_count = frames;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = in.get();
    p.out_events = out.get();

    // The status stays CLAP_PROCESS_ERROR if a wrapper never invokes call.
    clap_process_status status = CLAP_PROCESS_ERROR;
    const std::function<void()> call = [&] { status = plugin->process (plugin, &p); };
    // The wrapper runs on the audio thread, so any scope it opens surrounds process there.
    audioThread.run ([&] { around ? around (call) : call(); });
    steadyTime += frames;

    if (! inPlace)
        for (size_t ch = 0; ch < 2; ++ch)
            std::copy (scratch[ch].begin(), scratch[ch].begin() + frames, audio[ch].begin());

    return status;
}

double Host::value (clap_id id) const
{
    // -1 is returned when the plug-in reports failure.
    double v = -1.0;
    return params()->get_value (plugin, id, &v) ? v : -1.0;
}

double Host::valueForText (clap_id id, const std::string& text) const
{
    double v = -1.0;
    return params()->text_to_value (plugin, id, text.c_str(), &v) ? v : -1.0;
}

std::string Host::text (clap_id id, double value) const
{
    char display[CLAP_NAME_SIZE] {};
    // The buffer starts zeroed; on failure the result is an empty string.
    return params()->value_to_text (plugin, id, value, display, sizeof (display)) ? display : "";
}

void Host::flush (const InputEvents& in, OutputEvents& out)
{
    // Runs on the calling thread, unlike idle's flush while active.
    params()->flush (plugin, in.get(), out.get());
}

void Host::idle (OutputEvents& out)
{
    pumpTimers();

    // exchange(0) takes every pending request at once, so several requests lead to a single
    // on_main_thread.
    if (plugin != nullptr && callbackRequests.exchange (0) > 0)
        plugin->on_main_thread (plugin);

    // While processing, the short-circuit skips the exchange, so flush requests stay pending until
    // processing stops.
    if (plugin == nullptr || processing || flushRequests.exchange (0) == 0)
        return;

    InputEvents none;

    // While active, the flush is sent to the audio thread; while inactive, it runs here.
    if (active)
        audioThread.run ([&] { params()->flush (plugin, none.get(), out.get()); });
    else
        params()->flush (plugin, none.get(), out.get());
}

void Host::pumpTimers()
{
    auto* timer = extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT);

    if (timer == nullptr)
        return;

    // The ids are copied so that a timer that registers or unregisters during on_timer cannot
    // invalidate the loop; a timer registered there first runs on the next pump.
    const auto ids = timers;

    for (auto id : ids)
        timer->on_timer (plugin, id);
}
} // namespace kelto::clap::test
