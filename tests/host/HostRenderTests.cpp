#include "HostFixture.h"
#include "support/DamagedSlotFiles.h"
#include "tools/render/HostState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tindrel::host;

namespace
{
juce::File buildFolder()
{
    const char* build = std::getenv ("TINDREL_BUILD_DIR");
    return build != nullptr ? juce::File (juce::String::fromUTF8 (build)) : juce::File();
}

juce::File productFolder()
{
    return juce::File (juce::String::fromUTF8 (std::getenv ("XDG_DATA_HOME"))).getChildFile ("Vastrumel").getChildFile ("Tindrel");
}

bool holds (const juce::MemoryBlock& bytes, const juce::String& text)
{
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    const auto* t = text.toRawUTF8();
    return std::search (begin, end, t, t + std::strlen (t)) != end;
}

struct RenderRun
{
    int exitCode = -1;
    juce::String output;
};

// The render tool as a script runs it, in its own process; the plug-in it hosts reads the same
// data root as this process.
class HostRenderTest : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (buildFolder().isDirectory()) << "TINDREL_BUILD_DIR is not set";
        ASSERT_TRUE (buildFolder().getChildFile ("Factory Slots").copyDirectoryTo (productFolder().getChildFile ("Factory Slots")));
        ASSERT_TRUE (folder.createDirectory());

