/*
 * Builds and runs the delay panel. buildControls creates the knobs, the sync and filter switches
 * and the note and modifier selectors, each bound to a host parameter index from the Parameter
 * enum. It then runs timerCallback once and starts a 33 ms timer. Each tick reads the note
 * parameters back into the selectors. From the sync parameter, it makes either the time knob or
 * the two note buttons clickable at full strength and dims the others. The destructor stops the
 * timer.
 */
#include "effect_editors/MFXDelayEditor.h"

#include "toolkit/VQFormatters.h"

namespace
{
    const juce::Colour delayTrack (0xff012920u);
    const FXKnobLook bigLook { 4.0f, juce::Colour (0xffffca68u), 2.5f, FXKnobLook::ArcStart::bottom, 64.0f, 4.0f, delayTrack, 5.0f };
    const FXKnobLook mixLook { 4.0f, juce::Colour (0xffffffffu), 2.5f, FXKnobLook::ArcStart::bottom, 50.0f, 4.0f, delayTrack, 5.0f };
    const FXKnobLook smallLook { 4.0f, juce::Colour (0xffffffffu), 2.0f, FXKnobLook::ArcStart::bottom, 34.0f, 4.0f, delayTrack, 4.0f };

    // The width look takes its track colour as an argument, so the room panel can reuse it on its
    // own track.
    FXKnobLook widthLook (juce::Colour track)
    {
        return { 4.0f, juce::Colour (0xff90ed90u), 2.0f, FXKnobLook::ArcStart::width, 34.0f, 4.0f, track, 4.0f };
    }

    enum Parameter { timeRow = 0, noteRow = 1, modifierRow = 2, syncRow = 3, feedbackRow = 4, filterTypeRow = 5,
                     frequencyRow = 6, mixRow = 7, stereoRow = 8 };

    // A dead control ignores the mouse, for itself and its children, and shows at half alpha.
    void setLive (juce::Component& c, bool live)
    {
        c.setInterceptsMouseClicks (live, live);
        c.setAlpha (live ? 1.0f : 0.5f);
    }
}

FXDelayBigKnob::FXDelayBigKnob() : FXKnob<SlotBigKnob> (bigLook) {}
FXDelayMixKnob::FXDelayMixKnob() : FXKnob<SlotBigKnob> (mixLook) {}
FXDelaySmallKnob::FXDelaySmallKnob() : FXKnob<SlotBigKnob> (smallLook) {}
FXDelayWidth::FXDelayWidth() : FXDelayWidth (delayTrack) {}
FXDelayWidth::FXDelayWidth (juce::Colour track) : FXKnob<VQImageKnob> (widthLook (track)) {}

void FXDelayBigKnobHiRes::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    // lastMouse is replaced on each event, so every step is the movement since the previous drag
    // event; dragging down lowers the value.
    auto step = (e.position.y - (float) lastMouse.y) * dragSensitivity;
    // Alt scales the step by a tenth of the value, plus 0.001 so it never reaches zero: at 0.5 the
    // step shrinks to about 5 %, near 0 to 0.01 %.
    if (e.mods.isAltDown())
        step *= (value + 0.001f) * 0.1f;
    lastMouse = e.getPosition();
    // Divided by the height, but by at least 60: a 100-pixel knob dragged 10 pixels down with
    // dragSensitivity 1 loses 0.1, or about 0.005 with Alt at value 0.5.
    value = juce::jlimit (0.0f, 1.0f, value - step / (float) juce::jmax (60, getHeight()));
    notifyValueChanged();
    repaint();
}

void FXDelayOnOff::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The 8 x 8 handle sits 9 pixels right of centre for on and 9 pixels left for off.
    const auto knobAt = [w, h] (bool onSide) { return juce::Rectangle<float> (w / 2 - 4 + (onSide ? 9.0f : -9.0f), h / 2 - 4, 8, 8); };
    const bool isOn = value >= 0.5f;

    if (trackImage.isValid())
        g.drawImage (trackImage, { w / 2 - 15.5f, h / 2 - 6.5f, 31.0f, 13.0f }, juce::RectanglePlacement::stretchToFit);
    if (! knobImage.isValid())
        return;
    g.drawImage (knobImage, knobAt (isOn), juce::RectanglePlacement::stretchToFit);
    // While pressed, a half-opaque handle previews the other side.
    if (pressed)
    {
        g.setOpacity (0.5f);
        g.drawImage (knobImage, knobAt (! isOn), juce::RectanglePlacement::stretchToFit);
        g.setOpacity (1.0f);
    }
}

