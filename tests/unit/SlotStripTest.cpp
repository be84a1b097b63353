/*
 * Tests the slot strip inside a real editor, over a kit that starts empty. The helpers write DC
 * test waves, load one sample per slot, append each slot to the order and refresh the strip, in
 * that order. The tests then drive the strip through the editor's and the manager's calls. They
 * cover where cards and placeholders appear, what clearing and removing a slot does to its mixer
 * channel, chokes and triggers, and reordering by drag. They also cover file drops with the import
 * question, wheel scrolling that blocks clicks for a while, placeholder clicks, a rendered
 * snapshot, and the trigger settings panel.
 */
#include <gtest/gtest.h>

#include "dsp/DynamicAudioParameterFloat.h"
#include "editor/window/EditorShared.h"
#include "editor/strip/SlotManager.h"
#include "support/EditorFixture.h"
#include "support/ProcessorFixtures.h"
#include "support/Snapshots.h"
#include "support/TempDataRoot.h"

using namespace tindrel::test;

namespace
{
class SlotStrip : public EmptyKitFixture
{
protected:
    SlotStrip() : EmptyKitFixture ("slot-strip-test") {}

    juce::String wave (const juce::String& name) const
    {
        const auto file = folder.getChildFile (name);
        // Writes a DC wave into the test folder and copies it under the given name. Each call
        // returns the full path of a readable file with that name.
        writeDcWave (folder, 600).copyFileTo (file);
        return file.getFullPathName();
    }

    SlotManager& manager() { return editor->getSlotManager(); }
    ScrolledSlotManager& strip() { return editor->getSlotStrip(); }
    // A reference to the store's live order, so each check reads the current list.
    juce::Array<int32_t>& order() { return processor->getWaveformManager().slotOrder; }

    // Slots with one sample each, in the order given.
    void useSlots (std::initializer_list<int> slots)
    {
        for (const int s : slots)
        {
            // Slot `s` is loaded with note 36 + `s`. Later tests rely on those notes, for example
            // 37 for slot 1. An `ASSERT` here returns only from this helper.
            ASSERT_TRUE (loadDcSample (*processor, folder, s, 36 + s, 600));
            // Appending one slot at a time makes the order match the argument order.
            processor->getWaveformManager().refreshSlotOrder (s);
        }
        manager().refresh (false, false, true);
    }

    std::vector<int> shownSlots()
    {
        std::vector<int> shown;
        // A card is counted only while its parent is the manager, so a card that exists but is
        // detached is left out. Scanning 0..14 returns the slots sorted, not in order.
        for (int s = 0; s < 15; ++s)
            if (auto* card = manager().getCard (s); card != nullptr && card->getParentComponent() == &manager())
                shown.push_back (s);
        return shown;
    }
};
}

TEST_F (SlotStrip, ShowsTheCardsOfUsedSlotsInSlotOrder)
{
    EXPECT_TRUE (shownSlots().empty());
    EXPECT_EQ (manager().getHeight(), 492);
    for (int p = 0; p < 9; ++p)
        EXPECT_TRUE (manager().getPlaceholder (p).isVisible()) << p;

    // Positions follow the order, not the slot number. Slot 5 comes first at (6, 0), and slot 7 is
    // ninth, at column 2, row 2: (546, 332).
    useSlots ({ 5, 2, 11, 0, 1, 3, 4, 6, 7 });
    EXPECT_EQ (shownSlots(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 11 }));
    EXPECT_EQ (manager().getCard (5)->getPosition(), juce::Point<int> (6, 0));
    EXPECT_EQ (manager().getCard (2)->getPosition(), juce::Point<int> (276, 0));
    EXPECT_EQ (manager().getCard (7)->getPosition(), juce::Point<int> (546, 332));
    EXPECT_EQ (manager().getHeight(), 492 + 166) << "nine cards get a row of placeholders below";
    // The placeholder row starts at 3 × 166 = 498.
    EXPECT_EQ (manager().getPlaceholder (0).getY(), 498);

    // A slot emptied elsewhere (the slot edit panel) is reset and leaves the strip at the next refresh.
    processor->getMixer().setChannelMute (11, 1);
    // The slot is emptied directly, as another panel would. The muted channel shows that the next
    // refresh also resets the channel.
    slot (11).samples.clear();
    processor->getWaveformManager().refreshSlotOrder (11);
    editor->refreshSlots();
    EXPECT_EQ (shownSlots(), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_FALSE (processor->getMixer().isChannelMuted (11));
}

