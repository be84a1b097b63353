#pragma once

#include "editor/window/ImportTypes.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

// The pure side of file import: which dropped files are accepted, how they are grouped into new
// slots and what those slots are called. Nothing here touches the model; whether a file is audio
// is asked of a predicate, so the grouping can be checked without files on disk.
namespace ImportPlanning
{
// Tells audio files apart; the editor passes isReadableAudioFile.
using AudioFilePredicate = std::function<bool (const juce::String& path)>;

// The name a path gives a slot: after the last separator ('/' or '\\'), before the last dot
// unless that dot opens the name.
juce::String baseName (const juce::String& path);

// ".slot" in any case.
bool isSlotFilePath (const juce::String& path);

// An absolute path to an existing file that the audio importer recognises by its content. The
// path comes from a drop, so a relative or missing one is simply not audio.
bool isReadableAudioFile (const juce::String& path);

// An absolute path to an existing file with the slot file extension; its content is checked
// when it is read.
bool isOpenableSlotFile (const juce::String& path);

// Byte-wise longest common substring; b counts only with its first 256 bytes. Among equally long
// candidates the one ending first in a wins. The ends are trimmed to whole UTF-8 characters, so a
// name cut from it never carries half a character.
std::string longestCommonSubstring (const std::string& a, const std::string& b);

// The common part of the paths' trimmed base names, or defaultName when they share nothing
// visible. paths is never empty.
juce::String pickImportSlotName (const std::vector<juce::String>& paths, const juce::String& defaultName);

bool canImportFiles (const juce::StringArray& files, int mode, const AudioFilePredicate& isAudio,
                     const std::function<bool (const juce::String&)>& isSlotFile);

ImportPlan planImport (const juce::StringArray& files, int mode, const AudioFilePredicate& isAudio,
                       const std::function<bool (const juce::String&)>& isSlotFile);
}
