#include <gtest/gtest.h>

#include "editor/window/EditorShared.h"
#include "editor/strip/SlotCard.h"
#include "support/EditorFixture.h"
#include "support/ImageDrawSpy.h"
#include "support/ProcessorFixtures.h"
#include "support/RepaintRecorder.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace tindrel::test;

namespace
{
class EditorWindow : public EditorFixture
{
};

struct RecordingChooser : EditorFileChooser
{
    void chooseFilesToOpen (const juce::String& title, const juce::String& patterns,
                            std::function<void (const juce::StringArray&)> done) override
    {
        askedTitle = title;
        askedPatterns = patterns;
        answer = std::move (done);
    }
    void close() override { ++closes; }

    juce::String askedTitle, askedPatterns;
    std::function<void (const juce::StringArray&)> answer;
    int closes = 0;
};
}

TEST (EditorShared, NoteNames)
{
    const std::pair<int, const char*> cases[] {
        { 0, "C-1" }, { 11, "B-1" }, { 12, "C 0" }, { 60, "C 4" }, { 61, "C#4" }, { 127, "G 9" }, { 1, "C#-1" },
    };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (getNoteName (note), name) << note;
}

TEST (EditorShared, OptionListsNumberTheirAnswers)
{
    const auto options = removeSoundOptions();
    ASSERT_EQ (options.size(), 3u);
    for (size_t i = 0; i < options.size(); ++i)
        EXPECT_EQ (options[i].value, (int) i);
    EXPECT_EQ (options[1].text, "Yes (Don't ask again)");
    EXPECT_EQ (importQuestionOptions()[3].text, "Cancel");
    EXPECT_EQ (removeTriggersOptions().size(), 3u);
}

TEST (EditorShared, ImportPatternsOfferUpperCaseToo)
{
    const auto patterns = juce::StringArray::fromTokens (importFilePatterns(), ";", {});
    for (auto* p : { "*.wav", "*.WAV", "*.aiff", "*.AIFF", "*.m4a", "*.M4A", "*.slot", "*.SLOT" })
        EXPECT_TRUE (patterns.contains (p)) << p;
    EXPECT_EQ (patterns.size(), 12);
}

TEST (MemoryReadout, TextAndRepaintOnlyOnChange)
{
    EXPECT_EQ (MemoryUsageView::textFor (1234567), "Sample memory: 1.235 mb");
    EXPECT_EQ (MemoryUsageView::textFor (999), "Sample memory: 0.001 mb");

    MemoryUsageView view;
    EXPECT_FALSE (view.setBytes (0));
    EXPECT_TRUE (view.getText().isEmpty());
    EXPECT_TRUE (view.setBytes (1234567));
    EXPECT_FALSE (view.setBytes (1234567));
    EXPECT_EQ (view.getText(), "Sample memory: 1.235 mb");
    // A count that reads the same is no change to draw.
    RepaintRecorder recorder (view);
    recorder.clear();
    EXPECT_FALSE (view.setBytes (1234999));
    EXPECT_TRUE (recorder.isEmpty());
    EXPECT_EQ (view.getText(), "Sample memory: 1.235 mb");
    EXPECT_TRUE (view.setBytes (0));
    EXPECT_EQ (view.getText(), "Sample memory: 0.000 mb");
}

static ErrorRecord record (int32_t type, int32_t value = 0, const char* text = "")
{
    ErrorRecord r;
    r.type = type;
    r.value = value;
    r.text = text;
    return r;
}

TEST (EditorLoadAlerts, FirstRecordChoosesTheAlertAndNamesItsFile)
{
    struct Case { ErrorRecord record; const char* title; const char* named; };
    const Case cases[] {
        { record (3), "**Version mismatch**", nullptr }, { record (2), "**Version mismatch**", nullptr },
        { record (4), "**Load slot issue**", nullptr },
        { record (4, 0, "/kits/Big Kick.slot"), "**Load slot issue**", "Big Kick.slot" },
        { record (5, 1, "/samples/snare 1.wav"), "**Import file issue**", "snare 1.wav" },
        { record (5, 3, "/samples/huge.wav"), "**Import file issue**", "huge.wav" },
        { record (5, 2, "/samples/long.aif"), "**Truncated**", "long.aif" },
        // A path that is not absolute (bytes that were no path at all) is shown as it came.
        { record (5, 1, "kick?.wav"), "**Import file issue**", "kick?.wav" },
        { record (1), "**Error**", nullptr }, { record (0), "**Error**", nullptr }, { record (99), "**Error**", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto alert = loadErrorAlert (c.record);
        EXPECT_EQ (alert.title, c.title) << c.record.type;
        if (c.named != nullptr)
        {
            EXPECT_TRUE (alert.message.endsWith (juce::String ("\n") + c.named)) << alert.message;
            EXPECT_FALSE (alert.message.contains ("/samples/")) << alert.message;
        }
        else
        {
            EXPECT_FALSE (alert.message.containsChar ('\n')) << alert.message;
        }
    }
    EXPECT_TRUE (loadErrorAlert (record (3)).message.contains ("state or preset file"));
    EXPECT_TRUE (loadErrorAlert (record (2)).message.contains ("slot file"));
    EXPECT_TRUE (loadErrorAlert (record (5, 2)).message.contains ("shortened"));
}

namespace
{
// A dialog on a window-sized parent with its queue; the queue's delayed steps run by hand.
class AlertQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.setSize (1024, 575);
        dialog.attach (&parent, {}, &queue, juce::Colour (0x7f000000u), juce::Colour (0xff202020u));
        scheduler.install (queue);
    }

    juce::Component parent;
    VQDialog dialog;
    VQAlertQueue queue { dialog };
    ManualScheduler scheduler;
};
}

