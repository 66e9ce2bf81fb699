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
    // until its next collection, 30 s later. A host loads a few states; this loop makes up
    // hundreds of thousands of names in that time, and each new one then costs an insertion into
    // a huge array: on a loaded machine one input of many names passed the time limit. Collected
    // after each input, the pool holds what a host's would.
    juce::StringPool::getGlobalPool().garbageCollect();

    return 0;
}
