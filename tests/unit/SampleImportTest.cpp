/*
 * Unit tests for SampleRecord::importFile and payload checking. Each test writes an audio fixture
 * into a temp folder, using JUCE's format writers or the lame encoder, then imports it. It then
 * checks the record's header, sample rate, normalise gain, frame range, stored codec positions and
 * decoded audio. The parameterised lossless suite compares decoded audio with the written signal
 * within a per-format tolerance. The other tests cover lossy formats, the length cut, silence,
 * dropped channels, budget refusal, unreadable sources, name spelling and ids. They also cover
 * releasing data and payloads filled from outside through preparePayload and then finishPayload.
 */
#include <gtest/gtest.h>

#include "processor/SampleRecord.h"
#include "support/TempDataRoot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
// Creates the folder on every call, so any test can build fixture paths without caring which test
// ran first.
juce::File fixtureFolder()
{
    auto dir = tindrel::test::TempDataRoot::root().getChildFile ("import-fixtures");
    dir.createDirectory();
    return dir;
}

// A decaying two-tone burst with a known peak, different on every channel.
juce::AudioBuffer<float> testSignal (int channels, int frames, double rate, float peak)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            // Channel c is a sine at 220 * (c + 1) Hz, so channel 0 is 220 Hz and channel 2 is 660
            // Hz, under an exp(-3t) envelope.
            const double t = i / rate;
            b.setSample (c, i, (float) (std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 * (c + 1)) * t)
                                        * std::exp (-3.0 * t)));
        }
    // Scales so the largest absolute sample over all channels equals peak. For example, a raw
    // magnitude of 0.8 with peak 0.5 gives a gain of 0.625. The 1e-9 floor stops a division by
    // zero when frames is 0.
    b.applyGain (peak / juce::jmax (b.getMagnitude (0, frames), 1.0e-9f));
    return b;
}

bool writeWith (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                double rate, int bits, int quality = 0)
{
    // JUCE's FileOutputStream appends to an existing file, so a rerun would otherwise leave the
    // old audio in front of the new.
    file.deleteFile();
    // Released to a raw pointer because a writer that is created takes ownership of the stream.
    auto* stream = file.createOutputStream().release();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream, rate, (unsigned int) audio.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
    {
        // When createWriterFor fails, the stream is not owned by anyone, so it is deleted here.
        delete stream;
        return false;
    }
    // The writer is destroyed on return, which finishes the file before any caller reads it.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::WavAudioFormat wav;
    auto file = fixtureFolder().getChildFile (name);
    // A failed write is only an expectation, tagged with the file name. The file is still
    // returned, so the following import fails visibly instead of aborting the test.
    EXPECT_TRUE (writeWith (wav, file, audio, rate, bits)) << name;
    return file;
}

struct Imported
{
    std::unique_ptr<SampleRecord> record = std::make_unique<SampleRecord>();
    bool ok = false;
    // Starts at -1 so a test can tell that importFile actually wrote an error code.
    int error = -1;
};

// With newId true the record gets a fresh id; with false it keeps the given id.
Imported importFile (const juce::File& file, bool newId = true, int64_t id = 0)
{
    Imported r;
    r.ok = r.record->importFile (juce::URL (file), r.error, newId, id);
    return r;
}

// Iterates over a's channels and samples only, so b must have at least as many of each.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            d = juce::jmax (d, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return d;
}

// After a whole import the range spans every frame. The stored positions must match what a fresh
// reader's seek gives for those frames.
void expectRangesAndPositions (const SampleRecord& r)
{
    EXPECT_EQ (r.startFrame, 0);
    EXPECT_EQ (r.endFrame, (int32_t) r.header.frameCount);
    EXPECT_EQ (r.header.tag, SampleCodecHeader::recordTag);
    auto reader = r.makeReader();
    EXPECT_EQ (r.startPosition, SampleCodec::seek (reader, r.startFrame));
    EXPECT_EQ (r.endPosition, SampleCodec::seek (reader, r.endFrame));
}
}

//==============================================================================
struct LosslessCase
{
    const char* fileName;
    // storedBits is the depth the header reports: 8-bit sources are stored at 16, and 32-bit float
    // at 24.
    int sourceBits, channels, storedBits;
    // The tolerance is on the ±1 scale, for example 1.5/127 for 8-bit PCM.
    float tolerance; // the coarser of the file's and the codec's quantisation
};

class SampleImportLossless : public ::testing::TestWithParam<LosslessCase> {};

