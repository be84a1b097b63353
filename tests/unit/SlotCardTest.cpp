/*
 * Tests the mixer's slot card against the demo kit loaded in the processor: its parameter texts,
 * its host gestures, its switches and output choice, its meters, its inserts and their menu, its
 * removal question, its title drag and its trigger-settings layout and painted look. It also tests
 * the insertmenu helpers on their own. Recorder stands in for the card's manager, update and
 * effect delegates and logs each call as text, which tests read and clear with take(). CardEditor
 * logs drags and drops, and HostListener logs what a host hears. Each test gets a fresh card for
 * slot 2, placed at (20, 60) with size 264 x 160 in the editor.
 */
#include <gtest/gtest.h>

#include "dsp/DynamicAudioParameterFloat.h"
#include "dsp/EffectFactory.h"
#include "editor/window/EditorShared.h"
#include "editor/strip/SlotCard.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "support/EditorFixture.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"

#include <memory>

using namespace tindrel::test;

namespace
{
// Only the component's own flag is returned. The children flag is ignored, so a switch whose
// children take clicks still reads false.
bool takesClicks (juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

constexpr EffectTypeCode comp = makeEffectTypeCode ("comp");

// One object serves as all three delegates, so every call the card makes lands in a single ordered
// log.
struct Recorder : SlotCard::ManagerDelegate, SlotCard::UpdateDelegate, EffectDelegate
{
    bool openSlotBrowser (int slot) override { calls.add ("browser " + juce::String (slot)); return browserShows; }
    void openSlotEdit (int slot) override { calls.add ("edit " + juce::String (slot)); }
    void openChokeEditor (int slot) override { calls.add ("chokes " + juce::String (slot)); }
    void removeSlot (int slot, bool withTriggers, uint32_t) override { calls.add ("remove " + juce::String (slot) + (withTriggers ? " with" : " without")); }
    void highlightSlotInRouter (bool on, int slot) override { calls.add ("highlight " + juce::String ((int) on) + " " + juce::String (slot)); }
    void slotCardUpdated (juce::String title) override { calls.add ("updated " + title); }

    void showEffectEditor (VQMixerEffectEditor* editor, int location, int owner, int insert, EffectContainerParamDelegate* buttons,
                           uint32_t) override
    {
        // The recorder owns the panel it is shown. Resetting it, or showing another, destroys the
        // previous panel.
        shown.reset (editor);
        calls.add ("show " + juce::String (location) + " " + juce::String (owner) + " " + juce::String (insert));
        lastButtons = buttons;
    }

    // Joining and then clearing means each check sees only the calls made since the last take. It
    // gives "" when there were none.
    juce::String take() { auto text = calls.joinIntoString (", "); calls.clear(); return text; }

    juce::StringArray calls;
    // This is the value openSlotBrowser reports back. ButtonsReachTheManager shows that the card
    // announces an update only when it is true.
    bool browserShows = true;
    std::unique_ptr<VQMixerEffectEditor> shown;
    EffectContainerParamDelegate* lastButtons = nullptr;
};

// The editor with its card drag and drop seams recorded.
class CardEditor : public TestEditor
{
public:
    using TestEditor::TestEditor;
    void slotCardDragged (int slot, juce::Point<int> p) override { events.add ("drag " + juce::String (slot) + " " + p.toString()); }
    void slotCardDropped (int slot, juce::Point<int> p) override { events.add ("drop " + juce::String (slot) + " " + p.toString()); }
    juce::StringArray events;
};

// Host gestures and values of parameter changes, as a host hears them.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { log.add ("value " + juce::String (index) + " " + juce::String (v, 3)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { log.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { log.add ("end " + juce::String (index)); }
    juce::StringArray log;
};

// The event sits at to, and its mouse-down position is from, with one time for both. A drag
// handler therefore sees the offset to minus from: (10, 10) to (110, 40) moves by (100, 30).
juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, {}, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, from, now, 1, false);
}

class SlotCardTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The kit is loaded and its errors are taken before the editor exists. The scheduler is
        // installed on the editor's alerts so that runAll() delivers dialog answers. The card
        // comes last because it needs the editor.
        EditorFixture::SetUp();
        ASSERT_TRUE (loadDemoKit());
        processor->takeErrors();
        editor = std::make_unique<CardEditor> (*processor);
        scheduler.install (*editor->getAlerts());
        card = makeCard (slot);
    }

    void TearDown() override
    {
        // The card is a child of the editor and holds a pointer to it, so it goes first.
        card.reset();
        editor.reset();
    }

    std::unique_ptr<SlotCard> makeCard (int index)
    {
        auto c = std::make_unique<SlotCard> (index, &processor->getWaveformManager(), &processor->getMixer(),
                                             processor->getWaveformManager().getSlot (index)->name, editor.get(), &recorder);
        c->managerDelegate = &recorder;
        editor->addAndMakeVisible (*c);
        // Layout checks add to these bounds. For example, the output list's x is 20 + 211.
        c->setBounds (20, 60, 264, 160);
        return c;
    }

    MixerEngine& mixer() { return processor->getMixer(); }

    // With 5 channel parameters per slot, slot 2's parameters start at the first channel index +
    // 10.
    const int slot = 2;
    Recorder recorder;
    std::unique_ptr<CardEditor> editor;
    std::unique_ptr<SlotCard> card;
};
}

TEST_F (SlotCardTest, ValueTextsOfTheChannelParameters)
{
    // k picks one of the card's five channel parameters, and plain is a value in that parameter's
    // own units. The level texts drop a decimal as the magnitude grows ("-6.00 dB", "-20.0 dB"),
    // and -96 reads as "-inf dB".
    const struct { int k; float plain; const char* text; } cases[] {
        { 1, -12.0f, "-1200 CENT" }, { 1, 0.0f, "0 CENT" }, { 1, 12.0f, "1200 CENT" },
        { 0, -96.0f, "-inf dB" }, { 0, -6.0f, "-6.00 dB" }, { 0, -20.0f, "-20.0 dB" },
        { 2, -1.0f, "L: 100% R: 0%" }, { 2, 0.0f, "center" }, { 2, 1.0f, "L: 0% R: 100%" },
        { 3, -96.0f, "-inf dB" }, { 4, 0.0f, "0.00 dB" },
    };
    for (const auto& c : cases)
    {
        auto* p = card->getChannelParameter (c.k);
        ASSERT_NE (p, nullptr);
        // The parameter takes values from 0 to 1, so the plain value is converted before it is
        // set.
        p->setValueNotifyingHost (p->convertTo0to1 (c.plain));
        EXPECT_EQ (card->getParameterText (c.k), c.text) << c.k << " at " << c.plain;
    }

    const char* names[] { "Level", "Pitch", "Pan", "Send 1 Level", "Send 2 Level" };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (card->getParameterName (k), names[k]);
}

