#pragma once

#include "processor/FennickAudioProcessor.h"

#include <atomic>
#include <random>
#include <thread>

namespace tindrel::test
{
// Plays dense MIDI through the processor the way a host's audio thread does: under the callback
// lock, silent while processing is suspended.
class HostAudioThread
{
public:
    explicit HostAudioThread (FennickAudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (44100.0, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~HostAudioThread() { stop(); }

    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

    int blocksPlayed() const { return played.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2 * FennickAudioProcessor::numOutputBuses, blockSize);
        juce::MidiBuffer midi;
        std::minstd_rand random (7);
        while (running.load())
        {
            midi.clear();
            // Every key the imports give triggers to, several times a block, some as repeats
            // that steal voices.
            for (int k = 0; k < 12; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (int) (random() % 16), (juce::uint8) (1 + random() % 127)),
                               (int) (random() % blockSize));

            const juce::ScopedLock callback (processor.getCallbackLock());
            if (processor.isSuspended())
            {
                buffer.clear();
                continue;
            }
            processor.processBlock (buffer, midi);
            played.fetch_add (1);
        }
    }

    static constexpr int blockSize = 64;
    FennickAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> played { 0 };
    std::thread thread;
};
}
