/*
 * Drives the slot edit panel, its sample list, waveform trim editor, choke editor and the editor's
 * two slot popups through their own callbacks and mouse handlers. KitFixture builds an editor
 * whose slots 0..3 hold drums written into a fresh temp folder, with every other slot emptied.
 * SlotEdit adds a chooser that answers at once, binds a standalone panel to the store, and lets a
 * test swap a slot's critical delegate for a recorder that TearDown undoes. Tests then run posted
 * messages or the scheduler to deliver queued work and dialogs. Finally they check slot records,
 * delegate call order, dialog titles and painted pixels.
 */
#include <gtest/gtest.h>

#include "editor/slotedit/ChokeEditor.h"
#include "editor/window/EditorShared.h"
#include "editor/slotedit/SlotFileSettingsView.h"
#include "processor/VQWaveformManager.h"
#include "support/MessageLoop.h"
#include "support/EditorFixture.h"
#include "support/HostAudioThread.h"
#include "support/ProcessorFixtures.h"
#include "support/RepaintRecorder.h"
#include "support/SampleFixtures.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"
#include "support/TempDataRoot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>

using namespace tindrel::test;

namespace
{
// Forwards to the real sampler and writes each call as one line.
struct RecordingCritical : VQSamplerGlobals::CriticalDelegate
{
    // Wraps the slot's previous delegate, so that delegate must outlive the recorder.
    // SlotEdit::TearDown puts it back before the recorders go.
    explicit RecordingCritical (VQSamplerGlobals::CriticalDelegate* real_) : real (real_) {}
    void stopAllVoices() override { log.push_back ("stop all"); real->stopAllVoices(); }
    void stopVoicesOfSlot (int s) override { log.push_back ("stop " + std::to_string (s)); real->stopVoicesOfSlot (s); }
    void beginCriticalChange() override { log.push_back ("begin"); real->beginCriticalChange(); }
    void endCriticalChange() override { log.push_back ("end"); real->endCriticalChange(); }
    // Returns everything logged so far and starts a fresh log, so each check sees only the calls
    // since the last take.
    std::vector<std::string> take() { auto l = std::move (log); log.clear(); return l; }

    VQSamplerGlobals::CriticalDelegate* real;
    std::vector<std::string> log;
};

// Answers every file request at once with the paths the test put in.
struct AnsweringChooser : EditorFileChooser
{
    // Calls back before returning, so the import or export runs within the test's own call. The
    // title is kept to show which request was made.
    void chooseFilesToOpen (const juce::String& title, const juce::String&, std::function<void (const juce::StringArray&)> done) override
    {
        titles.add (title);
        done (openAnswer);
    }
    void chooseFileToSave (const juce::String& title, const juce::String&, std::function<void (const juce::String&)> done) override
    {
        titles.add (title);
        // An empty saveAnswer is how a test cancels the save.
        done (saveAnswer);
    }
    juce::StringArray openAnswer, titles;
    juce::String saveAnswer;
};

struct RecordingOwner : SlotFileSettingsView::Delegate
{
    // Logs each owner callback in order, so a test can compare the whole sequence.
    void slotRenamed (int slot, juce::String name) override { log.push_back ("renamed " + std::to_string (slot) + " " + name.toStdString()); }
    void saveSlotRequested (int slot) override { log.push_back ("save " + std::to_string (slot)); }
    void closeRequested() override { log.push_back ("close"); }
    std::vector<std::string> log;
};

// A mouse event at (x, y) of a row that was pressed at (downX, downY).
juce::MouseEvent dragEvent (juce::Component& c, float x, float y, float downX, float downY)
{
    const auto now = juce::Time::getCurrentTime();
    // The last two arguments are a single click and a drag flag. The down position lets the row
    // measure how far the mouse has moved since the press.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, { downX, downY }, now, 1, true);
}

juce::File writeWave (const juce::File& file, int frames, double rate, int channels)
{
    // Each channel is a 0.25-amplitude sine whose rate grows with the channel number, so stereo
    // lanes differ.
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < frames; ++j)
            b.setSample (c, j, 0.25f * std::sin ((float) j * 0.01f * (float) (c + 1)));
    juce::WavAudioFormat wav;
    // Removing the file first keeps leftover bytes of an older file out of the new one, since
    // JUCE's file output stream writes after existing content.
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream.get(), rate, (unsigned) channels, 16, {}, 0));
    // The writer takes ownership of the stream it was given, so the unique_ptr must let go of it
    // to avoid a double delete.
    stream.release();
    w->writeFromAudioSampleBuffer (b, 0, frames);
    return file;
}

// Gold of the frames, whatever anti-aliasing did to a thin line.
bool isGold (juce::Colour c)
{
    // Accepts any fairly opaque warm colour whose red leads blue by more than 0x20. Edge pixels
    // blended with the background still pass.
    return c.getAlpha() > 0x60 && c.getRed() >= c.getGreen() && c.getRed() > c.getBlue() + 0x20;
}

void runPostedCalls()
{
    runPostedMessages();
}

// An editor on a processor holding the first drums of the demo kit in slots 0..3, in the slot
// order; the store's own startup content depends on what earlier tests left in the data root.
class KitFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // After a fatal failure in the base SetUp the editor may not exist, so nothing more is set
        // up.
        if (HasFatalFailure())
            return;
        editor = makeEditor();
        folder = TempDataRoot::root().getChildFile ("slot-edit-test");
        folder.deleteRecursively();
        folder.createDirectory();

        // The order and every slot are cleared first so earlier tests' data can't leak in.
        // refreshSlotOrder after each fill puts that slot back into the order.
        store().slotOrder.clear();
        for (int s = 0; s < store().getNumSlots(); ++s)
            store().getSlot (s)->clear();
        for (int s = 0; s < 4; ++s)
        {
            ASSERT_TRUE (factory::fillSlot (*store().getSlot (s), s, folder).wasOk());
            store().refreshSlotOrder (s);
        }
    }

    VQWaveformManager& store() { return processor->getWaveformManager(); }

    std::unique_ptr<TestEditor> editor;
    juce::File folder;
};

