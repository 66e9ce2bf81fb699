/*
 * Exercises RingProcessor's save and load of its state, a value tree of type PARAMETERS with one
 * PARAM child per parameter. Loading must restore valid values, reset missing or unusable ones to
 * defaults, keep unknown content, and leave everything as it was when a block is refused. A second
 * group writes byte streams by hand with Bytes to probe StateBlock::isSafeToRead, the guard whose
 * bounds on size, depth and property, child and name counts a block must pass. Most cases follow
 * one order: setAll to changed, load a block, then compare values with the expected result.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/StateBlock.h"
#include "tests/support/ProcessorDriving.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Wraps getStateInformation so that each call gives a fresh block.
juce::MemoryBlock save (RingProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Writes the tree in the binary stream form that setStateInformation reads; the flush makes the
// block's size match the bytes written before it is returned.
juce::MemoryBlock toBlock (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    out.flush();
    return block;
}

void load (RingProcessor& p, const juce::MemoryBlock& block)
{
    // The size is cast because setStateInformation takes an int byte count.
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// A void value leaves the value property out, which models a PARAM child that has an id but no
// value.
juce::ValueTree param (const juce::String& id, const juce::var& value)
{
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", id, nullptr);
    if (! value.isVoid())
        child.setProperty ("value", value, nullptr);
    return child;
}

using kelto::test::rawValue;
using kelto::test::setParameter;

// The four raw parameter values, compared exactly, because a round trip must restore them to the
// bit.
struct Values
{
    float freq, mix, output, bypass;
    bool operator== (const Values& o) const
    {
        return freq == o.freq && mix == o.mix && output == o.output && bypass == o.bypass;
    }
};

// The order freq, mix, output, bypass matches the brace-initialised Values in every case.
Values values (RingProcessor& p)
{
    return {
        rawValue (p, ID::freq), rawValue (p, ID::mix), rawValue (p, ID::output), rawValue (p, ID::bypass)
    };
}

// Lets gtest print both sides of a failed EXPECT_EQ on Values.
std::ostream& operator<< (std::ostream& os, const Values& v)
{
    return os << "{" << v.freq << ", " << v.mix << ", " << v.output << ", " << v.bypass << "}";
}

// The values a fresh processor holds, as the fresh-state test checks: bypass 0, freq 220, mix 100,
// output 0.
const Values defaults { 220.0f, 100.0f, 0.0f, 0.0f };
// Differs from defaults in every field, so a result shows whether each value was loaded, reset to
// default or left untouched.
const Values changed { 1500.0f, 60.0f, -3.0f, 1.0f };

void setAll (RingProcessor& p, const Values& v)
{
    setParameter (p, ID::freq, v.freq);
    setParameter (p, ID::mix, v.mix);
    setParameter (p, ID::output, v.output);
    setParameter (p, ID::bypass, v.bypass);
}
} // namespace

// A fresh save has no root properties and four PARAM children sorted by id (bypass, freq, mix,
// output), each with id before value and the value stored as a double.
TEST (State, FreshStateHoldsTheFourParametersInIdOrder)
{
    RingProcessor processor;
    const auto block = save (processor);
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());

    ASSERT_TRUE (tree.hasType ("PARAMETERS"));
    EXPECT_EQ (tree.getNumProperties(), 0);
    ASSERT_EQ (tree.getNumChildren(), 4);

    const std::pair<const char*, double> expected[] = {
        { "bypass", 0 }, { "freq", 220 }, { "mix", 100 }, { "output", 0 }
    };
    for (int i = 0; i < 4; ++i)
    {
        const auto child = tree.getChild (i);
        EXPECT_TRUE (child.hasType ("PARAM"));
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child["id"].toString(), expected[i].first);
        EXPECT_TRUE (child["value"].isDouble());
        // The framework keeps the default through its normalised position, so to float precision.
        EXPECT_FLOAT_EQ ((float) (double) child["value"], (float) expected[i].second);
    }
}

TEST (State, RoundTripRestoresAllFourIncludingBypass)
{
    RingProcessor processor;
    setAll (processor, changed);
    const auto block = save (processor);

    // These values differ from changed, so a load that did nothing would fail; the fresh processor
    // below shows the block does not depend on the processor that wrote it.
    setAll (processor, { 4.0f, 0.0f, 12.0f, 0.0f });
    load (processor, block);
    EXPECT_EQ (values (processor), changed);

    RingProcessor another;
    load (another, block);
    EXPECT_EQ (values (another), changed);
}

TEST (State, SavingReplacesWhateverTheBlockHeld)
{
    RingProcessor processor;
    const auto expected = save (processor);

    // The block is pre-filled with 10000 bytes of 0xab, so equality proves that saving replaces
    // the old contents rather than appending to them or overwriting only a prefix.
    juce::MemoryBlock block (10000);
    block.fillWith (0xab);
    processor.getStateInformation (block);
    EXPECT_EQ (block, expected);
}

TEST (State, MissingChildrenAndValuesGoToDefaults)
{
    struct Case
    {
        const char* what;
        juce::ValueTree tree;
        Values expected;
    };

    auto tree = [] (std::initializer_list<juce::ValueTree> children)
    {
        juce::ValueTree t ("PARAMETERS");
        for (auto& c : children)
            t.appendChild (c, nullptr);
        return t;
    };

    // Out-of-range values are clamped: freq 9000 becomes 5000, mix -5 becomes 0, output 99 becomes
    // 12 and bypass 7 becomes 1. An absent child or value resets that parameter to its default
    // rather than keeping the current one. Text is parsed even with spaces around it, and int and
    // int64 values are accepted.
    const Case cases[] = {
        { "no mix child",
          tree ({ param (ID::bypass, 1.0), param (ID::freq, 90.0), param (ID::output, 1.0) }),
          { 90.0f, 100.0f, 1.0f, 1.0f } },
        { "freq without value",
          tree ({ param (ID::bypass, 0.0),
                  param (ID::freq, {}),
                  param (ID::mix, 50.0),
                  param (ID::output, -6.0) }),
          { 220.0f, 50.0f, -6.0f, 0.0f } },
        { "values outside the ranges",
          tree ({ param (ID::freq, 9000.0),
                  param (ID::mix, -5.0),
                  param (ID::output, 99.0),
                  param (ID::bypass, 7.0) }),
          { 5000.0f, 0.0f, 12.0f, 1.0f } },
        { "no children", tree ({}), defaults },
        { "numbers as text",
          tree ({ param (ID::freq, "700"), param (ID::mix, " 70.5 ") }),
          { 700.0f, 70.5f, 0.0f, 0.0f } },
        { "integer values",
          tree ({ param (ID::freq, 45), param (ID::mix, (juce::int64) 90) }),
          { 45.0f, 90.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RingProcessor processor;
        // Starting from changed means any default in the result came from the load, not from a
        // fresh processor.
        setAll (processor, changed);
        load (processor, toBlock (c.tree));
        EXPECT_EQ (values (processor), c.expected);
    }
}

// A root property and an unknown child survive a load and a save unchanged. The absent mix is
// reset to 100 and appended after the existing children, whose order output, freq, bypass, future
// is kept.
TEST (State, MissingChildIsAddedLastAndForeignContentIsKept)
{
    juce::ValueTree tree ("PARAMETERS");
    tree.setProperty ("savedBy", "a later version", nullptr);
    tree.appendChild (param (ID::output, -2.0), nullptr);
    tree.appendChild (param (ID::freq, 700.0), nullptr);
    tree.appendChild (param (ID::bypass, 0.0), nullptr);
    tree.appendChild (param ("future", 3.0), nullptr);

    RingProcessor processor;
    // Setting mix to 50 first shows that the 100 read back after the load is a reset.
    setParameter (processor, ID::mix, 50.0f);
    load (processor, toBlock (tree));
    EXPECT_EQ (rawValue (processor, ID::mix), 100.0f);
    const auto block = save (processor);
    const auto saved = juce::ValueTree::readFromData (block.getData(), block.getSize());

    ASSERT_EQ (saved.getNumChildren(), 5);
    const char* order[] = { ID::output, ID::freq, ID::bypass, "future", ID::mix };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (saved.getChild (i)["id"].toString(), order[i]);
    EXPECT_EQ ((double) saved.getChild (4)["value"], 100.0);
    EXPECT_EQ (saved["savedBy"].toString(), "a later version");
}

TEST (State, UnusableBlocksChangeNothing)
{
    juce::ValueTree foreign ("OTHER_PLUGIN");
    foreign.appendChild (param (ID::freq, 90.0), nullptr);

    juce::ValueTree emptyType ("PARAMETERS");
    auto emptyTypeBlock = toBlock (emptyType);
    // The stream begins with the root type as a zero-terminated string, so zeroing its first byte
    // makes the type empty and leaves the remaining bytes misaligned.
    static_cast<char*> (emptyTypeBlock.getData())[0] = 0; // root type ""

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "another plug-in's state", toBlock (foreign) },
        { "empty root type", emptyTypeBlock },
        { "text, not a tree", juce::MemoryBlock ("<?xml version=\"1.0\"?>", 21) },
        { "one zero byte", juce::MemoryBlock (1, true) },
    };

    // For each refused block, both the values and the bytes saved afterwards must match those from
    // before the load.
    for (const auto& [what, block] : cases)
    {
        SCOPED_TRACE (what);
        RingProcessor processor;
        setAll (processor, changed);
        const auto before = save (processor);

        load (processor, block);
        EXPECT_EQ (values (processor), changed);
        EXPECT_EQ (save (processor), before);
    }

    RingProcessor processor;
    setAll (processor, changed);
    const auto good = save (processor);
    setAll (processor, defaults);
    // A null pointer with a size, a zero size and a negative size must each be ignored, so the
    // good data is never read and the defaults remain.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (good.getData(), 0);
    processor.setStateInformation (good.getData(), -5);
    EXPECT_EQ (values (processor), defaults);
}

// Each bad value is put on all four parameters, which must all reset to defaults; the state saved
// afterwards must hold only finite values.
TEST (State, NonFiniteOrNonNumericValuesCountAsMissing)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const std::pair<const char*, juce::var> bad[] = {
        { "NaN", nan },
        { "infinity", inf },
        { "minus infinity", -inf },
        { "text", "abc" },
        { "empty text", "" },
        { "number with a unit", "12 Hz" },
        { "NaN as text", "nan" },
        { "infinity as text", "inf" },
        { "no digit", "e" },
        { "signs only", "+-" },
        { "an array", juce::Array<juce::var> { 1, 2 } },
    };

    for (const auto& [what, v] : bad)
    {
        SCOPED_TRACE (what);
        juce::ValueTree tree ("PARAMETERS");
        for (auto* id : { ID::freq, ID::mix, ID::output, ID::bypass })
            tree.appendChild (param (id, v), nullptr);

        RingProcessor processor;
        setAll (processor, changed);
        load (processor, toBlock (tree));
        EXPECT_EQ (values (processor), defaults);

        juce::MemoryBlock out;
        processor.getStateInformation (out);
        const auto saved = juce::ValueTree::readFromData (out.getData(), out.getSize());
        for (const auto& child : saved)
            EXPECT_TRUE (std::isfinite ((double) child["value"]));
    }
}

TEST (State, LoadingLeavesTheProgramIndexAlone)
{
    RingProcessor processor;
    const auto block = save (processor);
    // The program index is set before the load so the test can show that the load does not reset
    // it.
    processor.setCurrentProgram (4);
    load (processor, block);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_EQ (values (processor), defaults);
}

TEST (State, EveryTruncationOfAStateIsHandled)
{
    RingProcessor source;
    setAll (source, changed);
    const auto block = save (source);

    // A cut block never crashes; the parameters it still holds whole are applied.
    for (size_t size = 0; size < block.getSize(); ++size)
    {
        RingProcessor processor;
        processor.setStateInformation (block.getData(), (int) size);
        const auto v = values (processor);
        EXPECT_TRUE (std::isfinite (v.freq) && std::isfinite (v.mix) && std::isfinite (v.output)) << size;
    }
}

namespace
{
// Bytes in the value-tree stream form, written by hand to say what an honest writer never would.
struct Bytes
{
    // Every write goes in order into this one stream; block copies the bytes out.
    juce::MemoryOutputStream out;

    Bytes& text (const char* s)
    {
        // Writes a zero-terminated UTF-8 string, the form used for types and property names.
        out.writeString (s);
        return *this;
    }
    Bytes& count (int n)
    {
        // Writes the compressed integer form that the stream uses for counts and value sizes.
        out.writeCompressedInt (n);
        return *this;
    }
    Bytes& marker (StateBlock::VarMarker type)
    {
        // Writes the one byte that sits before a property value's data and names its kind.
        out.writeByte ((char) type);
        return *this;
    }
    // Lets a case write bytes that no other helper would produce, such as a bad count header or
    // invalid UTF-8.
    Bytes& raw (std::initializer_list<int> bytes)
    {
        for (auto b : bytes)
            out.writeByte ((char) b);
        return *this;
    }
    Bytes& tree (const juce::ValueTree& t)
    {
        t.writeToStream (out);
        return *this;
    }
    juce::MemoryBlock block() { return out.getMemoryBlock(); }
};

// Builds depth PARAMETERS trees, each with no properties and one child, ending in a PARAM leaf
// with neither; for example, depth 2 gives PARAMETERS, PARAMETERS, PARAM.
juce::MemoryBlock nested (int depth)
{
    Bytes b;
    for (int i = 0; i < depth; ++i)
        b.text ("PARAMETERS").count (0).count (1);
    b.text ("PARAM").count (0).count (0);
    return b.block();
}

/** What a block holds beside the four parameters. */
struct Shape
{
    int rootProperties = 0;
    int extraChildren = 0;      // of the root
    int propertiesPerChild = 0; // on each extra child
    // When above 1, stateWith adds depth - 1 nested GROUP trees and then a LEAF, so the LEAF sits
    // depth levels below the root.
    int depth = 0;              // of the deepest tree (the root's is 0), if above 1
};

