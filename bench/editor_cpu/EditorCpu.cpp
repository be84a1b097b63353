// tindrel_editor_cpu: what a host process spends while it shows a plug-in's editor, at rest or
// playing. It loads the plug-in as a DAW does, restores a preset through the plug-in's state
// call, plays blocks in real time from an audio thread of its own, shows the editor in a window
// at the host's scale, waits for the load and a warm-up, and then measures its own CPU time.
//
//   tindrel_editor_cpu --plugin PATH (.vst3 bundle or VST2 .so) [--preset FILE]
//                      [--scale 1|2] [--play] [--notes 36,37] [--note-every SECONDS (0.4)]
//                      [--seconds N (10)] [--warmup SECONDS (3)] [--rate HZ (48000)] [--block N (512)]
//                      [--watch-pid PID] [--snapshot FILE.png] [--threads] [--load-timeout SECONDS (120)]
//
// --play sends the notes in turn, one every --note-every seconds, each ended as the next starts.
// --watch-pid names another process (the X server) whose CPU time is taken over the same interval.
// The host's message loop blocks between events as a DAW's does: a loop that polled would cost
// the host more than a plug-in window at rest.
//
// Under X it also counts what the plug-in paints into the window (the X server's damage
// reports), and fails when the plug-in's window is not mapped or the screen does not show it
// painted. Exit codes: 0
// measured; 1 the load or the window failed; 2 bad arguments or a file that cannot be read.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/render/HostState.h"
#include "tools/render/HostedPlugin.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace
{
struct Options
{
    juce::File plugin, preset, snapshot;
    float scale = 1.0f;
    bool play = false, threads = false;
    std::vector<int> notes { 36, 37 };
    double noteEvery = 0.4;
    double seconds = 10.0, warmup = 3.0, loadTimeout = 120.0;
    double rate = 48000.0;
    int block = 512;
    int watchPid = 0;
};

int usage (const juce::String& message)
{
    std::fprintf (stderr, "tindrel_editor_cpu: %s\n"
                          "usage: tindrel_editor_cpu --plugin PATH [--preset FILE] [--scale 1|2] [--play] [--notes 36,37]\n"
                          "       [--note-every S] [--seconds N] [--warmup S] [--rate HZ] [--block N] [--watch-pid PID]\n"
                          "       [--snapshot FILE.png] [--threads] [--load-timeout S]\n",
                  message.toRawUTF8());
    return 2;
}

bool parse (int argc, char** argv, Options& o, juce::String& error)
{
    static const juce::StringArray flags { "--play", "--threads" };
    static const juce::StringArray valued { "--plugin", "--preset", "--snapshot", "--scale", "--notes", "--note-every",
                                            "--seconds", "--warmup", "--rate", "--block", "--watch-pid", "--load-timeout" };
    std::map<juce::String, juce::String> args;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String key (argv[i]);
        if (flags.contains (key))
            args[key] = "1";
        else if (valued.contains (key) && i + 1 < argc)
            args[key] = juce::String (argv[++i]);
        else
        {
            error = "bad argument " + key;
            return false;
        }
    }
    auto file = [&] (const char* k) { return args.count (k) ? juce::File::getCurrentWorkingDirectory().getChildFile (args[k]) : juce::File(); };
    auto number = [&] (const char* k, double fallback) { return args.count (k) ? args[k].getDoubleValue() : fallback; };
    o.plugin = file ("--plugin");
    o.preset = file ("--preset");
    o.snapshot = file ("--snapshot");
    o.play = args.count ("--play") > 0;
    o.threads = args.count ("--threads") > 0;
    o.scale = (float) number ("--scale", 1.0);
    o.noteEvery = number ("--note-every", o.noteEvery);
    o.seconds = number ("--seconds", o.seconds);
    o.warmup = number ("--warmup", o.warmup);
    o.loadTimeout = number ("--load-timeout", o.loadTimeout);
    o.rate = number ("--rate", o.rate);
    o.block = (int) number ("--block", o.block);
    o.watchPid = (int) number ("--watch-pid", 0);
    if (args.count ("--notes"))
    {
        o.notes.clear();
        for (const auto& n : juce::StringArray::fromTokens (args["--notes"], ",", {}))
            o.notes.push_back (n.trim().getIntValue());
    }

    const bool notesOk = ! o.notes.empty() && std::all_of (o.notes.begin(), o.notes.end(), [] (int n) { return n >= 0 && n < 128; });
    if (o.plugin == juce::File())
        error = "--plugin is required";
    else if (! (o.scale >= 0.5f && o.scale <= 4.0f) || ! (o.seconds > 0.0 && o.seconds <= 3600.0)
             || ! (o.warmup >= 0.0 && o.warmup <= 600.0) || ! (o.loadTimeout > 0.0 && o.loadTimeout <= 86400.0)
             || ! (o.rate >= 8000.0 && o.rate <= 384000.0) || o.block < 16 || o.block > 8192
             || ! (o.noteEvery >= 0.01 && o.noteEvery <= 60.0) || ! notesOk || o.watchPid < 0)
        error = "scale, seconds, warm-up, load timeout, rate, block, notes or note spacing out of range";
    return error.isEmpty();
}

