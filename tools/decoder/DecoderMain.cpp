// tindrel-decoder FORMAT SECONDS < FILE: decodes one FLAC ("flac"), Ogg Vorbis ("ogg") or MP3
// ("mp3") file with the framework's reader for that format only, and writes the reply that
// AudioImport::ReplyParser reads to its standard output. The plug-in runs it for every such
// import; whatever the decoder does to this process on a hostile file stays here. SECONDS is the
// CPU time the plug-in allows for this file (AudioImport::helperAllowanceMs).
//
// The file arrives as standard input: the descriptor the plug-in opened and checked, so nothing
// can be put in its place between that check and the decoding here. It is checked again all the
// same and read by position, never by a path.

#include "processor/AudioImport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace
{
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TINDREL_DECODER_UNDER_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TINDREL_DECODER_UNDER_SANITIZER 1
#endif

void limit (int resource, rlim_t value)
{
    const rlimit l { value, value };
    setrlimit (resource, &l);
}

// Before any byte of the file is read: no core files, no files written, a few descriptors, the
// CPU seconds the plug-in allows (its wall-clock limit is the same; one to ten seconds whatever
// it asks) and, outside sanitizer builds whose shadow memory needs terabytes of address space,
// 1 GB of memory. The reply streams in pieces, so even the largest legal file needs a few
// megabytes here.
void limitThisProcess (const char* cpuSeconds)
{
    limit (RLIMIT_CORE, 0);
    limit (RLIMIT_FSIZE, 0);
    limit (RLIMIT_CPU, (rlim_t) AudioImport::helperCpuSeconds (cpuSeconds));
#if ! TINDREL_DECODER_UNDER_SANITIZER
    limit (RLIMIT_AS, (rlim_t) 1 << 30);
#endif
    // Descriptors the host forgot to mark close-on-exec are not ours to hold.
    if (syscall (SYS_close_range, 3u, ~0u, 0u) != 0)
        for (int fd = 3; fd < 1024; ++fd)
            close (fd);
    limit (RLIMIT_NOFILE, 16);
}

bool writeAll (const void* data, size_t size)
{
    auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto n = write (1, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t) n;
    }
    return true;
}

std::unique_ptr<juce::AudioFormat> formatNamed (const juce::String& name)
{
    if (name == "flac") return std::make_unique<juce::FlacAudioFormat>();
    if (name == "ogg")  return std::make_unique<juce::OggVorbisAudioFormat>();
    if (name == "mp3")  return std::make_unique<juce::MP3AudioFormat>();
    return {};
}
}

// In sanitizer builds the helper ends right after its reply: a leak report at exit would only
// turn a good decode into a failed one. Unused in other builds.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main (int argc, char** argv)
{
    limitThisProcess (argc > 2 ? argv[2] : nullptr);
    if (argc != 3)
        return 2;

    auto format = formatNamed (argv[1]);
    if (format == nullptr)
        return 2;
    auto stream = std::make_unique<CheckedFileStream> (0, AudioImport::fileRules.maxBytes);
    if (! stream->openedOk())
        return 3;
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return 3;

    const int channels = (int) reader->numChannels;
    const double rate = reader->sampleRate;
    if (channels < 1 || channels > AudioImport::maxChannels
        || ! (rate >= AudioImport::minRate && rate <= AudioImport::maxRate))
        return 4;

    const int64_t cut = AudioImport::maxFramesAt (rate);
    const int64_t frames = std::min (std::max<int64_t> (0, reader->lengthInSamples), cut);
    if (frames == 0)
        return 4;

    // Only the channels a voice can play are sent: the plug-in keeps no others.
    const int sent = std::min (channels, AudioImport::keptChannels);
    uint8_t header[AudioImport::replyHeaderBytes];
    AudioImport::writeReplyHeader (header, sent, (int) reader->bitsPerSample, rate, frames,
                                   reader->lengthInSamples > cut);
    if (! writeAll (header, sizeof (header)))
        return 5;

    constexpr int blockFrames = 8192;
    juce::AudioBuffer<float> block (channels, blockFrames);
    std::vector<float> interleaved ((size_t) blockFrames * (size_t) sent);
    for (int64_t done = 0; done < frames;)
    {
        const int n = (int) std::min<int64_t> (blockFrames, frames - done);
        // The MP3 reader's length is an estimate and its last frames may not decode: what a
        // reader cannot deliver stays silent, as the framework's own read leaves it.
        block.clear();
        reader->read (&block, 0, n, done, true, true);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < sent; ++c)
                interleaved[(size_t) i * (size_t) sent + (size_t) c] = block.getSample (c, i);
        if (! writeAll (interleaved.data(), (size_t) n * (size_t) sent * sizeof (float)))
            return 5;
        done += n;
    }
    return 0;
}
