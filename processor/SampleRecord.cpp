/*
 * SampleRecord keeps one sample in codec form (header, payload and width table) together with its
 * rate, normalising gain, start and end frames and the reader positions seeked to them. Audio
 * enters through store, reached from both takeAudio overloads and importFile: it encodes with
 * encodeFrom while measuring the peak, then finishPayload checks the payload with buildWidthTable
 * and updatePositions seeks the start and end positions. A payload read byte for byte goes through
 * preparePayload, is filled by the caller, then passes through finishPayload. Any failure drops
 * the audio to frameCount 0, and makeReader hands voices readers over the shared payload and
 * table.
 */
#include "processor/SampleRecord.h"

#include "processor/AudioImport.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace
{
// The last id handed out, shared by every thread that creates records.
std::atomic<int64_t> nextSampleId { 0 };
}

SampleRecord::SampleRecord()
{
    header.tag = SampleCodecHeader::recordTag;
}

SampleRecord::~SampleRecord()
{
    reset();
}

int64_t SampleRecord::newSampleId()
{
    // Ids follow the clock but strictly increase: with last 1000 and now 1000, next is 1001. A
    // failed exchange reloads last and retries.
    const int64_t now = juce::Time::currentTimeMillis();
    int64_t last = nextSampleId.load();
    int64_t next;
    do
        next = now > last ? now : last + 1;
    while (! nextSampleId.compare_exchange_weak (last, next));
    return next;
}

// Name, path, rate, frames and aux values survive; only the encoded audio goes.
void SampleRecord::dropAudio() noexcept
{
    payload.reset();
    widthTable.reset();
    header.frameCount = 0;
    header.payloadBytes = 0;
}

void SampleRecord::releaseData()
{
    dropAudio();
    // clearQuick keeps the aux storage; reset follows it with clear to free it.
    auxValues.clearQuick();
}

void SampleRecord::reset()
{
    releaseData();
    auxValues.clear();
    name = {};
    sourcePath = {};
}

SampleCodecReader SampleRecord::makeReader() const noexcept
{
    return SampleCodecReader (header, payload.get(), widthTable.get());
}

uint8_t* SampleRecord::preparePayload()
{
    payload.reset();
    widthTable.reset();
    // The header must already be filled in; a length beyond what the widest encoding could need is
    // refused before any allocation. On refusal the old payload and table are already gone.
    if (! header.isUsable() || header.payloadBytes > SampleCodec::largestPayload (header))
        return nullptr;
    payload = SampleCodec::allocatePayload (header.payloadBytes);
    return payload.get();
}

double SampleRecord::largestValueFor (float gain) noexcept
{
    // The gain is the double 1 / peak rounded to a float, half a unit in its last place at most;
    // twice that keeps the peak inside.
    if (! (gain > 1.0f))
        return SampleCodec::maxSampleMagnitude;
    // Gain 2.0 (peak 0.5) gives 0.5 * (1 + 2^-23), about 0.50000006. A gain of 1 or less, or NaN,
    // admits the full range.
    return 1.0 / (double) gain * (1.0 + std::ldexp (1.0, -23));
}

bool SampleRecord::importStoresRate (double rate, uint32_t frames) noexcept
{
    // A rate below minRate passes only as a whole number of at least 1; every rate must stay
    // within maxRate and its frame limit.
    const bool whole = rate >= 1.0 && rate == std::floor (rate);
    if (! (rate <= AudioImport::maxRate && (rate >= AudioImport::minRate || whole)))
        return false;
    return (int64_t) frames <= AudioImport::maxFramesAt (rate);
}

bool SampleRecord::finishPayload()
{
    widthTable.reset();
    SampleCodecReader reader (header, payload.get());
    // An unsupported rate leaves the table null, so the audio is dropped below.
    if (importStoresRate (sampleRate, header.frameCount))
        widthTable = SampleCodec::buildWidthTable (reader, largestValueFor (normalizeGain));
    if (widthTable == nullptr)
        dropAudio();
    // Run on failure too, so stale positions are cleared.
    updatePositions();
    return hasAudio();
}

void SampleRecord::updatePositions()
{
    startPosition = {};
    endPosition = {};
    if (! hasAudio())
        return;

    auto reader = makeReader();
    startPosition = SampleCodec::seek (reader, startFrame);
    // seek clamps, so endFrame equal to the frame count lands on the last frame.
    endPosition = SampleCodec::seek (reader, endFrame);
}

