// The application as a user meets it: started as a program under an X server, with no sound card
// or on a JACK server of the test's own, driven through its window, quit by a signal.

#include "tests/support/EditorSize.h"
#include "tests/support/FactoryPresetTable.h"
#include "tests/support/RingModel.h"

#include <gtest/gtest.h>

// Xlib's macros would break the test framework's headers: after them.
#include "tests/support/ScaledDesktop.h"
#include "tests/support/XErrorCounter.h"
#include "tests/support/XKeyboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelto::test
{
namespace
{
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    namespace fs = std::filesystem;

    const std::string productName = KELTO_PRODUCT_NAME;
    constexpr double sampleRate = 48000.0;
    constexpr int periodSize = 512;

    template <typename Predicate>
    bool waitFor (Predicate&& done, std::chrono::milliseconds timeout)
    {
        for (const auto end = Clock::now() + timeout; Clock::now() < end; std::this_thread::sleep_for (20ms))
            if (done())
                return true;

        return done();
    }

    /** A private home, so that nothing of the user's is read or written. */
    struct TempHome
    {
        TempHome()
        {
            auto pattern = (fs::temp_directory_path() / "kelto-standalone-XXXXXX").string();
            path = ::mkdtemp (pattern.data());
        }

        ~TempHome() { fs::remove_all (path); }

        fs::path path;
    };

    /** A program started with its own environment; it dies with the test, and is killed on
        destruction if still running. */
    class Process
    {
    public:
        Process (const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
        {
            std::vector<std::string> env (extraEnv);
            for (auto** e = environ; *e != nullptr; ++e)
            {
                const std::string entry (*e);
                const auto name = entry.substr (0, entry.find ('=') + 1);
                const auto overridden = std::any_of (
                    extraEnv.begin(), extraEnv.end(), [&] (auto& x) { return x.rfind (name, 0) == 0; });
                if (! overridden)
                    env.push_back (entry);
            }

            std::vector<char*> argv, envp;
            for (auto& a : args)
                argv.push_back (const_cast<char*> (a.c_str()));
            for (auto& e : env)
                envp.push_back (const_cast<char*> (e.c_str()));
            argv.push_back (nullptr);
            envp.push_back (nullptr);

            const auto parent = ::getpid();
            pid = ::fork();

            if (pid == 0)
            {
                ::prctl (PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit (127);
                ::execve (argv[0], argv.data(), envp.data());
                ::_exit (127);
            }
        }

        ~Process()
        {
            if (running())
            {
                ::kill (pid, SIGKILL);
                wait (5s);
            }
        }

        bool running()
        {
            if (pid <= 0 || status)
                return false;

            int s = 0;
            if (::waitpid (pid, &s, WNOHANG) == pid)
                status = s;

            return ! status;
        }

        /** The wait status, once the process has ended within the time. */
        std::optional<int> wait (std::chrono::milliseconds timeout)
        {
            waitFor ([this] { return ! running(); }, timeout);
            return status;
        }

        pid_t pid = -1;

    private:
        std::optional<int> status;
    };

    /** The X server the test runs under, and the windows the application shows on it. */
    class Display
    {
    public:
        /** One connection for the whole program: the server does not reset between tests, and a
            window that vanishes while it is looked at is an error to pass over, not to exit on. */
        static Display& shared()
        {
            static Display instance;
            return instance;
        }

        bool isOpen() const { return display != nullptr; }

        struct Window
        {
            ::Window id = 0;
            std::string title;
            int width = 0, height = 0;
        };

        /** A mapped top-level window of the process. */
        std::optional<Window> findWindowOf (pid_t pid)
        {
            const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            std::optional<Window> found;

            if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
                return found;

            for (unsigned int i = 0; i < count && ! found; ++i)
            {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;

                if (XGetWindowProperty (display,
                                        children[i],
                                        pidAtom,
                                        0,
                                        1,
                                        False,
                                        XA_CARDINAL,
                                        &type,
                                        &format,
                                        &items,
                                        &after,
                                        &data)
                        == Success
                    && data != nullptr)
                {
                    XWindowAttributes attributes {};
                    if (items == 1 && (pid_t) * reinterpret_cast<unsigned long*> (data) == pid
                        && XGetWindowAttributes (display, children[i], &attributes) != 0
                        && attributes.map_state == IsViewable)
                        found = Window {
                            children[i], titleOf (children[i]), attributes.width, attributes.height
                        };
                }

                if (data != nullptr)
                    XFree (data);
            }

            if (children != nullptr)
                XFree (children);

            return found;
        }

    private:
        Display() : display (XOpenDisplay (nullptr)) {}

        std::string titleOf (::Window window)
        {
            XTextProperty text {};
            std::string title;

            if (XGetWMName (display, window, &text) != 0 && text.value != nullptr)
            {
                title.assign (reinterpret_cast<const char*> (text.value), text.nitems);
                XFree (text.value);
            }

            return title;
        }

        const XErrorCounter xErrors;
        ::Display* display;
    };

    /** A user's click, in window coordinates, by the same tool a user's script would use. */
    bool clickIn (::Window window, int x, int y)
    {
        // --sync waits until the pointer has moved, so it is first sent elsewhere.
        const auto command = "xdotool mousemove 0 0 mousemove --sync --window " + std::to_string (window)
                             + " " + std::to_string (x) + " " + std::to_string (y) + " click 1";
        return std::system (command.c_str()) == 0;
    }

    /** A JACK server on its dummy backend, in real time, under a name of its own. Synchronous, so
        that on a loaded machine a late client delays a cycle rather than losing it. */
    class JackServer
    {
    public:
        explicit JackServer (const std::string& serverName)
            : name (serverName)
            , process ({ findProgram ("jackd"),
                         "--no-realtime",
                         "--sync",
                         "--name",
                         name,
                         "--timeout",
                         "5000",
                         "-d",
                         "dummy",
                         "--rate",
                         std::to_string ((int) sampleRate),
                         "--period",
                         std::to_string (periodSize) },
                       {})
        {
        }

        ~JackServer()
        {
            if (process.running())
                ::kill (process.pid, SIGTERM);
            process.wait (5s);
        }

        bool waitUntilReady()
        {
            return waitFor (
                [this]
                {
                    jack_status_t status {};
                    auto* client = jack_client_open ("kelto-ready",
                                                     (jack_options_t) (JackNoStartServer | JackServerName),
                                                     &status,
                                                     name.c_str());
                    if (client == nullptr)
                        return false;
                    jack_client_close (client);
                    return true;
                },
                10s);
        }

        static std::string findProgram (const std::string& program)
        {
            for (const auto* dir : { "/usr/bin", "/usr/local/bin", "/bin" })
                if (fs::exists (fs::path (dir) / program))
                    return (fs::path (dir) / program).string();
            return program;
        }

        const std::string name;

    private:
        Process process;
    };

    /** The test's own JACK client: plays a tone into the application and records what comes back. */
    class JackProbe
    {
    public:
        explicit JackProbe (const std::string& serverName)
        {
            jack_status_t status {};
            client = jack_client_open ("kelto-probe",
                                       (jack_options_t) (JackNoStartServer | JackServerName),
                                       &status,
                                       serverName.c_str());
            if (client == nullptr)
                return;

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto n = std::to_string (ch + 1);
                out[ch] = jack_port_register (
                    client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
                in[ch] = jack_port_register (
                    client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            }

            jack_set_process_callback (client, processCallback, this);
            jack_set_xrun_callback (client, xrunCallback, this);
            jack_activate (client);
        }

        ~JackProbe()
        {
            if (client != nullptr)
                jack_client_close (client);
        }

        bool isOpen() const { return client != nullptr; }

        /** Waits for the application's ports, then wires the tone into them and their output back. */
        bool connectTo (const std::string& appClient)
        {
            const auto port = [&] (const char* p) { return appClient + ":" + p; };

            if (! waitFor ([&] { return jack_port_by_name (client, port ("out_2").c_str()) != nullptr; },
                           10s))
                return false;

            auto ok = true;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto n = std::to_string (ch + 1);
                ok = ok
                     && jack_connect (client, jack_port_name (out[ch]), port (("in_" + n).c_str()).c_str())
                            == 0;
                ok = ok
                     && jack_connect (client, port (("out_" + n).c_str()).c_str(), jack_port_name (in[ch]))
                            == 0;
            }
            return ok;
        }

        struct Recording
        {
            Channels sent, received; // the same cycles: what the probe played, what it heard
            int xruns = 0;
        };

        /** Records the given number of samples; the overruns the server reported meanwhile are
            counted with it. */
        Recording record (int numSamples)
        {
            Recording take;
            take.sent.assign (2, std::vector<float> ((size_t) numSamples));
            take.received.assign (2, std::vector<float> ((size_t) numSamples));
            target = &take;
            length = numSamples;
            written = 0;
            const auto xrunsBefore = xruns.load();
            recording = true;

            waitFor ([this] { return ! recording; }, 20s);
            recording = false;
            take.xruns = xruns.load() - xrunsBefore;
            target = nullptr;
            return take;
        }

        static constexpr double toneHz = 331.0;
        static constexpr float toneLevel = 0.5f;

    private:
        static int processCallback (jack_nframes_t frames, void* self)
        {
            static_cast<JackProbe*> (self)->process ((int) frames);
            return 0;
        }

        static int xrunCallback (void* self)
        {
            ++static_cast<JackProbe*> (self)->xruns;
            return 0;
        }

        void process (int frames)
        {
            float* outs[2];
            const float* ins[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                outs[ch] = static_cast<float*> (jack_port_get_buffer (out[ch], (jack_nframes_t) frames));
                ins[ch] = static_cast<const float*> (jack_port_get_buffer (in[ch], (jack_nframes_t) frames));
            }

            for (int i = 0; i < frames; ++i, ++position)
            {
                const auto tone =
                    toneLevel * (float) std::sin (twoPi * toneHz * (double) position / sampleRate);
                outs[0][i] = tone;
                outs[1][i] = -tone;
            }

            if (! recording)
                return;

            for (int i = 0; i < frames && written < length; ++i, ++written)
                for (int ch = 0; ch < 2; ++ch)
                {
                    target->sent[(size_t) ch][(size_t) written] = outs[ch][i];
                    target->received[(size_t) ch][(size_t) written] = ins[ch][i];
                }

            if (written == length)
                recording = false;
        }

        jack_client_t* client = nullptr;
        jack_port_t* out[2] = {};
        jack_port_t* in[2] = {};
        long long position = 0;
        std::atomic<bool> recording { false };
        std::atomic<int> xruns { 0 };
        Recording* target = nullptr;
        int length = 0, written = 0;
    };

    /** How well the application's output fits the model for the input it was sent: the latency and
        the carrier's starting point are unknown, so both are found first and then every sample is
        compared. The carrier can only stand at a whole number of steps from phase 0. */
    struct Fit
    {
        int latency = -1;
        float maxError = INFINITY;
    };

    Channels delayed (const Channels& sent, int latency, int from, int count)
    {
        Channels block (sent.size(), std::vector<float> ((size_t) count));
        for (size_t ch = 0; ch < sent.size(); ++ch)
            for (int i = 0; i < count; ++i)
                block[ch][(size_t) i] = sent[ch][(size_t) (from + i - latency)];
        return block;
    }

    float maxDifference (const Channels& a, const Channels& b, int from)
    {
        float worst = 0.0f;
        for (size_t ch = 0; ch < a.size(); ++ch)
            for (size_t i = 0; i < a[ch].size(); ++i)
                worst = std::max (worst, std::abs (a[ch][i] - b[ch][(size_t) from + i]));
        return worst;
    }

    Fit fitToModel (const JackProbe::Recording& take, const RingSettings& settings)
    {
        const auto maxLatency = 4 * periodSize;
        const auto count = (int) take.sent[0].size() - maxLatency;
        Fit best;

        // At the right latency the output is the delayed input times a sine at the carrier
        // frequency: a least-squares fit of a sin + b cos leaves (almost) nothing, and gives the
        // carrier's phase at the start.
        const auto delta = (double) settings.freqHz * twoPi / sampleRate;
        std::vector<double> sines ((size_t) count), cosines ((size_t) count);
        for (int i = 0; i < count; ++i)
        {
            sines[(size_t) i] = std::sin (delta * i);
            cosines[(size_t) i] = std::cos (delta * i);
        }

        int bestLatency = -1;
        double bestResidual = INFINITY, bestPhase = 0.0;

        for (int latency = 0; latency <= maxLatency; ++latency)
        {
            double ss = 0.0, cc = 0.0, sc = 0.0, rs = 0.0, rc = 0.0, rr = 0.0;
            for (int i = 0; i < count; ++i)
            {
                const auto x = (double) take.sent[0][(size_t) (maxLatency + i - latency)];
                const auto r = (double) take.received[0][(size_t) (maxLatency + i)];
                const auto xs = x * sines[(size_t) i], xc = x * cosines[(size_t) i];
                ss += xs * xs;
                cc += xc * xc;
                sc += xs * xc;
                rs += r * xs;
                rc += r * xc;
                rr += r * r;
            }

            const auto det = ss * cc - sc * sc;
            if (det <= 0.0 || rr <= 0.0)
                continue;

            const auto a = (rs * cc - rc * sc) / det, b = (rc * ss - rs * sc) / det;
            const auto residual = (rr - a * rs - b * rc) / rr;
            if (residual < bestResidual)
            {
                bestResidual = residual;
                bestLatency = latency;
                bestPhase = std::atan2 (b, a); // a sin + b cos = sin (delta n + phase), scaled
            }
        }

        if (bestLatency < 0)
            return best;

        // The whole-step carrier positions closest to that phase (each distinct phase once), each
        // checked sample by sample.
        const auto period = (int) std::lround (sampleRate);
        std::vector<std::pair<double, int>> candidates;
        for (int steps = 0; steps < period; ++steps)
        {
            const auto phase = std::fmod (delta * steps, twoPi);
            candidates.emplace_back (std::abs (std::remainder (phase - bestPhase, twoPi)), steps);
        }
        std::sort (candidates.begin(), candidates.end());
        candidates.erase (
            std::unique (candidates.begin(),
                         candidates.end(),
                         [delta] (auto& a, auto& b) {
                             return std::abs (std::remainder (delta * (a.second - b.second), twoPi)) < 1.0e-9;
                         }),
            candidates.end());
        candidates.resize (std::min<size_t> (candidates.size(), 8));

        const auto input = delayed (take.sent, bestLatency, maxLatency, count);
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            RingModel model;
            model.prepare (sampleRate);
            Channels noChannels;
            model.process (noChannels, (size_t) candidates[c].second, settings);
            auto expected = input;
            model.process (expected, settings);

            const auto error = maxDifference (expected, take.received, maxLatency);
            if (error < best.maxError)
                best = { bestLatency, error };
        }

        return best;
    }

    /** Output against the model with the switch on and its fade long over: the dry input. */
    Fit fitBypassed (const JackProbe::Recording& take, RingSettings settings)
    {
        settings.bypass = true;
        const auto maxLatency = 4 * periodSize;
        const auto count = (int) take.sent[0].size() - maxLatency;
        Fit best;

        for (int latency = 0; latency <= maxLatency; ++latency)
        {
            RingModel model;
            model.prepare (sampleRate);
            Channels fade (2, std::vector<float> ((size_t) (0.1 * sampleRate)));
            model.process (fade, settings);
            auto expected = delayed (take.sent, latency, maxLatency, count);
            model.process (expected, settings);

            const auto error = maxDifference (expected, take.received, maxLatency);
            if (error < best.maxError)
                best = { latency, error };
        }

        return best;
    }

    // The dry path passes the input's floats through unchanged.
    constexpr float sampleTolerance = 1.0e-5f;
    // The carrier's phase at the start of a take is fitted, and the model started from the
    // nearest whole step: the two agree to a fraction of a step (a whole step off is 1.3e-3
    // here), and a wrong frequency, mix or gain is far outside this.
    constexpr float carrierTolerance = 3.0e-4f;

    class StandaloneApp : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! display.isOpen())
                GTEST_SKIP() << "no X server (run under xvfb-run)";

            ASSERT_TRUE (fs::exists (KELTO_APP_PROGRAM)) << KELTO_APP_PROGRAM;
            emptyAlsaConfig = home.path / "alsa.conf";
            std::ofstream (emptyAlsaConfig).put ('\n');
        }

        /** The application as a user starts it, but at home in the test's folder, with no sound
            card and only the test's JACK server to find. */
        std::unique_ptr<Process> start (const std::vector<std::string>& arguments = {},
                                        const std::vector<std::string>& extraEnv = {})
        {
            std::vector<std::string> args { KELTO_APP_PROGRAM };
            args.insert (args.end(), arguments.begin(), arguments.end());
            std::vector<std::string> env {
                "HOME=" + home.path.string(),
                "XDG_CONFIG_HOME=" + (home.path / ".config").string(),
                "ALSA_CONFIG_PATH=" + emptyAlsaConfig.string(),
                "JACK_DEFAULT_SERVER=" + jackServerName,
                "JACK_NO_START_SERVER=1",
            };
            env.insert (env.end(), extraEnv.begin(), extraEnv.end());
            return std::make_unique<Process> (args, env);
        }

        /** Quits the application the way a session manager does, and expects a clean, quick exit. */
        void quit (Process& app)
        {
            ASSERT_EQ (::kill (app.pid, SIGTERM), 0);
            const auto status = app.wait (2s);
            ASSERT_TRUE (status.has_value()) << "still running 2 s after SIGTERM";
            EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;
        }

        /** The app's window once it has settled: mapped, at least the editor's size, and no
            longer changing size (a notice may be added just after the window first shows). */
        Display::Window waitForWindow (Process& app)
        {
            std::optional<Display::Window> window, previous;
            auto sameSince = std::chrono::steady_clock::now();
            const auto settled = waitFor (
                [&]
                {
                    window = display.findWindowOf (app.pid);
                    const auto now = std::chrono::steady_clock::now();

                    if (! window || ! previous || window->width != previous->width
                        || window->height != previous->height)
                        sameSince = now;

                    previous = window;
                    return window && window->width >= editorWidth && window->height >= editorHeight
                           && now - sameSince >= 300ms;
                },
                20s);
            EXPECT_TRUE (settled) << (window ? "the window never settled" : "no window appeared");
            return window.value_or (Display::Window {});
        }

        /** The editor's bypass button, where the window shows it (the editor fills its bottom). */
        void clickBypass (const Display::Window& window)
        {
            const int buttonCentreX = 614 + 84 / 2, buttonCentreY = 30 + 32 / 2;
            ASSERT_TRUE (clickIn (window.id, buttonCentreX, window.height - editorHeight + buttonCentreY));
        }

        /** How far the output is from the dry input, given a loaded machine some time to deliver a
            click and to finish the fade: the best of a few short takes. */
        float distanceFromDry (JackProbe& probe)
        {
            auto best = INFINITY;
            for (int attempt = 0; attempt < 10 && ! (best < sampleTolerance); ++attempt)
            {
                std::this_thread::sleep_for (400ms);
                best = std::min (
                    best, fitBypassed (probe.record ((int) (0.1 * sampleRate)), RingSettings {}).maxError);
            }
            return best;
        }

        Display& display = Display::shared();
        TempHome home;
        fs::path emptyAlsaConfig;
        // A server name of each test's own: a stopped server's name is slow to take again.
        const std::string jackServerName = "kelto-test-" + std::to_string (::getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    };

    TEST_F (StandaloneApp, StartsWithoutSoundCardShowsItsWindowAndQuitsOnSigterm)
    {
        auto app = start();
        const auto window = waitForWindow (*app);
        ASSERT_TRUE (app->running());

        EXPECT_EQ (window.title, productName);
        EXPECT_GE (window.width, editorWidth);
        EXPECT_GE (window.height, editorHeight);

        quit (*app);
    }

    TEST_F (StandaloneApp, PlaysThroughJackByTheSignalLawAndFollowsTheEditor)
    {
        // Chosen on the command line while no server runs: no device, and the window says so.
        auto first = start ({ "--jack" });
        const auto noDevice = waitForWindow (*first);
        quit (*first);

        JackServer server (jackServerName);
        ASSERT_TRUE (server.waitUntilReady()) << "jackd did not start";

        // The choice is remembered: a plain start finds the server now, and the notice is gone.
        auto app = start();
        const auto window = waitForWindow (*app);
        EXPECT_EQ (window.title, productName);
        EXPECT_GT (noDevice.height, window.height) << "the no-device notice should take room in the window";
        EXPECT_GE (window.height, editorHeight);

        JackProbe probe (jackServerName);
        ASSERT_TRUE (probe.isOpen());
        ASSERT_TRUE (probe.connectTo (productName));
        std::this_thread::sleep_for (200ms);

        // A take is compared as a whole: on a loaded machine a late cycle may break one, so the
        // best of a few counts.
        const RingSettings defaults;
        JackProbe::Recording take;
        Fit law;
        for (int attempt = 0; attempt < 4 && ! (law.maxError < carrierTolerance); ++attempt)
        {
            take = probe.record ((int) (0.4 * sampleRate));
            law = fitToModel (take, defaults);
        }
        EXPECT_LT (law.maxError, carrierTolerance)
            << "latency " << law.latency << ", overruns " << take.xruns;
        EXPECT_GT (fitBypassed (take, defaults).maxError, 0.1f) << "the output should not be the dry input";

        clickBypass (window);
        EXPECT_LT (distanceFromDry (probe), sampleTolerance) << "bypass did not follow the click";

        quit (*app);
    }

    // A user who works from the keyboard: a click on the editor's background, then Tab through the
    // controls in reading order, Space on bypass, End on the frequency, and a preset chosen from
    // the list that Space opens; each heard in the output, by the signal law. (The law is checked
    // on the next run, which starts from the settings the keys left: a carrier whose frequency
    // changed mid-run has a phase that no whole number of its steps gives.)
    TEST_F (StandaloneApp, TheKeyboardReachesEveryControlInReadingOrder)
    {
        JackServer server (jackServerName);
        ASSERT_TRUE (server.waitUntilReady()) << "jackd did not start";

        const auto user = [] (const std::string& args)
        { return kelto::test::xdotool (args, [] { std::this_thread::sleep_for (20ms); }); };
        using kelto::test::keys;

        struct Run
        {
            std::unique_ptr<Process> app;
            Display::Window window;
            std::unique_ptr<JackProbe> probe;
        };
        const auto run = [&]
        {
            Run r;
            r.app = start ({ "--jack" });
            r.window = waitForWindow (*r.app);
            r.probe = std::make_unique<JackProbe> (jackServerName);
            EXPECT_TRUE (r.probe->connectTo (productName));
            std::this_thread::sleep_for (200ms);
            return r;
        };
        // The best of a few takes, as a loaded machine may break one.
        const auto distanceFromLaw = [&] (JackProbe& probe, const RingSettings& settings)
        {
            auto best = INFINITY;
            for (int attempt = 0; attempt < 6 && ! (best < carrierTolerance); ++attempt)
                best =
                    std::min (best, fitToModel (probe.record ((int) (0.4 * sampleRate)), settings).maxError);
            return best;
        };

        {
            auto r = run();
            // The editor fills the bottom of the window.
            const auto top = r.window.height - editorHeight;
            ASSERT_TRUE (
                user (kelto::test::clickThenKeys (r.window.id, 150, top + 200, { "Tab", "Tab", "space" })));
            EXPECT_LT (distanceFromDry (*r.probe), sampleTolerance)
                << "Tab, Tab, Space did not switch bypass on";
            ASSERT_TRUE (user (keys ({ "space", "Tab", "End" })));
            quit (*r.app);
        }

        {
            auto r = run();
            RingSettings top5k;
            top5k.freqHz = 5000.0f;
            EXPECT_LT (distanceFromLaw (*r.probe, top5k), carrierTolerance)
                << "Space, Tab, End did not leave bypass off and the frequency at 5 kHz";

            const auto top = r.window.height - editorHeight;
            ASSERT_TRUE (user (kelto::test::clickThenKeys (r.window.id, 150, top + 200, { "Tab", "space" })));
            ASSERT_TRUE (user (keys ({ "Down", "Down", "Return" })));
            quit (*r.app);
        }

        const auto& chosen = kelto::test::factoryPresets[2];
        auto r = run();
        RingSettings preset;
        preset.freqHz = chosen.freq;
        preset.mixPercent = chosen.mix;
        preset.outputDb = chosen.output;
        EXPECT_LT (distanceFromLaw (*r.probe, preset), carrierTolerance)
            << chosen.name << " was not chosen from the keyboard";
        quit (*r.app);
    }

    TEST_F (StandaloneApp, RestoresItsSettingsOnTheNextRun)
    {
        JackServer server (jackServerName);
        ASSERT_TRUE (server.waitUntilReady()) << "jackd did not start";
        const RingSettings defaults;

        {
            auto app = start ({ "--jack" });
            const auto window = waitForWindow (*app);
            JackProbe probe (jackServerName);
            ASSERT_TRUE (probe.connectTo (productName));
            std::this_thread::sleep_for (200ms);
            EXPECT_GT (fitBypassed (probe.record ((int) (0.1 * sampleRate)), defaults).maxError, 0.1f);
            clickBypass (window);
            EXPECT_LT (distanceFromDry (probe), sampleTolerance) << "bypass did not follow the click";
            quit (*app);
        }

        // No option this time: the device type and the switch come from the first run's settings.
        auto app = start();
        waitForWindow (*app);
        JackProbe probe (jackServerName);
        ASSERT_TRUE (probe.connectTo (productName));
        EXPECT_LT (distanceFromDry (probe), sampleTolerance) << "the bypass was not restored";
        quit (*app);
    }
    /** On the desktops ctest sets up (tests/support/ScaledDesktop.sh) only. */
    class StandaloneAppOnDesktop : public StandaloneApp
    {
    protected:
        void SetUp() override
        {
            desktop = scaledDesktop();

            if (! desktop)
                GTEST_SKIP() << "runs on the desktops ctest sets up";

            StandaloneApp::SetUp();
        }

        std::optional<ScaledDesktop> desktop;
    };

    TEST_F (StandaloneAppOnDesktop, WindowFollowsTheDesktopScale)
    {
        // The same window at 1x, set by the variable, as the reference.
        WindowSize one, scaled;
        {
            auto app = start ({}, { std::string (scaleVariable) + "=1" });
            const auto window = waitForWindow (*app);
            one = { window.width, window.height };
            quit (*app);
        }
        {
            auto app = start();
            const auto window = waitForWindow (*app);
            scaled = { window.width, window.height };
            quit (*app);
        }

        RecordProperty ("windowAtOne", std::to_string (one.width) + "x" + std::to_string (one.height));
        RecordProperty ("windowOnDesktop",
                        std::to_string (scaled.width) + "x" + std::to_string (scaled.height));
        EXPECT_EQ (scaled.width, (int) std::lround (one.width * desktop->scale));
        EXPECT_EQ (scaled.height, (int) std::lround (one.height * desktop->scale));
    }
} // namespace
} // namespace kelto::test
