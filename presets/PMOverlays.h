#pragma once

#include "presets/PMWidgets.h"
#include "processor/PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The preset bar, the browser's header row and its two overlays (Save As and the delete
// confirmation). Each reports to one delegate, which the browser view implements. Message thread
// only.

// The bar at the top of the editor: the current preset's name between a previous and a next
// arrow; a click on the name opens the browser.
class PMRevealButton : public juce::Component,
                       private PMSimpleButton::Delegate
{
public:
    // The bar's look, supplied by the editor and copied by value.
    struct Style
    {
        juce::Font font;
        float fontHeight = 14.0f;
        juce::Image background;
        juce::uint32 textColour = 0xffffffff;
        juce::uint32 dimmedColour = 0xffff0000;
        juce::Image leftNormal, leftPressed, leftDisabled;
        juce::Image rightNormal, rightPressed, rightDisabled;
        float arrowWidth = 0.0f, arrowHeight = 0.0f;
        bool hasImages = false;
    };

    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void openBrowser() = 0;
        virtual void nextPreset() = 0;
        virtual void previousPreset() = 0;
        virtual bool hasNextPreset() = 0;
        virtual bool hasPreviousPreset() = 0;
    };

    PMRevealButton (Delegate* delegate, const Style& style);

    // The entry shown; the name is drawn dimmed when the entry is not valid.
    void setEntry (const PresetEntry& entry);
    const PresetEntry& getEntry() const noexcept { return entry; }
    PMSimpleButton& getLeftArrow() noexcept { return leftArrow; }
    PMSimpleButton& getRightArrow() noexcept { return rightArrow; }
    bool isPressed() const noexcept { return pressed; }
    juce::Colour currentTextColour() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void buttonClicked (PMSimpleButton*) override;

    Style style;
    bool pressed = false;
    Delegate* delegate;
    PresetEntry entry;
    PMSimpleButton leftArrow, rightArrow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMRevealButton)
};

// The browser's header row: Save and Save As on the left, Import and Export on the right.
class PMPanel : public juce::Component,
                private PMSimpleButton::Delegate
{
public:
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void saveAsClicked() = 0;
        virtual void saveClicked() = 0;
        virtual void importClicked() = 0;
        virtual void exportClicked() = 0;
    };

    explicit PMPanel (Delegate* delegate);

    PMSimpleButton& getSaveAsButton() noexcept { return saveAsButton; }
    PMSimpleButton& getSaveButton() noexcept { return saveButton; }
    PMSimpleButton& getImportButton() noexcept { return importButton; }
    PMSimpleButton& getExportButton() noexcept { return exportButton; }

    void resized() override;

private:
    void buttonClicked (PMSimpleButton*) override;

    PMSimpleButton saveAsButton, saveButton, importButton, exportButton;
    Delegate* delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMPanel)
};

// The name field of the Save As overlay.
class PMTextInput : public juce::TextEditor
{
};

// Which buttons the Save As overlay offers for a typed name: at least two characters of a name
// the store accepts enable Save; a name that the target category already shows offers Overwrite
// in its place.
struct PMSaveAsButtons
{
    bool saveShown = true;
    bool saveEnabled = false;
    bool overwriteShown = false;

    bool operator== (const PMSaveAsButtons& o) const
    {
        return saveShown == o.saveShown && saveEnabled == o.saveEnabled && overwriteShown == o.overwriteShown;
    }
};
PMSaveAsButtons saveAsButtonsFor (int length, bool nameAccepted, bool nameExists);

// The Save As overlay: a name field with Cancel and Save (or Overwrite). It owns the state block
// to be saved from the moment it opens until Save, Overwrite, Cancel or discardPendingState.
class PMSaveAs : public juce::Component,
                 private PMSimpleButton::Delegate,
                 private juce::TextEditor::Listener
{
public:
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual bool presetNameExists (int category, const juce::String& name) = 0;
        virtual void closeSaveAs() = 0;
        virtual void savePreset (int category, const juce::String& name, juce::MemoryBlock& state) = 0;
    };

    explicit PMSaveAs (Delegate* delegate);

    // Takes the entry current when the overlay opens, the state to save and the category to save
    // into; shows the entry's name in the field and applies the button rule.
    void begin (const PresetEntry& current, std::unique_ptr<juce::MemoryBlock> state, int targetCategory);
    void discardPendingState() { pendingState.reset(); }
    bool hasPendingState() const noexcept { return pendingState != nullptr; }

    PMTextInput& getNameField() noexcept { return nameField; }
    PMSimpleButton& getCancelButton() noexcept { return cancelButton; }
    PMSimpleButton& getSaveButton() noexcept { return saveButton; }
    PMSimpleButton& getOverwriteButton() noexcept { return overwriteButton; }
    PMSaveAsButtons currentButtons() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The field's listener operations, public so that key handling can be driven directly.
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override {}

private:
    void buttonClicked (PMSimpleButton*) override;
    void applyButtonRule();
    juce::Rectangle<float> fieldArea() const;

    juce::SharedResourcePointer<PMFonts> fonts;
    juce::Image caption;
    PMTextInput nameField;
    Delegate* delegate;
    PresetEntry entry;
    std::unique_ptr<juce::MemoryBlock> pendingState;
    PMSimpleButton cancelButton, saveButton, overwriteButton;
    int targetCategory = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMSaveAs)
};

// The delete confirmation: a title, a message, Delete and Cancel. It removes itself from its
// parent view after either button.
class PMModalDialogue : public juce::Component,
                        private PMSimpleButton::Delegate
{
public:
    static constexpr int cancelButtonId = 0;
    static constexpr int deleteButtonId = 1;

    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void dialogueClosed (int id, int button, int category, int row) = 0;
    };

    PMModalDialogue (juce::Component* parentView, Delegate* delegate);

    // Sets the texts and the preset in question, then shows the confirmation over the parent view.
    void ask (const juce::String& title, const juce::String& message, int category, int row);

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    PMSimpleButton& getDeleteButton() noexcept { return deleteButton; }
    PMSimpleButton& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (PMSimpleButton*) override;

    int category = 0, row = 0;
    int id = 0;
    juce::Label titleLabel, messageLabel;
    PMSimpleButton deleteButton, cancelButton;
    juce::SharedResourcePointer<PMFonts> fonts;
    juce::Component* parentView;
    Delegate* delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PMModalDialogue)
};
