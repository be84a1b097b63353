/*
 * Checks that every alert naming a file or a preset shows the name exactly as given, whatever
 * markup characters it holds. Each alert's title and message are parsed as dialog markup and
 * rendered by describeRuns into quoted runs tagged B for bold or R for regular. expected() and
 * shortened() build the form each alert should take. The loops run over namesWithMarkupCharacters,
 * and SCOPED_TRACE names the case that failed.
 */
#include <gtest/gtest.h>

#include "editor/browser/SlotFileOperations.h"
#include "editor/window/FennickAudioProcessorEditor.h"
#include "presets/PresetManagerController.h"
#include "support/DialogMarkupNames.h"

using namespace tindrel::test;

namespace
{
// What the dialog shows of a title and a message: each run as describeRuns writes it.
struct Shown
{
    // Both fields use the describeRuns form, for example "'Damaged preset'B".
    juce::String title, message;
};

Shown shown (const juce::String& title, const juce::String& message)
{
    // Title and message are parsed with the same test fonts, so the face of a run shows up in its
    // tag.
    return { describeRuns (parseDialogMarkup (title, markupTestFonts())), describeRuns (parseDialogMarkup (message, markupTestFonts())) };
}

// A bold title, and a message shown as one regular run.
Shown expected (const juce::String& title, const juce::String& message) { return { "'" + title + "'B", "'" + message + "'R" }; }

// A name over 64 characters is shown cut in the middle, its first 41 and last 20 kept.
juce::String shortened (const juce::String& name)
{
    // A 70-character name keeps characters 0 to 40 and 50 to 69, so it is shown as 41 + 3 + 20 =
    // 64 characters.
    return name.length() <= 64 ? name : name.substring (0, 41) + "..." + name.substring (name.length() - 20);
}

std::string traced (const juce::String& name)
{
    // The escape character becomes the visible "<esc>", so trace output stays readable.
    return name.replace (juce::String::charToString (dialogMarkupEscape), "<esc>").toStdString();
}
}

// Every alert that names a file or a preset shows the name exactly as it is, in the message's
// regular face, under its own bold title, whatever markup characters the name holds.
TEST (AlertNames, LoadAlertsShowTheNamedFileAsItIs)
{
    for (const auto& name : namesWithMarkupCharacters())
    {
        SCOPED_TRACE (traced (name));
        // With importFileIssue, the second field chooses the alert: 1 gives "Import file issue"
        // and 2 gives "Truncated". The names are never shortened here.
        const struct { ErrorRecord record; Shown expected; } cases[] = {
            { { ErrorRecord::slotsIssue, 0, 0, "/kits/" + name },
              expected ("Load slot issue", "One or several slots could not be properly loaded.\n\n" + name) },
            { { ErrorRecord::importFileIssue, 1, 0, "/samples/" + name },
              expected ("Import file issue", "One or several audio files could not be loaded.\n\n" + name) },
            { { ErrorRecord::importFileIssue, 2, 0, name }, // not a path: shown as it came
              expected ("Truncated", "One or several files were shortened.\n\n" + name) },
            { { ErrorRecord::damagedState, 0, 0, name },
              expected ("Damaged preset", "\"" + name + "\" is damaged, or it is not a Tindrel preset. The kit stays as it was.") },
        };
        for (const auto& c : cases)
        {
            // The alert is built only from the record, and the record's type is printed with each
            // failure to tell the cases apart.
            const auto alert = loadErrorAlert (c.record);
            const auto s = shown (alert.title, alert.message);
            EXPECT_EQ (s.title, c.expected.title) << c.record.type;
            EXPECT_EQ (s.message, c.expected.message) << c.record.type;
        }
    }
}

TEST (AlertNames, SlotFileAlertsShowTheFilesAsTheyAre)
{
    using Load = SlotRecord::SlotFileLoad;
    // The expected figures show that need is rounded up to a tenth of a MB and memory left is
    // rounded down: 412345678 bytes becomes 412.4 MB, and 99999 becomes 0.0 MB.
    const SlotRecord::BudgetShortfall shortfall { 412345678, 99999 };
    // All reasons except newer share the "Import file issue" title; only overBudget uses the
    // shortfall figures.
    const struct { Load reason; const char* title; const char* message; } reasons[] = {
        { Load::newer, "Version mismatch", "The slot file has a higher version number than supported. Update the plugin to resolve." },
        { Load::overBudget, "Import file issue", "The slot file needs 412.4 MB of sample memory, but only 0.0 MB are left." },
        { Load::damaged, "Import file issue", "The slot file is damaged: it is cut short or corrupt." },
        { Load::foreign, "Import file issue", "The file is not a Tindrel slot file, or it is damaged." },
        { Load::refused, "Import file issue", "The slot file could not be opened." },
    };
    // The names are kept in a vector so the second loop can take them five at a time.
    const auto names = namesWithMarkupCharacters();
    for (const auto& name : names)
    {
        SCOPED_TRACE (traced (name));
        for (const auto& r : reasons)
        {
            // A single refused file, given as a path: the alert shows its name without the folder,
            // shortened past 64 characters.
            const auto alert = SlotFileOperations::refusalAlert (r.reason, { { "/kits/" + name, shortfall } });
            const auto s = shown (alert.title, alert.message);
            // A single file's message is the reason, a blank line, and then the name.
            const auto e = expected (r.title, juce::String (r.message) + "\n\n" + shortened (name));
            EXPECT_EQ (s.title, e.title);
            EXPECT_EQ (s.message, e.message);
        }
        const auto notWritten = SlotFileOperations::notWrittenMessage (juce::File ("/user/" + name));
        // This message keeps the full file name, even past 64 characters, in quotes and without
        // the folder.
        EXPECT_EQ (shown ("**Slot not saved**", notWritten).message, "'\"" + name + "\" could not be written.'R");
    }

    // Several files: each line names one file as it is.
    for (size_t i = 0; i + 5 <= names.size(); i += 5)
    {
        // Each group of five files, given without a shortfall, is reported as damaged.
        std::vector<SlotFileOperations::RefusedSlotFile> files;
        juce::String lines;
        for (size_t k = i; k < i + 5; ++k)
        {
            files.push_back ({ "/kits/" + names[k] });
            // Only the first four names are listed, each on its own line after a single newline;
            // the fifth is counted as "and 1 more".
            if (k < i + 4)
                lines << "\n" << shortened (names[k]);
        }
        const auto alert = SlotFileOperations::refusalAlert (Load::damaged, files);
        EXPECT_EQ (shown (alert.title, alert.message).message,
                   "'The slot file is damaged: it is cut short or corrupt.\n" + lines + "\nand 1 more'R") << traced (lines);
    }
}