// Three alerts asked at once are shown one after another, each with its own text and one button.
TEST_F (AlertQueue, ShowsEachAlertWholeAfterThePreviousWasAnswered)
{

    queue.alert ("**One**", "first");
    queue.alert ("**Two**", "second");
    queue.alert ("**Three**", "third");

    for (auto* expected : { "One", "Two", "Three" })
    {
        ASSERT_TRUE (dialog.isShown()) << expected;
        EXPECT_EQ (dialog.getTitle().getText(), expected);
        EXPECT_EQ (dialog.getNumOptionButtons(), 1) << expected;
        ASSERT_TRUE (answerDialog (dialog, 0));
        EXPECT_FALSE (dialog.isShown());
        scheduler.runAll();
    }
    EXPECT_FALSE (dialog.isShown());
    EXPECT_EQ (queue.getNumWaiting(), 0);
}

// An alert asked from an answer callback waits for the loop's next step, then shows whole.
TEST_F (AlertQueue, AlertFromAnAnswerFollowsOneStepLater)
{

    int answered = -1;
    queue.ask ("**Delete slot**", "Sure?", deleteFileOptions(), [&] (int a)
    {
        answered = a;
        queue.alert ("**Error**", "Unable to delete file.");
    });
    EXPECT_EQ (dialog.getNumOptionButtons(), 2);
    ASSERT_TRUE (answerDialog (dialog, 1));
    EXPECT_EQ (answered, 1);
    EXPECT_FALSE (dialog.isShown());

    scheduler.runAll();
    EXPECT_EQ (dialog.getTitle().getText(), "Error");
    EXPECT_EQ (dialog.getMessage().getText(), "Unable to delete file.");
    EXPECT_EQ (dialog.getNumOptionButtons(), 1);

    // A click beside the dialog dismisses it without an answer; the queue goes on.
    queue.alert ("**Next**", "");
    dialog.plateClicked (nullptr);
    scheduler.runAll();
    EXPECT_EQ (dialog.getTitle().getText(), "Next");
    EXPECT_TRUE (dialog.getMessage().getText().isEmpty());
}

// Withdrawing takes away every message not asked as lasting, the one on screen included, with
// no answer, and names the questions among them; the lasting ones follow in their order. Reports
// last unless asked otherwise, questions go unless asked as lasting.
TEST_F (AlertQueue, WithdrawKeepsOnlyTheLastingMessagesAndNamesTheQuestionsItTook)
{
    for (const bool shownLasts : { false, true })
    {
        SCOPED_TRACE (shownLasts ? "a lasting question on screen" : "a question on screen");
        int answers = 0;
        queue.ask ("**Shown**", "", deleteFileOptions(), [&] (int) { ++answers; }, 128, shownLasts);
        queue.ask ("**Asked**", "", deleteFileOptions(), [&] (int) { ++answers; });
        queue.ask ("**Lasting question**", "", deleteFileOptions(), [&] (int) { ++answers; }, 128, true);
        queue.alert ("**Report**", "");
        queue.alert ("**Warning**", "", false);
        queue.alert ("**Lasting report**", "", true);
        const auto questions = queue.withdraw();
        scheduler.runAll();

        EXPECT_EQ (questions, shownLasts ? juce::StringArray ("**Asked**") : juce::StringArray ("**Shown**", "**Asked**"));
        juce::StringArray shown;
        for (int guard = 0; guard < 8 && dialog.isShown(); ++guard)
        {
            shown.add (dialog.getTitle().getText());
            ASSERT_TRUE (answerDialog (dialog, 0));
            scheduler.runAll();
        }
        juce::StringArray kept ("Lasting question", "Report", "Lasting report");
        if (shownLasts)
            kept.insert (0, "Shown");
        EXPECT_EQ (shown, kept);
        EXPECT_EQ (answers, shownLasts ? 2 : 1);
        EXPECT_EQ (queue.getNumWaiting(), 0);
        EXPECT_EQ (queue.withdraw(), juce::StringArray()) << "nothing left to withdraw";
    }
}

TEST_F (EditorWindow, OpensAtItsSizeWithTheControlsOfTheShell)
{
    auto editor = makeEditor();
    EXPECT_EQ (editor->getWidth(), 1024);
    EXPECT_EQ (editor->getHeight(), 575);
    EXPECT_TRUE (editor->getNewSlotButton().isVisible());
    EXPECT_EQ (editor->getNewSlotButton().getBounds(), juce::Rectangle<int> (223, 0, 103, 21));
    EXPECT_TRUE (editor->getWindowZoom().zoomButton.isVisible());
    EXPECT_FALSE (editor->getFollowMidiSwitch().isVisible());
    EXPECT_FALSE (editor->getMemoryUsageView().isVisible());
    EXPECT_FALSE (editor->getDialog()->isShown());
    EXPECT_EQ (editor->getBrowserTab(), 1);
    EXPECT_EQ (editorBaseOf (editor.get()), static_cast<EditorBase*> (editor.get()));
    EXPECT_EQ (assetsOf (editor.get()), editor->getAssets());
    juce::Component other;
    EXPECT_EQ (editorBaseOf (&other), nullptr);
    EXPECT_EQ (assetsOf (&other), nullptr);
}