//==============================================================================
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

double monotonicSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// The name and the user plus system time of a /proc/.../stat file; the name stands in brackets
// and may hold spaces, so the fields are counted after its closing bracket.
struct ProcStat
{
    std::string name;
    double cpuSeconds = 0.0;
    bool valid = false;
};

ProcStat readProcStat (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    ProcStat s;
    if (! std::getline (in, line))
        return s;
    const auto open = line.find ('('), close = line.rfind (')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return s;
    s.name = line.substr (open + 1, close - open - 1);
    std::istringstream fields (line.substr (close + 2));
    std::string field;
    double utime = 0.0, stime = 0.0;
    // After the name: state is field 3, utime field 14, stime field 15.
    for (int index = 3; index <= 15 && fields >> field; ++index)
    {
        if (index == 14)
            utime = std::atof (field.c_str());
        if (index == 15)
            stime = std::atof (field.c_str());
    }
    s.cpuSeconds = (utime + stime) / (double) sysconf (_SC_CLK_TCK);
    s.valid = true;
    return s;
}

// Every thread of this process by id.
std::map<int, ProcStat> threadStats()
{
    std::map<int, ProcStat> stats;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto tid = entry.getFile().getFileName().getIntValue();
        auto s = readProcStat (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
        if (tid > 0 && s.valid)
            stats[tid] = s;
    }
    return stats;
}

//==============================================================================
// The host's audio thread: one block every block's length in real time, each handed to the
// plug-in's processBlock, with the notes in turn when playing. A block that ends after the time
// the next one was due counts as late; the clock then starts again from there, as a device
// that had dropped out would, instead of catching up in a burst.
class RealtimeAudio
{
public:
    RealtimeAudio (juce::AudioPluginInstance& p, const Options& o) : plugin (p), options (o) {}
    ~RealtimeAudio() { stop(); }

    void start()
    {
        thread = std::thread ([this] { run(); });
        pthread_getcpuclockid (thread.native_handle(), &cpuClock);
    }

    void stop()
    {
        quit.store (true);
        if (thread.joinable())
            thread.join();
    }

    double cpuSeconds() const
    {
        timespec t {};
        clock_gettime (cpuClock, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    std::atomic<juce::int64> blocks { 0 }, late { 0 }, notesPlayed { 0 };

private:
    void run()
    {
        pthread_setname_np (pthread_self(), "host audio");
        const int channels = juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, options.block);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        const auto noteSpacing = (juce::int64) std::llround (options.noteEvery * options.rate);
        juce::int64 position = 0, nextNote = 0;
        size_t noteIndex = 0;
        int sounding = -1;

        double clockStart = monotonicSeconds();
        juce::int64 blocksSinceStart = 0;
        while (! quit.load())
        {
            midi.clear();
            while (options.play && nextNote < position + options.block)
            {
                const int offset = (int) (nextNote - position);
                if (sounding >= 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, sounding), offset);
                sounding = options.notes[noteIndex++ % options.notes.size()];
                midi.addEvent (juce::MidiMessage::noteOn (1, sounding, (juce::uint8) 100), offset);
                nextNote += noteSpacing;
                notesPlayed.fetch_add (1);
            }
            buffer.clear();
            plugin.processBlock (buffer, midi);
            position += options.block;
            blocks.fetch_add (1);

            ++blocksSinceStart;
            const double due = clockStart + (double) blocksSinceStart * options.block / options.rate;
            const double now = monotonicSeconds();
            if (now > due)
            {
                late.fetch_add (1);
                clockStart = now;
                blocksSinceStart = 0;
                continue;
            }
            timespec wake {};
            wake.tv_sec = (time_t) due;
            wake.tv_nsec = (long) ((due - (double) wake.tv_sec) * 1.0e9);
            clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        }
    }

    juce::AudioPluginInstance& plugin;
    const Options& options;
    std::thread thread;
    clockid_t cpuClock {};
    std::atomic<bool> quit { false };
};

//==============================================================================
// A second connection to the X server that shows the window: it keeps the pointer off the
// window, checks that the plug-in's own window is mapped, and adds up the rectangles drawn into
// the host window and every window inside it. Reading the damage reports every half second
// keeps its own wake-ups to a few, the same for every plug-in.
class XWatch : private juce::Timer
{
public:
    XWatch() : display (XOpenDisplay (nullptr))
    {
        int error = 0;
        if (display != nullptr && ! XDamageQueryExtension (display, &damageEvent, &error))
        {
            XCloseDisplay (display);
            display = nullptr;
        }
    }

    ~XWatch() override
    {
        stopTimer();
        // Closing the connection frees the damage record, which the window may already have
        // taken with it.
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool available() const { return display != nullptr; }

    // A pointer over the editor would be a hover the editor may answer; it rests in the screen's
    // far corner, outside the window placed at the top left.
    void parkPointer()
    {
        if (display == nullptr)
            return;
        const auto root = DefaultRootWindow (display);
        XWarpPointer (display, None, root, 0, 0, 0, 0, DisplayWidth (display, DefaultScreen (display)) - 1,
                      DisplayHeight (display, DefaultScreen (display)) - 1);
        XSync (display, False);
    }

    // Reports what is drawn into `window` and the windows inside it (the plug-in's among them).
    void watch (unsigned long window)
    {
        if (display == nullptr)
            return;
        top = (Window) window;
        XDamageCreate (display, top, XDamageReportRawRectangles);
        XSync (display, False);
        startTimer (500);
    }

    struct Painted
    {
        juce::int64 rectangles = 0;
        double pixels = 0.0;
    };

    // Everything drawn up to now.
    Painted painted()
    {
        if (display != nullptr)
            XSync (display, False);
        drain();
        return total;
    }

    // True when a window inside the host window covering most of the editor is mapped and viewable.
    bool pluginWindowViewable (int width, int height)
    {
        return display != nullptr && top != 0 && findViewable (top, (double) width * height * 0.9, 0);
    }

    bool screenHolds (int width, int height) const
    {
        return display != nullptr && DisplayWidth (display, DefaultScreen (display)) >= width
            && DisplayHeight (display, DefaultScreen (display)) >= height;
    }

    // The host window as the screen shows it, read back from the server.
    juce::Image grabWindow()
    {
        if (display == nullptr || top == 0)
            return {};
        XWindowAttributes a {};
        Window child = 0;
        int x = 0, y = 0;
        const auto root = DefaultRootWindow (display);
        if (! XGetWindowAttributes (display, top, &a) || ! XTranslateCoordinates (display, top, root, 0, 0, &x, &y, &child))
            return {};
        const int w = juce::jmin (a.width, DisplayWidth (display, DefaultScreen (display)) - x);
        const int h = juce::jmin (a.height, DisplayHeight (display, DefaultScreen (display)) - y);
        if (w <= 0 || h <= 0)
            return {};
        auto* xImage = XGetImage (display, root, x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
        if (xImage == nullptr)
            return {};
        auto channel = [] (unsigned long value, unsigned long mask)
        {
            if (mask == 0)
                return (juce::uint8) 0;
            const auto shift = __builtin_ctzl (mask);
            return (juce::uint8) (((value & mask) >> shift) * 255 / (mask >> shift));
        };
        juce::Image image (juce::Image::RGB, w, h, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
            {
                const auto v = XGetPixel (xImage, px, py);
                pixels.setPixelColour (px, py, juce::Colour (channel (v, xImage->red_mask), channel (v, xImage->green_mask),
                                                             channel (v, xImage->blue_mask)));
            }
        XDestroyImage (xImage);
        return image;
    }

private:
    void timerCallback() override { drain(); }

    void drain()
    {
        while (display != nullptr && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == damageEvent + XDamageNotify)
            {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&> (event);
                ++total.rectangles;
                total.pixels += (double) d.area.width * d.area.height;
            }
        }
    }

    bool findViewable (Window window, double area, int depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (depth > 8 || ! XQueryTree (display, window, &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned int i = 0; i < count && ! found; ++i)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes (display, children[i], &a) && a.map_state == IsViewable
                && (double) a.width * a.height >= area)
                found = true;
            else
                found = findViewable (children[i], area, depth + 1);
        }
        if (children != nullptr)
            XFree (children);
        return found;
    }

    Display* display = nullptr;
    int damageEvent = 0;
    Window top = 0;
    Painted total;
};

//==============================================================================
// The host's window with the plug-in's editor in it, at the top left of the screen.
struct HostWindow
{
    HostWindow (juce::AudioProcessorEditor& e, float scale) : editor (e)
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&editor, true);
        window.setTopLeftPosition (0, 0);
        window.setVisible (true);
        if (! juce::approximatelyEqual (scale, 1.0f))
            editor.setScaleFactor (scale);
    }

    ~HostWindow()
    {
        window.clearContentComponent();
        window.setVisible (false);
    }

    static inline const juce::Colour background { juce::Colours::black };
    juce::AudioProcessorEditor& editor;
    juce::DocumentWindow window { "editor", background, 0 };
};

