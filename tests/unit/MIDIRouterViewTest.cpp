#include <gtest/gtest.h>

#include "editor/window/EditorShared.h"
#include "editor/triggers/TriggerSettingsMaths.h"
#include "processor/SampleRecord.h"
#include "support/EditorFixture.h"
#include "support/RepaintRecorder.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"
#include "support/TempDataRoot.h"
#include "toolkit/VQFormatters.h"
#include "toolkit/VQTooltip.h"

namespace maths = triggermaths;

using namespace tindrel::test;

namespace
{
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier };

// Whether some size x size block of the area differs in every pixel between the two pictures by
// a contrast of at least minimum.
bool hasContrastingPatch (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int size, float minimum)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    const int w = area.getWidth(), h = area.getHeight();
    // Counts of the pixels below the minimum, summed over every rectangle from the area's corner.
    std::vector<int> below ((size_t) ((w + 1) * (h + 1)), 0);
    const auto at = [&below, w] (int x, int y) -> int& { return below[(size_t) (y * (w + 1) + x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto p = area.getPosition() + juce::Point<int> (x, y);
            const int fails = contrastRatio (a.getPixelAt (p.x, p.y), b.getPixelAt (p.x, p.y)) < minimum ? 1 : 0;
            at (x + 1, y + 1) = fails + at (x, y + 1) + at (x + 1, y) - at (x, y);
        }
    for (int y = 0; y + size <= h; ++y)
        for (int x = 0; x + size <= w; ++x)
            if (at (x + size, y + size) - at (x, y + size) - at (x + size, y) + at (x, y) == 0)
                return true;
    return false;
}

// Editors on a processor that has the demo kit loaded (its triggers on the keys, its slots full).
class RouterView : public EditorFixture
{
protected:
    void loadDemoKit()
    {
        ASSERT_TRUE (EditorFixture::loadDemoKit());
        processor->takeErrors();
        ASSERT_FALSE (processor->getTriggerMap().getTriggers().empty());
    }

    std::unique_ptr<TestEditor> openEditor()
    {
        auto e = makeEditor();
        e->getRouterViewport().setViewPosition (370, 0);
        return e;
    }

    static void hoverKey (MIDIRouterView& router, int note)
    {
        const auto c = router.getNoteCentre (note);
        router.mouseMove (mouseAt (router, c.x, c.y));
    }

    static void clickKey (MIDIRouterView& router, int note, juce::ModifierKeys mods = {})
    {
        const auto c = router.getNoteCentre (note);
        router.mouseDown (mouseAt (router, c.x, c.y, mods));
        router.mouseUp (mouseAt (router, c.x, c.y, mods));
    }

    TriggerMap& triggers() { return processor->getTriggerMap(); }
    int idOn (int note) { auto* t = triggers().getTriggerForNote (note); return t != nullptr ? t->id : -1; }

    // A slot with one sample of silence, so that the router and panel count it as used.
    void fillSlot (int slot)
    {
        auto* record = processor->getWaveformManager().getSlot (slot);
        ASSERT_NE (record, nullptr);
        const auto file = TempDataRoot::root().getChildFile ("click.wav");
        juce::AudioBuffer<float> audio (1, 441);
        audio.clear();
        ASSERT_TRUE (factory::writeWave (audio, file).wasOk());
        auto sample = std::make_unique<SampleRecord>();
        int status = 0;
        ASSERT_TRUE (sample->importFile (juce::URL (file), status, true, 0));
        record->samples.add (sample.release());
        processor->getWaveformManager().refreshSlotOrder (slot);
    }
};
}

TEST_F (RouterView, ClickOpensSecondClickClosesThirdOpensAgain)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    editor->addTriggerForSlot (-1, 48, editor->getShownKit());
    editor->addTriggerForSlot (-1, 50, editor->getShownKit());

    clickKey (router, 48);
    EXPECT_EQ (router.settings.getParentComponent(), editor.get());
    EXPECT_EQ (router.selectedTriggerId, idOn (48));
    EXPECT_EQ (router.settings.getTrigger(), triggers().getTriggerForNote (48));
    EXPECT_EQ (router.settings.noteLabel.getText(), "C 3");
    EXPECT_TRUE (editor->getFollowMidiSwitch().isVisible());

    clickKey (router, 50);
    EXPECT_EQ (router.selectedTriggerId, idOn (50)) << "another trigger: the panel stays and shows it";

    clickKey (router, 50);
    EXPECT_EQ (router.settings.getParentComponent(), nullptr);
    EXPECT_EQ (router.selectedTriggerId, -1);
    EXPECT_EQ (router.settings.getTrigger(), nullptr);

    clickKey (router, 50);
    EXPECT_EQ (router.selectedTriggerId, idOn (50));

    clickKey (router, 50, rightButton);
    EXPECT_EQ (router.selectedTriggerId, idOn (50)) << "the right button never opens or closes it";
    router.menu.hide();

    clickKey (router, 52);
    EXPECT_EQ (router.settings.getParentComponent(), nullptr) << "a key without a trigger closes it";
}

TEST_F (RouterView, HoverNamesTheTriggersSlotAndLowKey)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    fillSlot (5);
    processor->getWaveformManager().getSlot (5)->setName ("Snare");
    editor->addTriggerForSlot (5, 60, editor->getShownKit());
    triggers().getTriggerForNote (60)->highNote = 62;
    triggers().rebuildNoteTable();
    editor->addTriggerForSlot (-1, 64, editor->getShownKit());
    auto& tip = *editor->getTooltip();

    const auto hover = [&router] (int note) { hoverKey (router, note); };
    hover (62);
    EXPECT_EQ (router.hoverNote, 62);
    EXPECT_EQ (tip.text, "Snare | C 4") << "a key inside the range names the trigger's low key";
    hover (64);
    EXPECT_EQ (tip.text, "Unassigned | E 4");
    router.mouseMove (mouseAt (router, router.getNoteCentre (64).x + 10.0f, 19.0f));
    EXPECT_EQ (router.hoverNote, -1);
    EXPECT_FALSE (tip.showing);
}

