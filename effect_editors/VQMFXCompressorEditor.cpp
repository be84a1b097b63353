/*
 * Builds the compressor panel and drives its live parts. buildControls creates eleven parameter
 * controls (a threshold slider, seven knobs and three switches), two output meters and the
 * dynamics graph, then starts a 16 ms timer that the destructor stops. On each tick, timerCallback
 * dims the release and makeup knobs while their Auto switches are on. Then, inside one access to
 * the effect, it reads the delegate's meters, pushes gain and input level in dB into the
 * timeline's ring buffer and shows the output peaks. The timeline keeps one entry per pixel column
 * and repaints only when a new entry would change what is drawn.
 */
#include "effect_editors/VQMFXCompressorEditor.h"

#include "toolkit/VQFormatters.h"

namespace
{
    // The input and output knobs use this look with the arc starting at the top; the five small
    // knobs use the one below.
    const FXKnobLook bigKnobLook { 4.0f, juce::Colour (0xffffd15bu), 1.5f, FXKnobLook::ArcStart::top, 42.0f,
                                   4.0f, juce::Colour (0xff363636u), 3.0f, juce::Colour (0xa0363636u) };
    const FXKnobLook smallKnobLook { 4.0f, juce::Colour (0xffffffffu), 1.5f, FXKnobLook::ArcStart::bottom, 24.0f,
                                     4.0f, juce::Colour (0xff363636u), 3.0f };

    // The graph's vertical position of a dB value: 0 dB at the top, -50 dB and below at the bottom.
    float graphY (float db, float h) { return h * juce::jlimit (0.0f, 1.0f, db / -50.0f); }

    // Pre-renders a caption into a transparent 100 by 20 image so paint only copies it; text that
    // does not fit is cut, not given an ellipsis.
    juce::Image renderLabel (const juce::String& text, juce::Font font, juce::Colour colour, juce::Justification just)
    {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, juce::Rectangle<float> (0, 0, 100, 20), just, false);
        return image;
    }

    // Dims and disables a control while an "Auto" switch stands in for it.
    void followAutoSwitch (juce::Component& control, float autoValue)
    {
        // Acts only when the state differs, so calling it every tick does nothing once settled;
        // the 0.5 threshold matches the switches' own on test.
        if (autoValue >= 0.5f && control.isEnabled())
        {
            control.setEnabled (false);
            control.setAlpha (0.5f);
        }
        else if (autoValue < 0.5f && ! control.isEnabled())
        {
            control.setEnabled (true);
            control.setAlpha (1.0f);
        }
    }
}

//==============================================================================
DynamicsTimeline::DynamicsTimeline()
{
    // Gain starts at 0 dB, the top of the graph, and level at -96 dB, which graphY clamps to the
    // bottom edge.
    gainHistory.fill (0.0f);
    levelHistory.fill (-96.0f);
    // Clicks pass through to the controls beneath.
    setInterceptsMouseClicks (false, false);
}

bool DynamicsTimeline::push (float gainDb, float levelDb)
{
    // Entries compare as drawn: every level below the graph's floor lies on its bottom edge.
    const auto h = (float) getHeight();
    // writeIndex holds the newest entry, so the new values are compared with what the rightmost
    // column shows.
    const auto last = (size_t) writeIndex;
    const bool alike = graphY (gainDb, h) == graphY (gainHistory[last], h) && graphY (levelDb, h) == graphY (levelHistory[last], h);
    // A matching entry extends the run of alike newest entries; a differing one restarts it, and
    // after this push the run counts the new entry too.
    const int alikeBefore = alike ? alikeEntries : 0;

    writeIndex = (writeIndex + 1) % historyLength;
    gainHistory[(size_t) writeIndex] = gainDb;
    levelHistory[(size_t) writeIndex] = levelDb;
    alikeEntries = juce::jmin (historyLength, alikeBefore + 1);

    // The scroll is invisible only if the run already filled the whole history. For example, with
    // historyLength 174 a steady signal keeps repainting for 173 pushes after its last change,
    // then stops.
    if (alikeBefore >= historyLength)
        return false;
    repaint();
    return true;
}

void DynamicsTimeline::resized()
{
    // One entry per pixel column: a resize drops the old history and refills it flat from index 0.
    historyLength = juce::jlimit (1, maxHistory, getWidth());
    writeIndex = 0;
    std::fill_n (gainHistory.begin(), historyLength, 0.0f);
    std::fill_n (levelHistory.begin(), historyLength, -96.0f);
    // The refilled history is all alike, so pushing those same flat values does not repaint until
    // something differs.
    alikeEntries = historyLength;
}

