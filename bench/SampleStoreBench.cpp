#include <benchmark/benchmark.h>

#include "processor/SampleRecord.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <random>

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

void BM_ImportWav30SecondsStereo48k (benchmark::State& state)
{
    auto file = juce::File::createTempFile (".wav");
    {
        const auto audio = drumLike (2, 48000 * 30);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    const juce::URL url (file);
    for (auto _ : state)
    {
        SampleRecord record;
        int error = 0;
        benchmark::DoNotOptimize (record.importFile (url, error, true, 0));
    }
    state.SetItemsProcessed (state.iterations() * 48000 * 30);
    file.deleteFile();
}
}

BENCHMARK (BM_DecodeForward)->ArgsProduct ({ { 1, 2 }, { 16, 24 } })->ArgNames ({ "channels", "bits" });
BENCHMARK (BM_DecodeBackward)->ArgsProduct ({ { 1, 2 }, { 16, 24 } })->ArgNames ({ "channels", "bits" });
BENCHMARK_CAPTURE (BM_DecodeBlocks, Forwards, true)->ArgsProduct ({ { 1, 2 }, { 16, 24 }, { 1, 0 } })->ArgNames ({ "channels", "bits", "wide" });
BENCHMARK_CAPTURE (BM_DecodeBlocks, Backwards, false)->ArgsProduct ({ { 1, 2 }, { 16, 24 }, { 1, 0 } })->ArgNames ({ "channels", "bits", "wide" });
BENCHMARK (BM_DecodeThirtyTwoVoices);
BENCHMARK (BM_Encode)->ArgsProduct ({ { 1, 2 }, { 16, 24 } })->ArgNames ({ "channels", "bits" });
BENCHMARK (BM_ImportWav30SecondsStereo48k)->Unit (benchmark::kMillisecond);
