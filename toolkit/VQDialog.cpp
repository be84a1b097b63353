/*
 * Builds, shows and closes the modal dialog. show styles the title and an optional message through
 * the markup parser, asks layoutDialog for every rectangle and renders the nine-slice frame at
 * that size. It then adds one option button per option and shows the popup. A button press reaches
 * optionChosen, which clears buttons, texts and the indicator, hides the view and only then calls
 * the result callback. The indicator is borrowed from the caller of showWithIndicator and is
 * stopped and detached by clear.
 */
#include "toolkit/VQDialog.h"

VQDialog::VQDialog()
{
    // The frame is cut once per dialog from the shared image; each show only re-renders it at the
    // new size.
    frame.slice (resources->frameImage);
}

VQDialog::~VQDialog()
{
    // Stops and detaches a borrowed indicator before the dialog goes.
    clear();
}

VQDialogOptionButton* VQDialog::getOptionButton (int i) const
{
    // Out-of-range indices, negative ones included, give nullptr.
    return juce::isPositiveAndBelow (i, (int) optionButtons.size()) ? optionButtons[(size_t) i].get() : nullptr;
}

juce::AttributedString VQDialog::styledText (const juce::String& text, const DialogFontSet& fonts, juce::Colour colour) const
{
    // The parser sets left justification; the two calls below override colour and alignment for
    // the whole text, so every run is centred in one colour.
    auto styled = parseDialogMarkup (text, fonts);
    styled.setColour (colour);
    styled.setJustification (juce::Justification::centred);
    return styled;
}

void VQDialog::show (const juce::String& titleText, const juce::String& messageText, const std::vector<Option>& options,
                     std::function<void (int)> result, int buttonWidth)
{
    const juce::Colour textColour (0xff39464du);
    const auto maxWidth = (float) DialogLayout::textWidth;
    // A little short of the width, so the layout's own measure never sees a piece as too wide.
    const auto breakWidth = maxWidth - 2.0f;
    title = styledText (breakOverlongWords (titleText, resources->textSet, breakWidth), resources->textSet, textColour);
    // The huge height leaves the layout unbounded vertically, so its height and line count cover
    // the whole wrapped text.
    titleLayout.createLayout (title, maxWidth, 10000000.0f);
    if (messageText.isNotEmpty())
    {
        message = styledText (breakOverlongWords (messageText, resources->textSet, breakWidth), resources->textSet, textColour);
        messageLayout.createLayout (message, maxWidth, 10000000.0f);
    }

    // Tested on the stored message rather than messageText, so a message kept from an earlier show
    // still counts.
    const bool hasMessage = message.getNumAttributes() > 0;
    // Without a parent the size passed is 0 by 0, and the dialog is centred about the parent's
    // origin.
    layout = layoutDialog (titleLayout.getHeight(), titleLayout.getNumLines(),
                           hasMessage ? std::optional<float> (messageLayout.getHeight()) : std::nullopt,
                           options.size(), buttonWidth, indicator != nullptr,
                           parent != nullptr ? parent->getWidth() : 0, parent != nullptr ? parent->getHeight() : 0);
    frame.render (layout.width, layout.height);

    // layout.indicator is only filled when withIndicator was true, so the indicator is added only
    // where the layout placed it.
    if (indicator != nullptr && layout.indicator)
    {
        indicator->setBounds (*layout.indicator);
        addAndMakeVisible (indicator);
        indicator->start();
    }

    for (size_t i = 0; i < options.size(); ++i)
    {
        const auto& option = options[i];
        auto button = std::make_unique<VQDialogOptionButton> (
            option.value, styledText (option.text, resources->optionSet, option.textColour), option.fill, option.outline);
        // Each button holds its own copy of result; optionChosen copies it again because clear
        // deletes this lambda.
        button->onClick = [this, result] (int value) { optionChosen (value, result); };
        // layoutDialog returns one rectangle per option, in the same order.
        button->setBounds (layout.options[i]);
        addAndMakeVisible (*button);
        optionButtons.push_back (std::move (button));
    }

    setBounds (layout.bounds);
    VQPopupView::show();
}

void VQDialog::showWithIndicator (const juce::String& titleText, const juce::String& messageText, VQActivityIndicator* busy,
                                  const std::vector<Option>& options, std::function<void (int)> result)
{
    // The caller keeps ownership; this variant's buttons are 40 wide.
    indicator = busy;
    show (titleText, messageText, options, std::move (result), 40);
}

void VQDialog::optionChosen (int value, const std::function<void (int)>& result)
{
    // result refers to the pressed button's callback, which clear() deletes: keep a copy.
    const auto callback = result;
    clear();
    VQPopupView::hide();
    // Runs after hiding, so the callback may call show on this same dialog.
    if (callback)
        callback (value);
}

void VQDialog::clear()
{
    optionButtons.clear();
    title = {};
    message = {};
    titleLayout = {};
    messageLayout = {};
    if (indicator != nullptr)
    {
        indicator->stop();
        removeChildComponent (indicator);
        indicator = nullptr;
    }
}

// Closes without calling any result callback.
void VQDialog::dismiss()
{
    clear();
    VQPopupView::hide();
}

void VQDialog::plateClicked (VQPlateView*)
{
    if (! keepOpenOnPlateClick)
        dismiss();
}

bool VQDialog::hitTest (int x, int y)
{
    // Clicks in the shadow margin fall through to what lies below.
    return dialogHitTest (x, y, getWidth(), getHeight());
}

void VQDialog::paint (juce::Graphics& g)
{
    // render leaves an invalid image for a non-positive size, and then no frame is drawn.
    if (frame.getImage().isValid())
        g.drawImage (frame.getImage(), getLocalBounds().toFloat());
    titleLayout.draw (g, layout.titleArea);
    if (message.getNumAttributes() > 0)
        messageLayout.draw (g, layout.messageArea);
}
