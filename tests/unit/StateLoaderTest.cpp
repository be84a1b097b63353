#include <gtest/gtest.h>

#include "dsp/EffectFactory.h"
#include "processor/FennickAudioProcessor.h"
#include "tools/factory/FactoryContent.h"
#include "support/ChildProcesses.h"
#include "support/HostileFixtures.h"
#include "support/ProcessorFixtures.h"
#include "support/RealtimeGuard.h"
#include "support/TempDataRoot.h"

#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

namespace
{
namespace h = tindrel::test::hostile;
using tindrel::test::childProcesses;
using Clock = std::chrono::steady_clock;

juce::File scratchFolder()
{
    auto dir = tindrel::test::TempDataRoot::root().getChildFile ("state-loader");
    dir.createDirectory();
    return dir;
}

// A FLAC file whose header promises 30 seconds but whose frames end after a tenth of a second;
// the rest of its `bytes` are zeros, which the decoder scans in vain for the promised frames. The
// zeros are a hole in a sparse file, so a gigabyte costs no disk.
juce::File slowFlac (int64_t bytes)
{
    auto b = h::encoded ("flac", h::tone (1, 4410));
    // STREAMINFO's total sample count: the low nibble of byte 21, then bytes 22 to 25.
    const juce::uint32 promised = 30 * 44100;
    b[21] = (juce::uint8) (b[21] & 0xf0);
    for (int i = 0; i < 4; ++i)
        b[22 + (size_t) i] = (juce::uint8) (promised >> (24 - 8 * i));
    auto file = scratchFolder().getChildFile ("slow-" + juce::String (bytes) + ".flac");
    EXPECT_TRUE (file.replaceWithData (b.data(), b.size()));
    EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytes), 0);
    return file;
}

juce::File slowFlac() { return slowFlac ((int64_t) 1 << 30); }

juce::File quickWave (int frames) { return tindrel::test::writeDcWave (scratchFolder(), frames); }

// A host state whose slot k names files[k] as the source of its one sample (none for a default
// file), after `edit` has changed the rest.
juce::MemoryBlock stateNaming (const std::vector<juce::File>& files,
                               const std::function<void (FennickAudioProcessor&)>& edit = {})
{
    FennickAudioProcessor source;
    // The default preset may still be loading, and a load rebuilds the slots.
    EXPECT_TRUE (factory::waitForLoad (source));
    if (edit)
        edit (source);
    for (size_t k = 0; k < files.size(); ++k)
    {
        if (files[k] == juce::File())
            continue;
        auto record = std::make_unique<SampleRecord>();
        record->sourcePath = files[k].getFullPathName();
        record->name = files[k].getFileName();
        source.getWaveformManager().getSlot ((int) k)->samples.add (record.release());
    }
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

bool decoderRunning() { return ! childProcesses().empty(); }

int64_t millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

bool slotHasAudio (FennickAudioProcessor& p, int slot)
{
    auto* s = p.getWaveformManager().getSlot (slot);
    return s != nullptr && s->samples.size() == 1 && s->samples[0]->hasAudio();
}
}

TEST (StateLoader, TheDestructorCancelsALoadWhoseDecoderIsBusyAndEndsTheDecoder)
{
    const auto state = stateNaming ({ slowFlac() });
    auto p = std::make_unique<FennickAudioProcessor>();
    p->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (waitFor (decoderRunning, 5000)) << "the decoder helper never started";

    const auto start = Clock::now();
    p.reset();
    EXPECT_LT (millisecondsSince (start), 2000);
    EXPECT_TRUE (childProcesses().empty());
}

// The widest WAV the limits accept takes seconds to read in process (both passes of the store
// read its 1.47 GB); closing the instance stops it between two runs.
TEST (StateLoader, TheDestructorDoesNotWaitForAWideFileBeingRead)
{
    const auto wide = scratchFolder().getChildFile ("widest.wav");
    ASSERT_TRUE (h::writeWidestWave (wide));
    const auto state = stateNaming ({ wide });
    auto p = std::make_unique<FennickAudioProcessor>();
    p->setStateInformation (state.getData(), (int) state.getSize());
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    ASSERT_TRUE (p->isLoading()) << "the file was read too quickly to show anything";

    const auto start = Clock::now();
    p.reset();
    EXPECT_LT (millisecondsSince (start), 500);
    wide.deleteFile();
}

TEST (StateLoader, ANewLoadCancelsTheRunningOne)
{
    const auto slow = slowFlac();
    const auto first = stateNaming ({ slow, slow, slow });
    const auto second = stateNaming ({ {}, quickWave (2000) });

    FennickAudioProcessor p;
    p.setStateInformation (first.getData(), (int) first.getSize());
    ASSERT_TRUE (waitFor (decoderRunning, 5000)) << "the decoder helper never started";

    const auto start = Clock::now();
    p.setStateInformation (second.getData(), (int) second.getSize());
    ASSERT_TRUE (waitFor ([&] { return ! p.isLoading(); }, 5000));
    EXPECT_LT (millisecondsSince (start), 2000);

    // Only the second state is left, and nothing of the first load is reported.
    EXPECT_EQ (p.getWaveformManager().getSlot (0)->samples.size(), 0);
    EXPECT_TRUE (slotHasAudio (p, 1));
    EXPECT_FALSE (p.hasErrors());
    EXPECT_TRUE (childProcesses().empty());
}

