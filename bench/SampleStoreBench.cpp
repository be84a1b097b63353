#include <benchmark/benchmark.h>

#include "processor/SampleRecord.h"
#include "support/HostileFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <random>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
// A second of decaying noise: block widths fall from full scale to near silence, as in a drum hit.
juce::AudioBuffer<float> drumLike (int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, noise (rng) * std::exp (-4.0f * (float) i / (float) frames));
    return b;
}

struct Encoded
{
    SampleCodecHeader header;
    std::unique_ptr<uint8_t[]> payload, table;

    Encoded (int channels, int bits, int frames)
    {
        payload = SampleCodec::encode (drumLike (channels, frames), bits, header);
        SampleCodecReader r (header, payload.get());
        table = SampleCodec::buildWidthTable (r);
    }

    SampleCodecReader reader() const { return SampleCodecReader (header, payload.get(), table.get()); }
};

constexpr int benchFrames = 48000;

void BM_DecodeForward (benchmark::State& state)
{
    const Encoded e ((int) state.range (0), (int) state.range (1), benchFrames);
    auto r = e.reader();
    float out[SampleCodec::maxChannels];
    for (auto _ : state)
    {
        for (int i = 0; i < benchFrames; ++i)
            SampleCodec::decodeNext (r, out);
        benchmark::DoNotOptimize (out[0]);
    }
    state.SetItemsProcessed (state.iterations() * benchFrames);
}

void BM_DecodeBackward (benchmark::State& state)
{
    const Encoded e ((int) state.range (0), (int) state.range (1), benchFrames);
    auto start = e.reader();
    auto end = SampleCodec::seek (start, benchFrames - 1);
    float out[SampleCodec::maxChannels];
    for (auto _ : state)
    {
        auto r = e.reader();
        r.setPosition (end);
        for (int i = 1; i < benchFrames; ++i)
            SampleCodec::decodePrevious (r, out);
        benchmark::DoNotOptimize (out[0]);
    }
    state.SetItemsProcessed (state.iterations() * (benchFrames - 1));
}

// Thirty-two voices each decoding their own sample one frame at a time, as the sampler does.
void BM_DecodeThirtyTwoVoices (benchmark::State& state)
{
    std::vector<std::unique_ptr<Encoded>> samples;
    std::vector<SampleCodecReader> voices;
    for (int v = 0; v < 32; ++v)
    {
        samples.push_back (std::make_unique<Encoded> (2, 24, benchFrames / 4 + v * 101));
        voices.push_back (samples.back()->reader());
    }
    float out[SampleCodec::maxChannels];
    constexpr int blockSize = 512;
    for (auto _ : state)
    {
        for (int n = 0; n < blockSize; ++n)
            for (auto& r : voices)
                SampleCodec::decodeNext (r, out);
        benchmark::DoNotOptimize (out[0]);
    }
    state.SetItemsProcessed (state.iterations() * blockSize * 32);
}

// Whole blocks at a time into a small buffer, as a voice fills its decode buffer; range 2 picks
// the 8-lane (1) or scalar (0) form of the value pass.
void BM_DecodeBlocks (benchmark::State& state, bool forwards)
{
    const int channels = (int) state.range (0);
    const Encoded e (channels, (int) state.range (1), benchFrames);
    const bool before = SampleCodec::useWideLanes (state.range (2) != 0);
    float store[SampleCodec::maxChannels][32];
    float* out[SampleCodec::maxChannels];
    for (int c = 0; c < SampleCodec::maxChannels; ++c)
        out[c] = store[c];

    auto start = e.reader();
    auto end = SampleCodec::seek (start, benchFrames - 1);
    for (auto _ : state)
    {
        auto r = e.reader();
        if (forwards)
        {
            for (int done = 0; done < benchFrames;)
                done += SampleCodec::decodeBlockNext (r, out, channels, 32);
        }
        else
        {
            r.setPosition (end);
            while (r.framePosition > 0)
                SampleCodec::decodeBlockPrevious (r, out, channels, 32);
        }
        benchmark::DoNotOptimize (store[0][0]);
    }
    SampleCodec::useWideLanes (before);
    state.SetItemsProcessed (state.iterations() * benchFrames);
}

// Calls of a few frames each, as a voice makes where its start or loop point falls inside a
// block: mostly the cost of a call that does not depend on how many frames it decodes.
void BM_DecodeShortRuns (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const int frames = (int) state.range (1);
    const Encoded e (channels, 24, benchFrames);
    float store[SampleCodec::maxChannels][32];
    float* out[SampleCodec::maxChannels];
    for (int c = 0; c < SampleCodec::maxChannels; ++c)
        out[c] = store[c];

    for (auto _ : state)
    {
        auto r = e.reader();
        for (int done = 0; done < benchFrames;)
            done += SampleCodec::decodeBlockNext (r, out, channels, frames);
        benchmark::DoNotOptimize (store[0][0]);
    }
    state.SetItemsProcessed (state.iterations() * benchFrames);
}

void BM_Encode (benchmark::State& state)
{
    const auto audio = drumLike ((int) state.range (0), benchFrames);
    for (auto _ : state)
    {
        SampleCodecHeader h;
        auto payload = SampleCodec::encode (audio, (int) state.range (1), h);
        benchmark::DoNotOptimize (payload.get());
    }
    state.SetItemsProcessed (state.iterations() * benchFrames);
}