TEST_P (SampleImportLossless, DecodesBackToTheWrittenAudio)
{
    const auto p = GetParam();
    const double rate = 48000.0;
    // An odd frame count, 3001, at a peak of 0.5.
    const auto source = testSignal (p.channels, 3001, rate, 0.5f);
    auto file = fixtureFolder().getChildFile (p.fileName);

    std::unique_ptr<juce::AudioFormat> format;
    // The writer is chosen by extension, and any name that is neither wav nor aiff is written as
    // FLAC.
    if (file.hasFileExtension ("wav")) format = std::make_unique<juce::WavAudioFormat>();
    else if (file.hasFileExtension ("aiff")) format = std::make_unique<juce::AiffAudioFormat>();
    else format = std::make_unique<juce::FlacAudioFormat>();
    ASSERT_TRUE (writeWith (*format, file, source, rate, p.sourceBits));

    auto r = importFile (file);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.error, 0);
    EXPECT_EQ (r.record->sampleRate, rate);
    EXPECT_EQ (r.record->header.frameCount, 3001u);
    // Voices play two channels at most; a file's further channels are not kept.
    EXPECT_EQ (r.record->header.channels, std::min (p.channels, 2));
    EXPECT_EQ (r.record->header.bitDepth, p.storedBits);
    EXPECT_EQ (r.record->name, p.fileName);
    EXPECT_EQ (r.record->sourcePath, file.getFullPathName());
    // The expected gain is 1 over the peak of the kept channels only. For the stereo cases that
    // peak is 0.5, which gives 2.
    float keptPeak = 0.0f;
    for (int c = 0; c < std::min (p.channels, 2); ++c)
        keptPeak = std::max (keptPeak, source.getMagnitude (c, 0, source.getNumSamples()));
    // The gain tolerance is eight times the sample tolerance.
    EXPECT_NEAR (r.record->normalizeGain, 1.0f / keptPeak, 2.0f * p.tolerance * 4.0f);
    expectRangesAndPositions (*r.record);
    EXPECT_LE (maxDifference (r.record->toAudioBuffer(), source), p.tolerance);
}

// gtest names allow only letters, digits and underscores, so "three-channels.wav" becomes
// "three_channels_wav".
INSTANTIATE_TEST_SUITE_P (Formats, SampleImportLossless, ::testing::Values (
    LosslessCase { "pcm8.wav", 8, 1, 16, 1.5f / 127.0f },
    LosslessCase { "pcm16.wav", 16, 2, 16, 2.5f / 32767.0f },
    LosslessCase { "pcm24.wav", 24, 2, 24, 2.5f / 8388607.0f },
    LosslessCase { "float32.wav", 32, 2, 24, 1.5f / 8388607.0f },
    LosslessCase { "three-channels.wav", 16, 3, 16, 2.5f / 32767.0f },
    LosslessCase { "pcm16.aiff", 16, 2, 16, 2.5f / 32767.0f },
    LosslessCase { "pcm24.flac", 24, 2, 24, 2.5f / 8388607.0f }),
    [] (const auto& testInfo) { return juce::File::createLegalFileName (testInfo.param.fileName).replaceCharacter ('.', '_').replaceCharacter ('-', '_').toStdString(); });

TEST (SampleImport, OggVorbisImportsWithItsRateAndChannels)
{
    juce::OggVorbisAudioFormat ogg;
    auto file = fixtureFolder().getChildFile ("tone.ogg");
    const auto source = testSignal (2, 44100, 44100.0, 0.5f);
    // The last argument 5 is an index into the Ogg writer's quality options.
    ASSERT_TRUE (writeWith (ogg, file, source, 44100.0, 16, 5));

    auto r = importFile (file);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.error, 0);
    EXPECT_EQ (r.record->sampleRate, 44100.0);
    EXPECT_EQ (r.record->header.channels, 2);
    EXPECT_EQ (r.record->header.frameCount, 44100u);
    // Lossy coding shifts the peak of 0.5 slightly, so the gain is only checked near 2 and no
    // sample comparison is made.
    EXPECT_NEAR (r.record->normalizeGain, 2.0f, 0.3f);
    expectRangesAndPositions (*r.record);
}

