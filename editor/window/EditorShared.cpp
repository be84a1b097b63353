/*
 * Shared helpers for the editor's views. The question options are built here. Note names and slot
 * colours are derived here. A set of free functions reaches the editor's EditorBase from any
 * component and is null-tolerant, so a view tested without an editor acts as if no load ever runs.
 * ModelAtRest holds the model around an edit and refuses when a load has replaced the kit since
 * the stamp it was given. The load messages are composed here too.
 */
#include "editor/window/EditorShared.h"

#include "editor/window/EditorBase.h"
#include "resources/AssetManifest.h"
#include "toolkit/VQAlertQueue.h"

namespace
{
std::vector<VQDialog::Option> optionsOf (std::initializer_list<const char*> texts)
{
    // Each option's id is its place in the list, so an answer's id indexes the texts in the order
    // given.
    std::vector<VQDialog::Option> options;
    for (auto* text : texts)
        options.emplace_back ((int) options.size(), text);
    return options;
}
}

std::vector<VQDialog::Option> importQuestionOptions() { return optionsOf ({ "Automatically", "One slot per file", "All files in one slot", "Cancel" }); }
std::vector<VQDialog::Option> replaceTriggerOptions() { return optionsOf ({ "Replace", "Cancel" }); }
std::vector<VQDialog::Option> overwriteFileOptions() { return optionsOf ({ "Yes", "Cancel" }); }
std::vector<VQDialog::Option> deleteFileOptions() { return optionsOf ({ "Yes", "Cancel" }); }
std::vector<VQDialog::Option> removeSlotOptions() { return optionsOf ({ "Yes", "No" }); }
std::vector<VQDialog::Option> removeTriggersOptions() { return optionsOf ({ "Yes", "No", "Cancel" }); }
std::vector<VQDialog::Option> removeSoundOptions() { return optionsOf ({ "Yes", "Yes (Don't ask again)", "Cancel" }); }

juce::String getNoteName (int note)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int octave = note / 12 - 1;
    // The double modulo keeps the index within 0..11 for negative notes as well. For 61 it gives
    // 1, "C#".
    const auto* name = names[((note % 12) + 12) % 12];
    juce::String text (name);
    if (text.length() == 1 && octave >= 0)
        text << ' ';
    return text + juce::String (octave);
}

EditorBase* editorBaseOf (juce::Component* editor)
{
    // A null or foreign component casts to null, which every helper below treats as "no editor".
    return dynamic_cast<EditorBase*> (editor);
}

bool modelLoading (juce::Component* editor)
{
    auto* base = editorBaseOf (editor);
    return base != nullptr && base->isLoading();
}

uint32_t kitStamp (juce::Component* editor)
{
    auto* base = editorBaseOf (editor);
    return base != nullptr ? base->getShownKit() : 0;
}

uint32_t gestureKit (juce::Component* editor)
{
    auto* base = editorBaseOf (editor);
    return base != nullptr ? base->getGestureKit() : 0;
}

bool kitReplaced (juce::Component* editor, uint32_t stamp)
{
    auto* base = editorBaseOf (editor);
    // A load that began and ended since the stamp leaves isLoading false but the count changed, so
    // both are checked.
    return base != nullptr && (base->isLoading() || base->getLoadsBegun() != stamp);
}

void tellKitReplaced (juce::Component* editor, const juce::String& title)
{
    if (auto* base = editorBaseOf (editor))
        if (auto* alerts = base->getAlerts())
            alerts->alert (title, kitReplacedMessage);
}

bool refusedForReplacedKit (juce::Component* editor, uint32_t stamp, const juce::String& title)
{
    if (! kitReplaced (editor, stamp))
        return false;
    tellKitReplaced (editor, title);
    return true;
}

ModelAtRest::ModelAtRest (juce::Component* editor)
    : base (editorBaseOf (editor))
{
    // Without an editor, or when the hold succeeds, the model counts as at rest. A refused hold
    // sets held false, so the destructor releases nothing it did not take.
    held = base != nullptr && base->holdModelAtRest();
    atRest = base == nullptr || held;
}

ModelAtRest::ModelAtRest (juce::Component* editor, uint32_t kit, const juce::String& refusedTitle)
    : ModelAtRest (editor)
{
    if (base == nullptr)
        return;
    // Checked inside the hold: a load that began and ended since the stamp leaves no flag, only
    // its count, and none can begin now until the hold ends.
    if (atRest && base->getLoadsBegun() == kit)
        return;
    atRest = false;
    if (refusedTitle.isNotEmpty())
        tellKitReplaced (editor, refusedTitle);
}

ModelAtRest::~ModelAtRest()
{
    // Only a hold that was taken is released, which keeps nested holds balanced.
    if (held)
        base->releaseModel();
}

AssetArchive* assetsOf (juce::Component* editor)
{
    auto* base = editorBaseOf (editor);
    return base != nullptr ? base->getAssets() : nullptr;
}

juce::String slotColourImageName (int slot)
{
    // The art tool draws the dots under these names; one table serves both.
    return assets::slotColourDotName (((slot % 15) + 15) % 15);
}

juce::Colour slotColour (int slot)
{
    // The same wrap as the dot name, for negative slots too: slot 17 and slot 2 share colour 2.
    return juce::Colour (assets::slotColours[(size_t) (((slot % 15) + 15) % 15)]);
}

juce::String closedByLoadMessage (const juce::StringArray& closed)
{
    juce::String names;
    for (int i = 0; i < closed.size(); ++i)
        names << (i == 0 ? "" : i == closed.size() - 1 ? " and " : ", ") << closed[i];
    return "A preset was opened meanwhile and replaced the kit, so " + names + (closed.size() == 1 ? " was closed." : " were closed.");
}

juce::String questionName (const juce::String& title)
{
    // The editor's titles are bold and nothing else.
    return "the question \"" + title.removeCharacters ("*") + "\"";
}

void keepShowing (VQSwitchButton& s, bool on)
{
    // The field is set directly and the switch repainted, only to show the kit's value again after
    // a refused edit.
    s.on = on;
    s.repaint();
}
