#pragma once

// A small CLAP host on CLAP's C headers alone: it loads the module with dlopen, finds the
// factory through clap_entry and drives an instance the way a host does, on a main thread and
// an audio thread of its own, answering thread-check, params, timer-support, gui and state.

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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelto::clap::test
{
/** The module: dlopen, clap_entry's init, and the factory; deinit and dlclose when it goes. */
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

/** The host and one instance of the plug-in. */
class Host
{
public:
    explicit Host (const Module& module);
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
    std::atomic<int> flushRequests { 0 }, rescans { 0 };

    // Timers the plug-in registered; pumping calls them once each.
    void pumpTimers();
    size_t numTimers() const { return timers.size(); }

    uint64_t steadyTime = 0;

private:
    static Host& from (const clap_host* h) { return *static_cast<Host*> (h->host_data); }

    const Module& module;
    clap_host host {};
    clap_host_thread_check threadCheck {};
    clap_host_params hostParams {};
    clap_host_timer_support timerSupport {};
    clap_host_gui hostGui {};
    clap_host_state hostState {};
    clap_host_latency hostLatency {};
    clap_host_audio_ports hostAudioPorts {};

    const clap_plugin* plugin = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();
    AudioThread audioThread;
    std::vector<clap_id> timers;
    clap_id nextTimer = 1;
    std::vector<float*> inputPointers, outputPointers;
    Channels scratch;
};
} // namespace kelto::clap::test
