// The CLAP as a host meets it: entry and factory, lifecycle, parameters, audio against the
// reference model, and state.

#include "ClapTestSupport.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace kelto::clap::test
{
namespace
{
    // Drives the built CLAP module through the test Host the way a real host meets it: the entry
    // and factory, instance lifecycle and thread checks, the parameter extension, audio compared
    // against RingModel, and saving and loading state. Every test except InitAndDeinitAgain takes
    // the module from sharedModule(), so it stays loaded for the whole program. A test builds a
    // Host, calls create(), and, for audio, activate() then startProcessing() before process(),
    // undoing them in reverse order (stopProcessing, deactivate) before the Host goes. Parameter
    // values go in as InputEvents through flush() or process() and are read back with value(),
    // text() and valueForText(). A callback on a forbidden thread also fails the running test,
    // through the handler that ClapTestSupport installs.
    TEST (ClapEntry, FactoryOffersOneDescriptor)
    {
        auto& module = sharedModule();
        ASSERT_TRUE (module.isLoaded()) << module.getError();
        EXPECT_TRUE (clap_version_is_compatible (module.getEntry()->clap_version));
        // A factory id the module does not know must give null, so a host probing for other
        // factories gets nothing.
        EXPECT_EQ (module.getEntry()->get_factory ("not.a.factory"), nullptr);

        auto* factory = module.getFactory();
        ASSERT_EQ (factory->get_plugin_count (factory), 1u);
        // Index 1 is one past the only descriptor; the factory must answer null rather than read
        // beyond its list.
        EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);

        const auto* d = factory->get_plugin_descriptor (factory, 0);
        ASSERT_NE (d, nullptr);
        EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
        // Hosts store the id in their sessions; the literal is the point.
        EXPECT_STREQ (d->id, "com.keltoaudio.zavi");
        EXPECT_STREQ (d->name, KELTO_PRODUCT_NAME);
        EXPECT_STREQ (d->vendor, KELTO_VENDOR);
        EXPECT_STREQ (d->version, KELTO_VERSION);

        std::set<std::string> features;
        // features is a null-terminated array; the loop also accepts a null array, and collecting
        // into a set makes the order irrelevant.
        for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
            features.insert (*f);
        EXPECT_EQ (features, (std::set<std::string> { "audio-effect", "stereo" }));

        // Another id, or no host, makes no instance.
        EXPECT_EQ (factory->create_plugin (factory, nullptr, d->id), nullptr);
        Host host (module);
        EXPECT_FALSE (host.create ("com.keltoaudio.other"));
    }

    // Each round constructs its own Module from clapPath and drops it at the end of the loop body,
    // so the entry's init and deinit run three times in one process; the Host is declared after
    // the Module and is therefore destroyed first.
    TEST (ClapEntry, InitAndDeinitAgain)
    {
        for (int i = 0; i < 3; ++i)
        {
            Module module (clapPath);
            ASSERT_TRUE (module.isLoaded()) << module.getError();
            Host host (module);
            ASSERT_TRUE (host.create());
        }
    }

    // Scanners run the plug-in in a helper process whose host offers little or nothing: the
    // editor is offered all the same, so that they list it.
    TEST (ClapEntry, ScanningHostsSeeTheEditor)
    {
        // The options range from no extensions at all to every one; the gui extension and the
        // parameter count must not depend on which is in use.
        const std::pair<const char*, HostOptions> hosts[] {
            { "no extensions", HostOptions::bare() },
            { "no timers", HostOptions::withoutTimers() },
            { "every extension", HostOptions() },
        };

        for (const auto& [name, options] : hosts)
        {
            SCOPED_TRACE (name);
            Host host (sharedModule(), options);
            ASSERT_TRUE (host.create());
            auto* gui = host.gui();
            ASSERT_NE (gui, nullptr);
            EXPECT_TRUE (gui->is_api_supported (host.getPlugin(), editorWindowApi, false));
            // True asks for a floating window, which the editor does not offer: only embedding
            // through editorWindowApi is accepted.
            EXPECT_FALSE (gui->is_api_supported (host.getPlugin(), editorWindowApi, true));
            EXPECT_FALSE (gui->is_api_supported (host.getPlugin(), otherWindowApi, false));
            const char* api = nullptr;
            bool floating = true;
            ASSERT_TRUE (gui->get_preferred_api (host.getPlugin(), &api, &floating));
            EXPECT_STREQ (api, editorWindowApi);
            EXPECT_FALSE (floating);
            // Four parameters, the same four the parameter test's table lists.
            EXPECT_EQ (host.params()->count (host.getPlugin()), 4u);
        }
    }

    // One Host is reused: each round creates a fresh instance after destroying the previous one,
    // and each instance is activated twice, so deactivate must leave it ready for another
    // activate.
    TEST (ClapLifecycle, FullCycleRepeated)
    {
        Host host (sharedModule());

        for (int round = 0; round < 3; ++round)
        {
            ASSERT_TRUE (host.create());

            auto* ports = host.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
            ASSERT_NE (ports, nullptr);
            for (auto isInput : { true, false })
            {
                ASSERT_EQ (ports->count (host.getPlugin(), isInput), 1u);
                clap_audio_port_info info {};
                ASSERT_TRUE (ports->get (host.getPlugin(), 0, isInput, &info));
                EXPECT_EQ (info.channel_count, 2u);
                EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
                EXPECT_EQ (info.in_place_pair, info.id); // processed in place
                EXPECT_TRUE (info.flags & CLAP_AUDIO_PORT_IS_MAIN);
            }

            auto* latency = host.extension<clap_plugin_latency> (CLAP_EXT_LATENCY);
            ASSERT_NE (latency, nullptr);
            EXPECT_EQ (latency->get (host.getPlugin()), 0u);
            auto* notes = host.extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS);
            // The note-ports extension may be missing entirely; if it is offered, it must report
            // no ports in either direction.
            EXPECT_TRUE (notes == nullptr
                         || (notes->count (host.getPlugin(), true) == 0
                             && notes->count (host.getPlugin(), false) == 0));

            for (int activation = 0; activation < 2; ++activation)
            {
                ASSERT_TRUE (host.activate (48000.0, 256));
                ASSERT_TRUE (host.startProcessing());
                InputEvents in;
                OutputEvents out;
                for (int block = 0; block < 4; ++block)
                {
                    // A different seed per block gives the instance changing audio; only the
                    // CONTINUE status is checked here, not the samples.
                    auto audio = testSignal (256, (uint32_t) block + 1);
                    EXPECT_EQ (host.process (audio, in, out), CLAP_PROCESS_CONTINUE);
                }
                host.stopProcessing();
                host.deactivate();
            }

            host.destroy();
        }
    }

    // Calls made on the wrong thread are refused, as the host's thread-check tells them apart.
    TEST (ClapLifecycle, ThreadsAreChecked)
    {
        Host host (sharedModule());
        ASSERT_TRUE (host.create());
        ASSERT_TRUE (host.activate (48000.0, 64));
        // start_processing is an audio-thread call, so from the main thread it is refused even
        // though the instance is active.
        EXPECT_FALSE (host.getPlugin()->start_processing (host.getPlugin())); // main thread

        auto audio = testSignal (64);
        // A zeroed clap_process with only a frame count set; a main-thread process call must
        // answer CLAP_PROCESS_ERROR.
        clap_process p {};
        p.frames_count = 64;
        EXPECT_EQ (host.getPlugin()->process (host.getPlugin(), &p), CLAP_PROCESS_ERROR);

        // Both calls inside are main-thread calls, made here from the Host's audio thread, so each
        // must be refused.
        host.runOnAudioThread (
            [&]
            {
                double value = 0.0;
                EXPECT_FALSE (host.params()->get_value (host.getPlugin(), freqNumber, &value));
                EXPECT_FALSE (host.getPlugin()->activate (host.getPlugin(), 44100.0, 1, 64));
            });
        // The refused calls changed nothing, so the instance is still active from the activate
        // above and is deactivated normally.
        host.deactivate();
    }

    // A host that passes no instance, or one without its data, gets each call's failure value:
    // the calls go through the wrapper's guard, which turns the fault into a refusal.
    TEST (ClapLifecycle, CallsWithoutAnInstanceFail)
    {
        // forged keeps every function pointer of the real instance but drops plugin_data, so its
        // calls reach the same code with no instance data behind them.
        Host host (sharedModule());
        ASSERT_TRUE (host.create());
        const auto* plugin = host.getPlugin();
        clap_plugin forged = *plugin;
        forged.plugin_data = nullptr;

        for (const auto* p : { (const clap_plugin*) nullptr, (const clap_plugin*) &forged })
        {
            SCOPED_TRACE (p == nullptr ? "no instance" : "no instance data");
            EXPECT_FALSE (plugin->init (p));
            EXPECT_FALSE (plugin->activate (p, 48000.0, 1, 64));
            EXPECT_FALSE (plugin->start_processing (p));
            EXPECT_EQ (plugin->process (p, nullptr), CLAP_PROCESS_ERROR);
            EXPECT_EQ (plugin->get_extension (p, CLAP_EXT_PARAMS), nullptr);
            // on_main_thread has no result; the test only needs it to return.
            plugin->on_main_thread (p);

            auto* params = host.params();
            EXPECT_EQ (params->count (p), 0u);
            double value = 0.0;
            EXPECT_FALSE (params->get_value (p, freqNumber, &value));
            // flush is also handed null event lists; like on_main_thread it has no result and must
            // simply return.
            params->flush (p, nullptr, nullptr);

            auto* gui = host.gui();
            EXPECT_FALSE (gui->is_api_supported (p, editorWindowApi, false));
            EXPECT_FALSE (gui->create (p, editorWindowApi, false));
            EXPECT_FALSE (gui->show (p));
            gui->destroy (p);
            // on_timer is reached through the real instance's timer-support extension, then called
            // with the bad instance.
            host.extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT)->on_timer (p, 1);

            OutputStream out;
            EXPECT_FALSE (host.state()->save (p, &out.stream));
        }

        EXPECT_GE (host.value (freqNumber), 0.0); // the real instance is untouched
    }

    //==============================================================================
    TEST (ClapParameters, InfoMatchesTheVst3)
    {
        Host host (sharedModule());
        ASSERT_TRUE (host.create());
        auto* params = host.params();
        ASSERT_NE (params, nullptr);

        struct Expected
        {
            clap_id id;
            const char* name;
            const char* defaultText;
            bool isBypass;
        };
        // Table order is the index order get_info must follow; only the frequency's default is
        // checked as text, the others have nullptr and are skipped.
        const Expected table[] {
            { freqNumber, "Frequency", "220.0 Hz", false },
            { mixNumber, "Mix", nullptr, false },
            { outputNumber, "Output", nullptr, false },
            { bypassNumber, "Bypass", nullptr, true },
        };

        ASSERT_EQ (params->count (host.getPlugin()), std::size (table));

        for (uint32_t i = 0; i < std::size (table); ++i)
        {
            SCOPED_TRACE (table[i].name);
            clap_param_info info {};
            ASSERT_TRUE (params->get_info (host.getPlugin(), i, &info));
            EXPECT_EQ (info.id, table[i].id);
            EXPECT_STREQ (info.name, table[i].name);
            // Every parameter uses the normalized 0..1 range; texts give the units.
            EXPECT_EQ (info.min_value, 0.0);
            EXPECT_EQ (info.max_value, 1.0);
            EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE);
            EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, table[i].isBypass);
            // Both flags follow isBypass: bypass alone is stepped, and no other parameter is a
            // bypass or stepped.
            EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, table[i].isBypass);
            // A fresh instance holds its defaults, so value() must equal default_value exactly.
            EXPECT_EQ (host.value (info.id), info.default_value);

            if (table[i].defaultText != nullptr)
            {
                EXPECT_EQ (host.text (info.id, info.default_value), table[i].defaultText);
            }
        }

        clap_param_info info {};
        // Index 4 is one past the last parameter and id 12345 names none; both lookups fail.
        EXPECT_FALSE (params->get_info (host.getPlugin(), 4, &info));
        double value = 0.0;
        EXPECT_FALSE (params->get_value (host.getPlugin(), 12345, &value));
    }

    TEST (ClapParameters, TextsBothWays)
    {
        Host host (sharedModule());
        ASSERT_TRUE (host.create());

        // The frequency is shown on the VST3's 0..1 scale, which follows its skew: 1 kHz is
        // not at (1000 - min) / (max - min).
        const auto oneK = host.valueForText (freqNumber, "1k");
        // "1k" must parse to a normalized value above zero, the base for the checks that follow.
        ASSERT_GT (oneK, 0.0);
        EXPECT_EQ (host.text (freqNumber, oneK), "1.00 kHz");
        // "1000 Hz" and "1k" must land on exactly the same normalized value.
        EXPECT_EQ (host.valueForText (freqNumber, "1000 Hz"), oneK);
        EXPECT_EQ (host.text (freqNumber, host.valueForText (freqNumber, "220.0 Hz")), "220.0 Hz");

        // For each parameter at four positions, text to value to text must give back the same
        // string: the value parsed from a rounded text may differ a little from v, but showing it
        // again must not change the text.
        for (auto id : { freqNumber, mixNumber, outputNumber, bypassNumber })
            for (auto v : { 0.0, 0.25, 0.5, 1.0 })
            {
                const auto shown = host.text (id, v);
                ASSERT_FALSE (shown.empty());
                EXPECT_EQ (host.text (id, host.valueForText (id, shown)), shown) << id << " at " << v;
            }

        double value = 0.0;
        // An empty text is refused.
        EXPECT_FALSE (host.params()->text_to_value (host.getPlugin(), freqNumber, "", &value));
        char display[8] {};
        // NaN cannot be shown and is refused, even with the eight-byte buffer.
        EXPECT_FALSE (host.params()->value_to_text (
            host.getPlugin(), freqNumber, std::nan (""), display, sizeof (display)));
        // A short buffer still ends in a terminator.
        ASSERT_TRUE (host.params()->value_to_text (host.getPlugin(), freqNumber, oneK, display, 4));
        // With room for 4 bytes, the text of 1 kHz is cut to at most 3 characters plus the
        // terminator.
        EXPECT_LT (std::strlen (display), 4u);
    }

    TEST (ClapParameters, FlushAppliesValuesWhileNotProcessing)
    {
        Host host (sharedModule());
        ASSERT_TRUE (host.create());
        InputEvents in;
        // Two events for the same parameter: the later one, 0.3, is the value kept.
        in.add (0, mixNumber, 0.1);
        in.add (0, mixNumber, 0.3);
        in.add (0, outputNumber, std::nan ("")); // ignored
        in.add (0, 424242, 0.9);                 // no such parameter
        in.addForeign (0);                       // another event space
        OutputEvents out;
        host.flush (in, out);

        EXPECT_FLOAT_EQ ((float) host.value (mixNumber), 0.3f);
        // Output was left alone by the NaN event: its value still reads as the text "0" does,
        // compared through text so rounding in valueForText does not matter.
        EXPECT_EQ (host.text (outputNumber, host.value (outputNumber)),
                   host.text (outputNumber, host.valueForText (outputNumber, "0")));
        EXPECT_TRUE (out.events().empty()); // the host's own changes are not sent back

        // While active but not processing, flush runs on the audio thread.
        ASSERT_TRUE (host.activate (48000.0, 64));
        InputEvents later;
        later.add (0, mixNumber, 0.7);
        // While active, flush has to come from the audio thread, so the Host runs it there; the
        // value is read only after deactivating.
        host.runOnAudioThread ([&] { host.flush (later, out); });
        host.deactivate();
        EXPECT_FLOAT_EQ ((float) host.value (mixNumber), 0.7f);
    }

    //==============================================================================
    // Audio through process against the reference model. Each block may change parameters by
    // events inside it; the last value of each reaches the processor before the block.
    struct Block
    {
        // frames is both the block length given to process and the length of the test signal for
        // it.
        uint32_t frames;
        // The settings the model applies to the whole block, and the values sendSettings delivers
        // as events inside it.
        RingSettings settings;
    };

    struct Scenario
    {
        const char* name;
        double sampleRate;
        uint32_t maxFrames;
        bool inPlace;
        std::vector<Block> blocks;
    };

    // Plain units, as the model takes them: Hz, percent and dB; sendSettings turns them into
    // normalized values through valueForText.
    RingSettings settings (float freq, float mix, float outputDb, bool bypass)
    {
        RingSettings s;
        s.freqHz = freq;
        s.mixPercent = mix;
        s.outputDb = outputDb;
        s.bypass = bypass;
        return s;
    }

    std::vector<Scenario> scenarios()
    {
        // Shared presets: mix at 100 or 50 percent, output down 12 dB, bypass on, and a high 3150
        // Hz carrier at 80 percent.
        const auto plain = settings (440.0f, 100.0f, 0.0f, false);
        const auto half = settings (440.0f, 50.0f, 0.0f, false);
        const auto quiet = settings (440.0f, 50.0f, -12.0f, false);
        const auto bypassed = settings (440.0f, 100.0f, 0.0f, true);
        const auto high = settings (3150.0f, 80.0f, 0.0f, false);

        // The last scenario at 96 kHz runs blocks of 1, 7, 64, 333, 1024, 5 and 700 frames (2134
        // in all), switching the frequency between 440 and 3150 Hz, so the carrier has to continue
        // across blocks and mid-block events.
        return {
            { "mix", 48000.0, 512, true, { { 512, half }, { 512, half }, { 300, half } } },
            { "gain ramp",
              48000.0,
              512,
              true,
              { { 512, half }, { 512, quiet }, { 512, quiet }, { 512, half } } },
            { "bypass fade",
              44100.0,
              512,
              false,
              { { 256, plain }, { 512, bypassed }, { 512, bypassed }, { 512, plain }, { 64, plain } } },
            { "carrier across blocks and events",
              96000.0,
              1024,
              true,
              { { 1, plain },
                { 7, high },
                { 64, plain },
                { 333, high },
                { 1024, half },
                { 5, high },
                { 700, plain } } },
        };
    }

    void sendSettings (Host& host, InputEvents& in, const RingSettings& s, uint32_t frames)
    {
        // A first value that the last one overrides, then the last one inside the block.
        in.add (0, freqNumber, 0.99);
        // The events sit at the middle of the block: 300 frames gives 150; a 1-frame block gives
        // 0, the same offset as the first event, and the one added later still wins.
        const auto at = frames / 2;
        // std::to_string of a float writes six decimals, so 440.0f becomes "440.000000 Hz", which
        // valueForText must parse.
        in.add (at, freqNumber, host.valueForText (freqNumber, std::to_string (s.freqHz) + " Hz"));
        in.add (at, mixNumber, host.valueForText (mixNumber, std::to_string (s.mixPercent)));
        in.add (at, outputNumber, host.valueForText (outputNumber, std::to_string (s.outputDb)));
        // Bypass is stepped, so it is sent as 0 or 1 directly rather than through text.
        in.add (at, bypassNumber, s.bypass ? 1.0 : 0.0);
    }

    TEST (ClapAudio, MatchesTheModel)
    {
        for (const auto& scenario : scenarios())
        {
            SCOPED_TRACE (scenario.name);
            Host host (sharedModule());
            ASSERT_TRUE (host.create());
            ASSERT_TRUE (host.activate (scenario.sampleRate, scenario.maxFrames));
            ASSERT_TRUE (host.startProcessing());

            RingModel model;
            model.prepare (scenario.sampleRate);
            uint32_t seed = 7;

            for (size_t b = 0; b < scenario.blocks.size(); ++b)
            {
                const auto& block = scenario.blocks[b];
                auto audio = testSignal (block.frames, seed++);
                // The expected output is taken before process overwrites audio with its result,
                // from the same input the plug-in gets.
                const auto expected = model.processed (audio, block.settings);
                InputEvents in;
                sendSettings (host, in, block.settings, block.frames);
                OutputEvents out;
                ASSERT_EQ (host.process (audio, in, out, scenario.inPlace), CLAP_PROCESS_CONTINUE);
                // Each block's output must match the model's within 1.0e-5, block by block, so one
                // model instance carries its state across blocks just as the plug-in does.
                ASSERT_TRUE (samplesMatch (expected, audio, 1.0e-5f)) << "block " << b;
                EXPECT_TRUE (out.events().empty());
            }

            host.stopProcessing();
            host.deactivate();
        }
    }

    TEST (ClapAudio, RatesAndBlockSizes)
    {
        for (auto rate : { 44100.0, 48000.0, 96000.0 })
            for (auto maxFrames : { 1u, 37u, 512u, 4096u })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, up to " + std::to_string (maxFrames));
                Host host (sharedModule());
                ASSERT_TRUE (host.create());
                ASSERT_TRUE (host.activate (rate, maxFrames));
                ASSERT_TRUE (host.startProcessing());

                RingModel model;
                model.prepare (rate);
                // One frame, the maximum, a third of it (at least 1), then the maximum again: for
                // 37 that is 1, 37, 12 and 37, all with default RingSettings.
                const uint32_t sizes[] = { 1, maxFrames, std::max (1u, maxFrames / 3), maxFrames };

                for (auto frames : sizes)
                {
                    auto audio = testSignal (frames, frames);
                    const auto expected = model.processed (audio, RingSettings {});
                    InputEvents in;
                    OutputEvents out;
                    ASSERT_EQ (host.process (audio, in, out), CLAP_PROCESS_CONTINUE);
                    ASSERT_TRUE (samplesMatch (expected, audio, 1.0e-5f)) << frames << " frames";
                }

                host.stopProcessing();
                host.deactivate();
            }
    }

    // A host may send more frames than it announced: they are processed in announced pieces, and
    // the audio follows the law as one block would.
    TEST (ClapAudio, BlocksLongerThanAnnouncedFollowTheModel)
    {
        Host host (sharedModule());
        ASSERT_TRUE (host.create());
        // Only 64 frames are announced, yet blocks of up to 1000 follow: 197 frames (3 * 64 + 5)
        // split into 64, 64, 64 and 5.
        ASSERT_TRUE (host.activate (48000.0, 64));
        ASSERT_TRUE (host.startProcessing());
        RingModel model;
        model.prepare (48000.0);
        const auto s = settings (1000.0f, 70.0f, -6.0f, false);

        for (uint32_t frames : { 64u, 3u * 64u + 5u, 1000u, 64u, 128u })
        {
            auto audio = testSignal (frames, frames);
            const auto expected = model.processed (audio, s);
            InputEvents in;
            sendSettings (host, in, s, frames);
            OutputEvents out;
            // Even sizes (64, 1000, 128) go in place, the odd 197 does not, so both buffer layouts
            // meet long blocks.
            ASSERT_EQ (host.process (audio, in, out, frames % 2 == 0), CLAP_PROCESS_CONTINUE);
            ASSERT_TRUE (samplesMatch (expected, audio, 1.0e-5f)) << frames << " frames";
        }

        host.stopProcessing();
        host.deactivate();
    }

    //==============================================================================
    std::vector<double> valuesOf (const Host& host)
    {
        // Fixed order: frequency, mix, output, bypass, so two instances compare element by
        // element.
        return { host.value (freqNumber),
                 host.value (mixNumber),
                 host.value (outputNumber),
                 host.value (bypassNumber) };
    }

    // chunk limits how many bytes the stream takes per write; UINT64_MAX sets no limit.
    std::vector<uint8_t> savedState (Host& host, uint64_t chunk = UINT64_MAX)
    {
        OutputStream stream (chunk);
        EXPECT_TRUE (host.state()->save (host.getPlugin(), &stream.stream));
        return stream.bytes;
    }

    // Sets all four parameters in one flush, the main-thread path for an instance that is not
    // active.
    void changeEveryParameter (Host& host)
    {
        InputEvents in;
        in.add (0, freqNumber, 0.61);
        in.add (0, mixNumber, 0.37);
        in.add (0, outputNumber, 0.2);
        in.add (0, bypassNumber, 1.0);
        OutputEvents out;
        host.flush (in, out);
    }

    TEST (ClapState, SavedAndLoadedIntoANewInstance)
    {
        Host source (sharedModule());
        ASSERT_TRUE (source.create());
        changeEveryParameter (source);
        const auto bytes = savedState (source);
        ASSERT_FALSE (bytes.empty());
        // A stream that takes a few bytes at a time gets the same.
        EXPECT_EQ (savedState (source, 3), bytes);

        // Each target is a fresh instance, loading the same bytes whole, one byte per read, and
        // five per read.
        for (uint64_t chunk : { UINT64_MAX, (uint64_t) 1, (uint64_t) 5 })
        {
            Host target (sharedModule());
            ASSERT_TRUE (target.create());
            // rescans counts the host's rescan requests; a load must raise it at least once.
            const auto rescansBefore = target.rescans.load();
            InputStream in (bytes, chunk);
            ASSERT_TRUE (target.state()->load (target.getPlugin(), &in.stream)) << chunk;
            EXPECT_EQ (valuesOf (target), valuesOf (source));
            EXPECT_GT (target.rescans.load(), rescansBefore); // the host is told to read the values again
            // Saving straight after loading gives back the same bytes, so loading loses nothing
            // the format keeps.
            EXPECT_EQ (savedState (target), bytes);
        }
    }

    TEST (ClapState, BrokenStreamsChangeNothing)
    {
        Host source (sharedModule());
        ASSERT_TRUE (source.create());
        changeEveryParameter (source);
        const auto bytes = savedState (source);

        Host target (sharedModule());
        ASSERT_TRUE (target.create());
        // The target keeps its defaults; every refused load below must leave them exactly so.
        const auto before = valuesOf (target);
        OutputEvents out;

        // Every truncation, and a stream that fails part-way.
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            // Every prefix shorter than the whole state, the empty one included, must be refused.
            InputStream in ({ bytes.begin(), bytes.begin() + (long) length });
            EXPECT_FALSE (target.state()->load (target.getPlugin(), &in.stream)) << length << " bytes";
        }

        // Reads 16 bytes at a time and fails once half the bytes are gone, after part of the state
        // has already been read.
        InputStream failing (bytes, 16, (int64_t) bytes.size() / 2);
        EXPECT_FALSE (target.state()->load (target.getPlugin(), &failing.stream));

        // Endless garbage is given up on.
        InputStream endless (std::vector<uint8_t> (4u << 20, 0x41));
        // 4 << 20 is 4194304 bytes of one repeated value; the load must stop and refuse rather
        // than keep reading.
        EXPECT_FALSE (target.state()->load (target.getPlugin(), &endless.stream));

        EXPECT_EQ (valuesOf (target), before);
        EXPECT_TRUE (out.events().empty());
    }

    TEST (ClapState, FuzzerFindingsLoadSafely)
    {
        namespace fs = std::filesystem;
        int files = 0;

        // Every file in the regressions directory is one case, each loaded into its own fresh
        // instance.
        for (const auto& entry : fs::directory_iterator (KELTO_FUZZ_REGRESSIONS_DIR))
        {
            SCOPED_TRACE (entry.path().filename().string());
            std::ifstream file (entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (file)),
                                        std::istreambuf_iterator<char>());
            ++files;

            Host host (sharedModule());
            ASSERT_TRUE (host.create());
            const auto before = valuesOf (host);
            // Seven-byte reads, so a field can be split across two reads.
            InputStream in (bytes, 7);
            const auto loaded = host.state()->load (host.getPlugin(), &in.stream);

            // Refused, or loaded into values a host can use.
            if (! loaded)
            {
                EXPECT_EQ (valuesOf (host), before);
            }

            // Whether loaded or refused, each value must be finite and within 0..1.
            for (auto v : valuesOf (host))
                EXPECT_TRUE (std::isfinite (v) && v >= 0.0 && v <= 1.0) << v;

            // And the audio stays finite.
            ASSERT_TRUE (host.activate (48000.0, 128));
            ASSERT_TRUE (host.startProcessing());
            auto audio = testSignal (128);
            InputEvents none;
            OutputEvents out;
            // The process status is not checked here: only that every output sample stays finite.
            host.process (audio, none, out);
            for (const auto& channel : audio)
                for (auto s : channel)
                    ASSERT_TRUE (std::isfinite (s));
            host.stopProcessing();
            host.deactivate();
        }

        // An empty directory would otherwise pass without testing anything.
        EXPECT_GT (files, 0);
    }
} // namespace
} // namespace kelto::clap::test
