/*
 * Tests of the state block the built plug-in writes and reads back: its layout (the processor's
 * parameter tree, then JUCE's wrapper trailer), a round trip into a new instance, damaged blocks
 * that must leave an earlier good state as it was, and where the host bypass is restored from.
 * stripTrailer finds the processor's bytes by reading the trailer's size field back from the magic
 * text. withTrailerSize and withPrivateData build broken or foreign trailers from a good block.
 * saveStateWith makes that good block by processing one block with the settings before reading the
 * state, and expectSettings checks the values the controller then reports.
 */
#include "BundleTestSupport.h"

#include <cstring>
#include <optional>

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;

    // Every block from the wrapper ends with this text; the size field and the trailer builders
    // are all found by counting back from its end.
    const std::string trailerMagic = "JUCEPrivateData";

    bool endsWithMagic (const std::vector<char>& block)
    {
        // The size check comes first, so end() minus the magic's length never points before the
        // start of a short block.
        return block.size() >= trailerMagic.size()
               && std::equal (
                   trailerMagic.begin(), trailerMagic.end(), block.end() - (long) trailerMagic.size());
    }

    /** The processor's own bytes. JUCE's wrapper appends an int64 0, its private value tree, that
        tree's size as a little-endian int64, then the magic text.
    */
    std::optional<std::vector<char>> stripTrailer (const std::vector<char>& block)
    {
        // The magic, the size field and the leading zero need 15 + 8 + 8 = 31 bytes; a shorter
        // block cannot hold a trailer.
        if (! endsWithMagic (block) || block.size() < trailerMagic.size() + 2 * sizeof (uint64_t))
            return std::nullopt;

        // The private tree's size sits just before the magic; memcpy reads it in the machine's
        // byte order.
        uint64_t privateSize = 0;
        std::memcpy (&privateSize,
                     block.data() + block.size() - trailerMagic.size() - sizeof (uint64_t),
                     sizeof (uint64_t));

        // Leading zero, tree, size and magic: a 20-byte tree gives a trailer of 8 + 20 + 8 + 15 =
        // 51 bytes.
        const auto trailerSize = sizeof (uint64_t) + privateSize + sizeof (uint64_t) + trailerMagic.size();

        // A size larger than the block means this is not the wrapper's trailer; returning here
        // also keeps processorSize from going below zero.
        if (trailerSize > block.size())
            return std::nullopt;

        const auto processorSize = block.size() - trailerSize;
        uint64_t leadingZero = 1;
        // The wrapper's leading zero must sit right after the processor's bytes, which confirms
        // that the size field marked a real boundary.
        std::memcpy (&leadingZero, block.data() + processorSize, sizeof (uint64_t));

        if (leadingZero != 0)
            return std::nullopt;

        return std::vector<char> (block.begin(), block.begin() + (long) processorSize);
    }

    // A plain byte search, so parameter IDs and property names can be found without parsing the
    // tree.
    bool contains (const std::vector<char>& bytes, const std::string& text)
    {
        return std::search (bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    }

    // One parameter and its value, used both to send changes and to check them afterwards.
    struct Setting
    {
        Vst::ParamID id;
        double normalised;
    };

    // Away from every default, so that a restore that does nothing fails.
    const std::vector<Setting> savedSettings {
        { freqID, 0.7 }, { mixID, 0.25 }, { outputID, 0.2 }, { bypassID, 1.0 }, { hostBypassID, 0.0 },
    };

    /** A state saved after the settings reached the processor through a processed block. */
    std::vector<char> saveStateWith (const std::vector<Setting>& settings)
    {
        auto instance = makeInstance();

        // An empty block signals failure; each caller asserts it is not empty.
        if (instance == nullptr || ! instance->startProcessing (sampleRate, blockSize))
            return {};

        std::vector<ParamChange> changes;

        for (const auto& s : settings)
            changes.push_back ({ s.id, s.normalised });

        Channels output;
        // The changes ride on the only processed block, so the processor holds them before its
        // state is read.
        instance->process (makeSine (2, blockSize, 0, 440.0, 0.5f), output, changes);
        instance->stopProcessing();
        return instance->getComponentState();
    }

    // Reads through the controller, so a restore passes only if it reached the controller as well.
    void expectSettings (PluginInstance& instance, const std::vector<Setting>& settings)
    {
        for (const auto& s : settings)
            EXPECT_NEAR (instance.getController().getParamNormalized (s.id), s.normalised, 1.0e-4)
                << "parameter " << s.id;
    }

    TEST (State, IsTheParameterTreeFollowedByTheWrapperTrailer)
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);

        const auto block = instance->getComponentState();
        ASSERT_TRUE (endsWithMagic (block));

        const auto processorBytes = stripTrailer (block);
        ASSERT_TRUE (processorBytes.has_value()) << "the trailer's layout is not JUCE's";
        // More than "PARAMETERS" and its terminating zero (11 bytes), so the index used below
        // stays inside the bytes.
        ASSERT_GT (processorBytes->size(), 11u);

        const std::string rootType = "PARAMETERS";
        EXPECT_TRUE (std::equal (rootType.begin(), rootType.end(), processorBytes->begin()));
        EXPECT_EQ ((*processorBytes)[rootType.size()], '\0');

        for (const auto* id : { "freq", "mix", "output", "bypass" })
            EXPECT_TRUE (contains (*processorBytes, id)) << id;

        const std::vector<char> trailer (block.begin() + (long) processorBytes->size(), block.end());
        // The host bypass lives in the wrapper's private tree, so its property name should appear
        // after the processor's bytes.
        EXPECT_TRUE (contains (trailer, "Bypass"));
    }

    TEST (State, RestoresEveryParameterInANewInstance)
    {
        auto settings = savedSettings;
        // The shared list holds the host bypass at 0.0; here it is on, so the check fails if the
        // trailer's value is not applied.
        settings.back().normalised = 1.0; // the host bypass travels in the trailer
        const auto saved = saveStateWith (settings);
        ASSERT_FALSE (saved.empty());

        auto restored = makeInstance();
        ASSERT_NE (restored, nullptr);
        ASSERT_EQ (restored->setComponentState (saved), kResultOk);
        expectSettings (*restored, settings);
    }

    /** A block a host might hand over from a damaged project or a hostile file: each is made from
        a good block, or from nothing. (A block cut short inside the tree is not one of them: what
        precedes the cut still reads as a tree, which the processor takes as any other, missing
        parameters going to their defaults.) */
    struct HostileCase
    {
        const char* name;
        // Builds the bad block from the good one; several cases ignore the good block.
        std::vector<char> (*make) (const std::vector<char>& good);
    };

    // Lets GoogleTest print a case by its name rather than by its bytes.
    void PrintTo (const HostileCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    // Overwrites the trailer's size field in place; a block too short to have that field comes
    // back unchanged.
    std::vector<char> withTrailerSize (std::vector<char> block, uint64_t size)
    {
        if (block.size() >= trailerMagic.size() + sizeof (uint64_t))
            std::memcpy (
                block.data() + block.size() - trailerMagic.size() - sizeof (uint64_t), &size, sizeof (size));
        return block;
    }

    /** The processor's bytes of good, then the wrapper's trailer around other private data. */
    std::vector<char> withPrivateData (const std::vector<char>& good, const std::vector<char>& privateData)
    {
        // If good has no recognisable trailer, the whole of it counts as processor bytes.
        auto block = stripTrailer (good).value_or (good);
        const auto append = [&block] (const void* bytes, size_t n)
        {
            const auto* first = static_cast<const char*> (bytes);
            block.insert (block.end(), first, first + n);
        };
        // The same layout stripTrailer reads back: zero, data, size, magic.
        const uint64_t leadingZero = 0, privateSize = privateData.size();
        append (&leadingZero, sizeof (leadingZero));
        append (privateData.data(), privateData.size());
        append (&privateSize, sizeof (privateSize));
        append (trailerMagic.data(), trailerMagic.size());
        return block;
    }

    const HostileCase hostileCases[] = {
        { "Empty", [] (const std::vector<char>&) { return std::vector<char> {}; } },
        { "OneByte", [] (const std::vector<char>&) { return std::vector<char> { 0x7f }; } },
        { "TrailerCutShort",
          [] (const std::vector<char>& good) { return std::vector<char> (good.begin(), good.end() - 4); } },
        { "TrailerClaimsExabytes",
          [] (const std::vector<char>& good) { return withTrailerSize (good, 1ull << 62); } },
        { "TrailerClaimsMoreThanTheBlock",
          [] (const std::vector<char>& good) { return withTrailerSize (good, good.size()); } },
        // The host bypass on, in a tree the wrapper never writes: one that claims two billion
        // children.
        { "TrailerTreeNotTheWrappersOwn",
          [] (const std::vector<char>& good)
          {
              std::vector<char> tree;
              const auto text = [&tree] (const std::string& t)
              { tree.insert (tree.end(), t.c_str(), t.c_str() + t.size() + 1); };
              const auto bytes = [&tree] (std::initializer_list<int> values)
              {
                  for (const auto b : values)
                      tree.push_back ((char) b);
              };
              text (trailerMagic);
              bytes ({ 1, 1 }); // one property
              text ("Bypass");
              bytes ({ 1, 1, 2 });                   // true
              bytes ({ 4, 0xff, 0xff, 0xff, 0x7f }); // two billion children
              return withPrivateData (good, tree);
          } },
        { "ProcessorBytesScrambled",
          [] (const std::vector<char>& good)
          {
              auto block = good;
              // Only the processor's bytes are XORed with a fixed mask; the wrapper's trailer
              // stays intact and still parses.
              const auto processorSize = stripTrailer (good).value_or (good).size();
              for (size_t i = 0; i < processorSize; ++i)
                  block[i] = (char) (block[i] ^ 0x5a);
              return block;
          } },
        { "RandomBytes",
          [] (const std::vector<char>&)
          {
              std::vector<char> block (4096);
              // An xorshift generator with a fixed seed, so the block is the same on every run.
              uint32_t x = 0x9e3779b9u;
              for (auto& b : block)
              {
                  x ^= x << 13;
                  x ^= x >> 17;
                  x ^= x << 5;
                  b = (char) x;
              }
              return block;
          } },
    };

    class HostileStates : public ::testing::TestWithParam<HostileCase>
    {
    };

    // The host hands over a good block, then a bad one: the bad one changes no parameter, and the
    // signal afterwards is the one the good block gives, sample for sample, with no NaN in it.
    TEST_P (HostileStates, ChangeNothingAndTheSignalStaysTheGoodStates)
    {
        const auto good = saveStateWith (savedSettings);
        ASSERT_FALSE (good.empty());
        const auto input = makeSine (2, blockSize, 0, 440.0, 0.5f);

        // Uses a fresh instance on each call, so both runs start alike; setComponentState's
        // results are ignored because a bad block may be refused.
        const auto processAfter = [&] (const std::vector<std::vector<char>>& blocks)
        {
            Channels output;
            auto instance = makeInstance();

            if (instance == nullptr)
                return output;

            for (const auto& block : blocks)
                instance->setComponentState (block);

            // Checked before processing, so a bad block that moved a parameter fails here even if
            // the signal happens to match.
            expectSettings (*instance, savedSettings);

            if (instance->startProcessing (sampleRate, blockSize))
                instance->process (input, output, {});

            // Called even when start failed; the output then stays empty, and for the run with the
            // bad block the assertion below catches that.
            instance->stopProcessing();
            return output;
        };

        const auto expected = processAfter ({ good });
        const auto actual = processAfter ({ good, GetParam().make (good) });
        ASSERT_FALSE (actual.empty());

        // Finite samples are checked first, so a NaN is reported as a failure of its own.
        for (const auto& channel : actual)
            for (const auto sample : channel)
                ASSERT_TRUE (std::isfinite (sample));

        EXPECT_TRUE (samplesMatch (expected, actual));
    }

    INSTANTIATE_TEST_SUITE_P (Bundle,
                              HostileStates,
                              ::testing::ValuesIn (hostileCases),
                              [] (const auto& info) { return std::string (info.param.name); });

    struct RestoreCase
    {
        const char* name;
        // Restores either the whole block or only the processor's bytes.
        bool keepTrailer;
        // The host bypass the controller should report after the restore.
        double hostBypassAfter;
    };

    void PrintTo (const RestoreCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class StateBlocks : public ::testing::TestWithParam<RestoreCase>
    {
    };

    // The instance has its host bypass on; the saved block was taken with it off.
    TEST_P (StateBlocks, RestoreParametersAndTakeTheHostBypassOnlyFromTheTrailer)
    {
        const auto saved = saveStateWith (savedSettings);
        ASSERT_FALSE (saved.empty());
        const auto processorOnly = stripTrailer (saved);
        ASSERT_TRUE (processorOnly.has_value());

        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->startProcessing (sampleRate, blockSize));
        Channels output;
        // The host bypass is switched on through a processed block, so the instance holds it
        // before the restore.
        instance->process (makeSine (2, blockSize, 0, 440.0, 0.5f), output, { { hostBypassID, 1.0 } });
        instance->stopProcessing();

        ASSERT_EQ (instance->setComponentState (GetParam().keepTrailer ? saved : *processorOnly), kResultOk);

        auto expected = savedSettings;
        // The host bypass is the last setting: the whole block brings back its saved 0.0, while
        // the processor's bytes alone leave the 1.0 set above.
        expected.back().normalised = GetParam().hostBypassAfter;
        expectSettings (*instance, expected);
    }

    INSTANTIATE_TEST_SUITE_P (Bundle,
                              StateBlocks,
                              ::testing::Values (RestoreCase { "WholeBlock", true, 0.0 },
                                                 RestoreCase { "ProcessorBytesOnly", false, 1.0 }),
                              [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace kelto::vst3::test