TEST_F (SlotStrip, ClearSlotResetsTheSlotAndItsChannel)
{
    useSlots ({ 3, 4 });
    auto& mixer = processor->getMixer();
    auto& store = processor->getWaveformManager();
    auto& s = slot (3);
    s.setName ("Snare");
    s.path = "/somewhere/snare.slot";
    s.pathType = 1;
    s.normalize = s.mono = s.swapChannels = s.randomOrder = 1;
    s.setVelocitySpread (0.5f);
    for (int row = 0; row < 5; ++row)
        mixer.getChannelParameter (3, row)->setValueNotifyingHost (0.9f);
    // Two inserts are set, and the second one is bypassed, so clearing has to drop both and the
    // bypass flag.
    mixer.setChannelInsertEffect (makeEffectTypeCode ("comp"), 3, 0);
    mixer.setChannelInsertEffect (makeEffectTypeCode ("gate"), 3, 1);
    mixer.setInsertBypassed (insertOnChannel, 3, 1, true);
    mixer.setChannelMute (3, 1);
    mixer.setChannelSolo (3, 1);
    mixer.setChannelOutput (3, 4);
    const int n = store.getNumSlots();
    // Choke entries are at `row * n + column`, with `n` taken from the store. Only 3→4 and 4→3
    // involve the cleared slot. The 4→4 entry must survive.
    store.chokeMatrix[(size_t) (3 * n + 4)] = { 0.1f, 1.0f, 0.5f };
    store.chokeMatrix[(size_t) (4 * n + 3)] = { 0.2f, 1.0f, 0.5f };
    store.chokeMatrix[(size_t) (4 * n + 4)] = { 0.3f, 1.0f, 0.5f };

    manager().clearSlot (3);

    EXPECT_EQ (s.name, "Unnamed");
    EXPECT_FALSE (s.hasSamples());
    EXPECT_TRUE (s.path.isEmpty());
    EXPECT_EQ (s.pathType, 2);
    EXPECT_EQ (s.normalize + s.mono + s.swapChannels + s.randomOrder, 0);
    EXPECT_EQ (s.velocitySpread, 0.0f);
    for (int row = 0; row < 5; ++row)
    {
        auto* parameter = mixer.getChannelParameter (3, row);
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << row;
    }
    EXPECT_EQ (mixer.getInsertEffect (insertOnChannel, 3, 0), nullptr);
    EXPECT_EQ (mixer.getInsertEffect (insertOnChannel, 3, 1), nullptr);
    EXPECT_FALSE (mixer.isInsertBypassed (insertOnChannel, 3, 1));
    EXPECT_FALSE (mixer.isChannelMuted (3));
    EXPECT_FALSE (mixer.isChannelSoloed (3));
    // Output routing is the one channel setting that `clearSlot` keeps.
    EXPECT_EQ (mixer.getChannelState (3)->output.load(), 4) << "the output assignment stays";
    EXPECT_EQ (store.chokeMatrix[(size_t) (3 * n + 4)].amount, 0.0f);
    EXPECT_EQ (store.chokeMatrix[(size_t) (4 * n + 3)].amount, 0.0f);
    EXPECT_EQ (store.chokeMatrix[(size_t) (4 * n + 4)].amount, 1.0f) << "chokes between other slots stay";
    EXPECT_EQ (order(), (juce::Array<int32_t> { 4 }));
    EXPECT_TRUE (slot (4).hasSamples());

    // Out-of-range slots have no expectations: the call only has to return.
    manager().clearSlot (15);
    manager().clearSlot (-1);
}

