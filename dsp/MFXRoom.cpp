#include "dsp/MFXRoom.h"

#include "RoomImpulseResponseData.h"
#include "dsp/EffectParameterState.h"
#include "dsp/DynamicAudioParameterFloat.h"

const char* const MFXRoom::roomNames[numRooms] = { "SMALL BOOTH", "LARGE BOOTH", "BRIGHT ROOM", "LARGE ROOM", "STUDIO" };

const ParameterDescriptor MFXRoom::parameterDescriptors[2] = {
    { 0, ParameterDescriptor::continuous, 0.0f, 1.0f, 0.5f, "Room Mix",    "%", nullptr, nullptr },
    { 1, ParameterDescriptor::continuous, 0.0f, 1.0f, 1.0f, "Room Stereo", "%", nullptr, nullptr },
};

// The one loader queue of the process; released with the last room, before JUCE shuts down.
// Its entries hold the five loads of every room made between two prepares and the engines
// retired by the convolutions, so it is sized well beyond a full mixer of rooms.
struct MFXRoom::SharedLoader
{
    juce::dsp::ConvolutionMessageQueue queue { 1024 };
};

MFXRoom::ImpulseResponseFile MFXRoom::roomImpulseResponse (int room) noexcept
{
    switch (room)
    {
        case 0: return { RoomData::SmallBooth_wav, (size_t) RoomData::SmallBooth_wavSize };
        case 1: return { RoomData::LargeBooth_wav, (size_t) RoomData::LargeBooth_wavSize };
        case 2: return { RoomData::BrightRoom_wav, (size_t) RoomData::BrightRoom_wavSize };
        case 3: return { RoomData::LargeRoom_wav, (size_t) RoomData::LargeRoom_wavSize };
        case 4: return { RoomData::Studio_wav, (size_t) RoomData::Studio_wavSize };
        default: return {};
    }
}

MFXRoom::MFXRoom()
{
    for (int r = 0; r < numRooms; ++r)
    {
        convolutions[r] = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { convolutionHeadSize }, loader->queue);
        const auto file = roomImpulseResponse (r);
        convolutions[r]->loadImpulseResponse (file.data, file.size, juce::dsp::Convolution::Stereo::yes,
                                              juce::dsp::Convolution::Trim::no, 0,
                                              juce::dsp::Convolution::Normalise::yes);
    }
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
    mixer.setWetMixProportion (0.5f);
}

MFXRoom::~MFXRoom() = default;

void MFXRoom::createParameters (InsertLocation location)
{
    for (int r = 0; r < 2; ++r)
    {
        const auto& row = parameterDescriptors[r];
        const float defaultValue = (r == 0 && location == insertOnBus) ? 1.0f : row.defaultValue;
        configureParameter (r, row.name, juce::NormalisableRange<float> (row.minValue, row.maxValue), defaultValue);
    }
}

void MFXRoom::saveState (juce::OutputStream& out)
{
    out.writeInt (stateVersion);
    saveParameterValues (*this, out);
    for (int i = 0; i < 9; ++i)
        out.writeFloat (0.0f);
    out.writeInt (getRoomType());
}

void MFXRoom::loadState (juce::InputStream& in)
{
    const int version = in.readInt();
    loadParameterValues (*this, in, MissingStateValue::zero);
    if (version == 1)
        if (auto* parameter = getParameter (1))
            parameter->setValueNotifyingHost (1.0f);

    in.skipNextBytes (36);
    setRoomType (in.readInt());
    width.reset (getParameterValue (1));
}

void MFXRoom::setRoomType (int room)
{
    requestedRoom.store (clampRoom (room));
}

void MFXRoom::prepare (double sampleRate, int blockSize)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, blockSize), 2 };
    convolutionBlockSize = juce::jmin ((int) spec.maximumBlockSize, headPartitionSize);
    // Runs every load still queued (on this thread) and installs each room's engine.
    for (auto& convolution : convolutions)
        convolution->prepare ({ sampleRate, (juce::uint32) convolutionBlockSize, 2 });

    // Starting from the current setting avoids a glide from the construction value.
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, getParameterValue (0)));
    mixer.prepare (spec);
    width.reset (getParameterValue (1));
    width.length = 256;
    preparedBlockSize = (int) spec.maximumBlockSize;
}

void MFXRoom::process (int numSamples, juce::AudioBuffer<float>& buffer, double)
{
    const int n = juce::jmin (numSamples, buffer.getNumSamples());
    if (buffer.getNumChannels() < 2 || n < 1 || preparedBlockSize < 1)
        return;

    juce::dsp::AudioBlock<float> whole (buffer.getArrayOfWritePointers(), 2, (size_t) n);
    // The mixer's dry store and the convolution engines hold one prepared block at most.
    for (int start = 0; start < n; start += preparedBlockSize)
        processChunk (whole.getSubBlock ((size_t) start, (size_t) juce::jmin (preparedBlockSize, n - start)));
}

void MFXRoom::processChunk (juce::dsp::AudioBlock<float> block)
{
    mixer.pushDrySamples (block);

    roomInUse = clampRoom (requestedRoom.load());
    for (size_t start = 0; start < block.getNumSamples(); start += (size_t) convolutionBlockSize)
    {
        auto part = block.getSubBlock (start, juce::jmin ((size_t) convolutionBlockSize, block.getNumSamples() - start));
        convolutions[roomInUse]->process (juce::dsp::ProcessContextReplacing<float> (part));
    }

    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, getParameterValue (0)));
    width.setTarget (getParameterValue (1), 256);

    float* left = block.getChannelPointer (0);
    float* right = block.getChannelPointer (1);
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const float w = 2.0f * width.next() - 1.0f;
        float l = left[i], r = right[i];
        if (w < 0.0f)
            std::swap (l, r);
        const float mid = (r + l) * 0.5f;
        const float side = 0.5f * std::abs (w) * (r - l);
        left[i] = (mid - side) * wetGain;
        right[i] = (side + mid) * wetGain;
    }

    mixer.mixWetSamples (block);
}

