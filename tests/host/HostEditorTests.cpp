#include "HostFixture.h"
#include "XScreen.h"
#include "XdndSource.h"
#include "tools/render/HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>

using namespace tindrel::host;

namespace
{
// The built art and factory kit in the plug-in's data root, with the demo kit in the place of
// the default preset: every instance made meanwhile opens with the demo kit loaded.
class HostEditorTest : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        auto& p = LoadedPlugin::get (GetParam());
        ASSERT_TRUE (p.found) << p.error;
        const char* build = std::getenv ("TINDREL_BUILD_DIR");
        ASSERT_NE (build, nullptr);
        const juce::File built (juce::String::fromUTF8 (build));
        const auto product = productFolder();
        ASSERT_TRUE (product.getChildFile ("appdata").createDirectory());
        ASSERT_TRUE (built.getChildFile ("appdata/Assets.vqa").copyFileTo (product.getChildFile ("appdata/Assets.vqa")));
        ASSERT_TRUE (built.getChildFile ("Factory Slots").copyDirectoryTo (product.getChildFile ("Factory Slots")));
        const auto defaultPreset = product.getChildFile ("Factory Presets/01_Standard Acoustic/01_Default Empty Preset.tindrelpreset");
        ASSERT_TRUE (defaultPreset.getParentDirectory().createDirectory());
        ASSERT_TRUE (built.getChildFile ("Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset").copyFileTo (defaultPreset));
    }

    void TearDown() override
    {
        productFolder().getChildFile ("Factory Slots").deleteRecursively();
        productFolder().getChildFile ("Factory Presets").deleteRecursively();
    }

    LoadedPlugin& plugin() { return LoadedPlugin::get (GetParam()); }

    // The demo kit's preset file as the build wrote it.
    static juce::MemoryBlock demoPreset()
    {
        juce::MemoryBlock demo;
        EXPECT_TRUE (buildFolder().getChildFile ("Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset").loadFileAsData (demo));
        EXPECT_GT (demo.getSize(), 64u);
        return demo;
    }

    // A preset the plug-in refuses as damaged: behind the 16-byte header and a version word of 1,
    // noise.
    static juce::MemoryBlock withNoiseBody (juce::MemoryBlock preset)
    {
        for (size_t i = 20; i < preset.getSize(); ++i)
            preset[i] = (char) ((i * 2654435761u) >> 13);
        return preset;
    }
};

// The plug-in's editor in a window of the host, as a DAW shows it; closed on destruction.
struct HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& inst) : editor (inst.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
    }

    ~HostWindow() { closeEditorWindow (window, editor); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window { "Tindrel", juce::Colours::black, 0 };
};
}

// The host opens the window of an instance holding the demo kit, zooms it, and closes it while a
// state load runs; the instance goes on working.
TEST_P (HostEditorTest, DemoKitWindowZoomsAndClosesDuringALoad)
{
    auto inst = plugin().create();
    ASSERT_NE (inst, nullptr);
    inst->prepareToPlay (44100.0, 512);
    pumpMessages (400);

    juce::MemoryBlock state;
    inst->getStateInformation (state);
    ASSERT_GT (state.getSize(), 1000u) << "the demo kit should be loaded";

    for (int round = 0; round < 2; ++round)
    {
        auto shown = std::make_unique<HostWindow> (*inst);
        auto& editor = shown->editor;
        ASSERT_NE (editor, nullptr);
        pumpMessages (200);

        editor->setScaleFactor (2.0f);
        pumpMessages (100);
        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (editor->getWidth(), 2048);
            EXPECT_EQ (editor->getHeight(), 1150);
        }
        editor->setScaleFactor (1.0f);
        pumpMessages (100);

        // A load starts, and the window goes before (round 0) or while (round 1) its messages arrive.
        inst->setStateInformation (state.getData(), (int) state.getSize());
        if (round == 1)
            pumpMessages (5);
        shown.reset();
        pumpMessages (300);
    }

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0);
    inst->processBlock (buffer, midi);
    juce::MemoryBlock again;
    inst->getStateInformation (again);
    EXPECT_GT (again.getSize(), 1000u);
}

namespace
{
bool pumpUntil (const std::function<bool()>& done);
}

// A file dragged from the desktop onto the slot strip arrives through the plug-in window's own X
// drag-and-drop handling and becomes a new slot, playable on the next free key.
TEST_P (HostEditorTest, FileDroppedOnTheStripBecomesAPlayableSlot)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough to see the window's drop handling";

    auto inst = plugin().create();
    ASSERT_NE (inst, nullptr);
    inst->prepareToPlay (44100.0, 512);
    pumpMessages (400);

    // Half a second of loud noise, as a desktop file manager would offer it.
    const auto folder = juce::File::createTempFile ("strip-drop");
    ASSERT_TRUE (folder.createDirectory());
    const auto wave = folder.getChildFile ("Dropped Clap.wav");
    {
        juce::AudioBuffer<float> audio (2, 22050);
        juce::Random random (5);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, random.nextFloat() - 0.5f);
        ASSERT_TRUE (writeWave (wave, audio, 16));
    }

    // The demo kit plays on notes 36 to 44; the dropped file's slot takes the next free key.
    const int newNote = 45;
    const auto peakOfNote = [&inst] (int note)
    {
        juce::AudioBuffer<float> buffer (inst->getTotalNumOutputChannels(), 512);
        float peak = 0.0f;
        for (int block = 0; block < 4; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
            inst->processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512));
        }
        return peak;
    };
    ASSERT_LT (peakOfNote (newNote), 1.0e-4f) << "the key is free before the drop";

    {
        HostWindow shown (*inst);
        ASSERT_NE (shown.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return shown.window.getPeer() != nullptr; }));

        // The plug-in's window, once the embedding has settled: on a busy machine the host may
        // still be attaching the view when the window first shows, and the window found then
        // goes. The same one found twice, a while apart.
        const auto top = (unsigned long) (juce::pointer_sized_uint) shown.window.getPeer()->getNativeHandle();
        unsigned long target = 0;
        ASSERT_TRUE (pumpUntil ([&]
        {
            const auto before = target;
            pumpMessages (200);
            target = xdnd::findDropWindow (top);
            return target != 0 && target == before;
        }));
        ASSERT_NE (target, top) << "the plug-in's own window takes the drop, not the host's";

        // Over the strip (0, 24, 829, 492 in the plug-in window), between cards.
        std::atomic<bool> done { false };
        xdnd::Result result;
        std::thread source ([&]
        {
            result = xdnd::dropFiles (target, 400, 300, { wave.getFullPathName().toStdString() }, 4000);
            done.store (true);
        });
        while (! done.load())
            pumpMessages (20);
        source.join();
        pumpMessages (200);

        EXPECT_TRUE (result.accepted) << result.error;
        EXPECT_TRUE (result.served) << result.error;
        EXPECT_TRUE (result.finished) << result.error;
    }
    pumpMessages (200);

    EXPECT_LT (peakOfNote (newNote + 1), 1.0e-4f) << "one file, one slot, one trigger";
    EXPECT_GT (peakOfNote (newNote), 0.01f) << "the new slot plays on the next free key";
    folder.deleteRecursively();
}

