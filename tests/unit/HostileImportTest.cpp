#include <gtest/gtest.h>

#include "processor/AudioImport.h"
#include "support/ChildProcesses.h"
#include "support/HostileFixtures.h"
#include "support/ProcessorFixtures.h"
#include "support/RealtimeGuard.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{
namespace h = tindrel::test::hostile;
using h::Bytes;

juce::File scratchFolder()
{
    auto dir = tindrel::test::TempDataRoot::root().getChildFile ("hostile-import");
    dir.createDirectory();
    return dir;
}

juce::File writeFile (const juce::String& name, const Bytes& bytes)
{
    auto file = scratchFolder().getChildFile (name);
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << name;
    return file;
}

Bytes patched (Bytes b, size_t offset, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[offset + (size_t) i] = (juce::uint8) (value >> (8 * i));
    return b;
}

// The file's own peak as the framework's reader for `format` sees it: an independent decoder, used
// only on files it reads safely. Without a format the bound is full scale.
float referencePeak (const juce::File& file, const juce::String& format)
{
    std::unique_ptr<juce::AudioFormat> f;
    if (format == "wav") f = std::make_unique<juce::WavAudioFormat>();
    else if (format == "flac") f = std::make_unique<juce::FlacAudioFormat>();
    else if (format == "ogg") f = std::make_unique<juce::OggVorbisAudioFormat>();
    else if (format == "mp3") f = std::make_unique<juce::MP3AudioFormat>();
    else return 1.0f;

    std::unique_ptr<juce::AudioFormatReader> reader (f->createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return 0.0f;
    // A header may promise more than the file holds; the rest would read as zeros.
    const auto frames = juce::jmin (reader->lengthInSamples, file.getSize());
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) frames);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio.getMagnitude (0, audio.getNumSamples());
}