TEST_F (SlotStrip, ClearSlotStopsItsVoicesBeforeTheSamplesGo)
{
    useSlots ({ 2, 6 });
    processor->prepareToPlay (44100.0, 256);
    // Voices start in `processBlock`, so the sampler needs `prepareToPlay` and a block first. Each
    // note is 36 plus its slot, as `useSlots` loaded them.
    juce::AudioBuffer<float> buffer (18, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 6, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);

    const auto playing = [this] (int s)
    {
        // A slot counts as playing while any active voice belongs to it.
        for (auto* v : processor->getSampler().getActiveVoices())
            if (v->slot == s)
                return true;
        return false;
    };
    ASSERT_TRUE (playing (2));
    ASSERT_TRUE (playing (6));

    manager().clearSlot (2);
    EXPECT_FALSE (playing (2));
    EXPECT_TRUE (playing (6));
    // `clearSlot` wraps its work in begin/end critical-change calls. The processor must not be
    // left suspended after them.
    EXPECT_FALSE (processor->isSuspended()) << "the bracket is closed again";

    // The trigger still points at the cleared slot: the next note finds nothing to play.
    midi.clear();
    // The trigger for note 38 still exists after the clear, but it names an empty slot, so no
    // voice starts.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);
    EXPECT_FALSE (playing (2));
}

TEST_F (SlotStrip, RemoveSlotWithAndWithoutItsTriggers)
{
    useSlots ({ 1, 2 });
    auto& triggers = processor->getTriggerMap();
    editor->addTriggerForSlot (1, 60, editor->getShownKit());
    editor->addTriggerForSlot (2, 61, editor->getShownKit());

    // With `false`, the slot's triggers stay but lose their slot, including the note 37 trigger
    // from `useSlots`. With `true` below, slot 2's triggers are deleted, so only slot 1's two
    // remain.
    manager().removeSlot (1, false, editor->getShownKit());
    EXPECT_EQ (shownSlots(), std::vector<int> { 2 });
    ASSERT_NE (triggers.getTriggerForNote (60), nullptr);
    EXPECT_EQ (triggers.getTriggerForNote (60)->slot, -1) << "kept, unassigned";
    EXPECT_EQ (triggers.getTriggerForNote (37)->slot, -1);

    manager().removeSlot (2, true, editor->getShownKit());
    EXPECT_TRUE (shownSlots().empty());
    EXPECT_EQ (triggers.getTriggerForNote (61), nullptr);
    EXPECT_EQ (triggers.getTriggerForNote (38), nullptr);
    EXPECT_EQ (triggers.getTriggers().size(), 2u) << "the unassigned triggers of slot 1 stay";
}

