// tindrel_render: plays a MIDI file through the built plug-in, as a DAW would offline, and writes
// the main output pair to a WAV file.
//
//   tindrel_render --plugin PATH (.vst3 bundle or VST2 .so) --midi FILE.mid --out FILE.wav
//                  [--state FILE | --preset FILE.tindrelpreset] [--rate 48000] [--block 512]
//                  [--tail SECONDS] [--load-timeout SECONDS]
//
// It waits for the plug-in's state load to end, prints what the load reported (problems and
// warnings, such as a file shortened to 30 seconds), and exits 1 when the load had a problem or
// did not end in time, or when notes played and the output stayed silent; 2 for a usage or file
// error. Warnings alone do not stop the render. --settle is still accepted from older scripts and ignored.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostState.h"
#include "HostedPlugin.h"

#include <cstdio>
#include <map>

namespace
{
struct Options
{
    juce::File plugin, midi, out, state, preset;
    double rate = 48000.0;
    int block = 512;
    double tail = 2.0;
    double loadTimeout = 120.0;
};

// Quieter than any note the sampler plays; at or below it a render counts as silent.
constexpr float silenceLevel = 1.0e-6f;

int usage (const char* message)
{
    std::fprintf (stderr, "tindrel_render: %s\n"
                          "usage: tindrel_render --plugin PATH --midi FILE.mid --out FILE.wav\n"
                          "       [--state FILE | --preset FILE] [--rate HZ] [--block N] [--tail S] [--load-timeout S]\n",
                  message);
    return 2;
}

bool parse (int argc, char** argv, Options& o, juce::String& error)
{
    std::map<juce::String, juce::String> args;
    for (int i = 1; i < argc; ++i)
    {
        juce::String key (argv[i]);
        if (! key.startsWith ("--") || i + 1 >= argc)
        {
            error = "bad argument " + key;
            return false;
        }
        static const juce::StringArray known { "--plugin", "--midi", "--out", "--state", "--preset", "--rate",
                                               "--block", "--tail", "--load-timeout", "--settle" };
        if (! known.contains (key))
        {
            error = "unknown option " + key;
            return false;
        }
        args[key] = juce::String (argv[++i]);
    }
    auto file = [&] (const char* k) { return args.count (k) ? juce::File::getCurrentWorkingDirectory().getChildFile (args[k]) : juce::File(); };
    o.plugin = file ("--plugin");
    o.midi = file ("--midi");
    o.out = file ("--out");
    o.state = file ("--state");
    o.preset = file ("--preset");
    if (args.count ("--rate")) o.rate = args["--rate"].getDoubleValue();
    if (args.count ("--block")) o.block = args["--block"].getIntValue();
    if (args.count ("--tail")) o.tail = args["--tail"].getDoubleValue();
    if (args.count ("--load-timeout")) o.loadTimeout = args["--load-timeout"].getDoubleValue();
    // --settle once gave a fixed wait; the load is now waited for, so its value means nothing.
    const bool settleOk = ! args.count ("--settle") || args["--settle"].getDoubleValue() >= 0.0;

    if (o.plugin == juce::File() || o.midi == juce::File() || o.out == juce::File())
        error = "--plugin, --midi and --out are required";
    else if (! (o.rate >= 8000.0 && o.rate <= 384000.0) || o.block < 1 || o.block > 65536 || ! (o.tail >= 0.0)
             || ! (o.loadTimeout > 0.0 && o.loadTimeout <= 86400.0) || ! settleOk)
        error = "rate, block, tail, settle or load timeout out of range";
    return error.isEmpty();
}

// Slots load on the plug-in's own thread, and for a folder of large files that takes a while;
// the deadline only keeps a hung load from hanging the render. False when the plug-in does not
// answer; a report still loading afterwards means the deadline passed.
bool waitForLoad (juce::AudioPluginInstance& plugin, bool isVst3, double timeout, LoadStatus::Report& report)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeout * 1000.0;
    for (;;)
    {
        if (! askLoadStatus (plugin, isVst3, report))
            return false;
        if (! report.loading || juce::Time::getMillisecondCounterHiRes() >= deadline)
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

void printFindings (const LoadStatus::Report& report)
{
    for (const auto& problem : report.problems)
        std::fprintf (stderr, "tindrel_render: load problem: %s\n", LoadStatus::Report::oneLine (problem).toRawUTF8());
    for (const auto& warning : report.warnings)
        std::fprintf (stderr, "tindrel_render: load warning: %s\n", LoadStatus::Report::oneLine (warning).toRawUTF8());
}

int failure (const juce::String& message)
{
    std::fprintf (stderr, "tindrel_render: %s\n", message.toRawUTF8());
    return 1;
}

bool readMidi (const juce::File& f, juce::MidiMessageSequence& out, juce::String& error)
{
    juce::FileInputStream in (f);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in))
    {
        error = "cannot read MIDI file " + f.getFullPathName();
        return false;
    }
    midi.convertTimestampTicksToSeconds();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        out.addSequence (*midi.getTrack (t), 0.0);
    out.updateMatchedPairs();
    return true;
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    Options o;
    juce::String error;
    if (! parse (argc, argv, o, error))
        return usage (error.toRawUTF8());

