/*
 * Builds one slot's channel card and keeps it in step with the mixer. The card has a title with a
 * drag handle, level, pitch, pan and two send controls bound to the mixer's channel parameters,
 * insert buttons, mute and solo switches, an output list, and buttons that open the slot's
 * editors. SlotCard acts as delegate for its title view, its parameter controls, its insert row
 * and its output list. It reads channel state in update and writes changes back through the mixer.
 * Gestures that change the kit are checked with ModelAtRest against a kit stamp, so a load that is
 * running or has replaced the kit makes them change nothing. Trigger settings mode swaps the art,
 * hides the buttons and uses a second layout with a locked title.
 */
#include "editor/strip/SlotCard.h"

#include "dsp/DynamicAudioParameterFloat.h"
#include "dsp/MixerEngine.h"
#include "editor/window/EditorBase.h"
#include "editor/window/EditorShared.h"
#include "processor/VQWaveformManager.h"
#include "toolkit/AssetArchive.h"
#include "toolkit/VQAlertQueue.h"
#include "toolkit/VQFormatters.h"
#include "toolkit/VQTooltip.h"

namespace
{
// These row indexes match controlFor: 1 is the pitch knob and 2 is the pan knob.
constexpr int pitchRow = 1, panRow = 2;

// Returns null when the editor has no base or no tooltip.
VQTooltip* tooltipOf (juce::Component* editor)
{
    auto* base = editorBaseOf (editor);
    return base != nullptr ? base->getTooltip() : nullptr;
}

void hideTooltipOf (juce::Component* editor)
{
    if (auto* tooltip = tooltipOf (editor))
        tooltip->hide();
}
}

juce::String slotChannelParameterText (int k, float v, const juce::NormalisableRange<float>& range)
{
    if (k == pitchRow)
        return formatCents (v > 0.5f ? (v - 0.5f) * 2.0f + 1.0f : v + 0.5f);
    if (k == panRow)
        return formatPan (v);
    return formatDecibels (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)), -95.9999f);
}

//==============================================================================
void DraggableTitleView::paint (juce::Graphics& g)
{
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
SlotTitleView::~SlotTitleView()
{
    // A drag cut short (the card goes away mid-drag) leaves no picture on the editor.
    if (auto* parent = dragImage.getParentComponent())
        parent->removeChildComponent (&dragImage);
}

void SlotTitleView::build (juce::Image colour, juce::Image warning, juce::Font font, Delegate* d,
                           juce::Component* editorComponent)
{
    editor = editorComponent;
    colourImage = colour;
    warningImage = warning;
    // A scale of 1 keeps the name from being squeezed horizontally.
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.setFont (font);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8e6dcu));
    nameLabel.setBorderSize ({ 0, 3, 0, 3 });
    // The label lets the mouse through, so enter, press and drag reach the title view itself.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setBounds (19, 0, 140, 24);
    addAndMakeVisible (nameLabel);
    // The drag picture has the same size as the title's normal bounds set in resized, 159 by 24.
    dragImage.setBounds (0, 0, 159, 24);
    dragImage.setInterceptsMouseClicks (false, false);
    delegate = d;
}

void SlotTitleView::paint (juce::Graphics& g)
{
    // A slot that the delegate reports as corrupt shows the warning icon, a little larger, in
    // place of the colour mark.
    const bool corrupt = delegate != nullptr && delegate->isSlotCorrupt();
    const auto& image = corrupt ? warningImage : colourImage;
    const auto area = corrupt ? juce::Rectangle<float> (3.0f, 2.5f, 17.0f, 16.0f) : juce::Rectangle<float> (5.0f, 5.5f, 12.0f, 12.0f);
    if (image.isValid())
        g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
}

void SlotTitleView::resized()
{
    // Only the locked layout moves the label to x 16 and stretches it to the view's width;
    // otherwise the bounds from build stand.
    if (locked)
        nameLabel.setBounds (16, 0, getWidth() - 16, 24);
}

