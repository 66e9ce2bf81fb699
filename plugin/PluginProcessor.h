#pragma once

#include "CarrierSine.h"
#include "../ui/MeterLevels.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>

class RingProcessor : public juce::AudioProcessor, private juce::VST3ClientExtensions
{
public:
    RingProcessor();
    ~RingProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's own bypass (the VST3's and LV2's wrappers offer one beside "bypass"): the
        input passes, with its subnormals flushed, and the meters keep their last levels. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState apvts;

    /** The carrier's code path: the fastest this CPU runs, unless a test or benchmark asks
        for another. A path the CPU cannot run is ignored. Call it while not processing. */
    void setCarrierPath (CarrierSine::Path path);
    CarrierSine::Path getCarrierPath() const { return carrierPath; }

    /** Carrier samples that needed the library's sine so far (a few in ten million). */
    uint64_t getCarrierFallbacks() const { return carrierFallbacks.load (std::memory_order_relaxed); }

    /** The level feed the editor's meters read; written by the audio thread alone. */
    kelto::ui::MeterLevels levels;

    /** Says that the next processBlock is a piece of the same host block as the one before,
        so that the meters report the whole block's peak. The VST3 wrapper calls it when it
        splits a block longer than the prepared maximum; audio thread only. */
    void processingPieceOfHostBlock (bool continuesPreviousPiece) override;

private:
    juce::VST3ClientExtensions* getVST3ClientExtensions() override { return this; }

    /** What a block plays with: read from the parameters once, at its start. */
    struct BlockSettings
    {
        bool bypassed;
        float mix;    // 0..1
        double delta; // carrier phase step per sample, in [0, 2pi)
    };

    /** Reads the parameters and sets the ramps' targets for the block about to be rendered. */
    BlockSettings readBlockSettings();

    void publishLevels (float inputPeak, float outputPeak);

    std::atomic<float>* freqParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;

    double sampleRate = 44100.0;
    double phase = 0.0;
    CarrierSine::Path carrierPath = CarrierSine::fastestPath();
    std::atomic<uint64_t> carrierFallbacks { 0 };
    bool continuesHostBlock = false;

    juce::SmoothedValue<float> outputGain { 1.0f };
    juce::SmoothedValue<float> bypassMix { 0.0f };
    // Written by program changes on any thread, read by the editor and the wrapper on others.
    std::atomic<int> currentProgram { 0 };

    float lastGainDb = std::numeric_limits<float>::quiet_NaN(), lastGain = 1.0f;

    template <bool rampGain, bool crossfade>
    void render (float* const* channels, int numChannels, int numSamples, float mix, double delta);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingProcessor)
};