TEST_F (SlotStrip, CardDragReordersThroughTheEditor)
{
    useSlots ({ 4, 7, 2, 9 });
    // The editor's drag calls take editor-local points, so manager coordinates are converted
    // first.
    const auto inEditor = [this] (juce::Point<int> p) { return editor->getLocalPoint (&manager(), p); };

    // Slot 4 over the right edge of the last card (slot 9, second row), then released.
    editor->slotCardDragged (4, inEditor ({ 265, 200 }));
    EXPECT_EQ (manager().getDropTargetPosition(), 3);
    EXPECT_NEAR (manager().getCard (4)->getAlpha(), 0.5f, 0.01f);
    editor->slotCardDropped (4, inEditor ({ 265, 200 }));
    EXPECT_EQ (order(), (juce::Array<int32_t> { 7, 2, 9, 4 }));
    // Last in the new order, slot 4 takes the first cell of the second row.
    EXPECT_EQ (manager().getCard (4)->getPosition(), juce::Point<int> (6, 166));
    EXPECT_FLOAT_EQ (manager().getCard (4)->getAlpha(), 1.0f);
    EXPECT_EQ (manager().getDropTargetPosition(), -1);

    // Next to itself: no marker, full opacity, nothing moves.
    editor->slotCardDragged (2, inEditor ({ 290, 50 }));
    EXPECT_EQ (manager().getDropTargetPosition(), -1);
    EXPECT_FLOAT_EQ (manager().getCard (2)->getAlpha(), 1.0f);
    editor->slotCardDropped (2, inEditor ({ 290, 50 }));
    EXPECT_EQ (order(), (juce::Array<int32_t> { 7, 2, 9, 4 }));

    // A state load mid-drag replaces the order; the drop then works on the order as it is.
    editor->slotCardDragged (4, inEditor ({ 10, 50 }));
    ASSERT_EQ (manager().getDropTargetPosition(), 0);
    manager().removeSlot (4, true, editor->getShownKit());
    manager().removeSlot (9, true, editor->getShownKit());
    editor->slotCardDropped (4, inEditor ({ 10, 50 }));
    EXPECT_EQ (order(), (juce::Array<int32_t> { 7, 2 }));
}

TEST_F (SlotStrip, OneDroppedFileImportsAtOnce)
{
    const auto kick = wave ("Kick.wav");
    // Drag interest depends on the file existing, not only on its name.
    ASSERT_TRUE (strip().isInterestedInFileDrag ({ kick }));
    EXPECT_FALSE (strip().isInterestedInFileDrag ({ folder.getChildFile ("none.wav").getFullPathName() }));

    strip().fileDragEnter ({ kick }, 10, 10);
    EXPECT_TRUE (strip().isOverlayShown());
    // The overlay starts 5 px in and is 24 px narrower than the 829-wide strip.
    EXPECT_EQ (strip().getOverlay().getBounds(), juce::Rectangle<int> (5, 0, 829 - 24, 492));
    // One file skips the question. It goes into slot 0, takes its name from the file, and gets
    // note 36.
    strip().filesDropped ({ kick }, 10, 10);

    EXPECT_FALSE (strip().isOverlayShown());
    EXPECT_FALSE (editor->getDialog()->isShown());
    EXPECT_EQ (slot (0).name, "Kick");
    EXPECT_EQ (shownSlots(), std::vector<int> { 0 });
    ASSERT_NE (processor->getTriggerMap().getTriggerForNote (36), nullptr);
    EXPECT_EQ (processor->getTriggerMap().getTriggerForNote (36)->slot, 0);

    strip().fileDragEnter ({ kick }, 10, 10);
    // Leaving the strip without dropping also hides the overlay.
    strip().fileDragExit ({ kick });
    EXPECT_FALSE (strip().isOverlayShown());
}