class SlotEdit : public KitFixture
{
protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The editor owns the chooser; the raw pointer stays valid while the editor lives and lets
        // tests set answers.
        auto owned = std::make_unique<AnsweringChooser>();
        chooser = owned.get();
        editor->setFileChooser (std::move (owned));
        // kitSlot is the first slot in the order, whichever of 0..3 that is.
        kitSlot = store().slotOrder[0];
        view.setModel (&store(), &owner, editor.get());
        // 920 by 330 is the same size the editor's popup gives this panel.
        view.setSize (920, 330);
    }

    void TearDown() override
    {
        // Puts each slot's original delegate back so no slot is left pointing at a recorder freed
        // with the fixture. The view's sample is also detached.
        for (auto& [slot, delegate] : replacedCritical)
            slot->criticalDelegate = delegate;
        view.waveEditor.setSample (nullptr, nullptr);
    }

    SlotRecord& slot (int i) { return *store().getSlot (i); }

    // The slot's voices and list changes go through a recorder from now on.
    RecordingCritical& record (int s)
    {
        auto& sl = slot (s);
        // The slot and its old delegate are saved before the swap so TearDown can restore them. A
        // second call on the same slot chains onto the first recorder.
        replacedCritical.emplace_back (&sl, sl.criticalDelegate);
        recorders.push_back (std::make_unique<RecordingCritical> (sl.criticalDelegate));
        sl.criticalDelegate = recorders.back().get();
        return *recorders.back();
    }

    void open (int s)
    {
        // The panel is shown with the slot's colour image taken from the editor's assets.
        view.showSlot (s, loadArchiveImage (*editor->getAssets(), slotColourImageName (s).toRawUTF8()));
    }

    WaveformListItem& row (int i) { return *view.sampleList.getItems().at ((size_t) i); }
    juce::String title() { return shownTitle (*editor->getDialog()); }

    AnsweringChooser* chooser = nullptr;
    RecordingOwner owner;
    SlotFileSettingsView view;
    int kitSlot = 0;
    std::vector<std::pair<SlotRecord*, VQSamplerGlobals::CriticalDelegate*>> replacedCritical;
    std::vector<std::unique_ptr<RecordingCritical>> recorders;
};
}

TEST_F (SlotEdit, OpensWithTheSlotsStateAndNothingSelected)
{
    auto& s = slot (kitSlot);
    // Non-zero flags show as on; swapChannels is 3 here, not 1, and still turns its switch on.
    s.normalize = 1;
    s.mono = 0;
    s.swapChannels = 3;
    s.velocitySpread = 0.25f;
    open (kitSlot);

    EXPECT_EQ (view.nameLabel.getText(), s.name);
    EXPECT_TRUE (view.normalizeSwitch.on);
    EXPECT_FALSE (view.monoSwitch.on);
    EXPECT_TRUE (view.swapSwitch.on);
    EXPECT_FLOAT_EQ (view.overlapView.spreadSlider.getValue(), 0.25f);
    ASSERT_EQ ((int) view.sampleList.getItems().size(), s.samples.size());
    // A freshly opened slot has no selected row and no sample in the waveform editor.
    for (auto& r : view.sampleList.getItems())
        EXPECT_FALSE (r->selected);
    EXPECT_EQ (view.waveEditor.getSample(), nullptr);

    // The list's scroll bar runs down its left side; every row, its remove button included,
    // lies beside it, inside what the viewport shows.
    auto& viewport = view.sampleList.getViewport();
    const auto bar = view.sampleList.getLocalArea (&viewport, viewport.getVerticalScrollBar().getBounds());
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());
    EXPECT_EQ (bar.getX(), 0);
    for (auto& r : view.sampleList.getItems())
    {
        const auto shown = view.sampleList.getLocalArea (r.get(), r->getLocalBounds());
        const auto remove = view.sampleList.getLocalArea (r.get(), r->closeButton.getBounds());
        EXPECT_GE (shown.getX(), bar.getRight());
        EXPECT_LE (shown.getRight(), view.sampleList.getWidth());
        EXPECT_TRUE (viewport.getBounds().contains (remove)) << remove.toString();
    }

    // The switches write the slot record; the name label renames the slot and tells the owner.
    view.monoSwitch.onChange (&view.monoSwitch, true);
    EXPECT_EQ (s.mono, 1);
    view.nameLabel.setText ("Big Kick", juce::sendNotificationSync);
    EXPECT_EQ (s.name, "Big Kick");
    EXPECT_EQ (owner.log.back(), "renamed " + std::to_string (kitSlot) + " Big Kick");

    // The round-robin box writes the slot's spread (clamped) and order.
    view.overlapView.parameterValueChanged (&view.overlapView.spreadSlider, 0, 1.5f);
    EXPECT_FLOAT_EQ (s.velocitySpread, 1.0f);
    view.overlapView.orderSwitch.onChange (&view.overlapView.orderSwitch, true);
    EXPECT_EQ (s.randomOrder, 1);
    view.closeButton.onClick (&view.closeButton);
    view.saveButton.onClick (&view.saveButton);
    // The owner hears the rename, then close, then save, and nothing else.
    EXPECT_EQ (owner.log, (std::vector<std::string> { "renamed " + std::to_string (kitSlot) + " Big Kick", "close",
                                                      "save " + std::to_string (kitSlot) }));
}

TEST_F (SlotEdit, SelectingRowsPreviewsByTheSwitch)
{
    open (kitSlot);
    auto& s = slot (kitSlot);
    ASSERT_GE (s.samples.size(), 2);
    auto* first = s.samples[0];
    auto* second = s.samples[1];

    view.sampleList.itemClicked (first, false);
    EXPECT_EQ (view.waveEditor.getSample(), first);
    EXPECT_TRUE (row (0).selected);
    EXPECT_FALSE (editor->isPreviewing()) << "switch off: nothing plays";

    // The start frame is moved to 300 to show that the cursor begins at the trim start, not at
    // frame 0.
    view.previewSwitch.on = true;
    first->startFrame = 300;
    view.sampleList.itemClicked (first, false);
    EXPECT_TRUE (editor->isPreviewing());
    EXPECT_EQ (editor->getPreviewSample(), first);
    // The editor's tick moves the cursor of its own slot edit panel, which shows that sample.
    auto& shownWave = editor->getSlotManager().getSlotEditView().waveEditor;
    // The tick updates the editor's own panel, not the test's standalone view, so that panel is
    // made to show the same sample.
    shownWave.setSample (first, nullptr);
    editor->timerCallback();
    EXPECT_EQ (shownWave.getPreviewPosition(), 300) << "the cursor starts at the trim start";

    // Clicking another row while one plays switches the preview; clicking the playing row again
    // stops it.
    view.sampleList.itemClicked (second, false);
    EXPECT_EQ (editor->getPreviewSample(), second) << "another row starts that one";
    view.sampleList.itemClicked (second, false);
    EXPECT_FALSE (editor->isPreviewing()) << "the row playing stops";
    editor->timerCallback();
    EXPECT_EQ (shownWave.getPreviewPosition(), -1) << "no preview, no cursor";

    // A click flagged as the end of a drag selects and shows the sample but never starts a
    // preview.
    view.sampleList.itemClicked (first, true);
    EXPECT_EQ (view.waveEditor.getSample(), first);
    EXPECT_FALSE (editor->isPreviewing()) << "a dragged row never previews";

    // A volume change puts the dB text of the new value in the editor's tooltip.
    view.parameterValueChanged (nullptr, 0, 0.0f);
    EXPECT_EQ (editor->getTooltip()->text, "-inf dB");
}