void SlotTitleView::showLockedTooltip()
{
    if (auto* tooltip = tooltipOf (editor))
    {
        const auto text = nameLabel.getText();
        tooltip->showAfter (0.5f, this, tooltip->getTextWidth (text) + 6, 20, 0, 4.0f, {}, juce::Justification::centred);
        tooltip->setText (text);
    }
}

void SlotTitleView::hideTooltip()
{
    hideTooltipOf (editor);
}

void SlotTitleView::mouseEnter (const juce::MouseEvent&)
{
    // A locked title only shows the full name as a tip. An unlocked one reports hover to the
    // delegate, but not while dragging.
    if (locked)
        showLockedTooltip();
    else if (! dragging && delegate != nullptr)
        delegate->titleHovered (true);
}

void SlotTitleView::mouseExit (const juce::MouseEvent&)
{
    if (locked)
        hideTooltip();
    else if (! dragging && delegate != nullptr)
        delegate->titleHovered (false);
}

void SlotTitleView::mouseDown (const juce::MouseEvent& e)
{
    if (locked || delegate == nullptr)
        return;
    // Hover ends on press. The handle is a square as wide as the title is high, so at height 24 a
    // press at x 30 starts no drag.
    delegate->titleHovered (false);

    // Only the colour mark is a handle: the rest of the title is free for hovering the name.
    if (e.x > getHeight())
        return;
    dragging = true;
    // A snapshot of the whole title at scale 2 becomes the picture that is dragged over the
    // editor.
    dragImage.image = createComponentSnapshot (getLocalBounds(), true, 2.0f);
    dragOffset = delegate->getCardOrigin();
    delegate->showDragImage (this, &dragImage);
}

void SlotTitleView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || locked || delegate == nullptr)
        return;
    // Against the card origin at the press, so that scrolling the strip mid-drag does not move
    // the picture away from the mouse.
    const auto offset = e.getOffsetFromDragStart() + dragOffset - delegate->getCardOrigin();
    // For example, pressed with the origin at 0, the strip then scrolls to an origin of -100 and
    // the mouse moves 30 px right: offset = 30 + 0 + 100 = 130. The card now sits 100 px further
    // left, so the picture lands 30 px right of where it started.
    delegate->titleDragged (this, &dragImage, offset, e.getPosition());
}

void SlotTitleView::mouseUp (const juce::MouseEvent& e)
{
    if (locked || delegate == nullptr)
        return;
    const bool wasDragging = dragging;
    dragging = false;
    delegate->titleHovered (false);
    // A click without a drag is no drop: it would otherwise end a reorder nobody started.
    if (wasDragging)
        delegate->titleDropped (this, &dragImage, e.getPosition());
}

//==============================================================================
void TrigButton::mouseDown (const juce::MouseEvent& e)
{
    // The action runs on press, before the pressed look is drawn, not on release.
    if (onPress)
        onPress (e);
    pressed = true;
    repaint();
}

void TrigButton::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void TrigButton::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    g.setOpacity (pressed ? 0.5f : 1.0f);
    // The art is made at twice its size; it sits a little left of and below the centre.
    const auto w = (float) image.getWidth() / 2.0f, h = (float) image.getHeight() / 2.0f;
    const auto x = (float) getWidth() / 2.0f - w / 2.0f - 3.0f;
    const auto y = (float) getHeight() / 2.0f - h / 2.0f + 3.0f;
    g.drawImage (image, { x, y, w, h });
}