namespace
{
// Writes grabbed screen pixels as PNG for review, beside the other snapshots of the build.
void writeGrab (const std::vector<uint32_t>& pixels, int width, int height, const juce::String& name)
{
    if (pixels.size() != (size_t) width * (size_t) height)
        return;
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | pixels[(size_t) (y * width + x)])));
    const auto folder = buildFolder().getChildFile ("tests/snapshots");
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile (name + ".png"));
    if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

size_t differingPixels (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size())
        return std::max (a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

// Runs the message loop until `done` holds, for at most ten seconds; whether it held.
bool pumpUntil (const std::function<bool()>& done)
{
    const auto limit = juce::Time::getMillisecondCounter() + 10000;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > limit)
            return false;
        pumpMessages (25);
    }
    return true;
}

using Pixels = std::vector<uint32_t>;
using Seen = std::function<bool (const Pixels&)>;

// Runs the message loop until a look at the screen satisfies `seen`, for at most ten seconds;
// the last look.
Pixels lookUntil (const std::function<Pixels()>& look, const Seen& seen)
{
    Pixels last;
    pumpUntil ([&] { last = look(); return seen (last); });
    return last;
}

// A look that differs from `before` in more than `pixels` pixels: by default, more than a
// caret's blink.
Seen changedFrom (Pixels before, size_t pixels = 100)
{
    return [before = std::move (before), pixels] (const Pixels& seen) { return differingPixels (seen, before) > pixels; };
}

// Until the VST3 plug-in says its state load has ended (a save during a load gives the state
// being loaded, without its preset reference).
bool waitForLoad (juce::AudioPluginInstance& inst)
{
    for (int round = 0; round < 300; ++round)
    {
        LoadStatus::Report report;
        if (! askLoadStatus (inst, true, report))
            return false;
        if (! report.loading)
            return true;
        pumpMessages (50);
    }
    return false;
}

// The light plate of an alert: many light pixels down the column x = 400 of the window.
bool alertPlateShown (const std::vector<uint32_t>& seen)
{
    int light = 0;
    for (int y = 150; y < 450 && seen.size() == (size_t) 1024 * 575; ++y)
        light += juce::Colour ((juce::uint32) (0xff000000u | seen[(size_t) (y * 1024 + 400)])).getPerceivedBrightness() > 0.8f ? 1 : 0;
    return light > 50;
}

// The plug-in's own X window in a host window, as a person sees and clicks it.
struct PlugInOnScreen
{
    // Once the window has had time to show: false when the plug-in made no editor, has no window
    // of its own there, or it has no place on the screen.
    bool find (HostWindow& shown)
    {
        if (shown.editor == nullptr)
            return false;
        pumpMessages (400); // the window maps and the editor paints
        if (shown.window.getPeer() == nullptr)
            return false;
        window = xdnd::findDropWindow ((unsigned long) (juce::pointer_sized_uint) shown.window.getPeer()->getNativeHandle());
        return window != 0 && xscreen::origin (window, left, top);
    }

    std::vector<uint32_t> grab (int x = 0, int y = 0, int width = 1024, int height = 575) const
    {
        return xscreen::grab (left + x, top + y, width, height);
    }

    // The message loop run until a look at the whole window satisfies `seen` (at most ten
    // seconds); the last look, written for review under `grabName`.
    Pixels waitFor (const Seen& seen, const juce::String& grabName) const
    {
        const auto seenNow = lookUntil ([this] { return grab(); }, seen);
        writeGrab (seenNow, 1024, 575, grabName);
        return seenNow;
    }

    // A click at the window's point, and a look at the whole window once what the click shows is
    // there (`shows`; by default, the window changed) and the load it may start has ended;
    // written for review under `grabName`.
    Pixels click (juce::AudioPluginInstance& inst, int x, int y, const juce::String& grabName, Seen shows = {}) const
    {
        if (! shows)
            shows = changedFrom (grab());
        EXPECT_TRUE (xscreen::click (window, x, y)) << grabName;
        const bool shown = shows (lookUntil ([this] { return grab(); }, shows));
        EXPECT_TRUE (waitForLoad (inst)) << grabName;
        // Once more after the load the click may have started; not when nothing came before it.
        return waitFor (shown ? shows : [] (const Pixels&) { return true; }, grabName);
    }

    // The host hands `state` over, as a DAW does on undo or when it reloads a project: a look at
    // the whole window once the load has ended and a message about it shows (an alert's plate
    // other than what was on screen before), written for review under `grabName`.
    Pixels handOver (juce::AudioPluginInstance& inst, const juce::MemoryBlock& state, const juce::String& grabName) const
    {
        const auto before = grab();
        inst.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (waitForLoad (inst)) << grabName;
        const auto changed = changedFrom (before, 1000);
        return waitFor ([&changed] (const Pixels& seen) { return alertPlateShown (seen) && changed (seen); }, grabName);
    }