TEST_F (SlotStrip, SeveralDroppedFilesAskHowToImport)
{
    const juce::StringArray files { wave ("Tom Hi.wav"), wave ("Tom Lo.wav"), wave ("Snare.wav") };
    const struct { int answer; int slotsUsed; const char* firstName; int triggers; } answers[] {
        { 0, 2, "Snare", 2 },
        { 1, 3, "Tom Hi", 3 },
        { 2, 1, "Unnamed", 1 },   // "Tom " and "Snare" share nothing
        { 3, 0, "Unnamed", 0 },
    };
    for (const auto& a : answers)
    {
        emptyTheKit();
        // Each answer starts from an empty kit and a strip refreshed to match it.
        manager().refresh (true, false, true);

        strip().fileDragEnter (files, 10, 10);
        strip().filesDropped (files, 10, 10);
        EXPECT_EQ (shownTitle(), "Import");
        EXPECT_TRUE (strip().isOverlayShown()) << "the overlay stays until the answer";
        EXPECT_TRUE (order().isEmpty()) << "nothing is imported before the answer";

        ASSERT_TRUE (answerDialog (*editor->getDialog(), a.answer));
        // The import runs as deferred work once the dialog is answered, so the scheduler is
        // drained before the checks.
        scheduler.runAll();
        EXPECT_FALSE (strip().isOverlayShown()) << a.answer;
        EXPECT_EQ (order().size(), a.slotsUsed) << a.answer;
        EXPECT_EQ (slot (0).name, a.firstName) << a.answer;
        // Each slot used gets one trigger, so the trigger count follows the slot count.
        EXPECT_EQ ((int) processor->getTriggerMap().getTriggers().size(), a.triggers) << a.answer;
        EXPECT_EQ ((int) shownSlots().size(), a.slotsUsed) << a.answer;
    }

    // With Alt held the drop imports at once, grouped automatically.
    emptyTheKit();
    // With Alt set, the drop skips the dialog. It imports into two slots, the same result as
    // answer 0 above.
    editor->modifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    editor->timerCallback();
    strip().filesDropped (files, 10, 10);
    EXPECT_FALSE (editor->getDialog()->isShown());
    EXPECT_EQ (order().size(), 2);
}

TEST_F (SlotStrip, ImportProblemsAreReportedAfterTheQuestion)
{
    // Slots 0..13 get an empty sample record each, which leaves only slot 14 free.
    for (int s = 0; s < 14; ++s)
        slot (s).samples.add (new SampleRecord());
    const juce::StringArray files { wave ("a.wav"), wave ("b.wav"), wave ("c.wav") };

    strip().filesDropped (files, 0, 0);
    // Answer 1 uses one slot per file, so three files need three slots. The report comes after the
    // question, and the file that did fit is kept.
    ASSERT_TRUE (answerDialog (*editor->getDialog(), 1));
    scheduler.runAll();
    EXPECT_EQ (shownTitle(), "No slots available");
    EXPECT_EQ (editor->getDialog()->getMessage().getText(), "Maximum numbers of slots reached.");
    EXPECT_TRUE (slot (14).hasSamples()) << "the slot that was free is filled and kept";
    ASSERT_NE (processor->getTriggerMap().getTriggerForNote (36), nullptr);
    EXPECT_EQ (processor->getTriggerMap().getTriggerForNote (36)->slot, 14);
}

TEST_F (SlotStrip, WheelScrollingKeepsClicksFromTheCards)
{
    useSlots ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    // The strip reads time through the replaceable `now`, so the test sets the clock by hand.
    juce::int64 clock = 1000;
    strip().now = [&clock] { return clock; };

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.5f;
    strip().mouseWheelMove (mouseEventAt (strip(), { 100.0f, 100.0f }), wheel);
    EXPECT_LT (manager().getY(), 0) << "the viewport scrolled";
    EXPECT_TRUE (strip().isBlockingClicks());
    // Counts the click flags of each direct child of the manager, for itself and for its children.
    // Blocking turns all of them off.
    const auto clickable = [this]
    {
        int count = 0;
        for (auto* child : manager().getChildren())
        {
            bool self = false, children = false;
            child->getInterceptsMouseClicks (self, children);
            count += (self ? 1 : 0) + (children ? 1 : 0);
        }
        return count;
    };
    EXPECT_EQ (clickable(), 0);

    // Exactly 400 ms later clicks are still blocked. The unblock needs strictly more than 400.
    clock += 400;
    strip().timerCallback();
    EXPECT_TRUE (strip().isBlockingClicks()) << "400 ms is not yet more than 400 ms";
    clock += 1;
    strip().timerCallback();
    EXPECT_FALSE (strip().isBlockingClicks());
    // Once unblocked, every child takes clicks again, both for itself and for its children.
    EXPECT_EQ (clickable(), 2 * manager().getNumChildComponents());
}