//==============================================================================
SlotCard::SlotCard (int slotIndex, VQWaveformManager* slotStore, MixerEngine* mixerEngine, juce::String name,
                    juce::Component* editorComponent, EffectDelegate* effects)
    : effectDelegate (effects), editor (editorComponent), slots (slotStore), mixer (mixerEngine),
      title (std::move (name)), slot (slotIndex)
{
    background = image ("Mainview/m_bg_slot.png");
    titleView.build (image (slotColourImageName (slot).toRawUTF8()), image ("Popups/m_bg_warning.png"),
                     font ("Fonts/Inter-Medium.ttf", 14.0f, 0.02f), this, editor);
    // The layer paints through this card, which is its delegate.
    backgroundLayer.layerDelegate = this;
    // The art has rounded corners: what lies behind the card shows there.
    backgroundLayer.fillColour = juce::Colours::transparentBlack;
    // One host parameter per channel row, in index order; without a mixer the entries are null.
    for (int k = 0; k < MixerEngine::parametersPerChannel; ++k)
        hostParameters.add (getChannelParameter (k));

    for (auto* meter : { &meterLeft, &meterRight })
    {
        meter->setup (23, false, 2.2f, {}, {}, {}, {});
        addAndMakeVisible (*meter);
    }

    // This caption style is shared by the knob captions, each copy with its own offset.
    VQTextStyle caption (juce::Colours::white, 24.0f, juce::Font());
    caption.placement = 2;
    caption.selectedTextColour = caption.pressedTextColour = juce::Colour (0xff020202u);
    caption.setTypeface (font ("Fonts/Fredoka-Medium.ttf", 24.0f, 0.06f));
    caption.setHeight (24.0f);

    levelSlider.setup (0, this, image ("Mainview/m_btn_gainslider_default.png"), 24, 10, false, {}, 2.0f);
    levelSlider.hostParameter = getChannelParameter (0);
    addAndMakeVisible (levelSlider);

    const auto bigKnob = image ("Mainview/m_btn_bigknob.png");
    pitchKnob.setup (1, bigKnob, this);
    pitchKnob.setBackgroundContent ({}, "PITCH", caption.withOffset (0.0f, -5.0f));
    panKnob.setup (2, bigKnob, this);
    panKnob.setBackgroundContent ({}, "PAN", caption.withOffset (0.0f, -5.0f));

    const auto sendKnob = image ("Mainview/m_btn_sendknob.png");
    const auto sendFont = font ("Fonts/Fredoka-Medium.ttf", 9.0f, 0.06f);
    send1Knob.setup (3, sendKnob, this);
    send1Knob.setLabel (sendFont, "1");
    send2Knob.setup (4, sendKnob, this);
    send2Knob.setLabel (sendFont, "2");
    send2Knob.setBackgroundContent ({}, "SEND", caption.withOffset (0.0f, 4.0f));

    // Each control starts at the current value of the host parameter for its index.
    for (auto* control : std::initializer_list<VQParameterComponent*> { &levelSlider, &pitchKnob, &panKnob, &send1Knob, &send2Knob })
    {
        control->setValueAndRepaint (getValue (control->getParameterIndex()));
        addAndMakeVisible (*control);
    }

    insertButtons.build (editor, this);
    addAndMakeVisible (insertButtons);

    // Without a mixer or channel state, both switches start off.
    const auto* channel = mixer != nullptr ? mixer->getChannelState (slot) : nullptr;
    const auto setUpSwitch = [this] (VQSwitchButton& s, const char* on, const char* off, const char* down, bool state)
    {
        s.setup (image (on), image (off), state, nullptr);
        s.pressedImage = image (down);
        addAndMakeVisible (s);
    };
    setUpSwitch (muteSwitch, "Mainview/m_btn_mute_on.png", "Mainview/m_btn_mute_off.png", "Mainview/m_btn_mute_mousedown.png",
                 channel != nullptr && channel->mute.load (std::memory_order_relaxed) > 0);
    // The flags belong to the kit as much as the inserts do: a click while a load runs changes
    // nothing, and the load's end shows the loaded kit's.
    muteSwitch.onChange = [this] (VQSwitchButton* s, bool on)
    {
        // on is the state after the click, so !on brings back what was shown before it.
        if (const ModelAtRest rest (editor, gestureKit (editor)); ! rest)
            keepShowing (*s, ! on);
        else if (mixer != nullptr)
            mixer->setChannelMute (slot, on ? 1 : 0);
    };
    setUpSwitch (soloSwitch, "Mainview/m_btn_solo_on.png", "Mainview/m_btn_solo_off.png", "Mainview/m_btn_solo_mousedown.png",
                 channel != nullptr && channel->solo.load (std::memory_order_relaxed) > 0);
    soloSwitch.onChange = [this] (VQSwitchButton* s, bool on)
    {
        if (const ModelAtRest rest (editor, gestureKit (editor)); ! rest)
            keepShowing (*s, ! on);
        else if (mixer != nullptr)
            mixer->setChannelSolo (slot, on ? 1 : 0);
    };

    const auto setUpButton = [this] (VQButton& b, const char* normal, const char* down, float w, float h, std::function<void()> action)
    {
        b.setImages (image (normal), w, h, image (down));
        b.onClick = [action] (VQButton*) { action(); };
        addAndMakeVisible (b);
    };
    // The edit and chokes buttons do nothing until managerDelegate is set.
    setUpButton (closeButton, "Mainview/m_btn_close_default.png", "Mainview/m_btn_close_mousedown.png", 12.0f, 12.0f,
                 [this] { removeSlotClicked(); });
    setUpButton (editButton, "Mainview/m_btn_edit_default.png", "Mainview/m_btn_edit_mousedown.png", 30.0f, 12.0f,
                 [this] { if (managerDelegate != nullptr) managerDelegate->openSlotEdit (slot); });
    setUpButton (chokesButton, "Mainview/m_btn_chokes_default.png", "Mainview/m_btn_chokes_mousedown.png", 41.0f, 12.0f,
                 [this] { if (managerDelegate != nullptr) managerDelegate->openChokeEditor (slot); });
    setUpButton (loadButton, "Mainview/m_btn_load_default.png", "Mainview/m_btn_load_mousedown.png", 30.0f, 12.0f,
                 [this] { loadClicked(); });

    titleView.setText (title);
    addAndMakeVisible (titleView);

    // The button's images first: setting them detaches the button from the list that opens it.
    outputsButton.setImages (image ("Mainview/m_btn_outs_default.png"), 45.0f, 12.0f);
    outputsButton.setActiveImage (image ("Mainview/m_btn_outs_mousedown.png"));
    outputsButton.setLabelStyle (VQLabelStyle (juce::Colour (0xffcecdc4u), juce::Colour (0xffcecdc4u),
                                               font ("Fonts/RobotoCondensed-Medium.ttf", 9.5f, 0.02f),
                                               juce::Justification::centred, {}, 1.0f, {}));
    addAndMakeVisible (outputsButton);

    VQListStyle listStyle ({}, 14.0f, juce::Colour (0x00000000u), VQScrollBarLook::standard());
    listStyle.scrollBarTrackColour = juce::Colour (0xa0202020u);
    listStyle.scrollBarThumbColour = juce::Colour (0xa0ffffffu);
    // Linking the list to the button lets that button open it.
    listStyle.opener = &outputsButton;
    VQTextStyle rowText (juce::Colours::white.withAlpha (0.7f), 9.0f, juce::Font());
    rowText.setTypeface (font ("Fonts/RobotoCondensed-Medium.ttf", 9.0f, 0.06f));
    rowText.setHeight (9.0f);
    rowText.selectedTextColour = rowText.pressedTextColour = juce::Colours::white;
    rowText.selectedBackgroundColour = juce::Colours::white.withAlpha (0.12f);
    rowText.placement = 2;
    outputsList.setStyle (listStyle, editor, this);
    // How a load that closes it names it to the user.
    outputsList.setName ("the output list");
    outputsList.cornerWidth = outputsList.cornerHeight = 2.0f;
    // Row names run MAIN OUT for output 0, then ST OUT 2, ST OUT 3 and so on, up to numOutputs
    // rows.
    for (int output = 0; output < numOutputs; ++output)
        outputsList.addItem (new VQListItem (output == 0 ? juce::String ("MAIN OUT") : "ST OUT " + juce::String (output + 1),
                                             VQListItemStyle (rowText, {}, 0.0f, 0.0f, 0.0f), -1));
    outputsList.updateContent();

    trigButton.image = image ("Mainview/m_btn_audiopreview.png");
    // Pressing sets this slot as the editor base's audition slot.
    trigButton.onPress = [this] (const juce::MouseEvent&)
    {
        if (auto* base = editorBaseOf (editor))
            base->setAuditionSlot (slot);
    };
    addAndMakeVisible (trigButton);

    update();
}

