#pragma once

#include "toolkit/VQDialogParts.h"
#include "toolkit/VQPopupView.h"
#include "toolkit/VQTooltip.h"

#include <functional>
#include <memory>
#include <vector>

// The editor's modal message box: a framed card with a title, an optional message, an optional
// activity indicator and a column of option buttons. Texts take the "**bold**" / "__italic__"
// markup; a name goes into one through literalDialogText. It draws only with data embedded in the
// plug-in. Message thread only.
class VQDialog : public VQPopupView
{
public:
    struct Option
    {
        Option (int v, juce::String t) : value (v), text (std::move (t)) {}

        int value;
        juce::String text;
        juce::Colour fill { 0xff39464du };
        juce::Colour outline { 0x00000000u };
        juce::Colour textColour { 0xfff3f2ddu };
    };

    VQDialog();
    ~VQDialog() override;

    // Lays out, adds one button per option (after any already present) and shows the dialog.
    // The title is always replaced, the message only when the new one is not empty.
    void show (const juce::String& title, const juce::String& message, const std::vector<Option>& options,
               std::function<void (int)> result, int buttonWidth);
    void showWithIndicator (const juce::String& title, const juce::String& message, VQActivityIndicator* indicator,
                            const std::vector<Option>& options, std::function<void (int)> result);
    using VQPopupView::show;

    void clear();
    void dismiss();
    void setKeepOpenOnPlateClick() { keepOpenOnPlateClick = true; }

    int getNumOptionButtons() const { return (int) optionButtons.size(); }
    VQDialogOptionButton* getOptionButton (int i) const;
    const DialogLayout& getLayout() const { return layout; }
    const juce::AttributedString& getTitle() const { return title; }
    const juce::AttributedString& getMessage() const { return message; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void plateClicked (VQPlateView*) override;

    bool keepOpenOnPlateClick = false;

private:
    // Closes first and then reports, so a result callback may show this dialog again or dismiss it.
    void optionChosen (int value, const std::function<void (int)>& result);
    juce::AttributedString styledText (const juce::String& text, const DialogFontSet& fonts, juce::Colour colour) const;

    juce::SharedResourcePointer<DialogResources> resources;
    std::vector<std::unique_ptr<VQDialogOptionButton>> optionButtons;
    NineSliceFrame frame;
    juce::AttributedString title, message;
    juce::TextLayout titleLayout, messageLayout;
    DialogLayout layout;
    VQActivityIndicator* indicator = nullptr;
};

// The plain "Ok" answer of messages.
inline const std::vector<VQDialog::Option> defaultDialogOptions { VQDialog::Option (0, "Ok") };