// Another sample's frames mean nothing on the one shown: its preview leaves the cursor away.
TEST_F (SlotEdit, PreviewCursorMovesOnlyForTheShownSample)
{
    auto& manager = editor->getSlotManager();
    manager.openSlotEdit (kitSlot);
    auto& panel = manager.getSlotEditView();
    auto& s = slot (kitSlot);
    ASSERT_GE (s.samples.size(), 2);
    auto* shown = s.samples[0];
    auto* other = s.samples[1];
    shown->startFrame = 300;
    // The dragged-flag click shows the sample without starting a preview, so the tick below starts
    // from no cursor.
    panel.sampleList.itemClicked (shown, true);
    ASSERT_EQ (panel.waveEditor.getSample(), shown);
    ASSERT_FALSE (editor->isPreviewing());

    RepaintRecorder repaints (panel.waveEditor);
    // Repaints caused by the setup are dropped so only the tick's repaints count.
    repaints.clear();
    editor->startPreview (other, 1.0f, false, false);
    ASSERT_TRUE (editor->isPreviewing());
    editor->timerCallback();
    EXPECT_EQ (panel.waveEditor.getPreviewPosition(), -1);
    EXPECT_TRUE (repaints.isEmpty()) << "nothing moved, nothing is drawn";

    editor->startPreview (shown, 1.0f, false, false);
    editor->timerCallback();
    EXPECT_EQ (panel.waveEditor.getPreviewPosition(), 300);
    EXPECT_FALSE (repaints.isEmpty());
    editor->stopPreview();
}

TEST_F (SlotEdit, AddedFilesAppendInsideTheBracketAndAlertOnce)
{
    // Slot 14 is emptied and recorded before opening, so the log holds only the import's calls.
    const int empty = 14;
    slot (empty).clear();
    store().refreshSlotOrder (empty);
    auto& log = record (empty);
    open (empty);

    const auto ok = writeWave (folder.getChildFile ("Kick+01%20a.wav"), 2000, 44100.0, 2);
    const auto bad = folder.getChildFile ("broken.wav");
    bad.replaceWithText ("not audio at all");
    // 31 seconds at 8000 Hz, one second over the length a sample may keep.
    const auto longFile = writeWave (folder.getChildFile ("long.wav"), 8000 * 31, 8000.0, 1);

    view.filesAdded ({ ok.getFullPathName(), bad.getFullPathName(), longFile.getFullPathName() });
    // The whole batch of three files is bracketed once, and no voices are stopped in an empty
    // slot.
    EXPECT_EQ (log.take(), (std::vector<std::string> { "begin", "end" }));
    ASSERT_EQ (slot (empty).samples.size(), 2);
    // The unreadable file is dropped, leaving two samples; the long one keeps 30 × 8000 = 240000
    // frames.
    EXPECT_EQ (slot (empty).samples[1]->header.frameCount, 8000u * 30u) << "cut to 30 s";
    EXPECT_EQ (slot (empty).pathType, 2);
    EXPECT_TRUE (store().slotOrder.contains (empty));
    ASSERT_EQ (view.sampleList.getItems().size(), 2u);
    // Names are stored URL-escaped; the row shows the file's own name.
    EXPECT_EQ (row (0).getRowText(), "Kick+01%20a.wav");

    EXPECT_EQ (title(), "Import file issue");
    // Each alert must be answered and the scheduler run before the next one shows, so the two
    // issues come one at a time.
    ASSERT_TRUE (answerDialog (*editor->getDialog(), 0));
    scheduler.runAll();
    EXPECT_EQ (title(), "Truncated");
    ASSERT_TRUE (answerDialog (*editor->getDialog(), 0));
    scheduler.runAll();
    EXPECT_FALSE (editor->getDialog()->isShown());

    // The add button goes through the chooser and the import planner.
    chooser->openAnswer = { ok.getFullPathName() };
    // A single file from the chooser adds a third sample to the slot.
    view.addAudioFiles();
    EXPECT_EQ (chooser->titles[chooser->titles.size() - 1], "Add audio files");
    EXPECT_EQ (slot (empty).samples.size(), 3);
}

