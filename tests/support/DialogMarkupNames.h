#pragma once

#include "toolkit/VQDialogParts.h"

#include <vector>

namespace tindrel::test
{
// Names a file, folder or preset may have that hold the dialog markup's characters, alone, in
// pairs, next to each other, at either end and beside the escape character itself; one long enough
// to be cut and broken; and names of other scripts and of Latin-1's upper half.
inline std::vector<juce::String> namesWithMarkupCharacters()
{
    const auto escape = juce::String::charToString (dialogMarkupEscape);
    const auto chars = [] (std::initializer_list<juce::juce_wchar> cs)
    {
        juce::String s;
        for (const auto c : cs)
            s << juce::String::charToString (c);
        return s;
    };
    return {
        "808__kick.slot", "Kick__Room__Hard.slot", "**Best** Snare.slot",
        "*", "_", "**", "__", "***", "___", "*_", "_*_*", "a**b__c", "_lead", "trail_", "Snare*", "*Snare", "__init__.slot",
        escape, escape + escape, "a" + escape + "*b", escape + "**" + escape, "**" + escape,
        "Kick_Room_" + juce::String::repeatedString ("**Very__Long**_", 6) + "Hard_*.slot",
        juce::String::fromUTF8 ("\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf__\xe9\x9f\xb3**.slot"),           // Japanese
        juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e_*Kick*.slot"),                                     // German
        "Caf" + chars ({ 0xe9, 0xa0, 0xd7, 0xa0, 0xb5 }) + "s__" + chars ({ 0xff, 0xad, 0xdf }) + "**.slot", // Latin-1
    };
}

// Three faces told apart by their heights.
inline DialogFontSet markupTestFonts() { return { juce::Font (10.0f), juce::Font (20.0f), juce::Font (30.0f) }; }

// Each run of an attributed string made with markupTestFonts: "'text'" then R, B or I for its font.
inline juce::String describeRuns (const juce::AttributedString& s)
{
    juce::StringArray parts;
    for (int i = 0; i < s.getNumAttributes(); ++i)
    {
        const auto& a = s.getAttribute (i);
        const char* kind = a.font.getHeight() == 10.0f ? "R" : a.font.getHeight() == 20.0f ? "B" : "I";
        parts.add ("'" + s.getText().substring (a.range.getStart(), a.range.getEnd()) + "'" + kind);
    }
    return parts.joinIntoString (" ");
}

// True when every run is in the regular face.
inline bool allRegular (const juce::AttributedString& s)
{
    for (int i = 0; i < s.getNumAttributes(); ++i)
        if (s.getAttribute (i).font.getHeight() != 10.0f)
            return false;
    return true;
}
}
