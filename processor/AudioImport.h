#pragma once

#include "base/CheckedFile.h"
#include "processor/LoadLimit.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

// Turns an audio file's bytes into float audio for the sample store, treating every file as
// hostile. The content picks the reader, never the name: WAV and AIFF are read here by parsers
// that check every size and count against the file's length; FLAC, Ogg Vorbis and MP3 go to
// third-party decoders that no check in front can make safe, so they run in a short-lived helper
// process shipped beside the plug-in ("tindrel-decoder"), under CPU, memory and wall-clock limits,
// and send their PCM back over a pipe. A helper that crashes, hangs or sends anything but the
// promised audio is a failed import, never a failed host.
//
// Threads: message thread or the state loader's thread; never the audio thread (it allocates,
// reads files and may wait up to AudioImport::helperTimeoutMs for the helper).
namespace AudioImport
{
enum class Kind
{
    unknown,
    wav,
    aiff,
    flac,
    oggVorbis,
    mp3
};

// The sane ranges every header is checked against before anything is decoded.
constexpr int maxChannels = 32;
// Voices play at most two channels, so only the first two of a file are ever decoded and kept.
constexpr int keptChannels = 2;
constexpr double minRate = 1000.0;
constexpr double maxRate = 768000.0;
constexpr double maxSeconds = 30.0;

// What an audio file may be: a 32-bit RIFF or AIFF size describes no more, and a drum sample is
// seconds long. Users keep sample libraries behind symlinks, so a final link is followed.
constexpr FileRules fileRules { (juce::int64) 1 << 32, true };

// The most the helper gets (wall clock) to decode one file; its CPU time is limited alike.
constexpr int helperTimeoutMs = 10000;
// What a file's own size earns it: a second, and another for every helperBytesPerSecond, up to
// helperTimeoutMs. A header may promise 30 seconds of audio over bytes that hold none; the bytes
// are what the decoder really has to get through, and the framework's decoders read several
// times this many compressed bytes per second of CPU (a 30-second stereo FLAC is a few megabytes).
constexpr int64_t helperBytesPerSecond = (int64_t) 4 << 20;
int helperAllowanceMs (int64_t fileBytes) noexcept;
// Name of the helper executable, installed beside the plug-in's shared object.
constexpr const char* helperName = "tindrel-decoder";

struct Decoded
{
    juce::AudioBuffer<float> audio; // at most keptChannels
    double sampleRate = 0.0;
    int bitsPerSample = 0;   // of the source; the store clamps it to 16..24
    int sourceChannels = 0;  // the file's own channel count
    bool shortened = false;  // cut to the first maxSeconds
};

// A file's audio, handed out a run of frames at a time, so that the store can be made without
// the whole file in memory as floats: WAV and AIFF are read straight from the file, the helper's
// formats from the reply it sent (which holds only the kept channels).
class Source
{
public:
    virtual ~Source() = default;

    // Frames first .. first+count-1 of the kept channels into dest[c][0..count); false when the
    // file no longer delivers them (it changed or was cut while being read).
    virtual bool read (int first, int count, float* const* dest) = 0;

    double sampleRate = 0.0;
    int bitsPerSample = 0;  // of the source; the store clamps it to 16..24
    int channels = 0;       // kept: at most keptChannels
    int sourceChannels = 0; // the file's own channel count
    int frames = 0;         // after the cut to maxSeconds
    bool shortened = false; // cut to the first maxSeconds
};

// The largest frame count a file at this rate may bring in (the 30-second cut).
int64_t maxFramesAt (double rate) noexcept;

// What the bytes are, judged by content only: magic bytes, then headers that must parse and agree
// (MP3 only when several consecutive frame headers agree). A header outside the sane ranges makes
// the file unknown.
Kind identify (juce::InputStream& in);

// Decodes the kept channels of WAV and AIFF in this process. False for every other kind and for
// any file that fails a check; `out` is then left empty.
bool decodeInProcess (juce::InputStream& in, Kind kind, Decoded& out);

// The whole import of a local file: opened once and checked (fileRules), identified, then read
// here or decoded in the helper, which is handed the same descriptor and the file's allowance
// (helperAllowanceMs). Null when the file cannot be imported for whatever reason, and at once,
// without touching the file, when `limit` says stop; a WAV or AIFF source stops delivering when
// `limit` says stop while it is read.
std::unique_ptr<Source> openFile (const juce::File& file, const LoadLimit* limit = nullptr);

// Where the helper is looked for: beside the module (plug-in or executable) this code lives in.
juce::File helperExecutable();

// Runs `helper` on a FLAC, Ogg Vorbis or MP3 file and takes its reply. The file reaches the helper
// as its standard input: `source` is the descriptor the caller opened and checked, so the helper
// never opens a path of its own that could have changed since. The helper is told to limit its CPU
// time to timeoutMs (whole seconds, at least one). False when the helper is missing, crashes,
// exits with an error, sends anything but an exact reply, has not finished within timeoutMs, or
// `limit` says stop while it runs (it is then killed within a few milliseconds). The helper is
// always reaped before this returns.
bool decodeInHelper (const juce::File& helper, int source, Kind kind, Decoded& out, int timeoutMs,
                     const LoadLimit* limit = nullptr);

// The CPU seconds the helper allows itself when asked for `requested`: one to helperTimeoutMs.
int helperCpuSeconds (const char* requested) noexcept;

//==============================================================================
// The helper's answer on its standard output, little-endian: the 8 bytes "TDECpcm1", int32
// channels, int32 bits per sample, float64 rate, int64 frames, uint8 shortened, 7 zero bytes;
// then frames x channels float32, interleaved. Exactly that, then end of stream.
constexpr int replyHeaderBytes = 40;

// Reads a reply as it arrives in pieces, trusting none of it: the header is checked against the
// sane ranges and the 30-second cut, memory grows only with the bytes that really arrive and
// holds only the kept channels, and more or fewer bytes than promised make the reply invalid.
class ReplyParser
{
public:
    // False once the reply is known to be invalid; feeding more changes nothing then.
    bool feed (const void* data, size_t size);
    // True when a valid header and exactly the promised audio arrived.
    bool isComplete() const noexcept;
    // Moves the audio out of a complete reply.
    bool take (Decoded& out);

private:
    uint8_t header[replyHeaderBytes] {};
    size_t headerFill = 0;
    std::vector<float> kept[keptChannels]; // the kept channels' values as they arrived
    uint8_t partial[4] {};                 // a value cut between two pieces
    size_t partialFill = 0;
    Decoded decoded;
    int numChannels = 0;
    int64_t valuesExpected = 0, valuesReceived = 0;
    bool failed = false, headerDone = false;

    bool parseHeader();
};

// Writes the reply header; the helper's side of ReplyParser.
void writeReplyHeader (uint8_t* dest, int channels, int bitsPerSample, double rate, int64_t frames, bool shortened);
}
