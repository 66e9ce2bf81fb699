#pragma once

// A small CLAP host on CLAP's C headers alone: it loads the module (dlopen; LoadLibraryW on
// Windows), finds the factory through clap_entry and drives an instance the way a host does, on a
// main thread and an audio thread of its own, answering thread-check, params, timer-support, gui
// and state.
// It is as strict about threads as the headers: every callback it gets is recorded with the
// thread it came on, and one that the headers forbid there is reported as a violation.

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
#include <host.h>
#include <plugin-factory.h>
#include <plugin.h>
#include <process.h>
#include <stream.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelto::clap::test
{
/** The module: loaded, clap_entry's init, and the factory; deinit and unloaded when it goes. */
class Module
{
public:
    explicit Module (const std::string& path);
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    bool isLoaded() const { return factory != nullptr; }
    const clap_plugin_entry* getEntry() const { return entry; }
    const clap_plugin_factory* getFactory() const { return factory; }
    const std::string& getError() const { return error; }
    /** The system's handle of the loaded module (dlopen's, or an HMODULE). */
    void* getHandle() const { return handle; }

private:
    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    std::string error;
};

/** A thread that runs the jobs given to it, one at a time, while the caller waits: the host's
    audio thread. */
class AudioThread
{
public:
    AudioThread();
    ~AudioThread();

    void run (const std::function<void()>& job);
    std::thread::id getId() const { return id; }

private:
    std::mutex mutex;
    std::condition_variable changed;
    const std::function<void()>* pending = nullptr;
    bool quit = false;
    std::thread::id id;
    std::thread thread;
};

/** One event as the plug-in sent it to the host. */
struct SentEvent
{
    uint16_t type;
    clap_id paramId;
    double value;
};

/** The output list: fixed capacity, so that pushing allocates nothing. */
class OutputEvents
{
public:
    explicit OutputEvents (size_t capacity = 4096);

    const clap_output_events* get() const { return &list; }
    const std::vector<SentEvent>& events() const { return sent; }
    void clear() { sent.clear(); }

private:
    clap_output_events list {};
    std::vector<SentEvent> sent;
    size_t capacity;
};

/** The input list: parameter values at sample times. */
class InputEvents
{
public:
    InputEvents();
    void add (uint32_t time, clap_id paramId, double value);
    /** An event the plug-in does not know, to be skipped. */
    void addForeign (uint32_t time);
    const clap_input_events* get() const { return &list; }
    size_t size() const { return events.size(); }

private:
    clap_input_events list {};
    std::vector<clap_event_param_value> events;
};

/** Streams that move at most `chunk` bytes a call; reading can be made to fail after a number of
    bytes. */
struct OutputStream
{
    explicit OutputStream (uint64_t chunkSize = UINT64_MAX);
    clap_ostream stream {};
    std::vector<uint8_t> bytes;
    uint64_t chunk;
};

struct InputStream
{
    InputStream (std::vector<uint8_t> data, uint64_t chunkSize = UINT64_MAX, int64_t failAfter = -1);
    clap_istream stream {};
    std::vector<uint8_t> bytes;
    uint64_t chunk, position = 0;
    int64_t failAfter;
};

/** Which of the host's extensions the plug-in finds. */
struct HostOptions
{
    bool threadCheck = true, params = true, timerSupport = true, gui = true, state = true;
    bool latency = true, audioPorts = true;

    /** A scanner's helper process, or a host whose main loop has no timers. */
    static HostOptions withoutTimers()
    {
        HostOptions o;
        o.timerSupport = false;
        return o;
    }

    /** No extension at all. */
    static HostOptions bare() { return { false, false, false, false, false, false, false }; }
};

/** The threads a host callback may come on, as the headers mark it. */
enum class ThreadRule
{
    any,     // [thread-safe]
    main,    // [main-thread]
    notAudio // [thread-safe, !audio-thread]
};

/** The host's threads, as the host knows them. */
enum class ThreadRole
{
    main,
    audio,
    other
};

/** One callback the plug-in made. */
struct HostCall
{
    const char* name;
    ThreadRole role;
};

/** The host and one instance of the plug-in. */
class Host
{
public:
    explicit Host (const Module& module, HostOptions options = {});
    ~Host();

    /** create_plugin with this id (the descriptor's when empty) and init. */
    bool create (const char* pluginId = nullptr);
    void destroy();
    const clap_plugin* getPlugin() const { return plugin; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return plugin != nullptr ? static_cast<const Extension*> (plugin->get_extension (plugin, id))
                                 : nullptr;
    }

    const clap_plugin_params* params() const { return extension<clap_plugin_params> (CLAP_EXT_PARAMS); }
    const clap_plugin_state* state() const { return extension<clap_plugin_state> (CLAP_EXT_STATE); }
    const clap_plugin_gui* gui() const { return extension<clap_plugin_gui> (CLAP_EXT_GUI); }

    // Audio: activate on the main thread, the rest on the audio thread.
    bool activate (double sampleRate, uint32_t maxFrames);
    bool isActive() const { return active; }
    bool isProcessing() const { return processing; }
    void deactivate();
    bool startProcessing();
    void stopProcessing();

    using Channels = std::vector<std::vector<float>>;

    /** Runs the call it is given, e.g. inside a scope of its own. */
    using Wrapper = std::function<void (const std::function<void()>&)>;

    /** One block through process on the audio thread, in place or with separate buffers. */
    clap_process_status process (Channels& audio,
                                 const InputEvents& in,
                                 OutputEvents& out,
                                 bool inPlace = true,
                                 const Wrapper& around = {});

    void runOnAudioThread (const std::function<void()>& job) { audioThread.run (job); }

    // Parameters, on the main thread.
    double value (clap_id id) const;
    double valueForText (clap_id id, const std::string& text) const;
    std::string text (clap_id id, double value) const;
    void flush (const InputEvents& in, OutputEvents& out);

    // What the plug-in asked of the host.
    std::atomic<int> flushRequests { 0 }, callbackRequests { 0 }, rescans { 0 };

    /** Whether gui.request_resize is granted; the last size granted, width in the high half,
        until the host's main loop takes it (0: none). */
    bool acceptsResizeRequests = false;
    std::atomic<uint64_t> requestedSize { 0 };

    // Timers the plug-in registered; pumping calls them once each.
    void pumpTimers();
    size_t numTimers() const { return timers.size(); }

    /** One turn of the host's main loop: the timers, the main-thread callback the plug-in asked
        for, then the flush it asked for (on the audio thread while active; none while
        processing, as process carries the events). Main thread. */
    void idle (OutputEvents& out);

    /** Register this timer, then make the next `count`th operator new on this thread fail
        (0: none). Only programs that link a failing allocator act on it. */
    void failAllocationAfterNextTimer (int count) { failAfterTimer = count; }

    // The callbacks the plug-in made so far (the first few thousand), and the thread of each.
    std::vector<HostCall> calls() const;
    std::vector<HostCall> callsNamed (const std::string& name) const;
    ThreadRole roleOfThisThread() const;

    /** Where a violation of the headers' thread rules goes: by default it is printed and the
        process aborts, as a strict host asserts. A test program may report it instead. */
    static inline void (*onThreadViolation) (const std::string& message) = nullptr;

    uint64_t steadyTime = 0;

private:
    /** Records a callback and checks its thread against the headers' rule. */
    static Host& from (const clap_host* h, const char* name, ThreadRule rule);

    const Module& module;
    clap_host host {};
    clap_host_thread_check threadCheck {};
    clap_host_params hostParams {};
    clap_host_timer_support timerSupport {};
    clap_host_gui hostGui {};
    clap_host_state hostState {};
    clap_host_latency hostLatency {};
    clap_host_audio_ports hostAudioPorts {};

    const HostOptions options;
    const clap_plugin* plugin = nullptr;
    bool active = false, processing = false;
    int failAfterTimer = 0;
    std::thread::id mainThread = std::this_thread::get_id();
    // Written from any thread without locking or allocating (process must not allocate).
    static constexpr size_t maxRecordedCalls = 8192;
    std::unique_ptr<HostCall[]> recorded { new HostCall[maxRecordedCalls] };
    std::atomic<size_t> numCalls { 0 };
    AudioThread audioThread;
    std::vector<clap_id> timers;
    clap_id nextTimer = 1;
    std::vector<float*> inputPointers, outputPointers;
    Channels scratch;
};
} // namespace kelto::clap::test
