/*
 * Tests the import path in three layers: table checks of the pure planning functions, then an
 * editor fixture that checks which dropped files are accepted and how performImport fills free
 * slots, sets its status and queues alerts, and finally how new slots receive MIDI triggers. The
 * fixture writes one DC wave in SetUp and copies it under chosen names, so each test sets names
 * and extensions without encoding audio again. Alerts queue up one after another: each is read
 * through shownTitle and the dialog's message, answered with answerDialog, and scheduler.runAll
 * then brings the next one up.
 */
#include <gtest/gtest.h>

#include "editor/browser/SlotFileOperations.h"
#include "editor/window/ImportPlanning.h"
#include "support/EditorFixture.h"
#include "support/ProcessorFixtures.h"
#include "support/Snapshots.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

using namespace tindrel::test;

namespace
{
// Audio by extension, so the grouping tables need no files.
bool wavByName (const juce::String& path) { return path.endsWithIgnoreCase (".wav"); }

// "name=[file,file] ... | slot files" with base names only, so a table row stays one line.
juce::String describe (const ImportPlan& plan)
{
    juce::StringArray parts;
    for (size_t g = 0; g < plan.groups.size(); ++g)
    {
        juce::StringArray files;
        for (const auto& path : plan.groups[g])
            files.add (ImportPlanning::baseName (path));
        // A group without a matching name prints "?", so a plan with fewer names than groups still
        // describes every group instead of indexing past names.
        parts.add ((g < plan.names.size() ? plan.names[g] : juce::String ("?")) + "=[" + files.joinIntoString (",") + "]");
    }
    juce::StringArray slots;
    for (const auto& path : plan.slotFiles)
        slots.add (ImportPlanning::baseName (path));
    // The bar and its spaces are always printed, so an empty plan reads " | ", and a plan with
    // only the Kick pair reads "Kick 0=[Kick 01,Kick 02] | ".
    return parts.joinIntoString (" ") + " | " + slots.joinIntoString (",");
}
}