TEST (SampleImport, Mp3ImportsThroughTheFrameworkReader)
{
    const juce::File lame ("/usr/bin/lame");
    // The test is skipped instead of failed when the encoder is absent at that path.
    if (! lame.existsAsFile())
        GTEST_SKIP() << "lame is not installed";

    auto wav = writeWav ("for-mp3.wav", testSignal (2, 44100, 44100.0, 0.5f), 44100.0, 16);
    auto mp3 = fixtureFolder().getChildFile ("tone.mp3");
    mp3.deleteFile();
    juce::ChildProcess encoder;
    ASSERT_TRUE (encoder.start (juce::StringArray { lame.getFullPathName(), "--quiet", "-b", "128",
                                                    wav.getFullPathName(), mp3.getFullPathName() }));
    // Waits at most 60 seconds; the existence check below catches a run that produced nothing.
    encoder.waitForProcessToFinish (60000);
    ASSERT_TRUE (mp3.existsAsFile());

    auto r = importFile (mp3);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.error, 0);
    EXPECT_EQ (r.record->sampleRate, 44100.0);
    EXPECT_EQ (r.record->header.channels, 2);
    // Decoded MP3 is stored at 24 bits.
    EXPECT_EQ (r.record->header.bitDepth, 24);
    // The encoder adds its own delay and padding around the second of audio.
    EXPECT_GE (r.record->header.frameCount, 44100u);
    // An MPEG-1 Layer III frame holds 1152 samples, so the added delay and padding must stay under
    // four frames.
    EXPECT_LT (r.record->header.frameCount, 44100u + 4 * 1152u);
    EXPECT_NEAR (r.record->normalizeGain, 2.0f, 0.3f);
    EXPECT_EQ (r.record->name, "tone.mp3");
}

TEST (SampleImport, ThirtySecondsImportWholeAndOneFrameMoreIsCut)
{
    // 240000 frames at 8000 Hz is exactly 30 seconds.
    const double rate = 8000.0;
    struct Case { int frames, error; };
    // The longer file still imports (ok is true) but reports error 2 and is cut to 240000 frames.
    for (auto c : { Case { 240000, 0 }, Case { 240001, 2 } })
    {
        juce::AudioBuffer<float> audio (1, c.frames);
        for (int i = 0; i < c.frames; ++i)
            audio.setSample (0, i, (float) ((i % 200) - 100) / 400.0f);
        auto r = importFile (writeWav ("long" + juce::String (c.frames) + ".wav", audio, rate, 16));

        EXPECT_TRUE (r.ok);
        EXPECT_EQ (r.error, c.error) << c.frames;
        EXPECT_EQ (r.record->header.frameCount, 240000u) << c.frames;
        EXPECT_EQ (r.record->endFrame, 240000);
        // The cut keeps the file's beginning.
        auto decoded = r.record->toAudioBuffer();
        // Frame 239999 is the last kept frame, and it matches the source at the same index.
        EXPECT_NEAR (decoded.getSample (0, 239999), audio.getSample (0, 239999), 1.0e-4f);
    }
}

TEST (SampleImport, SilenceGetsTheLargestNormaliseGain)
{
    juce::AudioBuffer<float> silence (2, 500);
    silence.clear();
    auto r = importFile (writeWav ("silence.wav", silence, 44100.0, 16));
    ASSERT_TRUE (r.ok);
    // With a peak of zero the gain is the cap of 1000, not infinity.
    EXPECT_FLOAT_EQ (r.record->normalizeGain, 1000.0f);
    // A silent file still counts as having audio.
    EXPECT_TRUE (r.record->hasAudio());
}

// Only the two channels a voice plays are stored, and they alone set the loudness correction; a
// file whose store would pass either budget figure by a byte is refused, at the figure it is not.
TEST (SampleImport, KeepsTwoChannelsAndRefusesWhatPassesTheBudget)
{
    auto audio = testSignal (6, 4000, 48000.0, 0.25f);
    for (int c = 2; c < 6; ++c)
        audio.applyGain (c, 0, 4000, 3.0f); // loud channels no voice plays
    auto file = writeWav ("six-channels.wav", audio, 48000.0, 24);

    auto whole = importFile (file);
    ASSERT_TRUE (whole.ok);
    EXPECT_EQ (whole.record->header.channels, 2);
    // A gain of 4 is 1/0.25, so channels 0 and 1 alone set the correction.
    EXPECT_NEAR (whole.record->normalizeGain, 4.0f, 0.01f);
    juce::AudioBuffer<float> firstTwo (2, 4000);
    for (int c = 0; c < 2; ++c)
        firstTwo.copyFrom (c, 0, audio, c, 0, 4000);
    // The stored channels are the file's first two, within 24-bit quantisation.
    EXPECT_LE (maxDifference (whole.record->toAudioBuffer(), firstTwo), 2.5f / 8388607.0f);

    // The payload size of the unlimited import is the size each budget case is measured against.
    const uint64_t bytes = whole.record->header.payloadBytes;
    struct Case { uint64_t fileBytes, storeBytesLeft; bool taken; };
    // The cases are: exactly equal is taken; one byte short on the file figure is refused; one
    // byte short on the store figure is refused; a zero file budget is refused.
    for (const auto& c : { Case { bytes, bytes, true }, Case { bytes - 1, bytes * 10, false },
                           Case { bytes * 10, bytes - 1, false }, Case { 0, bytes, false } })
    {
        SampleRecord record;
        int error = -1;
        StoreBudget budget;
        budget.fileBytes = c.fileBytes;
        budget.storeBytesLeft = c.storeBytesLeft;
        // Re-imports under id 5 with an explicit budget.
        EXPECT_EQ (record.importFile (juce::URL (file), error, false, 5, budget), c.taken) << c.fileBytes << " " << c.storeBytesLeft;
        EXPECT_EQ (error, c.taken ? 0 : SampleRecord::importOverBudget);
        EXPECT_EQ (record.hasAudio(), c.taken);
        // Name and source path are kept even when the audio is refused.
        EXPECT_EQ (record.name, "six-channels.wav");
        EXPECT_EQ (record.sourcePath, file.getFullPathName());
        if (! c.taken)
        {
            // A refusal leaves no payload and an empty frame range.
            EXPECT_EQ (record.header.payloadBytes, 0u);
            EXPECT_EQ (record.endFrame, 0);
        }
    }
}

