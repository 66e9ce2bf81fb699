// Cost of loading a state, per byte, for the worst blocks the loader's bounds still accept (one
// of each shape, each right at its bound) against a normal state: the bounds hold when no
// shape costs many times a normal state's per byte. Also the cost of refusing a block far past
// them. Each block is loaded through the processor, as a host does, many times; the table
// gives the median load.
// Run: scripts/bench.sh (or build target kelto_state_bench and run it).
#include "plugin/PluginProcessor.h"
#include "plugin/StateBlock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
/** Writes the framework's value-tree stream form directly, so that a block holds exactly the
    counts it is built for. Every name it makes is new to a pool that holds none of its names,
    and each comes before all the names made before it, so that each insertion into the
    framework's sorted pool of identifiers moves every entry: the dearest order. */
class Writer
{
public:
    explicit Writer (int numNames) : nextName (numNames) {}

    void tree (const std::string& type, int numProperties)
    {
        out.writeString (type);
        out.writeCompressedInt (numProperties);
        for (int i = 0; i < numProperties; ++i)
            emptyProperty();
    }

    void newTree (int numProperties) { tree (newName(), numProperties); }

    void children (int n) { out.writeCompressedInt (n); }

    // One property of the smallest size: a new name and no value.
    void emptyProperty()
    {
        out.writeString (newName());
        out.writeCompressedInt (0);
    }

    void raw (const juce::MemoryBlock& bytes) { out.write (bytes.getData(), bytes.getSize()); }

    juce::MemoryBlock block() { return out.getMemoryBlock(); }

private:
    // Two characters from '!' up, counting down: they sort before the framework's own names.
    std::string newName()
    {
        jassert (nextName > 0);
        const auto code = --nextName;
        return { (char) ('!' + code / 94), (char) ('!' + code % 94) };
    }

    juce::MemoryOutputStream out;
    int nextName;
};

juce::MemoryBlock normalState()
{
    RingProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The four "PARAM" children of a normal state, as written. */
juce::MemoryBlock parameterTrees()
{
    const auto normal = normalState();
    const auto tree = juce::ValueTree::readFromData (normal.getData(), normal.getSize());
    juce::MemoryOutputStream out;
    for (const auto& child : tree)
        child.writeToStream (out);
    jassert (tree.getNumChildren() == 4);
    return out.getMemoryBlock();
}

// Names of a normal state's trees: the root's type, and each parameter's type, id and value.
constexpr int namesOfNormalState = 1 + 4 * 3;

juce::MemoryBlock mostProperties()
{
    Writer w (StateBlock::maxProperties);
    w.tree ("PARAMETERS", StateBlock::maxProperties);
    w.children (4);
    w.raw (parameterTrees());
    return w.block();
}

juce::MemoryBlock mostChildren()
{
    const auto extra = StateBlock::maxChildren - 4;
    Writer w (extra);
    w.tree ("PARAMETERS", 0);
    w.children (StateBlock::maxChildren);
    w.raw (parameterTrees());
    for (int i = 0; i < extra; ++i)
    {
        w.newTree (0);
        w.children (0);
    }
    return w.block();
}

// Every name distinct, in extra children as full as their bound allows, the rest on the root.
juce::MemoryBlock mostNames()
{
    constexpr auto free = StateBlock::maxNames - namesOfNormalState;
    constexpr auto perChild = StateBlock::maxProperties - 1;
    constexpr auto extra = free / (1 + perChild);
    constexpr auto onRoot = free - extra * (1 + perChild);
    static_assert (onRoot < StateBlock::maxProperties && extra + 4 <= StateBlock::maxChildren);

    Writer w (free);
    w.tree ("PARAMETERS", onRoot);
    w.children (4 + extra);
    w.raw (parameterTrees());
    for (int i = 0; i < extra; ++i)
    {
        w.newTree (perChild);
        w.children (0);
    }
    return w.block();
}

// A chain of children from the root down to the deepest tree allowed, beside the parameters.
juce::MemoryBlock deepest()
{
    Writer w (StateBlock::maxDepth);
    w.tree ("PARAMETERS", 0);
    w.children (5);
    w.raw (parameterTrees());
    for (int depth = 1; depth < StateBlock::maxDepth; ++depth)
    {
        w.newTree (0);
        w.children (depth + 1 < StateBlock::maxDepth ? 1 : 0);
    }
    return w.block();
}

// The kind of block that once took seconds: 200,000 properties of distinct names on the root.
juce::MemoryBlock farPastTheBounds()
{
    constexpr int n = 200000;
    juce::MemoryOutputStream out;
    out.writeString ("PARAMETERS");
    out.writeCompressedInt (n);
    for (int i = 0; i < n; ++i)
    {
        const char name[] = { (char) ('a' + i % 26),
                              (char) ('a' + i / 26 % 26),
                              (char) ('a' + i / 676 % 26),
                              (char) ('a' + i / 17576),
                              0 };
        out.writeString (name);
        out.writeCompressedInt (0);
    }
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

using Clock = std::chrono::steady_clock;

/** The median time of one load of block, in seconds. Before each load the processor holds a
    normal state and the pool of identifiers has been collected, so that each load of a block
    finds none of its names there, as the first load of a new block does. */
double medianLoadSeconds (RingProcessor& processor,
                          const juce::MemoryBlock& block,
                          const juce::MemoryBlock& normal)
{
    std::vector<double> times;
    double total = 0.0;

    while (times.size() < 31 || (total < 0.5 && times.size() < 20001))
    {
        processor.setStateInformation (normal.getData(), (int) normal.getSize());
        juce::StringPool::getGlobalPool().garbageCollect();

        const auto start = Clock::now();
        processor.setStateInformation (block.getData(), (int) block.getSize());
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

        times.push_back (seconds);
        total += seconds;
    }

    std::nth_element (times.begin(), times.begin() + (long) times.size() / 2, times.end());
    return times[times.size() / 2];
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;

    std::printf ("bounds: %d properties in one tree, %d children of one tree, %d names in all, "
                 "nesting below %d\n\n",
                 StateBlock::maxProperties,
                 StateBlock::maxChildren,
                 StateBlock::maxNames,
                 StateBlock::maxDepth);

    const auto normal = normalState();
    const std::pair<const char*, juce::MemoryBlock> blocks[] = {
        { "normal state", normal },
        { "most properties in one tree", mostProperties() },
        { "most children of one tree", mostChildren() },
        { "most names in all", mostNames() },
        { "deepest nesting", deepest() },
        { "200000 properties (refused)", farPastTheBounds() },
    };

    RingProcessor processor;
    double normalPerByte = 0.0;

    std::printf (
        "%-30s %8s %9s %12s %9s %9s\n", "block", "bytes", "accepted", "us per load", "ns/byte", "x normal");

    for (const auto& [name, block] : blocks)
    {
        const auto accepted = StateBlock::isSafeToRead (block.getData(), block.getSize());
        const auto seconds = medianLoadSeconds (processor, block, normal);
        const auto perByte = seconds / (double) block.getSize();
        if (normalPerByte == 0.0)
            normalPerByte = perByte;

        std::printf ("%-30s %8zu %9s %12.2f %9.1f %9.2f\n",
                     name,
                     block.getSize(),
                     accepted ? "yes" : "no",
                     seconds * 1.0e6,
                     perByte * 1.0e9,
                     perByte / normalPerByte);
    }

    return 0;
}