    juce::MidiMessageSequence sequence;
    if (! readMidi (o.midi, sequence, error))
        return usage (error.toRawUTF8());

    auto plugin = loadPluginFile (o.plugin, o.rate, o.block, error);
    if (plugin == nullptr)
        return usage (error.toRawUTF8());

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (o.rate, o.block);

    const bool isVst3 = isVst3File (o.plugin);
    const auto stateFile = o.preset != juce::File() ? o.preset : o.state;
    if (stateFile != juce::File())
    {
        juce::MemoryBlock data;
        if (! stateFile.loadFileAsData (data))
            return usage (("cannot read " + stateFile.getFullPathName()).toRawUTF8());
        if (o.preset != juce::File())
        {
            data = stateFromPresetFile (data);
            // The plug-in takes a state too short for its version word as the empty state a host
            // may hand it, so such a preset would render an empty kit. No writer makes one.
            if (data.getSize() < 4)
            {
                LoadStatus::Report refused;
                refused.problems.add (LoadStatus::damagedPresetFinding (o.preset.getFileName()));
                printFindings (refused);
                return failure ("the preset was not loaded; nothing rendered");
            }
        }
        loadBareState (*plugin, isVst3, data);
    }

    // Even without a state file there is a load to wait for: the plug-in loads its default
    // preset as it starts.
    LoadStatus::Report report;
    if (! waitForLoad (*plugin, isVst3, o.loadTimeout, report))
        return failure ("the plug-in does not report its load status, so a render could not be trusted");
    printFindings (report);
    if (report.loading)
        return failure ("the state load did not end within " + juce::String (o.loadTimeout) + " s (--load-timeout); nothing rendered");
    if (report.failed())
        return failure ("the state load failed; nothing rendered");

    const double length = sequence.getEndTime() + o.tail;
    const auto totalSamples = (juce::int64) std::ceil (length * o.rate);
    const int channels = juce::jmax (2, plugin->getTotalNumOutputChannels());

    // The finished file replaces the old one only at the end, so a failed render leaves it intact.
    juce::TemporaryFile temporary (o.out);
    auto stream = temporary.getFile().createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream == nullptr ? nullptr
        : wav.createWriterFor (stream.get(), o.rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return usage (("cannot write " + o.out.getFullPathName()).toRawUTF8());
    stream.release();

    juce::AudioBuffer<float> buffer (channels, o.block);
    juce::MidiBuffer midi;
    int nextEvent = 0;
    int lastPercent = -1;
    int notesPlayed = 0;
    float peak = 0.0f;
    bool written = true;
    for (juce::int64 pos = 0; pos < totalSamples; pos += o.block)
    {
        const int n = (int) juce::jmin ((juce::int64) o.block, totalSamples - pos);
        midi.clear();
        const double blockEnd = (double) (pos + n) / o.rate;
        while (nextEvent < sequence.getNumEvents())
        {
            const auto& m = sequence.getEventPointer (nextEvent)->message;
            if (m.getTimeStamp() >= blockEnd)
                break;
            const int offset = juce::jlimit (0, n - 1, (int) (m.getTimeStamp() * o.rate - (double) pos));
            midi.addEvent (m, offset);
            notesPlayed += m.isNoteOn() ? 1 : 0;
            ++nextEvent;
        }
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, n));
        written = writer->writeFromAudioSampleBuffer (buffer, 0, n) && written;

        const int percent = (int) (100 * (pos + n) / juce::jmax ((juce::int64) 1, totalSamples));
        if (percent != lastPercent)
        {
            std::printf ("\rRendering %s: %3d%%", o.out.getFileName().toRawUTF8(), percent);
            std::fflush (stdout);
            lastPercent = percent;
        }
    }
    std::printf ("\n");
    writer.reset();
    plugin->releaseResources();

    if (! written || ! temporary.overwriteTargetFileWithTemporary())
        return usage (("cannot write " + o.out.getFullPathName()).toRawUTF8());
    if (notesPlayed > 0 && ! (peak > silenceLevel))
        return failure ("the output is silent although " + juce::String (notesPlayed) + " notes played");
    return 0;
}
