// tindrel_render: plays a MIDI file through the built plug-in, as a DAW would offline, and writes
// the main output pair to a WAV file.
//
//   tindrel_render --plugin PATH (.vst3 bundle or VST2 .so) --midi FILE.mid --out FILE.wav
//                  [--state FILE | --preset FILE.tindrelpreset] [--rate 48000] [--block 512]
//                  [--tail SECONDS] [--settle SECONDS]

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostState.h"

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
    double settle = 2.0;
};

int usage (const char* message)
{
    std::fprintf (stderr, "tindrel_render: %s\n"
                          "usage: tindrel_render --plugin PATH --midi FILE.mid --out FILE.wav\n"
                          "       [--state FILE | --preset FILE] [--rate HZ] [--block N] [--tail S] [--settle S]\n",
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
    if (args.count ("--settle")) o.settle = args["--settle"].getDoubleValue();

    if (o.plugin == juce::File() || o.midi == juce::File() || o.out == juce::File())
        error = "--plugin, --midi and --out are required";
    else if (! (o.rate >= 8000.0 && o.rate <= 384000.0) || o.block < 1 || o.block > 65536 || ! (o.tail >= 0.0) || ! (o.settle >= 0.0))
        error = "rate, block, tail or settle out of range";
    return error.isEmpty();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Options& o, juce::String& error)
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (o.plugin.getFileExtension().equalsIgnoreCase (".vst3"))
        format = std::make_unique<juce::VST3PluginFormat>();
    else
        format = std::make_unique<juce::VSTPluginFormat>();

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, o.plugin.getFullPathName());
    if (found.isEmpty())
    {
        error = "no plug-in found in " + o.plugin.getFullPathName();
        return {};
    }
    return format->createInstanceFromDescription (*found[0], o.rate, o.block, error);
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

    auto plugin = loadPlugin (o, error);
    if (plugin == nullptr)
        return usage (error.toRawUTF8());

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (o.rate, o.block);

    const auto stateFile = o.preset != juce::File() ? o.preset : o.state;
    if (stateFile != juce::File())
    {
        juce::MemoryBlock data;
        if (! stateFile.loadFileAsData (data))
            return usage (("cannot read " + stateFile.getFullPathName()).toRawUTF8());
        if (o.preset != juce::File())
            data = stateFromPresetFile (data);
        loadBareState (*plugin, o.plugin.getFileExtension().equalsIgnoreCase (".vst3"), data);
        // Slots finish loading on the plug-in's own thread; give it time before playing.
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (o.settle * 1000.0));
    }

    const double length = sequence.getEndTime() + o.tail;
    const auto totalSamples = (juce::int64) std::ceil (length * o.rate);
    const int channels = juce::jmax (2, plugin->getTotalNumOutputChannels());

    o.out.deleteFile();
    auto stream = o.out.createOutputStream();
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
            ++nextEvent;
        }
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        writer->writeFromAudioSampleBuffer (buffer, 0, n);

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
    return 0;
}
