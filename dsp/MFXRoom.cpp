/*
 * Turns five embedded WAV impulse responses into a stereo convolution room with a dry/wet mix and
 * a width control on the wet signal. preparedResponse decodes, resamples and normalises one room.
 * Responses transforms every room at one rate, and responsesAt shares one such set per rate among
 * all instances through a cache of weak pointers. prepare builds ten convolvers (five rooms, left
 * and right) that point into the shared set and keep it alive, or only resets them when the rate
 * is unchanged. process cuts each host block into chunks; each chunk stores the dry signal,
 * convolves in place with the requested room, reshapes width, applies the wet gain and lets the
 * mixer blend dry and wet.
 */
#include "dsp/MFXRoom.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "RoomImpulseResponseData.h"
#include "base/HostCalls.h"
#include "dsp/EffectParameterState.h"
#include "dsp/DynamicAudioParameterFloat.h"

const char* const MFXRoom::roomNames[numRooms] = { "SMALL BOOTH", "LARGE BOOTH", "BRIGHT ROOM", "LARGE ROOM", "STUDIO" };

const ParameterDescriptor MFXRoom::parameterDescriptors[2] = {
    { 0, ParameterDescriptor::continuous, 0.0f, 1.0f, 0.5f, "Room Mix",    "%", nullptr, nullptr },
    { 1, ParameterDescriptor::continuous, 0.0f, 1.0f, 1.0f, "Room Stereo", "%", nullptr, nullptr },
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
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
    mixer.setWetMixProportion (0.5f);
}

juce::AudioBuffer<float> MFXRoom::preparedResponse (int room, double sampleRate)
{
    const auto file = roomImpulseResponse (room);
    juce::AudioBuffer<float> response;
    double fileRate = sampleRate;
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (
        new juce::MemoryInputStream (file.data, file.size, false), true));
    // A response is used only if it decodes with a positive rate and between 1 and 1 << 20
    // (1048576) samples. Otherwise a one-sample unit impulse stands in, which convolves to a copy
    // of the input.
    if (reader != nullptr && reader->sampleRate > 0.0 && reader->lengthInSamples > 0 && reader->lengthInSamples <= (1 << 20))
    {
        // At most two channels are kept. A mono file gives one channel, which Responses then uses
        // for both sides; a file with more channels keeps its first two.
        response.setSize (juce::jlimit (1, 2, (int) reader->numChannels), (int) reader->lengthInSamples);
        reader->read (response.getArrayOfWritePointers(), response.getNumChannels(), 0, response.getNumSamples());
        fileRate = reader->sampleRate;
    }
    else
    {
        response.setSize (1, 1);
        response.setSample (0, 0, 1.0f);
    }

    if (fileRate != sampleRate && sampleRate > 0.0 && std::isfinite (sampleRate))
    {
        // Resampled as a stream through the framework's interpolating source, to the length the
        // response lasts at the new rate.
        const double ratio = fileRate / sampleRate;
        // Example: a 44100 Hz file of 44100 samples prepared at 48000 Hz gives ratio 0.91875 and
        // length 44100 / 0.91875 = 48000, still one second.
        const int length = juce::roundToInt (juce::jmax (1.0, response.getNumSamples() / ratio));
        juce::MemoryAudioSource source (response, false);
        juce::ResamplingAudioSource resampler (&source, false, response.getNumChannels());
        resampler.setResamplingRatio (ratio);
        resampler.prepareToPlay (length, fileRate);
        juce::AudioBuffer<float> resampled (response.getNumChannels(), length);
        resampler.getNextAudioBlock ({ &resampled, 0, length });
        response = std::move (resampled);
    }

    // The louder channel's energy to 1/64, so that rooms and rates sound equally loud.
    float loudest = 0.0f;
    for (int c = 0; c < response.getNumChannels(); ++c)
    {
        float energy = 0.0f;
        for (int i = 0; i < response.getNumSamples(); ++i)
            energy += response.getSample (c, i) * response.getSample (c, i);
        loudest = juce::jmax (loudest, energy);
    }
    // Gain 0.125 / sqrt(E) scales the energy E to 1/64. With E = 4 the gain is 0.0625, and 4 ×
    // 0.00390625 = 0.015625. A response with almost no energy is left unscaled rather than divided
    // by nearly zero.
    if (loudest >= 1e-8f)
        response.applyGain (0.125f / std::sqrt (loudest));
    return response;
}

struct MFXRoom::Responses
{
    explicit Responses (double sampleRate)
    {
        for (int r = 0; r < numRooms; ++r)
        {
            const auto samples = preparedResponse (r, sampleRate);
            for (int c = 0; c < 2; ++c)
                channels[r][c].emplace (samples.getReadPointer (juce::jmin (c, samples.getNumChannels() - 1)),
                                        samples.getNumSamples(), head, std::initializer_list<const RealTransform*> { &middle, &tail });
        }
    }