        // Three drums of the demo kit on the notes it maps, on the drum channel.
        juce::MidiMessageSequence track;
        for (int i = 0; i < 3; ++i)
        {
            const int note = 36 + 2 * i;
            track.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 110), 480.0 * i);
            track.addEvent (juce::MidiMessage::noteOff (10, note), 480.0 * i + 240.0);
        }
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        juce::FileOutputStream out (midi());
        ASSERT_TRUE (out.openedOk() && file.writeTo (out));
    }

    void TearDown() override
    {
        productFolder().getChildFile ("Factory Slots").deleteRecursively();
        folder.deleteRecursively();
    }

    juce::File midi() const { return folder.getChildFile ("drums.mid"); }
    juce::File factoryKick() const { return productFolder().getChildFile ("Factory Slots/Kick.slot"); }

    // A file's bytes, as a block to put back and as a vector to damage.
    static std::vector<uint8_t> bytesOf (const juce::File& file, juce::MemoryBlock& block)
    {
        EXPECT_TRUE (file.loadFileAsData (block));
        const auto* b = static_cast<const uint8_t*> (block.getData());
        return { b, b + block.getSize() };
    }
    juce::File wav() const { return folder.getChildFile ("out.wav"); }

    juce::MemoryBlock demoPreset() const
    {
        juce::MemoryBlock preset;
        EXPECT_TRUE (buildFolder().getChildFile ("Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset").loadFileAsData (preset));
        return preset;
    }

    // One of the factory slot files the demo preset names.
    juce::File demoSlotFile (const juce::MemoryBlock& preset) const
    {
        for (const auto& f : productFolder().getChildFile ("Factory Slots").findChildFiles (juce::File::findFiles, true))
            if (holds (preset, f.getFileName()))
                return f;
        return {};
    }

    RenderRun render (const juce::MemoryBlock* preset)
    {
        juce::StringArray more;
        if (preset != nullptr)
        {
            const auto file = folder.getChildFile ("kit.tindrelpreset");
            EXPECT_TRUE (file.replaceWithData (preset->getData(), preset->getSize()));
            more = { "--preset", file.getFullPathName() };
        }
        return runRender (more);
    }

    RenderRun runRender (const juce::StringArray& more)
    {
        juce::StringArray args { buildFolder().getChildFile ("tools/render/tindrel_render").getFullPathName(),
                                 "--plugin", pluginPath (GetParam()).getFullPathName(),
                                 "--midi", midi().getFullPathName(), "--out", wav().getFullPathName(),
                                 "--tail", "0.5" };
        args.addArray (more);
        juce::ChildProcess process;
        RenderRun run;
        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;
        run.output = process.readAllProcessOutput();
        if (process.waitForProcessToFinish (60000))
            run.exitCode = (int) process.getExitCode();
        return run;
    }

    // The demo kit's state with its slots replaced: slot 0 (the kick's note) takes its one sample
    // from `source`, the other slots are empty. Written here from the state's layout: version,
    // then the slots, mixer and trigger blocks, each behind its length; the last two are kept.
    juce::MemoryBlock kitWithSource (const juce::File& source) const
    {
        return kitWithSlotZero ([&] (juce::MemoryOutputStream& slots)
        {
            slots.writeInt (1);                  // version
            slots.writeInt (2);                  // an absolute path, and none: no slot file
            slots.writeString ({});
            slots.writeFloat (0.0f);             // velocity spread
            slots.writeString ("Long");
            for (int s = 0; s < 4; ++s)
                slots.writeInt (0);              // random order, normalise, mono, swap
            slots.writeInt (1);
            const auto path = source.getFullPathName();
            slots.writeInt64 (1);
            slots.writeByte (0);                 // it has a source path
            slots.writeString (path);
            writeReference (slots, 1, path, source.getFileName());
        });
    }

    // The same with slot 0 bound to a slot file by its absolute path, normalising, and taking
    // every sample of the file (`bytes`), with the file's velocity spread.
    juce::MemoryBlock kitWithNormalisedSlotFile (const juce::File& slotFile, const std::vector<uint8_t>& bytes) const
    {
        const auto layout = tindrel::test::slotFileLayout (bytes);
        EXPECT_TRUE (layout.ok);
        return kitWithSlotZero ([&] (juce::MemoryOutputStream& slots)
        {
            float spread;
            std::memcpy (&spread, bytes.data() + 4, sizeof (spread));
            slots.writeInt (1);
            slots.writeInt (2);
            slots.writeString (slotFile.getFullPathName());
            slots.writeFloat (spread);
            slots.writeString ("Kick");
            for (const int value : { 0, 1, 0, 0 })
                slots.writeInt (value);          // random order, normalise, mono, swap
            slots.writeInt ((int) layout.samples.size());
            for (const auto& s : layout.samples)
            {
                int64_t id;
                std::memcpy (&id, bytes.data() + s.start, sizeof (id));
                slots.writeInt64 (id);
                slots.writeByte (1);             // the slot file's sample of that id
                writeReference (slots, id, {}, juce::String::fromUTF8 ((const char*) bytes.data() + s.name));
            }
        });
    }

    static void writeReference (juce::MemoryOutputStream& slots, int64_t id, const juce::String& path, const juce::String& name)
    {
        slots.writeInt64 (id);
        slots.writeString (path);
        slots.writeString (name);
        slots.writeInt (0);                      // the play range, clamped to the sample
        slots.writeInt (std::numeric_limits<int>::max());
        slots.writeInt (0);                      // no aux values
    }

    juce::MemoryBlock kitWithSlotZero (const std::function<void (juce::MemoryOutputStream&)>& writeSlotZero) const
    {
        const auto kit = stateFromPresetFile (demoPreset());
        juce::MemoryInputStream in (kit, false);
        in.readInt();
        const auto slotsBytes = in.readInt();
        EXPECT_TRUE (slotsBytes > 0 && slotsBytes < in.getNumBytesRemaining()) << slotsBytes;
        in.skipNextBytes (slotsBytes);

        constexpr int numSlots = 15;
        juce::MemoryOutputStream slots;
        slots.writeInt (numSlots);
        for (int i = 0; i < numSlots * numSlots * 3; ++i)
            slots.writeFloat (0.0f); // no chokes
        slots.writeInt (numSlots);
        for (int i = 0; i < numSlots; ++i)
            slots.writeInt (i);
        writeSlotZero (slots);
        for (int i = 1; i < numSlots; ++i)
        {
            slots.writeInt (1);                  // version
            slots.writeInt (2);                  // an absolute path, and none: no slot file
            slots.writeString ({});
            slots.writeFloat (0.0f);             // velocity spread
            slots.writeString ({});
            for (int s = 0; s < 5; ++s)
                slots.writeInt (0);              // random order, normalise, mono, swap; no samples
        }

        juce::MemoryOutputStream state;
        state.writeInt (1);
        state.writeInt ((int) slots.getDataSize());
        state << slots.getMemoryBlock();
        state.writeFromInputStream (in, -1);
        return state.getMemoryBlock();
    }

    RenderRun renderState (const juce::MemoryBlock& state)
    {
        const auto file = folder.getChildFile ("kit.state");
        EXPECT_TRUE (file.replaceWithData (state.getData(), state.getSize()));
        return runRender ({ "--state", file.getFullPathName() });
    }

    const juce::File folder = juce::File::createTempFile ("render");
};