void DynamicsTimeline::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const auto h = (float) getHeight();
    // The scan starts one past the newest entry, at the oldest, so the newest entry lands in the
    // last column when the width equals historyLength.
    int i = (writeIndex + 1) % historyLength;

    juce::Path level, gain;
    // The level area starts at the bottom-left, follows each column's level and is closed back
    // along the bottom edge.
    level.startNewSubPath (0.0f, h);
    for (int x = 0; x < w; ++x)
    {
        const auto gy = graphY (gainHistory[(size_t) i], h);
        if (x == 0)
            gain.startNewSubPath (0.0f, gy);
        else
            gain.lineTo ((float) x, gy);
        level.lineTo ((float) x, graphY (levelHistory[(size_t) i], h));
        i = (i + 1) % historyLength;
    }
    level.lineTo ((float) w, h);
    level.closeSubPath();

    g.setColour (juce::Colour (0x2f404040u));
    g.fillPath (level);
    g.setColour (juce::Colour (0xff404040u));
    // The gain curve is a 1-unit open line with butt ends and mitred joins, drawn over the filled
    // level area.
    g.strokePath (gain, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The overlay art is stretched over the whole graph, above both curves.
    if (overlayImage.isValid())
        g.drawImage (overlayImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void DynamicsTimeline::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    const auto ox = origin.x, oy = origin.y, w2 = bounds.getWidth(), h2 = bounds.getHeight();
    // There are five bands because graphY maps 0 to -50 dB over the full height, so each dashed
    // line is a 10 dB step. For example, h2 95 gives d 19 and lines at 19, 38, 57 and 76.
    const auto d = h2 / 5;

    g.setColour (juce::Colour (0xffd5d5d5u));
    g.fillRoundedRectangle (ox, oy, w2, h2, 4.0f);

    g.setColour (juce::Colour (0xff808080u));
    const float dashes[] = { 4.0f, 4.0f };
    for (int k = 1; k <= 4; ++k)
        g.drawDashedLine (juce::Line<float> (ox, oy + (float) k * d, ox + w2, oy + (float) k * d), dashes, 2, 1.0f);

    g.setColour (juce::Colour (0x7fd5d5d5u));
    g.setFont (labelFont.withHeight (16.0f));
    // The scale captions sit to the right of the graph; each one is centred on its line by the -16
    // offset in a 30-high box.
    g.drawText ("dB", juce::Rectangle<float> (ox + w2 + 16, oy - 12, 60, 30), juce::Justification::centredLeft, false);
    const char* marks[] = { "-10", "-20", "-30", "-40" };
    for (int k = 1; k <= 4; ++k)
        g.drawText (marks[k - 1], juce::Rectangle<float> (ox + w2 + 10, oy + (float) k * d - 16, 60, 30),
                    juce::Justification::centredLeft, false);
    // The -50 caption belongs to the bottom edge and is raised 2 units more than the others.
    g.drawText ("-50", juce::Rectangle<float> (ox + w2 + 10, oy + 5 * d - 18, 60, 30), juce::Justification::centredLeft, false);
}

//==============================================================================
void FXCompParamSwitch::setup (int index, VQParameterDelegate* d, juce::Image knob, juce::Image track,
                               juce::Font font, bool isHorizontal)
{
    // The base gets no images; this class paints its own knob, track and captions.
    OnOffParam::setup (index, d, {}, {}, {});
    knobImage = knob;
    trackImage = track;
    labelFont = font;
    horizontal = isHorizontal;

    // Horizontal switches say on and off, vertical ones HARD and SOFT. Each caption is rendered
    // bright and dim once here, so paint only picks an image.
    const juce::String first = horizontal ? "on" : "HARD", second = horizontal ? "off" : "SOFT";
    const auto f = labelFont.withHeight (horizontal ? 21.0f : 18.0f);
    const auto just = horizontal ? juce::Justification::centredLeft : juce::Justification::centredRight;
    onLabelBright = renderLabel (first, f, juce::Colour (0xffe0e0e0u), just);
    onLabelDim = renderLabel (first, f, juce::Colour (0xffafafafu), just);
    offLabelBright = renderLabel (second, f, juce::Colour (0xffe0e0e0u), just);
    offLabelDim = renderLabel (second, f, juce::Colour (0xffafafafu), just);
}

void FXCompParamSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Uses the same 0.5 threshold as followAutoSwitch.
    const bool isOn = value >= 0.5f;
    const auto draw = [&g] (const juce::Image& picture, juce::Rectangle<float> area)
    {
        if (picture.isValid())
            g.drawImage (picture, area, juce::RectanglePlacement::stretchToFit);
    };

    juce::Rectangle<float> onKnob, offKnob;
    if (horizontal)
    {
        draw (trackImage, { w / 2 - 12.5f, 2.0f, 25.0f, 11.5f });
        // The caption for the current state is bright and the other is dim; in the horizontal form
        // "on" sits left of the track and "off" right of it.
        draw (isOn ? onLabelBright : onLabelDim, { 4.0f, h / 2 - 5, 50, 10 });
        draw (isOn ? offLabelDim : offLabelBright, { w / 2 + 16.5f, h / 2 - 5, 50, 10 });
        onKnob = { w / 2 - 9.5f, h / 2 - 2.5f, 6, 6 };
        offKnob = { w / 2 + 4.5f, h / 2 - 2.5f, 6, 6 };
    }
    else
    {
        // "HARD" (the first caption) is the off state, "SOFT" the on state.
        draw (trackImage, { w - 12, h / 2 - 12.5f, 11.5f, 25.0f });
        draw (isOn ? onLabelDim : onLabelBright, { w - 66, 5, 50, 10 });
        draw (isOn ? offLabelBright : offLabelDim, { w - 66, h / 2 + 3, 50, 10 });
        // The on knob sits at the bottom near SOFT and the off knob at the top near HARD.
        onKnob = { w - 9, 20.5f, 6, 6 };
        offKnob = { w - 9, 6.5f, 6, 6 };
    }

    draw (knobImage, isOn ? onKnob : offKnob);
    // While pressed, a half-transparent knob is also drawn at the other position.
    if (pressed)
    {
        g.setOpacity (0.5f);
        draw (knobImage, isOn ? offKnob : onKnob);
        g.setOpacity (1.0f);
    }
}

void FXCompSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff000000u));
    // A 1-unit black track runs down the centre, inset by half a handle at each end. The handle is
    // drawn left of centre, and value 1 puts it at the top. For example, height 104 and
    // handleHeight 11 give y 93 at value 0.
    g.fillRect (w / 2 + 0.5f, handleHeight / 2, 1.0f, h - handleHeight);
    if (handleImage.isValid())
        g.drawImage (handleImage, { w / 2 - handleWidth, (1 - value) * (h - handleHeight), handleWidth, handleHeight },
                     juce::RectanglePlacement::stretchToFit);
}

FXCompBigKnob::FXCompBigKnob() : FXKnob<SlotBigKnob> (bigKnobLook) {}
FXCompSmallKnob::FXCompSmallKnob() : FXKnob<SlotSmallKnob> (smallKnobLook) {}

//==============================================================================
VQMFXCompressorEditor::VQMFXCompressorEditor (VQMixerEffect* effectToEdit, VQMFXCompressorDelegate* delegateToUse)
    : VQMixerEffectEditor (effectToEdit), compressorDelegate (delegateToUse)
{
    const auto size = VQMFXCompressorEditor::getEditorSize();
    setSize (size.x, size.y);
}

VQMFXCompressorEditor::~VQMFXCompressorEditor()
{
    // Stops the ticks before the members that timerCallback reads are destroyed.
    stopTimer();
}