    // The alert's plate is light where everything else of the window is dark.
    static bool alertShown (const std::vector<uint32_t>& seen)
    {
        if (seen.size() != (size_t) 1024 * 575)
            return false;
        const auto c = juce::Colour ((juce::uint32) (0xff000000u | seen[(size_t) 300 * 1024 + 512]));
        return c.getPerceivedBrightness() > 0.8f;
    }

    static bool noAlertShown (const std::vector<uint32_t>& seen) { return seen.size() == (size_t) 1024 * 575 && ! alertShown (seen); }

    // The window changed from how it looks now, and `also` holds: for a click whose load shows a
    // busy message until its news has come.
    Seen changedAnd (Seen also) const
    {
        return [changed = changedFrom (grab()), also = std::move (also)] (const Pixels& seen) { return changed (seen) && also (seen); };
    }

    unsigned long window = 0;
    int left = 0, top = 0;
};

// An instance on the empty kit of an instance without a default preset (the Default Empty
// Preset's kit), its load ended; null when it could not be made.
std::unique_ptr<juce::AudioPluginInstance> createOnTheEmptyKit (LoadedPlugin& plugin)
{
    const auto defaultPreset = productFolder().getChildFile ("Factory Presets/01_Standard Acoustic/01_Default Empty Preset.tindrelpreset");
    const auto setAside = defaultPreset.getSiblingFile ("set aside");
    if (! defaultPreset.moveFileTo (setAside))
        return nullptr;
    auto inst = plugin.create();
    const bool loaded = inst != nullptr && waitForLoad (*inst);
    if (! setAside.moveFileTo (defaultPreset) || ! loaded)
        return nullptr;
    return inst;
}

}

// A musician picks a user preset the plug-in refuses (one of a newer version; one whose body
// is bytes of anything behind a right header and version word) in the hosted window's browser
// and answers the alert: the kit, the slot strip and the preset bar stay as they were.
TEST_P (HostEditorTest, ARefusedPresetPickedInTheWindowLeavesTheKitAsItWas)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough to see the window's clicks";

    const auto demo = demoPreset();
    ASSERT_FALSE (HasFailure());
    // Behind the 16-byte preset header: the state's version word set to 2; or noise.
    auto newer = demo;
    newer[16] = 2;
    const auto damaged = withNoiseBody (demo);

    const std::pair<const char*, const juce::MemoryBlock*> presets[] = { { "newer", &newer }, { "damaged", &damaged } };
    for (const auto& [kind, bytes] : presets)
    {
        // The one user preset, so that it is the category's first row.
        const auto userPresets = productFolder().getChildFile ("User Presets");
        userPresets.deleteRecursively();
        ASSERT_TRUE (userPresets.createDirectory());
        ASSERT_TRUE (userPresets.getChildFile ("Refused Kit.tindrelpreset").replaceWithData (bytes->getData(), bytes->getSize()));
        const juce::String grabName = juce::String ("host-") + kind + "-preset-";

        auto inst = plugin().create();
        ASSERT_NE (inst, nullptr);
        inst->prepareToPlay (44100.0, 512);
        pumpMessages (400);
        const auto stateBefore = getBareState (*inst, GetParam());

        {
            HostWindow shown (*inst);
            PlugInOnScreen screen;
            ASSERT_TRUE (screen.find (shown));
            const auto strip = [&] { return screen.grab (0, 24, 829, 492); };
            const auto step = [&] (int x, int y, const char* name, Seen shows = {}) { return screen.click (*inst, x, y, grabName + name, shows); };
            const auto alertShown = PlugInOnScreen::alertShown;

            const auto stripBefore = strip();
            const auto before = screen.grab();
            ASSERT_FALSE (before.empty());
            writeGrab (before, 1024, 575, grabName + "0-before");

            EXPECT_GT (differingPixels (step (512, 11, "1-browser"), before), 100000u) << kind << ": the preset bar opens the browser";
            step (400, 122, "2-user-category");                            // "User Presets", the second category
            EXPECT_TRUE (alertShown (step (640, 98, "3-picked", alertShown))) << kind;   // "Refused Kit", its one preset
            EXPECT_FALSE (alertShown (step (512, 337, "4-ok", PlugInOnScreen::noAlertShown))) << kind; // the alert's one button

            EXPECT_EQ (differingPixels (strip(), stripBefore), 0u) << kind << ": the slot strip changed";
        }
        pumpMessages (200);

        EXPECT_EQ (getBareState (*inst, GetParam()), stateBefore) << kind << ": the kit changed";
        userPresets.deleteRecursively();
    }
}

namespace
{
// The processor's own part of a state (its version word and its slots, mixer and trigger blocks,
// each behind its length) and the reference to the current preset after it: the juce hash codes
// of its category's and its own name, or nothing when no preset is current.
struct KitAndReference
{
    juce::MemoryBlock kit;
    std::vector<int32_t> reference;

    explicit KitAndReference (const juce::MemoryBlock& state)
    {
        const auto* bytes = static_cast<const char*> (state.getData());
        size_t end = 4;
        for (int block = 0; block < 3 && end + 4 <= state.getSize(); ++block)
            end += 4 + (size_t) juce::ByteOrder::littleEndianInt (bytes + end);
        end = std::min (end, state.getSize());
        kit = juce::MemoryBlock (bytes, end);
        for (size_t at = end; at + 4 <= state.getSize() && reference.size() < 2; at += 4)
            reference.push_back ((int32_t) juce::ByteOrder::littleEndianInt (bytes + at));
    }

    static std::vector<int32_t> naming (const char* category, const char* preset)
    {
        return { juce::String (category).hashCode(), juce::String (preset).hashCode() };
    }
};
}