// A host state whose slot 0 names `file` as its sample's source, with note 60 on it at gain 1.
juce::MemoryBlock stateNaming (const juce::File& file)
{
    FennickAudioProcessor source;
    // A default preset's load would rebuild the slot at its end.
    EXPECT_TRUE (factory::waitForLoad (source));
    auto record = std::make_unique<SampleRecord>();
    record->sourcePath = file.getFullPathName();
    record->name = file.getFileName();
    record->endFrame = std::numeric_limits<int32_t>::max(); // the whole sample, once imported
    source.getWaveformManager().getSlot (0)->samples.add (record.release());
    TriggerRecord t {};
    t.setDefaults (takeNextTriggerId(), 0, 60);
    t.velocityToGain = 0;
    t.gain = 1.0f;
    source.getTriggerMap().addTrigger (t, false);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

struct Outcome
{
    bool loadEnded = false;
    bool hasAudio = false;
    juce::Array<ErrorRecord> errors;
    float outputPeak = 0.0f;
};

// Loads the state into a fresh instance (at 48 kHz: the 192 kHz files then play at ratio 4),
// waits a bounded time for the load, then plays note 60 for half a second.
Outcome loadAndPlay (const juce::MemoryBlock& state)
{
    Outcome o;
    FennickAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.setStateInformation (state.getData(), (int) state.getSize());
    const auto start = juce::Time::getMillisecondCounter();
    while (p.isLoading() && juce::Time::getMillisecondCounter() - start < 4u * AudioImport::helperTimeoutMs)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    o.loadEnded = ! p.isLoading();
    if (! o.loadEnded)
        return o; // destroying an instance whose load hangs would hang the test too

    auto* slot = p.getWaveformManager().getSlot (0);
    o.hasAudio = slot != nullptr && slot->samples.size() == 1 && slot->samples[0]->hasAudio();
    o.errors = p.takeErrors();

    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 512);
    for (int block = 0; block < 48; ++block)
    {
        juce::MidiBuffer notes;
        if (block == 0)
            notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        buffer.clear();
        p.processBlock (buffer, notes);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            o.outputPeak = juce::jmax (o.outputPeak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    }
    return o;
}

struct HostileCase
{
    juce::String fileName;
    Bytes bytes;              // empty: the shared file of that name
    bool plays;
    juce::String reference;   // the independent reader for the file's own peak ("" = full scale)
};

std::vector<HostileCase> hostileCases()
{
    const auto wav = h::wav16 (1000);
    const auto mp3 = h::mp3 (h::tone (1, 4000), scratchFolder().getChildFile ("lame"));
    juce::AudioBuffer<float> loud (1, 500);
    for (int i = 0; i < 500; ++i)
        loud.setSample (0, i, (i % 2 == 0 ? 40.0f : -40.0f) * (float) (500 - i) / 500.0f);

    std::vector<HostileCase> cases = {
        // Files that broke the import: a decoder crash, a division by zero, an endless loop, a
        // WAV decoded as MP3 noise, and 192 kHz noise.
        { "ogg-setup-bitflip-3165.3.ogg", {}, false, "" },
        { "aiff-40-bytes-sampleSize-7.aif", {}, false, "" },
        { "aiff16-stereo-sampleSize-0x5a08.aiff", {}, false, "" },
        { "wav16-content-named.mp3", {}, true, "wav" },
        { "valid-24bit-192kHz-decaying-noise.wav", {}, true, "wav" },
        { "valid-24bit-192kHz-fast-decay.wav", {}, true, "wav" },
        // Headers that lie or leave the sane ranges.
        { "wav-named.ogg", wav, true, "wav" },
        { "data-size-beyond-the-end.wav", patched (wav, 40, 0x7ffffff0u, 4), true, "wav" },
        { "no-channels.wav", patched (wav, 22, 0, 2), false, "" },
        { "33-channels.wav", patched (wav, 22, 33, 2), false, "" },
        { "rate-500-hz.wav", patched (wav, 24, 500, 4), false, "" },
        { "rate-4-ghz.wav", patched (wav, 24, 0xffffffffu, 4), false, "" },
        { "12-bit.wav", patched (wav, 34, 12, 2), false, "" },
        { "sample-size-7-with-sound.aif", h::aiff (1, 50, 7, 50), true, "" },
        { "sample-size-0.aif", h::aiff (1, 50, 0, 100), false, "" },
        { "frames-beyond-the-sound.aif", h::aiff (2, 0xffffffffu, 16, 400), true, "" },
        { "float-far-above-full-scale.wav", h::encoded ("wav", loud, 32), true, "wav" },
        { "junk-named.mp3", Bytes (3000, 0x5a), false, "" },
        // Every format the helper decodes.
        { "tone.flac", h::encoded ("flac", h::tone (2, 3000)), true, "flac" },
        { "tone.ogg", h::encoded ("ogg", h::tone (2, 3000)), true, "ogg" },
    };
    if (! mp3.empty())
        cases.push_back ({ "tone.mp3", mp3, true, "mp3" });
    return cases;
}
}

//==============================================================================
// A state that names a hostile file as a sample's source always finishes loading; the sample
// either plays what the file holds, never louder than the file's own peak (nor than the store's
// clamp), or is left without audio with an "Import file issue" record naming the file.
TEST (HostileImport, StatesNamingHostileFilesLoadAndPlayWithinTheFilesPeak)
{
    for (const auto& c : hostileCases())
    {
        SCOPED_TRACE (c.fileName.toStdString());
        const auto file = c.bytes.empty() ? juce::File (TINDREL_HOSTILE_AUDIO).getChildFile (c.fileName)
                                          : writeFile (c.fileName, c.bytes);
        ASSERT_TRUE (file.existsAsFile());

        const auto o = loadAndPlay (stateNaming (file));
        ASSERT_TRUE (o.loadEnded);
        EXPECT_EQ (o.hasAudio, c.plays);
        if (c.plays)
        {
            EXPECT_TRUE (o.errors.isEmpty());
            const float bound = juce::jmin (referencePeak (file, c.reference), SampleCodec::maxSampleMagnitude);
            EXPECT_GT (o.outputPeak, 0.01f);
            EXPECT_LE (o.outputPeak, bound * 1.001f + 1.0e-4f);
        }
        else
        {
            ASSERT_EQ (o.errors.size(), 1);
            EXPECT_EQ (o.errors[0].type, ErrorRecord::importFileIssue);
            EXPECT_EQ (o.errors[0].text, file.getFullPathName());
            EXPECT_EQ (o.outputPeak, 0.0f);
        }
    }
}