TEST_P (HostRenderTest, AGoodPresetRendersSoundAndExitsZero)
{
    const auto preset = demoPreset();
    const auto run = render (&preset);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("load problem")) << run.output;
    EXPECT_GT (wav().getSize(), 44);
}

TEST_P (HostRenderTest, APresetNamingAMissingSlotFileFailsAndNamesTheFile)
{
    const auto preset = demoPreset();
    // One of the slot files the preset names, gone from the factory folder.
    const auto gone = demoSlotFile (preset);
    ASSERT_NE (gone, juce::File()) << "the demo preset names no factory slot file";
    ASSERT_TRUE (gone.deleteFile());

    const auto run = render (&preset);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains (gone.getFileName())) << run.output;
    EXPECT_FALSE (wav().exists()) << "a failed load renders nothing";
}

// A slot file the preset names turned into something hostile, or its name in the preset turned
// into a home-folder piece or a climb out of the factory folder: the host's load ends promptly
// and names the file, without a crash or a hang and without growing the host's memory.
TEST_P (HostRenderTest, HostileSlotFilesAndPathsFailPromptlyAndAreNamed)
{
    const auto preset = demoPreset();
    const auto slotFile = demoSlotFile (preset);
    ASSERT_NE (slotFile, juce::File()) << "the demo preset names no factory slot file";
    const auto name = slotFile.getFileName();
    const auto path = slotFile.getFullPathName();
    juce::MemoryBlock original;
    ASSERT_TRUE (slotFile.loadFileAsData (original));

    // The preset with the slot file's name replaced by one of the same length.
    const auto renamed = [&] (const juce::String& replacement) {
        auto bytes = preset;
        auto* begin = static_cast<char*> (bytes.getData());
        const auto* n = name.toRawUTF8();
        auto* at = std::search (begin, begin + bytes.getSize(), n, n + std::strlen (n));
        std::memcpy (at, replacement.toRawUTF8(), std::strlen (n));
        return bytes;
    };
    const auto sameLength = [&] (juce::String start) {
        while (start.length() < name.length())
            start << "a";
        return start.substring (0, name.length());
    };

    struct Case
    {
        const char* what;
        std::function<bool()> makeFile;   // puts something in the slot file's place
        juce::String replacement;         // or renames it in the preset
    };
    const Case cases[] = {
        { "a named pipe", [&] { return ::mkfifo (path.toRawUTF8(), 0600) == 0; }, {} },
        { "a folder", [&] { return slotFile.createDirectory().wasOk(); }, {} },
        { "a link loop", [&] { return ::symlink (path.toRawUTF8(), path.toRawUTF8()) == 0; }, {} },
        { "a link to a device", [&] { return ::symlink ("/dev/zero", path.toRawUTF8()) == 0; }, {} },
        { "a socket", [&] {
              const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
              sockaddr_un address {};
              address.sun_family = AF_UNIX;
              if (fd < 0 || path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
                  return false;
              std::strcpy (address.sun_path, path.toRawUTF8());
              const bool bound = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
              ::close (fd);
              return bound; } , {} },
        { "a home-folder piece", nullptr, sameLength ("~") },
        { "a climb out of the folder", nullptr, sameLength ("../../../../../../../../../../../../../../../../../..") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ::unlink (path.toRawUTF8());
        ::rmdir (path.toRawUTF8());
        ASSERT_FALSE (slotFile.exists() || slotFile.isSymbolicLink());
        if (c.makeFile != nullptr)
            ASSERT_TRUE (c.makeFile());
        else
            ASSERT_TRUE (slotFile.replaceWithData (original.getData(), original.getSize()));

        const auto bytes = c.makeFile != nullptr ? preset : renamed (c.replacement);
        const auto start = std::chrono::steady_clock::now();
        const auto run = render (&bytes);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.makeFile != nullptr ? name : c.replacement)) << run.output;
        EXPECT_LT (seconds, 20.0);
    }
    ::unlink (path.toRawUTF8());
    ASSERT_TRUE (slotFile.replaceWithData (original.getData(), original.getSize()));

    // The largest of the render processes, every one reaped by now.
    rusage children {};
    ASSERT_EQ (::getrusage (RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT (children.ru_maxrss, 1536L * 1024L) << "kilobytes";
}

// A source file over 30 seconds loads shortened, as in the editor: the render warns and plays.
// One that cannot be read is still a failed load.
TEST_P (HostRenderTest, ALongSourceFileIsAWarningAndAnUnreadableOneAProblem)
{
    // 40 seconds of 16-bit mono, silent but for a hit at the start.
    const auto source = folder.getChildFile ("long take.wav");
    {
        juce::AudioBuffer<float> audio (1, 40 * 44100);
        audio.clear();
        for (int i = 0; i < 4410; ++i)
            audio.setSample (0, i, 0.8f * std::sin ((float) i * 0.05f) * (1.0f - (float) i / 4410.0f));
        ASSERT_TRUE (writeWave (source, audio, 16));
    }
    const auto state = kitWithSource (source);

    auto run = renderState (state);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("tindrel_render: load warning: " + source.getFullPathName() + " shortened to 30 s\n"))
        << run.output;
    EXPECT_EQ (run.output.indexOf ("load warning"), run.output.lastIndexOf ("load warning")) << "one line for the file";
    EXPECT_FALSE (run.output.contains ("load problem")) << run.output;
    EXPECT_GT (wav().getSize(), 44);

    ASSERT_TRUE (wav().deleteFile());
    ASSERT_TRUE (source.replaceWithText ("not audio"));
    run = renderState (state);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("load problem: could not import " + source.getFullPathName())) << run.output;
    EXPECT_FALSE (run.output.contains ("load warning")) << run.output;
    EXPECT_FALSE (wav().exists()) << "a failed load renders nothing";
}