// The tip stands over the hovered key where the scrolled viewport shows it, and goes when the
// mouse leaves, the keys scroll or the trigger settings open.
TEST_F (RouterView, TheTipStandsOverTheHoveredKeyAndGoesWithIt)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    fillSlot (1);
    processor->getWaveformManager().getSlot (1)->setName ("Snare");
    editor->addTriggerForSlot (1, 37, editor->getShownKit());
    auto& tip = *editor->getTooltip();

    const auto hover = [&router] (int note) { hoverKey (router, note); };
    hover (37);
    ASSERT_TRUE (tip.showing);
    EXPECT_EQ (tip.text, "Snare | C#2");
    const auto key = editor->getLocalPoint (&router, router.getNoteCentre (37));
    EXPECT_EQ (key, juce::Point<float> (81.0f, 530.0f));
    EXPECT_EQ (tip.getParentComponent(), editor.get());
    EXPECT_NEAR ((float) tip.getBounds().getCentreX(), key.x, 1.0f) << tip.getBounds().toString();
    EXPECT_EQ (tip.getBottom(), (int) key.y - 8 - 10) << "standing 10 pixels above the key's ring";
    for (int i = 0; i < 45; ++i)
        tip.timerCallback();
    writeSnapshot (*editor, "router-tip-200", 2.0f, { 0, 470, 300, 105 });

    router.mouseExit (mouseAt (router, key.x, -5.0f));
    EXPECT_FALSE (tip.showing) << "the mouse left the router";

    hover (37);
    ASSERT_TRUE (tip.showing);
    editor->getRouterViewport().setViewPosition (300, 0);
    EXPECT_FALSE (tip.showing) << "the keys scrolled under it";

    hover (37);
    ASSERT_TRUE (tip.showing);
    router.openTriggerSettings (idOn (37));
    EXPECT_FALSE (tip.showing) << "the trigger settings opened";
}

// A press, a drop or a scroll ends the key's tip until the pointer is over another key: the mouse
// move JUCE sends at the same place when the panel appears, or small moves within the key, leave
// it away, and the tooltip's timer stops rather than ticking on at rest.
TEST_F (RouterView, APressADropOrAScrollKeepsTheTipAwayUntilAnotherKey)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    fillSlot (0);
    fillSlot (1);
    processor->getWaveformManager().getSlot (0)->setName ("Kick");
    processor->getWaveformManager().getSlot (1)->setName ("Snare");
    editor->addTriggerForSlot (0, 36, editor->getShownKit());
    editor->addTriggerForSlot (1, 38, editor->getShownKit());
    editor->addTriggerForSlot (1, 48, editor->getShownKit());
    auto& tip = *editor->getTooltip();

    const auto runTip = [&tip]
    {
        for (int i = 0; i < 300 && tip.isTimerRunning(); ++i)
            tip.timerCallback();
    };
    const auto expectNoTip = [&] (const char* after)
    {
        runTip();
        EXPECT_FALSE (tip.showing) << after;
        EXPECT_EQ (tip.getAlpha(), 0.0f) << after;
        EXPECT_FALSE (tip.isTimerRunning()) << after;
    };
    const auto nudge = [&router] (int note, float dx)
    {
        const auto c = router.getNoteCentre (note);
        router.mouseMove (mouseAt (router, c.x + dx, c.y + 1.0f));
    };

    // Pressed during the delay: the panel opens, and JUCE's move follows at the same place.
    hoverKey (router, 36);
    for (int i = 0; i < 10; ++i)
        tip.timerCallback();
    clickKey (router, 36);
    ASSERT_EQ (router.settings.getParentComponent(), editor.get());
    hoverKey (router, 36);
    nudge (36, 2.0f);
    expectNoTip ("press during the delay");

    // Another key: the tip after its delay.
    hoverKey (router, 38);
    ASSERT_TRUE (tip.showing);
    for (int i = 0; i < 30; ++i)
        tip.timerCallback();
    EXPECT_EQ (tip.getAlpha(), 0.0f) << "still waiting";
    tip.timerCallback();
    EXPECT_GT (tip.getAlpha(), 0.0f);
    runTip();
    EXPECT_EQ (tip.text, "Snare | D 2");

    // Pressed while shown: it fades out and stays away.
    clickKey (router, 38);
    hoverKey (router, 38);
    expectNoTip ("press while shown");

    // Back to the first key: a tip again.
    hoverKey (router, 36);
    EXPECT_TRUE (tip.showing);
    EXPECT_EQ (tip.text, "Kick | C 2");

    // A slot card dropped on a key.
    const auto a2 = editor->getLocalPoint (&router, router.getNoteCentre (45)).roundToInt();
    editor->slotCardDragged (0, a2);
    editor->slotCardDropped (0, a2);
    ASSERT_EQ (router.selectedTriggerId, idOn (45));
    hoverKey (router, 45);
    nudge (45, -2.0f);
    expectNoTip ("card drop");

    // Files dropped on a key (here a question comes first).
    hoverKey (router, 36);
    const auto c36 = router.getNoteCentre (36).roundToInt();
    router.filesDropped ({ TempDataRoot::root().getChildFile ("hit.wav").getFullPathName() }, c36.x, c36.y);
    hoverKey (router, 36);
    expectNoTip ("file drop");
    answerDialog (*editor->getDialog(), 1);
    scheduler.runAll();

    // Scrolled an octave under a still pointer: the key now under it shows no tip either.
    hoverKey (router, 48);
    ASSERT_TRUE (tip.showing);
    editor->getRouterViewport().setViewPosition (230, 0);
    hoverKey (router, 36);
    expectNoTip ("scroll");
    nudge (36, 10.0f);   // off the key
    hoverKey (router, 36);
    EXPECT_TRUE (tip.showing) << "left and came back";
}

TEST_F (RouterView, KeysScrolledOutOfViewAreNotHit)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    const auto c0 = router.getNoteCentre (0);
    EXPECT_EQ (router.noteAt (c0.x, c0.y), -1) << "scrolled left out of the viewport";
    editor->getRouterViewport().setViewPosition (0, 0);
    EXPECT_EQ (router.noteAt (c0.x, c0.y), 0);
    EXPECT_EQ (editor->routerNoteAt (editor->getLocalPoint (&router, c0).roundToInt()), 0);
}

