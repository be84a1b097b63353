// The baseline that the editor's CPU figures are taken against: an instrument with Tindrel's
// buses (a main stereo output and eight further stereo outputs that hosts may switch on) whose
// editor is a plain component of the same size that fills one colour and never repaints by
// itself. What a host spends showing it is what any JUCE plug-in window costs it.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
constexpr int numOutputBuses = 9;

class BaselineEditor : public juce::AudioProcessorEditor
{
public:
    explicit BaselineEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setOpaque (true);
        setSize (1024, 575);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a3440)); }
};

class BaselineProcessor : public juce::AudioProcessor
{
public:
    BaselineProcessor() : juce::AudioProcessor (makeBuses()) {}

    const juce::String getName() const override { return "Tindrel Baseline"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        if (! layout.inputBuses.isEmpty() || layout.outputBuses.size() != numOutputBuses
            || layout.outputBuses.getReference (0) != juce::AudioChannelSet::stereo())
            return false;
        for (const auto& set : layout.outputBuses)
            if (! set.isDisabled() && set != juce::AudioChannelSet::stereo())
                return false;
        return true;
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    using juce::AudioProcessor::processBlock;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new BaselineEditor (*this); }

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    static BusesProperties makeBuses()
    {
        BusesProperties buses;
        buses.addBus (false, "Main Output", juce::AudioChannelSet::stereo(), true);
        for (int i = 2; i <= numOutputBuses; ++i)
            buses.addBus (false, "St Out " + juce::String (i), juce::AudioChannelSet::stereo(), false);
        return buses;
    }
};
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BaselineProcessor();
}