/** Our state with the parameters at v and extra content of the given shape. */
juce::MemoryBlock stateWith (const Shape& shape, const Values& v)
{
    // For example, name ('p', 3) is "p3"; each such property is followed by a count of 0, a value
    // of zero bytes.
    const auto name = [] (char prefix, int i) { return prefix + juce::String (i); };
    const auto chain = shape.depth > 1;

    Bytes b;
    b.text ("PARAMETERS").count (shape.rootProperties);
    for (int i = 0; i < shape.rootProperties; ++i)
        b.text (name ('p', i).toRawUTF8()).count (0);

    // The child count covers the four parameters, the extra children, and one more for the chain
    // when it is present.
    b.count (4 + shape.extraChildren + (chain ? 1 : 0));
    b.tree (param (ID::freq, v.freq))
        .tree (param (ID::mix, v.mix))
        .tree (param (ID::output, v.output))
        .tree (param (ID::bypass, v.bypass));

    // Each extra child is an EXTRA tree with propertiesPerChild valueless properties and no
    // children.
    for (int c = 0; c < shape.extraChildren; ++c)
    {
        b.text ("EXTRA").count (shape.propertiesPerChild);
        for (int i = 0; i < shape.propertiesPerChild; ++i)
            b.text (name ('q', i).toRawUTF8()).count (0);
        b.count (0);
    }

    if (chain)
    {
        for (int d = 1; d < shape.depth; ++d)
            b.text ("GROUP").count (0).count (1);
        b.text ("LEAF").count (0).count (0);
    }

    return b.block();
}