// At 100 % and 200 % every cached layer of the editor reaches the window as a plain copy that
// lands on whole pixels: no repaint resamples the art.
TEST_F (EditorWindow, CachedArtIsCopiedNotResampledAtBothZooms)
{
    ASSERT_TRUE (loadDemoKit());
    auto editor = makeEditor();

    std::vector<const juce::ImagePixelData*> caches;
    const auto addCache = [&caches] (const VQBackgroundLayer& layer)
    {
        if (auto* cache = layer.getCache())
            caches.push_back (cache->getImage().getPixelData());
    };

    for (float zoom : { 1.0f, 2.0f })
    {
        juce::Image window (juce::Image::ARGB, juce::roundToInt (1024 * zoom), juce::roundToInt (575 * zoom), true);
        const auto paint = [&]
        {
            ImageDrawSpy spy (window);
            {
                juce::Graphics g (spy);
                g.addTransform (juce::AffineTransform::scale (zoom));
                editor->paintEntireComponent (g, true);
            }
            return spy.draws;
        };
        paint();                                // the first paint at a zoom renders the caches for it
        const auto draws = paint();

        caches.clear();
        addCache (editor->getBackground());
        for (int slot = 0; slot < 15; ++slot)
            addCache (editor->getSlotCard (slot)->backgroundLayer);
        std::function<void (juce::Component&)> addNested = [&] (juce::Component& c)
        {
            if (auto* layer = dynamic_cast<VQBackgroundLayer*> (&c))
                addCache (*layer);
            for (auto* child : c.getChildren())
                addNested (*child);
        };
        addNested (*editor);

        int copies = 0;
        bool windowArt = false;
        for (const auto& draw : draws)
        {
            if (std::find (caches.begin(), caches.end(), draw.image.getPixelData()) == caches.end())
                continue;
            ++copies;
            windowArt = windowArt || draw.image.getPixelData() == editor->getBackground().getCache()->getImage().getPixelData();
            EXPECT_TRUE (draw.isWholePixelMove()) << "zoom " << zoom << ", " << draw.image.getWidth() << " x "
                                                  << draw.image.getHeight() << " at " << draw.transform.getTranslationX()
                                                  << ", " << draw.transform.getTranslationY();
        }
        EXPECT_TRUE (windowArt) << zoom;
        EXPECT_GT (copies, 4) << "the window's art and the cards in view: " << zoom;
    }
}

TEST_F (EditorWindow, FollowMidiSwitchWritesTheProcessorFlag)
{
    auto editor = makeEditor();
    auto& button = editor->getFollowMidiSwitch();
    ASSERT_TRUE (button.onChange);
    button.onChange (&button, true);
    EXPECT_TRUE (processor->followMidi.load());
    editor.reset();
    // The flag outlives the window and sets the switch of the next one.
    editor = makeEditor();
    EXPECT_TRUE (editor->getFollowMidiSwitch().on);
}

// A state with errors and corrupt slots: the error alert first, the warning after it, once.
TEST_F (EditorWindow, ErrorAlertThenOneCorruptSlotWarning)
{
    processor->reportError (4, 0, 0, {});
    processor->reportError (3, 0, 0, {});
    processor->getWaveformManager().getSlot (0)->samples.add (new SampleRecord());

    auto editor = makeEditor();
    auto& dialog = *editor->getDialog();
    EXPECT_EQ (shownTitle (dialog), "Load slot issue");
    EXPECT_EQ (editor->getAlerts()->getNumWaiting(), 1);
    EXPECT_FALSE (processor->hasErrors());

    answerDialog (dialog, 0);
    scheduler.runAll();
    EXPECT_EQ (shownTitle (dialog), "Warning");
    EXPECT_EQ (dialog.getNumOptionButtons(), 1);
    answerDialog (dialog, 0);
    scheduler.runAll();
    EXPECT_FALSE (dialog.isShown());
}

// A state naming a slot file that is gone loads every slot it can, and the alert at its end names
// the file, once.
TEST_F (EditorWindow, LoadAlertNamesTheSlotFileThatWasNotThere)
{
    const auto waves = TempDataRoot::root().getChildFile ("editor-waves");
    ASSERT_TRUE (loadDcSample (*processor, waves, 0, 36));
    ASSERT_TRUE (loadDcSample (*processor, waves, 4, 40));
    auto* slot = processor->getWaveformManager().getSlot (0);
    slot->samples[0]->sourcePath = {}; // its audio came from the slot file alone
    slot->path = TempDataRoot::root().getChildFile ("Lost Kick.slot").getFullPathName();
    juce::MemoryBlock state;
    processor->writeProcessorState (state, true);
    processor->restoreProcessorState (state.getData(), (int) state.getSize(), true);
    ASSERT_TRUE (waitForLoadNews (*processor));
    EXPECT_TRUE (processor->getWaveformManager().getSlot (4)->samples[0]->hasAudio());

    auto editor = makeEditor();
    auto& dialog = *editor->getDialog();
    EXPECT_EQ (shownTitle (dialog), "Load slot issue");
    EXPECT_TRUE (dialog.getMessage().getText().endsWith ("\nLost Kick.slot")) << dialog.getMessage().getText();
    EXPECT_EQ (editor->getAlerts()->getNumWaiting(), 1); // the corrupt-slot warning
    EXPECT_FALSE (processor->hasErrors());
}