TEST_F (SlotEdit, FilesDroppedOnTheListJoinTheSlot)
{
    open (kitSlot);
    auto& list = view.sampleList;
    const int before = slot (kitSlot).samples.size();
    const juce::StringArray wave { writeDcWave (folder, 1500).getFullPathName() };
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("hello");

    // Only files the planner accepts as audio raise interest in a drag.
    EXPECT_TRUE (list.isInterestedInFileDrag (wave));
    EXPECT_FALSE (list.isInterestedInFileDrag ({ text.getFullPathName() }));

    list.fileDragEnter (wave, 10, 10);
    juce::Image image (juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
    {
        juce::Graphics g (image);
        list.paint (g);
    }
    // While files hover, the list's right edge paints yellow.
    EXPECT_EQ (image.getPixelAt (list.getWidth() - 1, 100).getARGB(), 0xffffff00u) << "yellow while files hover";

    list.filesDropped (wave, 10, 10);
    // A drop ends the hover and adds one sample and one row.
    EXPECT_FALSE (list.dragOver);
    EXPECT_EQ (slot (kitSlot).samples.size(), before + 1);
    EXPECT_EQ ((int) list.getItems().size(), before + 1);

    // What the planner refuses is ignored without a message.
    list.filesDropped ({ text.getFullPathName() }, 10, 10);
    EXPECT_EQ (slot (kitSlot).samples.size(), before + 1);
    EXPECT_FALSE (editor->getDialog()->isShown());
}

TEST_F (SlotEdit, ExportWritesTheSlotAndReplacesAnOldFileWhole)
{
    open (kitSlot);
    const auto target = folder.getChildFile ("kit.slot");
    // An older, longer file in the way: nothing of it may survive.
    {
        // 8 MiB of zeros is longer than the slot file, so a byte-for-byte match shows the old tail
        // was not kept.
        juce::MemoryBlock junk (8 * 1024 * 1024, true);
        ASSERT_TRUE (target.replaceWithData (junk.getData(), junk.getSize()));
    }
    chooser->saveAnswer = target.getFullPathName();
    view.exportSlotFile();
    EXPECT_FALSE (editor->getDialog()->isShown());
    // A successful export binds the slot to the new file.
    EXPECT_EQ (slot (kitSlot).path, target.getFullPathName());
    EXPECT_EQ (slot (kitSlot).pathType, 2);

    juce::MemoryOutputStream expected;
    // The expected bytes come from the slot's own writer, so the comparison checks the file
    // written through the panel.
    slot (kitSlot).writeSlotFile (expected);
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, expected.getMemoryBlock()) << "exactly the new slot";

    // Round trip into another slot.
    auto& other = slot (13);
    // Loading into slot 13 gives the same name and the same frame count per sample, in the same
    // order.
    ASSERT_EQ (other.loadSlotFile (target, 2), SlotRecord::SlotFileLoad::loaded);
    ASSERT_EQ (other.samples.size(), slot (kitSlot).samples.size());
    EXPECT_EQ (other.name, slot (kitSlot).name);
    for (int i = 0; i < other.samples.size(); ++i)
        EXPECT_EQ (other.samples[i]->header.frameCount, slot (kitSlot).samples[i]->header.frameCount);
}

TEST_F (SlotEdit, FailedExportAlertsAndKeepsTheBinding)
{
    open (kitSlot);
    const auto pathBefore = slot (kitSlot).path;
    const auto blocker = folder.getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    // The parent of the target is a plain file, so the write can't succeed.
    chooser->saveAnswer = blocker.getChildFile ("kit.slot").getFullPathName();
    view.exportSlotFile();
    EXPECT_EQ (title(), "Export failed");
    // A failed export leaves the slot's existing path as it was.
    EXPECT_EQ (slot (kitSlot).path, pathBefore);

    // A cancelled chooser does nothing.
    ASSERT_TRUE (answerDialog (*editor->getDialog(), 0));
    scheduler.runAll();
    // An empty answer cancels: no write and no dialog.
    chooser->saveAnswer = {};
    view.exportSlotFile();
    EXPECT_FALSE (editor->getDialog()->isShown());
}

TEST_F (SlotEdit, ReorderByDraggingIsBracketedAndUsesTheReleasePoint)
{
    auto& log = record (kitSlot);
    open (kitSlot);
    auto& s = slot (kitSlot);
    ASSERT_GE (s.samples.size(), 3);
    auto* a = s.samples[0];
    auto* b = s.samples[1];

    // Row 0 pressed at its middle and dragged to y 60 of the list: lands on boundary 2.
    auto& first = row (0);
    // The press is at y 12 of a 25-pixel row. A 3-pixel move stays under the 6-pixel drag
    // threshold, while 36 pixels starts the drag and targets boundary 2.
    first.mouseDown (dragEvent (first, 50, 12, 50, 12));
    first.mouseDrag (dragEvent (first, 50, 15, 50, 12));
    EXPECT_FALSE (first.dragging) << "less than 6 pixels does not drag";
    first.mouseDrag (dragEvent (first, 50, 48, 50, 12));
    EXPECT_TRUE (first.dragging);
    EXPECT_EQ (view.sampleList.dropIndex, 2);
    EXPECT_EQ (first.getY(), 48 - 12) << "the row follows the mouse";
    first.mouseUp (dragEvent (first, 50, 12, 50, 12)); // the same point of the list, the row moved
    // The reorder is bracketed, and the slot's voices are stopped inside the bracket before the
    // list changes.
    EXPECT_EQ (log.take(), (std::vector<std::string> { "begin", "stop " + std::to_string (kitSlot), "end" }));
    EXPECT_EQ (s.samples[0], b);
    EXPECT_EQ (s.samples[1], a);
    EXPECT_EQ (view.waveEditor.getSample(), a) << "the dragged row shows";
    EXPECT_FALSE (editor->isPreviewing());

    // Out sideways (no boundary), then released back inside at the top: the release point counts.
    auto* third = s.samples[2];
    auto& item = row (2);
    EXPECT_FALSE (view.sampleList.itemDragged (&item, { -20.0f, 10.0f }));
    EXPECT_EQ (view.sampleList.dropIndex, -1);
    view.sampleList.itemReleased (&item, { 50.0f, 2.0f });
    EXPECT_EQ (s.samples[0], third);
    EXPECT_EQ (log.take(), (std::vector<std::string> { "begin", "stop " + std::to_string (kitSlot), "end" }));

    // Released outside the list: nothing moves.
    view.sampleList.itemReleased (&row (0), { 500.0f, 60.0f });
    EXPECT_EQ (s.samples[0], third);
    EXPECT_TRUE (log.take().empty());
}

TEST_F (SlotEdit, RemovalAsksUntilToldNotTo)
{
    auto& log = record (kitSlot);
    open (kitSlot);
    auto& s = slot (kitSlot);
    const int before = s.samples.size();
    auto* shown = s.samples[0];
    view.sampleList.itemClicked (shown, false);

    // The shown sample is removed first to check that the waveform editor lets it go.
    view.sampleList.removeItem (shown->id);
    EXPECT_EQ (title(), "Remove sound");
    // Answer 1 also turns off the question for later removals.
    ASSERT_TRUE (answerDialog (*editor->getDialog(), 1)); // "Yes (Don't ask again)"
    EXPECT_EQ (s.samples.size(), before - 1);
    EXPECT_EQ (view.waveEditor.getSample(), nullptr) << "the shown sample is gone from the display";
    EXPECT_EQ (log.take(), (std::vector<std::string> { "begin", "stop " + std::to_string (kitSlot), "end" }));
    scheduler.runAll();

    // No more questions: the rest go at once, and the empty slot leaves the slot order.
    while (s.samples.size() > 0)
        view.sampleList.removeItem (s.samples[0]->id);
    EXPECT_FALSE (editor->getDialog()->isShown());
    EXPECT_FALSE (store().slotOrder.contains (kitSlot));
    EXPECT_TRUE (view.sampleList.getItems().empty());
    // With no rows, the list's content shrinks to the list's own height.
    EXPECT_EQ (view.sampleList.getContent().getHeight(), view.sampleList.getHeight());
}