TEST (StateLoader, PastItsDeadlineALoadReportsAndSkipsTheFilesItHasNotImported)
{
    const auto before = quickWave (2100), slow = slowFlac(), after = quickWave (2200);
    const auto state = stateNaming ({ before, slow, after });

    FennickAudioProcessor p;
    p.setLoadTimeLimit (std::chrono::milliseconds (1000));
    const auto start = Clock::now();
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (waitFor ([&] { return ! p.isLoading(); }, 8000)) << "the deadline did not end the load";
    const auto elapsed = millisecondsSince (start);
    EXPECT_GE (elapsed, 1000);
    EXPECT_LT (elapsed, 3000);
    EXPECT_TRUE (childProcesses().empty());

    EXPECT_TRUE (slotHasAudio (p, 0));
    const auto errors = p.takeErrors();
    ASSERT_EQ (errors.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto& file = i == 0 ? slow : after;
        EXPECT_EQ (errors[i], (ErrorRecord { ErrorRecord::importFileIssue, SampleRecord::importUnreadable, 0, file.getFullPathName() }));
        // A skipped sample keeps its source, so saving the state loses nothing.
        auto* slot = p.getWaveformManager().getSlot (i + 1);
        ASSERT_EQ (slot->samples.size(), 1);
        EXPECT_FALSE (slot->samples[0]->hasAudio());
        EXPECT_EQ (slot->samples[0]->sourcePath, file.getFullPathName());
    }

    // The limit is the load's own: the next load starts a fresh one.
    const auto good = stateNaming ({ before });
    p.setStateInformation (good.getData(), (int) good.getSize());
    ASSERT_TRUE (waitFor ([&] { return ! p.isLoading(); }, 5000));
    EXPECT_TRUE (slotHasAudio (p, 0));
    EXPECT_FALSE (p.hasErrors());
}

// Out of memory in the host's call or on the loader thread: the load must still end, or the
// instance stays silent and the next load and the destructor wait for ever.
TEST (StateLoader, ALoadThatRunsOutOfMemoryEndsAndTheNextLoadWorks)
{
    const auto wave = quickWave (2000);
    // With an insert, whose effect the caller's part of the load builds.
    const auto state = stateNaming ({ wave, wave }, [] (FennickAudioProcessor& source) {
        source.getMixer().setChannelInsertEffect (makeEffectTypeCode ("eq01"), 2, 1);
    });
    FennickAudioProcessor p;
    ASSERT_TRUE (factory::waitForLoad (p));

    for (const char* failingThread : { "anonymous", (const char*) nullptr })
    {
        SCOPED_TRACE (failingThread != nullptr ? "on the loader thread" : "on the caller's thread");
        {
            const tindrel::test::FailingAllocations failing (failingThread);
            p.setStateInformation (state.getData(), (int) state.getSize());
            ASSERT_TRUE (waitFor ([&] { return ! p.isLoading(); }, 5000)) << "the load never ended";
        }
        EXPECT_FALSE (p.getProcessingGate().isClosed());
        const auto errors = p.takeErrors();
        ASSERT_EQ (errors.size(), 1);
        EXPECT_EQ (errors[0].type, ErrorRecord::slotsIssue);

        p.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (waitFor ([&] { return ! p.isLoading(); }, 5000));
        EXPECT_TRUE (slotHasAudio (p, 0));
        EXPECT_TRUE (slotHasAudio (p, 1));
        EXPECT_FALSE (p.hasErrors());
    }
}

// Where no thread can be started (the system is out of them), the whole load runs in the host's
// call: it is over when the call returns, with the same result and the callback let back in.
TEST (StateLoader, WithoutAThreadTheLoadRunsInTheCallersCall)
{
    struct NoThreads : FennickAudioProcessor
    {
        bool startStateLoader() override { return false; }
    };
    const auto wave = quickWave (2000);
    const auto state = stateNaming ({ {}, wave });

    NoThreads p;
    ASSERT_TRUE (factory::waitForLoad (p));
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (p.isLoading());
    EXPECT_FALSE (p.getProcessingGate().isClosed());
    EXPECT_TRUE (slotHasAudio (p, 1));
    EXPECT_FALSE (p.hasErrors());

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    FennickAudioProcessor threaded;
    ASSERT_TRUE (factory::waitForLoad (threaded));
    threaded.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (factory::waitForLoad (threaded));
    juce::MemoryBlock threadedSave;
    threaded.getStateInformation (threadedSave);
    EXPECT_EQ (saved, threadedSave);
}