// Imports the file once per iteration, as a drop does.
void importEachIteration (benchmark::State& state, const juce::File& file)
{
    const juce::URL url (file);
    for (auto _ : state)
    {
        SampleRecord record;
        int error = 0;
        if (! record.importFile (url, error, true, 0))
            state.SkipWithError ("import failed");
    }
}

// One stereo 48 kHz file of each format and length (1 or 30 seconds): WAV and AIFF are read in
// process, FLAC, Ogg Vorbis and MP3 by the decoder helper (a process started per file).
void BM_ImportFile (benchmark::State& state)
{
    static const char* formats[] = { "wav", "aiff", "flac", "ogg", "mp3" };
    const juce::String format = formats[state.range (0)];
    const int frames = 48000 * (int) state.range (1);
    const auto audio = drumLike (2, frames);
    const auto folder = juce::File::createTempFile ("import-bench");
    folder.createDirectory();
    const auto bytes = format == "mp3" ? tindrel::test::hostile::mp3 (audio, folder)
                                       : tindrel::test::hostile::encoded (format, audio, format == "ogg" ? 16 : 24);
    if (bytes.empty())
    {
        state.SkipWithError ("no encoder for this format");
        return;
    }
    const auto file = folder.getChildFile ("bench." + format);
    file.replaceWithData (bytes.data(), bytes.size());

    importEachIteration (state, file);
    state.SetItemsProcessed (state.iterations() * frames);
    folder.deleteRecursively();
}

// A stereo WAV file at each depth and rate through the import a drop runs (read, check,
// compress), with the time it takes per second of audio.
void BM_ImportWave (benchmark::State& state)
{
    const int bits = (int) state.range (0);
    const double rate = (double) state.range (1);
    const int seconds = (int) state.range (2);
    const auto folder = juce::File::createTempFile ("import-wave-bench");
    folder.createDirectory();
    const auto file = folder.getChildFile ("bench.wav");
    {
        const auto audio = drumLike (2, (int) rate * seconds);
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, bits, {}, 0));
        if (writer == nullptr)
        {
            state.SkipWithError ("no writer");
            return;
        }
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    importEachIteration (state, file);
    // Seconds of import per second of audio (shown with its unit, e.g. "1.2ms").
    state.counters["per_audio_second"] = benchmark::Counter ((double) state.iterations() * seconds,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    folder.deleteRecursively();
}

long peakResidentKilobytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The largest file the import limits accept (tindrel::test::hostile::writeWidestWave). The
// counters are the process's peak resident memory after the import and how far the import
// raised it; run this benchmark on its own (--benchmark_filter=ImportWidestFile), or an
// earlier benchmark's peak hides the import's.
void BM_ImportWidestFile (benchmark::State& state)
{
    const auto file = juce::File::createTempFile ("widest.wav");
    if (! tindrel::test::hostile::writeWidestWave (file))
    {
        state.SkipWithError ("no sparse file");
        return;
    }

    const long before = peakResidentKilobytes();
    uint32_t stored = 0;
    for (auto _ : state)
    {
        SampleRecord record;
        int error = 0;
        if (! record.importFile (juce::URL (file), error, true, 0))
            state.SkipWithError ("import failed");
        stored = record.header.payloadBytes;
    }
    const long after = peakResidentKilobytes();
    state.counters["peak_rss_MB"] = (double) after / 1024.0;
    state.counters["rss_growth_MB"] = (double) (after - before) / 1024.0;
    state.counters["store_MB"] = (double) stored / 1048576.0;
    file.deleteFile();
}
}

BENCHMARK (BM_DecodeForward)->ArgsProduct ({ { 1, 2 }, { 16, 24 } })->ArgNames ({ "channels", "bits" });
BENCHMARK (BM_DecodeBackward)->ArgsProduct ({ { 1, 2 }, { 16, 24 } })->ArgNames ({ "channels", "bits" });
BENCHMARK_CAPTURE (BM_DecodeBlocks, Forwards, true)->ArgsProduct ({ { 1, 2 }, { 16, 24 }, { 1, 0 } })->ArgNames ({ "channels", "bits", "wide" });
BENCHMARK_CAPTURE (BM_DecodeBlocks, Backwards, false)->ArgsProduct ({ { 1, 2 }, { 16, 24 }, { 1, 0 } })->ArgNames ({ "channels", "bits", "wide" });
BENCHMARK (BM_DecodeShortRuns)->ArgsProduct ({ { 1, 2 }, { 3, 8 } })->ArgNames ({ "channels", "frames" });
BENCHMARK (BM_DecodeThirtyTwoVoices);
BENCHMARK (BM_Encode)->ArgsProduct ({ { 1, 2 }, { 16, 24 } })->ArgNames ({ "channels", "bits" });
BENCHMARK (BM_ImportFile)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 1, 30 } })->ArgNames ({ "format", "seconds" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImportWave)->ArgsProduct ({ { 16, 24 }, { 44100, 96000 }, { 10 } })->ArgNames ({ "bits", "rate", "seconds" })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImportWave)->Args ({ 24, 48000, 30 })->ArgNames ({ "bits", "rate", "seconds" })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImportWidestFile)->Iterations (1)->Unit (benchmark::kMillisecond);