SlotCard::~SlotCard()
{
    // The list is a popup of the editor, so it is hidden here rather than left open after the card
    // is gone.
    if (outputsList.isShown())
        outputsList.hide();
    // The layer is cleared while the card, its delegate, still exists.
    backgroundLayer.clear();
}

juce::Image SlotCard::image (const char* name) const
{
    // Returns an empty image when the editor has no asset archive.
    auto* archive = assetsOf (editor);
    return archive != nullptr ? loadArchiveImage (*archive, name) : juce::Image();
}

juce::Font SlotCard::font (const char* name, float height, float kerning) const
{
    auto* archive = assetsOf (editor);
    // Without an archive, falls back to a default font with the same height and kerning.
    return archive != nullptr ? loadArchiveFontSized (*archive, name, height, kerning)
                              : juce::Font (height).withExtraKerningFactor (kerning);
}

juce::RangedAudioParameter* SlotCard::getChannelParameter (int k) const
{
    // Returns null without a mixer, or when k is outside 0 to parametersPerChannel - 1.
    return mixer != nullptr && juce::isPositiveAndBelow (k, MixerEngine::parametersPerChannel)
               ? mixer->getChannelParameter (slot, k)
               : nullptr;
}

VQParameterComponent* SlotCard::controlFor (int k)
{
    switch (k)
    {
        case 0: return &levelSlider;
        case 1: return &pitchKnob;
        case 2: return &panKnob;
        case 3: return &send1Knob;
        case 4: return &send2Knob;
        default: return nullptr;
    }
}

