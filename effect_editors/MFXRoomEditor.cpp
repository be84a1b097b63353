/*
 * Builds the room panel: mix and stereo knobs on host parameters 0 and 1, and a one-column list of
 * the five rooms. The room is read from and written to the effect's room delegate. Both happen
 * only when accessEffect yields a true handle and a delegate was given.
 */
#include "effect_editors/MFXRoomEditor.h"

#include "dsp/DynamicAudioParameterFloat.h"
#include "toolkit/VQFormatters.h"

namespace
{
    const juce::Colour roomTrack (0xff4a495bu);
    // The look gives no mark colour, so room knobs draw no centre ring.
    const FXKnobLook roomKnobLook { 6.0f, juce::Colour (0xffffffffu), 2.5f, FXKnobLook::ArcStart::bottom, 66.0f, 6.0f, roomTrack, 5.0f };
}

FXRoomKnob::FXRoomKnob() : FXKnob<SlotBigKnob> (roomKnobLook) {}
FXRoomWidth::FXRoomWidth() : FXDelayWidth (roomTrack) {}

const char* const MFXRoomEditor::roomNames[5] = { "SMALL BOOTH", "LARGE BOOTH", "BRIGHT ROOM", "LARGE ROOM", "STUDIO" };

MFXRoomEditor::MFXRoomEditor (VQMixerEffect* effectToEdit, MFXRoomDelegate* delegateToUse)
    : VQMixerEffectEditor (effectToEdit), roomDelegate (delegateToUse)
{
    const auto size = MFXRoomEditor::getEditorSize();
    setSize (size.x, size.y);
}

void MFXRoomEditor::buildControls()
{
    backgroundImage = loadImage ("bg.png");
    const auto style = makeLabelStyle (juce::Colour (0xffe0e0e0u), "Fonts/Fredoka-Medium.ttf", 0.06f, 24.0f, 24.0f, 2);

    addKnob (mixKnob, 0, loadImage ("btn_knob.png"), "MIX", style.withOffset (0, -12));

    addKnob (stereoKnob, 1, loadImage ("btn_stereoknob.png"), "STEREO", style.withOffset (0, -2));

    // One column of 20-pixel rows with 10-pixel images, using the active and idle lit art.
    buildLitList<FXRoomListItem> (roomList, *this, this, 1, 20.0f, juce::StringArray (roomNames, 5),
                                  loadFont ("Fonts/RobotoCondensed-Regular.ttf", 10.0f, 0.06f), 10.0f,
                                  loadImage ("btn_button_active_default.png"), loadImage ("btn_button_inactive_default.png"));
    // access lives for the whole if statement, so the delegate is read while it is held; the
    // room's index selects its row.
    if (const auto access = accessEffect(); access && roomDelegate != nullptr)
        roomList.selectItem (roomDelegate->getRoomType());
    addAndMakeVisible (roomList);
}

void MFXRoomEditor::layoutControls()
{
    // Five rows of 20 with gaps of 10 need 140 pixels inside the list's 5-pixel inset: all five
    // rooms, "STUDIO" included, are reachable.
    roomList.setBounds (16, 12, 105, 150);
    mixKnob.setBounds (133, 87, 100, 100);
    stereoKnob.setBounds (183, 16, 50, 50);
}

juce::String MFXRoomEditor::getParameterText (int k)
{
    // Stereo comes from its normalised value: 0.25 passes 2 * 0.25 - 1 = -0.5 to formatPercent.
    if (k == 1)
        return formatPercent (2 * normalisedValue (k) - 1, false);
    return VQMixerEffectEditor::getParameterText (k);
}

juce::String MFXRoomEditor::getParameterName (int k)
{
    auto* p = getHostParameter (k);
    // The host parameter's name, up to 120 characters, or empty when there is no such parameter.
    return p != nullptr ? p->getName (120) : juce::String();
}

void MFXRoomEditor::listItemSelected (VQList*, VQListItem* row)
{
    // The row's index is the room type, in roomNames' order.
    if (const auto access = accessEffect(); access && row != nullptr && roomDelegate != nullptr)
        roomDelegate->setRoomType (row->index);
}