// Names in a block of stateWith: the root's type, the parameters' types, ids and values, then
// the extra ones, repeats included.
constexpr int namesIn (const Shape& s)
{
    // For example, namesIn ({}) is 1 + 0 + 12 + 0 + 0 = 13: the root type plus a type, an id and a
    // value name for each of the four parameters.
    return 1 + s.rootProperties + 4 * 3 + s.extraChildren * (1 + s.propertiesPerChild)
           + (s.depth > 1 ? s.depth : 0);
}

// The most names, spread so that no tree comes near its own bounds: full extra children, the
// rest on the root.
constexpr Shape atTheNamesBound()
{
    // If maxNames were 100 and maxProperties 10, perChild would be 9 and extra (100 - 13) / 10 =
    // 8, and the root would take the remaining 100 - (13 + 80) = 7 properties.
    constexpr auto perChild = StateBlock::maxProperties - 1;
    constexpr auto extra = (StateBlock::maxNames - namesIn ({})) / (1 + perChild);
    return { StateBlock::maxNames - namesIn ({ 0, extra, perChild }), extra, perChild };
}

constexpr Shape pastTheNamesBound()
{
    auto s = atTheNamesBound();
    // One more root property puts the total one name past the bound while every single tree stays
    // inside its own bounds.
    ++s.rootProperties;
    return s;
}