TEST_P (HostRenderTest, ANewerPresetFailsWithTheLoadsErrorRecord)
{
    auto preset = demoPreset();
    ASSERT_GT (preset.getSize(), 20u);
    // The state version behind the 16-byte preset header.
    preset[16] = 2;
    const auto run = render (&preset);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("newer than this plug-in")) << run.output;
}

// Behind the header and a right version word, bytes of anything; or a state cut inside its
// version word, with the header's length to match, which the plug-in would take from a host as
// the empty state and render as an empty kit.
TEST_P (HostRenderTest, ADamagedPresetFailsAndSaysSo)
{
    const auto demo = demoPreset();
    ASSERT_GT (demo.getSize(), 64u);
    auto noise = demo;
    for (size_t i = 20; i < noise.getSize(); ++i)
        noise[i] = (char) ((i * 2654435761u) >> 13);
    const auto cut = [&demo] (size_t stateBytes)
    {
        // The demo's header, its length word (little-endian, last) set to the cut file's.
        juce::MemoryBlock preset (demo.getData(), 16 + stateBytes);
        for (int k = 0; k < 4; ++k)
            preset[(size_t) (12 + k)] = (char) (preset.getSize() >> (8 * k));
        return preset;
    };

    struct Case { const char* what; juce::MemoryBlock preset; const char* problem; };
    const Case cases[] = {
        { "a random body", noise, "load problem: the state or preset is damaged, or is no Tindrel state\n" },
        { "1 byte of state", cut (1), "load problem: the preset kit.tindrelpreset is damaged, or is no Tindrel preset\n" },
        { "2 bytes of state", cut (2), "load problem: the preset kit.tindrelpreset is damaged, or is no Tindrel preset\n" },
        { "3 bytes of state", cut (3), "load problem: the preset kit.tindrelpreset is damaged, or is no Tindrel preset\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        wav().deleteFile();
        const auto run = render (&c.preset);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.problem)) << run.output;
        EXPECT_FALSE (wav().exists()) << "a refused state renders nothing";
    }
}

