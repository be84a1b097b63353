#pragma once

#include <atomic>
#include <memory>

#include <juce_dsp/juce_dsp.h>

#include "dsp/EffectDelegates.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/RampedValue.h"
#include "dsp/VQMixerEffect.h"

// The room insert ('room'): a stereo convolution ambience with five built-in impulse responses,
// a dry/wet mix and a stereo-width control on the wet signal. One pair of convolvers (left,
// right) per room; the effect switches between them at block boundaries and a room coming back
// into use continues from the state it had.
//
// The responses are decoded, resampled to the processing rate, normalised and transformed in
// prepare (once per rate for the whole process), which also builds the convolvers: the audio
// thread only convolves, and the convolvers neither allocate, lock nor wait
// (PartitionedConvolver.h).
//
// Threads: process on the audio thread; setRoomType and getRoomType on the message thread (the
// room index is one atomic); prepare, state and the rest on the message thread with processing
// suspended, as VQMixerEffect says.
class MFXRoom : public VQMixerEffect,
                public MFXRoomDelegate
{
public:
    static constexpr int numRooms = 5;
    static constexpr int stateVersion = 2;
    static constexpr int stateBytes = 52;
    static constexpr float wetGain = 3.0f;
    static const char* const roomNames[numRooms];

    // The convolutions partition each response in three, still without latency: the first
    // middlePartitionSize samples in partitions of headPartitionSize, the rest of the first
    // convolutionHeadSize samples in partitions of middlePartitionSize, the rest in partitions of
    // convolutionHeadSize. Larger partitions further in cut the spectral products a long
    // response needs at small host blocks several times over; the price is that their
    // transforms land in one block every 512 and every 2048 samples.
    static constexpr int convolutionHeadSize = 2048;
    static constexpr int middlePartitionSize = 512;
    // A zero-latency partition transforms a whole partition forwards and back on every call,
    // however few samples the call brings, so its size is the fixed cost of a call. No partition
    // follows the host's block size, so the transform sizes are the same three at every rate and
    // block size.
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
    static int clampRoom (int room) noexcept { return juce::jlimit (0, numRooms - 1, room); }
    // A room's response as it is convolved at this rate: decoded, resampled from the file's rate
    // and normalised (the louder channel's energy to 1/64), one or two channels. A file that does
    // not decode gives a unit impulse. Any thread but the audio thread.
    static juce::AudioBuffer<float> preparedResponse (int room, double sampleRate);
    // Every room's transformed responses at one rate, made once for all the rooms of the process
    // that run at that rate, and freed with the last of them (their convolvers keep them alive).
    struct Responses;
    static std::shared_ptr<const Responses> responsesAt (double sampleRate);
    void processChunk (juce::dsp::AudioBlock<float> block);

    std::unique_ptr<PartitionedConvolver> convolvers[numRooms][2];
    double convolverRate = 0.0;
    juce::dsp::DryWetMixer<float> mixer { 0 };
    std::atomic<int> requestedRoom { 0 };
    int roomInUse = 0;
    RampedValue width { 1.0f };
    int preparedBlockSize = 0;
};