TEST (SampleImport, UnreadableSourcesLeaveARecordWithoutAudio)
{
    auto corrupt = fixtureFolder().getChildFile ("corrupt.wav");
    std::vector<uint8_t> junk (4096);
    // A fixed seed makes the junk bytes the same on every run.
    juce::Random rng (1234);
    for (auto& byte : junk)
        byte = (uint8_t) rng.nextInt (256);
    corrupt.replaceWithData (junk.data(), junk.size());

    // A real WAV header whose data chunk is cut off before it starts.
    auto good = writeWav ("to-truncate.wav", testSignal (1, 100, 44100.0, 0.5f), 44100.0, 16);
    juce::MemoryBlock head;
    good.loadFileAsData (head);
    // Keeps only the first 20 bytes, so the header exists but the data chunk is gone.
    head.setSize (20);
    auto truncated = fixtureFolder().getChildFile ("truncated.wav");
    truncated.replaceWithData (head.getData(), head.getSize());

    struct Case { juce::URL url; juce::String name, path; };
    const Case cases[] = {
        { juce::URL (corrupt), "corrupt.wav", corrupt.getFullPathName() },
        { juce::URL (truncated), "truncated.wav", truncated.getFullPathName() },
        { juce::URL (fixtureFolder().getChildFile ("missing.wav")), "missing.wav",
          fixtureFolder().getChildFile ("missing.wav").getFullPathName() },
        // Stored paths never open network streams.
        { juce::URL ("http://127.0.0.1:9/kick.wav"), "kick.wav", "" },
    };
    for (const auto& c : cases)
    {
        SampleRecord record;
        // The frame range is preset so the test can see that a failed import resets it.
        record.startFrame = 5;
        record.endFrame = 50;
        int error = -1;
        EXPECT_FALSE (record.importFile (c.url, error, false, 77)) << c.name;
        // Every unreadable case reports error 1, whatever the cause.
        EXPECT_EQ (error, 1);
        EXPECT_FALSE (record.hasAudio());
        EXPECT_EQ (record.header.frameCount, 0u);
        EXPECT_EQ (record.header.payloadBytes, 0u);
        // On failure the rate falls back to 44100 and all positions are cleared.
        EXPECT_EQ (record.sampleRate, 44100.0);
        EXPECT_EQ (record.startFrame, 0);
        EXPECT_EQ (record.endFrame, 0);
        EXPECT_EQ (record.endPosition, SampleCodecPosition());
        EXPECT_EQ (record.name, c.name);
        EXPECT_EQ (record.sourcePath, c.path);
        // The id passed with newId false survives a failed import.
        EXPECT_EQ (record.id, 77);
        EXPECT_EQ (record.toAudioBuffer().getNumChannels(), 0);
    }
}

TEST (SampleImport, NameIsTheUrlSpellingOfTheFileName)
{
    auto file = writeWav ("snare hit.wav", testSignal (1, 64, 44100.0, 0.5f), 44100.0, 16);
    auto r = importFile (file);
    ASSERT_TRUE (r.ok);
    // The name takes the URL's encoding of the file name, so the space becomes %20, while
    // sourcePath keeps the plain path.
    EXPECT_EQ (r.record->name, "snare%20hit.wav");
    EXPECT_EQ (r.record->sourcePath, file.getFullPathName());
}

