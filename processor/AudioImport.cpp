#include "processor/AudioImport.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if JUCE_BIG_ENDIAN
 #error "The helper's reply is read as little-endian memory"
#endif

namespace
{
using AudioImport::Kind;

bool readAt (juce::InputStream& in, int64_t pos, void* dest, int bytes)
{
    return pos >= 0 && in.setPosition (pos) && in.read (dest, bytes) == bytes;
}

uint32_t le32 (const uint8_t* p) noexcept { return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24; }
uint16_t le16 (const uint8_t* p) noexcept { return (uint16_t) (p[0] | p[1] << 8); }
uint32_t be32 (const uint8_t* p) noexcept { return (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | (uint32_t) p[3]; }
uint16_t be16 (const uint8_t* p) noexcept { return (uint16_t) (p[0] << 8 | p[1]); }

bool sameTag (const uint8_t* p, const char* tag) noexcept { return std::memcmp (p, tag, 4) == 0; }

bool saneFormat (int channels, double rate) noexcept
{
    return channels >= 1 && channels <= AudioImport::maxChannels
        && rate >= AudioImport::minRate && rate <= AudioImport::maxRate;
}

//==============================================================================
// Where the sample data of a WAV or AIFF file lies and how to read it.
struct PcmLayout
{
    enum class Encoding { unsignedInt, signedInt, floatingPoint };

    int channels = 0;
    double rate = 0.0;
    int bitsPerSample = 0;  // meaningful bits, for the store's depth
    int bytesPerSample = 0; // container
    Encoding encoding = Encoding::signedInt;
    bool bigEndian = false;
    int64_t dataStart = 0;
    int64_t frames = 0;     // whole frames present in the file

    bool isValid() const noexcept
    {
        if (! saneFormat (channels, rate) || frames <= 0 || dataStart < 0)
            return false;
        switch (encoding)
        {
            case Encoding::unsignedInt:   return bytesPerSample == 1;
            case Encoding::signedInt:     return bytesPerSample >= 1 && bytesPerSample <= 4;
            case Encoding::floatingPoint: return bytesPerSample == 4 || bytesPerSample == 8;
        }
        return false;
    }
};

// Chunks are walked at most this many times: the walk always advances, this only bounds the work
// a file of millions of empty chunks could cause.
constexpr int maxChunks = 4096;

bool parseWav (juce::InputStream& in, PcmLayout& layout)
{
    const int64_t length = in.getTotalLength();
    uint8_t riff[12];
    if (! readAt (in, 0, riff, 12) || ! sameTag (riff, "RIFF") || ! sameTag (riff + 8, "WAVE"))
        return false;

    bool haveFormat = false, haveData = false;
    int64_t dataBytes = 0;
    int64_t pos = 12;
    for (int n = 0; n < maxChunks && pos + 8 <= length; ++n)
    {
        uint8_t chunk[8];
        if (! readAt (in, pos, chunk, 8))
            return false;
        const int64_t size = le32 (chunk + 4);
        const int64_t body = pos + 8;

        if (sameTag (chunk, "fmt ") && ! haveFormat)
        {
            uint8_t fmt[40] {};
            if (size < 16 || ! readAt (in, body, fmt, (int) std::min<int64_t> (size, 40)))
                return false;
            int tag = le16 (fmt);
            if (tag == 0xfffe)
            {
                if (size < 40)
                    return false;
                tag = le16 (fmt + 24); // the sub-format GUID begins with the plain tag
            }
            const int bits = le16 (fmt + 14);
            layout.channels = le16 (fmt + 2);
            layout.rate = (double) le32 (fmt + 4);
            layout.bitsPerSample = bits;
            layout.bytesPerSample = bits / 8;
            if (bits % 8 != 0)
                return false;
            if (tag == 1)
                layout.encoding = bits == 8 ? PcmLayout::Encoding::unsignedInt : PcmLayout::Encoding::signedInt;
            else if (tag == 3)
                layout.encoding = PcmLayout::Encoding::floatingPoint;
            else
                return false;
            haveFormat = true;
        }
        else if (sameTag (chunk, "data") && ! haveData)
        {
            layout.dataStart = body;
            // Writers that never came back to fill in the size leave it too large: what the file
            // holds is all there is.
            dataBytes = std::min (size, std::max<int64_t> (0, length - body));
            haveData = true;
        }

        pos = body + size + (size & 1);
    }

    if (! haveFormat || ! haveData || layout.bytesPerSample < 1)
        return false;
    layout.frames = dataBytes / ((int64_t) layout.bytesPerSample * std::max (1, layout.channels));
    return layout.isValid();
}

// The 80-bit extended float of an AIFF COMM chunk; NaN for what no sane rate can be.
double extendedToDouble (const uint8_t* p) noexcept
{
    const int exponent = ((p[0] & 0x7f) << 8 | p[1]) - 16383 - 63;
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    if ((p[0] & 0x80) != 0 || exponent < -128 || exponent > 64)
        return std::nan ("");
    return std::ldexp ((double) mantissa, exponent);
}

bool parseAiff (juce::InputStream& in, PcmLayout& layout)
{
    const int64_t length = in.getTotalLength();
    uint8_t form[12];
    if (! readAt (in, 0, form, 12) || ! sameTag (form, "FORM"))
        return false;
    const bool isAifc = sameTag (form + 8, "AIFC");
    if (! isAifc && ! sameTag (form + 8, "AIFF"))
        return false;

    bool haveCommon = false, haveData = false;
    int64_t declaredFrames = 0, dataBytes = 0;
    int64_t pos = 12;
    for (int n = 0; n < maxChunks && pos + 8 <= length; ++n)
    {
        uint8_t chunk[8];
        if (! readAt (in, pos, chunk, 8))
            return false;
        const int64_t size = be32 (chunk + 4);
        const int64_t body = pos + 8;

        if (sameTag (chunk, "COMM") && ! haveCommon)
        {
            uint8_t comm[22] {};
            if (size < (isAifc ? 22 : 18) || ! readAt (in, body, comm, isAifc ? 22 : 18))
                return false;
            layout.channels = (int16_t) be16 (comm);
            declaredFrames = be32 (comm + 2);
            const int bits = (int16_t) be16 (comm + 6);
            layout.rate = extendedToDouble (comm + 8);
            layout.bigEndian = true;
            layout.encoding = PcmLayout::Encoding::signedInt;
            layout.bitsPerSample = bits;
            // Sizes that are not whole bytes sit left-justified in the next whole byte.
            layout.bytesPerSample = bits >= 1 && bits <= 32 ? (bits + 7) / 8 : 0;

            if (isAifc)
            {
                const uint8_t* type = comm + 18;
                if (sameTag (type, "sowt"))
                    layout.bigEndian = false;
                else if (sameTag (type, "fl32") || sameTag (type, "FL32"))
                {
                    layout.encoding = PcmLayout::Encoding::floatingPoint;
                    layout.bitsPerSample = 32;
                    layout.bytesPerSample = 4;
                }
                else if (sameTag (type, "fl64") || sameTag (type, "FL64"))
                {
                    layout.encoding = PcmLayout::Encoding::floatingPoint;
                    layout.bitsPerSample = 64;
                    layout.bytesPerSample = 8;
                }
                else if (! sameTag (type, "NONE") && ! sameTag (type, "twos"))
                    return false;
            }
            haveCommon = true;
        }
        else if (sameTag (chunk, "SSND") && ! haveData)
        {
            uint8_t ssnd[8];
            if (size < 8 || ! readAt (in, body, ssnd, 8))
                return false;
            const int64_t offset = be32 (ssnd);
            layout.dataStart = body + 8 + offset;
            dataBytes = std::min (size - 8 - offset, length - layout.dataStart);
            haveData = true;
        }

        pos = body + size + (size & 1);
    }

    if (! haveCommon || ! haveData || layout.bytesPerSample < 1 || dataBytes <= 0)
        return false;
    const int64_t present = dataBytes / ((int64_t) layout.bytesPerSample * std::max (1, layout.channels));
    layout.frames = std::min (declaredFrames, present);
    return layout.isValid();
}

float convertSample (const uint8_t* p, const PcmLayout& l) noexcept
{
    const int n = l.bytesPerSample;
    if (l.encoding == PcmLayout::Encoding::floatingPoint)
    {
        uint8_t b[8];
        for (int i = 0; i < n; ++i)
            b[i] = l.bigEndian ? p[n - 1 - i] : p[i];
        if (n == 4)
        {
            float f;
            std::memcpy (&f, b, 4);
            return f;
        }
        double d;
        std::memcpy (&d, b, 8);
        return (float) d;
    }

    // Assembled into the top of a 32-bit word, so every container size scales alike.
    uint32_t word = 0;
    for (int i = 0; i < n; ++i)
        word |= (uint32_t) (l.bigEndian ? p[i] : p[n - 1 - i]) << (24 - 8 * i);
    if (l.encoding == PcmLayout::Encoding::unsignedInt)
        word ^= 0x80000000u;
    return (float) ((double) (int32_t) word * (1.0 / 2147483648.0));
}

int keptChannelsOf (int channels) noexcept
{
    return std::min (channels, AudioImport::keptChannels);
}

// Frames of the data straight from the file, a few kilobytes at a time, only the kept channels
// converted: a file's other channels are never held as floats.
class PcmReader
{
public:
    PcmReader (juce::InputStream& source, const PcmLayout& l)
        : in (source), layout (l), frameBytes (l.bytesPerSample * l.channels),
          framesPerRead (std::max (1, 65536 / frameBytes)), block ((size_t) framesPerRead * (size_t) frameBytes)
    {
    }

    bool read (int64_t first, int count, float* const* dest)
    {
        if (! in.setPosition (layout.dataStart + first * frameBytes))
            return false;
        for (int done = 0; done < count;)
        {
            const int n = std::min (framesPerRead, count - done);
            if (in.read (block.get(), n * frameBytes) != n * frameBytes)
                return false;
            for (int c = 0; c < keptChannelsOf (layout.channels); ++c)
            {
                const uint8_t* src = block.get() + c * layout.bytesPerSample;
                for (int i = 0; i < n; ++i)
                    dest[c][done + i] = convertSample (src + (size_t) i * (size_t) frameBytes, layout);
            }
            done += n;
        }
        return true;
    }

private:
    juce::InputStream& in;
    const PcmLayout layout;
    const int frameBytes, framesPerRead;
    juce::HeapBlock<uint8_t> block;
};

// The frames an import takes: the first maxSeconds.
int framesTaken (const PcmLayout& l) noexcept
{
    return (int) std::min (l.frames, AudioImport::maxFramesAt (l.rate));
}

bool decodePcm (juce::InputStream& in, const PcmLayout& l, AudioImport::Decoded& out)
{
    const int frames = framesTaken (l);
    out.shortened = frames < l.frames;
    out.sourceChannels = l.channels;
    out.audio.setSize (keptChannelsOf (l.channels), frames, false, false, false);
    PcmReader reader (in, l);
    if (! reader.read (0, frames, out.audio.getArrayOfWritePointers()))
        return false;
    out.sampleRate = l.rate;
    out.bitsPerSample = l.bitsPerSample;
    return true;
}

// A WAV or AIFF file read as the encoder asks for it.
class PcmSource : public AudioImport::Source
{
public:
    PcmSource (std::unique_ptr<juce::InputStream> stream, const PcmLayout& l, const LoadLimit* loadLimit)
        : in (std::move (stream)), reader (*in, l), limit (loadLimit)
    {
        sampleRate = l.rate;
        bitsPerSample = l.bitsPerSample;
        channels = keptChannelsOf (l.channels);
        sourceChannels = l.channels;
        frames = framesTaken (l);
        shortened = frames < l.frames;
    }

    // A file of the widest kind takes seconds to read: a load that has to stop does not wait
    // for its end, but fails it between two runs.
    bool read (int first, int count, float* const* dest) override
    {
        return (limit == nullptr || ! limit->shouldStop()) && reader.read (first, count, dest);
    }

private:
    std::unique_ptr<juce::InputStream> in;
    PcmReader reader;
    const LoadLimit* limit;
};

// The helper's reply, already in memory.
class BufferSource : public AudioImport::Source
{
public:
    explicit BufferSource (AudioImport::Decoded&& d) : decoded (std::move (d))
    {
        sampleRate = decoded.sampleRate;
        bitsPerSample = decoded.bitsPerSample;
        channels = decoded.audio.getNumChannels();
        sourceChannels = decoded.sourceChannels;
        frames = decoded.audio.getNumSamples();
        shortened = decoded.shortened;
    }

    bool read (int first, int count, float* const* dest) override
    {
        if (first < 0 || count < 0 || first > frames - count)
            return false;
        for (int c = 0; c < channels; ++c)
            std::memcpy (dest[c], decoded.audio.getReadPointer (c, first), sizeof (float) * (size_t) count);
        return true;
    }

private:
    AudioImport::Decoded decoded;
};

//==============================================================================
size_t id3TagLength (juce::InputStream& in)
{
    uint8_t h[10];
    if (! readAt (in, 0, h, 10) || std::memcmp (h, "ID3", 3) != 0)
        return 0;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80)
        return 0;
    const size_t size = (size_t) h[6] << 21 | (size_t) h[7] << 14 | (size_t) h[8] << 7 | h[9];
    return 10 + size + ((h[5] & 0x10) != 0 ? 10 : 0);
}

bool looksLikeFlac (juce::InputStream& in)
{
    const auto start = (int64_t) id3TagLength (in);
    uint8_t h[42];
    if (! readAt (in, start, h, 42) || ! sameTag (h, "fLaC"))
        return false;
    // The first metadata block is always STREAMINFO, 34 bytes long.
    if ((h[4] & 0x7f) != 0 || (h[5] << 16 | h[6] << 8 | h[7]) != 34)
        return false;
    const uint8_t* s = h + 8;
    const int minBlock = be16 (s), maxBlock = be16 (s + 2);
    const int rate = s[10] << 12 | s[11] << 4 | s[12] >> 4;
    const int channels = ((s[12] >> 1) & 7) + 1;
    const int bits = ((s[12] & 1) << 4 | s[13] >> 4) + 1;
    return minBlock >= 16 && maxBlock >= minBlock && bits >= 4 && saneFormat (channels, rate);
}

bool looksLikeOggVorbis (juce::InputStream& in)
{
    uint8_t page[27];
    if (! readAt (in, 0, page, 27) || ! sameTag (page, "OggS") || page[4] != 0 || (page[5] & 0x02) == 0)
        return false;
    const int segments = page[26];
    uint8_t ident[30];
    if (segments < 1 || ! readAt (in, 27 + segments, ident, 30))
        return false;
    if (ident[0] != 1 || std::memcmp (ident + 1, "vorbis", 6) != 0 || le32 (ident + 7) != 0)
        return false;
    const int channels = ident[11];
    const double rate = le32 (ident + 12);
    const int small = ident[28] & 0x0f, large = ident[28] >> 4;
    return saneFormat (channels, rate) && small >= 6 && large <= 13 && small <= large && (ident[29] & 1) == 1;
}

// One MPEG audio frame header: its length in bytes and what must stay the same across frames.
struct MpegFrame
{
    int length = 0;
    uint32_t signature = 0; // version, layer, rate and channel mode
};

bool parseMpegHeader (const uint8_t* h, MpegFrame& f) noexcept
{
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
        return false;
    const int version = (h[1] >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;   // 1: III, 2: II, 3: I
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;

    static const int rates[3] = { 44100, 48000, 32000 };
    const int rate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    static const int bitrates[2][3][15] = {
        { { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },     // MPEG 1, III
          { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },    // MPEG 1, II
          { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 } }, // MPEG 1, I
        { { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },          // MPEG 2/2.5, III
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },          // MPEG 2/2.5, II
          { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 } }   // MPEG 2/2.5, I
    };
    const int bitrate = bitrates[version == 3 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    if (layer == 3)
        f.length = (12 * bitrate / rate + padding) * 4;
    else if (layer == 1 && version != 3)
        f.length = 72 * bitrate / rate + padding;
    else
        f.length = 144 * bitrate / rate + padding;
    f.signature = (uint32_t) (version << 8 | layer << 6 | rateIndex << 4 | (h[3] >> 6));
    return f.length >= 24;
}

// MP3 decoders take almost any bytes for audio, so a file counts as MP3 only when, from the first
// frame on, four consecutive frame headers agree (or all frames up to the file's end, at least
// two). The first frame must start within a few kilobytes after any ID3 tag.
bool looksLikeMp3 (juce::InputStream& in)
{
    constexpr int needed = 4, searchBytes = 4096;
    const int64_t length = in.getTotalLength();
    const auto start = (int64_t) id3TagLength (in);
    uint8_t window[searchBytes + 4];
    const int got = in.setPosition (start) ? in.read (window, (int) sizeof (window)) : 0;
    for (int offset = 0; offset + 4 <= got; ++offset)
    {
        MpegFrame first;
        if (! parseMpegHeader (window + offset, first))
            continue;
        int64_t pos = start + offset;
        int agreeing = 0;
        MpegFrame f;
        uint8_t h[4];
        while (agreeing < needed && readAt (in, pos, h, 4) && parseMpegHeader (h, f) && f.signature == first.signature)
        {
            ++agreeing;
            pos += f.length;
        }
        if (agreeing >= needed || (agreeing >= 2 && pos == length))
            return true;
    }
    return false;
}

//==============================================================================
// The parent's side of the decoder helper.
struct ScopedFd
{
    int fd = -1;
    ~ScopedFd() { if (fd >= 0) ::close (fd); }
};

// A started helper, owned until it has been reaped: whichever way the import is left, returns
// and exceptions alike, a helper not yet reaped is killed and waited for, so none outlives its
// import, decoding on, and none stays behind as a zombie.
class HelperProcess
{
public:
    explicit HelperProcess (pid_t p) noexcept : pid (p) {}
    ~HelperProcess()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGKILL);
        while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }

    HelperProcess (const HelperProcess&) = delete;
    HelperProcess& operator= (const HelperProcess&) = delete;

    // Called once waitpid has reaped it (or found nothing to reap): the pid is no longer ours.
    void reaped() noexcept { pid = -1; }

private:
    pid_t pid;
};

// The spawn's settings, destroyed with it whatever happens between.
struct SpawnSettings
{
    SpawnSettings()
    {
        actionsMade = posix_spawn_file_actions_init (&actions) == 0;
        attributesMade = posix_spawnattr_init (&attributes) == 0;
    }
    ~SpawnSettings()
    {
        if (actionsMade)
            posix_spawn_file_actions_destroy (&actions);
        if (attributesMade)
            posix_spawnattr_destroy (&attributes);
    }
    SpawnSettings (const SpawnSettings&) = delete;
    SpawnSettings& operator= (const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool actionsMade = false, attributesMade = false;
};

const char* helperFormatName (Kind kind) noexcept
{
    if (kind == Kind::flac) return "flac";
    if (kind == Kind::oggVorbis) return "ogg";
    if (kind == Kind::mp3) return "mp3";
    return nullptr;
}
}

//==============================================================================
bool AudioImport::decodeInHelper (const juce::File& helper, int source, Kind kind, Decoded& out, int timeoutMs,
                                  const LoadLimit* limit)
{
    out = {};
    const char* format = helperFormatName (kind);
    if (format == nullptr || source < 0 || ! helper.existsAsFile())
        return false;

    // Everything the wait needs is allocated before the helper starts: once it runs, running out
    // of memory must not be what leaves it behind (the guard below ends it even then).
    const auto helperPath = helper.getFullPathName().toStdString();
    const auto cpuSeconds = std::to_string ((juce::jmax (0, timeoutMs) + 999) / 1000);
    std::vector<uint8_t> buffer (1 << 16);
    ReplyParser reply;

    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;
    ScopedFd readEnd { fds[0] }, writeEnd { fds[1] };

    // A setting that could not be made would leave the helper writing into the host's own output
    // or reading its input: no helper then.
    SpawnSettings settings;
    auto& actions = settings.actions;
    auto& attributes = settings.attributes;
    // The helper's signals start at their defaults, whatever the host did to its own.
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    if (! settings.actionsMade || ! settings.attributesMade
        || posix_spawn_file_actions_adddup2 (&actions, source, 0) != 0
        || posix_spawn_file_actions_adddup2 (&actions, writeEnd.fd, 1) != 0
        || posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0) != 0
        || posix_spawnattr_setsigmask (&attributes, &none) != 0
        || posix_spawnattr_setsigdefault (&attributes, &all) != 0
        || posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0)
        return false;

    char* argv[] = { const_cast<char*> (helperPath.c_str()), const_cast<char*> (format),
                     const_cast<char*> (cpuSeconds.c_str()), nullptr };
    char* envp[] = { nullptr };

    pid_t pid = -1;
    if (posix_spawn (&pid, helperPath.c_str(), &actions, &attributes, argv, envp) != 0)
        return false;
    HelperProcess child (pid);
    ::close (writeEnd.fd);
    writeEnd.fd = -1;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));
    // With a limit the wait looks at it every few milliseconds, so a cancelled load is not held
    // up by a helper that takes its full allowance.
    const int64_t pollSliceMs = limit != nullptr ? 10 : std::numeric_limits<int>::max();
    const auto stopped = [limit] { return limit != nullptr && limit->shouldStop(); };
    bool ended = false, valid = true;
    while (! ended && valid)
    {
        const auto now = Clock::now();
        if (now >= deadline || stopped())
            break;
        pollfd p { readEnd.fd, POLLIN, 0 };
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - now).count();
        const int ready = ::poll (&p, 1, (int) juce::jlimit<int64_t> (1, pollSliceMs, left));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const auto n = ::read (readEnd.fd, buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            ended = true;
        else
            valid = reply.feed (buffer.data(), (size_t) n);
    }

    // A helper that overran its time or sent something else is ended now, and so is one that
    // closed its output but does not exit by the deadline; either way it is reaped here, so no
    // zombie stays behind. A host that ignores SIGCHLD leaves nothing to reap.
    if (! ended || ! valid)
        ::kill (pid, SIGKILL);
    int status = 0;
    pid_t waited;
    bool killed = ! ended || ! valid;
    for (;;)
    {
        waited = ::waitpid (pid, &status, killed ? 0 : WNOHANG);
        if (waited < 0 && errno == EINTR)
            continue;
        if (waited != 0)
            break;
        if (Clock::now() >= deadline || stopped())
        {
            ::kill (pid, SIGKILL);
            killed = true;
        }
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    child.reaped();
    const bool exitedCleanly = waited == pid ? (WIFEXITED (status) && WEXITSTATUS (status) == 0)
                                             : waited < 0 && errno == ECHILD;

    return ended && valid && exitedCleanly && reply.take (out);
}