// The drop key is the key under the release, whatever the last drag event saw: JUCE may deliver
// the release at a new position with no drag before it, and a drag between keys sees no key.
TEST_F (RouterView, DragMovesOntoTheReleaseKey)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    editor->addTriggerForSlot (-1, 60, editor->getShownKit());
    const int id = idOn (60);
    clickKey (router, 60);

    const auto from = router.getNoteCentre (60), over = router.getNoteCentre (62), to = router.getNoteCentre (70);
    router.mouseDown (mouseAt (router, from.x, from.y));
    router.mouseDrag (mouseAt (router, over.x, over.y));
    EXPECT_TRUE (router.dragMoved);
    EXPECT_EQ (router.dragImage.getParentComponent(), editor.get()) << "the drag picture follows beyond 5 pixels";
    router.mouseDrag (mouseAt (router, over.x + 10.0f, 19.0f));  // between keys: no key
    EXPECT_EQ (router.dragTargetNote, -1);
    router.mouseUp (mouseAt (router, to.x, to.y));

    EXPECT_EQ (idOn (70), id);
    EXPECT_EQ (idOn (60), -1);
    EXPECT_EQ (idOn (62), -1);
    EXPECT_EQ (router.dragImage.getParentComponent(), nullptr);
    for (const auto& t : triggers().getTriggers())
        EXPECT_TRUE (t.lowNote >= 0 && t.highNote <= 127);
    // The open panel follows the moved trigger into its new place in the list.
    EXPECT_EQ (router.selectedTriggerId, id);
    EXPECT_EQ (router.settings.getTrigger(), triggers().getTriggerForNote (70));

    // Released above the keys: nothing changes, and the next press starts afresh.
    router.mouseDown (mouseAt (router, to.x, to.y));
    router.mouseDrag (mouseAt (router, over.x, over.y));
    router.mouseUp (mouseAt (router, over.x, -20.0f));
    EXPECT_EQ (idOn (70), id);
    EXPECT_FALSE (router.dragMoved);
    EXPECT_EQ (router.pressedNote, -1);
}

TEST_F (RouterView, MenuNewPasteCopyAndClear)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();

    const auto c = router.getNoteCentre (64);
    router.mouseDown (mouseAt (router, c.x, c.y, rightButton));
    ASSERT_TRUE (router.menu.isShown());
    ASSERT_EQ (router.menu.getNumItems(), 2);
    EXPECT_EQ (router.menu.getItem (0)->text, "New");
    EXPECT_FALSE (router.menu.getItem (1)->isEnabled()) << "Paste waits for a copied trigger";
    const auto p = editor->getLocalPoint (&router, c).roundToInt();
    EXPECT_EQ (router.menu.getBounds(), juce::Rectangle<int> (p.x, p.y - 55, 66, 55));
    writeSnapshot (*editor, "router-menu", 1.0f);
    router.mouseUp (mouseAt (router, c.x, c.y, rightButton));

    router.listItemSelected (&router.menu, router.menu.getItem (0));
    EXPECT_FALSE (router.menu.isShown());
    ASSERT_NE (triggers().getTriggerForNote (64), nullptr);
    EXPECT_EQ (triggers().getTriggerForNote (64)->slot, -1);
    EXPECT_EQ (router.selectedTriggerId, idOn (64));
    EXPECT_EQ (router.settings.slotButton.text, "Unassigned");

    // Copy on the trigger, paste on an empty key: a new trigger there; the panel still shows a
    // live record after the list moved.
    clickKey (router, 64, rightButton);
    EXPECT_EQ (router.menu.getItem (0)->text, "Copy");
    router.listItemSelected (&router.menu, router.menu.getItem (0));
    clickKey (router, 66, rightButton);
    EXPECT_TRUE (router.menu.getItem (1)->isEnabled());
    router.listItemSelected (&router.menu, router.menu.getItem (1));
    ASSERT_NE (triggers().getTriggerForNote (66), nullptr);
    EXPECT_NE (idOn (66), idOn (64));
    EXPECT_EQ (router.settings.getTrigger(), triggers().getTriggerForNote (64));

    // Clear the shown trigger (no slot, no question): the panel closes first.
    clickKey (router, 64, rightButton);
    router.listItemSelected (&router.menu, router.menu.getItem (1));
    EXPECT_EQ (triggers().getTriggerForNote (64), nullptr);
    EXPECT_EQ (router.settings.getParentComponent(), nullptr);
    EXPECT_EQ (router.settings.getTrigger(), nullptr);
}

TEST_F (RouterView, ClearingTheLastTriggerOfASlotAsksAboutTheSlot)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    auto& slots = processor->getWaveformManager();
    fillSlot (3);
    fillSlot (4);
    fillSlot (5);
    editor->addTriggerForSlot (3, 60, editor->getShownKit());
    editor->addTriggerForSlot (4, 62, editor->getShownKit());
    editor->addTriggerForSlot (5, 64, editor->getShownKit());

    const auto clear = [&] (int note)
    {
        clickKey (router, note, rightButton);
        router.listItemSelected (&router.menu, router.menu.getItem (1));
    };

    clear (60);
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Remove slot");
    answerDialog (*editor->getDialog(), 1);   // No
    EXPECT_EQ (idOn (60), -1);
    EXPECT_TRUE (slots.getSlot (3)->hasSamples());

    scheduler.runAll();
    clear (62);
    answerDialog (*editor->getDialog(), 0);   // Yes
    EXPECT_EQ (idOn (62), -1);
    EXPECT_FALSE (slots.getSlot (4)->hasSamples());
    EXPECT_FALSE (slots.slotOrder.contains (4));

    scheduler.runAll();
    editor->modifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    editor->timerCallback();
    clear (64);
    EXPECT_FALSE (editor->getDialog()->isShown()) << "Alt removes the slot without asking";
    EXPECT_EQ (idOn (64), -1);
    EXPECT_FALSE (slots.getSlot (5)->hasSamples());
}

TEST_F (RouterView, GlowFadesOverTenTicksAndTheHighlightBlinksOverTwenty)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    processor->noteActivity[40].store (100);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (router.noteGlow[40], 1.0f);
    for (int i = 0; i < 9; ++i)
        editor->timerCallback();
    EXPECT_GT (router.noteGlow[40], 0.0f);
    editor->timerCallback();
    EXPECT_LE (router.noteGlow[40], 1e-5f);

    const float phase = router.blinkPhase;
    for (int i = 0; i < 20; ++i)
        editor->timerCallback();
    const float drift = std::fmod (router.blinkPhase - phase + 1.0f, 1.0f);
    EXPECT_NEAR (std::min (drift, 1.0f - drift), 0.0f, 1e-4f);
    router.blinkPhase = 0.0f;
    editor->timerCallback();
    EXPECT_NEAR (router.blinkPhase, 0.05f, 1e-6f);
}