// The factory kick with one bit of a sample flipped, as a failing disk or a broken copy leaves it:
// in a block's width field, which shifts every field after it and plays the rest as noise at up to
// +93 dBFS, in the codec header, or in the rate, to one no import stores (172.27 Hz played the
// take 256 times slower, for minutes). The load fails and names the file, and nothing is rendered. A
// frame count that only adds a silent frame to the last block is what the encoder writes for that
// sound: it loads and renders what the unchanged kit renders.
TEST_P (HostRenderTest, AKickWithOneFlippedBitInASampleFailsAndIsNamed)
{
    using namespace tindrel::test;
    const auto preset = demoPreset();
    const auto kick = factoryKick();
    juce::MemoryBlock original;
    const auto good = bytesOf (kick, original);
    const auto layout = slotFileLayout (good);
    ASSERT_TRUE (layout.ok && ! layout.samples.empty());
    const auto& last = layout.samples.back();
    const auto fields = payloadFields (good, last);
    ASSERT_GE (fields.blocks.size(), 3u);
    ASSERT_EQ (last.channels, 1);
    ASSERT_EQ (last.bitDepth, 24);
    ASSERT_EQ (last.frames % 32 % 2, 0u) << "flipping the lowest bit of the frame count adds a frame";
    ASSERT_NE (last.frames % 32, 0u) << "the last block has room for one frame more";
    const size_t rateAt = last.auxCount - 20;
    double rate;
    std::memcpy (&rate, good.data() + rateAt, sizeof (rate));
    ASSERT_EQ (rate, 44100.0) << "exponent 15: bits 53 to 55 and 62 set, 56 to 61 clear";

    auto run = render (&preset);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    juce::MemoryBlock unchanged;
    ASSERT_TRUE (wav().loadFileAsData (unchanged));

    struct Case { const char* what; size_t bit; bool loads; };
    const auto widthBit = [&] (size_t block, int k) { return last.payload * 8 + (size_t) fields.blocks[block] + (size_t) k; };
    const size_t middle = fields.blocks.size() / 2;
    const Case cases[] = {
        { "the first block's width, lowest bit", widthBit (0, 4), false },
        { "the middle block's width, lowest bit", widthBit (middle, 4), false },
        { "the middle block's width, highest bit", widthBit (middle, 0), false },
        { "the last block's width, lowest bit", widthBit (fields.blocks.size() - 1, 4), false },
        { "the payload length", (last.header + 4) * 8 + 2, false },
        { "the frame count, far", (last.header + 8) * 8 + 20, false },
        { "the block size", (last.header + 12) * 8, false },
        { "the channels", (last.header + 14) * 8 + 1, false },
        { "the depth, 24 read as 16", (last.header + 15) * 8 + 3, false },
        { "the frame count, one silent frame more", (last.header + 8) * 8, true },
        { "the rate's sign", rateAt * 8 + 63, false },
        { "the rate 256 times lower", rateAt * 8 + 55, false },
        { "the rate 65536 times higher", rateAt * 8 + 56, false },
        { "the rate 2^1024 times lower", rateAt * 8 + 62, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto flipped = good;
        flipped[c.bit / 8] ^= (uint8_t) (1u << (c.bit % 8));
        ASSERT_TRUE (kick.replaceWithData (flipped.data(), flipped.size()));
        wav().deleteFile();

        run = render (&preset);
        if (c.loads)
        {
            EXPECT_EQ (run.exitCode, 0) << run.output;
            juce::MemoryBlock rendered;
            EXPECT_TRUE (wav().loadFileAsData (rendered));
            EXPECT_TRUE (rendered == unchanged) << "it plays as the kick did";
            continue;
        }
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("load problem") && run.output.contains ("Kick.slot")) << run.output;
        EXPECT_FALSE (wav().exists()) << "a failed load renders nothing";
    }
    ASSERT_TRUE (kick.replaceWithData (original.getData(), original.getSize()));
}

