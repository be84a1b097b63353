#pragma once

#include <atomic>
#include <memory>

#include <juce_dsp/juce_dsp.h>

#include "dsp/EffectDelegates.h"
#include "dsp/RampedValue.h"
#include "dsp/VQMixerEffect.h"

// The room insert ('room'): a stereo convolution ambience with five built-in impulse responses,
// a dry/wet mix and a stereo-width control on the wet signal. One convolution processor per
// room, each loaded once when the effect is made; the effect switches between them at block
// boundaries and a processor coming back into use continues from the state it had.
//
// Loading: every convolution of every room in the process shares one message queue and so one
// loader thread (each convolution would otherwise start its own). The responses are queued at
// construction on the message thread; prepare (message thread, processing suspended) runs
// whatever is still queued and installs the engines, so the audio thread never decodes,
// allocates or hands work to the queue.
//
// Threads: process on the audio thread; setRoomType and getRoomType on the message thread (the
// room index is one atomic); prepare, state and the rest on the message thread as VQMixerEffect
// says. The convolution's process takes one try-lock (a spin lock's compare-and-swap, never a
// wait) to look for a newly loaded engine.
class MFXRoom : public VQMixerEffect,
                public MFXRoomDelegate
{
public:
    static constexpr int numRooms = 5;
    static constexpr int stateVersion = 2;
    static constexpr int stateBytes = 52;
    static constexpr float wetGain = 3.0f;
    static const char* const roomNames[numRooms];

    // The convolutions partition each response in two, still without latency: the first this
    // many samples in blocks of at most headPartitionSize, the rest in blocks of this many
    // samples. That cuts the spectral products a long response needs at small host blocks
    // several times over; the price is that the rest's transform lands in one block every 2048
    // samples.
    static constexpr int convolutionHeadSize = 2048;
    // A zero-latency partition transforms a whole partition forwards and back on every call,
    // however few samples the call brings, so its size is the fixed cost of a call. Partitions of
    // the host's prepared size made a one-sample call cost as much as a 512-sample one.
    static constexpr int headPartitionSize = 64;
    static const ParameterDescriptor parameterDescriptors[2];

    // One room's impulse response: a complete WAV file (stereo integer PCM, 44100 Hz) embedded in
    // the program. A room outside 0..4 gives null and 0.
    struct ImpulseResponseFile
    {
        const void* data = nullptr;
        size_t size = 0;
    };
    static ImpulseResponseFile roomImpulseResponse (int room) noexcept;

    MFXRoom();
    ~MFXRoom() override;

    // Both rows linear; on a send bus the mix defaults to fully wet.
    void createParameters (InsertLocation location) override;
    int getNumParameters() const override { return 2; }

    // 52 bytes: int32 version 2, float32 mix, float32 stereo, nine reserved float32 (0), int32
    // room.
    void saveState (juce::OutputStream& out) override;
    // Version 1 states had no stereo control: it loads as 1. Broken values become defaults and a
    // room outside 0..4 is clamped into it.
    void loadState (juce::InputStream& in) override;

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) override;

    VQMixerEffectEditor* createEditor() override;

    // Message thread. Clamped to 0..4; the audio thread switches at its next block.
    void setRoomType (int room) override;
    int getRoomType() override { return requestedRoom.load(); }

private:
    struct SharedLoader;
    static int clampRoom (int room) noexcept { return juce::jlimit (0, numRooms - 1, room); }
    void processChunk (juce::dsp::AudioBlock<float> block);

    // Declared before the convolutions: the queue outlives them.
    juce::SharedResourcePointer<SharedLoader> loader;
    std::unique_ptr<juce::dsp::Convolution> convolutions[numRooms];
    int convolutionBlockSize = 0;
    juce::dsp::DryWetMixer<float> mixer { 0 };
    std::atomic<int> requestedRoom { 0 };
    int roomInUse = 0;
    RampedValue width { 1.0f };
    int preparedBlockSize = 0;
};