TEST_F (RouterView, FollowMidiEndsOnTheHighestPlayedNote)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    editor->addTriggerForSlot (-1, 40, editor->getShownKit());
    editor->addTriggerForSlot (-1, 50, editor->getShownKit());
    processor->followMidi.store (true);

    processor->noteActivity[40].store (90);
    processor->noteActivity[50].store (90);
    editor->timerCallback();
    EXPECT_EQ (router.selectedTriggerId, -1) << "with the panel closed nothing is selected";

    clickKey (router, 40);
    processor->noteActivity[40].store (90);
    processor->noteActivity[50].store (90);
    editor->timerCallback();
    EXPECT_EQ (router.selectedTriggerId, idOn (50));
    EXPECT_EQ (router.settings.getTrigger(), triggers().getTriggerForNote (50));

    // Shift does the same with the switch off.
    processor->followMidi.store (false);
    editor->modifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    processor->noteActivity[40].store (90);
    editor->timerCallback();
    EXPECT_EQ (router.selectedTriggerId, idOn (40));
}

TEST_F (RouterView, CardDropMakesATriggerAndShowsIt)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    fillSlot (2);
    const auto key = editor->getLocalPoint (&router, router.getNoteCentre (57)).roundToInt();
    editor->slotCardDragged (2, key);
    EXPECT_EQ (router.cardDragNote, 57);
    editor->slotCardDropped (2, key);
    EXPECT_EQ (router.cardDragNote, -1);
    ASSERT_NE (triggers().getTriggerForNote (57), nullptr);
    EXPECT_EQ (triggers().getTriggerForNote (57)->slot, 2);
    EXPECT_EQ (router.selectedTriggerId, idOn (57));
    EXPECT_EQ (router.settings.getParentComponent(), editor.get());
}

TEST_F (RouterView, FilesDroppedOnAKeyBecomeASlotWithATrigger)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    const auto file = TempDataRoot::root().getChildFile ("snare hit.wav");
    juce::AudioBuffer<float> audio (1, 4410);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    ASSERT_TRUE (factory::writeWave (audio, file).wasOk());
    const juce::StringArray files { file.getFullPathName() };
    ASSERT_TRUE (router.isInterestedInFileDrag (files));

    const auto at = router.getNoteCentre (45).roundToInt();
    router.filesDropped (files, at.x, at.y);
    auto* t = triggers().getTriggerForNote (45);
    ASSERT_NE (t, nullptr);
    ASSERT_GE (t->slot, 0);
    EXPECT_TRUE (processor->getWaveformManager().getSlot (t->slot)->hasSamples());
    EXPECT_EQ (router.selectedTriggerId, t->id);

    // Onto the same key: a question first; Cancel changes nothing.
    const int id = t->id;
    router.filesDropped (files, at.x, at.y);
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Replace trigger");
    answerDialog (*editor->getDialog(), 1);
    EXPECT_EQ (idOn (45), id);
}

// Played keys light up softly under their art: B1, C2 and C#2 lit together leave the black key's
// ring and the "C2" label beside them as they were and readable, while the light shows between
// and inside the keys. Both zooms; router-glow*.png are written for review.
TEST_F (RouterView, LitKeysKeepTheirRingsAndTheOctaveLabel)
{
    emptyTheKit();
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    const juce::Rectangle<int> shown (400, 0, 80, 38);   // notes 35 to 39 and the "C2" label
    const auto area = editor->getLocalArea (&router, shown);
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()));
    };

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto at = [&] (juce::Point<float> routerPoint) { return ((routerPoint - shown.getPosition().toFloat()) * scale).toInt(); };
        const auto unlit = editor->createComponentSnapshot (area, true, scale);
        for (const int note : { 35, 36, 37 })
            processor->noteActivity[(size_t) note].store (100);
        editor->timerCallback();
        const auto lit = editor->createComponentSnapshot (area, true, scale);
        writeSnapshot (*editor, scale > 1.0f ? "router-glow-200" : "router-glow", scale, area);

        // The light is seen between the white keys B1 and C2 and inside the ring of C#2.
        const auto c37 = router.getNoteCentre (37);
        for (const auto p : { juce::Point<float> (424.0f, 27.0f), c37 })
        {
            const auto q = at (p);
            EXPECT_GE (lit.getPixelAt (q.x, q.y).getGreen() - unlit.getPixelAt (q.x, q.y).getGreen(), 40) << p.toString();
        }

        // C#2's ring: where it is drawn most strongly it keeps its gold and stands out from the lit
        // inside of the key.
        const auto inside = lit.getPixelAt (at (c37).x, at (c37).y);
        for (const auto offset : { juce::Point<float> (-7.5f, 0.0f), juce::Point<float> (7.5f, 0.0f), juce::Point<float> (0.0f, 7.5f) })
        {
            const auto expected = at (c37 + offset);
            auto ring = expected;
            const int reach = (int) scale;
            for (int dx = -reach; dx <= reach; ++dx)
                for (int dy = -reach; dy <= reach; ++dy)
                {
                    const auto a = unlit.getPixelAt (expected.x + dx, expected.y + dy), b = unlit.getPixelAt (ring.x, ring.y);
                    if (a.getRed() - a.getBlue() > b.getRed() - b.getBlue())
                        ring = expected + juce::Point<int> (dx, dy);
                }
            const auto before = unlit.getPixelAt (ring.x, ring.y), after = lit.getPixelAt (ring.x, ring.y);
            EXPECT_LE (distance (before, after), 16) << "ring at " << offset.toString();
            EXPECT_GE (contrastRatio (after, inside), 2.5f) << "ring at " << offset.toString();
        }

        // The label's letters keep their colour (their smoothed edges take a little of the light)
        // and read on the light behind them.
        const auto label = (juce::Rectangle<float> (417.0f, 4.0f, 15.0f, 16.0f) - shown.getPosition().toFloat()) * scale;
        int letters = 0, shift = 0, largest = 0;
        for (int x = (int) label.getX(); x < (int) label.getRight(); ++x)
            for (int y = (int) label.getY(); y < (int) label.getBottom(); ++y)
            {
                const auto before = unlit.getPixelAt (x, y);
                if (before.getPerceivedBrightness() < 0.6f)
                    continue;
                const int d = distance (before, lit.getPixelAt (x, y));
                ++letters;
                shift += d;
                largest = juce::jmax (largest, d);
            }
        ASSERT_GT (letters, 4 * (int) (scale * scale));
        EXPECT_LE (shift / letters, 6);
        EXPECT_LE (largest, 24);
        const auto [dark, light] = darkestAndLightest (lit, label.toNearestInt());
        EXPECT_GE (contrastRatio (dark, light), 4.5f);

        for (int i = 0; i < 12; ++i)
            editor->timerCallback();
    }
}

