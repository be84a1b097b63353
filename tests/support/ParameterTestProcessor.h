/*
 * Two processors for binding widgets in tests. The base answers each pure virtual of
 * juce::AudioProcessor with a fixed value or a no-op, so it makes no sound, has no editor and
 * saves no state. The derived one adds three parameters whose pointers tests reach directly.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tindrel::test
{
// A processor that does nothing but own parameters: what widgets bind to in tests and in the
// gallery tool.
class ParametersOnlyProcessor : public juce::AudioProcessor
{
public:
    explicit ParametersOnlyProcessor (const BusesProperties& buses = {}) : juce::AudioProcessor (buses) {}

    const juce::String getName() const override { return "Parameters"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

class ParameterTestProcessor : public ParametersOnlyProcessor
{
public:
    ParameterTestProcessor()
    {
        // addParameter hands ownership to the processor and numbers parameters in the order added,
        // so gain is index 0, mix 1 and bypass 2. Gain's default of 0 dB sits at (0 + 96) / 102 ≈
        // 0.94 of its normalised range.
        addParameter (gain = new juce::AudioParameterFloat ("gain", "Gain", { -96.0f, 6.0f }, 0.0f));
        addParameter (mix = new juce::AudioParameterFloat ("mix", "Mix", { 0.0f, 1.0f }, 0.25f));
        addParameter (bypass = new juce::AudioParameterBool ("bypass", "Bypass", false));
    }

    // Non-owning pointers into the processor's own parameter list, valid as long as the processor
    // lives.
    juce::AudioParameterFloat* gain;
    juce::AudioParameterFloat* mix;
    juce::AudioParameterBool* bypass;
};
}
