#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

// One problem met while loading a state, a preset or the slots it names. Loads run where no
// window may be shown, so they record what went wrong and the editor shows it afterwards.
//
// type: 2 slot file newer than supported (shown by the editor directly, never listed),
//       3 state or preset newer than supported, 4 slots block not read completely, or a slot
//         file the state names could not be opened ("Load slot issue"; text: the file's path),
//       5 a sample's source file named by a state could not be imported ("Import file issue";
//         text: the file's path).
// value and count are detail fields; every report so far passes 0 for both.
struct ErrorRecord
{
    static constexpr int32_t slotLoadIssue = 4;
    static constexpr int32_t importFileIssue = 5;

    int32_t type = 0;
    int32_t value = 0;
    int32_t count = 0;
    juce::String text;

    bool operator== (const ErrorRecord& other) const
    {
        return type == other.type && value == other.value && count == other.count && text == other.text;
    }
};
