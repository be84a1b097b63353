#pragma once

#include "presets/PresetFileChooser.h"
#include "presets/PresetManagerView.h"
#include "processor/PresetStore.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQAnswerGate.h"

#include <memory>

// A notification that makes the preset manager rescan or load a preset handed over as text.
struct PresetChangeObserver
{
    struct Delegate
    {
        virtual ~Delegate() = default;
        // "p": rescan every folder; "r": re-read the "User Presets" root; anything else: a whole
        // preset file in standard Base64. Message thread only.
        virtual void presetsChanged (const char* message) = 0;
    };
};

// Moves presets between the browser, the preset store and the processor. It reaches the
// processor only through its PresetDataProvider (the editor, with the processor's state writer
// and reader, preset flag set), the preset files through the store, and the user's files through
// a PresetFileChooser. It owns the browser view. Message thread only.
//
// The editor's part: it implements PresetDataProvider (getState: the processor's state writer
// with the preset flag; setState: its state reader with the preset flag) and PresetAlertSink (its
// alert queue), keeps the controller as a member, adds getBar() to itself at
// PresetManagerView::barBounds(), gives the view PresetManagerView::panelBounds (its width) and
// calls showCurrentCategory at the end of its constructor and after every state load. A loaded
// preset closes the browser here; presetLoaded needs to do nothing more.
// The preset bar's look in the editor: its plate, arrows and font from the asset archive.
PMRevealButton::Style presetBarStyle (AssetArchive& archive);

class PresetManagerController : public PresetManagerView::Delegate,
                                public PresetChangeObserver::Delegate
{
public:
    class PresetDataProvider
    {
    public:
        virtual ~PresetDataProvider() = default;
        // The processor state written as a preset.
        virtual std::unique_ptr<juce::MemoryBlock> getState() = 0;
        // Restores the processor from a preset body; false when the processor refused it (a
        // newer version, a damaged body) and stays as it was. name: the preset's, for the alert.
        virtual bool setState (const void* data, size_t size, const juce::String& name) = 0;
        // The component the browser opens over (the editor).
        virtual juce::Component* getHostComponent() = 0;
        // The component dialogs are parented on (the editor).
        virtual juce::Component* getDialogueComponent() = 0;
        // A stored preset was loaded: the juce::String::hashCode values of its category and name.
        virtual void presetLoaded (int categoryNameHash, int presetNameHash) { juce::ignoreUnused (categoryNameHash, presetNameHash); }
        virtual bool isPresetEditingAllowed() { return true; }
        // See PresetManagerView::Delegate.
        virtual uint32_t getKitStamp() { return 0; }
        virtual bool refuseForReplacedKit (uint32_t stamp, const juce::String& title)
        {
            juce::ignoreUnused (stamp, title);
            return false;
        }
    };

    static constexpr const char* importTitle = "Import Preset";
    static constexpr const char* exportTitle = "Export Preset";
    // Every title the preset manager's chooser is asked under.
    static constexpr const char* chooserTitles[] { importTitle, exportTitle };
    static constexpr const char* importedName = "** Imported **";
    static constexpr const char* notImportedTitle = "**Preset not imported**";
    static constexpr const char* damagedTitle = "**Damaged preset**";
    static constexpr const char* notDeletedTitle = "**Preset not deleted**";
    static constexpr const char* notSavedTitle = PresetManagerView::notSavedTitle;
    static constexpr const char* exportFailedTitle = "**Export failed**";
    // The alerts' messages, dialog markup naming the preset or file as it is: a preset whose file
    // or body cannot be loaded, one that could not be deleted or written, a chosen file that is no
    // preset, and the path an export could not write.
    static juce::String damagedMessage (const juce::String& presetName);
    static juce::String notDeletedMessage (const juce::String& presetName);
    static juce::String notSavedMessage (const juce::String& presetName);
    static juce::String notImportedMessage (const juce::File& file);
    static juce::String exportFailedMessage (const juce::File& file);

    // The chooser may be null: the operating system's asynchronous chooser is then used.
    PresetManagerController (PresetDataProvider& provider, PresetStore& store, const PMRevealButton::Style& barStyle,
                             PresetAlertSink& alerts, std::unique_ptr<PresetFileChooser> chooser = nullptr);
    ~PresetManagerController() override;

    // The preset list shows the category of the store's current preset (after every state load).
    void showCurrentCategory();

    // Closes the browser and what it opened (Save as, a question, a file chooser) for a load that
    // replaces the kit they were opened on; returns what held an action of the user's not yet
    // done, as a message names each, in the order opened.
    juce::StringArray closeForLoad();

    PresetManagerView& getView() noexcept { return *view; }
    PMRevealButton& getBar() noexcept { return view->getBar(); }

    // "*.tindrelpreset;*.TINDRELPRESET": files from case-sensitive file systems of either habit.
    static juce::String filePatterns();

    // PresetManagerView::Delegate
    bool loadPreset (int category, int index) override;
    std::unique_ptr<juce::MemoryBlock> createStateBlock() override;
    void importPreset() override;
    void exportPreset() override;
    void deletePreset (int category, int index) override;
    void saveFailed (const juce::String& presetName) override;
    uint32_t getKitStamp() override { return provider->getKitStamp(); }
    bool refuseForReplacedKit (uint32_t stamp, const juce::String& title) override { return provider->refuseForReplacedKit (stamp, title); }

    // PresetChangeObserver::Delegate
    void presetsChanged (const char* message) override;

    // Tests answer file requests themselves.
    void setFileChooser (std::unique_ptr<PresetFileChooser> c)
    {
        chooserGate.close();
        chooser = std::move (c);
    }

private:
    void importFile (const juce::File& file);
    void exportTo (const juce::File& file, const juce::MemoryBlock& state);

    PresetDataProvider* provider;
    PresetStore* store;
    PresetAlertSink* alerts;
    std::unique_ptr<PresetFileChooser> chooser;
    VQAnswerGate chooserGate;       // the request open in the chooser, which a load closes
    PMRevealButton::Style style;
    std::unique_ptr<PresetManagerView> view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerController)
};
