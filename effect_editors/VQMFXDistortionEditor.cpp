/*
 * Builds the distortion panel, which has an amount knob on parameter 0 and a list of eight
 * distortion types. The type is not a parameter. buildControls selects the row the delegate
 * reports, and listItemSelected writes the chosen row's index back through the delegate. Both
 * steps happen only inside an access to the effect and only when a delegate is present.
 */
#include "effect_editors/VQMFXDistortionEditor.h"

namespace
{
    const FXKnobLook distKnobLook { 6.0f, juce::Colour (0xffffffffu), 2.5f, FXKnobLook::ArcStart::bottom, 56.0f,
                                    6.0f, juce::Colour (0xff652f2au), 5.0f };
}

FXDistKnob::FXDistKnob() : FXKnob<SlotBigKnob> (distKnobLook) {}

const char* const VQMFXDistortionEditor::typeNames[8] = {
    "BASS SAT", "BASS DIST", "MID SAT", "MID DIST", "TREBLE SAT", "TREBLE DIST", "FULLBAND SAT", "FULLBAND DIST",
};

VQMFXDistortionEditor::VQMFXDistortionEditor (VQMixerEffect* effectToEdit, VQMFXDistortionDelegate* delegateToUse)
    : VQMixerEffectEditor (effectToEdit), distortionDelegate (delegateToUse)
{
    // Set in the constructor, before buildControls adds the knob.
    amountKnob.wheelToKnob = true;
    const auto size = VQMFXDistortionEditor::getEditorSize();
    setSize (size.x, size.y);
}

void VQMFXDistortionEditor::buildControls()
{
    backgroundImage = loadImage ("bg_combined.png");

    addKnob (amountKnob, 0, loadImage ("knob.png"), "AMOUNT",
             makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/Fredoka-Medium.ttf", 0.06f, 24.0f, 24.0f, 2, { 0, -8 }));

    // The rows are built from typeNames in their listed order.
    buildLitList<FXDistLiteItem> (typeList, *this, this, 2, 19.0f, juce::StringArray (typeNames, 8),
                                  loadFont ("Fonts/RobotoCondensed-Regular.ttf", 10.5f, 0.06f), 0.0f,
                                  loadImage ("btn_active.png"), loadImage ("btn_default.png"));
    addAndMakeVisible (typeList);

    // Shows the type currently held by the effect as the selected row.
    if (const auto access = accessEffect(); access && distortionDelegate != nullptr)
        typeList.selectItem (distortionDelegate->getDistortionType());
}

void VQMFXDistortionEditor::layoutControls()
{
    typeList.setBounds (20, 8, 210, 120);
    amountKnob.setBounds (138, 143, 86, 86);
}

void VQMFXDistortionEditor::listItemSelected (VQList*, VQListItem* row)
{
    // A null row or an unreachable effect changes nothing.
    if (const auto access = accessEffect(); access && row != nullptr && distortionDelegate != nullptr)
        distortionDelegate->setDistortionType (row->index);
}