//==============================================================================
void SlotCard::update()
{
    // Without a mixer the card keeps showing whatever it showed before.
    if (mixer == nullptr)
        return;
    // The outputs button is active only for a multi-output mixer; otherwise the list shows output
    // 0.
    const bool multi = mixer->isMultiOutput();
    outputsButton.active = multi;
    outputsButton.repaint();

    // Refreshes the type and bypass state of both inserts, 0 and 1.
    for (int i = 0; i < 2; ++i)
    {
        insertButtons.setInsertType (i, (int) mixer->getInsertTypeCode (insertOnChannel, slot, i));
        insertButtons.bypassSwitches[(size_t) i].on = mixer->isInsertBypassed (insertOnChannel, slot, i);
        insertButtons.bypassSwitches[(size_t) i].repaint();
    }
    insertButtons.repaint();

    outputsList.selectItem (multi ? mixer->getChannelOutput (slot) : 0);

    muteSwitch.on = mixer->isChannelMuted (slot);
    soloSwitch.on = mixer->isChannelSoloed (slot);
    muteSwitch.repaint();
    soloSwitch.repaint();
}

void SlotCard::setTitle (const juce::String& name)
{
    // The title is kept as well, for the update notice after a load.
    title = name;
    titleView.setText (name);
}

void SlotCard::setMeterLevels (float leftPeak, float rightPeak)
{
    meterLeft.showPeak (leftPeak);
    meterRight.showPeak (rightPeak);
    // The list is a popup of the editor: it follows the card when the strip scrolls.
    placeOutputsList();
}

void SlotCard::setTriggerSettingsMode()
{
    triggerSettingsMode = true;
    // Trigger settings use their own strip art, and the buttons that open editors or lists are
    // hidden.
    background = image ("TriggerSettings/t_bg_slot-strip.png");
    for (auto* c : std::initializer_list<juce::Component*> { &loadButton, &editButton, &closeButton, &chokesButton, &trigButton, &outputsButton })
        c->setVisible (false);

    // The send caption moves 35 px left; the level slider gets the same caption style with no
    // offset.
    auto caption = send2Knob.style;
    send2Knob.setBackgroundContent ({}, "SEND", caption.withOffset (-35.0f, 2.0f));
    caption.offset = {};
    levelSlider.setBackgroundContent ({}, "LEVEL", caption);
    // The strip art of the trigger settings sets the name on a light band: dark ink.
    titleView.nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xff222f2cu));
    // A locked title starts no drag and reports no hover, and its tip shows the full name.
    titleView.locked = true;
    // Applies the trigger settings layout at once.
    resized();
}