// The musician picks "B Good" in the hosted window's browser; the next arrow is refused on "C
// Bad" (a right header over bytes of anything) and the alert answered; the previous arrow then
// loads "A One", the preset before the one shown, not "B Good" again.
TEST_P (HostEditorTest, AfterARefusedNextArrowThePreviousArrowLoadsThePresetBeforeTheOneShown)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough to see the window's clicks";

    const auto demo = demoPreset();
    ASSERT_FALSE (HasFailure());
    const auto damaged = withNoiseBody (demo);

    // "B Good" is the empty kit of an instance without a default preset, behind the demo's
    // header with its length word set to match.
    const auto defaultPreset = productFolder().getChildFile ("Factory Presets/01_Standard Acoustic/01_Default Empty Preset.tindrelpreset");
    const auto setAside = defaultPreset.getSiblingFile ("set aside");
    ASSERT_TRUE (defaultPreset.moveFileTo (setAside));
    juce::MemoryBlock emptyKit;
    {
        auto fresh = plugin().create();
        ASSERT_NE (fresh, nullptr);
        ASSERT_TRUE (waitForLoad (*fresh));
        emptyKit = KitAndReference (getBareState (*fresh, GetParam())).kit;
    }
    ASSERT_TRUE (setAside.moveFileTo (defaultPreset));
    ASSERT_GE (emptyKit.getSize(), 16u);
    juce::MemoryBlock good (demo.getData(), 16);
    good.append (emptyKit.getData(), emptyKit.getSize());
    for (int k = 0; k < 4; ++k)
        good[(size_t) (12 + k)] = (char) (good.getSize() >> (8 * k));

    const auto userPresets = productFolder().getChildFile ("User Presets");
    userPresets.deleteRecursively();
    ASSERT_TRUE (userPresets.createDirectory());
    ASSERT_TRUE (userPresets.getChildFile ("A One.tindrelpreset").replaceWithData (demo.getData(), demo.getSize()));
    ASSERT_TRUE (userPresets.getChildFile ("B Good.tindrelpreset").replaceWithData (good.getData(), good.getSize()));
    ASSERT_TRUE (userPresets.getChildFile ("C Bad.tindrelpreset").replaceWithData (damaged.getData(), damaged.getSize()));

    // The instance opens with the demo kit, as its default preset: A One's kit.
    auto inst = plugin().create();
    ASSERT_NE (inst, nullptr);
    inst->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (waitForLoad (*inst));
    const auto demoKit = KitAndReference (getBareState (*inst, GetParam())).kit;
    ASSERT_GT (demoKit.getSize(), emptyKit.getSize());
    const auto now = [&] { return KitAndReference (getBareState (*inst, GetParam())); };

    {
        HostWindow shown (*inst);
        PlugInOnScreen screen;
        ASSERT_TRUE (screen.find (shown));
        const auto step = [&] (int x, int y, const char* name, Seen shows = {}) { return screen.click (*inst, x, y, juce::String ("host-arrows-") + name, shows); };
        const auto alertShown = PlugInOnScreen::alertShown;

        // The bar (422, 3, 241, 17) carries its arrows at its ends, 17 pixels square; the
        // browser lists the categories and, sorted by name, the user presets in rows of 24.
        step (512, 11, "1-browser");
        step (400, 122, "2-user-category");                             // "User Presets", the second category
        EXPECT_FALSE (alertShown (step (640, 122, "3-b-good", screen.changedAnd (PlugInOnScreen::noAlertShown)))); // its second row
        EXPECT_EQ (now().kit, emptyKit) << "B Good loaded";
        EXPECT_EQ (now().reference, KitAndReference::naming ("User Presets", "B Good"));

        EXPECT_TRUE (alertShown (step (654, 11, "4-next-refused", alertShown))) << "C Bad is refused";
        EXPECT_FALSE (alertShown (step (512, 337, "5-ok", PlugInOnScreen::noAlertShown))); // the alert's one button
        EXPECT_EQ (now().kit, emptyKit) << "the refusal changed the kit";
        EXPECT_EQ (now().reference, KitAndReference::naming ("User Presets", "B Good"));

        EXPECT_FALSE (alertShown (step (430, 11, "6-previous", screen.changedAnd (PlugInOnScreen::noAlertShown))));
        // Each load gives the samples new ids: the same kit is as long, not the same bytes.
        EXPECT_EQ (now().kit.getSize(), demoKit.getSize()) << "A One's kit";
        EXPECT_EQ (now().reference, KitAndReference::naming ("User Presets", "A One"));
    }
    pumpMessages (200);
    userPresets.deleteRecursively();
}

// A musician opens damaged files from the user slots folder into the demo kit's Kick card (LOAD,
// the USER tab, the file) in the hosted window: 64 zero bytes, the factory Kick file with its
// version word 0, cut 100 bytes short, and with 64 junk bytes after its end. Each is refused with
// one alert, and the state the host saves stays byte for byte as it was; a copy of the factory
// file opened the same way loads.
TEST_P (HostEditorTest, ADamagedSlotFileOpenedIntoACardLeavesTheKitAsItWas)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough to see the window's clicks";

    juce::MemoryBlock kick;
    ASSERT_TRUE (productFolder().getChildFile ("Factory Slots/Kick.slot").loadFileAsData (kick));
    ASSERT_GT (kick.getSize(), 1000u);
    auto versionZero = kick;
    versionZero[0] = 0;
    const juce::MemoryBlock cut (kick.getData(), kick.getSize() - 100);
    auto junk = kick;
    for (int k = 0; k < 64; ++k)
        junk.append ("\x5a", 1);
    // Listed by name: the rows' order is the user's.
    const struct { const char* name; juce::MemoryBlock bytes; bool loads; } files[] {
        { "A Zeros.slot", juce::MemoryBlock (64, true), false },
        { "B Version Zero.slot", versionZero, false },
        { "C Cut Short.slot", cut, false },
        { "D Junk After.slot", junk, false },
        { "E Kick Copy.slot", kick, true },
    };
    const auto userSlots = productFolder().getChildFile ("User Slots");
    userSlots.deleteRecursively();
    ASSERT_TRUE (userSlots.createDirectory());
    for (const auto& f : files)
        ASSERT_TRUE (userSlots.getChildFile (f.name).replaceWithData (f.bytes.getData(), f.bytes.getSize()));

    auto inst = plugin().create();
    ASSERT_NE (inst, nullptr);
    inst->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (waitForLoad (*inst));

    for (size_t row = 0; row < std::size (files); ++row)
    {
        const auto& f = files[row];
        const auto stateBefore = getBareState (*inst, GetParam());
        {
            HostWindow shown (*inst);
            PlugInOnScreen screen;
            ASSERT_TRUE (screen.find (shown));
            const auto grabName = "host-slot-file-" + juce::String ((int) row) + "-";
            const auto step = [&] (int x, int y, const char* name, Seen shows = {}) { return screen.click (*inst, x, y, grabName + name, shows); };
            // The alert's one button is the dark bar in the middle of its light plate.
            const auto okButtonY = [] (const std::vector<uint32_t>& seen)
            {
                for (int y = 300; y < 560; ++y)
                    if (seen[(size_t) (y * 1024 + 512)] == 0x39464du)
                        return y + 8;
                return -1;
            };

            step (222, 35, "1-load");       // the Kick card's LOAD button
            step (360, 130, "2-user-tab");  // the browser's USER tab
            const auto picked = f.loads ? step (300, 159 + 24 * (int) row, "3-picked", screen.changedAnd (PlugInOnScreen::noAlertShown))
                                        : step (300, 159 + 24 * (int) row, "3-picked", PlugInOnScreen::alertShown);
            EXPECT_EQ (PlugInOnScreen::alertShown (picked), ! f.loads) << f.name;
            if (! f.loads)
            {
                const int y = okButtonY (picked);
                ASSERT_GT (y, 0) << f.name << ": no Ok button";
                EXPECT_FALSE (PlugInOnScreen::alertShown (step (512, y, "4-ok", PlugInOnScreen::noAlertShown))) << f.name;
            }
        }
        pumpMessages (200);

        const auto stateAfter = getBareState (*inst, GetParam());
        if (f.loads)
            EXPECT_NE (stateAfter, stateBefore) << f.name << ": the copy did not load";
        else
            EXPECT_EQ (stateAfter, stateBefore) << f.name << ": the kit changed";
    }
    userSlots.deleteRecursively();
}

