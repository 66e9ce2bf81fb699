// Feeds arbitrary bytes to the state loader, as a broken or hostile project file would.
// Whatever the bytes, the parameters must stay finite and in range and saving must work.
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static RingProcessor* processor = new RingProcessor(); // one instance, as a host keeps it

    processor->setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    for (auto* param : processor->getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto plain = processor->apvts.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (plain) || plain < range.start || plain > range.end)
            std::abort();
    }

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    if (saved.isEmpty())
        std::abort();

    // Every name read becomes an identifier in the framework's pool, a sorted array that keeps it
    // until its next collection, 30 s later, and each new name is inserted by moving the entries
    // after it. The loader's bounds cap the names one input adds (the length limit caps them lower
    // still), but not what piles up over the thousands of inputs this loop runs in that time,
    // where a host loads a few states: a thousand inputs of 800 new names each took up to 1.3 s
    // apiece without this on a loaded machine, and at most 51 ms with it. Collected after each
    // input, the pool holds what a host's would, and the time limit times the loader, not the
    // pile.
    juce::StringPool::getGlobalPool().garbageCollect();

    return 0;
}