TEST_F (EditorWindow, LoadStartShowsOnlyTheBusyDialogAndEndShowsTheAlert)
{
    auto editor = makeEditor();
    processor->reportError (1, 0, 0, {});

    editor->loadingOverride = true;
    editor->changeListenerCallback (processor.get());
    EXPECT_TRUE (editor->getBusyDialog().isShown());
    EXPECT_EQ (editor->getBusyDialog().getTitle().getText(), "Opening Preset");
    EXPECT_FALSE (editor->getDialog()->isShown());
    EXPECT_TRUE (processor->hasErrors());

    editor->loadingOverride = false;
    editor->changeListenerCallback (processor.get());
    EXPECT_FALSE (editor->getBusyDialog().isShown());
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Error");
}

// A host that saves the state right after a load ends holds the load's lock for a moment with no
// load running. The load's end, heard meanwhile, waits for that moment to pass: it shows the kit
// and the load's alert, never the busy dialog, which no later news would take down.
TEST_F (EditorWindow, TheLoadEndMeetingASaveShowsTheKitNotTheBusyDialog)
{
    auto editor = makeEditor();
    const auto waves = TempDataRoot::root().getChildFile ("editor-waves");
    ASSERT_TRUE (loadDcSample (*processor, waves, 0, 36));
    processor->getWaveformManager().refreshSlotOrder (0);
    juce::MemoryBlock state;
    processor->writeProcessorState (state, true);
    ASSERT_TRUE (processor->restoreProcessorState (state.getData(), (int) state.getSize(), true));
    ASSERT_TRUE (factory::waitForLoad (*processor));
    processor->reportError (4, 0, 0, {});

    // The save's moment under the lock, held from another thread until the load's news is heard.
    juce::WaitableEvent entered, release;
    std::thread saver ([&] { processor->readModelAtRest ([&] { entered.signal(); release.wait(); }); });
    ASSERT_TRUE (entered.wait (10000));
    std::thread host ([&] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); release.signal(); });
    editor->changeListenerCallback (processor.get());
    host.join();
    saver.join();

    EXPECT_FALSE (editor->getBusyDialog().isShown());
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Load slot issue");
    EXPECT_EQ (editor->getSlotManager().getCard (0)->getParentComponent(), &editor->getSlotManager());
}

// A window opened while a load runs shows the busy dialog and nothing else.
TEST_F (EditorWindow, ConstructedDuringALoadShowsOnlyOpeningPreset)
{
    const auto waves = TempDataRoot::root().getChildFile ("editor-waves");
    ASSERT_TRUE (loadDcSample (*processor, waves, 0, 36));
    processor->getWaveformManager().refreshSlotOrder (0);
    processor->getWaveformManager().getSlot (1)->samples.add (new SampleRecord());
    juce::MemoryBlock state;
    processor->writeProcessorState (state, true);

    std::unique_ptr<TestEditor> editor;
    {
        // The load cannot end while the callback lock is held: its last step resumes processing.
        const juce::ScopedLock holdTheLoad (processor->getCallbackLock());
        processor->restoreProcessorState (state.getData(), (int) state.getSize(), true);
        processor->reportError (4, 0, 0, {});
        ASSERT_TRUE (processor->isLoading());
        editor = makeEditor();
        EXPECT_TRUE (editor->getBusyDialog().isShown());
        EXPECT_EQ (editor->getBusyDialog().getTitle().getText(), "Opening Preset");
        EXPECT_FALSE (editor->getDialog()->isShown());
        EXPECT_EQ (editor->getAlerts()->getNumWaiting(), 0);
    }
    // The end of the load brings the error alert and the corrupt-slot warning, once each.
    ASSERT_TRUE (waitForLoadNews (*processor));
    EXPECT_FALSE (editor->getBusyDialog().isShown());
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Load slot issue");
    EXPECT_EQ (editor->getAlerts()->getNumWaiting(), 1);
}

namespace
{
// Holds a load at a chosen point: before its background part starts (the model emptied, the
// mixer and the triggers read, no slot rebuilt), where the slots block reports its first error
// (the slots before it rebuilt, those after it not yet), or once everything is read. On the
// loader's thread the hold is made of relaxed words only, so it orders nothing: the sanitizer
// judges the editor's reads against the loader's writes as if nothing held the load.
class PausedLoadsProcessor : public HeldLoadsProcessor
{
public:
    enum class Point { none, start, slotsBlock, end };

    // A test that fails while a load is paused still lets it end.
    ~PausedLoadsProcessor() override { resume(); }