    // Declared before the responses, which use them.
    RealTransform head { 2 * headPartitionSize };
    RealTransform middle { 2 * middlePartitionSize };
    RealTransform tail { 2 * convolutionHeadSize };
    std::optional<ConvolutionResponse> channels[numRooms][2];
};

std::shared_ptr<const MFXRoom::Responses> MFXRoom::responsesAt (double sampleRate)
{
    // Held while a rate's responses are made, so that rooms prepared at once on two threads
    // make them once. Never taken on the audio thread.
    static std::mutex lock;
    static std::vector<std::pair<double, std::weak_ptr<const Responses>>> made;

    const std::lock_guard<std::mutex> hold (lock);
    made.erase (std::remove_if (made.begin(), made.end(), [] (const auto& entry) { return entry.second.expired(); }), made.end());
    for (const auto& [rate, responses] : made)
        if (rate == sampleRate)
            if (auto kept = responses.lock())
                return kept;

    // Built while the lock is held, so a second caller at the same rate waits and then finds this
    // set instead of building its own. Rates must match exactly to be shared.
    auto responses = std::make_shared<const Responses> (sampleRate);
    made.emplace_back (sampleRate, responses);
    return responses;
}

MFXRoom::~MFXRoom() = default;

void MFXRoom::createParameters (InsertLocation location)
{
    for (int r = 0; r < 2; ++r)
    {
        const auto& row = parameterDescriptors[r];
        // On a send bus the mix defaults to 1, fully wet. Elsewhere each row takes its descriptor
        // default: 0.5 for mix and 1 for stereo.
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
    // A version 1 state predates the stereo control, so whatever was read for that row is replaced
    // by 1, full width.
    if (version == 1)
        if (auto* parameter = getParameter (1))
            hostcalls::setValue (*parameter, 1.0f);

    in.skipNextBytes (36);
    setRoomType (in.readInt());
    // The ramp jumps to the loaded width, so the first block after a load does not glide from the
    // old setting.
    width.reset (getParameterValue (1));
}

void MFXRoom::setRoomType (int room)
{
    requestedRoom.store (clampRoom (room));
}

void MFXRoom::prepare (double sampleRate, int blockSize)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, blockSize), 2 };
    // Convolvers are rebuilt only for a new rate or before the first prepare. Otherwise each one's
    // history is cleared and the responses and transforms are kept.
    if (sampleRate != convolverRate || convolvers[0][0] == nullptr)
    {
        const auto responses = responsesAt (sampleRate);
        for (int r = 0; r < numRooms; ++r)
            for (int c = 0; c < 2; ++c)
                // Each convolver shares the whole set, transforms included, through its response.
                convolvers[r][c] = std::make_unique<PartitionedConvolver> (
                    std::shared_ptr<const ConvolutionResponse> (responses, &*responses->channels[r][c]));
        convolverRate = sampleRate;
    }
    else
    {
        for (auto& room : convolvers)
            for (auto& convolver : room)
                convolver->reset();
    }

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

    // Example: with a prepared size of 512 and n = 1200, the loop below runs chunks of 512, 512
    // and 176 samples.
    juce::dsp::AudioBlock<float> whole (buffer.getArrayOfWritePointers(), 2, (size_t) n);
    // The mixer's dry store holds one prepared block at most.
    for (int start = 0; start < n; start += preparedBlockSize)
        processChunk (whole.getSubBlock ((size_t) start, (size_t) juce::jmin (preparedBlockSize, n - start)));
}

void MFXRoom::processChunk (juce::dsp::AudioBlock<float> block)
{
    // The dry copy must be taken before the convolvers overwrite the block in place.
    mixer.pushDrySamples (block);

    // The room is read once per chunk, so a change from the message thread takes effect at a chunk
    // boundary. Rooms not in use keep their convolver state untouched.
    roomInUse = clampRoom (requestedRoom.load());
    for (int c = 0; c < 2; ++c)
        convolvers[roomInUse][c]->process (block.getChannelPointer ((size_t) c), block.getChannelPointer ((size_t) c), (int) block.getNumSamples());

    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, getParameterValue (0)));
    width.setTarget (getParameterValue (1), 256);

    float* left = block.getChannelPointer (0);
    float* right = block.getChannelPointer (1);
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        // Width 1 gives w = 1 and side = (r - l) / 2, so left = l and right = r, unchanged. Width
        // 0.5 gives w = 0, so both sides carry the mid signal. Width 0 gives w = -1, which swaps
        // left and right at full width.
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