// Several files over the memory left: each is named with what it needs itself, and no file is
// quoted with figures that belong to another.
TEST (AlertNames, SeveralFilesOverTheMemoryLeftAreToldEachTheirOwnNeed)
{
    using Load = SlotRecord::SlotFileLoad;
    // Each file has its own need and its own memory left, so wrong figures for any file would
    // show.
    const std::vector<SlotFileOperations::RefusedSlotFile> files {
        { "/kits/**Best** Snare.slot", { 412345678, 300000 } },
        { "/kits/808__kick.slot", { 1500000, 200000 } }, // tried after something loaded
        { "/kits/Kick__Room__Hard.slot", { 250001, 200000 } },
    };
    const auto alert = SlotFileOperations::refusalAlert (Load::overBudget, files);
    // With several files, only the need is shown, rounded up: 250001 bytes is shown as 0.3 MB, and
    // memory left is not given.
    EXPECT_EQ (shown (alert.title, alert.message).message,
               "'These slot files need more sample memory than is left.\n\n"
               "**Best** Snare.slot: 412.4 MB\n808__kick.slot: 1.5 MB\nKick__Room__Hard.slot: 0.3 MB'R");

    // One file keeps its own figures.
    const auto one = SlotFileOperations::refusalAlert (Load::overBudget, { files[1] });
    // The single-file form quotes both figures of that file: 1500000 needed and 200000 left.
    EXPECT_EQ (shown (one.title, one.message).message,
               "'The slot file needs 1.5 MB of sample memory, but only 0.2 MB are left.\n\n808__kick.slot'R");

    // Past four names the rest are counted, without figures.
    std::vector<SlotFileOperations::RefusedSlotFile> many;
    // Six files needing 1 to 6 MB: four are listed with their figures and the other two are
    // counted.
    for (int k = 1; k <= 6; ++k)
        many.push_back ({ "/kits/Kick_" + juce::String (k) + "_.slot", { (uint64_t) k * 1000000, 0 } });
    const auto counted = SlotFileOperations::refusalAlert (Load::overBudget, many);
    EXPECT_EQ (shown (counted.title, counted.message).message,
               "'These slot files need more sample memory than is left.\n\n"
               "Kick_1_.slot: 1.0 MB\nKick_2_.slot: 2.0 MB\nKick_3_.slot: 3.0 MB\nKick_4_.slot: 4.0 MB\nand 2 more'R");
}

TEST (AlertNames, PresetAlertsShowThePresetOrFileAsItIs)
{
    using C = PresetManagerController;
    for (const auto& name : namesWithMarkupCharacters())
    {
        SCOPED_TRACE (traced (name));
        // The two messages built from a File name it differently: the import message shows only
        // the name, and the export message shows the whole path.
        const juce::File file ("/picked/" + name);
        const struct { const char* title; juce::String message; juce::String expected; } cases[] = {
            { C::damagedTitle, C::damagedMessage (name),
              "\"" + name + "\" is damaged, or it is not a Tindrel preset. The kit stays as it was." },
            { C::notDeletedTitle, C::notDeletedMessage (name), "\"" + name + "\" could not be deleted." },
            { C::notSavedTitle, C::notSavedMessage (name), "\"" + name + "\" could not be written." },
            { C::notImportedTitle, C::notImportedMessage (file), "\"" + name + "\" is not a Tindrel preset, or it is damaged." },
            { C::exportFailedTitle, C::exportFailedMessage (file), "The preset could not be written to\n/picked/" + name },
        };
        for (const auto& c : cases)
        {
            const auto s = shown (c.title, c.message);
            // expected() is used only for its title, which is the constant without asterisks,
            // shown bold.
            EXPECT_EQ (s.title, expected (juce::String (c.title).removeCharacters ("*"), {}).title);
            // The message must come back as one regular run, with no markup in the name taking
            // effect.
            EXPECT_EQ (s.message, "'" + c.expected + "'R") << c.title;
        }
    }
}