// A take's level is tied to its gain, which the encoder made from the take's own peak: damage
// to the gain or to the depth that would make a take louder than itself is refused. The factory
// Kick, its slot normalising, with one of the top bits of a take's gain flipped: raised (an
// exponent bit, to twice the gain, to 1000; a fraction bit), refused naming the file; lowered
// (the sign, another exponent bit), played at every velocity no louder, note by note, than the
// unchanged file.
TEST_P (HostRenderTest, AKickWithAFlippedGainBitIsRefusedOrPlaysNoLouder)
{
    using namespace tindrel::test;
    const auto kick = factoryKick();
    juce::MemoryBlock original;
    const auto good = bytesOf (kick, original);
    const auto layout = slotFileLayout (good);
    ASSERT_TRUE (layout.ok && layout.samples.size() >= 2);

    // Every velocity on the kick's note, each note longer than the longest take.
    uint32_t longest = 0;
    for (const auto& s : layout.samples)
        longest = std::max (longest, s.frames);
    const double noteSeconds = longest / 44100.0 + 0.05;
    {
        juce::MidiMessageSequence track;
        for (int v = 1; v < 128; ++v)
        {
            track.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) v), 960.0 * 2.0 * noteSeconds * (v - 1));
            track.addEvent (juce::MidiMessage::noteOff (10, 36), 960.0 * 2.0 * noteSeconds * (v - 1) + 96.0);
        }
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960); // at 120 bpm: 1920 ticks a second
        file.addTrack (track);
        midi().deleteFile();
        juce::FileOutputStream out (midi());
        ASSERT_TRUE (out.openedOk() && file.writeTo (out));
    }
    const auto state = kitWithNormalisedSlotFile (kick, good);

    // The loudest value of each note's stretch of the render.
    const auto notePeaks = [&]
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav()), true));
        std::vector<float> peaks;
        if (reader == nullptr)
            return peaks;
        const auto stretch = (juce::int64) (noteSeconds * reader->sampleRate);
        for (int v = 1; v < 128; ++v)
        {
            juce::Range<float> levels[2];
            reader->readMaxLevels (stretch * (v - 1), stretch, levels, 2);
            peaks.push_back (std::max ({ -levels[0].getStart(), levels[0].getEnd(), -levels[1].getStart(), levels[1].getEnd() }));
        }
        return peaks;
    };
    auto run = renderState (state);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto unchanged = notePeaks();
    ASSERT_EQ (unchanged.size(), 127u);
    ASSERT_GT (unchanged.back(), 0.1f);

    const auto& first = layout.samples.front();
    const auto& last = layout.samples.back();
    float firstGain, lastGain;
    std::memcpy (&firstGain, good.data() + first.auxCount - 12, sizeof (float));
    std::memcpy (&lastGain, good.data() + last.auxCount - 12, sizeof (float));
    ASSERT_TRUE (firstGain >= 2.0f && firstGain < 4.0f) << firstGain << ": exponent 128, so bits 23 to 29 are clear";
    ASSERT_TRUE (lastGain >= 1.0f && lastGain < 2.0f) << lastGain << ": exponent 127, so bits 23 to 29 are set";

    struct Case { const char* what; size_t at; int bit; bool refused; };
    const Case cases[] = {
        { "the first take's gain twice as great", first.auxCount - 12, 23, true },
        { "the first take's gain beyond 1000", first.auxCount - 12, 29, true },
        { "the last take's gain a fraction greater or smaller", last.auxCount - 12, 22, (lastGain - 1.0f) < 0.5f },
        { "the last take's gain a quarter as great", last.auxCount - 12, 24, false },
        { "the first take's gain negative", first.auxCount - 12, 31, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto flipped = good;
        flipped[c.at + (size_t) c.bit / 8] ^= (uint8_t) (1u << (c.bit % 8));
        ASSERT_TRUE (kick.replaceWithData (flipped.data(), flipped.size()));
        wav().deleteFile();

        run = renderState (state);
        if (c.refused)
        {
            EXPECT_EQ (run.exitCode, 1) << run.output;
            EXPECT_TRUE (run.output.contains ("load problem") && run.output.contains ("Kick.slot")) << run.output;
            continue;
        }
        EXPECT_EQ (run.exitCode, 0) << run.output;
        const auto peaks = notePeaks();
        ASSERT_EQ (peaks.size(), unchanged.size());
        for (size_t v = 0; v < peaks.size(); ++v)
            EXPECT_LE (peaks[v], unchanged[v] * 1.0001f + 1.0e-6f) << "velocity " << v + 1;
    }
    ASSERT_TRUE (kick.replaceWithData (original.getData(), original.getSize()));
}

