/*
 * Binds one choice parameter of an effect panel to a button and a pop-up list. build fills the
 * list with the names and makes the button show it at the given bounds. pick writes the chosen
 * row's value through the panel, then update matches the button text and list selection to the
 * parameter. Choices map evenly onto 0..1.
 */
#include "effect_editors/FXChoiceSelector.h"

#include <cmath>

#include "effect_editors/VQMixerEffectEditor.h"

void FXChoiceSelector::build (VQMixerEffectEditor& panel, VQList::Delegate* delegate, int index,
                              const juce::StringArray& choiceNames, juce::Image buttonImage, float buttonWidth,
                              float buttonHeight, juce::Font buttonFont, juce::Rectangle<int> listBounds)
{
    parameterIndex = index;
    names = choiceNames;

    // Rows load their font through the panel at 14 px, and their text is moved 15 px right.
    auto rowStyle = GenericList::makeItemStyle ([&panel] (const juce::String& name)
                                                { return panel.loadFont (name.toRawUTF8(), 14.0f, 0.0f); });
    rowStyle.textStyle.offset.x = 15.0f;
    list.applyStyle (GenericList::defaultStyle(), &panel, delegate);
    for (const auto& name : names)
        list.addItem (new VQListItem (name, rowStyle, -1));
    list.updateContent();

    button.setImages (buttonImage, buttonWidth, buttonHeight);
    button.setFont (buttonFont);
    button.onClick = [this, listBounds] (VQButton*)
    {
        list.setBounds (listBounds);
        list.show();
    };
}

int FXChoiceSelector::choiceForValue (float normalised) const noexcept
{
    const int last = juce::jmax (0, names.size() - 1);
    const auto v = std::isnan (normalised) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalised);
    // With five names, last is 4, and 0.6 gives lround(2.4) = 2. NaN reads as 0, and an empty list
    // gives last 0.
    return juce::jlimit (0, last, (int) std::lround (v * (float) last));
}

float FXChoiceSelector::valueForChoice (int choice) const noexcept
{
    const int last = names.size() - 1;
    // The inverse of choiceForValue: choice 2 of 5 maps to 0.5, and a single choice or an empty
    // list maps to 0.
    return last > 0 ? (float) choice / (float) last : 0.0f;
}

int FXChoiceSelector::selectedChoice() const
{
    for (int i = 0; i < list.getNumItems(); ++i)
        if (list.getItem (i)->selected)
            return list.getItem (i)->index;
    return -1;
}

void FXChoiceSelector::update (float normalised, bool force)
{
    const int choice = choiceForValue (normalised);
    // force bypasses the unchanged-choice shortcut, so the text and selection are rewritten even
    // when they already match.
    if (choice == selectedChoice() && ! force)
        return;
    button.setText (names[choice]);
    list.selectItem (choice);
}

bool FXChoiceSelector::pick (VQMixerEffectEditor& panel, VQList* picked, VQListItem* row)
{
    // Returns false for another list or no row, so the caller can offer the pick elsewhere.
    if (picked != &list || row == nullptr)
        return false;
    panel.setParameterFromPick (parameterIndex, valueForChoice (row->index));
    list.hide();
    // Rereads the parameter instead of using the picked row, so the button shows the value the
    // parameter holds after the set.
    update (panel.normalisedValue (parameterIndex), true);
    return true;
}