TEST (ImportPlanning, LongestCommonSubstring)
{
    // The 256 'y' bytes push "Kick" past byte 256 of the string, so the result depends on which
    // argument it is passed as.
    const std::string longB = std::string (256, 'y') + "Kick";
    // The last row's two strings share the lead byte of a two-byte UTF-8 sequence; the expected
    // "B" shows that the match stops before that byte.
    const struct { std::string a, b, expected; } cases[] {
        { "Kick 01", "Kick 02", "Kick 0" },
        { "Snare", "Hat", "a" },
        { "Kick", "Hat", "" },
        { "", "Hat", "" },
        { "abXcd", "cdab", "ab" },           // equally long: the one ending first in a
        { "Kick", longB, "" },               // only the first 256 bytes of b count
        { longB, "Kick", "Kick" },           // all of a does
        { "B\xc3\xa4r", "B\xc3\xb6r", "B" }, // never half a character
    };
    // Both inputs are printed on failure so the failing row can be found.
    for (const auto& c : cases)
        EXPECT_EQ (ImportPlanning::longestCommonSubstring (c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST (ImportPlanning, SlotNames)
{
    // One path gives its base name without the last extension; several give their longest common
    // substring with the surrounding spaces trimmed (" a b" and " a c" share " a ", giving "a").
    // An empty or blank result falls back to the name passed in.
    const struct { std::vector<juce::String> paths; const char* expected; } cases[] {
        { { "C:\\Samples\\Kick 01.wav" }, "Kick 01" },
        { { "/s/Kick 01.wav", "/s/Kick 02.wav" }, "Kick 0" },
        { { "/s/Snare.wav", "/s/Hat.wav" }, "a" },
        { { "/s/Kick.wav", "/s/Hat.wav" }, "Unnamed" },
        { { "/s/   .wav" }, "Unnamed" },
        { { "/s/ a b.wav", "/s/ a c.wav" }, "a" },
        { { "/s/.hidden" }, ".hidden" },
        { { "/s/x.y.wav" }, "x.y" },
        { { "noFolder.wav" }, "noFolder" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ImportPlanning::pickImportSlotName (c.paths, "Unnamed"), c.expected) << c.paths.front();
}

TEST (ImportPlanning, PlansByMode)
{
    // The expected strings show each mode: 4 groups audio by shared name and keeps every slot
    // file; 3 makes one group per audio file and keeps every slot file; 2 takes only the first
    // slot file if there is one, otherwise all audio as one group; 1 puts all audio into one group
    // and drops slot files; 7 yields nothing. Text files are always dropped, and ".SLOT" matches
    // regardless of case.
    const struct { juce::StringArray files; int mode; const char* expected; } cases[] {
        { { "/s/Kick 01.wav", "/s/Kick 02.wav", "/s/Snare.wav" }, 4, "Snare=[Snare] Kick 0=[Kick 01,Kick 02] | " },
        { { "/s/Kick 01.wav", "/s/Snare 01.wav", "/s/Kick 02.wav" }, 4, "Snare 01=[Snare 01] Kick 0=[Kick 01,Kick 02] | " },
        { { "/s/Kick 01.wav", "/s/Kick 02.wav", "/s/Snare 01.wav", "/s/Snare 02.wav" }, 4,
          "Kick 0=[Kick 01,Kick 02] Snare 0=[Snare 01,Snare 02] | " },
        { { "/s/Hat Open Long.wav", "/s/Hat Closed.wav" }, 4, "Hat Open Long=[Hat Open Long] Hat Closed=[Hat Closed] | " },
        { { "/s/Tom Hi.wav", "/s/Tom Lo.wav" }, 4, "Tom=[Tom Hi,Tom Lo] | " },
        { { "/s/Kick 01.wav" }, 4, "Kick 01=[Kick 01] | " },
        { { "/s/a.slot", "/s/Kick 01.wav", "/s/notes.txt", "/s/b.SLOT" }, 4, "Kick 01=[Kick 01] | a,b" },
        { { "/s/a.wav", "/s/b.slot", "/s/c.wav", "/s/d.slot" }, 3, "a=[a] c=[c] | b,d" },
        { { "/s/a.wav", "/s/b.slot", "/s/c.wav", "/s/d.slot" }, 2, " | b" },
        { { "/s/b.slot", "/s/c.wav" }, 2, " | b" },
        { { "/s/Kick 01.wav", "/s/Kick 02.wav" }, 2, "Kick 0=[Kick 01,Kick 02] | " },
        { { "/s/a.wav", "/s/b.slot", "/s/c.wav" }, 1, "Unnamed=[a,c] | " },
        { { "/s/b.slot", "/s/notes.txt" }, 1, " | " },
        { {}, 4, " | " },
        { { "/s/a.wav" }, 7, " | " },
    };
    // wavByName stands in for the audio check, so none of these paths have to exist.
    for (const auto& c : cases)
        EXPECT_EQ (describe (ImportPlanning::planImport (c.files, c.mode, wavByName, ImportPlanning::isSlotFilePath)), c.expected)
            << c.files.joinIntoString (", ") << " mode " << c.mode;
}

namespace
{
// Fixture over an empty kit, with its own folder and one DC wave that the helpers below copy or
// sit beside.
class Import : public EmptyKitFixture
{
protected:
    Import() : EmptyKitFixture ("import-test") {}

    void SetUp() override
    {
        EmptyKitFixture::SetUp();
        // Stops before writing the wave if the base fixture already failed fatally.
        if (HasFatalFailure())
            return;
        wave = writeDcWave (folder, 2000);
    }

    // Copies the real wave to any name, so a test can have genuine audio under a non-audio
    // extension such as kick.txt.
    juce::String copyOfWave (const juce::String& name) const
    {
        const auto file = folder.getChildFile (name);
        wave.copyFileTo (file);
        return file.getFullPathName();
    }

    // Writes plain text under any name, giving files whose extension claims audio or slot data
    // that their content does not back.
    juce::String textFile (const juce::String& name, const juce::String& text) const
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file.getFullPathName();
    }

    // Adds an empty SampleRecord to slots 0 to count-1, which the import then treats as taken;
    // with 15, no slot is left free in the tests below.
    void fillSlots (int count)
    {
        for (int i = 0; i < count; ++i)
            processor->getWaveformManager().getSlot (i)->samples.add (new SampleRecord());
    }

    juce::File wave;
};
}

// Acceptance goes by content for audio (fake.wav is refused, kick.txt is accepted) but by
// existence for slot files (content "x" passes in modes 2 and 4, gone.slot fails). Relative paths
// are refused, mode 1 refuses slot files, and mode 3 refuses even real audio.
TEST_F (Import, AcceptsFilesByContent)
{
    const auto audio = copyOfWave ("kick.wav");
    const auto audioNamedText = copyOfWave ("kick.txt");
    const auto fakeAudio = textFile ("fake.wav", "RIFF? no, just text");
    const auto slotFile = textFile ("kit.slot", "x");

    const struct { juce::StringArray files; int mode; bool accepted; } cases[] {
        { {}, 4, false },
        { { fakeAudio }, 4, false },
        { { fakeAudio, audio }, 1, true },
        { { audioNamedText }, 2, true },
        { { slotFile }, 1, false },
        { { slotFile }, 2, true },
        { { slotFile }, 4, true },
        { { folder.getChildFile ("gone.slot").getFullPathName() }, 4, false },
        { { "kick.wav", "relative/kit.slot" }, 4, false },
        { { audio }, 3, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (editor->canImportFiles (c.files, c.mode), c.accepted) << c.files.joinIntoString (", ") << " mode " << c.mode;

    // A file that only looks like audio never reaches a plan.
    const auto plan = editor->planImport ({ fakeAudio, audio }, importAutomatic);
    // Only the real wave is planned, in a single group.
    ASSERT_EQ (plan.groups.size(), 1u);
    EXPECT_EQ (plan.groups[0], std::vector<juce::String> { audio });
}

TEST_F (Import, FillsFreeSlotsAndReportsFailedFiles)
{
    // Slot 0 is taken, so the first group lands in slot 1.
    fillSlots (1);
    ImportPlan plan;
    plan.groups = { { copyOfWave ("Kick 01.wav"), copyOfWave ("Kick 02.wav") },
                    { textFile ("broken.wav", "not audio"), "relative.wav" },
                    { copyOfWave ("Snare.wav") } };
    plan.names = { "Kick 0", "Broken", "Snare" };
    // The spread set beforehand must be reset to 0 once the import fills the slot.
    slot (1).setVelocitySpread (0.7f);

    int status = -1;
    // The returned vector names, for each group, the slot it was tried in; status receives the
    // overall outcome.
    const auto filled = editor->performImport (plan, status, kitStamp (editor.get()));

    // The slot whose files all failed stays free and takes the next group.
    EXPECT_EQ (filled, (std::vector<int> { 1, 2, 2 }));
    // Set because broken.wav holds text and relative.wav is relative, even though the other groups
    // loaded.
    EXPECT_EQ (status, importSomeFilesFailed);
    EXPECT_EQ (slot (1).samples.size(), 2);
    EXPECT_EQ (slot (1).name, "Kick 0");
    EXPECT_EQ (slot (1).velocitySpread, 0.0f);
    EXPECT_EQ (slot (2).samples.size(), 1);
    EXPECT_EQ (slot (2).name, "Snare");
    // Only the two slots this import filled are listed in the order.
    EXPECT_EQ (processor->getWaveformManager().slotOrder, (juce::Array<int32_t> { 1, 2 }));
    EXPECT_FALSE (editor->getDialog()->isShown()) << "failed audio files are the caller's to report";

    int emptyStatus = -1;
    // An empty plan fills nothing and still reports importOk.
    EXPECT_TRUE (editor->performImport ({}, emptyStatus, kitStamp (editor.get())).empty());
    EXPECT_EQ (emptyStatus, importOk);
}

TEST_F (Import, NoSlotTakesMoreSamplesThanItCanSave)
{
    const auto tiny = writeDcWave (folder, 16).getFullPathName();
    ImportPlan plan;
    // One group holding one more copy than a slot can save.
    plan.groups = { std::vector<juce::String> ((size_t) SlotRecord::maxSamples + 1, tiny) };
    plan.names = { "Many" };

    int status = -1;
    // The whole group goes to slot 0, which keeps exactly maxSamples; the extra file counts as
    // failed.
    EXPECT_EQ (editor->performImport (plan, status, kitStamp (editor.get())), std::vector<int> { 0 });
    EXPECT_EQ (slot (0).samples.size(), SlotRecord::maxSamples);
    EXPECT_EQ (status, importSomeFilesFailed) << "the files left out are reported";
}

TEST_F (Import, FullStoreStopsTheImport)
{
    // Slots 0 to 13 are taken, so only slot 14 is free.
    fillSlots (14);
    ImportPlan plan;
    plan.groups = { { textFile ("bad.wav", "x") }, { copyOfWave ("a.wav") }, { copyOfWave ("c.wav") } };
    plan.names = { "bad", "a", "c" };
    // The slot file's content does not matter here, because the import runs out of slots before it
    // is tried.
    plan.slotFiles = { textFile ("kit.slot", "x") };

    int status = -1;
    // The first group fails in slot 14 (which stays free) and the second fills it; the third and
    // the slot file then find nothing.
    EXPECT_EQ (editor->performImport (plan, status, kitStamp (editor.get())), (std::vector<int> { 14, 14 }));
    EXPECT_EQ (slot (14).name, "a");
    EXPECT_EQ (status, importNoFreeSlot) << "a full store wins over a failed file";

    // Adds another empty sample to slots 0 to 14, so now slot 14 is taken as well.
    fillSlots (15);
    plan.slotFiles.clear();
    // The same groups find no slot at all; status, which is not reset between calls, ends as
    // importNoFreeSlot again.
    EXPECT_TRUE (editor->performImport (plan, status, kitStamp (editor.get())).empty());
    EXPECT_EQ (status, importNoFreeSlot);
}

TEST_F (Import, SlotFilesOpenAfterTheGroupsAndRefusalsSayWhy)
{
    // A slot file made from an imported sound.
    ImportPlan source;
    source.groups = { { copyOfWave ("Tom.wav") } };
    source.names = { "Tom" };
    int status = -1;
    // Imports Tom into slot 0 so that a real slot file can be written from it.
    ASSERT_EQ (editor->performImport (source, status, kitStamp (editor.get())), std::vector<int> { 0 });
    const auto saved = folder.getChildFile ("tom.slot");
    {
        juce::FileOutputStream out (saved);
        // Writes from the start of the stream, so any existing bytes in the file are overwritten
        // rather than appended to.
        out.setPosition (0);
        slot (0).writeSlotFile (out);
    }
    // Empties slot 0 again and refreshes the order, so the next import finds it free.
    slot (0).clear();
    processor->getWaveformManager().refreshSlotOrder (0);

    juce::MemoryOutputStream tooNew;
    // A file holding only the int 2, which the alerts below report as a version higher than
    // supported.
    tooNew.writeInt (2);
    const auto newer = folder.getChildFile ("newer.slot");
    newer.replaceWithData (tooNew.getData(), tooNew.getDataSize());

    // One that ends inside its sample's audio.
    juce::MemoryBlock savedBytes;
    ASSERT_TRUE (saved.loadFileAsData (savedBytes));
    const auto cut = folder.getChildFile ("cut.slot");
    // The saved file minus its last 10 bytes, so it ends inside the sample's audio.
    ASSERT_TRUE (cut.replaceWithData (savedBytes.getData(), savedBytes.getSize() - 10));

    ImportPlan plan;
    plan.groups = { { copyOfWave ("Hat.wav") } };
    plan.names = { "Hat" };
    plan.slotFiles = { newer.getFullPathName(), saved.getFullPathName(), cut.getFullPathName() };

    auto filled = editor->performImport (plan, status, kitStamp (editor.get()));
    // Hat fills slot 0; newer.slot fails in slot 1 and leaves it free, so saved.slot loads there;
    // cut.slot fails in slot 2. Each slot file lists the slot it was tried in, giving 0, 1, 1, 2.
    EXPECT_EQ (filled, (std::vector<int> { 0, 1, 1, 2 }));
    // Refused slot files do not set importSomeFilesFailed; they get their own alerts instead.
    EXPECT_EQ (status, importOk) << "slot files that do not load are alerted with their reasons, not as audio files";
    EXPECT_EQ (slot (0).name, "Hat");
    EXPECT_EQ (slot (1).name, "Tom");
    EXPECT_EQ (slot (1).samples.size(), 1);
    // The loaded slot remembers the slot file it came from, with path type 2.
    EXPECT_EQ (slot (1).path, saved.getFullPathName());
    EXPECT_EQ (slot (1).pathType, 2);
    EXPECT_FALSE (slot (2).hasSamples()) << "no silent samples from a damaged file";
    EXPECT_TRUE (slot (2).path.isEmpty());

    // Each reason once, after all slot files were tried, in the order they were met.
    plan = {};
    // cut.slot is listed twice; the alerts below show its reason only once for this import.
    plan.slotFiles = { cut.getFullPathName(), folder.getChildFile ("gone.slot").getFullPathName(), newer.getFullPathName(),
                       cut.getFullPathName() };
    filled = editor->performImport (plan, status, kitStamp (editor.get()));
    // Every file is tried in slot 2, which stays empty throughout.
    EXPECT_EQ (filled, (std::vector<int> { 2, 2, 2, 2 }));
    EXPECT_EQ (status, importOk);
    EXPECT_FALSE (slot (2).hasSamples());
    EXPECT_TRUE (slot (2).path.isEmpty());

    // Six files of another kind at once: one alert, naming the first few, a long name shortened.
    plan = {};
    // "very" repeated 30 times makes the name long enough for the alert to shorten it.
    const auto longName = "zeros of a kit someone named at length, " + juce::String::repeatedString ("very", 30) + " long";
    for (int k = 1; k <= 6; ++k)
    {
        // Only the second file gets the long name, so the shortening sits in the middle of the
        // list.
        const auto zeros = folder.getChildFile ((k == 2 ? longName : "zeros") + " " + juce::String (k) + ".slot");
        // Sixty-four zero bytes, which the alert classes as not a Tindrel slot file.
        ASSERT_TRUE (zeros.replaceWithData (std::vector<char> (64, 0).data(), 64));
        plan.slotFiles.push_back (zeros.getFullPathName());
    }
    filled = editor->performImport (plan, status, kitStamp (editor.get()));
    // All six are tried in slot 2 and all are refused.
    EXPECT_EQ (filled, (std::vector<int> (6, 2)));
    EXPECT_FALSE (slot (2).hasSamples());

    // The first import's two, then the second's three, then the third's one, each naming its files.
    const struct { const char* title; juce::String message; } alerts[] {
        { "Version mismatch", "The slot file has a higher version number than supported. Update the plugin to resolve.\n\nnewer.slot" },
        { "Import file issue", "The slot file is damaged: it is cut short or corrupt.\n\ncut.slot" },
        { "Import file issue", "The slot file is damaged: it is cut short or corrupt.\n\ncut.slot" },
        { "Import file issue", "The slot file could not be opened.\n\ngone.slot" },
        { "Version mismatch", "The slot file has a higher version number than supported. Update the plugin to resolve.\n\nnewer.slot" },
        { "Import file issue", "The file is not a Tindrel slot file, or it is damaged.\n\nzeros 1.slot\n" + longName.substring (0, 41)
                               + "...veryvery long 2.slot\nzeros 3.slot\nzeros 4.slot\nand 2 more" },
    };
    // The alerts are queued in order; answering one and running the scheduler shows the next. The
    // last one lists four names and then "and 2 more", and keeps 41 leading characters of the long
    // name plus "..." and its tail.
    for (const auto& a : alerts)
    {
        EXPECT_EQ (shownTitle(), a.title);
        EXPECT_EQ (editor->getDialog()->getMessage().getText(), a.message);
        if (&a == &alerts[std::size (alerts) - 1]) // slot-refusal-several.png, for review
            writeSnapshot (*editor, "slot-refusal-several");
        answerDialog (*editor->getDialog(), 0);
        scheduler.runAll();
    }
    // After all six answers no alert is left.
    EXPECT_FALSE (editor->getDialog()->isShown());
}

// Slot files over the sample memory left, named with the markup's characters: the real dialog
// shows each name as it is, in the message's regular face under the bold title; one file is told
// what it needs and what is left, several are each told their own need.
// alert-names-one.png and alert-names-several.png show the alerts at 200 %.
TEST_F (Import, SlotFilesOverTheMemoryLeftAreNamedAsTheyAre)
{
    // Noise, so that each file's audio has a size of its own.
    const auto slotFileOfNoise = [this] (const juce::String& name, int seconds, uint64_t& needed)
    {
        // Two channels of 44100 frames per second; seeding with seconds makes each file
        // reproducible but different in size.
        juce::AudioBuffer<float> noise (2, 44100 * seconds);
        juce::Random random (seconds);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);
        const auto noiseFile = folder.getChildFile ("noise " + juce::String (seconds) + ".wav");
        EXPECT_TRUE (factory::writeWave (noise, noiseFile).wasOk());
        SlotRecord source (0, nullptr, nullptr);
        auto* sample = source.samples.add (new SampleRecord());
        int error = 0;
        // The sample header's payloadBytes is the memory need that the alert is expected to print.
        EXPECT_TRUE (sample->importFile (juce::URL (noiseFile), error, true, 0));
        needed = sample->header.payloadBytes;
        const auto file = folder.getChildFile (name);
        juce::MemoryOutputStream bytes;
        source.writeSlotFile (bytes);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));
        return file.getFullPathName();
    };
    uint64_t bestNeeds = 0, kickNeeds = 0;
    const auto best = slotFileOfNoise ("**Best** Snare.slot", 2, bestNeeds);
    const auto kick = slotFileOfNoise ("808__kick.slot", 1, kickNeeds);
    // If the two needs printed the same, the two-file message could not show that each file gets
    // its own figure.
    ASSERT_NE (SlotFileOperations::megabytesText (bestNeeds, true), SlotFileOperations::megabytesText (kickNeeds, true));

    auto& store = processor->getWaveformManager();
    const struct { const char* snapshot; juce::StringArray files; juce::String message; } cases[] {
        { "alert-names-one", { best },
          "The slot file needs " + SlotFileOperations::megabytesText (bestNeeds, true)
              + " of sample memory, but only 0.1 MB are left.\n\n**Best** Snare.slot" },
        { "alert-names-several", { best, kick },
          "These slot files need more sample memory than is left.\n\n**Best** Snare.slot: "
              + SlotFileOperations::megabytesText (bestNeeds, true) + "\n808__kick.slot: " + SlotFileOperations::megabytesText (kickNeeds, true) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.snapshot);
        ImportPlan plan;
        plan.slotFiles = { c.files.begin(), c.files.end() };
        // Leaves 100000 bytes free, which the alert prints as "0.1 MB"; the budget is restored
        // right after the import so the next case starts from the normal one.
        store.budgetBytes = store.storedBytes() + 100000;
        int status = -1;
        editor->performImport (plan, status, kitStamp (editor.get()));
        store.budgetBytes = StoreBudget::perInstanceBytes;

        auto& dialog = *editor->getDialog();
        ASSERT_EQ (shownTitle(), "Import file issue");
        // The title is a single bold run.
        ASSERT_EQ (dialog.getTitle().getNumAttributes(), 1);
        EXPECT_TRUE (dialog.getTitle().getAttribute (0).font.getTypefaceStyle().contains ("Bold"));
        EXPECT_EQ (dialog.getMessage().getText(), c.message);
        // Every run in the message uses the regular face, so the markup characters in the names
        // have styled nothing.
        for (int i = 0; i < dialog.getMessage().getNumAttributes(); ++i)
            EXPECT_EQ (dialog.getMessage().getAttribute (i).font.getTypefaceStyle(), "Regular");
        // Snapshot at scale 2, cropped to the dialog.
        writeSnapshot (*editor, c.snapshot, 2.0f, dialog.getBounds());
        answerDialog (dialog, 0);
        scheduler.runAll();
        EXPECT_FALSE (dialog.isShown()) << "one alert for the refused files";
    }
}

TEST_F (Import, ChooserImportAlertsThroughTheQueue)
{
    // Stores the callback instead of showing a chooser, so the test can answer with files whenever
    // it wants.
    struct Chooser : EditorFileChooser
    {
        void chooseFilesToOpen (const juce::String&, const juce::String&, std::function<void (const juce::StringArray&)> done) override
        {
            answer = std::move (done);
        }
        std::function<void (const juce::StringArray&)> answer;
    };
    auto owned = std::make_unique<Chooser>();
    auto* chooser = owned.get();
    editor->setFileChooser (std::move (owned));

    editor->importRequested();
    // Answering runs the whole import: both files go into slot 0, which gets a trigger on note 36,
    // and no alert appears.
    chooser->answer ({ copyOfWave ("Kick 01.wav"), copyOfWave ("Kick 02.wav") });
    EXPECT_FALSE (editor->getDialog()->isShown());
    EXPECT_EQ (slot (0).name, "Kick 0");
    EXPECT_EQ (slot (0).samples.size(), 2);
    ASSERT_NE (processor->getTriggerMap().getTriggerForNote (36), nullptr);
    EXPECT_EQ (processor->getTriggerMap().getTriggerForNote (36)->slot, 0);

    // With every slot taken, a further choice ends in the "No slots available" alert.
    fillSlots (15);
    editor->importRequested();
    chooser->answer ({ copyOfWave ("Snare.wav") });
    EXPECT_EQ (shownTitle(), "No slots available");
}

TEST_F (Import, NewSlotsTakeTheLowestFreeNotes)
{
    auto& triggers = processor->getTriggerMap();
    // Maps a note to its trigger's slot, or -1 where there is no trigger.
    const auto slotAt = [&] (int note) { auto* t = triggers.getTriggerForNote (note); return t != nullptr ? (int) t->slot : -1; };

    editor->slotsCreated ({}, editor->getShownKit());
    EXPECT_TRUE (triggers.getTriggers().empty());
    EXPECT_FALSE (editor->getDialog()->isShown()) << "nothing asked, nothing to report";

    fillSlots (9);
    // Notes 36 and 38 are taken, so new triggers must skip them.
    editor->addTriggerForSlot (0, 36, editor->getShownKit());
    editor->addTriggerForSlot (0, 38, editor->getShownKit());
    // An import lists a slot again when a failed group left it free for the next one, and may
    // list one that stayed empty.
    editor->slotsCreated ({ 3, 3, 12, 4, 3, 99 }, editor->getShownKit());
    // Slot 3 gets 37 and slot 4 gets 39; the repeated 3s, the empty slot 12 and the unknown slot
    // 99 get nothing.
    EXPECT_EQ (slotAt (37), 3);
    EXPECT_EQ (slotAt (39), 4);
    // Two for slot 0, plus one each for slots 3 and 4.
    EXPECT_EQ (triggers.getTriggers().size(), 4u) << "one trigger per filled slot, none for an empty or unknown one";
    EXPECT_EQ (triggers.getTriggerForNote (37)->lowNote, 37);
    EXPECT_EQ (triggers.getTriggerForNote (37)->highNote, 37);

    // Takes notes 40 to 125, leaving only 126 and 127.
    for (int note = 40; note < 126; ++note)
        editor->addTriggerForSlot (0, note, editor->getShownKit());
    // Slot 5 gets 126; slot 6 finds no note but raises no alert.
    editor->slotsCreated ({ 5, 6 }, editor->getShownKit());
    EXPECT_EQ (slotAt (126), 5);
    EXPECT_EQ (slotAt (127), -1) << "note 127 is never chosen";
    EXPECT_FALSE (editor->getDialog()->isShown()) << "one trigger made is no full layout";

    // With no usable note left, one more slot raises the full-layout alert.
    editor->slotsCreated ({ 7 }, editor->getShownKit());
    EXPECT_EQ (shownTitle(), "Can't create trigger");
    EXPECT_EQ (editor->getDialog()->getMessage().getText(), "The MIDI Layout is full.");
    answerDialog (*editor->getDialog(), 0);
    scheduler.runAll();

    editor->slotsCreated ({ 12 }, editor->getShownKit());
    EXPECT_FALSE (editor->getDialog()->isShown()) << "an empty slot wanted no trigger, so nothing was refused";
}