// The share of the image's pixels in any colour but `background`.
double coveredShare (const juce::Image& image, juce::Colour background)
{
    if (! image.isValid())
        return 0.0;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    juce::int64 covered = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            covered += pixels.getPixelColour (x, y) != background ? 1 : 0;
    return (double) covered / ((double) image.getWidth() * image.getHeight());
}

// The run, step by step on the message thread: wait for the load, open the window, warm up,
// measure, stop. A step's timer fires once at its end, so the host wakes no more than a DAW
// showing the window would.
class Session : private juce::Timer
{
public:
    Session (juce::AudioPluginInstance& p, const Options& o) : plugin (p), options (o), audio (p, o) {}

    ~Session() override
    {
        stopTimer();
        audio.stop();
        shown.reset();
        editor.reset();
    }

    // Runs the message loop until the measurement ends; the exit code.
    int run()
    {
        // JUCE's hosted editor window would crash without a display.
        if (! xwatch.available())
        {
            std::fprintf (stderr, "tindrel_editor_cpu: no X display with the damage extension (DISPLAY)\n");
            return 2;
        }
        audio.start();
        if (options.preset != juce::File())
        {
            juce::MemoryBlock data;
            if (! options.preset.loadFileAsData (data))
                return usage ("cannot read " + options.preset.getFullPathName());
            loadBareState (plugin, isVst3File (options.plugin), stateFromPresetFile (data));
        }
        loadDeadline = monotonicSeconds() + options.loadTimeout;
        step = Step::loading;
        startTimer (20);
        juce::MessageManager::getInstance()->runDispatchLoop();
        return exitCode;
    }

private:
    enum class Step { loading, warming, measuring };