// A key struck every 150 ms stands out from itself at rest, in every trigger colour of the demo
// kit and on both rows: somewhere in its cell a 10 x 10 patch (20 x 20 at 200 %) differs in every
// pixel by a contrast of 3 : 1 or more, as it is struck and four ticks later. The light never
// reaches the keyboard's top or bottom edge, nor the keys away from the struck ones.
// router-struck*.png are written for review.
TEST_F (RouterView, AStruckKeyStandsOutFromTheKeyAtRest)
{
    loadDemoKit();
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    const juce::Rectangle<int> shown (420, 0, 180, 38);   // notes 35 to 45
    const auto area = editor->getLocalArea (&router, shown);
    std::vector<int> notes;
    for (const auto& t : triggers().getTriggers())
        notes.push_back (t.lowNote);
    ASSERT_EQ (notes.size(), 9u);
    const auto strike = [&]
    {
        for (const int note : notes)
            processor->noteActivity[(size_t) note].store (100);
        editor->timerCallback();
    };
    const auto ticks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    };

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto rest = editor->createComponentSnapshot (area, true, scale);
        strike();
        ticks (8);
        strike();
        for (const int phase : { 0, 4 })
        {
            const auto lit = editor->createComponentSnapshot (area, true, scale);
            if (phase == 0)
                writeSnapshot (*editor, scale > 1.0f ? "router-struck-200" : "router-struck", scale, area);
            for (const int note : notes)
            {
                const auto cell = (routerkeys::keyArea (note) - shown.getPosition()).toFloat() * scale;
                EXPECT_TRUE (hasContrastingPatch (rest, lit, cell.toNearestInt(), (int) (10.0f * scale), 3.0f))
                    << "note " << note << ", " << phase << " ticks after the strike";
            }
            for (const int y : { 0, rest.getHeight() - 1 })
                for (int x = 0; x < rest.getWidth(); ++x)
                    ASSERT_LT (contrastRatio (rest.getPixelAt (x, y), lit.getPixelAt (x, y)), 1.05f) << "edge row " << y << ", x " << x;
            ticks (4);
        }
        // Fading, the struck keys leave the keys away from them as they were.
        const auto fading = editor->createComponentSnapshot (area, true, scale);
        const auto away = (routerkeys::keyArea (48) - shown.getPosition()).toFloat() * scale;
        const auto [dark, light] = darkestAndLightest (rest, away.toNearestInt());
        const auto [fadingDark, fadingLight] = darkestAndLightest (fading, away.toNearestInt());
        EXPECT_EQ (fadingDark, dark);
        EXPECT_EQ (fadingLight, light);
        ticks (12);
    }
}

// The editor's 16 ms tick repaints only the keys whose picture changed: none at rest, a played
// key while its light fades, and the blinking triggers of a highlighted slot.
TEST_F (RouterView, TheTickRepaintsOnlyTheKeysThatChanged)
{
    loadDemoKit();
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    RepaintRecorder recorder (*editor);
    const auto routerArea = editor->getRouterViewport().getBounds();

    // The regions handed up from the router, in the editor's coordinates.
    const auto routerRegions = [&]
    {
        std::vector<juce::Rectangle<int>> found;
        for (const auto& r : recorder.getRegions())
            if (r.intersects (routerArea))
                found.push_back (r);
        return found;
    };
    const auto keyArea = [&] (int note) { return editor->getLocalArea (&router, routerkeys::keyArea (note)); };
    const auto tick = [&] { recorder.clear(); editor->timerCallback(); return routerRegions(); };

    for (int i = 0; i < 3; ++i)
        editor->timerCallback();
    EXPECT_TRUE (tick().empty()) << "at rest";

    // A played note: its key as it lights and while the light fades out over ten ticks, then
    // nothing.
    constexpr int played = 38;
    processor->noteActivity[played].store (100);
    for (int i = 0; i < 11; ++i)
    {
        const auto regions = tick();
        EXPECT_FALSE (regions.empty()) << "tick " << i;
        for (const auto& r : regions)
            EXPECT_TRUE (keyArea (played).contains (r)) << "tick " << i << ": " << r.toString();
    }
    EXPECT_TRUE (tick().empty()) << "the light is out";
    EXPECT_TRUE (tick().empty());

    // A highlighted slot: its triggers' keys and nothing else, as it is set and every tick.
    const int slot = triggers().getTriggerForNote (played)->slot;
    std::vector<int> keysOfSlot;
    for (const auto& t : triggers().getTriggers())
        if (t.slot == slot)
            keysOfSlot.push_back (t.lowNote);
    recorder.clear();
    editor->setRouterHighlightSlot (slot);
    for (const auto& r : routerRegions())
        EXPECT_TRUE (std::any_of (keysOfSlot.begin(), keysOfSlot.end(), [&] (int note) { return keyArea (note).contains (r); }))
            << "set: " << r.toString();
    for (int i = 0; i < 3; ++i)
    {
        const auto regions = tick();
        for (const int note : keysOfSlot)
        {
            const auto centre = editor->getLocalPoint (&router, router.getNoteCentre (note)).roundToInt();
            EXPECT_TRUE (std::any_of (regions.begin(), regions.end(), [&] (auto r) { return r.contains (centre); }))
                << "tick " << i << ", note " << note;
        }
        for (const auto& r : regions)
            EXPECT_TRUE (std::any_of (keysOfSlot.begin(), keysOfSlot.end(), [&] (int note) { return keyArea (note).contains (r); }))
                << "tick " << i << ": " << r.toString();
    }

    // A slot card dragged over the keys marks the free key under it: that key alone.
    constexpr int free = 50;
    ASSERT_EQ (triggers().getTriggerForNote (free), nullptr);
    recorder.clear();
    editor->slotCardDragged (slot, editor->getLocalPoint (&router, router.getNoteCentre (free)).roundToInt());
    ASSERT_EQ (router.cardDragNote, free);
    ASSERT_FALSE (routerRegions().empty());
    for (const auto& r : routerRegions())
        EXPECT_TRUE (keyArea (free).contains (r)) << "card drag: " << r.toString();
    editor->slotCardDropped (slot, { 0, 0 });

    // A slot without triggers blinks nothing.
    editor->setRouterHighlightSlot (14);
    ASSERT_EQ (triggers().getTriggers().end(),
               std::find_if (triggers().getTriggers().begin(), triggers().getTriggers().end(), [] (auto& t) { return t.slot == 14; }));
    tick();
    EXPECT_TRUE (tick().empty());
}