    void pauseAt (Point point)
    {
        reached.store (point == Point::start, std::memory_order_relaxed);
        pausing.store (point, std::memory_order_relaxed);
        if (point == Point::start)
            hold();
    }
    bool waitUntilPaused (int ms)
    {
        for (int waited = 0; ! reached.load (std::memory_order_relaxed); ++waited)
        {
            if (waited >= ms)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }
    void resume()
    {
        if (pausing.exchange (Point::none, std::memory_order_relaxed) == Point::start)
            letGo();
    }

    void addErrorRecord (const ErrorRecord& record) override
    {
        pauseIfAt (Point::slotsBlock);
        HeldLoadsProcessor::addErrorRecord (record);
    }

protected:
    void stateLoadRead() override
    {
        pauseIfAt (Point::end);
        HeldLoadsProcessor::stateLoadRead();
    }

private:
    void pauseIfAt (Point point)
    {
        if (juce::Thread::getCurrentThread() == nullptr || pausing.load (std::memory_order_relaxed) != point)
            return;
        reached.store (true, std::memory_order_relaxed);
        while (pausing.load (std::memory_order_relaxed) == point)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    std::atomic<Point> pausing { Point::none };
    std::atomic<bool> reached { false };
};

class EditorOpenedDuringALoad : public HeldLoadsFixture
{
protected:
    std::unique_ptr<FennickAudioProcessor> makeProcessor() override { return std::make_unique<PausedLoadsProcessor>(); }
    PausedLoadsProcessor& paused() { return static_cast<PausedLoadsProcessor&> (*processor); }
};
}

// An editor opened while a load runs reads nothing of the model until the load has ended, and
// then shows the loaded kit. Opened at the load's start (the model emptied, the mixer and the
// triggers read, no slot rebuilt), partway through the slots block, or once everything is read,
// it builds, lays out, paints and ticks while the loader goes on: its cards stay untitled and
// off the strip under the busy dialog. Under the thread sanitizer a read of a slot, a name or
// the slot order that the loader is writing fails the run.
TEST_F (EditorOpenedDuringALoad, ReadsNothingUntilTheEndThenShowsTheKit)
{
    const juce::StringArray names { "Kick", "Snare", "Hat", "Tom" };
    const auto waves = TempDataRoot::root().getChildFile ("editor-waves");
    auto& store = processor->getWaveformManager();
    for (int slot = 0; slot < names.size(); ++slot)
    {
        ASSERT_TRUE (loadDcSample (*processor, waves, slot, 36 + slot, 600 + 100 * slot));
        store.getSlot (slot)->setName (names[slot]);
        store.refreshSlotOrder (slot);
    }
    // The Snare's slot file is gone: the load reports it in the middle of the slots block, and
    // takes the Snare's audio from its source.
    store.getSlot (1)->path = TempDataRoot::root().getChildFile ("Lost Snare.slot").getFullPathName();
    juce::MemoryBlock kit;
    processor->writeProcessorState (kit, true);

    using Point = PausedLoadsProcessor::Point;
    const struct { const char* at; Point point; } holds[] {
        { "the load's start", Point::start }, { "the slots block", Point::slotsBlock }, { "the load's end", Point::end },
    };
    for (const auto& hold : holds)
    {
        SCOPED_TRACE (hold.at);
        paused().pauseAt (hold.point);
        ASSERT_TRUE (processor->restoreProcessorState (kit.getData(), (int) kit.getSize(), true));
        ASSERT_TRUE (paused().waitUntilPaused (60000));

        auto editor = makeEditor();
        auto& manager = editor->getSlotManager();
        const auto useTheEditor = [&editor]
        {
            editor->setSize (1024, 576);
            editor->setSize (1024, 575);
            editor->createComponentSnapshot (editor->getLocalBounds());
            editor->timerCallback();
        };
        useTheEditor();
        EXPECT_TRUE (editor->getBusyDialog().isShown());
        for (int slot = 0; slot < store.getNumSlots(); ++slot)
        {
            const auto* card = editor->getSlotCard (slot);
            EXPECT_TRUE (card->getTitle().isEmpty()) << slot;
            EXPECT_NE (card->getParentComponent(), &manager) << slot;
        }

        // The loader goes on while the editor lays out, paints and ticks.
        paused().resume();
        while (processor->isLoading())
            useTheEditor();

        ASSERT_TRUE (held().waitForLoadEnd (60000));
        EXPECT_FALSE (editor->getBusyDialog().isShown());
        for (int slot = 0; slot < store.getNumSlots(); ++slot)
        {
            const auto* card = editor->getSlotCard (slot);
            const bool used = slot < names.size();
            EXPECT_EQ (card->getTitle(), used ? names[slot] : juce::String ("Unnamed")) << slot;
            EXPECT_EQ (card->getParentComponent() == &manager, used) << slot;
        }
        EXPECT_EQ (shownTitle (*editor->getDialog()), "Load slot issue");
        EXPECT_EQ (editor->getAlerts()->getNumWaiting(), 0) << "every sample has its audio";
    }
}

TEST_F (EditorWindow, TickCopiesActivityButDoesNothingWhileLoading)
{
    auto editor = makeEditor();
    processor->noteActivity[60].store (100);
    editor->modifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier);

    editor->loadingOverride = true;
    editor->timerCallback();
    EXPECT_EQ (editor->getNoteActivity()[60], 0);
    EXPECT_EQ (processor->noteActivity[60].load(), 100);
    EXPECT_FALSE (editor->isAltDown());
    EXPECT_FALSE (editor->getMemoryUsageView().isVisible());

