#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "base/ProcessingGate.h"
#include "dsp/MixerEngine.h"
#include "dsp/ParameterLayout.h"
#include "dsp/VQMixerEffect.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "support/ParameterTestProcessor.h"

namespace tindrel::test
{
// The processor whose suspension the test effects check: the last one that set up a mixer.
inline juce::AudioProcessor*& testEffectHost()
{
    static juce::AudioProcessor* host = nullptr;
    return host;
}

// That processor's mixer, in which a test effect looks for itself as it goes.
inline const MixerEngine*& testEffectMixer()
{
    static const MixerEngine* mixer = nullptr;
    return mixer;
}

// Whether the mixer holds the effect at any insert position.
inline bool mixerHolds (const MixerEngine& mixer, const VQMixerEffect* effect)
{
    for (int i = 0; i < MixerEngine::numInsertsPerStrip; ++i)
    {
        for (int c = 0; c < mixer.getNumChannels(); ++c)
            if (mixer.getInsertEffect (insertOnChannel, c, i) == effect)
                return true;
        for (int b = 0; b < MixerEngine::numBuses; ++b)
            if (mixer.getInsertEffect (insertOnBus, b, i) == effect)
                return true;
        if (mixer.getInsertEffect (insertOnMain, 0, i) == effect)
            return true;
    }
    return false;
}

// The smallest processor that can own host parameters, so that the mixer and the effects can
// be driven without the plug-in's own processor.
class ParameterHostProcessor : public ParametersOnlyProcessor
{
public:
    ParameterHostProcessor()
        : ParametersOnlyProcessor (BusesProperties().withOutput ("Main Output", juce::AudioChannelSet::stereo(), true)) {}

    const juce::String getName() const override { return "ParameterHost"; }

    // Builds the plug-in's parameter layout on this processor and sets the mixer up on it, with a
    // gate that suspends this processor as the plug-in's does.
    void setUpMixer (MixerEngine& mixer, int numChannels)
    {
        layout = std::make_unique<ParameterLayout> (numChannels, *this);
        mixer.setup (*layout, gate);
        testEffectHost() = this;
        testEffectMixer() = &mixer;
    }

    ~ParameterHostProcessor() override
    {
        if (testEffectHost() == this)
        {
            testEffectHost() = nullptr;
            testEffectMixer() = nullptr;
        }
    }

    ProcessingGate gate { [this] (bool suspend) { suspendProcessing (suspend); } };
    std::unique_ptr<ParameterLayout> layout;
};

// What the test effects saw; reset by each test that reads it.
struct TestEffectLog
{
    int constructed = 0;
    int destroyed = 0;
    int constructedWhileSuspended = 0;   // built inside the suspend bracket: the host heard silence
    int destroyedWhileSuspended = 0;
    int destroyedWhileInMixer = 0;       // destroyed while the audio thread could still reach it
    int processCalls = 0;
    int bypassedCalls = 0;
    int lastNumSamples = 0;
    int prepares = 0;
    double lastSampleRate = 0.0;
    int lastBlockSize = 0;
};

inline TestEffectLog& testEffectLog()
{
    static TestEffectLog log;
    return log;
}

// An insert that multiplies its input by a fixed factor (1 = pass-through) and uses three
// parameters with one linear, one fourth-power and one square-law row.
class GainTestEffect : public VQMixerEffect
{
public:
    static constexpr ParameterDescriptor rows[] {
        { 0, ParameterDescriptor::continuous, -24.0f, 24.0f, 6.0f, "TEST Gain", "dBLin", "TEST Gain", nullptr },
        { 1, ParameterDescriptor::continuous, 40.0f, 15000.0f, 100.0f, "TEST Freq", "HzP4", "TEST Freq", nullptr },
        { 2, ParameterDescriptor::continuous, 0.001f, 1.0f, 0.05f, "TEST Time", "s", "TEST Time", nullptr },
    };

    explicit GainTestEffect (float factorToApply = 1.0f) : factor (factorToApply)
    {
        ++testEffectLog().constructed;
    }

    ~GainTestEffect() override
    {
        auto& log = testEffectLog();
        ++log.destroyed;
        if (runsSuspended())
            ++log.destroyedWhileSuspended;
        if (testEffectMixer() != nullptr && mixerHolds (*testEffectMixer(), this))
            ++log.destroyedWhileInMixer;
    }

    void createParameters (InsertLocation) override
    {
        if (runsSuspended())
            ++testEffectLog().constructedWhileSuspended;
        configureFromTable (rows, (int) std::size (rows));
    }

    int getNumParameters() const override { return (int) std::size (rows); }

    void prepare (double sampleRate, int blockSize) override
    {
        auto& log = testEffectLog();
        ++log.prepares;
        log.lastSampleRate = sampleRate;
        log.lastBlockSize = blockSize;
    }

    void process (int numSamples, juce::AudioBuffer<float>& buffer, double) override
    {
        ++testEffectLog().processCalls;
        testEffectLog().lastNumSamples = numSamples;
        if (factor != 1.0f)
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), factor, numSamples);
    }

    void processBypassed (int numSamples, juce::AudioBuffer<float>&, double) override
    {
        ++testEffectLog().bypassedCalls;
        testEffectLog().lastNumSamples = numSamples;
    }

    const float factor;

private:
    static bool runsSuspended() { return testEffectHost() != nullptr && testEffectHost()->isSuspended(); }
};

constexpr EffectTypeCode testGainCode = makeEffectTypeCode ("tgn2");    // doubles its input
constexpr EffectTypeCode testPassCode = makeEffectTypeCode ("tpas");    // passes its input

inline VQMixerEffect* constructTestEffect (EffectTypeCode code)
{
    if (code == testGainCode)
        return new GainTestEffect (2.0f);
    if (code == testPassCode)
        return new GainTestEffect (1.0f);
    return nullptr;
}

// Slot buffers as the sampler hands them over: one stereo buffer per slot and an array of
// pointers to them.
struct SlotBuffers
{
    SlotBuffers (int numSlots, int numSamples)
    {
        for (int i = 0; i < numSlots; ++i)
        {
            buffers.push_back (std::make_unique<juce::AudioBuffer<float>> (2, numSamples));
            buffers.back()->clear();
            pointers.push_back (buffers.back().get());
        }
    }

    void fill (int slot, float left, float right)
    {
        auto& b = *buffers[(size_t) slot];
        juce::FloatVectorOperations::fill (b.getWritePointer (0), left, b.getNumSamples());
        juce::FloatVectorOperations::fill (b.getWritePointer (1), right, b.getNumSamples());
    }

    juce::AudioBuffer<float>* const* get() { return pointers.data(); }

    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> buffers;
    std::vector<juce::AudioBuffer<float>*> pointers;
};
}