// A musician opens the demo kit's Kick card (EDIT), asks to save it (SAVE SLOT) and names it
// after "Mine", a user slot file that holds a sound (a click on its row puts "Mine.slot" in the
// name field). The host then hands over another state, as a DAW does on undo or when it reloads
// a project, and the musician presses SAVE, and "Yes" when asked about overwriting; or presses
// SAVE first and "Yes" after the hand-over. The save browser and the question close with the kit
// they were for, and the user slot folder stays byte for byte as it was.
TEST_P (HostEditorTest, SaveSlotAcrossAHostHandOverLeavesTheUserSlotFolderAsItWas)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough to see the window's clicks";

    const auto userSlots = productFolder().getChildFile ("User Slots");
    userSlots.deleteRecursively();
    ASSERT_TRUE (userSlots.createDirectory());
    const auto mine = userSlots.getChildFile ("Mine.slot");
    ASSERT_TRUE (productFolder().getChildFile ("Factory Slots/Snare.slot").copyFileTo (mine));
    juce::MemoryBlock mineBytes;
    ASSERT_TRUE (mine.loadFileAsData (mineBytes));
    ASSERT_GT (mineBytes.getSize(), 1000u);
    const auto folderAsItIs = [&]
    {
        juce::StringArray files;
        for (const auto& entry : juce::RangedDirectoryIterator (userSlots, true, "*", juce::File::findFilesAndDirectories))
        {
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            files.add (entry.getFile().getRelativePathFrom (userSlots) + " " + juce::String (bytes.getSize()) + " "
                       + juce::String (juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0).hashCode64()));
        }
        files.sort (false);
        return files;
    };
    const auto before = folderAsItIs();

    auto inst = plugin().create();
    ASSERT_NE (inst, nullptr);
    inst->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (waitForLoad (*inst));
    juce::MemoryBlock handedOver;
    inst->getStateInformation (handedOver);

    for (const bool saveFirst : { false, true })
    {
        const auto grabName = juce::String ("host-save-slot-") + (saveFirst ? "save-first-" : "save-after-");
        {
            HostWindow shown (*inst);
            PlugInOnScreen screen;
            ASSERT_TRUE (screen.find (shown));
            const auto step = [&] (int x, int y, const char* name, Seen shows = {}) { return screen.click (*inst, x, y, grabName + name, shows); };
            const auto alertShown = alertPlateShown;
            // The first button of the alert on screen: the dark bar in the middle of its light plate.
            const auto firstButtonY = [] (const std::vector<uint32_t>& seen)
            {
                for (int y = 250; y < 560 && seen.size() == (size_t) 1024 * 575; ++y)
                    if (seen[(size_t) (y * 1024 + 512)] == 0x39464du)
                        return y + 8;
                return -1;
            };

            step (182, 35, "1-edit");            // the Kick card's EDIT button
            step (761, 409, "2-save-slot");      // the slot edit panel's SAVE SLOT
            step (300, 159, "3-mine");           // the save browser's one row, Mine.slot
            int yes = -1;
            if (saveFirst)
            {
                const auto asked = step (684, 432, "4-save", alertShown);   // the browser's SAVE
                ASSERT_TRUE (alertShown (asked)) << "the question about overwriting";
                yes = firstButtonY (asked);
            }

            const auto afterHandOver = screen.handOver (*inst, handedOver, grabName + "5-handed-over");
            EXPECT_TRUE (alertShown (afterHandOver)) << "the message that the browser and the question went with their kit";

            // Where SAVE and "Yes" were: the click lands on the message. One that stays (the
            // click fell on its frame), or a question that still came, is answered by its first
            // button.
            // A click on the message beside its button changes nothing on screen, and the next
            // click is handled after it: there is nothing to wait for.
            const bool onItsButton = std::abs (firstButtonY (afterHandOver) - yes) < 8;
            auto pressed = saveFirst && yes > 0 ? step (512, yes, "6-yes", onItsButton ? Seen() : [] (const Pixels&) { return true; })
                                                : step (684, 432, "6-save");
            if (const int y = firstButtonY (pressed); alertShown (pressed) && y > 0)
                pressed = step (512, y, "7-first-button", [] (const Pixels& seen) { return ! alertPlateShown (seen); });
            EXPECT_FALSE (alertShown (pressed));
        }
        pumpMessages (200);
        EXPECT_EQ (folderAsItIs().joinIntoString ("; "), before.joinIntoString ("; ")) << (saveFirst ? "SAVE first" : "SAVE after the hand-over");
    }
    userSlots.deleteRecursively();
}