void FXDelayOnOff::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin)
{
    g.setFont (captionFont.withHeight (19.0f));
    g.setColour (juce::Colour (0xffe0e0e0u));
    // The off caption is right-aligned in a box from 4 to 38 pixels in. The on caption is
    // left-aligned in a box ending 2 pixels short of the right edge. Both are raised a pixel.
    g.drawText (offCaption, juce::Rectangle<float> (origin.x + 4, origin.y - 1, 34, bounds.getHeight()),
                juce::Justification::centredRight, false);
    g.drawText (onCaption, juce::Rectangle<float> (origin.x + bounds.getWidth() - 36, origin.y - 1, 34, bounds.getHeight()),
                juce::Justification::centredLeft, false);
}

//==============================================================================
const char* const MFXDelayEditor::noteNames[4] = { "1/4", "1/8", "1/16", "1/32" };
const char* const MFXDelayEditor::modifierNames[3] = { "None", "Dotted", "Tuplet" };

MFXDelayEditor::MFXDelayEditor (VQMixerEffect* effectToEdit) : VQMixerEffectEditor (effectToEdit)
{
    const auto size = MFXDelayEditor::getEditorSize();
    setSize (size.x, size.y);
}

MFXDelayEditor::~MFXDelayEditor()
{
    stopTimer();
}

void MFXDelayEditor::buildControls()
{
    backgroundImage = loadImage ("bg.png");
    const auto large = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/Fredoka-Medium.ttf", 0.06f, 24.0f, 28.0f, 2, { 0, -10 });
    const auto small = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/RobotoCondensed-Regular.ttf", 0.04f, 21.0f, 21.0f, 2);

    // Knobs flagged big take the large label style; the frequency knob takes the small one.
    const struct { VQImageKnob& knob; int index; const char* image; const char* label; bool big; } knobs[] = {
        { timeKnob, timeRow, "btn_bigknob.png", "TIME", true },
        { feedbackKnob, feedbackRow, "btn_bigknob.png", "FEEDBACK", true },
        { freqKnob, frequencyRow, "btn_freqknob.png", "FREQ", false },
        { dryWetKnob, mixRow, "btn_drywet.png", "DRY/WET", true },
    };
    for (const auto& k : knobs)
    {
        addKnob (k.knob, k.index, loadImage (k.image), k.label, k.big ? large : small);
    }

    const auto switchFont = loadFont ("Fonts/RobotoCondensed-Regular.ttf", 24.0f, 0.04f);
    const auto track = loadImage ("bg_switch.png"), handle = loadImage ("btn_switch.png");
    for (auto* s : { &filterTypeSwitch, &syncSwitch })
    {
        // Each switch binds to its own parameter and caption; only the filter switch gets the LP
        // and HP captions below.
        s->setup (s == &syncSwitch ? syncRow : filterTypeRow, this, {}, {}, {});
        s->setImages (track, handle, switchFont);
        s->setBackgroundContent ({}, s == &syncSwitch ? "TEMPO SYNC" : "FILTER", small.withOffset (0, 4));
        addAndMakeVisible (*s);
    }
    filterTypeSwitch.offCaption = "LP";
    filterTypeSwitch.onCaption = "HP";

    const auto buttonFont = loadFont ("Fonts/RobotoCondensed-Regular.ttf", 12.0f, 0.02f);
    noteSelector.build (*this, this, noteRow, juce::StringArray (noteNames, 4), loadImage ("bg_note_small.png"), 31, 18,
                        buttonFont, { 25, 82, 58, 108 });
    modifierSelector.build (*this, this, modifierRow, juce::StringArray (modifierNames, 3), loadImage ("bg_note_big.png"), 47, 18,
                            buttonFont, { 63, 106, 70, 84 });
    // Forced, so that the buttons show the current choices at once, whatever the lists start with
    // as their selection.
    updateNoteDisplay (true);
    addAndMakeVisible (noteSelector.button);
    addAndMakeVisible (modifierSelector.button);

    addKnob (stereoKnob, stereoRow, loadImage ("btn_freqknob.png"), "STEREO", small);

    // Runs once before the timer starts, so the live and dimmed controls are right from the first
    // paint.
    timerCallback();
    startTimer (33);
}

