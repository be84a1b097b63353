#pragma once

#include "toolkit/VQButtons.h"
#include "toolkit/VQList.h"

class VQMixerEffectEditor;

// A choice host parameter shown as a text button that opens a list of the choices. Choice i of
// n stands for the normalised value i / (n - 1). The panel owns it, is its list's delegate and
// keeps it in step with the parameter from its timer.
class FXChoiceSelector
{
public:
    // Builds the list (rows in order, under the toolkit's dark look, the row text 15 px in)
    // and the button, whose click places the list at listBounds in the panel and shows it.
    void build (VQMixerEffectEditor& panel, VQList::Delegate* delegate, int parameterIndex,
                const juce::StringArray& choiceNames, juce::Image buttonImage, float buttonWidth,
                float buttonHeight, juce::Font buttonFont, juce::Rectangle<int> listBounds);

    // The choice a normalised value stands for: the nearest one, halves away from zero, within
    // the table whatever the value.
    int choiceForValue (float normalised) const noexcept;
    float valueForChoice (int choice) const noexcept;

    // The index of the list's first selected row, or -1.
    int selectedChoice() const;

    // Shows the choice of the parameter's current value on the button and in the list, when
    // it differs from the list's selection or when forced.
    void update (float normalised, bool force);

    // A row of this selector's list was picked: its index (rows made here carry no id of
    // their own) sets the parameter, the list hides and the display follows. False when the
    // list is another selector's.
    bool pick (VQMixerEffectEditor& panel, VQList* list, VQListItem* row);

    GenericList list;
    FXTextButton button;
    juce::StringArray names;
    int parameterIndex = -1;
};