// Valid files of every format and layout, damaged at random (bytes changed, mostly in the
// headers, sometimes cut short) and named with any extension: each import ends, and what it
// keeps is within the store's range and the 30-second cut. Under the sanitizer build this is the
// fuzz loop that runs in CI.
TEST (HostileImport, SeededMutationsOfEveryFormatImportOrFailCleanly)
{
    const auto mono = h::tone (1, 600), stereo = h::tone (2, 600);
    std::vector<Bytes> valid = {
        h::wav16 (600),
        h::encoded ("wav", mono, 8),
        h::encoded ("wav", stereo, 24),
        h::encoded ("wav", stereo, 32),
        h::encoded ("aiff", stereo, 16),
        h::encoded ("aiff", mono, 24),
        h::encoded ("flac", stereo),
        h::encoded ("ogg", h::tone (2, 2000)),
    };
    const auto mp3 = h::mp3 (h::tone (1, 2000), scratchFolder().getChildFile ("lame"));
    if (! mp3.empty())
        valid.push_back (mp3);

    const char* extensions[] = { "wav", "aif", "flac", "ogg", "mp3", "bin" };
    juce::Random random (0x1305);
    int imported = 0;
    for (int round = 0; round < 360; ++round)
    {
        auto bytes = valid[(size_t) round % valid.size()];
        const int changes = 1 + random.nextInt (8);
        for (int i = 0; i < changes; ++i)
        {
            const int limit = random.nextInt (4) == 0 ? (int) bytes.size() : juce::jmin ((int) bytes.size(), 128);
            bytes[(size_t) random.nextInt (limit)] = (juce::uint8) random.nextInt (256);
        }
        if (random.nextInt (6) == 0)
            bytes.resize ((size_t) random.nextInt ((int) bytes.size()));

        const auto file = writeFile ("mutant." + juce::String (extensions[random.nextInt (6)]), bytes);
        SampleRecord record;
        int error = -1;
        const bool ok = record.importFile (juce::URL (file), error, true, 0);
        ASSERT_EQ (ok, record.hasAudio()) << round;
        if (! ok)
        {
            EXPECT_EQ (error, 1);
            continue;
        }
        ++imported;
        EXPECT_LE ((int64_t) record.header.frameCount, AudioImport::maxFramesAt (record.sampleRate));
        const auto audio = record.toAudioBuffer();
        for (int c = 0; c < audio.getNumChannels(); ++c)
            ASSERT_LE (audio.getMagnitude (c, 0, audio.getNumSamples()), SampleCodec::maxSampleMagnitude) << round;
    }
    EXPECT_GT (imported, 36) << "most mutants must still reach the decoders";
}