void MFXDelayEditor::layoutControls()
{
    const int w = getWidth();
    timeKnob.setBounds (30, 22, 100, 100);
    feedbackKnob.setBounds (214, 22, 100, 100);
    freqKnob.setBounds (146, 46, 50, 50);
    filterTypeSwitch.setBounds (133, 116, 75, 20);
    stereoKnob.setBounds (w / 2 - 25, 166, 50, 50);
    dryWetKnob.setBounds (229, 144, 74, 74);
    syncSwitch.setBounds (42, 140, 75, 20);
    // These match the button sizes passed to build; the NOTE VALUE caption spans x 38 to 121,
    // under both buttons.
    noteSelector.button.setBounds (38, 192, 31, 18);
    modifierSelector.button.setBounds (74, 192, 47, 18);
}

void MFXDelayEditor::paintBackground (juce::Graphics& g, float width, float height)
{
    drawPanelArt (g, backgroundImage, width, height);
    g.setColour (juce::Colour (0xffe0e0e0u));
    g.setFont (loadFont ("Fonts/RobotoCondensed-Regular.ttf", 10.5f, 0.04f));
    g.drawText ("NOTE VALUE", juce::Rectangle<float> (38, 215, 83, 12), juce::Justification::centred, false);
}

juce::String MFXDelayEditor::getParameterText (int k)
{
    switch (k)
    {
        case timeRow: return formatSeconds (plainValue (k));
        // choiceForValue stays inside the table, so indexing names needs no range check.
        case noteRow: return noteSelector.names[noteSelector.choiceForValue (normalisedValue (k))];
        case modifierRow: return modifierSelector.names[modifierSelector.choiceForValue (normalisedValue (k))];
        case frequencyRow: return formatFrequency (plainValue (k));
        // Stereo spans -1..1: a plain value of 0.75 passes 2 * 0.75 - 1 = 0.5 to formatPercent.
        case stereoRow: return formatPercent (2 * plainValue (k) - 1, false);
        default: return VQMixerEffectEditor::getParameterText (k);
    }
}

float MFXDelayEditor::getDefaultValue (int k)
{
    // Feedback keeps the base class's default; every other parameter resets to 0.5.
    return k == feedbackRow ? VQMixerEffectEditor::getDefaultValue (k) : 0.5f;
}

int MFXDelayEditor::getTooltipWidth (int k) const
{
    switch (k)
    {
        case timeRow: return 75;
        case frequencyRow: return 60;
        case stereoRow: return 56;
        default: return 50;
    }
}

void MFXDelayEditor::listItemSelected (VQList* list, VQListItem* row)
{
    // pick returns false for a list that is not its own, so the modifier selector gets the rows
    // the note selector turns down.
    if (! noteSelector.pick (*this, list, row))
        modifierSelector.pick (*this, list, row);
}

void MFXDelayEditor::updateNoteDisplay (bool force)
{
    noteSelector.update (normalisedValue (noteRow), force);
    modifierSelector.update (normalisedValue (modifierRow), force);
}

void MFXDelayEditor::timerCallback()
{
    updateNoteDisplay (false);
    // Sync on makes the note buttons live and the time knob dead; sync off does the reverse.
    const bool synced = normalisedValue (syncRow) >= 0.5f;
    setLive (timeKnob, ! synced);
    setLive (noteSelector.button, synced);
    setLive (modifierSelector.button, synced);
}