TEST_F (SlotCardTest, ControlsWriteTheirSlotsChannelParametersInGestures)
{
    // A double click resets a control to its default inside one gesture; the host must hear
    // begin, value and end on the parameter at first channel index + slot x 5 + k.
    HostListener host;
    processor->addListener (&host);
    VQParameterComponent* controls[] { &card->levelSlider, &card->pitchKnob, &card->panKnob, &card->send1Knob, &card->send2Knob };
    const int first = mixer().getFirstChannelParameterIndex();
    for (int k = 0; k < 5; ++k)
    {
        // Slot 2 and k = 3 give the first channel index + 13.
        const int index = first + slot * 5 + k;
        auto* p = processor->getParameters()[index];
        ASSERT_EQ (card->getChannelParameter (k), p) << k;
        // The value is moved away from its default so that the reset makes a real change: a
        // default above 0.5 is set to 0.1, any other to 0.9.
        p->setValueNotifyingHost (p->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
        // The setup's own messages are dropped, so only the double click's begin, value and end
        // are compared.
        host.log.clear();

        controls[k]->mouseDoubleClick (mouseAt (*controls[k], 5, 5));
        const auto expected = juce::StringArray { "begin " + juce::String (index),
                                                  "value " + juce::String (index) + " " + juce::String (p->getDefaultValue(), 3),
                                                  "end " + juce::String (index) };
        EXPECT_EQ (host.log, expected) << k;
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << k;
        EXPECT_EQ (editor->getTooltip()->text, card->getParameterText (k)) << k;
    }
    processor->removeListener (&host);
}

TEST_F (SlotCardTest, SwitchesAndOutputChoiceWriteTheMixerChannel)
{
    click (card->muteSwitch, 5, 5);
    click (card->soloSwitch, 5, 5);
    EXPECT_TRUE (mixer().isChannelMuted (slot));
    EXPECT_TRUE (mixer().isChannelSoloed (slot));
    EXPECT_FALSE (mixer().isChannelMuted (slot + 1));
    click (card->muteSwitch, 5, 5);
    EXPECT_FALSE (mixer().isChannelMuted (slot));

    // Only the main output enabled: the choice is disabled and reads MAIN OUT, whatever is stored.
    mixer().setChannelOutput (slot, 3);
    card->update();
    EXPECT_FALSE (card->outputsButton.active);
    EXPECT_EQ (card->outputsButton.text, "MAIN OUT");

    // Once prepare is called with outputs on, the same stored 3 shows as "ST OUT 4", and item 8 as
    // "ST OUT 9": the text is the output plus one.
    mixer().prepare (44100.0, 256, true);
    card->update();
    EXPECT_TRUE (card->outputsButton.active);
    EXPECT_EQ (card->outputsButton.text, "ST OUT 4");

    card->outputsList.show();
    card->outputsList.itemClicked (card->outputsList.getItem (8));
    EXPECT_EQ (mixer().getChannelOutput (slot), 8);
    EXPECT_EQ (card->outputsButton.text, "ST OUT 9");
    EXPECT_FALSE (card->outputsList.isShown());
}

TEST_F (SlotCardTest, OutputListOpensAboveTheButtonAndFollowsTheCard)
{
    const int h = card->outputsList.getHeight();
    // Nine rows of 14 pixels plus 4 give 130. The list's top is the card's 60 + 141 - 130 - 2 =
    // 69, so it opens above the button.
    EXPECT_EQ (h, 9 * 14 + 4);
    EXPECT_EQ (card->outputsList.getBounds(), juce::Rectangle<int> (20 + 211, 60 + 141 - h - 2, 45, h));
    card->setTopLeftPosition (20, 0);
    // The list is placed again on a meter update: with the card at y 0, its top becomes 141 - 130
    // - 2 = 9.
    card->setMeterLevels (0.0f, 0.0f);
    EXPECT_EQ (card->outputsList.getY(), 141 - h - 2);
}

TEST_F (SlotCardTest, MetersFollowPeaksAndFallOneDecibelPerTick)
{
    // Each row is one tick. A peak above the bar sets it at once; otherwise the bar falls 1 dB
    // from where it was, and it never goes below -100. The right side shows 0.1 giving -20, then
    // -21 and -22. The left side's 0.5 (about -6 dB) stays under the falling -3, so that bar goes
    // on falling.
    const struct { float left, right, leftDb, rightDb; } ticks[] {
        { 1.0f, 0.0f, 0.0f, -100.0f },
        { 0.0f, 0.00001f, -1.0f, -100.0f },
        { 0.0f, 0.1f, -2.0f, -20.0f },
        { 0.5f, 0.0f, -3.0f, -21.0f },      // -6 dB is below the falling bar
        { 0.0f, 0.0f, -4.0f, -22.0f },
    };
    for (const auto& t : ticks)
    {
        card->setMeterLevels (t.left, t.right);
        EXPECT_NEAR (card->meterLeft.levelDb, t.leftDb, 1e-4);
        EXPECT_NEAR (card->meterRight.levelDb, t.rightDb, 1e-4);
    }
}

TEST_F (SlotCardTest, InsertChoiceBuildsTheEffectAndOpensItsPanel)
{
    auto& buttons = card->insertButtons;
    buttons.effectLists[1].show();
    buttons.effectLists[1].itemClicked (buttons.effectLists[1].getItem (insertmenu::rowForCode (comp)));

    ASSERT_NE (mixer().getInsertEffect (insertOnChannel, slot, 1), nullptr);
    EXPECT_EQ (mixer().getInsertEffect (insertOnChannel, slot, 1)->getTypeCode(), comp);
    // The logged numbers are the location, the owner and the insert: channel location 0, slot 2,
    // insert 1.
    EXPECT_EQ (recorder.take(), "show 0 2 1");
    EXPECT_NE (recorder.shown, nullptr);
    EXPECT_EQ (recorder.lastButtons, &buttons);
    EXPECT_EQ (buttons.nameButtons[1].text, "Compressor");
    EXPECT_FALSE (buttons.effectLists[1].isShown());

    // The name of an occupied insert opens its panel; bypass goes to the channel.
    recorder.shown.reset();
    click (buttons.nameButtons[1], 5, 5);
    EXPECT_EQ (recorder.take(), "show 0 2 1");
    recorder.shown.reset();
    click (buttons.bypassSwitches[1], 5, 5);
    EXPECT_TRUE (mixer().isInsertBypassed (insertOnChannel, slot, 1));
    buttons.paramChanged (0, 1);
    EXPECT_FALSE (buttons.bypassSwitches[1].on);

    // "No Effect" removes it and opens nothing.
    buttons.effectLists[1].show();
    buttons.effectLists[1].itemClicked (buttons.effectLists[1].getItem (0));
    EXPECT_EQ (mixer().getInsertEffect (insertOnChannel, slot, 1), nullptr);
    EXPECT_EQ (recorder.take(), "");
    EXPECT_EQ (buttons.nameButtons[1].text, "No Effect");
}

TEST_F (SlotCardTest, AnEffectThatCannotBeBuiltLeavesTheInsertEmpty)
{
    // With a constructor that builds nothing, picking a type must leave the insert at row 0 and
    // "No Effect". Opening its panel then shows nothing.
    mixer().setEffectConstructor ([] (EffectTypeCode) -> VQMixerEffect* { return nullptr; });
    card->setInsertEffect (0, comp, kitStamp (nullptr));
    EXPECT_EQ (card->insertButtons.getSelectedRow (0), 0);
    EXPECT_EQ (card->insertButtons.nameButtons[0].text, "No Effect");
    card->openEffectEditor (0, 0, slot, 0, &card->insertButtons);
    EXPECT_EQ (recorder.take(), "");
}

TEST_F (SlotCardTest, RemovalAsksOnlyWhenTriggersWouldBeLost)
{
    auto& triggers = processor->getTriggerMap().getTriggers();
    const bool mapped = std::any_of (triggers.begin(), triggers.end(), [this] (const TriggerRecord& t) { return t.slot == slot; });
    // A slot that has triggers is needed, or every removal below would skip the question.
    ASSERT_TRUE (mapped) << "the demo kit maps every slot it fills";

    struct Case { bool alt; int answer; const char* calls; };
    // Alt removes with the triggers and asks nothing. Otherwise the dialog's three answers 0, 1
    // and 2 mean with triggers, without triggers and cancel.
    const Case cases[] {
        { true, -1, "remove 2 with" },     // Alt: no question
        { false, 0, "remove 2 with" },
        { false, 1, "remove 2 without" },
        { false, 2, "" },                  // Cancel
    };
    for (const auto& c : cases)
    {
        editor->modifiers = c.alt ? alt : juce::ModifierKeys();
        // The timer is run once after each modifier change, before the click reads the modifiers.
        editor->timerCallback();
        click (card->closeButton, 5, 5);
        if (c.answer >= 0)
        {
            ASSERT_EQ (shownTitle (*editor->getDialog()), "Remove slot");
            EXPECT_EQ (editor->getDialog()->getNumOptionButtons(), 3);
            answerDialog (*editor->getDialog(), c.answer);
            scheduler.runAll();
        }
        EXPECT_FALSE (editor->getDialog()->isShown());
        EXPECT_EQ (recorder.take(), c.calls) << c.alt << " " << c.answer;
    }

    // A slot no trigger uses goes without a question.
    const int unused = processor->getWaveformManager().getNumSlots() - 1;
    auto lone = makeCard (unused);
    click (lone->closeButton, 5, 5);
    EXPECT_FALSE (editor->getDialog()->isShown());
    EXPECT_EQ (recorder.take(), "remove 14 without");
}

TEST_F (SlotCardTest, AnswerAfterTheCardWentDoesNothing)
{
    // The question is left open while its card is destroyed. The later answer must reach no
    // delegate.
    click (card->closeButton, 5, 5);
    ASSERT_TRUE (editor->getDialog()->isShown());
    card.reset();
    answerDialog (*editor->getDialog(), 0);
    scheduler.runAll();
    EXPECT_EQ (recorder.take(), "");
}

TEST_F (SlotCardTest, ButtonsReachTheManager)
{
    click (card->editButton, 5, 5);
    click (card->chokesButton, 5, 5);
    EXPECT_EQ (recorder.take(), "edit 2, chokes 2");

    card->updateDelegate = &recorder;
    // The name is changed before the load, so the update that follows carries "Loaded" and the
    // title shows it.
    processor->getWaveformManager().getSlot (slot)->setName ("Loaded");
    recorder.browserShows = false;
    click (card->loadButton, 5, 5);
    EXPECT_EQ (recorder.take(), "browser 2");
    recorder.browserShows = true;
    click (card->loadButton, 5, 5);
    EXPECT_EQ (recorder.take(), "browser 2, updated Loaded");
    EXPECT_EQ (card->titleView.getText(), "Loaded");
}

TEST_F (SlotCardTest, TrigButtonAuditionsTheSlot)
{
    // -1 marks that no slot is auditioned, so the slot read after the press can only have come
    // from the press.
    processor->auditionSlot.store (-1);
    card->trigButton.mouseDown (mouseAt (card->trigButton, 5, 5));
    EXPECT_EQ (processor->auditionSlot.load(), slot);
    EXPECT_TRUE (card->trigButton.pressed);
    card->trigButton.mouseUp (mouseAt (card->trigButton, 5, 5));
    EXPECT_FALSE (card->trigButton.pressed);
}

TEST_F (SlotCardTest, TitleDragMovesItsPictureAndReportsToTheEditor)
{
    auto& title = card->titleView;

    // Only the colour mark starts a drag.
    title.mouseDown (mouseAt (title, 40, 10));
    EXPECT_FALSE (title.isDragging());
    title.mouseUp (mouseAt (title, 40, 10));
    EXPECT_TRUE (editor->events.isEmpty());

    title.mouseDown (mouseAt (title, 10, 10));
    ASSERT_TRUE (title.isDragging());
    EXPECT_EQ (title.dragImage.getParentComponent(), editor.get());
    // The drag picture is placed in editor coordinates at the title's place, (20, 59). It is
    // painted at twice its 159-pixel width.
    EXPECT_EQ (title.dragImage.getBounds(), juce::Rectangle<int> (20, 59, 159, 24));
    EXPECT_EQ (title.dragImage.image.getWidth(), 2 * 159);

    title.mouseDrag (dragEvent (title, { 10, 10 }, { 110, 40 }));
    // Dragging by (100, 30) moves the picture from (20, 59) to (120, 89). The editor is told the
    // end point (110, 40) shifted by the same (20, 59), which gives (130, 99).
    EXPECT_EQ (title.dragImage.getPosition(), juce::Point<int> (120, 89));
    title.mouseUp (dragEvent (title, { 10, 10 }, { 110, 40 }));
    EXPECT_EQ (title.dragImage.getParentComponent(), nullptr);
    EXPECT_EQ (editor->events, juce::StringArray ({ "drag 2 130, 99", "drop 2 130, 99" }));

    // A locked title (trigger settings) never drags.
    card->setTriggerSettingsMode();
    title.mouseDown (mouseAt (title, 10, 10));
    EXPECT_FALSE (title.isDragging());
}

TEST_F (SlotCardTest, TitleShowsAWarningForASampleWithoutAudio)
{
    EXPECT_FALSE (card->isSlotCorrupt());
    // A sample record without audio marks the slot as corrupt. Slot 14 holds no samples and does
    // not.
    processor->getWaveformManager().getSlot (slot)->samples.add (new SampleRecord());
    EXPECT_TRUE (card->isSlotCorrupt());
    auto empty = makeCard (14);
    EXPECT_FALSE (empty->isSlotCorrupt());
}

TEST_F (SlotCardTest, TriggerSettingsModeHidesTheSlotButtonsAndStacksTheInserts)
{
    card->setTriggerSettingsMode();
    card->setSize (90, 493);
    for (auto* hidden : std::initializer_list<juce::Component*> { &card->loadButton, &card->editButton, &card->closeButton,
                                                                 &card->chokesButton, &card->trigButton, &card->outputsButton })
        EXPECT_FALSE (hidden->isVisible());
    // In this mode the two inserts are stacked: the second name button sits below the first at y
    // 27 instead of beside it.
    EXPECT_EQ (card->insertButtons.getBounds(), juce::Rectangle<int> (1, 27, 88, 48));
    EXPECT_EQ (card->insertButtons.nameButtons[1].getBounds(), juce::Rectangle<int> (19, 27, 50, 18));
    EXPECT_EQ (card->levelSlider.labelText, "LEVEL");
    EXPECT_EQ (card->titleView.nameLabel.findColour (juce::Label::textColourId), juce::Colour (0xff222f2cu));
    writeSnapshot (*card, "slot-card-trigger-settings");
}

TEST_F (SlotCardTest, Snapshot)
{
    mixer().setChannelInsertEffect (comp, slot, 0);
    mixer().setInsertBypassed (insertOnChannel, slot, 1, true);
    mixer().setChannelMute (slot, 1);
    card->update();
    card->setMeterLevels (0.5f, 0.3f);
    const auto file = writeSnapshot (*card, "slot-card");
    EXPECT_TRUE (file.existsAsFile());

    // The painted card is the slot art, opaque inside and see-through at its rounded corners.
    const auto picture = card->createComponentSnapshot (card->getLocalBounds());
    // The card is 264 pixels wide, so (263, 0) is its top-right corner, which the rounding leaves
    // transparent. The middle of the card is fully opaque.
    EXPECT_EQ (picture.getPixelAt (130, 70).getAlpha(), 0xff);
    EXPECT_EQ (picture.getPixelAt (263, 0).getAlpha(), 0);
}

TEST_F (SlotCardTest, InsertNamesReadOnTheirPanelsAndAPlacedEffectLightsItsPanel)
{
    mixer().setChannelInsertEffect (comp, slot, 0);
    card->update();
    auto& buttons = card->insertButtons;
    ASSERT_EQ (buttons.nameButtons[0].text, "Compressor");
    ASSERT_EQ (buttons.nameButtons[1].text, "No Effect");

    // At 200 %, inside each name button: the darkest pixel is the name, the lightest the panel.
    const auto picture = buttons.createComponentSnapshot (buttons.getLocalBounds(), true, 2.0f);
    juce::Colour panels[2];
    for (int i = 0; i < 2; ++i)
    {
        const auto [ink, panel] = darkestAndLightest (picture, buttons.nameButtons[(size_t) i].getBounds() * 2);
        EXPECT_GE (contrastRatio (ink, panel), 4.5f) << buttons.nameButtons[(size_t) i].text;
        panels[i] = panel;
    }
    EXPECT_GE (contrastRatio (panels[0], panels[1]), 1.3f) << "a running effect's panel stands out from an empty one";

    // Every name stays whole in its 50-pixel button: the text may be squeezed to 70 % at most.
    const auto& font = buttons.nameButtons[0].font;
    for (int row = 0; row < insertmenu::numRows; ++row)
        EXPECT_LE (font.getStringWidthFloat (insertmenu::rowText (row)) * 0.7f, 50.0f) << insertmenu::rowText (row);
}

// The longest names keep clear of the bypass icon on their left and the menu icon on their
// right, at 100 % and 200 %: the name's ink (what the name adds to the picture) lies at least
// 2 pixels inside both.
TEST_F (SlotCardTest, InsertNamesKeepClearOfTheIconsBesideThem)
{
    mixer().setChannelInsertEffect (comp, slot, 0);
    mixer().setChannelInsertEffect (makeEffectTypeCode ("sprd"), slot, 1);
    card->update();
    auto& buttons = card->insertButtons;
    ASSERT_EQ (buttons.nameButtons[0].text, "Compressor");
    ASSERT_EQ (buttons.nameButtons[1].text, "Stereo Spread");

    writeSnapshot (buttons, "insert-names", 1.0f);
    writeSnapshot (buttons, "insert-names-200", 2.0f);
    for (const float scale : { 1.0f, 2.0f })
    {
        // The same buttons are painted with their names and then without. Pixels that differ are
        // the names' ink. card->update() puts the names back for the next scale.
        const auto named = buttons.createComponentSnapshot (buttons.getLocalBounds(), true, scale);
        for (auto& name : buttons.nameButtons)
            name.setText ({});
        const auto blank = buttons.createComponentSnapshot (buttons.getLocalBounds(), true, scale);
        card->update();

        for (size_t i = 0; i < 2; ++i)
        {
            // The clear zone runs from 2 pixels past the bypass switch to 2 pixels before the menu
            // button, in unscaled units, and is then scaled to the snapshot.
            const int clearLeft = (int) std::lround ((float) (buttons.bypassSwitches[i].getRight() + 2) * scale);
            const int clearRight = (int) std::lround ((float) (buttons.dropdownButtons[i].getX() - 2) * scale);
            const auto area = (buttons.nameButtons[i].getBounds().toFloat() * scale).getSmallestIntegerContainer();
            // The bounds start inverted, so any ink pixel narrows them. If nothing is drawn, left
            // stays past right and the assert below fails.
            int inkLeft = area.getRight(), inkRight = area.getX() - 1;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (named.getPixelAt (x, y) != blank.getPixelAt (x, y))
                        inkLeft = juce::jmin (inkLeft, x), inkRight = juce::jmax (inkRight, x);
            ASSERT_LE (inkLeft, inkRight) << "the name is drawn, at " << scale;
            EXPECT_GE (inkLeft, clearLeft) << buttons.nameButtons[i].text << " at " << scale;
            EXPECT_LT (inkRight, clearRight) << buttons.nameButtons[i].text << " at " << scale;
        }
    }
}

// Every name of the menu fits the room between the icons: at the button's own size where it
// can, narrower or smaller where it must, never below the smallest size that reads, shortened
// only where nothing else fits.
TEST_F (SlotCardTest, InsertNamesFitBetweenTheIcons)
{
    const auto& font = card->insertButtons.nameButtons[0].font;
    // The room is the 50-pixel button less a margin on each side.
    const float room = 50.0f - 2.0f * insertmenu::nameMargin;
    // Each name is shown at 12 with extra spacing where it fits. "Compressor" has to drop the
    // spacing and go down to 10.5. "Stereo Spread" fits only once shortened to "Spread".
    const struct { const char* name; const char* shown; float height; bool spaced; } cases[] {
        { "No Effect", "No Effect", 12.0f, true },
        { "EQ", "EQ", 12.0f, true },
        { "Compressor", "Compressor", 10.5f, false },
        { "Finalizer", "Finalizer", 12.0f, true },
        { "Gate", "Gate", 12.0f, true },
        { "Reverb", "Reverb", 12.0f, true },
        { "Room", "Room", 12.0f, true },
        { "Delay", "Delay", 12.0f, true },
        { "Stereo Spread", "Spread", 12.0f, true },
        { "Distortion", "Distortion", 12.0f, true },
        { "Bitcrusher", "Bitcrusher", 12.0f, true },
    };
    // The table must cover every row of the menu, so a new effect cannot go unchecked.
    ASSERT_EQ (std::size (cases), (size_t) insertmenu::numRows);
    for (const auto& c : cases)
    {
        const auto fit = insertmenu::fitName (font, c.name, room);
        EXPECT_EQ (fit.text, c.shown) << c.name;
        EXPECT_LE (fit.font.getStringWidthFloat (fit.text), room) << c.name;
        EXPECT_GE (fit.font.getHeight(), insertmenu::minNameHeight) << c.name;
        EXPECT_EQ (fit.font.getHeight(), c.height) << c.name;
        EXPECT_EQ (fit.font.getExtraKerningFactor() > 0.0f, c.spaced) << c.name;
    }
    // Where nothing fits, the name stays at the smallest size that reads (the drawing cuts it).
    const auto cramped = insertmenu::fitName (font, "Stereo Spread", 20.0f);
    EXPECT_EQ (cramped.text, "Spread");
    EXPECT_EQ (cramped.font.getHeight(), insertmenu::minNameHeight);
}

//==============================================================================
TEST (InsertMenu, RowsMapToCodesInMenuOrder)
{
    // Rows 1 to 10 map to a code and back. Row 0 is "No Effect" with code 0. Any code not in the
    // menu gives row 0, and any row outside 1 to 10 gives code 0.
    const struct { int row; EffectTypeCode code; const char* name; } rows[] {
        { 1, makeEffectTypeCode ("eq01"), "EQ" }, { 2, makeEffectTypeCode ("comp"), "Compressor" },
        { 3, makeEffectTypeCode ("tubr"), "Finalizer" }, { 4, makeEffectTypeCode ("gate"), "Gate" },
        { 5, makeEffectTypeCode ("rvrb"), "Reverb" }, { 6, makeEffectTypeCode ("room"), "Room" },
        { 7, makeEffectTypeCode ("dly1"), "Delay" }, { 8, makeEffectTypeCode ("sprd"), "Stereo Spread" },
        { 9, makeEffectTypeCode ("dist"), "Distortion" }, { 10, makeEffectTypeCode ("bcrs"), "Bitcrusher" },
    };
    for (const auto& r : rows)
    {
        const auto code = r.code;
        EXPECT_EQ (insertmenu::codeForRow (r.row), code) << r.row;
        EXPECT_EQ (insertmenu::rowForCode (code), r.row) << r.name;
        EXPECT_EQ (insertmenu::rowText (r.row), r.name) << r.row;
    }
    EXPECT_EQ (insertmenu::rowText (0), "No Effect");
    for (const EffectTypeCode notInMenu : { 0u, 0xffffffffu, makeEffectTypeCode ("xxxx") })
        EXPECT_EQ (insertmenu::rowForCode (notInMenu), 0) << notInMenu;
    for (const int outside : { -1, 0, 11 })
        EXPECT_EQ (insertmenu::codeForRow (outside), 0u) << outside;
}

TEST (InsertMenu, DropdownStaysInsideTheEditor)
{
    // The list is 140 wide and kept 8 pixels inside a 1024 x 575 editor. An anchor at 900 moves to
    // 1024 - 148 = 876, and one at y 400 with height 273 moves up to 575 - 8 - 273 = 294. A list
    // taller than the editor is pinned at y 0 so its top stays reachable.
    const struct { juce::Point<int> anchor; int height; juce::Rectangle<int> expected; } cases[] {
        { { 100, 50 }, 273, { 100, 50, 140, 273 } },
        { { -30, 50 }, 273, { 8, 50, 140, 273 } },       // left edge
        { { 900, 50 }, 273, { 876, 50, 140, 273 } },     // right edge: width - 148
        { { 876, 50 }, 273, { 876, 50, 140, 273 } },
        { { 100, 400 }, 273, { 100, 294, 140, 273 } },   // bottom: height - 8 - h
        { { 100, 400 }, 700, { 100, 0, 140, 700 } },     // taller than the editor: top stays reachable
    };
    for (const auto& c : cases)
        EXPECT_EQ (insertmenu::listBounds (c.anchor, 1024, 575, c.height), c.expected) << c.anchor.toString();
}

TEST_F (SlotCardTest, InsertButtonsLayoutAndEmptyInserts)
{
    InsertButtons buttons;
    struct Owner : InsertButtons::Delegate
    {
        void openEffectEditor (int, int, int, int, EffectContainerParamDelegate*) override { ++opened; }
        void setInsertBypassed (int, bool, uint32_t) override {}
        void setInsertEffect (int, EffectTypeCode, uint32_t) override {}
        int getInsertLocation() override { return 1; }
        int getOwnerIndex() override { return 0; }
        int opened = 0;
    } owner;
    buttons.build (editor.get(), &owner);
    editor->addAndMakeVisible (buttons);

    // Before the owner sets a type: "No Effect", and the switches take clicks.
    EXPECT_EQ (buttons.getSelectedRow (0), -1);
    EXPECT_EQ (buttons.nameButtons[0].text, "No Effect");
    EXPECT_TRUE (takesClicks (buttons.bypassSwitches[0]));

    // At widths 177 and 91 the second name sits beside the first at x 107. At 88 the inserts
    // stack, and it drops to (19, 27).
    for (const auto& [width, second] : { std::pair { 177, juce::Rectangle<int> (107, 3, 50, 18) },
                                         std::pair { 91, juce::Rectangle<int> (107, 3, 50, 18) },
                                         std::pair { 88, juce::Rectangle<int> (19, 27, 50, 18) } })
    {
        buttons.setBounds (950, 500, width, 48);
        EXPECT_EQ (buttons.nameButtons[1].getBounds(), second) << width;
    }

    // An empty insert: the bypass ignores clicks and the name opens the list, clamped inside.
    buttons.setInsertType (0, -1);
    EXPECT_FALSE (takesClicks (buttons.bypassSwitches[0]));
    click (buttons.nameButtons[0], 5, 5);
    EXPECT_TRUE (buttons.effectLists[0].isShown());
    EXPECT_EQ (owner.opened, 0);
    // The buttons sit at (950, 500), near the editor's bottom-right corner, so the list is clamped
    // to x 876 and to 8 pixels above the bottom.
    EXPECT_EQ (buttons.effectLists[0].getBounds(),
               juce::Rectangle<int> (1024 - 148, 575 - 8 - buttons.getListHeight(), 140, buttons.getListHeight()));
    buttons.effectLists[0].hide();

    // Once a type is set, the same click on the name opens the panel through the owner instead of
    // the list.
    buttons.setInsertType (0, (int) comp);
    EXPECT_TRUE (takesClicks (buttons.bypassSwitches[0]));
    click (buttons.nameButtons[0], 5, 5);
    EXPECT_EQ (owner.opened, 1);
}