int AudioImport::helperAllowanceMs (int64_t fileBytes) noexcept
{
    const int64_t seconds = 1 + juce::jmax<int64_t> (0, fileBytes) / helperBytesPerSecond;
    return (int) juce::jmin<int64_t> (helperTimeoutMs, seconds * 1000);
}

int AudioImport::helperCpuSeconds (const char* requested) noexcept
{
    const auto seconds = requested != nullptr ? std::strtol (requested, nullptr, 10) : 0;
    return (int) juce::jlimit<long> (1, helperTimeoutMs / 1000, seconds);
}

//==============================================================================
int64_t AudioImport::maxFramesAt (double rate) noexcept
{
    return (int64_t) (int) (rate * maxSeconds);
}

AudioImport::Kind AudioImport::identify (juce::InputStream& in)
{
    PcmLayout layout;
    if (parseWav (in, layout))
        return Kind::wav;
    if (parseAiff (in, layout))
        return Kind::aiff;
    if (looksLikeFlac (in))
        return Kind::flac;
    if (looksLikeOggVorbis (in))
        return Kind::oggVorbis;
    if (looksLikeMp3 (in))
        return Kind::mp3;
    return Kind::unknown;
}

bool AudioImport::decodeInProcess (juce::InputStream& in, Kind kind, Decoded& out)
{
    out = {};
    PcmLayout layout;
    const bool parsed = kind == Kind::wav ? parseWav (in, layout) : kind == Kind::aiff && parseAiff (in, layout);
    if (parsed && decodePcm (in, layout, out))
        return true;
    out = {};
    return false;
}

