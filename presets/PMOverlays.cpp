/*
 * Implements the preset bar, the browser's header row, the Save As overlay and the delete
 * confirmation, each reporting to its own delegate. Every component is the delegate of its
 * PMSimpleButtons, tells which button fired by comparing its address with its members, and
 * forwards the matching call when a delegate is set. Save As owns the state block handed to begin
 * until Cancel drops it or Save/Overwrite passes it to savePreset. After every name edit it
 * recomputes its buttons through saveAsButtonsFor. The confirmation is added to its parent view by
 * ask and removes itself before reporting the answer.
 */
#include "presets/PMOverlays.h"

//==============================================================================
PMRevealButton::PMRevealButton (Delegate* d, const Style& s)
    : style (s), delegate (d)
{
    // The bar starts invalid, so "Unknown" is drawn in the dimmed colour until setEntry supplies
    // an entry.
    entry.valid = false;
    entry.name = "Unknown";
    // Without images the arrows are never added as children, so they are not shown and cannot be
    // clicked.
    if (style.hasImages)
    {
        leftArrow.setImages (style.leftNormal, style.leftPressed, style.leftDisabled, this, style.arrowWidth, style.arrowHeight);
        rightArrow.setImages (style.rightNormal, style.rightPressed, style.rightDisabled, this, style.arrowWidth, style.arrowHeight);
        addAndMakeVisible (leftArrow);
        addAndMakeVisible (rightArrow);
    }
    // Clamps the height into 0.1..10000, so a zero or negative fontHeight gives a 0.1 font instead
    // of a degenerate one.
    style.font.setHeight (juce::jlimit (0.1f, 10000.0f, style.fontHeight));
}

void PMRevealButton::setEntry (const PresetEntry& e)
{
    entry = e;
    repaint();
}

juce::Colour PMRevealButton::currentTextColour() const
{
    return juce::Colour (entry.valid ? style.textColour : style.dimmedColour);
}

void PMRevealButton::paint (juce::Graphics& g)
{
    if (style.background.isValid())
        g.drawImage (style.background, getLocalBounds().toFloat());
    // Between mouseDown and mouseUp the text is drawn at 70% alpha as press feedback.
    g.setColour (currentTextColour().withMultipliedAlpha (pressed ? 0.7f : 1.0f));
    g.setFont (style.font);
    // Between the arrows, so a long name ends in an ellipsis instead of running under them.
    const int arrows = style.hasImages ? getHeight() : 0;
    // The text area loses the bar's height on each side, which matches the square h×h arrows
    // placed in resized.
    g.drawText (entry.name, getLocalBounds().reduced (arrows, 0), juce::Justification::centred, true);
}

void PMRevealButton::resized()
{
    const int w = getWidth(), h = getHeight();
    // Each arrow is a square whose side is the bar height, one at each end; bounds are set even
    // when the arrows are not shown.
    leftArrow.setBounds (0, 0, h, h);
    rightArrow.setBounds (w - h, 0, h, h);
}

void PMRevealButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void PMRevealButton::mouseUp (const juce::MouseEvent& e)
{
    // Acts only on a press that started on the bar itself. Releasing outside the bar clears the
    // press without opening the browser.
    if (! pressed)
        return;
    pressed = false;
    repaint();
    if (getLocalBounds().contains (e.getPosition()) && delegate != nullptr)
        delegate->openBrowser();
}

void PMRevealButton::buttonClicked (PMSimpleButton* button)
{
    if (delegate == nullptr)
        return;
    if (button == &leftArrow)
        delegate->previousPreset();
    else if (button == &rightArrow)
        delegate->nextPreset();
}

//==============================================================================
PMPanel::PMPanel (Delegate* d)
    : delegate (d)
{
    saveAsButton.setImages (pmImage (PMImage::saveAs), pmImage (PMImage::saveAsPressed), {}, this, 72.0f, 24.0f);
    saveButton.setImages (pmImage (PMImage::save), pmImage (PMImage::savePressed), pmImage (PMImage::saveDisabled), this, 53.0f, 24.0f);
    importButton.setImages (pmImage (PMImage::importFile), pmImage (PMImage::importPressed), {}, this, 60.0f, 24.0f);
    exportButton.setImages (pmImage (PMImage::exportFile), pmImage (PMImage::exportPressed), {}, this, 68.0f, 24.0f);
    for (auto* b : { &saveAsButton, &saveButton, &importButton, &exportButton })
        addAndMakeVisible (b);
}

void PMPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // Widths match the images given in the constructor. Save sits at 0..53 and Save As at 61..133,
    // an 8px gap. Export is right-aligned at w-68, and Import at w-136 ends at w-76, again 8px
    // before Export.
    saveButton.setBounds (0, 0, 53, h);
    saveAsButton.setBounds (61, 0, 72, h);
    exportButton.setBounds (w - 68, 0, 68, h);
    importButton.setBounds (w - 136, 0, 60, h);
}

void PMPanel::buttonClicked (PMSimpleButton* button)
{
    if (delegate == nullptr)
        return;
    if (button == &saveAsButton)
        delegate->saveAsClicked();
    else if (button == &saveButton)
        delegate->saveClicked();
    else if (button == &importButton)
        delegate->importClicked();
    else if (button == &exportButton)
        delegate->exportClicked();
}

//==============================================================================
PMSaveAsButtons saveAsButtonsFor (int length, bool nameAccepted, bool nameExists)
{
    // A name that is too short or not accepted keeps Save visible but disabled, e.g. length 1
    // gives {true, false, false}. An existing name is checked only after that, and it swaps Save
    // for Overwrite.
    if (length < 2 || ! nameAccepted)
        return { true, false, false };
    if (nameExists)
        return { false, false, true };
    return { true, true, false };
}

PMSaveAs::PMSaveAs (Delegate* d)
    : caption (pmImage (PMImage::captionPresetName)), delegate (d)
{
    cancelButton.setImages (pmImage (PMImage::cancel), pmImage (PMImage::cancelPressed), {}, this, 48.0f, 24.0f);
    saveButton.setImages (pmImage (PMImage::nameSave), pmImage (PMImage::nameSavePressed), pmImage (PMImage::nameSaveDisabled),
                          this, 56.0f, 24.0f);
    overwriteButton.setImages (pmImage (PMImage::overwrite), pmImage (PMImage::overwritePressed), {}, this, 56.0f, 24.0f);
    for (auto* b : { &cancelButton, &saveButton, &overwriteButton })
        addAndMakeVisible (b);

    using TE = juce::TextEditor;
    // Transparent background and outlines let the light rounded field painted in paint show
    // through.
    nameField.setColour (TE::backgroundColourId, juce::Colours::transparentBlack);
    nameField.setColour (TE::textColourId, juce::Colour (0xff3d3d3d));
    nameField.setColour (TE::outlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (TE::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (TE::shadowColourId, juce::Colours::transparentBlack);
    nameField.setColour (TE::highlightColourId, juce::Colour (0xff3d3d3d));
    nameField.setColour (TE::highlightedTextColourId, juce::Colour (0xffeeeeee));
    nameField.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff3d3d3d));
    nameField.setFont (fonts->regular (18.0f));
    nameField.setIndents (6, 3);
    nameField.addListener (this);
    addAndMakeVisible (nameField);
}

void PMSaveAs::begin (const PresetEntry& current, std::unique_ptr<juce::MemoryBlock> state, int category)
{
    entry = current;
    // Takes ownership of the block; any block still pending from an earlier opening is freed here.
    pendingState = std::move (state);
    targetCategory = category;
    nameField.setText (current.name, true);
    // Updates the buttons for the new name at once rather than waiting for a change callback.
    applyButtonRule();
    // Places the field and buttons for the current size before the overlay is shown.
    resized();
}

PMSaveAsButtons PMSaveAs::currentButtons() const
{
    // The same shape as saveAsButtonsFor's result, so the two can be compared with ==.
    return { saveButton.isVisible(), saveButton.isButtonEnabled(), overwriteButton.isVisible() };
}

void PMSaveAs::applyButtonRule()
{
    const auto text = nameField.getText();
    const bool accepted = PresetStore::legalPresetName (text).isNotEmpty();
    // Skips the store lookup when its answer would not be used: the name is unaccepted, shorter
    // than 2 characters, or there is no delegate.
    const bool exists = accepted && text.length() >= 2 && delegate != nullptr
                        && delegate->presetNameExists (targetCategory, text);
    const auto buttons = saveAsButtonsFor (text.length(), accepted, exists);
    saveButton.setVisible (buttons.saveShown);
    saveButton.setButtonEnabled (buttons.saveEnabled);
    overwriteButton.setVisible (buttons.overwriteShown);
}

juce::Rectangle<float> PMSaveAs::fieldArea() const
{
    // Centres a 200×24 field horizontally, slightly above the middle. For a 400×300 overlay this
    // gives x 100 and y 140.4.
    const float a = (float) getWidth() / 2.0f - 100.0f;
    const float t = (float) getHeight() / 2.0f - 9.6f;
    return { a, t, 200.0f, 24.0f };
}