    editor->loadingOverride = false;
    editor->timerCallback();
    EXPECT_EQ (editor->getNoteActivity()[60], 100);
    EXPECT_EQ (processor->noteActivity[60].load(), 0);
    EXPECT_TRUE (editor->isAltDown());
    EXPECT_TRUE (editor->isShiftDown());
    editor->timerCallback();
    EXPECT_EQ (editor->getNoteActivity()[60], 0);
}

TEST_F (EditorWindow, MemoryReadoutNeedsAltAndShiftAndCountsListedSlots)
{
    auto editor = makeEditor();
    const struct { int mods; bool visible; } cases[] {
        { juce::ModifierKeys::altModifier, false },
        { juce::ModifierKeys::shiftModifier, false },
        { juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, true },
        { 0, false },
    };
    for (const auto& c : cases)
    {
        editor->modifiers = juce::ModifierKeys (c.mods);
        editor->timerCallback();
        EXPECT_EQ (editor->getMemoryUsageView().isVisible(), c.visible) << c.mods;
    }
    EXPECT_TRUE (editor->getMemoryUsageView().getText().isEmpty());

    ASSERT_TRUE (loadDcSample (*processor, TempDataRoot::root().getChildFile ("editor-waves"), 2, 40));
    editor->timerCallback();
    EXPECT_TRUE (editor->getMemoryUsageView().getText().isEmpty()) << "a slot outside the slot order counts nothing";

    processor->getWaveformManager().refreshSlotOrder (2);
    editor->timerCallback();
    const auto bytes = processor->getWaveformManager().getSlot (2)->samples[0]->header.payloadBytes;
    ASSERT_GT (bytes, 0u);
    EXPECT_EQ (editor->getMemoryUsageView().getText(), MemoryUsageView::textFor (bytes));
}

TEST_F (EditorWindow, TriggerClipboard)
{
    auto& triggers = processor->getTriggerMap();
    auto editor = makeEditor();

    editor->pasteTrigger (50, editor->getShownKit());
    EXPECT_TRUE (triggers.getTriggers().empty()) << "an empty clipboard pastes nothing";

    TriggerRecord source {};
    source.setDefaults (takeNextTriggerId(), 3, 36);
    source.highNote = 40;
    source.gain = 0.25f;
    triggers.addTrigger (source, false);
    EXPECT_EQ (editor->copyTrigger (source)->id, source.id);
    ASSERT_TRUE (editor->hasCopiedTrigger());

    struct Case { int note; int expectedTriggers; };
    // On a free key; on another free key; inside the copied range, which splits it around the key.
    for (const Case c : { Case { 50, 2 }, Case { 60, 3 }, Case { 38, 5 } })
    {
        editor->pasteTrigger (c.note, editor->getShownKit());
        const auto* pasted = triggers.getTriggerForNote (c.note);
        ASSERT_NE (pasted, nullptr) << c.note;
        EXPECT_EQ (pasted->lowNote, c.note);
        EXPECT_EQ (pasted->highNote, c.note);
        EXPECT_EQ (pasted->slot, 3);
        EXPECT_FLOAT_EQ (pasted->gain, 0.25f);
        EXPECT_NE (pasted->id, source.id);
        EXPECT_EQ ((int) triggers.getTriggers().size(), c.expectedTriggers) << c.note;
    }
    EXPECT_EQ (triggers.getTriggerForNote (37)->id, source.id);
    EXPECT_NE (triggers.getTriggerForNote (39), nullptr);

    // The clipboard lives in the processor: a new window pastes it too.
    editor.reset();
    editor = makeEditor();
    ASSERT_TRUE (editor->hasCopiedTrigger());
    editor->pasteTrigger (70, editor->getShownKit());
    EXPECT_NE (triggers.getTriggerForNote (70), nullptr);
    editor->pasteTrigger (128, editor->getShownKit());
    EXPECT_EQ ((int) triggers.getTriggers().size(), 6);
}

TEST_F (EditorWindow, CardDropOnAKeyAddsATriggerForTheSlot)
{
    auto editor = makeEditor();
    editor->slotCardDropped (4, { 10, 10 });
    EXPECT_TRUE (processor->getTriggerMap().getTriggers().empty()) << "no router key under the point";

    editor->routerNoteAt = [] (juce::Point<int> p) { return p.x / 10; };
    editor->slotCardDropped (4, { 420, 530 });
    const auto* added = processor->getTriggerMap().getTriggerForNote (42);
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->slot, 4);
    EXPECT_EQ (added->lowNote, 42);
    EXPECT_EQ (added->highNote, 42);
}

TEST_F (EditorWindow, TriggerSettingsSwapAndLoadStartClosesThePanel)
{
    auto editor = makeEditor();
    juce::Component panel, stranger;

    editor->showTriggerSettings (false, &stranger);
    EXPECT_FALSE (editor->getFollowMidiSwitch().isVisible());

    editor->showTriggerSettings (true, &panel);
    EXPECT_EQ (panel.getParentComponent(), editor.get());
    EXPECT_TRUE (editor->getFollowMidiSwitch().isVisible());

    // A load deletes the triggers the panel shows.
    editor->loadingOverride = true;
    editor->changeListenerCallback (processor.get());
    EXPECT_EQ (panel.getParentComponent(), nullptr);
    EXPECT_FALSE (editor->getFollowMidiSwitch().isVisible());
}

