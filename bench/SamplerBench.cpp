#include <benchmark/benchmark.h>

#include "processor/SampleRecord.h"
#include "processor/TriggerMap.h"
#include "processor/VQSampler.h"
#include "processor/VQWaveformManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace
{
constexpr float rate = 48000.0f;
constexpr int sampleSeconds = 20;

// A sampler on a store whose 15 slots each hold one stereo 24-bit sample of broadband noise,
// so the codec's blocks use nearly full widths, with one trigger per slot: pitch not 1 and, with
// extras, the filter and the gain, pitch and filter envelopes on.
struct SamplerRig
{
    // extras 0: neither filter nor envelopes; 1: filter and envelopes holding; 2: filter and
    // envelopes moving (gain, pitch and cutoff decaying through the whole run); 3: as 1, but the
    // gain decaying through the whole run, as on most drum hits.
    explicit SamplerRig (float pitch = 1.0595f, int extras = 1) : store (nullptr, &sampler)
    {
        store.init();
        juce::Random random (1);
        juce::AudioBuffer<float> audio (2, (int) rate * sampleSeconds);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < audio.getNumSamples(); ++j)
                audio.setSample (c, j, random.nextFloat() * 1.8f - 0.9f);

        SampleCodecHeader header;
        const auto payload = SampleCodec::encode (audio, 24, header);
        for (int s = 0; s < store.getNumSlots(); ++s)
        {
            auto* record = new SampleRecord();
            record->header = header;
            std::memcpy (record->preparePayload(), payload.get(), header.payloadBytes);
            record->sampleRate = rate;
            record->endFrame = audio.getNumSamples();
            record->finishPayload();
            store.getSlot (s)->samples.add (record);
        }

        sampler.setSampleProvider (&store, store.getNumSlots());
        map.init (store, nullptr);
        map.setSampleRate (rate);
        for (int s = 0; s < store.getNumSlots(); ++s)
        {
            TriggerRecord t;
            t.setDefaults (s, s, 36 + s);
            t.pitch = pitch;
            t.filterOn = extras ? 1 : 0;
            t.filterCutoff = 4000.0f;
            t.gainEnvelopeOn = t.pitchEnvelopeOn = t.filterEnvelopeOn = extras ? 1 : 0;
            t.gainHold = t.pitchHold = t.filterHold = 60.0f;
            if (extras == 2)
            {
                t.gainHold = t.pitchHold = t.filterHold = 0.0f;
                t.gainDecay = t.pitchDecay = t.filterDecay = 60.0f;
                t.pitchEnd = 0.8f;
                t.filterEnd = 300.0f;
            }
            if (extras == 3)
            {
                t.gainHold = 0.0f;
                t.gainDecay = 60.0f;
            }
            t.pitchStart = 0.9f;
            t.filterStart = 200.0f;
            map.addTrigger (t, false);
        }
    }

    void startNote (int note, int offset)
    {
        NoteStart ns;
        if (map.prepareNoteStart (note, 100, offset, rate, ns))
            sampler.startVoice (ns);
    }

    void startVoices (int count)
    {
        for (int v = 0; v < count; ++v)
            startNote (36 + v % 15, 0);
    }

    VQSampler sampler;
    VQWaveformManager store;
    TriggerMap map;
};

// Time per voice and output sample (shown as "voice-sample=56ns"); with no voices, per output
// sample.
void countVoiceSamples (benchmark::State& state, int voices, int blockSize)
{
    const double voiceSamples = (double) state.iterations() * blockSize * std::max (1, voices);
    state.counters["voice-sample"] = benchmark::Counter (voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void renderVoices (benchmark::State& state, int voices, int blockSize, float pitch, int extras = 1)
{
    SamplerRig rig (pitch, extras);
    rig.sampler.prepare (rate, blockSize);
    rig.startVoices (voices);

    // Restart before the samples run out, so every timed block renders all voices.
    const int64_t restartAfter = (int64_t) (rate * (sampleSeconds - 2) / (pitch * 1.1f));
    int64_t rendered = 0;
    for (auto _ : state)
    {
        rig.sampler.renderBlock (blockSize);
        rendered += blockSize;
        if (rendered > restartAfter)
        {
            state.PauseTiming();
            rig.sampler.prepare (rate, blockSize);
            rig.startVoices (voices);
            rendered = 0;
            state.ResumeTiming();
        }
    }
    // Seconds of audio per second of computing: 20 means 5 % of one core.
    state.counters["xRealtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
    countVoiceSamples (state, voices, blockSize);
}

void BM_SamplerRenderBlock (benchmark::State& state)
{
    renderVoices (state, (int) state.range (0), (int) state.range (1), 1.0595f);
}
BENCHMARK (BM_SamplerRenderBlock)
    ->ArgsProduct ({ { 0, 8, 16, 32 }, { 64, 512 } })
    ->ArgNames ({ "voices", "block" });

// The obvious alternative: JUCE's own Synthesiser with 32 SamplerVoices playing the same kind of
// noise from plain float buffers at its own pitch (16 sounds, each note on two MIDI channels).
struct JuceSynthRig
{
    static constexpr int seconds = 6;

    JuceSynthRig()
    {
        juce::Random random (1);
        juce::AudioBuffer<float> audio (2, (int) rate * seconds);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < audio.getNumSamples(); ++j)
                audio.setSample (c, j, random.nextFloat() * 1.8f - 0.9f);

        juce::MemoryBlock wavData;
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::MemoryOutputStream (wavData, false), rate, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (wavData, false), true));
        for (int s = 0; s < 16; ++s)
        {
            juce::BigInteger note;
            note.setBit (36 + s);
            synth.addSound (new juce::SamplerSound ("noise", *reader, note, 36 + s, 0.0, 0.0, seconds));
        }
        for (int v = 0; v < 32; ++v)
            synth.addVoice (new juce::SamplerVoice());
    }

    void start (double outputRate)
    {
        synth.allNotesOff (0, false);
        synth.setCurrentPlaybackSampleRate (outputRate);
        for (int v = 0; v < 32; ++v)
            synth.noteOn (1 + v / 16, 36 + v % 16, 0.8f);
    }

    juce::Synthesiser synth;
    juce::MidiBuffer noMidi;
};