// These asserts make sure the names cases test only the names bound, so a refusal can come from no
// other bound.
static_assert (namesIn (atTheNamesBound()) == StateBlock::maxNames);
static_assert (pastTheNamesBound().rootProperties < StateBlock::maxProperties
               && atTheNamesBound().extraChildren + 4 < StateBlock::maxChildren);
} // namespace

TEST (State, DeclaredSizesBeyondTheBlockAreRefused)
{
    // Each block declares a count, size or depth that the data cannot back, or holds malformed
    // UTF-8 or count encodings. The huge binary value and the long string declare value sizes far
    // beyond the bytes present. The empty binary value gives its value one byte, which the marker
    // fills, leaving no room for the binary's length. The deepest nesting checks that the guard
    // refuses the block without overflowing the stack itself.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "two billion children", Bytes().text ("PARAMETERS").count (0).count (0x7fffffff).block() },
        { "two billion properties", Bytes().text ("PARAMETERS").count (0x7fffffff).block() },
        { "negative children", Bytes().text ("PARAMETERS").count (0).count (-1).block() },
        { "most negative count",
          Bytes().text ("PARAMETERS").count (0).raw ({ 0x84, 0, 0, 0, 0x80 }).block() },
        { "oversized count header",
          Bytes().text ("PARAMETERS").count (0).raw ({ 0x7f, 1, 2, 3, 4, 5 }).block() },
        { "huge binary value",
          Bytes()
              .text ("PARAMETERS")
              .count (1)
              .text ("blob")
              .count (0x7fffff00)
              .marker (StateBlock::binaryMarker)
              .count (0)
              .block() },
        { "huge array",
          Bytes()
              .text ("PARAMETERS")
              .count (1)
              .text ("list")
              .count (6)
              .marker (StateBlock::arrayMarker)
              .count (0x7fffffff)
              .block() },
        { "string longer than the block",
          Bytes()
              .text ("PARAMETERS")
              .count (1)
              .text ("name")
              .count (100000)
              .marker (StateBlock::stringMarker)
              .raw ({ 'x' })
              .block() },
        { "empty binary value",
          Bytes()
              .text ("PARAMETERS")
              .count (1)
              .text ("blob")
              .count (1)
              .marker (StateBlock::binaryMarker)
              .count (0)
              .block() },
        { "malformed UTF-8 in the root type",
          Bytes().raw ({ 'P', 0xf1, 0xf1, 0 }).count (0).count (0).block() },
        { "truncated UTF-8 in a property name",
          Bytes()
              .text ("PARAMETERS")
              .count (1)
              .raw ({ 'n', 0xe2, 0x82, 0 })
              .count (1)
              .marker (StateBlock::falseMarker)
              .count (0)
              .block() },
        { "malformed UTF-8 in a text value",
          Bytes()
              .text ("PARAMETERS")
              .count (1)
              .text ("name")
              .count (4)
              .marker (StateBlock::stringMarker)
              .raw ({ 0xc3, 'x', 0 })
              .count (0)
              .block() },
        { "nesting deeper than any state", nested (StateBlock::maxDepth + 1) },
        { "nesting to overflow the stack", nested (200000) },
    };

    for (const auto& [what, block] : cases)
    {
        SCOPED_TRACE (what);
        // The guard must refuse the block on its own, and a load through the processor must leave
        // the values as they were.
        EXPECT_FALSE (StateBlock::isSafeToRead (block.getData(), block.getSize()));

        RingProcessor processor;
        setAll (processor, changed);
        load (processor, block);
        EXPECT_EQ (values (processor), changed);
    }

    // A null pointer is refused even when a non-zero size is given.
    EXPECT_FALSE (StateBlock::isSafeToRead (nullptr, 10));
}

