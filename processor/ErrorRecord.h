#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

// One problem met while loading a state, a preset or the slots it names. Loads run where no
// window may be shown, so they record what went wrong and the editor shows it afterwards.
//
// type: 2 slot file newer than supported (shown by the editor directly, never listed),
//       3 state or preset newer than supported,
//       4 a slot could not be loaded whole ("Load slot issue"; text: the path of the slot file
//         that could not be found, opened or read whole; empty when the slots block itself
//         failed),
//       5 a sample's source file named by a state could not be imported whole ("Import file
//         issue"; text: the file's path; value: SampleRecord::importFile's error code, 2 when it
//         was shortened to 30 seconds),
//       6 a state or preset refused as damaged, or as no state of this plug-in at all (text: the
//         preset's name; empty for a host state).
// count is a detail field; every report so far passes 0.
//
// event tells apart what the records are news of: every load, and every refusal, has its own
// number, and the editor shows one alert for each. It is the processor's bookkeeping, not part of
// what was reported, so two records compare equal whatever their events.
struct ErrorRecord
{
    static constexpr int32_t newerState = 3;
    static constexpr int32_t slotsIssue = 4;
    static constexpr int32_t importFileIssue = 5;
    static constexpr int32_t damagedState = 6;

    int32_t type = 0;
    int32_t value = 0;
    int32_t count = 0;
    juce::String text;
    uint32_t event = 0;

    // A refusal changed nothing: it is news of its own, never of a load.
    bool isRefusal() const noexcept { return type == newerState || type == damagedState; }

    bool operator== (const ErrorRecord& other) const
    {
        return type == other.type && value == other.value && count == other.count && text == other.text;
    }
};