namespace
{
// The demo kit's Kick card, the first on the strip: its first insert's dropdown, and the Reverb
// row of the list that opens from it, in the plug-in window.
const juce::Point<int> kickInsertDropdown { 91, 63 }, kickReverbRow { 78, 206 };
}

// A musician opens the insert list of the demo kit's Kick card. The host then hands over the
// Default Empty Preset's kit, as a DAW does on undo or when it reloads a project, and the
// musician clicks where Reverb was. The list went with the kit it was opened for: the click lands
// on the message that says so, and the kit stays as handed over.
TEST_P (HostEditorTest, AnInsertListAcrossAHostHandOverLeavesTheHandedOverKit)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough to see the window's clicks";

    // The state handed over, and how the left of the strip looks on its kit with nothing open.
    juce::MemoryBlock handedOver, emptyKit;
    std::vector<uint32_t> emptyStrip;
    {
        auto empty = createOnTheEmptyKit (plugin());
        ASSERT_NE (empty, nullptr);
        empty->getStateInformation (handedOver);
        emptyKit = KitAndReference (getBareState (*empty, GetParam())).kit;
        HostWindow shown (*empty);
        PlugInOnScreen screen;
        ASSERT_TRUE (screen.find (shown));
        emptyStrip = screen.grab (0, 24, 370, 492);
    }
    pumpMessages (200);

    auto inst = plugin().create();
    ASSERT_NE (inst, nullptr);
    inst->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (waitForLoad (*inst));
    ASSERT_NE (KitAndReference (getBareState (*inst, GetParam())).kit, emptyKit) << "the demo kit should be loaded";
    {
        HostWindow shown (*inst);
        PlugInOnScreen screen;
        ASSERT_TRUE (screen.find (shown));
        const auto step = [&] (int x, int y, const char* name, Seen shows = {}) { return screen.click (*inst, x, y, juce::String ("host-insert-list-") + name, shows); };

        step (kickInsertDropdown.x, kickInsertDropdown.y, "1-list");   // the Kick card's first insert dropdown
        const auto afterHandOver = screen.handOver (*inst, handedOver, "host-insert-list-2-handed-over");
        EXPECT_TRUE (alertPlateShown (afterHandOver)) << "the message that the list went with its kit";

        const auto clicked = step (kickReverbRow.x, kickReverbRow.y, "3-reverb", [] (const Pixels& seen) { return ! alertPlateShown (seen); });
        EXPECT_FALSE (alertPlateShown (clicked)) << "the click closes the message";
        // Nothing opened under the click either (the new-slot browser of the empty slot there):
        // the left of the strip looks as on the empty kit with nothing open.
        const auto strip = lookUntil ([&] { return screen.grab (0, 24, 370, 492); },
                                      [&] (const Pixels& seen) { return differingPixels (seen, emptyStrip) == 0; });
        EXPECT_EQ (differingPixels (strip, emptyStrip), 0u);
        EXPECT_EQ (KitAndReference (getBareState (*inst, GetParam())).kit, emptyKit) << "the click changed the handed-over kit";
    }
    pumpMessages (200);
    EXPECT_EQ (KitAndReference (getBareState (*inst, GetParam())).kit, emptyKit);
}

// A musician on the Default Empty Preset's kit opens the preset browser, clicks Save as... and
// types a name. The host then hands over the demo kit, and the musician clicks Save. Save as went
// with the kit it was opened for: no preset is written, under that name or any other. The same
// steps without the hand-over write the preset under the name typed.
TEST_P (HostEditorTest, SaveAsAcrossAHostHandOverWritesNoPreset)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough to see the window's clicks";

    const auto userPresets = productFolder().getChildFile ("User Presets");
    const auto presetsWritten = [&]
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (userPresets, true, "*", juce::File::findFiles))
            names.add (entry.getFile().getFileName());
        return names;
    };

    juce::MemoryBlock handedOver;
    {
        auto demo = plugin().create();
        ASSERT_NE (demo, nullptr);
        ASSERT_TRUE (waitForLoad (*demo));
        demo->getStateInformation (handedOver);
    }
    for (const bool handOver : { false, true })
    {
        userPresets.deleteRecursively();
        ASSERT_TRUE (userPresets.createDirectory());
        const auto grabName = juce::String ("host-save-as-") + (handOver ? "handed-over-" : "kept-");
        auto inst = createOnTheEmptyKit (plugin());
        ASSERT_NE (inst, nullptr);
        inst->prepareToPlay (44100.0, 512);
        {
            HostWindow shown (*inst);
            PlugInOnScreen screen;
            ASSERT_TRUE (screen.find (shown));
            const auto step = [&] (int x, int y, const char* name, Seen shows = {}) { return screen.click (*inst, x, y, grabName + name, shows); };

            step (512, 11, "1-browser");     // the preset bar
            step (402, 48, "2-save-as");     // the browser's Save as...
            // The end of its name field, which holds the current preset's name: the caret shows.
            const auto focused = step (640, 232, "3-field", changedFrom (screen.grab(), 0));
            EXPECT_TRUE (xscreen::type (screen.window, " Typed"));
            screen.waitFor (changedFrom (focused), grabName + "4-typed");

            if (handOver)
            {
                EXPECT_TRUE (alertPlateShown (screen.handOver (*inst, handedOver, grabName + "5-handed-over")))
                    << "the message that Save as went with its kit";
            }

            step (619, 261, "6-save");       // Save as's Save, or where it was
            if (handOver)
            {
                EXPECT_EQ (presetsWritten(), juce::StringArray());
            }
            else
            {
                EXPECT_TRUE (pumpUntil ([&] { return presetsWritten() == juce::StringArray ("Default Empty Preset Typed.tindrelpreset"); }))
                    << "the steps did not write the preset typed: " << presetsWritten().joinIntoString (", ");
            }
        }
        pumpMessages (200);
        if (handOver)
        {
            EXPECT_EQ (presetsWritten(), juce::StringArray());
        }
    }
    userPresets.deleteRecursively();
}

