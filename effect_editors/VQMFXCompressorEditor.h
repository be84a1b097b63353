#pragma once

#include <array>

#include "dsp/EffectDelegates.h"
#include "effect_editors/FXKnobs.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "toolkit/VQButtons.h"
#include "toolkit/VQMeters.h"

// The compressor's scrolling graph: the input level as a filled area and the gain reduction as
// a line, 0 dB at the top and -50 dB at the bottom, one pixel column per timer tick with the
// newest entry at the right edge.
class DynamicsTimeline : public juce::Component,
                         public VQBackgroundElement
{
public:
    static constexpr int maxHistory = 1024;

    DynamicsTimeline();

    // Appends one tick's gain reduction and input level (dB) and repaints the graph, unless every
    // column already showed what the new entry shows: then scrolling changes nothing. True when
    // it repainted.
    bool push (float gainDb, float levelDb);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    juce::Image overlayImage;
    juce::Font labelFont;
    int writeIndex = 0;
    // The used part of the histories: the width, kept within 1..maxHistory so that the ring
    // index never divides by zero before the first layout or past the arrays after a wide one.
    int historyLength = 1;
    std::array<float, maxHistory> gainHistory;
    std::array<float, maxHistory> levelHistory;

private:
    // How many of the newest entries, up to the whole history, are drawn alike.
    int alikeEntries = 1;
};

// An on/off parameter switch drawn as a small knob on a track with a caption at each end:
// "on" and "off" beside a horizontal track, "HARD" over "SOFT" beside a vertical one.
class FXCompParamSwitch : public OnOffParam
{
public:
    void setup (int index, VQParameterDelegate* d, juce::Image knob, juce::Image track,
                juce::Font labelFont, bool isHorizontal);

    void paint (juce::Graphics& g) override;
    void drawBackgroundImage (juce::Graphics&, juce::Rectangle<float>, juce::Point<float>) override {}

    bool horizontal = true;
    juce::Image onLabelBright, onLabelDim, offLabelBright, offLabelDim;
    juce::Font labelFont;
};

class FXCompSlider : public VQSlider
{
public:
    void paint (juce::Graphics& g) override;
};

class FXCompBigKnob : public FXKnob<SlotBigKnob>
{
public:
    FXCompBigKnob();
};

class FXCompSmallKnob : public FXKnob<SlotSmallKnob>
{
public:
    FXCompSmallKnob();
};

// The compressor panel: its 11 parameters, the dynamics graph and the output meters.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXCompressorEditor : public VQMixerEffectEditor,
                              private juce::Timer
{
public:
    VQMFXCompressorEditor (VQMixerEffect* effectToEdit, VQMFXCompressorDelegate* delegateToUse);
    ~VQMFXCompressorEditor() override;

    juce::Point<int> getEditorSize() const override { return { 415, 250 }; }

    juce::String getParameterText (int k) override;
    int getTooltipWidth (int k) const override;

    // Dims the controls an "Auto" switch replaces, reads the meters, scrolls the graph.
    void timerCallback() override;
    using juce::Timer::isTimerRunning;

    DynamicsTimeline timeline;
    FXCompSlider thresholdSlider;
    FXCompParamSwitch kneeSwitch;
    FXCompSmallKnob attackKnob, releaseKnob, ratioKnob, makeupKnob, mixKnob;
    FXCompBigKnob inputKnob, outputKnob;
    FXCompParamSwitch autoReleaseSwitch, autoGainSwitch;
    VQMeters outputMeterLeft, outputMeterRight;
    VQMFXCompressorDelegate* const compressorDelegate;

protected:
    void buildControls() override;
    void layoutControls() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXCompressorEditor)
};