TEST_F (SlotEdit, AsyncRemovalOutlivesItsRowAndList)
{
    open (kitSlot);
    auto& s = slot (kitSlot);
    view.sampleList.askBeforeRemove = false;
    const int before = s.samples.size();

    // The click posts; the rebuild before delivery deletes the row that posted it.
    row (0).closeButton.onClick (&row (0).closeButton);
    view.sampleList.rebuild();
    runPostedCalls();
    EXPECT_EQ (s.samples.size(), before - 1);

    // A second request for a sample already gone does nothing.
    const auto id = s.samples[0]->id;
    // The posted call and the direct call name the same id, so only one sample goes.
    row (0).closeButton.onClick (&row (0).closeButton);
    view.sampleList.removeItem (id);
    runPostedCalls();
    EXPECT_EQ (s.samples.size(), before - 2);

    // The list itself gone before delivery.
    {
        auto list = std::make_unique<WaveformListEditor>();
        list->setModel (editor.get(), nullptr, &s);
        list->setSize (240, 236);
        list->askBeforeRemove = false;
        // The list is destroyed before its posted call is delivered, and the sample count stays
        // unchanged afterwards.
        list->getItems()[0]->closeButton.onClick (nullptr);
    }
    runPostedCalls();
    EXPECT_EQ (s.samples.size(), before - 2);
}

TEST_F (SlotEdit, ReloadingAMissingSampleSwapsInANewRecord)
{
    auto& log = record (kitSlot);
    open (kitSlot);
    auto& s = slot (kitSlot);
    // A record with a name and id but no audio, added by hand to stand in for a sample whose file
    // is gone.
    auto* missing = new SampleRecord();
    missing->name = "Gone";
    missing->id = 4242;
    s.samples.add (missing);
    view.sampleList.rebuild();
    const int index = s.samples.size() - 1;

    // Unreadable answer: the record stays without audio, and one alert says so.
    const auto bad = folder.getChildFile ("bad.wav");
    bad.replaceWithText ("nope");
    chooser->openAnswer = { bad.getFullPathName() };
    // Clicking a sample without audio asks the chooser for a replacement file.
    view.sampleList.itemClicked (missing, false);
    EXPECT_EQ (chooser->titles[chooser->titles.size() - 1], "Import");
    EXPECT_EQ (s.samples[index], missing);
    EXPECT_EQ (title(), "Import file issue");
    // A failed reload leaves the old record, shows one alert and opens no bracket.
    EXPECT_TRUE (log.take().empty());

    chooser->openAnswer = { writeDcWave (folder, 3000).getFullPathName() };
    view.sampleList.itemClicked (missing, false);
    // The reloaded sample is a new record with a new id in the same place. The swap is bracketed
    // with the slot's voices stopped, and the new record is shown and selected.
    auto* fresh = s.samples[index];
    ASSERT_TRUE (fresh->hasAudio());
    EXPECT_NE (fresh->id, 4242);
    EXPECT_EQ (log.take(), (std::vector<std::string> { "begin", "stop " + std::to_string (kitSlot), "end" }));
    EXPECT_EQ (view.waveEditor.getSample(), fresh);
    EXPECT_TRUE (row (index).selected);
}

TEST_F (SlotEdit, PlayedSamplesLightTheirRowsWhichFadeInTwentyTicks)
{
    open (kitSlot);
    auto& s = slot (kitSlot);
    // One played id is posted the way the processor reports it: the id in the array and a count of
    // 1.
    processor->playedSamples[0].store (s.samples[1]->id);
    processor->playedSampleCount.store (1);
    view.sampleList.pollPlayedSamples();
    // Polling takes the reports, resetting the count to zero, and lights only the matching row.
    EXPECT_EQ (processor->playedSampleCount.load(), 0);
    EXPECT_EQ (row (0).flashLevel, 0.0f) << "only the played sample's row lights";
    EXPECT_EQ (row (1).flashLevel, 1.0f);
    for (int i = 0; i < 19; ++i)
        row (1).timerCallback();
    EXPECT_GT (row (1).flashLevel, 0.0f);
    row (1).timerCallback();
    EXPECT_EQ (row (1).flashLevel, 0.0f);
    // The row's timer stops once the light is out.
    EXPECT_FALSE (row (1).isTimerRunning());
}

TEST_F (SlotEdit, TrimMarkersMoveInsideTheBracket)
{
    auto& log = record (kitSlot);
    auto sample = makeSample (20000, 2, 44100.0, [] (int j, int c) { return std::sin ((float) j * 0.02f) * (c == 0 ? 0.8f : 0.4f); });
    auto& wave = view.waveEditor;
    wave.setSize (594, 140);
    wave.setSample (sample.get(), slot (kitSlot).criticalDelegate);
    // A peak per lane pixel (the last may fall to rounding).
    EXPECT_NEAR ((double) wave.peaks[0].size(), 582.0, 1.0);
    EXPECT_EQ (wave.peaks[1].size(), wave.peaks[0].size());

    const float y = wave.lanesTop() + 5.0f;
    const float endX = wave.trimEndX();
    wave.mouseDown (mouseAt (wave, endX, y));
    wave.mouseDrag (mouseAt (wave, endX - 100.0f, y));
    wave.mouseUp (mouseAt (wave, endX - 100.0f, y));
    EXPECT_LT (sample->endFrame, 20000);
    // 100 pixels over the whole 20000 frames at 582 pixels is about 3436 frames off the end.
    EXPECT_NEAR ((float) sample->endFrame, 20000.0f - 100.0f * 20000.0f / 582.0f, 2.0f);
    auto reader = sample->makeReader();
    // The stored read position must match a fresh seek to the new end frame.
    EXPECT_TRUE (sample->endPosition == SampleCodec::seek (reader, sample->endFrame));
    // The whole press, drag and release is bracketed once, and no voices are stopped.
    EXPECT_EQ (log.take(), (std::vector<std::string> { "begin", "end" }));

    // The start marker cannot pass within 128 frames of the end.
    const float startX = wave.trimStartX();
    wave.mouseDown (mouseAt (wave, startX, y));
    wave.mouseDrag (mouseAt (wave, startX + 2000.0f, y));
    // The start marker is dragged far to the right, but stops 128 frames before the end.
    EXPECT_EQ (sample->startFrame, sample->endFrame - 128);
    auto startReader = sample->makeReader();
    EXPECT_TRUE (sample->startPosition == SampleCodec::seek (startReader, sample->startFrame));

    // A sample too short for the minimum range keeps its range, and nothing is bracketed.
    log.take();
    auto tiny = makeSample (100, 1, 44100.0, [] (int, int) { return 0.5f; });
    wave.setSample (tiny.get(), slot (kitSlot).criticalDelegate);
    // A 100-frame sample has fewer frames than pixels, so it gets one peak per frame.
    EXPECT_EQ (wave.peaks[0].size(), 100u) << "one peak per frame";
    wave.mouseDown (mouseAt (wave, wave.trimEndX(), y));
    wave.mouseDrag (mouseAt (wave, wave.trimEndX() - 300.0f, y));
    EXPECT_EQ (tiny->endFrame, 100);
    // A refused drag opens no bracket.
    EXPECT_TRUE (log.take().empty());
    wave.setSample (nullptr, nullptr);
}

