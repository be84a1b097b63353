/*
 * Builds the reverb panel: a big decay knob, three small knobs sharing one image, and a type
 * selector whose choices come from the reverb's descriptor for parameter 4. A forced update shows
 * the type at once. A 33 ms timer then keeps the selector in step with the parameter, and the
 * destructor stops that timer.
 */
#include "effect_editors/MFXReverbEditor.h"

#include "dsp/MFXReverb.h"
#include "toolkit/VQFormatters.h"

namespace
{
    const FXKnobLook bigLook { 6.0f, juce::Colour (0xff1cd5fau), 2.5f, FXKnobLook::ArcStart::bottom, 76.0f,
                               6.0f, juce::Colour (0xff18414eu), 5.0f };
    const FXKnobLook smallLook { 4.0f, juce::Colour (0xffffffffu), 1.5f, FXKnobLook::ArcStart::bottom, 32.0f,
                                 4.0f, juce::Colour (0xff1c364au), 3.0f };
    // Host parameter index of the reverb type, shared by the descriptor lookup and the selector.
    constexpr int typeParameter = 4;

    juce::StringArray reverbTypeNames()
    {
        juce::StringArray names;
        // Walks the null-terminated array of choice names; a null array gives an empty list.
        for (auto n = MFXReverb::parameterDescriptors[typeParameter].choiceNames; n != nullptr && *n != nullptr; ++n)
            names.add (*n);
        return names;
    }
}

FXDReverbBigKnob::FXDReverbBigKnob() : FXKnob<SlotBigKnob> (bigLook) {}
FXDReverbSmallKnob::FXDReverbSmallKnob() : FXKnob<SlotSmallKnob> (smallLook) {}

MFXReverbEditor::MFXReverbEditor (VQMixerEffect* effectToEdit) : VQMixerEffectEditor (effectToEdit)
{
    const auto size = MFXReverbEditor::getEditorSize();
    setSize (size.x, size.y);
}

MFXReverbEditor::~MFXReverbEditor()
{
    stopTimer();
}

void MFXReverbEditor::buildControls()
{
    backgroundImage = loadImage ("bg.png");
    const auto style = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/Fredoka-Medium.ttf", 0.06f, 24.0f, 28.0f, 2);

    // Host parameters 0 to 3 are decay, width, ER/LR and dry/wet. The decay label sits higher and
    // the small knobs' labels lower.
    addKnob (decayKnob, 0, loadImage ("btn_bigknob.png"), "DECAY", style.withOffset (0, -14));

    const auto smallImage = loadImage ("btn_smallknob.png");
    const struct { FXDReverbSmallKnob& knob; int index; const char* label; } knobs[] = {
        { widthKnob, 1, "WIDTH" }, { erLrKnob, 2, "ER/LR" }, { dryWetKnob, 3, "DRY/WET" },
    };
    for (const auto& k : knobs)
    {
        addKnob (k.knob, k.index, smallImage, k.label, style.withOffset (0, 3));
    }

    // The list opens 2 pixels below the 130 x 18 button at 257, 30, at the button's width.
    typeSelector.build (*this, this, typeParameter, reverbTypeNames(), loadImage ("bg_type-window.png"), 130, 18,
                        loadFont ("Fonts/RobotoCondensed-Regular.ttf", 12.0f, 0.02f), { 257, 50, 130, 150 });
    typeSelector.button.icon = loadImage ("btn_dropdown.png");
    updateTypeDisplay (true);
    addAndMakeVisible (typeSelector.button);

    startTimer (33);
}

void MFXReverbEditor::layoutControls()
{
    decayKnob.setBounds (30, 30, 117, 117);
    widthKnob.setBounds (177, 67, 50, 50);
    erLrKnob.setBounds (257, 67, 50, 50);
    dryWetKnob.setBounds (337, 67, 50, 50);
    typeSelector.button.setBounds (257, 30, 130, 18);
}

juce::String MFXReverbEditor::getParameterText (int k)
{
    // Only decay is shown in seconds; its tooltip is also wider and 2 pixels lower.
    if (k == 0)
        return formatSeconds (plainValue (k));
    return VQMixerEffectEditor::getParameterText (k);
}

int MFXReverbEditor::getTooltipWidth (int k) const
{
    return k == 0 ? 63 : 50;
}

juce::Point<float> MFXReverbEditor::getTooltipOffset (int k) const
{
    return k == 0 ? juce::Point<float> (0.0f, 2.0f) : juce::Point<float>();
}

void MFXReverbEditor::listItemSelected (VQList* list, VQListItem* row)
{
    // The type list is the only list here, and pick ignores any other.
    typeSelector.pick (*this, list, row);
}

void MFXReverbEditor::updateTypeDisplay (bool force)
{
    typeSelector.update (normalisedValue (typeParameter), force);
}

void MFXReverbEditor::timerCallback()
{
    updateTypeDisplay (false);
}
