/*
 * Builds the load-status report from the processor's error records and slots, and answers the
 * host's VST2 vendor-specific call and VST3 queryInterface with it. Each request builds a fresh
 * report and writes it into the host's buffer. An import shortened to maxSeconds becomes a
 * warning, and every other record becomes a problem. Once the load has ended, each sample left
 * without audio becomes a problem too, unless its file was already named.
 */
#include "processor/LoadStatusProvider.h"

#include "processor/AudioImport.h"
#include "processor/FennickAudioProcessor.h"
#include "processor/SampleRecord.h"

#include <cstring>

namespace
{
juce::String describe (const ErrorRecord& record)
{
    switch (record.type)
    {
        case ErrorRecord::newerState: return "the state or preset is newer than this plug-in";
        case ErrorRecord::damagedState:
            return record.text.isEmpty() ? juce::String ("the state or preset is damaged, or is no Tindrel state")
                                         : LoadStatus::damagedPresetFinding (record.text);
        case 4: return record.text.isEmpty() ? juce::String ("one or several slots could not be loaded")
                                             : "could not load the slot file " + record.text;
        case ErrorRecord::importFileIssue: return "could not import " + record.text;
        default: break;
    }
    // Any other record type is still reported as a problem, named by its number and its text if it
    // has one.
    return "error " + juce::String (record.type) + (record.text.isEmpty() ? juce::String() : ": " + record.text);
}
}

LoadStatus::Report LoadStatusProvider::makeReport() const
{
    LoadStatus::Report report;
    report.loading = processor.isLoading();
    const auto errors = processor.copyErrors();
    juce::StringArray named;
    for (const auto& record : errors)
    {
        // A shortened file imported its first 30 seconds: the kit plays, so it is worth a warning,
        // not a failed load.
        if (record.type == ErrorRecord::importFileIssue && record.value == SampleRecord::importShortened)
        {
            // Several records for the same shortened file give one warning, because
            // addIfNotAlreadyThere drops repeats.
            report.warnings.addIfNotAlreadyThere (record.text + " shortened to " + juce::String ((int) AudioImport::maxSeconds) + " s");
            continue;
        }
        report.problems.add (describe (record));
        // Collects the text of each problem record, so the slot scan below skips a sample whose
        // source text equals a record's text.
        named.add (record.text);
    }
    // The slots belong to the loader until the load ends.
    if (report.loading)
        return report;

    // Failed files are named by the load's problems. A sample that is silent for any other
    // reason is as much a failed load to someone rendering, so it is listed too.
    auto& slots = processor.getWaveformManager();
    for (int i = 0; i < slots.getNumSlots(); ++i)
        if (auto* slot = slots.getSlot (i))
            for (auto* sample : slot->samples)
                if (sample != nullptr && ! sample->hasAudio())
                {
                    // Names the missing audio by the sample's own source path, else the slot
                    // file's path, else the sample's name.
                    const auto& from = sample->sourcePath.isNotEmpty() ? sample->sourcePath
                                     : slot->path.isNotEmpty()         ? slot->path
                                                                       : sample->name;
                    if (! named.contains (from))
                        report.problems.add ("slot " + juce::String (i + 1) + " \"" + slot->name
                                             + "\": no audio for " + sample->name + " from " + from);
                }
    return report;
}

juce::pointer_sized_int LoadStatusProvider::handleVstManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value,
                                                                           void* ptr, float)
{
    // The value is the buffer size: a negative size or one beyond int32_t is refused with 0, so
    // the cast below cannot wrap.
    if (index != LoadStatus::vst2Index || value < 0 || value > std::numeric_limits<int32_t>::max())
        return 0;
    return makeReport().write (static_cast<char*> (ptr), (int32_t) value);
}

int32_t LoadStatusProvider::queryIAudioProcessor (const Steinberg::TUID iid, void** obj)
{
    return answer.queryInterface (iid, obj);
}

int32_t LoadStatusProvider::Answer::queryInterface (const char* iid, void** obj)
{
    constexpr int32_t resultOk = 0, noInterface = -1; // the VST3 SDK's kResultOk and kNoInterface
    // All 16 bytes must match, and a null iid never does.
    const bool match = iid != nullptr && std::memcmp (iid, LoadStatus::queryIid, sizeof (LoadStatus::queryIid)) == 0;
    *obj = match ? static_cast<LoadStatus::Query*> (this) : nullptr;
    return match ? resultOk : noInterface;
}
