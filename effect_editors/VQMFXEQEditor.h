#pragma once

#include <array>
#include <functional>
#include <optional>

#include "dsp/EffectDelegates.h"
#include "effect_editors/FXKnobs.h"
#include "effect_editors/VQMixerEffectEditor.h"

// The EQ's response over a 20 Hz .. 20 kHz, -13 .. +13 dB grid: the area between the 0 dB line
// and the curve of the four bands together, filled as one path.
class FilterResponseView : public juce::Component,
                           public VQBackgroundElement
{
public:
    FilterResponseView();

    // 0 at 20 Hz, 1 at 20 kHz on a log scale, and back.
    static double positionForFrequency (double hz) noexcept;
    static double frequencyAtPosition (double t) noexcept;
    // 0 at -13 dB, 0.5 at 0 dB, 1 at +13 dB.
    static double positionForLevel (double db) noexcept;
    // The level shown for the delegate's product of the four bands' magnitudes: the bands run
    // at twice the parameters' dB, so the square root brings the curve back to them.
    static double levelForMagnitudeProduct (double product) noexcept;

    // The frequency and level grid with its texts, in the panel's background.
    void drawGrid (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area) const;

    void paint (juce::Graphics& g) override;

    // Repaints the view when what its curve is drawn from (the delegate's response and its
    // bypass) changed since the last call; true when it did. Call it inside an access to the
    // effect.
    bool followResponse();

    juce::Font labelFont;
    VQMFXEQDelegate* eqDelegate = nullptr;
    // Taken around every paint that reads the delegate; the panel answers whether its effect
    // still lives and keeps it alive until the access ends.
    std::function<VQMixerEffectEditor::EffectAccess()> accessDelegate;

    static constexpr double minDecibels = -13.0, maxDecibels = 13.0;
    static constexpr double minFrequency = 20.0, maxFrequency = 20000.0;

private:
    struct CurveInputs
    {
        uint32_t responseVersion = 0;
        bool bypassed = false;
        bool operator== (const CurveInputs& o) const noexcept { return responseVersion == o.responseVersion && bypassed == o.bypassed; }
    };
    std::optional<CurveInputs> followedInputs;
};

class FXEQKnob : public FXKnob<SlotSmallKnob>
{
public:
    FXEQKnob();
};

// The EQ panel: response curve and twelve knobs for the effect's 12 parameters, three per band.
// Built by its effect's createEditor; controls and art arrive with buildEditor.
class VQMFXEQEditor : public VQMixerEffectEditor,
                      private juce::Timer
{
public:
    VQMFXEQEditor (VQMixerEffect* effectToEdit, VQMFXEQDelegate* delegateToUse);
    ~VQMFXEQEditor() override;

    juce::Point<int> getEditorSize() const override { return { 607, 250 }; }

    void paintBackground (juce::Graphics& g, float width, float height) override;
    juce::String getParameterText (int k) override;
    int getTooltipWidth (int k) const override;

    // Repaints the curve; the editor's timer, public for tests.
    void timerCallback() override;
    using juce::Timer::isTimerRunning;

    juce::Image bracketsImage;
    VQMFXEQDelegate* const eqDelegate;
    FilterResponseView responseView;
    std::array<FXEQKnob, 12> knobs;

protected:
    void buildControls() override;
    void layoutControls() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VQMFXEQEditor)
};