// Per voice and output sample, 32 voices playing 48 kHz samples untransposed: without
// filter or envelopes (extras 0) and with the filter and all three envelopes, holding (extras 1),
// moving (extras 2) or with only the gain moving (extras 3), at 44.1, 48 and 96 kHz output, beside JUCE's Synthesiser rendering the same
// blocks in the same loop; "ratio" is the sampler's time over the Synthesiser's. With extras, the same sampler without
// them renders the same blocks in the loop too, and "over-plain" is the time with extras over
// the time without.
void BM_SamplerBesideJuceSynthesiser (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int extras = (int) state.range (1);
    const double outputRate = (double) state.range (2);

    // Both play the 48 kHz samples at the output rate without transposing.
    SamplerRig rig (1.0f, extras);
    std::unique_ptr<SamplerRig> plainRig (extras != 0 ? new SamplerRig (1.0f, 0) : nullptr);
    JuceSynthRig juceRig;
    juce::AudioBuffer<float> juceOut (2, blockSize);
    const auto restart = [&] {
        for (auto* r : { &rig, plainRig.get() })
        {
            if (r != nullptr)
            {
                r->sampler.prepare ((float) outputRate, blockSize);
                r->startVoices (32);
            }
        }
        juceRig.start (outputRate);
    };
    restart();

    using Clock = std::chrono::steady_clock;
    double ours = 0.0, theirs = 0.0, plain = 0.0;
    const int64_t restartAfter = (int64_t) (outputRate * (JuceSynthRig::seconds - 1));
    int64_t rendered = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        rig.sampler.renderBlock (blockSize);
        const auto t1 = Clock::now();
        juceOut.clear();
        juceRig.synth.renderNextBlock (juceOut, juceRig.noMidi, 0, blockSize);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::nano> (t1 - t0).count();
        theirs += std::chrono::duration<double, std::nano> (t2 - t1).count();
        benchmark::DoNotOptimize (juceOut.getReadPointer (0)[0]);
        if (plainRig != nullptr)
        {
            const auto t3 = Clock::now();
            plainRig->sampler.renderBlock (blockSize);
            plain += std::chrono::duration<double, std::nano> (Clock::now() - t3).count();
        }

        rendered += blockSize;
        if (rendered > restartAfter)
        {
            state.PauseTiming();
            restart();
            rendered = 0;
            state.ResumeTiming();
        }
    }
    const double voiceSamples = (double) state.iterations() * blockSize * 32;
    state.counters["tindrel-ns"] = ours / voiceSamples;
    state.counters["juce-ns"] = theirs / voiceSamples;
    state.counters["ratio"] = ours / std::max (theirs, 1.0);
    if (plainRig != nullptr)
        state.counters["over-plain"] = ours / std::max (plain, 1.0);
}
BENCHMARK (BM_SamplerBesideJuceSynthesiser)
    ->ArgsProduct ({ { 32, 128, 512 }, { 0, 1, 2, 3 }, { 44100, 96000 } })
    ->ArgNames ({ "block", "extras", "rate" });
// At the samples' own rate every voice steps exactly one frame per sample. Without extras it
// takes no interpolation; with them the pitch envelope's attack (from 0.9) leaves a fraction in
// the position, and the voices interpolate as at any other rate.
BENCHMARK (BM_SamplerBesideJuceSynthesiser)
    ->ArgsProduct ({ { 128 }, { 0, 1, 2, 3 }, { 48000 } })
    ->ArgNames ({ "block", "extras", "rate" });

// Pitch ratios from plain playback to a source rate four times and eight times the output's: the
// voice decodes every frame it passes, so its cost grows with the ratio.
void BM_SamplerRenderRatio (benchmark::State& state)
{
    renderVoices (state, 16, 512, (float) state.range (0) / 100.0f);
}
BENCHMARK (BM_SamplerRenderRatio)->Arg (100)->Arg (400)->Arg (435)->Arg (800)->ArgName ("ratioPercent");

// 128 note-ons in one 512-sample block: note starts, steals and the render that follows.
void BM_SamplerNoteBurst (benchmark::State& state)
{
    constexpr int blockSize = 512;
    SamplerRig rig;
    rig.sampler.prepare (rate, blockSize);
    for (auto _ : state)
    {
        for (int n = 0; n < 128; ++n)
            rig.startNote (36 + n % 15, (n * 4) % blockSize);
        rig.sampler.renderBlock (blockSize);
    }
    state.counters["xRealtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SamplerNoteBurst);
}