std::unique_ptr<AudioImport::Source> AudioImport::openFile (const juce::File& file, const LoadLimit* limit)
{
    if (limit != nullptr && limit->shouldStop())
        return {};
    auto in = std::make_unique<CheckedFileStream> (file, fileRules);
    if (! in->openedOk())
        return {};
    const auto kind = identify (*in);
    PcmLayout layout;
    if ((kind == Kind::wav && parseWav (*in, layout)) || (kind == Kind::aiff && parseAiff (*in, layout)))
        return std::make_unique<PcmSource> (std::move (in), layout, limit);
    Decoded decoded;
    if (kind != Kind::unknown
        && decodeInHelper (helperExecutable(), in->getDescriptor(), kind, decoded,
                           helperAllowanceMs (in->getTotalLength()), limit))
        return std::make_unique<BufferSource> (std::move (decoded));
    return {};
}

juce::File AudioImport::helperExecutable()
{
    // JUCE finds its own module through dladdr: the plug-in's shared object inside a host, the
    // executable in tests and tools.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (helperName);
}

//==============================================================================
void AudioImport::writeReplyHeader (uint8_t* dest, int channels, int bitsPerSample, double rate, int64_t frames, bool shortened)
{
    std::memset (dest, 0, replyHeaderBytes);
    std::memcpy (dest, "TDECpcm1", 8);
    const int32_t c = channels, b = bitsPerSample;
    std::memcpy (dest + 8, &c, 4);
    std::memcpy (dest + 12, &b, 4);
    std::memcpy (dest + 16, &rate, 8);
    std::memcpy (dest + 24, &frames, 8);
    dest[32] = shortened ? 1 : 0;
}