TEST_F (EditorWindow, SlotFileChosenWithEveryslotFull)
{
    auto editor = makeEditor();
    auto& slots = processor->getWaveformManager();
    for (int i = 0; i < slots.getNumSlots(); ++i)
        slots.getSlot (i)->samples.add (new SampleRecord());

    editor->slotFileChosen ("/nowhere/kick.slot", 1);
    EXPECT_EQ (shownTitle (*editor->getDialog()), "No slots available");
}

TEST_F (EditorWindow, SlotFileChosenRefusesAMissingFileAndKeepsTheSlot)
{
    auto editor = makeEditor();
    editor->slotFileChosen ("relative/kick.slot", 1);
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Import file issue");
    EXPECT_FALSE (processor->getWaveformManager().getSlot (0)->hasSamples());
    EXPECT_TRUE (processor->getWaveformManager().slotOrder.isEmpty());
}

TEST_F (EditorWindow, DeleteSlotFileAsksThenDeletesOrSaysWhy)
{
    auto editor = makeEditor();
    auto& dialog = *editor->getDialog();
    const auto file = TempDataRoot::root().getChildFile ("delete-me.slot");
    ASSERT_TRUE (file.replaceWithText ("x"));

    editor->deleteRequested (file);
    EXPECT_EQ (shownTitle (dialog), "Delete slot");
    answerDialog (dialog, 1);
    EXPECT_TRUE (file.existsAsFile()) << "Cancel keeps the file";
    scheduler.runAll();

    editor->deleteRequested (file);
    answerDialog (dialog, 0);
    EXPECT_FALSE (file.existsAsFile());
    scheduler.runAll();
    EXPECT_FALSE (dialog.isShown());

    // Gone meanwhile, or not a slot file: the answer is an error alert, after the question.
    const auto other = TempDataRoot::root().getChildFile ("keep-me.txt");
    ASSERT_TRUE (other.replaceWithText ("x"));
    for (const auto& target : { file, other })
    {
        editor->deleteRequested (target);
        answerDialog (dialog, 0);
        EXPECT_FALSE (dialog.isShown());
        scheduler.runAll();
        EXPECT_EQ (shownTitle (dialog), "Error");
        EXPECT_EQ (dialog.getMessage().getText(), "Unable to delete file.");
        answerDialog (dialog, 0);
        scheduler.runAll();
    }
    EXPECT_TRUE (other.existsAsFile());
}

TEST_F (EditorWindow, ImportAsksAsynchronouslyAndAnswersAfterTheChooser)
{
    auto editor = makeEditor();
    auto chooser = std::make_unique<RecordingChooser>();
    auto* recording = chooser.get();
    editor->setFileChooser (std::move (chooser));

    editor->importRequested();
    EXPECT_EQ (recording->askedTitle, "Import");
    EXPECT_EQ (recording->askedPatterns, importFilePatterns());
    ASSERT_TRUE (recording->answer);

    recording->answer ({});
    EXPECT_FALSE (editor->getDialog()->isShown()) << "a cancelled chooser changes nothing";

    // A file that is not there imports nothing, and the user is told.
    editor->importRequested();
    recording->answer (juce::StringArray { "/tmp/kick.wav" });
    EXPECT_EQ (shownTitle (*editor->getDialog()), "Import file issue");

    // An answer that arrives after the window closed is dropped.
    editor->importRequested();
    auto late = recording->answer;
    editor.reset();
    late (juce::StringArray { "/tmp/kick.wav" });
}

// A chooser the user opened on a kit that a host's load then replaced is closed by the news of
// that load, which names it; its answer, should it still come, imports nothing and tells nothing
// more. A request replaced by the next one is answered no more either.
TEST_F (EditorWindow, ALoadClosesTheChooserOpenedForTheKitItReplaced)
{
    auto editor = makeEditor();
    auto chooser = std::make_unique<RecordingChooser>();
    auto* recording = chooser.get();
    editor->setFileChooser (std::move (chooser));
    const auto wave = writeDcWave (TempDataRoot::root().getChildFile ("chooser"), 1000);
    juce::MemoryBlock kit;
    processor->getStateInformation (kit);

    editor->openNewSlotBrowser();
    editor->importRequested();
    const auto first = recording->answer;
    editor->importRequested();
    first (juce::StringArray { wave.getFullPathName() });
    EXPECT_FALSE (editor->getDialog()->isShown()) << "a replaced request is not answered";

    std::thread ([&] { ASSERT_TRUE (processor->restoreProcessorState (kit.getData(), (int) kit.getSize(), false)); }).join();
    ASSERT_TRUE (waitForLoadNews (*processor));
    EXPECT_EQ (recording->closes, 1);
    ASSERT_TRUE (editor->getDialog()->isShown());
    EXPECT_EQ (editor->getDialog()->getMessage().getText(),
               closedByLoadMessage ({ "OPEN NEW SLOT", VQAnswerGate::fileChooserName ("Import") }));
    answerDialog (*editor->getDialog(), 0);
    scheduler.runAll();

    juce::MemoryBlock before;
    processor->getStateInformation (before);
    recording->answer (juce::StringArray { wave.getFullPathName() });
    scheduler.runAll();
    EXPECT_FALSE (editor->getDialog()->isShown()) << "told once, by the load's message";
    juce::MemoryBlock after;
    processor->getStateInformation (after);
    EXPECT_EQ (after, before) << "the closed chooser's answer imported its file";

    // A chooser opened on the loaded kit imports as ever.
    editor->importRequested();
    recording->answer (juce::StringArray { wave.getFullPathName() });
    processor->getStateInformation (after);
    EXPECT_NE (after, before);
}

