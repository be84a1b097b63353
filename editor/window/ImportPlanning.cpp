/*
 * Turns a list of dropped paths into an ImportPlan. canImportFiles says whether a mode accepts any
 * of the paths, and planImport separates slot files from audio and groups the audio into new
 * slots. Automatic grouping finds shared name parts with a byte-wise longest common substring
 * trimmed to whole UTF-8 characters. Each group's slot name is the part common to all its base
 * names. Whether a path is audio or a slot file is asked of the predicates passed in.
 */
#include "editor/window/ImportPlanning.h"

#include "processor/AudioImport.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ImportPlanning
{
namespace
{
std::string utf8Of (const juce::String& s) { return s.toStdString(); }
juce::String stringOf (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

// UTF-8 continuation bytes have the form 10xxxxxx.
bool isContinuationByte (unsigned char c) noexcept { return (c & 0xc0) == 0x80; }

// The byte count a UTF-8 lead byte announces: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives
// 4.
int utf8SequenceLength (unsigned char lead) noexcept
{
    if (lead < 0x80) return 1;
    if ((lead & 0xe0) == 0xc0) return 2;
    if ((lead & 0xf0) == 0xe0) return 3;
    if ((lead & 0xf8) == 0xf0) return 4;
    return 1; // a stray byte stands for itself
}

// Narrows [start, end) of s to whole characters: no continuation bytes at the front, no cut
// sequence at the back.
std::string wholeCharacters (const std::string& s, size_t start, size_t end)
{
    // A range that starts in the middle of a character moves forward to the next lead byte.
    while (start < end && isContinuationByte ((unsigned char) s[start]))
        ++start;
    if (start < end)
    {
        // Walks back from the last byte to the lead of the last character and drops that character
        // if it runs past end, for example a 3-byte character of which only two bytes lie inside
        // the range.
        size_t lead = end - 1;
        while (lead > start && isContinuationByte ((unsigned char) s[lead]))
            --lead;
        if (lead + (size_t) utf8SequenceLength ((unsigned char) s[lead]) > end)
            end = lead;
    }
    return s.substr (start, end - start);
}

// Bounds the second string so that both fixed rows of the table fit in a local array.
constexpr size_t maxSecondBytes = 256;
constexpr size_t keyLimitBytes = 128;
constexpr size_t minKeyBytes = 4;

// Names and groups are pushed together, so names[k] always names groups[k].
void emitGroup (ImportPlan& plan, std::vector<juce::String> group)
{
    plan.names.push_back (pickImportSlotName (group, "Unnamed"));
    plan.groups.push_back (std::move (group));
}

// Files whose names share a part longer than half the first one's name go into one slot, named
// after that part; the rest get a slot each. Single slots come first, the shared ones after them
// in the order their parts were found.
void groupAutomatically (ImportPlan& plan, std::vector<juce::String> remaining)
{
    std::vector<std::pair<std::string, std::vector<juce::String>>> keyGroups;

    // Called with at least two files. remaining[i] stays in the list and only the later files that
    // join its group are erased, so i walks the files not yet placed.
    for (int i = 0;; ++i)
    {
        const auto name = baseName (remaining[(size_t) i]);
        auto key = utf8Of (name);
        size_t limit = keyLimitBytes;

        // Each accepted common part must be shorter than the last, and later files are compared
        // against the narrowed key. Example: kick_01, kick_02, snare: kick_01 against kick_02
        // gives kick_0 (6 bytes), and snare shares fewer than 4 bytes, so the key stays kick_0.
        for (size_t j = (size_t) i + 1; j < remaining.size(); ++j)
        {
            const auto common = longestCommonSubstring (key, utf8Of (baseName (remaining[j])));
            if (common.size() >= minKeyBytes && common.size() < limit)
            {
                key = common;
                limit = common.size();
            }
        }

        // Counts characters, not bytes: kick_0 has 6 against 7 for kick_01, and 12 > 7, so the
        // file starts a shared group.
        if (2 * stringOf (key).length() > name.length())
        {
            // A key found before adds to that group instead of starting another.
            auto found = std::find_if (keyGroups.begin(), keyGroups.end(), [&] (const auto& g) { return g.first == key; });
            if (found == keyGroups.end())
                found = keyGroups.insert (keyGroups.end(), { key, {} });

            for (size_t j = (size_t) i + 1; j < remaining.size();)
            {
                if (utf8Of (baseName (remaining[j])).find (key) != std::string::npos)
                {
                    found->second.push_back (remaining[j]);
                    remaining.erase (remaining.begin() + (std::ptrdiff_t) j);
                }
                else
                {
                    ++j;
                }
            }
            found->second.insert (found->second.begin(), remaining[(size_t) i]);
        }
        else
        {
            emitGroup (plan, { remaining[(size_t) i] });
        }

        // Continuing the example: kick_02 is erased, leaving kick_01 and snare. With i at 0 and
        // count at 2, snare becomes its own slot, the loop ends, and the kick_0 group follows
        // snare in the plan.
        const int count = (int) remaining.size();
        if (i == count - 2)
            emitGroup (plan, { remaining.back() });
        if (i + 1 >= count - 1)
            break;
    }

    for (auto& [key, group] : keyGroups)
        emitGroup (plan, std::move (group));
}
}

juce::String baseName (const juce::String& path)
{
    // Either separator counts, so Windows and POSIX paths give the same name.
    const int separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    const auto name = path.substring (separator + 1);
    const int dot = name.lastIndexOfChar ('.');
    // dot > 0 keeps a name such as .hidden whole.
    return dot > 0 ? name.substring (0, dot) : name;
}

bool isSlotFilePath (const juce::String& path)
{
    return path.endsWithIgnoreCase (".slot");
}

bool isReadableAudioFile (const juce::String& path)
{
    CheckedFileStream in (path, AudioImport::fileRules);
    return in.openedOk() && AudioImport::identify (in) != AudioImport::Kind::unknown;
}

bool isOpenableSlotFile (const juce::String& path)
{
    return isSlotFilePath (path) && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

std::string longestCommonSubstring (const std::string& a, const std::string& b)
{
    const size_t bLength = std::min (b.size(), maxSecondBytes);
    // Two rolling rows of the table: row[j] is the length of the common run ending at a[i-1] and
    // b[j-1].
    std::array<std::array<int, maxSecondBytes + 1>, 2> rows {};
    int best = 0;
    size_t bestEnd = 0; // one past the last byte in a

    for (size_t i = 1; i <= a.size(); ++i)
    {
        auto& row = rows[i & 1];
        const auto& previous = rows[(i - 1) & 1];
        row[0] = 0;
        for (size_t j = 1; j <= bLength; ++j)
        {
            row[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : 0;
            // Strictly greater keeps the earliest end in a among equal lengths.
            if (row[j] > best)
            {
                best = row[j];
                bestEnd = i;
            }
        }
    }

    // Example: a is kick_01 and b is kick_02, so best is 6 and bestEnd is 6, and bytes [0, 6) give
    // kick_0.
    return wholeCharacters (a, bestEnd - (size_t) best, bestEnd);
}

juce::String pickImportSlotName (const std::vector<juce::String>& paths, const juce::String& defaultName)
{
    if (paths.empty())
        return defaultName;

    // Folds the common part over every name, and each step can only shorten it.
    std::string common = utf8Of (baseName (paths.front()).trim());
    for (size_t k = 1; k < paths.size(); ++k)
        common = longestCommonSubstring (common, utf8Of (baseName (paths[k]).trim()));

    // A part of nothing but blanks names nothing.
    const auto name = stringOf (common).trim();
    return name.isEmpty() ? defaultName : name;
}

bool canImportFiles (const juce::StringArray& files, int mode, const AudioFilePredicate& isAudio,
                     const std::function<bool (const juce::String&)>& isSlotFile)
{
    // Slot files count only in modes that make new slots, while import into an existing slot takes
    // audio alone.
    const bool slotFilesCount = mode == importOneNewSlot || mode == importAutomatic;
    const bool audioCounts = mode == importIntoExistingSlot || slotFilesCount;
    for (const auto& path : files)
    {
        if (slotFilesCount && isSlotFile (path))
            return true;
        if (audioCounts && isAudio (path))
            return true;
    }
    return false;
}

ImportPlan planImport (const juce::StringArray& files, int mode, const AudioFilePredicate& isAudio,
                       const std::function<bool (const juce::String&)>& isSlotFile)
{
    ImportPlan plan;
    // A mode outside the four known ones gives an empty plan.
    if (mode < importIntoExistingSlot || mode > importAutomatic)
        return plan;

    std::vector<juce::String> audio;
    for (const auto& path : files)
    {
        if (mode != importIntoExistingSlot && isSlotFile (path))
        {
            plan.slotFiles.push_back (path);
            if (mode == importOneNewSlot)
                break;
            continue;
        }
        if (isAudio (path))
            audio.push_back (path);
    }

    // One new slot: a slot file found anywhere in the drop is that slot.
    if (mode == importOneNewSlot && ! plan.slotFiles.empty())
        audio.clear();

    if (audio.empty())
        return plan;

    // In automatic mode a single audio file takes the per-file branch, so groupAutomatically
    // always gets at least two.
    if (mode == importIntoExistingSlot || mode == importOneNewSlot)
        emitGroup (plan, audio);
    else if (mode == importSlotPerFile || audio.size() == 1)
        for (const auto& path : audio)
            emitGroup (plan, { path });
    else
        groupAutomatically (plan, std::move (audio));

    return plan;
}
}