void SlotCard::removeSlotClicked()
{
    if (managerDelegate == nullptr)
        return;
    // The question and the removal are about the kit shown: not while a load replaces it, nor
    // once one has.
    const auto kit = gestureKit (editor);
    // The same kit stamp is checked again when the question is answered.
    const ModelAtRest rest (editor, kit);
    if (! rest)
        return;

    bool mapped = false;
    if (auto* base = editorBaseOf (editor))
        if (auto* triggers = base->getTriggerMap())
        {
            const auto list = triggers->getTriggers();
            // The slot counts as mapped when any trigger names this slot index.
            mapped = std::any_of (list.begin(), list.end(), [this] (const TriggerRecord& t) { return t.slot == slot; });
        }

    // Without triggers to lose there is nothing to ask.
    if (! mapped)
    {
        managerDelegate->removeSlot (slot, false, kit);
        update();
        return;
    }

    auto* base = editorBaseOf (editor);
    // With Alt held, the slot and its triggers are removed without asking.
    if (base != nullptr && base->isAltDown())
    {
        managerDelegate->removeSlot (slot, true, kit);
        update();
        return;
    }

    auto* alerts = base != nullptr ? base->getAlerts() : nullptr;
    // With no alert queue, a mapped slot is not removed.
    if (alerts == nullptr)
        return;
    juce::Component::SafePointer<SlotCard> safe (this);
    const int asked = slot;
    // Option 0 removes with the second argument true, option 1 with it false; any other answer
    // does nothing.
    alerts->ask ("**Remove slot**", "Would you also like to remove triggers mapped to this slot?", removeTriggersOptions(),
                 [safe, asked, kit] (int option)
                 {
                     // The answer may come after the card went, or after a state load replaced
                     // the slot asked about.
                     if (safe == nullptr || safe->managerDelegate == nullptr || option > 1 || option < 0)
                         return;
                     const ModelAtRest answered (safe->editor, kit, slotNotRemovedTitle);
                     if (! answered)
                         return;
                     safe->managerDelegate->removeSlot (asked, option == 0, kit);
                     safe->update();
                 });
}

void SlotCard::loadClicked()
{
    // Stops here when the browser does not open; otherwise the title is refreshed from the store
    // and passed to updateDelegate.
    if (managerDelegate == nullptr || ! managerDelegate->openSlotBrowser (slot))
        return;
    const ModelRead rest (editor);
    // The store is read only when a model read is allowed.
    if (! rest)
        return;
    if (auto* record = slots != nullptr ? slots->getSlot (slot) : nullptr)
        setTitle (record->name);
    if (updateDelegate != nullptr)
        updateDelegate->slotCardUpdated (title);
}

//==============================================================================
void SlotCard::paint (juce::Graphics& g)
{
    // Paints the layer that resized rendered.
    backgroundLayer.paintLayer (g, (float) getWidth(), (float) getHeight());
}

void SlotCard::paintBackground (juce::Graphics& g, float width, float height)
{
    // No fill under the art: its corners are transparent and the strip shows through them.
    if (background.isValid())
        g.drawImage (background, { 0.0f, 0.0f, width, height }, juce::RectanglePlacement::stretchToFit);
}

int SlotCard::outputsListHeight() const
{
    // Rows times row height plus a corner at top and bottom; 8 rows of 14 px with 2 px corners
    // give 116.
    return (int) ((float) outputsList.getNumItems() * outputsList.style.rowHeight + 2.0f * outputsList.cornerHeight);
}

void SlotCard::placeOutputsList()
{
    // Skipped in trigger settings mode, where the outputs button is hidden.
    if (editor == nullptr || triggerSettingsMode)
        return;
    const int h = outputsListHeight();
    // The list's bottom edge sits 2 px above the outputs button's top left corner, converted to
    // editor coordinates.
    const auto anchor = editor->getLocalPoint (this, juce::Point<int> (211, 141));
    outputsList.setBounds (anchor.x, anchor.y - h - 2, 45, h);
}

