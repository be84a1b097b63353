#pragma once

#include "presets/PMOverlays.h"
#include "presets/PMWidgets.h"
#include "processor/PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// What the dimming layer under the browser panel reports.
struct BackgroundPlateDelegate
{
    virtual ~BackgroundPlateDelegate() = default;
    virtual void backgroundClicked() = 0;
};

// The rules of the browser that need no component: which rows offer delete, when Save may
// overwrite the current preset.
namespace presetrules
{
// Delete is offered only for user presets lying directly in the "User Presets" folder; factory
// presets and the presets of the user's sub-folders are kept.
bool isDeletable (const PresetEntry& entry);
// Save overwrites the current preset's own file, so it needs a stored user preset.
bool canSaveOver (const PresetEntry& current);
}

// The preset bar and the browser panel over the editor: categories on the left, the presets of
// one category on the right, a header row (Save, Save As, Import, Export) and two overlays (the
// Save As name entry and the delete confirmation). It reads and selects through the preset store
// and leaves loading, state capture, import, export and deleting to its delegate (the
// controller); it never touches the processor. A save is for the kit the browser was opened on:
// after a load replaced it, the save is refused and told. Message thread only.
//
// The editor adds the bar to itself and places it; the panel and its dimming layer are children
// of the editor only while the browser is open.
class PresetManagerView : public juce::Component,
                          public PMRevealButton::Delegate,
                          public BackgroundPlateDelegate,
                          public PMList::Delegate,
                          public PMPanel::Delegate,
                          public PMSaveAs::Delegate,
                          public PMModalDialogue::Delegate
{
public:
    static constexpr int categoryListId = 0;
    static constexpr int presetListId = 1;
    static constexpr int panelWidth = 530, panelHeight = 428;

    struct Delegate
    {
        virtual ~Delegate() = default;
        // Loads that preset into the processor; false (processor untouched) when it cannot be read.
        virtual bool loadPreset (int category, int index) = 0;
        // The processor's state written as a preset; null when none can be had.
        virtual std::unique_ptr<juce::MemoryBlock> createStateBlock() = 0;
        virtual void importPreset() = 0;
        virtual void exportPreset() = 0;
        virtual void deletePreset (int category, int index) = 0;
        // A save into the store failed: the editor alerts the user.
        virtual void saveFailed (const juce::String& presetName) = 0;
        // The kit the browser opens on, as a stamp that a later load changes; and the gate of an
        // action taken on that kit: true, having told the user that `title`'s action was not
        // done, when a load has replaced the kit since the stamp was taken.
        virtual uint32_t getKitStamp() { return 0; }
        virtual bool refuseForReplacedKit (uint32_t stamp, const juce::String& title)
        {
            juce::ignoreUnused (stamp, title);
            return false;
        }
    };

    static constexpr const char* notSavedTitle = "**Preset not saved**";

    // The dimming layer: black at 60 %, closes the browser when pressed.
    class Background : public juce::Component
    {
    public:
        explicit Background (BackgroundPlateDelegate* d) : delegate (d) {}
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0x99000000)); }
        void mouseDown (const juce::MouseEvent&) override
        {
            if (delegate != nullptr)
                delegate->backgroundClicked();
        }

    private:
        BackgroundPlateDelegate* delegate;
    };

    // Where the editor puts the bar and the panel.
    static juce::Rectangle<int> barBounds() { return { 422, 3, 241, 17 }; }
    static juce::Rectangle<int> panelBounds (int editorWidth) { return { editorWidth - 742, 16, panelWidth, panelHeight }; }

    PresetManagerView (PresetStore* store, juce::Component* parent, Delegate* delegate, const PMRevealButton::Style& barStyle);
    ~PresetManagerView() override;

    // Fills the preset list with category c (an empty list for a category that does not exist).
    void showCategory (int c);
    // Shows the entry on the bar and updates the arrows and the Save button.
    void showPresetName (const PresetEntry& entry);
    // The store's current preset on the bar; no preset row selected.
    void refresh();
    // Rebuilds the category list after the store has rescanned.
    void reloadCategories (const PresetEntry& entry);

    bool isOpen() const { return getParentComponent() != nullptr; }
    int getShownCategory() const noexcept { return shownCategory; }
    // The kit stamp the browser took when it last opened: Save, Save As, Import and Export act
    // only on that kit.
    uint32_t getBrowsedKit() const noexcept { return browsedKit; }
    // A load replaced the kit: closes the browser. Returns what it held that was waiting for the
    // user, as the user knows it ("Save as", the question "Delete preset?", "the preset
    // browser"); empty when it was closed.
    juce::String closeForLoad();

    PMRevealButton& getBar() noexcept { return bar; }
    PMList& getCategoryList() noexcept { return categoryList; }
    PMList& getPresetList() noexcept { return presetList; }
    PMScrollableList& getCategoryViewport() noexcept { return categoryViewport; }
    PMScrollableList& getPresetViewport() noexcept { return presetViewport; }
    PMPanel& getPanel() noexcept { return panel; }
    PMSaveAs& getSaveAs() noexcept { return saveAs; }
    PMModalDialogue& getDialogue() noexcept { return dialogue; }
    Background& getBackground() noexcept { return background; }

    // juce::Component
    void paint (juce::Graphics&) override;
    void resized() override;
    bool hitTest (int x, int y) override;

    // PMRevealButton::Delegate
    void openBrowser() override;
    void nextPreset() override;
    void previousPreset() override;
    bool hasNextPreset() override;
    bool hasPreviousPreset() override;

    // BackgroundPlateDelegate: closes the browser (also after a preset was loaded).
    void backgroundClicked() override;

    // PMList::Delegate
    void rowSelected (int listId, int row) override;
    void deleteRequested (int listId, int row) override;

    // PMPanel::Delegate
    void saveAsClicked() override;
    void saveClicked() override;
    void importClicked() override;
    void exportClicked() override;

    // PMSaveAs::Delegate
    bool presetNameExists (int category, const juce::String& name) override;
    void closeSaveAs() override;
    void savePreset (int category, const juce::String& name, juce::MemoryBlock& state) override;

    // PMModalDialogue::Delegate
    void dialogueClosed (int id, int button, int category, int row) override;

private:
    void fillCategoryList();
    void step (int direction);
    // The store's current preset, selected in the preset list when it belongs to the shown category.
    void selectCurrentRow();

    PMModalDialogue dialogue;
    PMSaveAs saveAs;
    Delegate* delegate;
    PMRevealButton bar;
    Background background;
    PMScrollableList categoryViewport, presetViewport;
    PMList categoryList, presetList;
    PMPanel panel;
    int shownCategory = -1;
    uint32_t browsedKit = 0;
    PresetStore* store;
    juce::Component* parent;
    juce::Image categoryCaption, presetCaption;
    std::array<juce::Image, 9> frame; // top-left clockwise to left, then the centre

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerView)
};