//==============================================================================
// While a state loads, its slots fill on the loader's thread: a trigger's slot is not marked as
// holding no sample until the load has ended without one. A trigger without a slot is marked at
// once.
TEST_F (RouterView, SlotsStillLoadingCarryNoWarningMark)
{
    emptyTheKit();
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    fillSlot (3);
    editor->addTriggerForSlot (3, 42, editor->getShownKit());
    editor->addTriggerForSlot (-1, 44, editor->getShownKit());
    const auto key = [&] (int note, bool loading)
    {
        editor->loadingOverride = loading;
        router.repaint();
        const auto c = editor->getLocalPoint (&router, router.getNoteCentre (note)).roundToInt();
        return editor->createComponentSnapshot ({ c.x - 7, c.y - 7, 14, 14 }, true, 2.0f);
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto withSample = key (42, false);
    processor->getWaveformManager().getSlot (3)->clear();
    EXPECT_TRUE (same (key (42, true), withSample)) << "still loading: no mark";
    EXPECT_FALSE (same (key (42, false), withSample)) << "loaded without a sample: marked";
    EXPECT_TRUE (same (key (44, true), key (44, false))) << "no slot: marked either way";
    editor->loadingOverride = false;
}

// The slots' names and the triggers are the loader's while a state loads: hovering a key then
// names nothing, and the tip comes once the load has ended.
TEST_F (RouterView, AKeyHoveredWhileAStateLoadsShowsNoTip)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    fillSlot (0);
    processor->getWaveformManager().getSlot (0)->setName ("Kick");
    editor->addTriggerForSlot (0, 36, editor->getShownKit());
    auto& tip = *editor->getTooltip();

    editor->loadingOverride = true;
    hoverKey (router, 36);
    for (int i = 0; i < 300 && tip.isTimerRunning(); ++i)
        tip.timerCallback();
    EXPECT_FALSE (tip.showing);
    EXPECT_FALSE (tip.isTimerRunning());

    editor->loadingOverride = false;
    hoverKey (router, 36);
    EXPECT_TRUE (tip.showing);
    EXPECT_EQ (tip.text, "Kick | C 2");
}

TEST_F (RouterView, DemoKitOnTheKeysSnapshot)
{
    loadDemoKit();
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    editor->getRouterViewport().setViewPosition (0, 0);
    processor->noteActivity[38].store (100);
    editor->timerCallback();

    const auto file = writeSnapshot (editor->getRouterViewport(), "midi-router", 2.0f);
    ASSERT_TRUE (file.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (file);

    // Every demo trigger's key shows its slot's colour at its centre; the struck one flashes.
    for (const auto& t : triggers().getTriggers())
    {
        const auto c = (router.getNoteCentre (t.lowNote) * 2.0f).roundToInt();
        if (c.x >= image.getWidth() || t.lowNote == 38)
            continue;
        const auto expected = slotColour (t.slot);
        const auto pixel = image.getPixelAt (c.x + 4, c.y + 4);
        EXPECT_LT (std::abs (pixel.getRed() - expected.getRed()) + std::abs (pixel.getGreen() - expected.getGreen())
                       + std::abs (pixel.getBlue() - expected.getBlue()), 40)
            << "note " << t.lowNote;
    }
}

TEST_F (RouterView, TriggerSettingsOfADemoTriggerSnapshot)
{
    loadDemoKit();
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    auto* t = &triggers().getTriggers().front();
    t->gainEnvelopeOn = t->pitchEnvelopeOn = t->filterOn = t->filterEnvelopeOn = 1;
    t->pitch = std::pow (2.0f, 3.3f / 12.0f);
    t->pitchStart = 2.0f;
    t->gainDecayCurve = 1.8f;
    const int note = t->lowNote;
    router.openTriggerSettings (t->id);
    ASSERT_EQ (router.settings.getParentComponent(), editor.get());

    auto& s = router.settings;
    EXPECT_EQ (s.getParameterText (RangeSettingsView::pitchIndex), "3 semis");
    EXPECT_EQ (s.getParameterText (RangeSettingsView::fineTune), "30 cent");
    EXPECT_TRUE (s.cutoffKnob.isVisible());
    EXPECT_TRUE (s.filterEnvelopeView.isActive());
    EXPECT_NE (s.slotButton.text, "Unassigned");
    EXPECT_TRUE (s.dropdownArrowImage.isValid());
    EXPECT_EQ (s.slotButton.icon, &s.dropdownArrowImage);
    EXPECT_TRUE (s.slotButton.labelStyle.showImage);
    EXPECT_EQ (s.noteLabel.getText(), getNoteName (note));

    const auto file = writeSnapshot (*editor, "trigger-settings", 1.0f);
    ASSERT_TRUE (file.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (file);
    // The gain curve is drawn in its green inside the gain envelope's window.
    bool curve = false;
    for (int x = 8 + 134 + 20; x < 8 + 134 + 420 && ! curve; ++x)
        for (int y = 24 + 60; y < 24 + 60 + 83 && ! curve; ++y)
            curve = image.getPixelAt (x, y).getGreen() > 170 && image.getPixelAt (x, y).getRed() < 180;
    EXPECT_TRUE (curve);
    const auto frame = image.getPixelAt (8 + 300, 24 + 1);
    EXPECT_GT (frame.getRed(), 150);
    EXPECT_LT (frame.getBlue(), 160);

    // The pitch scale's "-12" and "+12" read on the panel at 200 %.
    {
        const auto& knob = s.pitchKnob;
        const auto w = knob.getWidth(), h = knob.getHeight();
        const auto picture = editor->createComponentSnapshot (editor->getLocalArea (&knob, knob.getLocalBounds().expanded (26)), true, 2.0f);
        for (const auto& box : { juce::Rectangle<int> (-23, (w + h) / 2 - 16, 25, 10), juce::Rectangle<int> (w - 2, (w + h) / 2 - 16, 25, 10) })
        {
            const auto [dark, light] = darkestAndLightest (picture, (box + juce::Point<int> (26, 26)) * 2);
            EXPECT_GE (contrastRatio (dark, light), 4.5f) << box.toString();
        }
    }

    // With the filter off its FREQUENCY knob, Q slider and humanize FILTER slider go, and so
    // does their art: the disc of the knob (centre 62, 394 in the panel) and the slider tracks
    // leave the plain panel, as it is beside them.
    const auto panelArea = editor->getLocalArea (&s, s.getLocalBounds());
    const auto on = editor->createComponentSnapshot (panelArea);
    s.filterSwitch.on = false;
    s.filterSwitch.onChange (&s.filterSwitch, false);
    EXPECT_FALSE (s.cutoffKnob.isVisible());
    const auto off = editor->createComponentSnapshot (panelArea);
    writeSnapshot (*editor, "trigger-settings-filter-off", 2.0f, panelArea);
    // The panel's own grain differs by a step or two from pixel to pixel; art differs by far more.
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()));
    };
    const auto plain = off.getPixelAt (120, 394);
    for (const auto& p : { juce::Point<int> (62, 394), juce::Point<int> (62, 380),
                           s.qSlider.getBounds().getCentre(), s.humanizeFilterSlider.getBounds().getCentre() })
        EXPECT_LE (distance (off.getPixelAt (p.x, p.y), plain), 4) << p.toString();
    EXPECT_GT (distance (on.getPixelAt (62, 380), plain), 20) << "the knob's face while the filter is on";
}