juce::AudioBuffer<float> SampleRecord::toAudioBuffer() const
{
    if (! hasAudio())
        return {};

    const int numChannels = header.channels;
    const int numFrames = (int) header.frameCount;
    juce::AudioBuffer<float> out (numChannels, numFrames);
    auto reader = makeReader();
    float frame[SampleCodec::maxChannels];
    // The loop stops at numFrames, before decodeNext would wrap to frame 0.
    for (int i = 0; i < numFrames; ++i)
    {
        SampleCodec::decodeNext (reader, frame);
        for (int c = 0; c < numChannels; ++c)
            out.setSample (c, i, frame[c]);
    }
    return out;
}

SampleCodec::EncodeStatus SampleRecord::store (const SampleCodec::FrameSource& source, int channels, int frames,
                                               double rate, int bitsPerSample, uint64_t maxPayloadBytes)
{
    releaseData();

    // The encoder reads every frame; the peak is taken on the way. Written so that a NaN never
    // becomes the peak.
    float peak = 0.0f;
    // Wraps the source to track the peak; abs of NaN never compares greater, so NaN cannot become
    // the peak.
    const SampleCodec::FrameSource measured = [&] (int first, int count, float* const* dest)
    {
        if (! source (first, count, dest))
            return false;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                if (std::abs (dest[c][i]) > peak)
                    peak = std::abs (dest[c][i]);
        return true;
    };

    SampleCodec::EncodeStatus status;
    payload = SampleCodec::encodeFrom (measured, channels, frames, juce::jlimit (16, 24, bitsPerSample), header,
                                       maxPayloadBytes, status);
    sampleRate = rate;
    // The peak is held to 0.001..1, so the gain runs from 1 to 1000: peak 0.25 gives 4, silence
    // gives 1000.
    normalizeGain = (float) (1.0 / juce::jmin (1.0, juce::jmax ((double) peak, 0.001)));
    startFrame = 0;
    // Set before finishPayload, whose updatePositions seeks these frames.
    endFrame = (int32_t) frames;
    if (status != SampleCodec::EncodeStatus::done)
    {
        dropAudio();
        updatePositions();
        return status;
    }
    return finishPayload() ? status : SampleCodec::EncodeStatus::invalid;
}

bool SampleRecord::takeAudio (const AudioImport::Decoded& decoded)
{
    const auto& audio = decoded.audio;
    const auto status = store (SampleCodec::framesOf (audio), audio.getNumChannels(), audio.getNumSamples(), decoded.sampleRate,
                               decoded.bitsPerSample, std::numeric_limits<uint64_t>::max());
    // This overload reports memory failure by throwing rather than by status.
    if (status == SampleCodec::EncodeStatus::outOfMemory)
        throw std::bad_alloc();
    return status == SampleCodec::EncodeStatus::done;
}

SampleCodec::EncodeStatus SampleRecord::takeAudio (AudioImport::Source& source, uint64_t maxPayloadBytes)
{
    return store ([&source] (int first, int count, float* const* dest) { return source.read (first, count, dest); },
                  source.channels, source.frames, source.sampleRate, source.bitsPerSample, maxPayloadBytes);
}

bool SampleRecord::importFile (const juce::URL& source, int& error, bool assignNewId, int64_t givenId,
                               const StoreBudget& budget, const LoadLimit* limit)
{
    error = 0;
    // The id is assigned even when the import then fails.
    id = assignNewId ? newSampleId() : givenId;
    sourcePath = {};
    name = {};
    releaseData();

    // Stored paths come from states and slot files that users pass around: only a local file
    // is ever opened, never a network stream.
    const bool isLocal = source.isLocalFile();
    const juce::String fileName = source.getFileName();
    const juce::String localPath = isLocal ? source.getLocalFile().getFullPathName() : juce::String();

    int failure = importUnreadable;
    try
    {
        // A non-local URL opens nothing and ends as importUnreadable.
        if (auto audio = isLocal ? AudioImport::openFile (source.getLocalFile(), limit) : nullptr)
        {
            const auto status = takeAudio (*audio, budget.limit());
            if (status == SampleCodec::EncodeStatus::done)
            {
                // A shortened file still succeeds, with its error code set.
                error = audio->shortened ? importShortened : 0;
                name = fileName;
                sourcePath = localPath;
                return true;
            }
            if (status == SampleCodec::EncodeStatus::overBudget)
                failure = importOverBudget;
        }
    }
    catch (const std::bad_alloc&)
    {
    }
    // Any status but done or overBudget, or a bad_alloc, ends here as importUnreadable; name and
    // path are kept so the failed file can still be named.
    releaseData();

    error = failure;
    sampleRate = 44100.0;
    startFrame = 0;
    endFrame = 0;
    startPosition = {};
    endPosition = {};
    name = fileName;
    sourcePath = localPath;
    return false;
}