namespace
{
// The JUCE file chooser the plug-in shows where the system offers no file dialog of its own: a
// window of its own, titled as the plug-in asks, 600 by 500 in the middle of the screen; the
// files of the start folder listed in rows of 20 below a path box, Open at its bottom right.
struct ChooserOnScreen
{
    static constexpr int width = 600, height = 500;
    static constexpr juce::Point<int> firstRow { 107, 93 }, open { 543, 476 };

    // Until a window titled `title` shows, at most ten seconds.
    bool find (const char* title) { return pumpUntil ([&] { return xscreen::findTopLevel (title, found); }); }
    bool shown (const char* title) const
    {
        xscreen::TopLevel now;
        return xscreen::findTopLevel (title, now);
    }

    Pixels grab() const { return xscreen::grab (found.x, found.y, width, height); }

    // Painted (a window not yet painted shows what was on the screen before), the first row's
    // text on the list's plain background and nothing below it.
    bool firstRowListed (const Pixels& seen) const
    {
        if (! painted (seen))
            return false;
        int marks = 0;
        for (int x = firstRow.x - 60; x < firstRow.x + 60; ++x)
            for (int y = firstRow.y - 4; y <= firstRow.y + 4; ++y)
                marks += at (seen, x, y) != plain (seen) ? 1 : 0;
        return marks > 20 && at (seen, firstRow.x, firstRow.y + 40) == plain (seen);
    }

    // The first row in the highlight of a picked file.
    bool firstRowPicked (const Pixels& seen) const
    {
        return painted (seen) && at (seen, firstRow.x + 250, firstRow.y) != plain (seen);
    }

    xscreen::TopLevel found;

private:
    static uint32_t at (const Pixels& seen, int x, int y) { return seen[(size_t) (y * width + x)]; }
    static uint32_t plain (const Pixels& seen) { return at (seen, 300, 300); }
    static bool painted (const Pixels& seen)
    {
        return seen.size() == (size_t) width * height && at (seen, 10, 10) == plain (seen)
            && at (seen, 580, 10) == plain (seen) && at (seen, 10, 490) == plain (seen);
    }
};
}

// A musician on the demo kit clicks "+ NEW SLOT", then the browser's IMPORT, and picks a WAV file
// in the Import chooser. The host then hands over the Default Empty Preset's kit, as a DAW does
// on undo or when it reloads a project, and the musician clicks Open where it was. The chooser
// went with the kit it was opened for: the handed-over kit stays byte for byte as it was. The
// same steps without the hand-over import the file into a new slot.
TEST_P (HostEditorTest, TheImportChooserAcrossAHostHandOverImportsNothing)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough to see the window's clicks";
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own file dialog would show, which this test does not know how to click";

    // The chooser starts in the working folder: one there that holds just the file picked, so
    // that it is the first row.
    const auto folder = juce::File::createTempFile ("import-chooser");
    ASSERT_TRUE (folder.createDirectory());
    {
        juce::AudioBuffer<float> audio (1, 4410);
        juce::Random random (7);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, random.nextFloat() - 0.5f);
        ASSERT_TRUE (writeWave (folder.getChildFile ("Picked Clap.wav"), audio, 16));
    }
    struct WorkingFolder
    {
        explicit WorkingFolder (const juce::File& f) { f.setAsCurrentWorkingDirectory(); }
        ~WorkingFolder() { was.setAsCurrentWorkingDirectory(); }
        juce::File was = juce::File::getCurrentWorkingDirectory();
    } workingFolder (folder);

    juce::MemoryBlock handedOver, emptyKit;
    {
        auto empty = createOnTheEmptyKit (plugin());
        ASSERT_NE (empty, nullptr);
        empty->getStateInformation (handedOver);
        emptyKit = KitAndReference (getBareState (*empty, GetParam())).kit;
    }
    pumpMessages (200);

    for (const bool handOver : { false, true })
    {
        const auto grabName = juce::String ("host-import-chooser-") + (handOver ? "handed-over-" : "kept-");
        auto inst = plugin().create();
        ASSERT_NE (inst, nullptr);
        inst->prepareToPlay (44100.0, 512);
        ASSERT_TRUE (waitForLoad (*inst));
        const auto kitNow = [&] { return KitAndReference (getBareState (*inst, GetParam())).kit; };
        const auto demoKit = kitNow();
        ASSERT_NE (demoKit, emptyKit) << "the demo kit should be loaded";
        juce::MemoryBlock kitBeforeOpen;
        {
            HostWindow shown (*inst);
            PlugInOnScreen screen;
            ASSERT_TRUE (screen.find (shown));
            screen.click (*inst, 274, 10, grabName + "1-new-slot");   // "+ NEW SLOT"
            ChooserOnScreen chooser;
            screen.click (*inst, 693, 126, grabName + "2-import", [] (const Pixels&) { return true; });   // the browser's IMPORT
            ASSERT_TRUE (chooser.find ("Import")) << "no Import chooser came";
            ASSERT_EQ (chooser.found.width, chooser.width);
            ASSERT_EQ (chooser.found.height, chooser.height);
            const auto listed = lookUntil ([&] { return chooser.grab(); }, [&] (const Pixels& seen) { return chooser.firstRowListed (seen); });
            writeGrab (listed, chooser.width, chooser.height, grabName + "3-chooser");
            ASSERT_TRUE (chooser.firstRowListed (listed)) << "the chooser lists no file";

            EXPECT_TRUE (xscreen::clickAt (chooser.found.x + chooser.firstRow.x, chooser.found.y + chooser.firstRow.y));
            const auto picked = lookUntil ([&] { return chooser.grab(); }, [&] (const Pixels& seen) { return chooser.firstRowPicked (seen); });
            writeGrab (picked, chooser.width, chooser.height, grabName + "4-picked");
            ASSERT_TRUE (chooser.firstRowPicked (picked)) << "the file is not picked";

            if (handOver)
            {
                EXPECT_TRUE (alertPlateShown (screen.handOver (*inst, handedOver, grabName + "5-handed-over")))
                    << "the message that the new-slot browser and its chooser went with their kit";
            }
            kitBeforeOpen = kitNow();
            EXPECT_EQ (kitBeforeOpen, handOver ? emptyKit : demoKit);

            // Open, or where it was. The chooser's answer is dealt with as its window goes.
            EXPECT_TRUE (xscreen::clickAt (chooser.found.x + chooser.open.x, chooser.found.y + chooser.open.y));
            EXPECT_TRUE (pumpUntil ([&] { return ! chooser.shown ("Import"); })) << "the chooser stays";
            writeGrab (screen.grab(), 1024, 575, grabName + "6-open");
            if (handOver)
            {
                EXPECT_EQ (kitNow(), kitBeforeOpen) << "Open changed the handed-over kit: " << kitBeforeOpen.getSize()
                                                    << " bytes became " << kitNow().getSize();
            }
            else
            {
                EXPECT_TRUE (pumpUntil ([&] { return kitNow().getSize() > demoKit.getSize(); })) << "the file was not imported";
            }
        }
        pumpMessages (200);
        if (handOver)
        {
            EXPECT_EQ (kitNow(), kitBeforeOpen) << "the handed-over kit changed";
        }
    }
    folder.deleteRecursively();
}