// Without a slot the panel's strip only marks where the slot's card goes; a click there does
// nothing (the slot is chosen in the list), so the strip shows no "+" that would promise it.
TEST_F (RouterView, AnUnassignedTriggersStripPromisesNoClick)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    auto& s = router.settings;
    editor->addTriggerForSlot (-1, 62, editor->getShownKit());
    clickKey (router, 62);
    ASSERT_EQ (s.getParentComponent(), editor.get());
    ASSERT_EQ (s.miniCard, nullptr);

    writeSnapshot (*editor, "trigger-settings-unassigned", 1.0f);
    writeSnapshot (s, "trigger-settings-unassigned-200", 2.0f);
    const auto picture = s.createComponentSnapshot (s.getLocalBounds(), true, 2.0f);
    const auto strip = juce::Rectangle<int> (s.getWidth() - 90, 0, 90, s.getHeight()) * 2;
    const auto [dark, light] = darkestAndLightest (picture, strip.withSizeKeepingCentre (60, 60));
    EXPECT_LT (contrastRatio (dark, light), 1.2f) << "the middle of the strip is plain";
    // Its dashed outline (6 pixels in) still shows the card's place.
    const auto [edgeDark, edgeLight] = darkestAndLightest (picture, { strip.getX() + 11, strip.getCentreY() - 40, 3, 80 });
    EXPECT_GT (contrastRatio (edgeDark, edgeLight), 2.0f);
}

//==============================================================================
// The panel edits the live record; a note started afterwards plays the new settings.
TEST_F (RouterView, PanelControlsWriteTheRecordANoteStartReads)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    fillSlot (1);
    editor->addTriggerForSlot (1, 60, editor->getShownKit());
    clickKey (router, 60);
    auto& s = router.settings;
    auto* t = triggers().getTriggerForNote (60);

    s.parameterValueChanged (&s.gainKnob, RangeSettingsView::gainIndex, 0.25f);
    s.parameterValueChanged (&s.qSlider, RangeSettingsView::filterQ, 0.0f);
    s.parameterValueChanged (&s.gainHoldKnob, RangeSettingsView::gainHold, 1.0f);
    s.parameterValueChanged (&s.gainDecayKnob, RangeSettingsView::gainDecay, 0.0f);
    click (s.velocitySwitch, 5, 5);
    EXPECT_FLOAT_EQ (t->gain, 0.25f);
    EXPECT_FLOAT_EQ (t->filterQ, 0.2f);
    EXPECT_EQ (s.getParameterText (RangeSettingsView::filterQ), "0.20 dB/oct");
    EXPECT_FLOAT_EQ (t->gainHold, 15.0f);
    EXPECT_FLOAT_EQ (t->gainDecay, 0.0f);
    EXPECT_FALSE (s.velocityCurveSlider.isVisible());

    NoteStart start;
    ASSERT_TRUE (triggers().prepareNoteStart (60, 127, 0, 44100.0f, start));
    EXPECT_FLOAT_EQ (start.gain, 0.25f);
    EXPECT_FLOAT_EQ (start.filter.q, 0.2f);

    // Defaults: the CURVE slider resets to exponent 1, though new triggers start at 2.
    EXPECT_FLOAT_EQ (s.getDefaultValue (RangeSettingsView::velocityCurve), 0.5f);
    EXPECT_NEAR (s.getDefaultValue (RangeSettingsView::gainIndex), 0.707946f, 1e-6f);
    EXPECT_NEAR (s.getDefaultValue (RangeSettingsView::gainHold), 0.6043f, 1e-4f);
    EXPECT_EQ (s.getParameterText (99), "n/a");
}

// The editor's tick pulls every control's value from the panel. The pitch knob reads back a
// value recombined from whole semitones and the fine offset; pulled mid-drag it would jump back
// under the mouse every 16 ms.
TEST_F (RouterView, TheTickLeavesADraggedControlWhereTheMouseHasIt)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    editor->addTriggerForSlot (-1, 60, editor->getShownKit());
    clickKey (router, 60);
    auto& knob = router.settings.pitchKnob;

    knob.mouseDown (mouseAt (knob, 30, 30));
    knob.mouseDrag (mouseAt (knob, 30, 28));
    const float dragged = knob.getValue();
    ASSERT_GT (dragged, 0.5f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (knob.getValue(), dragged);
    knob.mouseUp (mouseAt (knob, 30, 28));
    editor->timerCallback();
    EXPECT_FLOAT_EQ (knob.getValue(), maths::pitchKnobValue (triggers().getTriggerForNote (60)->pitch));
}