void SlotCard::resized()
{
    if (triggerSettingsMode)
    {
        // The trigger settings layout is one narrow column.
        titleView.setBounds (1, 3, 90, 24);
        insertButtons.setBounds (1, 27, 88, 48);
        pitchKnob.setBounds (12, 98, 65, 65);
        panKnob.setBounds (12, 188, 65, 65);
        send1Knob.setBounds (6, 288, 36, 36);
        send2Knob.setBounds (45, 288, 36, 36);
        soloSwitch.setBounds (18, 355, 28, 20);
        muteSwitch.setBounds (44, 355, 28, 20);
        levelSlider.setBounds (29, 380, 32, 94);
        meterLeft.setBounds (74, 385, 3, 85);
        meterRight.setBounds (78, 385, 3, 85);
    }
    else
    {
        outputsButton.setBounds (211, 141, 45, 12);
        placeOutputsList();
        titleView.setBounds (0, -1, 159, 24);
        insertButtons.setBounds (8, 27, 177, 24);
        editButton.setBounds (167, 5, 30, 12);
        loadButton.setBounds (202, 5, 30, 12);
        closeButton.setBounds (240, 1, 20, 20);
        pitchKnob.setBounds (12, 79, 65, 65);
        panKnob.setBounds (88, 79, 65, 65);
        send1Knob.setBounds (163, 61, 36, 36);
        send2Knob.setBounds (163, 103, 36, 36);
        chokesButton.setBounds (11, 55, 41, 12);
        soloSwitch.setBounds (207, 26, 28, 20);
        muteSwitch.setBounds (231, 26, 28, 20);
        levelSlider.setBounds (211, 47, 32, 92);
        meterLeft.setBounds (248, 52, 3, 83);
        meterRight.setBounds (252, 52, 3, 83);
        // The audition button sits in the card's bottom left corner.
        trigButton.setBounds (0, getHeight() - 25, 25, 25);
    }
    // The background layer is rendered again at the card's new size.
    backgroundLayer.render (*this, (float) getWidth(), (float) getHeight());
}

//==============================================================================
void SlotCard::parameterValueChanged (VQParameterComponent* component, int index, float value)
{
    hostParameters.parameterValueChanged (component, index, value);
    // The tip, already shown by the gesture, follows the value as it changes.
    if (auto* tooltip = tooltipOf (editor))
        tooltip->setText (getParameterText (index));
}

void SlotCard::showValueTooltip (VQParameterComponent* component, int index)
{
    auto* tooltip = tooltipOf (editor);
    if (tooltip == nullptr)
        return;
    // The tip is 75 px wide for pitch, 100 for pan and 50 for the other rows.
    const int width = index == pitchRow ? 75 : index == panRow ? 100 : 50;
    tooltip->showAt (component, width, 20, 0, 10.0f, {}, juce::Justification::centred);
    tooltip->setText (getParameterText (index));
}

void SlotCard::parameterGestureBegan (VQParameterComponent* component, int index)
{
    hostParameters.parameterGestureBegan (component, index);
    // The gesture opens the host gesture and shows the value tip; ending it closes both.
    showValueTooltip (component, index);
}

void SlotCard::parameterGestureEnded (VQParameterComponent* component, int index)
{
    hostParameters.parameterGestureEnded (component, index);
    hideTooltipOf (editor);
}

juce::String SlotCard::getParameterText (int index)
{
    auto* p = getChannelParameter (index);
    return p != nullptr ? slotChannelParameterText (index, p->getValue(), p->getNormalisableRange()) : juce::String();
}

juce::String SlotCard::getParameterName (int index)
{
    // Names come from the channel rows of the parameter layout; an index out of range gives an
    // empty name.
    return juce::isPositiveAndBelow (index, MixerEngine::parametersPerChannel) ? juce::String (ParameterLayout::channelRows[index].name)
                                                                                 : juce::String();
}

float SlotCard::getDefaultValue (int index)
{
    return hostParameters.getDefaultValue (index);
}

float SlotCard::getValue (int index)
{
    return hostParameters.getValue (index);
}