void PMSaveAs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xaa000000));
    const auto field = fieldArea();
    g.setColour (juce::Colour (0xff333333));
    // The dark box is 214 wide, 7px wider than the field on each side, and runs from h/2-28 for
    // 78px.
    g.fillRoundedRectangle ({ field.getX() - 7.0f, (float) getHeight() / 2.0f - 28.0f, 214.0f, 78.0f }, 4.0f);
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRoundedRectangle (field, 4.0f);
    g.drawImage (caption, { field.getX(), field.getY() - 11.0f, 53.0f, 7.0f });
}

void PMSaveAs::resized()
{
    const auto field = fieldArea();
    // Save and Overwrite share one spot 29px below the field's top, since the rule shows only one
    // of them. Cancel ends at a+136, 8px before them, and Save's right edge lines up with the
    // field's.
    const int a = (int) field.getX(), t = (int) field.getY();
    saveButton.setBounds (a + 144, t + 29, 56, 24);
    overwriteButton.setBounds (a + 144, t + 29, 56, 24);
    cancelButton.setBounds (a + 88, t + 29, 48, 24);
    nameField.setBounds (field.toNearestInt());
}

void PMSaveAs::textEditorTextChanged (juce::TextEditor&)
{
    applyButtonRule();
}

void PMSaveAs::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return saves only through a visible, enabled Save button, so it never overwrites an existing
    // preset.
    if (saveButton.isVisible() && saveButton.isButtonEnabled())
        buttonClicked (&saveButton);
}

void PMSaveAs::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    buttonClicked (&cancelButton);
}

void PMSaveAs::buttonClicked (PMSimpleButton* button)
{
    if (button == &cancelButton)
    {
        // Cancel frees the pending block before the delegate closes the overlay.
        pendingState.reset();
        if (delegate != nullptr)
            delegate->closeSaveAs();
        return;
    }
    if (button != &saveButton && button != &overwriteButton)
        return;
    // The block leaves the overlay before the delegate runs, so it is released once whatever the
    // delegate does to the overlay.
    auto state = std::move (pendingState);
    // If Save or Overwrite already used the block, a second click saves nothing. The moved-out
    // block is freed when this scope ends.
    if (state != nullptr && delegate != nullptr)
        delegate->savePreset (targetCategory, nameField.getText(), *state);
}

//==============================================================================
PMModalDialogue::PMModalDialogue (juce::Component* parent, Delegate* d)
    : parentView (parent), delegate (d)
{
    deleteButton.setImages (pmImage (PMImage::confirmDelete), pmImage (PMImage::confirmDeletePressed), {}, this, 48.0f, 24.0f);
    cancelButton.setImages (pmImage (PMImage::cancel), pmImage (PMImage::cancelPressed), {}, this, 48.0f, 24.0f);
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (cancelButton);
    titleLabel.setFont (fonts->regular (22.0f));
    messageLabel.setFont (fonts->regular (16.0f));
    for (auto* label : { &titleLabel, &messageLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (0xffeeeeee));
        // Long texts may shrink to 70% width before they are truncated.
        label->setMinimumHorizontalScale (0.7f);
        addAndMakeVisible (label);
    }
}

void PMModalDialogue::ask (const juce::String& title, const juce::String& message, int c, int r)
{
    titleLabel.setText (title, juce::dontSendNotification);
    messageLabel.setText (message, juce::dontSendNotification);
    category = c;
    row = r;
    // Without a parent view the texts are set but the dialogue is not shown.
    if (parentView != nullptr)
        parentView->addAndMakeVisible (this);
}

void PMModalDialogue::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xaa000000));
    g.setColour (juce::Colour (0xff333333));
    // The box is 250×120, centred on the overlay.
    g.fillRoundedRectangle ((float) (getWidth() / 2 - 125), (float) (getHeight() / 2 - 60), 250.0f, 120.0f, 4.0f);
}

void PMModalDialogue::resized()
{
    // Uses the same origin as paint, so labels and buttons sit inside the box; Delete ends at
    // x0+240, 10px from the box's right edge.
    const int x0 = getWidth() / 2 - 125, y0 = getHeight() / 2 - 60;
    titleLabel.setBounds (x0 + 5, y0 + 10, 240, 20);
    messageLabel.setBounds (x0 + 5, y0 + 45, 240, 15);
    cancelButton.setBounds (x0 + 134, y0 + 86, 48, 24);
    deleteButton.setBounds (x0 + 192, y0 + 86, 48, 24);
}

void PMModalDialogue::buttonClicked (PMSimpleButton* button)
{
    // Any button other than Delete is answered as Cancel.
    const int answer = button == &deleteButton ? deleteButtonId : cancelButtonId;
    // The dialogue leaves its parent before the delegate runs, so the delegate is free to show or
    // delete it again.
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    if (delegate != nullptr)
        delegate->dialogueClosed (id, answer, category, row);
}