// The helper's reply is outside input too: only a header within the sane ranges followed by
// exactly the promised audio is taken.
TEST (HostileImport, HelperRepliesAreTakenOnlyWhenExact)
{
    auto reply = [] (int channels, double rate, int64_t frames, size_t valuesSent, const char* magic = "TDECpcm1") {
        Bytes b (AudioImport::replyHeaderBytes);
        AudioImport::writeReplyHeader (b.data(), channels, 16, rate, frames, false);
        std::memcpy (b.data(), magic, 8);
        for (size_t i = 0; i < valuesSent; ++i)
            h::putLE (b, 0x3e800000u, 4); // 0.25f
        return b;
    };
    const struct { const char* what; Bytes bytes; bool taken; } cases[] = {
        { "exact", reply (2, 44100.0, 10, 20), true },
        { "one value short", reply (2, 44100.0, 10, 19), false },
        { "one value over", reply (2, 44100.0, 10, 21), false },
        { "wrong magic", reply (2, 44100.0, 10, 20, "TDECpcm2"), false },
        { "no channels", reply (0, 44100.0, 10, 0), false },
        { "33 channels", reply (33, 44100.0, 1, 33), false },
        { "rate below 1 kHz", reply (1, 999.0, 10, 10), false },
        { "rate NaN", reply (1, std::nan (""), 10, 10), false },
        { "beyond the cut", reply (1, 1000.0, 30001, 0), false },
        { "no frames", reply (1, 44100.0, 0, 0), false },
        { "header only half", Bytes (20, 0), false },
    };
    for (const auto& c : cases)
    {
        // Fed in uneven pieces, as a pipe delivers it.
        AudioImport::ReplyParser parser;
        for (size_t pos = 0; pos < c.bytes.size(); pos += 7)
            parser.feed (c.bytes.data() + pos, juce::jmin<size_t> (7, c.bytes.size() - pos));
        AudioImport::Decoded decoded;
        EXPECT_EQ (parser.take (decoded), c.taken) << c.what;
        if (c.taken)
        {
            EXPECT_EQ (decoded.audio.getNumChannels(), 2);
            EXPECT_EQ (decoded.audio.getNumSamples(), 10);
            EXPECT_EQ (decoded.audio.getSample (1, 9), 0.25f);
        }
    }

    // Of 32 channels only the first two are kept, each value in its own channel, even when the
    // pieces cut values in half.
    const int channels = 32, frames = 5;
    Bytes many (AudioImport::replyHeaderBytes);
    AudioImport::writeReplyHeader (many.data(), channels, 24, 768000.0, frames, false);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float v = (float) (c * 100 + i);
            uint32_t u;
            std::memcpy (&u, &v, 4);
            h::putLE (many, u, 4);
        }
    AudioImport::ReplyParser parser;
    for (size_t pos = 0; pos < many.size(); pos += 7)
        parser.feed (many.data() + pos, juce::jmin<size_t> (7, many.size() - pos));
    AudioImport::Decoded decoded;
    ASSERT_TRUE (parser.take (decoded));
    ASSERT_EQ (decoded.audio.getNumChannels(), 2);
    EXPECT_EQ (decoded.sourceChannels, channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (decoded.audio.getSample (c, i), (float) (c * 100 + i));
}