//==============================================================================
void SlotCard::titleHovered (bool inside)
{
    if (auto* tooltip = tooltipOf (editor))
    {
        if (inside)
        {
            const auto text = titleView.getText();
            tooltip->showAfter (0.5f, &titleView, tooltip->getTextWidth (text) + 10, 20, 0, 0.0f, {}, juce::Justification::centred);
            tooltip->setText (text);
        }
        else
        {
            tooltip->hide();
        }
    }
    // The router highlights this slot while its title is hovered.
    if (managerDelegate != nullptr)
        managerDelegate->highlightSlotInRouter (inside, slot);
}

void SlotCard::showDragImage (SlotTitleView* view, juce::Component* dragImage)
{
    if (editor == nullptr)
        return;
    // The picture is placed at the title's position in editor coordinates and added to the editor,
    // so it draws above the strip.
    dragImage->setTopLeftPosition (editor->getLocalPoint (this, view->getPosition()));
    editor->addAndMakeVisible (dragImage);
}

void SlotCard::titleDropped (SlotTitleView* view, juce::Component* dragImage, juce::Point<int> position)
{
    // The picture is taken off the editor before the drop is reported.
    if (auto* parent = dragImage->getParentComponent())
        parent->removeChildComponent (dragImage);
    if (editor == nullptr)
        return;
    if (auto* base = editorBaseOf (editor))
        base->slotCardDropped (slot, editor->getLocalPoint (view, position));
}

void SlotCard::titleDragged (SlotTitleView* view, juce::Component* dragImage, juce::Point<int> offset,
                             juce::Point<int> position)
{
    if (editor == nullptr)
        return;
    dragImage->setTopLeftPosition (editor->getLocalPoint (this, view->getPosition() + offset));
    if (auto* base = editorBaseOf (editor))
        base->slotCardDragged (slot, editor->getLocalPoint (view, position));
}

juce::Point<int> SlotCard::getCardOrigin()
{
    auto* parent = getParentComponent();
    // The card's origin is its parent's position; the title drag uses it to make up for scrolling
    // of the strip.
    return parent != nullptr ? parent->getPosition() : juce::Point<int>();
}

bool SlotCard::isSlotCorrupt()
{
    // The title is painted under the busy dialog too, while a load refills the slot on its own
    // thread: it shows what it found before the load until the load's end.
    const ModelRead rest (editor);
    // When a read is not allowed, the last result stands.
    if (! rest)
        return shownCorrupt;
    const auto* record = slots != nullptr && slot >= 0 ? slots->getSlot (slot) : nullptr;
    // The slot counts as corrupt with no record, or when any entry is null or has no audio; an
    // empty sample list is not corrupt.
    shownCorrupt = record == nullptr
                || std::any_of (record->samples.begin(), record->samples.end(),
                                [] (const SampleRecord* sample) { return sample == nullptr || ! sample->hasAudio(); });
    return shownCorrupt;
}

//==============================================================================
void SlotCard::openEffectEditor (int insert, int, int, int, EffectContainerParamDelegate* buttons)
{
    // The three int arguments are not used.
    insertrow::openEditor (mixer, effectDelegate, insertOnChannel, slot, insert, buttons);
}

void SlotCard::setInsertBypassed (int insert, bool bypassed, uint32_t kit)
{
    insertrow::setBypassed (editor, kit, mixer, insertOnChannel, slot, insert, bypassed);
}

void SlotCard::setInsertEffect (int insert, EffectTypeCode code, uint32_t kit)
{
    if (mixer == nullptr)
        return;
    // update runs afterwards so the insert buttons show the new type.
    insertrow::setEffect (editor, kit, mixer, insertOnChannel, slot, insert, code);
    update();
}

void SlotCard::listItemSelected (VQList* list, VQListItem* row)
{
    // The list is hidden first, whatever the check below decides.
    list->hide();
    // Picked for the channel of the kit the list opened on, which a load may have replaced since
    // (the refresh after it shows the loaded channel's output).
    const ModelAtRest rest (editor, outputsList.getOpenedKit(), "**Output not changed**");
    // The picked row's index is used as the output number.
    if (rest && mixer != nullptr && row != nullptr)
        mixer->setChannelOutput (slot, row->index);
}