namespace
{
// The mute switches of the demo kit's first two cards, Kick and Snare, in the plug-in window.
const juce::Rectangle<int> kickMute { 237, 50, 28, 20 }, snareMute { 507, 50, 28, 20 };

// The left button held down at a point of a window from construction until release(), or until
// destruction, so that a test that stops early leaves no button down for the next.
struct HeldButton
{
    HeldButton (unsigned long w, juce::Point<int> p) : window (w), at (p), down (xscreen::press (w, p.x, p.y)) {}
    ~HeldButton() { release(); }
    bool release()
    {
        const bool wasDown = std::exchange (down, false);
        return wasDown && xscreen::release (window, at.x, at.y);
    }

    unsigned long window;
    juce::Point<int> at;
    bool down;
};
}

// A musician on the demo kit mutes the Snare card, presses the Kick card's mute switch and holds
// the button. The host then hands over the state it saved before the Snare was muted, as a DAW
// does on undo, and the window shows it; the musician lets go. The press began on the kit that was
// replaced: the release changes nothing in the loaded kit. The same steps without the hand-over
// mute the Kick.
TEST_P (HostEditorTest, AMuteSwitchHeldAcrossAHostHandOverLeavesTheHandedOverKit)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "one format is enough to see the window's clicks";

    for (const bool handOver : { false, true })
    {
        const auto grabName = juce::String ("host-mute-held-") + (handOver ? "handed-over-" : "kept-");
        auto inst = plugin().create();
        ASSERT_NE (inst, nullptr);
        inst->prepareToPlay (44100.0, 512);
        ASSERT_TRUE (waitForLoad (*inst));
        const auto kitNow = [&] { return KitAndReference (getBareState (*inst, GetParam())).kit; };
        juce::MemoryBlock saved;
        inst->getStateInformation (saved);
        {
            HostWindow shown (*inst);
            PlugInOnScreen screen;
            ASSERT_TRUE (screen.find (shown));
            const auto look = [&screen] (juce::Rectangle<int> r) { return screen.grab (r.getX(), r.getY(), r.getWidth(), r.getHeight()); };
            const auto snareUnmuted = look (snareMute);
            const auto kitSaved = kitNow();
            screen.click (*inst, snareMute.getCentreX(), snareMute.getCentreY(), grabName + "1-snare-muted");
            ASSERT_TRUE (pumpUntil ([&] { return kitNow() != kitSaved; })) << "the Snare was not muted";

            const auto kickUp = look (kickMute);
            HeldButton held (screen.window, kickMute.getCentre());
            ASSERT_TRUE (held.down);
            const auto kickDown = lookUntil ([&] { return look (kickMute); }, changedFrom (kickUp, 20));
            writeGrab (screen.grab(), 1024, 575, grabName + "2-kick-pressed");
            ASSERT_GT (differingPixels (kickDown, kickUp), 20u) << "the Kick's mute switch does not look pressed";

            if (handOver)
            {
                inst->setStateInformation (saved.getData(), (int) saved.getSize());
                ASSERT_TRUE (waitForLoad (*inst));
                // The editor has heard of the load's end once the Snare shows unmuted again.
                const auto snare = lookUntil ([&] { return look (snareMute); },
                                              [&] (const Pixels& seen) { return differingPixels (seen, snareUnmuted) == 0; });
                writeGrab (screen.grab(), 1024, 575, grabName + "3-handed-over");
                ASSERT_EQ (differingPixels (snare, snareUnmuted), 0u) << "the window does not show the handed-over kit";
                EXPECT_EQ (differingPixels (look (kickMute), kickDown), 0u) << "the Kick's mute switch no longer looks pressed";
            }

            // Each load gives the samples new ids: the kit as loaded, not the bytes saved.
            const auto kitBeforeRelease = kitNow();
            EXPECT_EQ (kitBeforeRelease.getSize(), kitSaved.getSize());
            EXPECT_TRUE (held.release());
            // The switch shows itself released once the release has been dealt with.
            const auto kickReleased = lookUntil ([&] { return look (kickMute); }, changedFrom (kickDown, 20));
            writeGrab (screen.grab(), 1024, 575, grabName + "4-released");
            if (handOver)
            {
                EXPECT_EQ (kitNow(), kitBeforeRelease) << "the release muted the Kick in the handed-over kit";
                // It shows what the kit holds: unmuted, as before the press.
                EXPECT_EQ (differingPixels (kickReleased, kickUp), 0u) << "the refused switch shows the Kick muted";
            }
            else
            {
                EXPECT_TRUE (pumpUntil ([&] { return kitNow() != kitBeforeRelease; })) << "the release did not mute the Kick";
            }
        }
        pumpMessages (200);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostEditorTest, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& paramInfo) { return std::string (formatName (paramInfo.param)); });
