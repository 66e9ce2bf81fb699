#include "PluginProcessor.h"

#include "Parameters.h"
#include "PluginEditor.h"
#include "Presets.h"
#include "StateBlock.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
constexpr auto twoPi = juce::MathConstants<double>::twoPi;
constexpr double outputGainRampSeconds = 0.02;
constexpr double bypassRampSeconds = 0.01;
constexpr float bypassThreshold = 0.5f;
constexpr float mixScale = 0.01f;
constexpr const char* stateType = "PARAMETERS";

// Absurd sample rates must not overflow the int that the smoothers keep their ramp in.
int rampSteps (double seconds, double rate)
{
    const auto steps = std::floor (seconds * rate);
    return steps < (double) (1 << 30) ? (int) steps : (1 << 30);
}

// One step of the carrier, kept in [0, 2pi).
double nextPhase (double phase, double delta)
{
    phase += delta;
    return phase >= twoPi ? phase - twoPi : phase;
}

float finiteOr (float value, float fallback)
{
    return std::isfinite (value) ? value : fallback;
}

// No subnormal leaves the plug-in: it is inaudible (below -750 dB) and slows the arithmetic of
// whatever comes next. Every sample the processor computes is flushed by its floating-point mode;
// those that pass through untouched are flushed here, to a zero of the same sign, and every other
// value keeps its bits.
void flushSubnormals (float* const* channels, int numChannels, int numSamples)
{
    static_assert (sizeof (float) == sizeof (uint32_t));
    constexpr uint32_t exponentBits = 0x7f800000u, signBit = 0x80000000u;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = channels[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, data + i, sizeof (bits));
            bits &= (bits & exponentBits) != 0 ? ~0u : signBit;
            std::memcpy (data + i, &bits, sizeof (bits));
        }
    }
}
} // namespace

RingProcessor::RingProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, stateType, Params::createLayout())
{
    freqParam = apvts.getRawParameterValue (ID::freq);
    mixParam = apvts.getRawParameterValue (ID::mix);
    outputParam = apvts.getRawParameterValue (ID::output);
    bypassParam = apvts.getRawParameterValue (ID::bypass);
}

RingProcessor::~RingProcessor() = default;

const juce::String RingProcessor::getName() const
{
    return JucePlugin_Name;
}

void RingProcessor::prepareToPlay (double newSampleRate, int)
{
    // A rate that is not a positive finite number keeps the last good one (44100 at first).
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

    phase = 0.0;

    outputGain.reset (rampSteps (outputGainRampSeconds, sampleRate));
    bypassMix.reset (rampSteps (bypassRampSeconds, sampleRate));

    setLatencySamples (0);
}

void RingProcessor::releaseResources() {}

void RingProcessor::setCarrierPath (CarrierSine::Path path)
{
    if (CarrierSine::isAvailable (path))
        carrierPath = path;
}

RingProcessor::BlockSettings RingProcessor::readBlockSettings()
{
    const auto bypassed = bypassParam->load (std::memory_order_relaxed) > bypassThreshold;
    bypassMix.setTargetValue (bypassed ? 1.0f : 0.0f);

    const auto frequency = finiteOr (freqParam->load (std::memory_order_relaxed), Params::defaultFrequency);
    const auto mix = juce::jlimit (
        0.0f, 1.0f, finiteOr (mixParam->load (std::memory_order_relaxed), Params::defaultMix) * mixScale);

    auto delta = (double) frequency * twoPi / sampleRate;
    if (! std::isfinite (delta))
        delta = 0.0;
    else if (delta >= twoPi)
        delta = std::fmod (delta, twoPi); // at very low rates one wrap per sample is not enough

    const auto gainDb = finiteOr (outputParam->load (std::memory_order_relaxed), Params::defaultOutput);
    if (! juce::exactlyEqual (gainDb, lastGainDb)) // the power function is the dearest step of a short block
    {
        lastGainDb = gainDb;
        lastGain = juce::Decibels::decibelsToGain (gainDb);
    }
    outputGain.setTargetValue (lastGain);

    return { bypassed, mix, delta };
}

void RingProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (auto ch = getTotalNumInputChannels(); ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto settings = readBlockSettings();

    // Peaks over every channel of the buffer, the unprocessed ones too; a buffer flagged
    // as silent reads 0.
    auto peakOfBuffer = [&buffer, numSamples]
    {
        auto peak = 0.0f;
        if (numSamples > 0 && ! buffer.hasBeenCleared())
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, numSamples));
        return peak;
    };

    const auto inputPeak = peakOfBuffer();
    auto outputPeak = inputPeak;

    if (numSamples > 0)
    {
        if (settings.bypassed && ! bypassMix.isSmoothing())
        {
            // Fully dry: the output is the input, while the carrier and the gain ramp keep time.
            auto p = phase;
            for (int i = 0; i < numSamples; ++i)
                p = nextPhase (p, settings.delta);
            phase = p;

            if (outputGain.isSmoothing())
                for (int i = 0; i < numSamples; ++i)
                    outputGain.getNextValue();

            if (! buffer.hasBeenCleared())
                flushSubnormals (buffer.getArrayOfWritePointers(), numChannels, numSamples);
        }
        else
        {
            const auto crossfade = settings.bypassed || bypassMix.isSmoothing();
            const auto ramp = outputGain.isSmoothing();
            const auto render =
                crossfade
                    ? (ramp ? &RingProcessor::render<true, true> : &RingProcessor::render<false, true>)
                    : (ramp ? &RingProcessor::render<true, false> : &RingProcessor::render<false, false>);
            (this->*render) (
                buffer.getArrayOfWritePointers(), numChannels, numSamples, settings.mix, settings.delta);
            outputPeak = peakOfBuffer();
        }
    }

    publishLevels (inputPeak, outputPeak);
}

void RingProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The framework's own: output channels without an input are cleared, the others pass.
    juce::AudioProcessor::processBlockBypassed (buffer, midi);

    if (! buffer.hasBeenCleared())
        flushSubnormals (buffer.getArrayOfWritePointers(),
                         juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()),
                         buffer.getNumSamples());

    // The meters keep their last levels; a later block starts a host block of its own.
    continuesHostBlock = false;
}

void RingProcessor::processingPieceOfHostBlock (bool continuesPreviousPiece)
{
    continuesHostBlock = continuesPreviousPiece;
}

// A piece that continues the host block before raises the peaks published for that block and
// never lowers them. Only the audio thread writes them, so reading them back is exact.
void RingProcessor::publishLevels (float inputPeak, float outputPeak)
{
    const auto continues = std::exchange (continuesHostBlock, false);

    for (auto [level, peak] :
         { std::pair { &levels.inputPeak, inputPeak }, std::pair { &levels.outputPeak, outputPeak } })
        level->store (continues ? juce::jmax (peak, level->load (std::memory_order_relaxed)) : peak,
                      std::memory_order_relaxed);
}

// The carrier's phases come first, in chunks (each depends on the one before), then their
// sines many at a time, so that the sine and the per-channel arithmetic run in loops the
// compiler vectorises; the crossfade reads each input sample before it is overwritten, so no
// copy of the block is needed.
template <bool rampGain, bool crossfade>
void RingProcessor::render (float* const* channels, int numChannels, int numSamples, float mix, double delta)
{
    constexpr int chunk = 256;
    double phases[chunk];
    float carrier[chunk], gains[chunk], weights[chunk];
    int fallbacks = 0;

    const auto dryWeight = 1.0f - mix;
    const auto steadyGain = outputGain.getTargetValue();
    auto p = phase;

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto n = juce::jmin (chunk, numSamples - start);

        for (int i = 0; i < n; ++i)
        {
            phases[i] = p;
            p = nextPhase (p, delta);
        }

        fallbacks += CarrierSine::toFloat (phases, carrier, n, carrierPath);

        if constexpr (rampGain)
            for (int i = 0; i < n; ++i)
                gains[i] = outputGain.getNextValue();

        if constexpr (crossfade)
            for (int i = 0; i < n; ++i)
                weights[i] = bypassMix.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = channels[ch] + start;

            for (int i = 0; i < n; ++i)
            {
                const auto x = data[i];
                auto y = (x * dryWeight + (x * carrier[i]) * mix) * (rampGain ? gains[i] : steadyGain);
                if constexpr (crossfade)
                    y = y * (1.0f - weights[i]) + x * weights[i];
                data[i] = y;
            }
        }
    }

    phase = p;

    if (fallbacks > 0)
        carrierFallbacks.fetch_add ((uint64_t) fallbacks, std::memory_order_relaxed);
}

double RingProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool RingProcessor::acceptsMidi() const
{
    return false;
}
bool RingProcessor::producesMidi() const
{
    return false;
}
bool RingProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* RingProcessor::createEditor()
{
    return new RingEditor (*this);
}
bool RingProcessor::hasEditor() const
{
    return true;
}

int RingProcessor::getNumPrograms()
{
    return (int) Presets::getFactoryPresets().size();
}
int RingProcessor::getCurrentProgram()
{
    return currentProgram.load (std::memory_order_relaxed);
}

void RingProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    currentProgram.store (index, std::memory_order_relaxed);

    for (const auto& [id, value] : Presets::getFactoryPresets()[(size_t) index].values)
        if (auto* param = apvts.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}

const juce::String RingProcessor::getProgramName (int index)
{
    const auto& presets = Presets::getFactoryPresets();
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].name
                                                                  : juce::String();
}

void RingProcessor::changeProgramName (int, const juce::String&) {}

void RingProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (! state.isValid())
        return;

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void RingProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! StateBlock::isSafeToRead (data, (size_t) sizeInBytes))
        return;

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    auto tree = juce::ValueTree::readFromStream (stream);

    // Another plug-in's state or a stray file is not ours to load.
    if (! tree.isValid() || ! tree.hasType (stateType))
        return;

    StateBlock::dropUnsafeValues (tree);
    apvts.replaceState (tree);
}

bool RingProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RingProcessor();
}
