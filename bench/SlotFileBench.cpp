/*
 * Builds a temporary folder once per process holding a slot file of 24 one-second stereo 24-bit
 * WAV takes, a copy of it with four extra bytes, and 30 MB of zeros, then times
 * SlotRecord::loadSlotFile on each file. The fixture lives in a function-local static, so
 * whichever benchmark first calls files() pays for building it, and its destructor removes the
 * folder at exit. Each run also checks that the load returns the verdict expected for its file.
 */
#include <benchmark/benchmark.h>

#include "processor/VQWaveformManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

// Opening a slot file into a slot, as the editor does: the file is read and checked whole into a
// scratch slot before the slot takes it. A sound file is measured against the same file with
// bytes after its end (read whole, then refused) and 30 MB of zeros (refused at its first word).
namespace
{
struct SlotFiles
{
    SlotFiles()
    {
        // The folder must exist before any take or slot file is written into it.
        folder.createDirectory();
        SlotRecord slot (0, nullptr, nullptr);
        for (int k = 0; k < 24; ++k)
        {
            const auto wave = folder.getChildFile ("take" + juce::String (k) + ".wav");
            juce::AudioBuffer<float> audio (2, 44100);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (c, i, 0.5f * std::sin (0.01f * (float) (i * (c + k + 1))) * std::exp (-0.0001f * (float) i));
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wave.createOutputStream().release(), 44100.0, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            // Destroying the writer closes the stream and completes the WAV file before importFile
            // reads it back.
            writer.reset();
            int error = 0;
            slot.samples.add (new SampleRecord())->importFile (juce::URL (wave), error, true, 0);
        }
        slot.saveSlotFile (sound, SlotPathAbsolute, true);
        juce::MemoryBlock bytes;
        sound.loadFileAsData (bytes);
        // Appending four bytes leaves a valid slot file followed by trailing data, which the load
        // is expected to report as damaged.
        bytes.append ("junk", 4);
        junk.replaceWithData (bytes.getData(), bytes.getSize());
        // 30u << 20 is 31,457,280 bytes, and the true flag zero-fills the block.
        zeros.replaceWithData (juce::MemoryBlock (30u << 20, true).getData(), 30u << 20);
    }

    ~SlotFiles() { folder.deleteRecursively(); }

    // A fresh name keeps leftovers from earlier runs from colliding with this run's files.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("slot-file-bench", {});
    juce::File sound = folder.getChildFile ("Kit.slot"), junk = folder.getChildFile ("Junk.slot"), zeros = folder.getChildFile ("Zeros.slot");
};

SlotFiles& files()
{
    static SlotFiles f;
    return f;
}

void openSlotFile (benchmark::State& state, const juce::File& file, SlotRecord::SlotFileLoad expected)
{
    // The same slot receives every load in the loop.
    SlotRecord slot (0, nullptr, nullptr);
    for (auto _ : state)
    {
        const auto result = slot.loadSlotFile (file, SlotPathAbsolute);
        // Any result other than the expected verdict marks the run as errored.
        if (result != expected)
            state.SkipWithError ("unexpected result");
        benchmark::DoNotOptimize (slot.samples.size());
    }
    // Reported in units of 1e6 bytes, so the zeros file shows as about 31.46.
    state.counters["MB"] = (double) file.getSize() / 1.0e6;
}
}

static void BM_OpenSlotFile (benchmark::State& state) { openSlotFile (state, files().sound, SlotRecord::SlotFileLoad::loaded); }
BENCHMARK (BM_OpenSlotFile)->Unit (benchmark::kMillisecond);

static void BM_OpenSlotFileWithBytesAfterItsEnd (benchmark::State& state) { openSlotFile (state, files().junk, SlotRecord::SlotFileLoad::damaged); }
BENCHMARK (BM_OpenSlotFileWithBytesAfterItsEnd)->Unit (benchmark::kMillisecond);

static void BM_OpenThirtyMegabytesOfZeros (benchmark::State& state) { openSlotFile (state, files().zeros, SlotRecord::SlotFileLoad::foreign); }
BENCHMARK (BM_OpenThirtyMegabytesOfZeros)->Unit (benchmark::kMicrosecond);