TEST_F (RouterView, FilterHoldHandleAndFrequencyKnobMoveTogether)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    editor->addTriggerForSlot (-1, 60, editor->getShownKit());
    clickKey (router, 60);
    auto& s = router.settings;
    auto* t = triggers().getTriggerForNote (60);

    // With the filter off its controls are hidden and its envelope inactive, switch on or not.
    t->filterEnvelopeOn = 1;
    s.selectTrigger (t, -1);
    EXPECT_TRUE (s.filterEnvelopeSwitch.on);
    EXPECT_FALSE (s.filterEnvelopeView.isActive());
    EXPECT_FALSE (s.filterAttackKnob.isActive());
    EXPECT_FALSE (s.filterEnvelopeSwitch.isSwitchEnabled());
    EXPECT_FALSE (s.cutoffKnob.isVisible());
    click (s.filterSwitch, 5, 5);
    EXPECT_EQ (t->filterOn, 1);
    EXPECT_TRUE (s.filterEnvelopeView.isActive());
    EXPECT_TRUE (s.filterAttackKnob.isActive());
    EXPECT_TRUE (s.cutoffKnob.isVisible() && s.qSlider.isVisible() && s.humanizeFilterSlider.isVisible());

    s.envelopeHandleMoved (4, &s.filterEnvelopeView, 1.0f);
    EXPECT_FLOAT_EQ (t->filterCutoff, 20000.0f);
    EXPECT_FLOAT_EQ (s.cutoffKnob.getValue(), 1.0f);
    s.parameterValueChanged (&s.cutoffKnob, RangeSettingsView::cutoff, 0.4706f);
    EXPECT_FLOAT_EQ (s.filterEnvelopeView.holdLevel, 0.4706f);
    EXPECT_EQ (s.getEnvelopeHandleText (4, &s.filterEnvelopeView), formatFrequency (t->filterCutoff));
    EXPECT_EQ (s.getEnvelopeHandleText (4, &s.gainEnvelopeView), "n/a");

    s.envelopeHandleMoved (3, &s.pitchEnvelopeView, 1.0f);
    EXPECT_FLOAT_EQ (t->pitchStart, 2.0f);
    EXPECT_EQ (s.getEnvelopeHandleText (3, &s.pitchEnvelopeView), "1200 CENT");
}

TEST_F (RouterView, VelocityWindowAndSlotChoice)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    fillSlot (6);
    fillSlot (9);
    editor->addTriggerForSlot (6, 60, editor->getShownKit());
    auto* t = triggers().getTriggerForNote (60);
    t->velocityRangeMin = 0.7f;
    t->velocityRangeMax = 0.2f;
    clickKey (router, 60);
    auto& s = router.settings;
    auto& range = s.velocityRange;
    EXPECT_FLOAT_EQ (range.low, 0.7f);
    EXPECT_FLOAT_EQ (range.high, 0.7f) << "a minimum above the maximum shows both handles at it";

    range.mouseDoubleClick (mouseAt (range, 10, 12));
    EXPECT_EQ (s.getVelocityRangeText(), "1 - 127");
    EXPECT_FLOAT_EQ (t->velocityRangeMin, 0.0f);
    EXPECT_FLOAT_EQ (t->velocityRangeMax, 1.0f);

    // The low handle dragged far right stops just under the high one.
    range.mouseDown (mouseAt (range, 3, 12));
    range.mouseDrag (mouseAt (range, 300, 12));
    range.mouseUp (mouseAt (range, 300, 12));
    EXPECT_NEAR (t->velocityRangeMin, 1.0f - 0.007f, 1e-6f);

    // The list offers the used slots only and picks the trigger's.
    ASSERT_EQ (s.slotList.getNumItems(), processor->getWaveformManager().slotOrder.size());
    int row9 = -1;
    for (int i = 0; i < s.slotList.getNumItems(); ++i)
    {
        if (s.slotList.getItem (i)->itemId == 9)
            row9 = i;
        EXPECT_EQ (s.slotList.getItem (i)->selected, s.slotList.getItem (i)->itemId == 6);
    }
    ASSERT_GE (row9, 0);
    s.listItemSelected (&s.slotList, s.slotList.getItem (row9));
    EXPECT_EQ (t->slot, 9);
}

// The panel's compact card belongs to the shown trigger's slot. Its meters are read at the
// card's own slot: the trigger's slot may have become -1 (its slot emptied) while it is shown.
TEST_F (RouterView, CompactCardOfTheTriggersSlotAndItsMeters)
{
    auto editor = openEditor();
    auto& router = editor->getMidiRouter();
    auto& s = router.settings;
    fillSlot (2);
    editor->addTriggerForSlot (2, 60, editor->getShownKit());
    editor->addTriggerForSlot (-1, 62, editor->getShownKit());

    clickKey (router, 62);
    EXPECT_EQ (s.miniCard, nullptr);
    clickKey (router, 60);
    ASSERT_NE (s.miniCard, nullptr);
    EXPECT_EQ (s.miniCard->getSlot(), 2);
    EXPECT_TRUE (s.miniCard->isTriggerSettingsMode());
    EXPECT_EQ (s.miniCard->getBounds(), juce::Rectangle<int> (819 - 93, 0, 90, 493));

    // Shown again after another trigger, the slot's card carries the slot's current name.
    processor->getWaveformManager().getSlot (2)->setName ("Rimshot");
    clickKey (router, 62);
    EXPECT_EQ (s.miniCard, nullptr);
    clickKey (router, 60);
    ASSERT_NE (s.miniCard, nullptr);
    EXPECT_EQ (s.miniCard->getTitle(), "Rimshot");
    EXPECT_EQ (s.miniCard->getParentComponent(), &s);

    std::vector<float> peaks (30, 0.0f);
    peaks[4] = peaks[5] = 0.5f;
    triggers().getTriggerForNote (60)->storeSlot (-1);
    s.tick (peaks.data(), 15);
    EXPECT_NEAR (s.miniCard->meterLeft.levelDb, 20.0f * std::log10 (0.5f), 0.01f);
    // A peak list too short for the card's slot is not read.
    s.miniCard->meterLeft.levelDb = -100.0f;
    s.tick (peaks.data(), 2);
    EXPECT_EQ (s.miniCard->meterLeft.levelDb, -100.0f);

    // With no trigger shown the tick has nothing to follow.
    s.selectTrigger (nullptr, -1);
    EXPECT_EQ (s.miniCard, nullptr);
    s.tick (peaks.data(), 15);
    editor->timerCallback();
}