// The helper reads only the descriptor it is handed and checks it as the plug-in does: a pipe in
// its place, whose writer never finishes, is refused at once instead of read until the deadline.
TEST (HostileImport, HelperRefusesADescriptorThatIsNoRegularFile)
{
    int fds[2];
    ASSERT_EQ (::pipe2 (fds, O_CLOEXEC), 0);
    AudioImport::Decoded decoded;
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (AudioImport::decodeInHelper (AudioImport::helperExecutable(), fds[0], AudioImport::Kind::flac, decoded, 10000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);
    EXPECT_FALSE (AudioImport::decodeInHelper (AudioImport::helperExecutable(), -1, AudioImport::Kind::flac, decoded, 10000));
    ::close (fds[0]);
    ::close (fds[1]);
}

// Whatever the helper does, the import ends in time and takes nothing but an exact reply: helpers
// that hang, crash, exit with an error or send noise stand in for a decoder gone wrong.
TEST (HostileImport, HelperThatHangsCrashesOrLiesGivesNoAudio)
{
    CheckedFileStream source (writeFile ("tone.flac", h::encoded ("flac", h::tone (1, 500))), AudioImport::fileRules);
    ASSERT_TRUE (source.openedOk());
    AudioImport::Decoded decoded;
    ASSERT_TRUE (AudioImport::decodeInHelper (AudioImport::helperExecutable(), source.getDescriptor(),
                                              AudioImport::Kind::flac, decoded, 10000));
    EXPECT_EQ (decoded.audio.getNumSamples(), 500);

    // The helper runs with an empty environment: commands by their full paths.
    const struct { const char* what; const char* script; bool hangs; } helpers[] = {
        { "hangs", "exec /bin/sleep 30", true },
        { "closes its output and hangs", "exec >&-; exec /bin/sleep 30", true },
        { "crashes", "kill -SEGV $$", false },
        { "fails", "exit 3", false },
        { "sends noise", "/usr/bin/head -c 100000 /dev/urandom", false },
        { "sends nothing", "exit 0", false },
    };
    for (const auto& helper : helpers)
    {
        const auto script = writeFile ("helper.sh", {});
        script.replaceWithText (juce::String ("#!/bin/sh\n") + helper.script + "\n", false, false, "\n");
        script.setExecutePermission (true);
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (AudioImport::decodeInHelper (script, source.getDescriptor(), AudioImport::Kind::flac, decoded, 500))
            << helper.what;
        const auto elapsed = juce::Time::getMillisecondCounter() - start;
        EXPECT_LT (elapsed, 5000u) << helper.what;
        if (helper.hangs)
        {
            EXPECT_GE (elapsed, 500u) << helper.what << ": ended by the deadline, not by itself";
        }
        EXPECT_EQ (decoded.audio.getNumChannels(), 0) << helper.what;
    }
}

// Running out of memory at any point of an import through the helper leaves no helper behind,
// neither one still decoding nor a zombie, and the import still works once memory is back.
TEST (HostileImport, RunningOutOfMemoryLeavesNoHelperBehind)
{
    CheckedFileStream source (writeFile ("tone.flac", h::encoded ("flac", h::tone (1, 500))), AudioImport::fileRules);
    ASSERT_TRUE (source.openedOk());
    ASSERT_TRUE (tindrel::test::childProcesses().empty());

    bool decoded = false;
    for (int64_t allowed = 0; allowed < 200 && ! decoded; ++allowed)
    {
        AudioImport::Decoded out;
        try
        {
            const tindrel::test::FailingAllocations failing (tindrel::test::FailingAllocations::After { allowed });
            decoded = AudioImport::decodeInHelper (AudioImport::helperExecutable(), source.getDescriptor(),
                                                   AudioImport::Kind::flac, out, 10000);
        }
        catch (const std::bad_alloc&)
        {
        }
        const auto left = tindrel::test::childProcesses();
        ASSERT_TRUE (left.empty()) << left.size() << " helper(s) left after failing past " << allowed << " allocations";
        if (decoded)
        {
            EXPECT_EQ (out.audio.getNumSamples(), 500);
        }
    }
    EXPECT_TRUE (decoded);
}

// A file's bytes, not its header's promise, decide how long the helper may take: a small file
// that keeps a decoder busy is stopped after a second, while the least compressible audio the
// import takes still decodes in full.
TEST (HostileImport, TheHelperIsGivenTheTimeAFilesBytesNeed)
{
    EXPECT_EQ (AudioImport::helperAllowanceMs (0), 1000);
    EXPECT_EQ (AudioImport::helperAllowanceMs (200000), 1000);
    EXPECT_EQ (AudioImport::helperAllowanceMs ((int64_t) 1 << 40), AudioImport::helperTimeoutMs);

    const int frames = (int) AudioImport::maxFramesAt (44100.0);
    juce::AudioBuffer<float> noise (2, frames);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            noise.setSample (c, i, random.nextFloat() * 1.8f - 0.9f);
    const auto file = writeFile ("noise.flac", h::encoded ("flac", noise, 24));
    EXPECT_LT (AudioImport::helperAllowanceMs (file.getSize()), AudioImport::helperTimeoutMs);

    const auto source = AudioImport::openFile (file);
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->frames, frames);
    EXPECT_FALSE (source->shortened);
}