TEST_F (SlotStrip, PlaceholderClickOpensTheNewSlotBrowserOnlyWhenReleasedInside)
{
    struct Delegate : EmptySlot::Delegate
    {
        void emptySlotClicked (EmptySlot*) override { ++clicks; }
        int clicks = 0;
    } delegate;
    EmptySlot placeholder;
    placeholder.setSize (264, 160);
    placeholder.delegate = &delegate;

    placeholder.mouseDown (mouseEventAt (placeholder, { 10.0f, 10.0f }));
    EXPECT_TRUE (placeholder.pressed);
    // x = 300 is outside the 264-wide placeholder. The press is cleared, but there is no click.
    placeholder.mouseUp (mouseEventAt (placeholder, { 300.0f, 10.0f }));
    EXPECT_FALSE (placeholder.pressed);
    EXPECT_EQ (delegate.clicks, 0);
    placeholder.mouseDown (mouseEventAt (placeholder, { 10.0f, 10.0f }));
    // (263, 159) is the last pixel inside the placeholder, so the release counts as a click.
    placeholder.mouseUp (mouseEventAt (placeholder, { 263.0f, 159.0f }));
    EXPECT_EQ (delegate.clicks, 1);
}

// The strip as a musician sees it with the demo kit: nine cards in three full rows, in the kit's
// order, written as slot-strip.png for review.
TEST_F (SlotStrip, SnapshotWithTheDemoKit)
{
    // The editor is dropped first so that the new one is built on the demo kit that was just
    // loaded.
    editor.reset();
    ASSERT_TRUE (loadDemoKit());
    editor = makeEditor();
    ASSERT_EQ (order().size(), 9);

    // The snapshot is drawn at scale 2, so the image size and pixel lookups double the component
    // coordinates.
    const auto file = writeSnapshot (strip(), "slot-strip", 2.0f);
    ASSERT_TRUE (file.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_EQ (image.getWidth(), 2 * 829);
    ASSERT_EQ (image.getHeight(), 2 * 492);

    // Every card is where the kit's order puts it, and shows something inside it.
    for (int i = 0; i < 9; ++i)
    {
        auto* card = manager().getCard (order()[i]);
        ASSERT_NE (card, nullptr);
        EXPECT_EQ (card->getPosition(), juce::Point<int> (6 + (i % 3) * 270, (i / 3) * 166)) << i;
        EXPECT_EQ (card->getWidth(), 264);
        // 132 is half the 264 card width, so the pixel sampled lies on the card's middle column.
        const auto centre = image.getPixelAt (2 * (card->getX() + 132), 2 * (card->getY() + 80));
        EXPECT_GT (centre.getAlpha(), 0) << i;
    }
    // The scroll bar is there, and the row of placeholders lies below the visible part.
    EXPECT_TRUE (strip().getVerticalScrollBar().isVisible());
    // Nine cards add a placeholder row, giving 658. That is taller than the 492 shown, which is
    // why the scroll bar appears.
    EXPECT_EQ (manager().getHeight(), 492 + 166);
}

TEST_F (SlotStrip, TriggerSettingsTakeTheStripsPlaceAndCardsReReadTheirChannel)
{
    // The trigger panel replaces the strip in the editor and hides it while shown.
    useSlots ({ 2 });
    juce::Component panel;
    editor->showTriggerSettings (true, &panel);
    EXPECT_FALSE (strip().isVisible());

    // The panel's own card changed the channel meanwhile.
    processor->getMixer().setChannelInsertEffect (makeEffectTypeCode ("comp"), 2, 1);
    // The insert and its bypass change on channel 2 while the strip is hidden.
    processor->getMixer().setInsertBypassed (insertOnChannel, 2, 1, true);
    editor->showTriggerSettings (false, &panel);
    EXPECT_TRUE (strip().isVisible());
    // When the strip is shown again, its card reads the channel afresh and shows the bypass.
    EXPECT_TRUE (manager().getCard (2)->insertButtons.bypassSwitches[1].on);
}