TEST_F (SlotEdit, WaveformDrawsLanesBySwitchesAndTheEmptyState)
{
    open (kitSlot);
    auto& wave = view.waveEditor;
    auto stereo = makeSample (5000, 2, 44100.0, [] (int, int c) { return c == 0 ? 0.5f : -0.25f; });
    wave.setSample (stereo.get(), nullptr);
    EXPECT_EQ (wave.numLanes(), 2);
    // Lane 0 starts as the left channel at 0.5.
    EXPECT_NEAR (wave.peaks[0][10], 0.5f, 1e-4f);

    view.swapSwitch.onChange (&view.swapSwitch, view.swapSwitch.on = true);
    EXPECT_NEAR (wave.peaks[0][10], -0.25f, 1e-4f) << "lanes change places";
    view.monoSwitch.onChange (&view.monoSwitch, view.monoSwitch.on = true);
    EXPECT_EQ (wave.numLanes(), 1);
    // Mono gives one lane of the average: (0.5 - 0.25) / 2 = 0.125. The swap switch is still on.
    EXPECT_NEAR (wave.peaks[0][10], 0.125f, 1e-4f);

    // Zooming in with the wheel narrows the window to no less than 800 frames.
    for (int i = 0; i < 30; ++i)
        wave.mouseWheelMove (mouseAt (wave, 300, 60), wheel (1.0f));
    // 800 frames over 5000 is a width of 0.16, and further wheel steps cannot go below it.
    EXPECT_NEAR (wave.view.end - wave.view.start, 800.0f / 5000.0f, 1e-4f);

    // With no sample, painting still draws the bar and the lane frame.
    wave.setSample (nullptr, nullptr);
    juce::Image image (juce::Image::ARGB, 594, 140, true);
    juce::Graphics g (image);
    wave.paint (g);
    // The whole-sample bar is filled, and the lane frame is drawn without a sample.
    EXPECT_EQ (image.getPixelAt (100, 12).getARGB(), 0xff55574bu);
    EXPECT_EQ (image.getPixelAt (100, (int) wave.lanesTop()).getARGB(), 0xffd4b679u);
}

TEST_F (SlotEdit, ClosedPanelHoldsNothingOfTheSlot)
{
    open (kitSlot);
    view.sampleList.itemClicked (slot (kitSlot).samples[0], false);
    // Releasing the slot empties the list and leaves the waveform editor with no sample and no
    // frames.
    view.releaseSlot();
    EXPECT_TRUE (view.sampleList.getItems().empty());
    EXPECT_EQ (view.sampleList.getSlot(), nullptr);
    EXPECT_EQ (view.waveEditor.getSample(), nullptr);
    EXPECT_EQ (view.waveEditor.numFrames(), 0);

    // A slot that cannot take more samples takes none of the files, and says so.
    auto& s = slot (kitSlot);
    // The slot is filled to its limit with empty records.
    while (s.samples.size() < SlotRecord::maxSamples)
        s.samples.add (new SampleRecord());
    open (kitSlot);
    // A slot at its limit takes no new file and shows an import alert.
    view.filesAdded ({ writeDcWave (folder, 1000).getFullPathName() });
    EXPECT_EQ (s.samples.size(), SlotRecord::maxSamples);
    EXPECT_EQ (title(), "Import file issue");
}

TEST_F (SlotEdit, SnapshotOfTheEditPanel)
{
    open (kitSlot);
    auto& s = slot (kitSlot);
    // A trimmed take, so that the markers and the dimmed outside show.
    auto* take = s.samples[0];
    take->startFrame = (int32_t) take->header.frameCount / 20;
    take->endFrame = (int32_t) take->header.frameCount / 3;
    // Positions are updated after the frames are set so the drawn trim matches them.
    take->updatePositions();
    view.sampleList.itemClicked (take, false);
    // One played sample is reported so that its row's light appears in the snapshot.
    processor->playedSamples[0].store (s.samples[1]->id);
    processor->playedSampleCount.store (1);
    view.sampleList.pollPlayedSamples();
    const auto file = writeSnapshot (view, "slot-edit");
    ASSERT_TRUE (file.existsAsFile());

    juce::Image image (juce::Image::ARGB, 920, 330, true);
    {
        juce::Graphics g (image);
        // Painted at 1:1 so the pixel probes below use panel coordinates.
        view.paintEntireComponent (g, false);
    }
    // The selected row is green, the waveform drawn, the list framed in gold.
    EXPECT_EQ (image.getPixelAt (35 + 205, 62 + 1 + 3).getARGB(), 0xff9dc197u);
    EXPECT_EQ (image.getPixelAt (35, 62 + 100).getARGB(), 0xffd4b679u);
}