TEST (State, HonestBlocksPassTheGuard)
{
    RingProcessor processor;
    setAll (processor, changed);
    const auto fresh = save (processor);

    // The rich tree holds a binary value, a nested array, a 64-bit integer, an undefined value,
    // non-ASCII text and a nested child tree, all of which an honest writer can produce.
    juce::ValueTree rich ("PARAMETERS");
    rich.setProperty ("blob", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    rich.setProperty (
        "list", juce::Array<juce::var> { 1, "two", 3.0, juce::Array<juce::var> { true, false } }, nullptr);
    rich.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    rich.setProperty ("undefined", juce::var::undefined(), nullptr);
    const char utf8[] = { 'G', '\xc3', '\xbc', ' ',    '\xe2', '\x86', '\x92',
                          ' ', '\xf0', '\x9f', '\x8e', '\xb5', 0 };
    rich.setProperty ("text", juce::String::fromUTF8 (utf8), nullptr);
    rich.appendChild (param (ID::freq, 90.0), nullptr);
    auto inner = juce::ValueTree ("GROUP");
    inner.appendChild (juce::ValueTree ("LEAF"), nullptr);
    rich.appendChild (inner, nullptr);
    const auto richBlock = toBlock (rich);
    // Depth maxDepth - 1 must pass, while the test above refuses maxDepth + 1.
    const auto deepest = nested (StateBlock::maxDepth - 1);

    for (const auto* block : { &fresh, &richBlock, &deepest })
        EXPECT_TRUE (StateBlock::isSafeToRead (block->getData(), block->getSize()));

    // Extra content does not stop the freq child from being applied.
    RingProcessor other;
    load (other, richBlock);
    EXPECT_EQ (rawValue (other, ID::freq), 90.0f);
}

TEST (State, BlocksPastABoundAreRefusedAndBlocksAtItAreRead)
{
    using namespace StateBlock;
    struct Case
    {
        const char* what;
        Shape shape;
        bool isRead;
    };

    // At the children bound the root holds maxChildren children, the four parameters plus
    // maxChildren - 4 extras. Depth is counted as in Shape.
    const Case cases[] = {
        { "properties of one tree at the bound", { maxProperties }, true },
        { "properties of one tree past the bound", { maxProperties + 1 }, false },
        { "children of one tree at the bound", { 0, maxChildren - 4 }, true },
        { "children of one tree past the bound", { 0, maxChildren - 3 }, false },
        { "names in all at the bound", atTheNamesBound(), true },
        { "names in all past the bound", pastTheNamesBound(), false },
        { "nesting at the bound", { 0, 0, 0, maxDepth - 1 }, true },
        { "nesting past the bound", { 0, 0, 0, maxDepth }, false },
    };

    // Differs from changed, so each case shows whether the block was read or refused.
    const Values loaded { 700.0f, 50.0f, -6.0f, 0.0f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto block = stateWith (c.shape, loaded);
        EXPECT_EQ (isSafeToRead (block.getData(), block.getSize()), c.isRead);

        RingProcessor processor;
        setAll (processor, changed);
        const auto before = save (processor);

        load (processor, block);
        EXPECT_EQ (values (processor), c.isRead ? loaded : changed);
        // A refused block must also leave the saved bytes exactly as they were before.
        if (! c.isRead)
        {
            EXPECT_EQ (save (processor), before);
        }
    }
}

TEST (State, KeptFuzzFindingsAndSeedsLoadSafely)
{
    // Each file is a block the fuzzer once broke the loader with, or one it starts from.
    juce::Array<juce::File> files;
    for (auto* dir : { KELTO_FUZZ_REGRESSIONS_DIR, KELTO_FUZZ_SEEDS_DIR })
        files.addArray (juce::File (dir).findChildFiles (juce::File::findFiles, false, "*.state"));
    // Asserting that files were found keeps a wrong directory from passing the test with nothing
    // checked.
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));

        RingProcessor processor;
        load (processor, block);
        // After any kept block, every parameter must be finite and inside its range, and saving
        // must still produce data.
        for (auto* id : { ID::freq, ID::mix, ID::output, ID::bypass })
        {
            const auto& range = processor.apvts.getParameterRange (id);
            const auto v = rawValue (processor, id);
            EXPECT_TRUE (std::isfinite (v) && v >= range.start && v <= range.end) << id << " = " << v;
        }
        EXPECT_FALSE (save (processor).isEmpty());
    }
}

// A mix child whose id is NaN matches no parameter, so mix resets to 100; output and bypass, which
// are absent, reset to their defaults too.
TEST (State, IdsThatAreNotTextNameNoParameter)
{
    juce::ValueTree tree ("PARAMETERS");
    tree.appendChild (param (ID::freq, 90.0), nullptr);
    auto odd = param (ID::mix, 50.0);
    odd.setProperty ("id", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.appendChild (odd, nullptr);

    RingProcessor processor;
    setAll (processor, changed);
    load (processor, toBlock (tree));
    EXPECT_EQ (values (processor), (Values { 90.0f, 100.0f, 0.0f, 0.0f }));
}
