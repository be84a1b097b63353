/*
 * Tests the load status report that the processor answers to hosts: the text round trip of
 * LoadStatus::Report and the texts its parse refuses, the contract of write for buffers that are
 * too small, and an end-to-end restore. In that restore, one sample source is deleted and another
 * is over 30 s, and the report is read through both the VST2 vendor call and the VST3 query
 * interface, which must agree.
 */
#include <gtest/gtest.h>

#include "processor/FennickAudioProcessor.h"
#include "processor/LoadStatus.h"
#include "support/ProcessorFixtures.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <thread>

namespace
{
using factory::waitForLoad;

juce::String askVst2 (FennickAudioProcessor& p)
{
    // 64 KB is more than enough for the reports in these tests.
    std::vector<char> buffer (64 * 1024);
    // The buffer size travels in the value argument; a positive return means the call was
    // answered.
    const auto needed = p.handleVstManufacturerSpecific (LoadStatus::vst2Index, (juce::pointer_sized_int) buffer.size(), buffer.data(), 0.0f);
    EXPECT_GT (needed, 0);
    return juce::String::fromUTF8 (buffer.data());
}

juce::String askVst3 (FennickAudioProcessor& p)
{
    void* found = nullptr;
    // 0 means the interface was found; the object is released once the report has been written.
    EXPECT_EQ (p.queryIAudioProcessor (LoadStatus::queryIid, &found), 0);
    auto* query = static_cast<LoadStatus::Query*> (found);
    if (query == nullptr)
        return {};
    std::vector<char> buffer (64 * 1024);
    query->writeReport (buffer.data(), (int32_t) buffer.size());
    query->release();
    return juce::String::fromUTF8 (buffer.data());
}
}

TEST (LoadStatus, ReportsRoundTripAndOtherTextsAreRefused)
{
    LoadStatus::Report report;
    report.problems.add ("could not import /tmp/Überraschung.wav");
    report.problems.add ("slot 2 \"Snare\": no audio for a.wav from /x/Snare.slot");
    report.warnings.add ("/tmp/long take.wav shortened to 30 s");
    LoadStatus::Report back;
    ASSERT_TRUE (LoadStatus::Report::parse (report.toText(), back));
    EXPECT_FALSE (back.loading);
    EXPECT_EQ (back.problems, report.problems);
    EXPECT_EQ (back.warnings, report.warnings);
    // Any problem makes the report a failed load.
    EXPECT_TRUE (back.failed());

    // Warnings alone are a load that worked.
    report.problems.clear();
    ASSERT_TRUE (LoadStatus::Report::parse (report.toText(), back));
    EXPECT_TRUE (back.problems.isEmpty());
    EXPECT_EQ (back.warnings, report.warnings);
    EXPECT_FALSE (back.failed());

    // A file name with a line break stays inside its finding: the rest of a warning's name never
    // reads as a problem of its own, nor the rest of a problem's as a warning.
    report.warnings = { "/tmp/a\nslot 1: b.wav shortened to 30 s" };
    report.problems = { "could not import /tmp/c\r\nwarning: d.wav" };
    // Line breaks inside the file names must not split a finding into two.
    ASSERT_TRUE (LoadStatus::Report::parse (report.toText(), back));
    ASSERT_EQ (back.warnings.size(), 1) << report.toText();
    ASSERT_EQ (back.problems.size(), 1) << report.toText();
    EXPECT_TRUE (back.warnings[0].startsWith ("/tmp/a") && back.warnings[0].endsWith ("b.wav shortened to 30 s"));
    EXPECT_TRUE (back.problems[0].endsWith ("d.wav"));

    // A bare "loading" parses, and counts as failed while it has no findings.
    ASSERT_TRUE (LoadStatus::Report::parse ("loading", back));
    EXPECT_TRUE (back.loading && back.failed() && back.problems.isEmpty() && back.warnings.isEmpty());
    ASSERT_TRUE (LoadStatus::Report::parse ("loaded\n", back));
    EXPECT_FALSE (back.failed());

    // Refused: empty text, wrong case, trailing punctuation, and any line before the status word.
    for (const char* other : { "", "loaded.", "Loaded", "1\nloaded", "\nloaded", "warning: x\nloaded" })
        EXPECT_FALSE (LoadStatus::Report::parse (other, back)) << other;
}