TEST (SampleImport, IdsGrowStrictlyWithinARunAndReimportsKeepTheGivenId)
{
    auto file = writeWav ("ids.wav", testSignal (1, 64, 44100.0, 0.5f), 44100.0, 16);
    auto a = importFile (file);
    auto b = importFile (file);
    const int64_t c = SampleRecord::newSampleId();
    const int64_t d = SampleRecord::newSampleId();
    EXPECT_GT (b.record->id, a.record->id);
    EXPECT_GT (c, b.record->id);
    EXPECT_EQ (d, c + 1); // the same millisecond, or the clock behind the counter
    // Ids are based on current milliseconds, so one made in this run is no older than a minute.
    EXPECT_GE (a.record->id, juce::Time::currentTimeMillis() - 60000);

    // With newId false the given id is kept exactly.
    auto again = importFile (file, false, 4242);
    EXPECT_EQ (again.record->id, 4242);
}

TEST (SampleImport, ReleasedRecordsPromiseNoPayloadBytes)
{
    auto r = importFile (writeWav ("release.wav", testSignal (2, 500, 44100.0, 0.5f), 44100.0, 16));
    r.record->auxValues.add (7);
    // releaseData drops the payload and auxValues but keeps the name, the end frame and the tag.
    r.record->releaseData();

    EXPECT_FALSE (r.record->hasAudio());
    EXPECT_EQ (r.record->header.payloadBytes, 0u);
    EXPECT_EQ (r.record->header.frameCount, 0u);
    EXPECT_TRUE (r.record->auxValues.isEmpty());
    EXPECT_EQ (r.record->name, "release.wav");
    EXPECT_EQ (r.record->endFrame, 500);
    EXPECT_EQ (r.record->header.tag, SampleCodecHeader::recordTag);
}

TEST (SampleImport, PayloadsFromOutsideAreCheckedBeforeUse)
{
    auto source = importFile (writeWav ("stored.wav", testSignal (2, 700, 44100.0, 0.9f), 44100.0, 24));
    ASSERT_TRUE (source.ok);

    // As a stream reader does it: header first, then the bytes into the prepared payload.
    struct Case { const char* what; void (*damage) (SampleCodecHeader&); bool allocated, accepted; };
    // The first two damaged cases still allocate but fail finishPayload. The channel count and the
    // huge length are refused already by preparePayload.
    const Case cases[] = {
        { "as written", [] (SampleCodecHeader&) {}, true, true },
        { "payload cut to a quarter", [] (SampleCodecHeader& h) { h.payloadBytes /= 4; }, true, false },
        { "more frames than the bytes hold", [] (SampleCodecHeader& h) { h.frameCount *= 3; }, true, false },
        { "40 channels", [] (SampleCodecHeader& h) { h.channels = 40; }, false, false },
        { "length no frames could fill", [] (SampleCodecHeader& h) { h.payloadBytes = 0xfffffff0u; }, false, false },
    };
    for (const auto& c : cases)
    {
        SampleRecord copy;
        copy.header = source.record->header;
        copy.sampleRate = source.record->sampleRate;
        c.damage (copy.header);
        copy.startFrame = 10;
        copy.endFrame = 600;
        // Returns a buffer the test fills with header.payloadBytes bytes, or null when the header
        // is refused before allocation.
        auto* bytes = copy.preparePayload();
        EXPECT_EQ (bytes != nullptr, c.allocated) << c.what;
        if (bytes != nullptr)
            std::memcpy (bytes, source.record->payload.get(),
                         juce::jmin (copy.header.payloadBytes, source.record->header.payloadBytes));

        EXPECT_EQ (copy.finishPayload(), c.accepted) << c.what;
        EXPECT_EQ (copy.hasAudio(), c.accepted) << c.what;
        if (c.accepted)
        {
            auto reader = copy.makeReader();
            // An accepted payload gets startPosition recomputed by seeking a fresh reader to frame
            // 10.
            EXPECT_EQ (copy.startPosition, SampleCodec::seek (reader, 10));
            // The accepted copy decodes bit-identically to the source.
            EXPECT_EQ (maxDifference (copy.toAudioBuffer(), source.record->toAudioBuffer()), 0.0f);
        }
        else
        {
            // A refused payload is cleared back to no bytes, no frames and a default start
            // position.
            EXPECT_EQ (copy.header.payloadBytes, 0u) << c.what;
            EXPECT_EQ (copy.header.frameCount, 0u) << c.what;
            EXPECT_EQ (copy.startPosition, SampleCodecPosition()) << c.what;
        }
    }
}