//==============================================================================
class ChokePanel : public KitFixture
{
protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The choke editor gets the store and the editor.
        choke.setModel (&store(), editor.get(), nullptr);
    }

    void openFor (int slot)
    {
        // The width uses the full slot order size, duplicates included.
        choke.setSize (SlotEditMaths::chokePanelWidth (store().slotOrder.size()), 290);
        choke.chokingSlot = slot;
        // The choking slot is set first, because refresh builds the columns for that row.
        choke.refresh();
    }

    std::vector<int> visibleColumnsLeftToRight()
    {
        // Pairs of x and slot index are sorted by x, so the result lists slots in screen order.
        std::vector<std::pair<int, int>> shown;
        for (size_t s = 0; s < choke.controls.size(); ++s)
            if (choke.controls[s]->isVisible())
                shown.emplace_back (choke.controls[s]->getX(), (int) s);
        std::sort (shown.begin(), shown.end());
        std::vector<int> slots;
        for (auto& p : shown)
            slots.push_back (p.second);
        return slots;
    }

    // The matrix is row-major with one row per choking slot and getNumSlots() cells per row.
    ChokeSetting& cell (int row, int column) { return store().chokeMatrix[(size_t) (row * store().getNumSlots() + column)]; }

    ChokeEditor choke;
};

TEST_F (ChokePanel, OneUsedSlotGivesOneColumnAgainstItself)
{
    store().slotOrder = { 3 };
    // The fields go time, amount, velocity, as the knob checks below show.
    cell (3, 3) = { 0.2f, 0.5f, 0.75f };
    openFor (3);
    EXPECT_EQ (choke.getWidth(), 214);
    EXPECT_EQ (visibleColumnsLeftToRight(), (std::vector<int> { 3 }));
    auto& column = *choke.controls[3];
    // The one column sits 68 pixels into the grid, which starts at x 24.
    EXPECT_EQ (column.getBounds(), juce::Rectangle<int> (24 + 68, 90, 28, 84));
    EXPECT_FLOAT_EQ (column.amountKnob.getValue(), 0.5f);
    EXPECT_FLOAT_EQ (column.timeKnob.getValue(), 0.2f);
    EXPECT_FLOAT_EQ (column.velocityKnob.getValue(), 0.75f);

    // A knob writes its field of the cell, and the tooltip reads the value.
    column.timeKnob.setValue (0.05f, false);
    // Index 1 is the time knob; its tooltip uses the same millisecond text as chokeParameterText.
    column.parameterValueChanged (&column.timeKnob, 1, 0.05f);
    EXPECT_FLOAT_EQ (cell (3, 3).time, 0.05f);
    EXPECT_EQ (editor->getTooltip()->text, "50.0 ms");
    column.parameterValueChanged (&column.amountKnob, 0, 0.0f);
    EXPECT_FLOAT_EQ (cell (3, 3).amount, 0.0f);
}

TEST_F (ChokePanel, ColumnsFollowTheSlotOrderOnly)
{
    // Duplicates and slots outside the store (a damaged state) are left out.
    store().slotOrder = { 5, 2, 99, 9, 2 };
    openFor (2);
    // The out-of-range 99 and the second 2 are dropped, leaving three columns in their first-seen
    // order.
    EXPECT_EQ (choke.usedSlots(), 3);
    EXPECT_EQ (visibleColumnsLeftToRight(), (std::vector<int> { 5, 2, 9 }));
    for (const int s : { 5, 2, 9 })
    {
        // Every column edits the choking slot's row, and its column is its own slot.
        EXPECT_EQ (choke.controls[(size_t) s]->row, 2);
        EXPECT_EQ (choke.controls[(size_t) s]->column, s);
    }
    EXPECT_FLOAT_EQ (choke.controls[5]->amountKnob.getValue(), 0.0f) << "never edited: no choke";

    // Opening for another slot edits that slot's row.
    cell (9, 5).amount = 1.0f;
    // Reopening for slot 9 reuses the same controls, now reading row 9.
    openFor (9);
    EXPECT_EQ (choke.controls[5]->row, 9);
    EXPECT_FLOAT_EQ (choke.controls[5]->amountKnob.getValue(), 1.0f);
}

TEST_F (ChokePanel, SnapshotOfTheDemoKit)
{
    ASSERT_FALSE (store().slotOrder.isEmpty());
    const int first = store().slotOrder[0];
    // The first slot in the order chokes the second with full amount.
    cell (first, store().slotOrder[1]) = { 0.1f, 1.0f, 0.5f };
    openFor (first);
    EXPECT_TRUE (writeSnapshot (choke, "choke-editor").existsAsFile());

    juce::Image image (juce::Image::ARGB, choke.getWidth(), 290, true);
    {
        juce::Graphics g (image);
        choke.paintEntireComponent (g, false);
    }
    // The grid's gold frame starts at x 24; the choked pair's knob shows a green disc.
    EXPECT_TRUE (isGold (image.getPixelAt (23, 90 + 14)) || isGold (image.getPixelAt (24, 90 + 14)));
    EXPECT_FALSE (isGold (image.getPixelAt (20, 90 + 14)));
    // The second column starts 28 pixels after the first, at 120; its knob centre is 14 pixels
    // further in, at 134.
    EXPECT_EQ (image.getPixelAt (24 + 68 + 28 + 14, 90 + 14).getARGB(), 0xff9dc197u);
}

//==============================================================================
namespace
{
struct CountingMeters : EditorMeterView
{
    // Counts the meter calls so the test can tell whether the editor fed or reset the meters.
    void updateMeters (const MixerEngine::MeterReadings&) override { ++updates; }
    void resetMeters() override { ++resets; }
    int updates = 0, resets = 0;
};
}

// The slot strip opens both panels from a card's buttons and closes them again.
class SlotStripPanels : public KitFixture
{
};