TEST (LoadStatus, ASmallBufferGetsATerminatedPrefixAndTheSizeNeeded)
{
    LoadStatus::Report report;
    report.problems.add ("one or several slots could not be loaded");
    const auto text = report.toText();
    // The UTF-8 byte count plus one for the terminator.
    const auto needed = (int32_t) text.getNumBytesAsUTF8() + 1;

    // A null buffer of size 0 only returns the size needed.
    EXPECT_EQ (report.write (nullptr, 0), needed);
    for (const int32_t size : { 1, 2, 7, needed - 1, needed, needed + 10 })
    {
        // One extra 'x' after the given size reveals any write past the buffer.
        std::vector<char> buffer ((size_t) size + 1, 'x');
        EXPECT_EQ (report.write (buffer.data(), size), needed) << size;
        // Size 7 keeps 6 bytes and a terminator; needed + 10 keeps the whole text.
        const auto kept = std::min (size - 1, needed - 1);
        EXPECT_EQ (buffer[(size_t) kept], 0) << size;
        EXPECT_EQ (buffer[(size_t) size], 'x') << "wrote past the buffer of " << size;
        EXPECT_EQ (juce::String::fromUTF8 (buffer.data()), text.substring (0, kept)) << size;
    }
}

// A source that vanished is a failed load; one longer than 30 seconds loads shortened, which is
// worth a warning, and its sample, which has audio, is no problem either.
TEST (LoadStatus, TheProcessorTellsAVanishedSourceFromAShortenedOneAndLeavesItsErrorsInPlace)
{
    const auto folder = tindrel::test::TempDataRoot::root().getChildFile ("load-status");
    juce::MemoryBlock state;
    juce::String source, longSource;
    {
        FennickAudioProcessor p;
        waitForLoad (p);
        ASSERT_TRUE (tindrel::test::loadDcSample (p, folder, 1, 40));
        // The last argument is 100 frames over 30 * 44100, just past the 30 s that the warning
        // names.
        ASSERT_TRUE (tindrel::test::loadDcSample (p, folder, 2, 41, 30 * 44100 + 100));
        source = p.getWaveformManager().getSlot (1)->samples[0]->sourcePath;
        longSource = p.getWaveformManager().getSlot (2)->samples[0]->sourcePath;
        ASSERT_TRUE (source.isNotEmpty() && longSource.isNotEmpty());
        // The state is saved before this processor is destroyed.
        p.getStateInformation (state);
    }
    // The deleted source must turn into a problem on restore.
    ASSERT_TRUE (juce::File (source).deleteFile());

    FennickAudioProcessor p;
    waitForLoad (p);
    p.setStateInformation (state.getData(), (int) state.getSize());
    waitForLoad (p);

    LoadStatus::Report report;
    ASSERT_TRUE (LoadStatus::Report::parse (askVst2 (p), report));
    EXPECT_FALSE (report.loading);
    ASSERT_EQ (report.problems.size(), 1) << report.toText();
    EXPECT_TRUE (report.problems[0].contains (source)) << report.problems[0];
    EXPECT_EQ (report.warnings, juce::StringArray (longSource + " shortened to 30 s")) << report.toText();
    EXPECT_TRUE (p.getWaveformManager().getSlot (2)->samples[0]->hasAudio());
    EXPECT_EQ (askVst3 (p), askVst2 (p));

    // The shortened file alone: the load did not fail.
    ASSERT_TRUE (tindrel::test::writeDcWave (folder, 20000).existsAsFile());
    p.setStateInformation (state.getData(), (int) state.getSize());
    waitForLoad (p);
    ASSERT_TRUE (LoadStatus::Report::parse (askVst3 (p), report));
    EXPECT_FALSE (report.failed()) << report.toText();
    EXPECT_EQ (report.warnings.size(), 1) << report.toText();
    // One error stays queued for takeErrors although the report shows no failure.
    EXPECT_EQ (p.takeErrors().size(), 1);

    // A newer state: its error record is reported and stays for the editor's alert.
    juce::MemoryBlock newer (state);
    // Setting the first byte to 2 makes the state read as newer, as the problem text confirms.
    newer[0] = 2;
    p.setStateInformation (newer.getData(), (int) newer.getSize());
    waitForLoad (p);
    ASSERT_TRUE (LoadStatus::Report::parse (askVst3 (p), report));
    EXPECT_TRUE (report.problems.joinIntoString ("\n").contains ("newer than this plug-in")) << report.toText();
    // Reading the report leaves the processor's errors in place.
    EXPECT_TRUE (p.hasErrors());

    // Other vendor calls and interfaces are not answered.
    char buffer[16] = {};
    // The neighbouring index is not answered and leaves the buffer untouched.
    EXPECT_EQ (p.handleVstManufacturerSpecific (LoadStatus::vst2Index + 1, sizeof (buffer), buffer, 0.0f), 0);
    EXPECT_EQ (buffer[0], 0);
    const char otherIid[16] = {};
    void* found = &buffer;
    // An unknown IID fails and clears the out pointer.
    EXPECT_NE (p.queryIAudioProcessor (otherIid, &found), 0);
    EXPECT_EQ (found, nullptr);
}
