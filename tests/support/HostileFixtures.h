#pragma once

// Small hostile inputs made at test time, shared by the unit tests and the fuzzers' seed writers:
// audio files whose few bytes show a reader fault, and archive entries that reach JUCE's image and
// font code.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace tindrel::test::hostile
{
using Bytes = std::vector<juce::uint8>;

inline void putBE (Bytes& b, juce::uint64 v, int bytes)
{
    for (int i = bytes; --i >= 0;)
        b.push_back ((juce::uint8) (v >> (8 * i)));
}

inline void putLE (Bytes& b, juce::uint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back ((juce::uint8) (v >> (8 * i)));
}

inline void putTag (Bytes& b, const char* tag) { b.insert (b.end(), tag, tag + 4); }

// A decaying 330 Hz tone of `frames` frames at 44.1 kHz, peak 0.6 on channel 0 (0.3 on others).
inline juce::AudioBuffer<float> tone (int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, (c == 0 ? 0.6f : 0.3f) * (float) std::sin (i * 0.047) * std::exp (-i / 4000.0f));
    return b;
}

// The file the framework's writer makes for `format` ("wav", "aiff", "flac", "ogg").
inline Bytes encoded (const juce::String& format, const juce::AudioBuffer<float>& audio, int bits = 16)
{
    std::unique_ptr<juce::AudioFormat> f;
    if (format == "wav") f = std::make_unique<juce::WavAudioFormat>();
    else if (format == "aiff") f = std::make_unique<juce::AiffAudioFormat>();
    else if (format == "flac") f = std::make_unique<juce::FlacAudioFormat>();
    else f = std::make_unique<juce::OggVorbisAudioFormat>();

    // The writer owns its stream and finishes the header only when destroyed; the stream writes
    // into a block that outlives both.
    juce::MemoryBlock block;
    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (f->createWriterFor (stream, 44100.0, (unsigned int) audio.getNumChannels(),
                                                                         bits, {}, format == "ogg" ? 4 : 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return Bytes (static_cast<const juce::uint8*> (block.getData()),
                  static_cast<const juce::uint8*> (block.getData()) + block.getSize());
}

// An AIFF file: COMM with these fields, then an SSND chunk with `soundBytes` of a ramp.
inline Bytes aiff (int channels, juce::uint32 frames, int sampleSize, int soundBytes)
{
    Bytes comm;
    putBE (comm, (juce::uint32) channels, 2);
    putBE (comm, frames, 4);
    putBE (comm, (juce::uint32) sampleSize, 2);
    const juce::uint8 rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    comm.insert (comm.end(), rate44100, rate44100 + 10);

    Bytes body;
    putTag (body, "AIFF");
    putTag (body, "COMM");
    putBE (body, (juce::uint32) comm.size(), 4);
    body.insert (body.end(), comm.begin(), comm.end());
    if (soundBytes >= 0)
    {
        putTag (body, "SSND");
        putBE (body, (juce::uint32) soundBytes + 8, 4);
        putBE (body, 0, 8);
        for (int i = 0; i < soundBytes; ++i)
            body.push_back ((juce::uint8) (i * 7));
        if (soundBytes & 1)
            body.push_back (0);
    }
    Bytes file;
    putTag (file, "FORM");
    putBE (file, (juce::uint32) body.size(), 4);
    file.insert (file.end(), body.begin(), body.end());
    return file;
}

// The 44 bytes before the data of a 16-bit PCM WAV file.
inline Bytes wav16Header (int channels, juce::uint32 rate, juce::uint32 dataBytes)
{
    Bytes file;
    putTag (file, "RIFF");
    putLE (file, 36 + dataBytes, 4);
    putTag (file, "WAVE");
    putTag (file, "fmt ");
    putLE (file, 16, 4);
    putLE (file, 1, 2);
    putLE (file, (juce::uint32) channels, 2);
    putLE (file, rate, 4);
    putLE (file, rate * (juce::uint32) channels * 2, 4);
    putLE (file, (juce::uint32) channels * 2, 2);
    putLE (file, 16, 2);
    putTag (file, "data");
    putLE (file, dataBytes, 4);
    return file;
}

// A 16-bit mono PCM WAV file of a decaying tone (peak 0.6).
inline Bytes wav16 (int frames)
{
    const auto audio = tone (1, frames);
    Bytes data;
    for (int i = 0; i < frames; ++i)
        putLE (data, (juce::uint16) (juce::int16) std::lround (audio.getSample (0, i) * 32767.0f), 2);
    auto file = wav16Header (1, 44100, (juce::uint32) data.size());
    file.insert (file.end(), data.begin(), data.end());
    return file;
}

// The largest WAV file the import limits accept: 32 channels of 16 bits at 768 kHz over 30
// seconds (1.47 GB of data), written sparse, so that it costs no disk and its data reads as
// silence. False when the file system cannot make it.
inline bool writeWidestWave (const juce::File& file)
{
    const juce::uint32 dataBytes = 768000u * 30u * 32u * 2u;
    const auto header = wav16Header (32, 768000, dataBytes);
    return file.replaceWithData (header.data(), header.size())
        && ::truncate (file.getFullPathName().toRawUTF8(), (off_t) (header.size() + dataBytes)) == 0;
}

// A valid 1 x 1 GIF, and the same with a claimed size of 65535 x 65535.
inline Bytes gif (int side = 1)
{
    Bytes g { 'G', 'I', 'F', '8', '9', 'a' };
    putLE (g, (juce::uint32) side, 2);
    putLE (g, (juce::uint32) side, 2);
    const juce::uint8 rest[] = { 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0, 0x2c, 0, 0, 0, 0 };
    g.insert (g.end(), rest, rest + sizeof (rest));
    putLE (g, (juce::uint32) side, 2);
    putLE (g, (juce::uint32) side, 2);
    const juce::uint8 image[] = { 0, 2, 2, 0x44, 0x01, 0, 0x3b };
    g.insert (g.end(), image, image + sizeof (image));
    return g;
}

// The start of a JPEG file (JFIF marker).
inline Bytes jpeg() { return { 0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xff, 0xd9 }; }

// A TrueType font that FreeType opens but that has no character map: the font file (by default
// Debian's Roboto Condensed) with its cmap table renamed. Empty when the font is not there.
inline Bytes fontWithoutCharacterMap (const juce::File& source = juce::File ("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf"))
{
    juce::MemoryBlock font;
    if (! source.loadFileAsData (font) || font.getSize() < 12)
        return {};
    Bytes b (static_cast<const juce::uint8*> (font.getData()), static_cast<const juce::uint8*> (font.getData()) + font.getSize());
    const int tables = b[4] << 8 | b[5];
    for (int i = 0; i < tables; ++i)
    {
        auto* record = b.data() + 12 + 16 * i;
        if (std::memcmp (record, "cmap", 4) == 0)
            std::memcpy (record, "xmap", 4);
    }
    return b;
}

// The same audio as an MP3 file, made by Debian's lame; empty when lame is not installed.
inline Bytes mp3 (const juce::AudioBuffer<float>& audio, const juce::File& scratchFolder)
{
    const juce::File lame ("/usr/bin/lame");
    if (! lame.existsAsFile() || ! scratchFolder.createDirectory())
        return {};
    const auto wav = scratchFolder.getChildFile ("for-lame.wav");
    const auto out = scratchFolder.getChildFile ("from-lame.mp3");
    const auto source = encoded ("wav", audio);
    wav.replaceWithData (source.data(), source.size());
    out.deleteFile();
    juce::ChildProcess encoder;
    if (! encoder.start (juce::StringArray { lame.getFullPathName(), "--quiet", "-b", "64",
                                             wav.getFullPathName(), out.getFullPathName() }))
        return {};
    encoder.waitForProcessToFinish (60000);
    juce::MemoryBlock block;
    out.loadFileAsData (block);
    return Bytes (static_cast<const juce::uint8*> (block.getData()),
                  static_cast<const juce::uint8*> (block.getData()) + block.getSize());
}
}