TEST_F (EditorWindow, PreviewAndSharedFields)
{
    auto editor = makeEditor();
    EXPECT_EQ (editor->getPreviewPosition(), 0);
    EXPECT_EQ (editor->getPreviewSample(), nullptr);
    EXPECT_FALSE (editor->isPreviewing());
    editor->timerCallback();
    EXPECT_EQ (editor->getPreviewCursor(), -1);

    const struct { bool playing, shown, holds; int trim; double position; int expected; } cursors[] {
        { false, true, true, 100, 50.0, -1 }, { true, true, true, 100, 50.7, 150 }, { true, true, false, 100, 50.0, 0 },
        { true, false, true, 100, 50.7, -1 }, // a preview of another sample than the one shown
    };
    for (const auto& c : cursors)
        EXPECT_EQ (previewCursorFrame (c.playing, c.shown, c.holds, c.trim, c.position), c.expected);

    editor->setAuditionSlot (5);
    EXPECT_EQ (processor->auditionSlot.load(), 5);
    processor->playedSamples[0].store (77);
    processor->playedSampleCount.store (1);
    int count = 0;
    EXPECT_EQ (editor->getPlayedSamples (count)[0].load(), 77);
    EXPECT_EQ (count, 1);
    editor->clearPlayedSamples();
    editor->getPlayedSamples (count);
    EXPECT_EQ (count, 0);

    editor->setBrowserTab (0x102);
    EXPECT_EQ (editor->getBrowserTab(), 2);
}

TEST_F (EditorWindow, FollowMidiSwitchExplainsItselfOnHover)
{
    auto editor = makeEditor();
    auto& tooltip = *editor->getTooltip();
    auto& button = editor->getFollowMidiSwitch();
    editor->showTriggerSettings (true, nullptr);

    editor->switchHoverBegan (&button);
    EXPECT_TRUE (tooltip.showing);
    EXPECT_EQ (tooltip.text, "Trigger Settings follows MIDI");
    EXPECT_EQ (tooltip.getWidth(), 170);
    EXPECT_EQ (tooltip.countdownTicks, 30) << "half a second of 60 Hz ticks";

    editor->switchHoverEnded (&button);
    EXPECT_FALSE (tooltip.showing);
    EXPECT_EQ (tooltip.countdownTicks, 0);

    VQSwitchButton other;
    editor->switchHoverBegan (&other);
    EXPECT_FALSE (tooltip.showing) << "only the follow-MIDI switch has this tooltip";
}

// A stored zoom other than 100 % is applied when the window opens; 100 % leaves the scale alone.
TEST_F (EditorWindow, StoredZoomIsAppliedOnOpening)
{
    auto& desktop = juce::Desktop::getInstance();
    auto& settings = processor->getSettings().getProperties();
    const struct { const char* stored; float scale; } cases[] { { "150", 1.5f }, { "100", 1.0f }, { "400", 1.0f } };
    for (const auto& c : cases)
    {
        desktop.setGlobalScaleFactor (1.0f);
        settings.setValue ("Zoom", c.stored);
        auto editor = makeEditor();
        EXPECT_FLOAT_EQ (desktop.getGlobalScaleFactor(), c.scale) << c.stored;
        EXPECT_FLOAT_EQ (editor->getWindowZoom().currentScale, c.scale) << c.stored;
    }
    desktop.setGlobalScaleFactor (1.0f);
    settings.removeValue ("Zoom");
}

// At any stored zoom the window opens with the keys scrolled to (370, 0), and keeps them there
// when the host lays the window out again: its window holds whole physical pixels, so the size it
// hands back at 75 % or 150 % is a pixel short.
TEST_F (EditorWindow, TheKeysOpenScrolledAtEveryStoredZoom)
{
    auto& desktop = juce::Desktop::getInstance();
    auto& settings = processor->getSettings().getProperties();
    for (const int percent : { 75, 150, 200 })
    {
        desktop.setGlobalScaleFactor (1.0f);
        settings.setValue ("Zoom", percent);
        auto editor = makeEditor();
        auto& keys = editor->getRouterViewport();
        EXPECT_EQ (keys.getViewPosition(), juce::Point<int> (370, 0)) << percent;

        const auto scale = (float) percent / 100.0f;
        const auto backFromHost = [scale] (int logical) { return (int) ((float) (int) ((float) logical * scale) / scale); };
        editor->setSize (backFromHost (1024), backFromHost (575));
        EXPECT_EQ (keys.getViewPosition(), juce::Point<int> (370, 0)) << percent << ": " << editor->getBounds().toString();
        editor->setSize (1024, 575);
        EXPECT_EQ (keys.getViewPosition(), juce::Point<int> (370, 0)) << percent;
    }
    desktop.setGlobalScaleFactor (1.0f);
    settings.removeValue ("Zoom");
}