bool AudioImport::ReplyParser::parseHeader()
{
    int32_t channels, bits;
    double rate;
    int64_t frames;
    std::memcpy (&channels, header + 8, 4);
    std::memcpy (&bits, header + 12, 4);
    std::memcpy (&rate, header + 16, 8);
    std::memcpy (&frames, header + 24, 8);
    if (std::memcmp (header, "TDECpcm1", 8) != 0 || ! saneFormat (channels, rate)
        || bits < 1 || bits > 64 || frames <= 0 || frames > maxFramesAt (rate) || header[32] > 1)
        return false;

    numChannels = channels;
    decoded.sampleRate = rate;
    decoded.bitsPerSample = bits;
    decoded.sourceChannels = channels;
    decoded.shortened = header[32] == 1;
    valuesExpected = frames * channels;
    return true;
}

bool AudioImport::ReplyParser::feed (const void* data, size_t size)
{
    auto* p = static_cast<const uint8_t*> (data);
    if (! headerDone && ! failed)
    {
        const size_t n = std::min (size, (size_t) replyHeaderBytes - headerFill);
        std::memcpy (header + headerFill, p, n);
        headerFill += n;
        p += n;
        size -= n;
        if (headerFill == (size_t) replyHeaderBytes)
        {
            headerDone = true;
            failed = ! parseHeader();
        }
    }
    if (failed || size == 0)
        return ! failed;

    const uint64_t bytesWanted = (uint64_t) (valuesExpected - valuesReceived) * 4 - partialFill;
    if (size > bytesWanted)
    {
        failed = true;
        return false;
    }

    // Memory grows with what really arrives, never with what the header promises, and only the
    // channels a voice can play are kept.
    try
    {
        for (; size > 0; ++p, --size)
        {
            partial[partialFill++] = *p;
            if (partialFill < 4)
                continue;
            partialFill = 0;
            const int channel = (int) (valuesReceived++ % numChannels);
            if (channel < keptChannels)
            {
                float value;
                std::memcpy (&value, partial, 4);
                kept[(size_t) channel].push_back (value);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        failed = true;
    }
    return ! failed;
}

bool AudioImport::ReplyParser::isComplete() const noexcept
{
    return ! failed && headerDone && valuesReceived == valuesExpected && partialFill == 0;
}

bool AudioImport::ReplyParser::take (Decoded& out)
{
    if (! isComplete())
        return false;
    const int channels = std::min (numChannels, keptChannels);
    const int frames = (int) (valuesExpected / numChannels);
    decoded.audio.setSize (channels, frames, false, false, false);
    for (int c = 0; c < channels; ++c)
    {
        std::memcpy (decoded.audio.getWritePointer (c), kept[(size_t) c].data(), sizeof (float) * (size_t) frames);
        kept[(size_t) c] = {};
    }
    out = std::move (decoded);
    decoded = {};
    failed = true;
    return true;
}