void VQMFXCompressorEditor::buildControls()
{
    backgroundImage = loadImage ("bg_combined.png");
    // Parameter 0.
    thresholdSlider.setup (0, this, loadImage ("btn_threshold.png"), 9, 11, false, {}, 0.0f);

    const auto styleA = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/RobotoCondensed-Regular.ttf", 0.04f, 20.0f, 20.0f, 2);
    const auto styleB = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/Fredoka-Medium.ttf", 0.06f, 20.0f, 24.0f, 2);
    const auto styleC = makeLabelStyle (juce::Colour (0xffffffffu), "Fonts/RobotoCondensed-Regular.ttf", 0.01f, 24.0f, 20.0f, 0, { 0.0f, -4.0f });

    thresholdSlider.setBackgroundContent ({}, "THRESHOLD", styleA.withPlacement (0).withOffset (0, -8));
    addAndMakeVisible (thresholdSlider);

    const auto smallImage = loadImage ("btn_smallknob.png"), bigImage = loadImage ("btn_bigknob.png");
    // Indices 1, 2, 3, 5, 6, 9 and 10; 0 is the slider, 4 the knee switch, and 7 and 8 the Auto
    // switches.
    const struct { VQImageKnob& knob; int index; const char* label; bool big; } knobs[] = {
        { attackKnob, 1, "ATTACK", false }, { releaseKnob, 2, "RELEASE", false }, { ratioKnob, 3, "RATIO", false },
        { makeupKnob, 5, "MAKEUP", false }, { mixKnob, 6, "MIX", false },
        { inputKnob, 9, "INPUT", true }, { outputKnob, 10, "OUTPUT", true },
    };
    for (const auto& k : knobs)
    {
        addKnob (k.knob, k.index, k.big ? bigImage : smallImage, k.label, k.big ? styleB : styleA);
    }
    // Clears meter values the delegate gathered before the panel existed, inside an access to the
    // effect.
    if (const auto access = accessEffect(); access && compressorDelegate != nullptr)
        compressorDelegate->resetMeters();

    const auto switchImage = loadImage ("btn_switch.png");
    const auto horizontalTrack = loadImage ("bg_switch_horizontal.png");
    // Index 7 is the release Auto switch and 8 the makeup one, matching the normalisedValue reads
    // in timerCallback.
    for (auto* s : { &autoReleaseSwitch, &autoGainSwitch })
    {
        s->setup (s == &autoReleaseSwitch ? 7 : 8, this, switchImage, horizontalTrack,
                  loadFont ("Fonts/Inter-Medium.ttf", 9.0f, 0.01f), true);
        s->setBackgroundContent ({}, "Auto", styleC);
        addAndMakeVisible (*s);
    }
    // Parameter 4, with the vertical HARD and SOFT captions.
    kneeSwitch.setup (4, this, switchImage, loadImage ("bg_switch_vertical.png"),
                      loadFont ("Fonts/RobotoCondensed-Regular.ttf", 9.0f, 0.01f), false);
    kneeSwitch.setBackgroundContent ({}, "KNEE", styleA.withOffset (30, 10));
    addAndMakeVisible (kneeSwitch);

    for (auto* meter : { &outputMeterLeft, &outputMeterRight })
    {
        meter->setup (22, false, 2.5f, {}, {}, {}, {});
        addAndMakeVisible (*meter);
    }

    timeline.labelFont = loadFont ("Fonts/Inter-Medium.ttf", 10.0f, 0.02f);
    timeline.overlayImage = loadImage ("overlay_graph_window.png");
    addAndMakeVisible (timeline);

    // About 60 ticks a second; the graph advances one column per tick.
    startTimer (16);
}

void VQMFXCompressorEditor::layoutControls()
{
    inputKnob.setBounds (20, 58, 64, 64);
    thresholdSlider.setBounds (93, 36, 25, 104);
    timeline.setBounds (118, 40, 174, 95);
    outputKnob.setBounds (315, 58, 64, 64);
    outputMeterLeft.setBounds (391, 40, 3, 95);
    outputMeterRight.setBounds (395, 40, 3, 95);
    kneeSwitch.setBounds (15, 186, 42, 32);
    attackKnob.setBounds (86, 185, 38, 38);
    releaseKnob.setBounds (134, 185, 38, 38);
    ratioKnob.setBounds (208, 185, 38, 38);
    makeupKnob.setBounds (280, 185, 38, 38);
    mixKnob.setBounds (353, 185, 36, 36);
    autoReleaseSwitch.setBounds (122, 165, 60, 15);
    autoGainSwitch.setBounds (267, 165, 60, 15);
}

juce::String VQMFXCompressorEditor::getParameterText (int k)
{
    const auto x = plainValue (k);
    switch (k)
    {
        // Threshold, makeup, input and output are shown in dB; attack and release in seconds;
        // ratio with one decimal, so 4 becomes "4.0:1"; mix as a dry/wet pair.
        case 0: case 5: case 9: case 10: return formatDecibels (x, -99.99f);
        case 1: case 2: return formatSeconds (x);
        case 3: return juce::String (x, 1) + ":1";
        case 6: return formatDryWet (x, "DRY: ", "WET: ");
        default: return VQMixerEffectEditor::getParameterText (k);
    }
}

int VQMFXCompressorEditor::getTooltipWidth (int k) const
{
    // The mix text carries two labelled parts and needs the wider tooltip.
    return k == 6 ? 115 : 60;
}

void VQMFXCompressorEditor::timerCallback()
{
    // The Auto switches are followed even when no delegate or effect is reachable.
    followAutoSwitch (releaseKnob, normalisedValue (7));
    followAutoSwitch (makeupKnob, normalisedValue (8));

    const auto access = accessEffect();
    if (compressorDelegate == nullptr || ! access)
        return;

    // A gain of 1 is 0 dB, the top of the graph.
    float input = 0, outputLeft = 0, outputRight = 0, gain = 1;
    compressorDelegate->readAndResetMeters (input, outputLeft, outputRight, gain);

    // The gain factor becomes the reduction line and the input peak the filled area, both in dB.
    timeline.push (VQMeters::peakToDecibels (gain), VQMeters::peakToDecibels (input));
    outputMeterLeft.showPeak (outputLeft);
    outputMeterRight.showPeak (outputRight);
}