// A popup whose panel art has rounded corners lets the dimmed editor show there: nothing of its
// own is painted in the corner pixels, while its middle is opaque.
static void expectClearCorners (juce::Component& popup)
{
    // The snapshot is taken at scale 2, and each corner pixel must have zero alpha while the
    // centre is opaque.
    const auto picture = popup.createComponentSnapshot (popup.getLocalBounds(), true, 2.0f);
    const int w = picture.getWidth(), h = picture.getHeight();
    for (const auto& corner : { juce::Point<int> (0, 0), { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } })
        EXPECT_EQ (picture.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();
    EXPECT_EQ (picture.getPixelAt (w / 2, h / 2).getAlpha(), 0xff);
}

TEST_F (SlotStripPanels, CardButtonsOpenTheEditPanelAndTheChokeEditor)
{
    auto& manager = editor->getSlotManager();
    // The strip is refreshed so that each used slot has a card.
    manager.refresh (false, false, true);
    const int slot = store().slotOrder[1];
    auto* card = editor->getSlotCard (slot);
    ASSERT_NE (card, nullptr);
    CountingMeters meters;
    editor->setMeterView (&meters);

    card->editButton.onClick (&card->editButton);
    auto& popup = manager.getEditPopup();
    ASSERT_TRUE (popup.isShown());
    EXPECT_EQ (popup.getParentComponent(), editor.get());
    // The panel is centred in the editor at 920 by 330.
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (editor->getWidth() / 2 - 460, editor->getHeight() / 2 - 165, 920, 330));
    auto& view = manager.getSlotEditView();
    EXPECT_EQ (view.getSlotIndex(), slot);
    EXPECT_EQ ((int) view.sampleList.getItems().size(), store().getSlot (slot)->samples.size());
    editor->timerCallback();
    // While the panel is open, the timer tick resets the meters instead of updating them.
    EXPECT_EQ (meters.resets, 1) << "the mixer's meters rest under the panel";
    EXPECT_TRUE (writeSnapshot (*editor, "slot-edit-in-editor", 1.0f).existsAsFile());
    expectClearCorners (popup);

    // Renaming retitles the card; the close button hides the panel and lets go of the slot.
    view.nameLabel.setText ("Deep Snare", juce::sendNotificationSync);
    EXPECT_EQ (card->title, "Deep Snare");
    view.closeButton.onClick (&view.closeButton);
    EXPECT_FALSE (popup.isShown());
    // Closing the panel empties its list; the next tick updates the meters again.
    EXPECT_TRUE (view.sampleList.getItems().empty());
    editor->timerCallback();
    EXPECT_EQ (meters.updates, 1);

    card->chokesButton.onClick (&card->chokesButton);
    auto& chokePopup = manager.getChokePopup();
    ASSERT_TRUE (chokePopup.isShown());
    const int width = 28 * store().slotOrder.size() + 186;
    // The choke popup uses the same width rule as chokePanelWidth over the slot order, is 290 high
    // and is centred.
    EXPECT_EQ (chokePopup.getBounds(), juce::Rectangle<int> (editor->getWidth() / 2 - width / 2, editor->getHeight() / 2 - 145, width, 290));
    EXPECT_EQ (manager.getChokeEditor().chokingSlot, slot);
    EXPECT_TRUE (writeSnapshot (*editor, "chokes-in-editor", 1.0f).existsAsFile());
    expectClearCorners (chokePopup);
    manager.getChokeEditor().closeButton.onClick (&manager.getChokeEditor().closeButton);
    EXPECT_FALSE (chokePopup.isShown());
    // The meter view is cleared so the editor keeps no pointer to the local counter.
    editor->setMeterView (nullptr);
}

TEST_F (SlotStripPanels, LoadStartClosesBothPanels)
{
    auto& manager = editor->getSlotManager();
    const int slot = store().slotOrder[0];
    manager.openSlotEdit (slot);
    manager.getSlotEditView().sampleList.itemClicked (store().getSlot (slot)->samples[0], false);
    manager.openChokeEditor (slot);

    // The override makes the processor's change notice look like the start of a load.
    editor->loadingOverride = true;
    editor->changeListenerCallback (processor.get());
    EXPECT_FALSE (manager.getEditPopup().isShown());
    EXPECT_FALSE (manager.getChokePopup().isShown());
    // Both popups close and the waveform editor drops its sample.
    EXPECT_EQ (manager.getSlotEditView().waveEditor.getSample(), nullptr) << "nothing points into the old slots";
    editor->loadingOverride = false;
}

// Every list and trim edit of the panel against an audio thread that keeps starting voices in the
// slot being edited. A list changed under a note start or a record freed under a voice shows up
// as a crash here, and as a report under the address and thread sanitizers.
TEST_F (SlotEdit, EditsWhileTheAudioThreadPlays)
{
    for (int s = 0; s < 4; ++s)
    {
        slot (s).clear();
        // Each slot is reloaded with a 3000-frame DC sample on notes 36 to 39, which the audio
        // thread keeps playing.
        ASSERT_TRUE (loadDcSample (*processor, folder, s, 36 + s, 3000));
        store().refreshSlotOrder (s);
    }
    auto& s = slot (0);
    open (0);
    // No removal question and preview on, so every round runs without stopping at a dialog.
    view.sampleList.askBeforeRemove = false;
    view.previewSwitch.on = true;
    const auto wave = writeDcWave (folder, 4000).getFullPathName();
    chooser->openAnswer = { wave };

    HostAudioThread audio (*processor);
    auto& waveEditor = view.waveEditor;
    const float y = waveEditor.lanesTop() + 5.0f;
    for (int round = 0; round < 40; ++round)
    {
        view.filesAdded ({ wave, wave });
        view.sampleList.itemClicked (s.samples[0], false);
        const float x = waveEditor.trimEndX();
        waveEditor.mouseDown (mouseAt (waveEditor, x, y));
        // The end marker is dragged 100 pixels left in five steps, then released back at its
        // starting x.
        for (int step = 1; step <= 5; ++step)
            waveEditor.mouseDrag (mouseAt (waveEditor, x - 20.0f * (float) step, y));
        waveEditor.mouseUp (mouseAt (waveEditor, x, y));

        // Row 0 released at y 60 moves it down the list.
        view.sampleList.itemReleased (&row (0), { 50.0f, 60.0f });
        view.sampleList.removeItem (s.samples[s.samples.size() - 1]->id);

        // A sample whose audio went missing, then reloaded.
        auto* missing = new SampleRecord();
        missing->id = 9000 + round;
        // The hand-made record is added inside the same begin and end bracket the panel's own
        // edits use.
        s.criticalDelegate->beginCriticalChange();
        s.samples.add (missing);
        s.criticalDelegate->endCriticalChange();
        view.sampleList.rebuild();
        // Clicking the record with no audio reloads it through the chooser.
        view.sampleList.itemClicked (missing, false);
        scheduler.runAll();
    }
    audio.stop();
    EXPECT_GT (audio.blocksPlayed(), 0);
    // Every missing record was replaced by a reloaded one, so all samples have audio.
    for (auto* sample : s.samples)
        EXPECT_TRUE (sample->hasAudio());
    EXPECT_FALSE (editor->getDialog()->isShown()) << "no import failed";
}