    void timerCallback() override
    {
        if (step == Step::loading)
            checkLoad();
        else if (step == Step::warming)
            beginMeasuring();
        else
            endMeasuring();
    }

    void finish (int code)
    {
        stopTimer();
        exitCode = code;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    void checkLoad()
    {
        // A plug-in that gives no load status (the baseline) has nothing to wait for.
        LoadStatus::Report report;
        if (askLoadStatus (plugin, isVst3File (options.plugin), report))
        {
            if (report.loading && monotonicSeconds() < loadDeadline)
                return;
            for (const auto& problem : report.problems)
                std::fprintf (stderr, "tindrel_editor_cpu: load problem: %s\n", problem.toRawUTF8());
            if (report.failed())
            {
                std::fprintf (stderr, "tindrel_editor_cpu: the state load %s\n",
                              report.loading ? "did not end within --load-timeout" : "failed");
                return finish (1);
            }
        }
        openWindow();
    }

    void openWindow()
    {
        stopTimer();
        xwatch.parkPointer();
        editor.reset (plugin.createEditorIfNeeded());
        if (editor == nullptr)
        {
            std::fprintf (stderr, "tindrel_editor_cpu: the plug-in has no editor\n");
            return finish (1);
        }
        shown = std::make_unique<HostWindow> (*editor, options.scale);
        if (auto* peer = shown->window.getPeer())
            xwatch.watch ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
        step = Step::warming;
        startTimer (juce::jmax (1, (int) std::lround (options.warmup * 1000.0)));
    }

    void beginMeasuring()
    {
        if (! xwatch.pluginWindowViewable (editor->getWidth(), editor->getHeight()))
        {
            std::fprintf (stderr, "tindrel_editor_cpu: the plug-in's window is not mapped\n");
            return finish (1);
        }
        // The screen shows the host window's background wherever the plug-in has not painted.
        if (coveredShare (xwatch.grabWindow(), HostWindow::background) < 0.5)
        {
            std::fprintf (stderr, "tindrel_editor_cpu: the plug-in has not painted its window\n");
            return finish (1);
        }
        if (! xwatch.screenHolds (shown->window.getWidth(), shown->window.getHeight()))
            std::fprintf (stderr, "tindrel_editor_cpu: warning: the screen is smaller than the window\n");
        start = sample();
        step = Step::measuring;
        startTimer (juce::jmax (1, (int) std::lround (options.seconds * 1000.0)));
    }

    void endMeasuring()
    {
        // The timer may fire a little early; the interval is not cut short.
        const auto remaining = start.wall + options.seconds - monotonicSeconds();
        if (remaining > 0.001)
            return startTimer (juce::jmax (1, (int) std::ceil (remaining * 1000.0)));
        const auto end = sample();
        print (start, end);
        if (options.snapshot != juce::File())
        {
            const auto image = xwatch.grabWindow();
            juce::PNGImageFormat png;
            juce::TemporaryFile temporary (options.snapshot);
            bool written = false;
            if (auto out = temporary.getFile().createOutputStream(); out != nullptr && image.isValid())
            {
                written = png.writeImageToStream (image, *out);
                out->flush();
                written = written && out->getStatus().wasOk();
            }
            if (! written || ! temporary.overwriteTargetFileWithTemporary())
                std::fprintf (stderr, "tindrel_editor_cpu: no snapshot written to %s\n", options.snapshot.getFullPathName().toRawUTF8());
        }
        finish (0);
    }

    struct Sample
    {
        double wall = 0.0, process = 0.0, audio = 0.0;
        juce::int64 blocks = 0, late = 0, notes = 0;
        ProcStat watched;
        XWatch::Painted painted;
        std::map<int, ProcStat> threads;
    };

    Sample sample()
    {
        Sample s;
        s.painted = xwatch.painted();
        if (options.threads)
            s.threads = threadStats();
        if (options.watchPid > 0)
            s.watched = readProcStat ("/proc/" + std::to_string (options.watchPid) + "/stat");
        s.blocks = audio.blocks.load();
        s.late = audio.late.load();
        s.notes = audio.notesPlayed.load();
        s.audio = audio.cpuSeconds();
        s.process = processCpuSeconds();
        s.wall = monotonicSeconds();
        return s;
    }

    void print (const Sample& a, const Sample& b) const
    {
        const double wall = b.wall - a.wall;
        auto percent = [wall] (double cpu) { return 100.0 * cpu / wall; };
        std::printf ("plugin: %s, editor %d x %d at scale %g, %s, %.1f s measured after a %.1f s warm-up\n",
                     plugin.getName().toRawUTF8(), editor->getWidth(), editor->getHeight(), (double) options.scale,
                     options.play ? "playing" : "at rest", wall, options.warmup);
        std::printf ("host process: %.2f %% of one core\n", percent (b.process - a.process));
        std::printf ("audio thread: %.2f %% of one core (%lld blocks, %lld late, %lld notes)\n", percent (b.audio - a.audio),
                     (long long) (b.blocks - a.blocks), (long long) (b.late - a.late), (long long) (b.notes - a.notes));
        if (a.watched.valid && b.watched.valid)
            std::printf ("%s (pid %d): %.2f %% of one core\n", b.watched.name.c_str(), options.watchPid,
                         percent (b.watched.cpuSeconds - a.watched.cpuSeconds));
        std::printf ("painted: %.1f rectangles/s, %.3f Mpx/s\n", (double) (b.painted.rectangles - a.painted.rectangles) / wall,
                     (b.painted.pixels - a.painted.pixels) / wall * 1.0e-6);
        for (const auto& [tid, end] : b.threads)
        {
            const auto before = a.threads.find (tid);
            const double cpu = end.cpuSeconds - (before != a.threads.end() ? before->second.cpuSeconds : 0.0);
            if (cpu > 0.0)
                std::printf ("  thread %d %s: %.2f %% of one core\n", tid, end.name.c_str(), percent (cpu));
        }
        std::fflush (stdout);
    }

    juce::AudioPluginInstance& plugin;
    const Options& options;
    RealtimeAudio audio;
    XWatch xwatch;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> shown;
    Step step = Step::loading;
    double loadDeadline = 0.0;
    Sample start;
    int exitCode = 1;
};
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    Options o;
    juce::String error;
    if (! parse (argc, argv, o, error))
        return usage (error);

    auto plugin = loadPluginFile (o.plugin, o.rate, o.block, error);
    if (plugin == nullptr)
        return usage (error);
    plugin->prepareToPlay (o.rate, o.block);

    int code = 0;
    {
        Session session (*plugin, o);
        code = session.run();
    }
    plugin->releaseResources();
    return code;
}