// A quiet kick the plug-in wrote (48 dB below the factory Kick: every 24-bit width fits 16 bits)
// plays; with the depth byte of a take reading 16, which would play it 256 times louder, it is
// refused naming the file.
TEST_P (HostRenderTest, AQuietKickWhoseDepthReads16IsRefused)
{
    using namespace tindrel::test;
    const auto preset = demoPreset();
    const auto kick = factoryKick();
    const auto quiet = folder.getChildFile ("Quiet.slot");
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { buildFolder().getChildFile ("tests/tindrel_quiet_slot").getFullPathName(),
                                                 kick.getFullPathName(), quiet.getFullPathName(), "48" }));
    const auto toolOutput = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (60000));
    ASSERT_EQ (tool.getExitCode(), 0u) << toolOutput;

    juce::MemoryBlock original, written;
    ASSERT_TRUE (kick.loadFileAsData (original));
    const auto good = bytesOf (quiet, written);
    const auto layout = slotFileLayout (good);
    ASSERT_TRUE (layout.ok && ! layout.samples.empty());
    const auto& take = layout.samples.back();
    ASSERT_EQ (take.bitDepth, 24);
    const auto fields = payloadFields (good, take);
    ASSERT_TRUE (fields.widest > 0 && fields.widest <= 16) << fields.widest;

    ASSERT_TRUE (kick.replaceWithData (good.data(), good.size()));
    auto run = render (&preset);
    EXPECT_EQ (run.exitCode, 0) << run.output;

    auto sixteen = good;
    sixteen[take.header + 15] = 16;
    ASSERT_TRUE (kick.replaceWithData (sixteen.data(), sixteen.size()));
    wav().deleteFile();
    run = render (&preset);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("load problem") && run.output.contains ("Kick.slot")) << run.output;
    EXPECT_FALSE (wav().exists());
    ASSERT_TRUE (kick.replaceWithData (original.getData(), original.getSize()));
}

TEST_P (HostRenderTest, ASilentRenderWhileNotesPlayFails)
{
    // No preset and no default preset installed: the instance has no samples.
    const auto run = render (nullptr);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("silent although 3 notes played")) << run.output;
}

INSTANTIATE_TEST_SUITE_P (Formats, HostRenderTest, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& paramInfo) { return std::string (formatName (paramInfo.param)); });
}
