#include <gtest/gtest.h>

#include "support/LoadNews.h"

#include "dsp/DynamicAudioParameterFloat.h"
#include "editor/mixer/MixerView.h"
#include "editor/strip/SlotCard.h"
#include "editor/triggers/RouterGestures.h"
#include "editor/window/SamplerWidgetMaths.h"
#include "effect_editors/VQMFXCompressorEditor.h"
#include "effect_editors/VQMFXEQEditor.h"
#include "support/EditorFixture.h"
#include "support/EffectPanelFixture.h"
#include "support/RepaintRecorder.h"
#include "support/SyntheticMouse.h"
#include "support/Snapshots.h"
#include "support/Watchdog.h"
#include "toolkit/VQFormatters.h"

#include <atomic>
#include <thread>

using namespace tindrel::test;

namespace
{
constexpr EffectTypeCode eqCode = makeEffectTypeCode ("eq01");
constexpr EffectTypeCode distortionCode = makeEffectTypeCode ("dist");
constexpr EffectTypeCode compressorCode = makeEffectTypeCode ("comp");

// A panel that counts the live ones, so a test sees when the popup deletes it.
struct CountingPanel : VQMixerEffectEditor
{
    explicit CountingPanel (VQMixerEffect* e) : VQMixerEffectEditor (e) { ++live(); }
    ~CountingPanel() override { --live(); }
    juce::Point<int> getEditorSize() const override { return { 250, 250 }; }
    static int& live()
    {
        static int count = 0;
        return count;
    }
};

// A component's bounds in the editor's coordinates.
juce::Rectangle<int> areaIn (juce::Component& editor, juce::Component& c)
{
    return editor.getLocalArea (&c, c.getLocalBounds());
}

juce::String describe (const juce::RectangleList<int>& regions)
{
    juce::String text;
    for (auto& r : regions)
        text << r.toString() << "; ";
    return text;
}

MixerEngine::MeterReadings readings (int channels, float bus, float main)
{
    MixerEngine::MeterReadings r;
    r.channels.assign ((size_t) channels, { 0.0f, 0.0f });
    r.buses = { { { bus, bus }, { bus, bus } } };
    r.main = { main, main };
    return r;
}
}

//==============================================================================
class MixerViewTest : public EditorFixture
{
protected:
    MixerView& viewOf (TestEditor& editor) { return editor.getMixerView(); }
};

TEST_F (MixerViewTest, AnInsertOpensItsPanelInATitledPopupWithTheBypassState)
{
    auto editor = makeEditor();
    auto& view = viewOf (*editor);
    auto& mixer = processor->getMixer();
    mixer.setBusInsertEffect (distortionCode, 1, 0);
    mixer.setInsertBypassed (insertOnBus, 1, 0, true);

    view.refresh();
    auto& row = view.getBus (1).getInsertButtons();
    ASSERT_TRUE (row.bypassSwitches[0].on);
    view.getBus (1).openEffectEditor (0, insertOnBus, 1, 0, &row);
    auto* panel = view.getOpenEditor();
    ASSERT_NE (panel, nullptr);
    auto& popup = view.getEffectContainer();
    EXPECT_TRUE (popup.isShown());
    EXPECT_EQ (popup.getParentComponent(), editor.get());
    EXPECT_EQ (popup.getTitle(), "DISTORTION - BUS 2");
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (369, 131, 286, 313));
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (18, 45, 250, 250));
    EXPECT_EQ (panel->getParentComponent(), &popup);
    EXPECT_EQ (panel->assetFolder, "FX/Distortion");
    EXPECT_EQ (panel->valueTooltip, editor->getTooltip());
    EXPECT_EQ (panel->assets, editor->getAssets());
    EXPECT_EQ (panel->panelHost, &popup);
    EXPECT_TRUE (panel->isEffectUsable());

    // Opened bypassed; the switch turns the effect on in the mixer and on the row at once.
    auto& bypass = popup.getBypassSwitch();
    EXPECT_TRUE (bypass.on);
    bypass.mouseDown (mouseEventAt (bypass, { 10, 10 }));
    bypass.mouseUp (mouseEventAt (bypass, { 10, 10 }));
    EXPECT_FALSE (bypass.on);
    EXPECT_FALSE (mixer.isInsertBypassed (insertOnBus, 1, 0));
    EXPECT_FALSE (row.bypassSwitches[0].on);

    // An empty insert and the "no insert" index open nothing.
    view.closeEffectEditor();
    view.getBus (0).openEffectEditor (1, insertOnBus, 0, 1, &row);
    view.getBus (1).openEffectEditor (-1, insertOnBus, 1, -1, &row);
    EXPECT_EQ (view.getOpenEditor(), nullptr);
    EXPECT_FALSE (popup.isShown());
}

TEST_F (MixerViewTest, EveryWayOfClosingDeletesThePanel)
{
    auto editor = makeEditor();
    auto& view = viewOf (*editor);
    auto& mixer = processor->getMixer();
    mixer.setMainInsertEffect (eqCode, 1);
    auto& popup = view.getEffectContainer();

    const std::pair<const char*, std::function<void()>> ways[] = {
        { "close button", [&] { popup.getCloseButton().onClick (&popup.getCloseButton()); } },
        { "plate", [&] { popup.plate.mouseDown (mouseEventAt (popup.plate, { 3, 3 })); } },
        { "refresh after a load", [&] { view.refresh(); } },
        { "load start", [&] {
              editor->loadingOverride = true;
              editor->changeListenerCallback (nullptr);
              editor->loadingOverride = false;
          } },
    };
    for (const auto& [name, close] : ways)
    {
        CountingPanel::live() = 0;
        view.showEffectEditor (new CountingPanel (mixer.getInsertEffect (insertOnMain, 0, 1)), insertOnMain, 0, 1, nullptr, mixer.getInsertGeneration());
        ASSERT_EQ (CountingPanel::live(), 1) << name;
        ASSERT_TRUE (popup.isShown()) << name;
        close();
        EXPECT_EQ (CountingPanel::live(), 0) << name;
        EXPECT_EQ (view.getOpenEditor(), nullptr) << name;
        EXPECT_FALSE (popup.isShown()) << name;
        EXPECT_EQ (popup.plate.getParentComponent(), nullptr) << name;
    }
    editor->getBusyDialog().dismiss();

    // A null panel leaves the popup hidden; a window closed with the popup open frees the panel.
    view.showEffectEditor (nullptr, insertOnMain, 0, 1, nullptr, mixer.getInsertGeneration());
    EXPECT_FALSE (popup.isShown());
    view.showEffectEditor (new CountingPanel (mixer.getInsertEffect (insertOnMain, 0, 1)), insertOnMain, 0, 1, nullptr, mixer.getInsertGeneration());
    editor.reset();
    EXPECT_EQ (CountingPanel::live(), 0);
}

// A host may load states on its own thread while the effect popup is open and its panel ticks:
// every load replaces the insert under the panel. Under ASan a single read of a freed effect
// fails the run.
TEST_F (MixerViewTest, HostThreadLoadsNeverLeaveAnOpenPanelOnAFreedEffect)
{
    for (const auto code : { compressorCode, eqCode })
    {
        auto editor = makeEditor();
        auto& view = viewOf (*editor);
        auto& mixer = processor->getMixer();
        mixer.setMainInsertEffect (code, 0);
        juce::MemoryBlock state;
        processor->getStateInformation (state);

        view.getMainBus().openEffectEditor (0, insertOnMain, 0, 0, nullptr);
        auto* panel = view.getOpenEditor();
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (panel->isEffectUsable());
        auto* compressor = dynamic_cast<VQMFXCompressorEditor*> (panel);
        auto* eq = dynamic_cast<VQMFXEQEditor*> (panel);

        std::atomic<bool> done { false };
        std::thread host ([&] {
            for (int i = 0; i < 12; ++i)
                processor->setStateInformation (state.getData(), (int) state.getSize());
            factory::waitForLoad (*processor);
            done = true;
        });
        int ticks = 0;
        while (! done.load() || ticks < 20)
        {
            if (compressor != nullptr)
                compressor->timerCallback();
            if (eq != nullptr)
            {
                eq->timerCallback();
                eq->responseView.createComponentSnapshot (eq->responseView.getLocalBounds(), false, 1.0f);
            }
            ++ticks;
        }
        host.join();

        // The insert was replaced: the panel no longer reaches into any effect, old or new.
        EXPECT_FALSE (panel->isEffectUsable());
        EXPECT_NE (mixer.getInsertEffect (insertOnMain, 0, 0), nullptr);
        editor->changeListenerCallback (nullptr);
        EXPECT_EQ (view.getOpenEditor(), nullptr);
    }
}

// The other way round: the host loads states on its own thread, each placing, swapping or
// removing the inserts, while the user opens, reopens and closes their panels and the strips show
// the inserts' types. A panel built from an effect the load has just freed, or a range read while
// the load rewrites it, fails the run under ASan (use after free) or TSan (race).
TEST_F (MixerViewTest, HostThreadLoadStormWhilePanelsOpenAndClose)
{
    auto editor = makeEditor();
    auto& view = viewOf (*editor);
    auto& mixer = processor->getMixer();

    struct Place
    {
        InsertLocation location;
        int owner, insert;
    };
    const Place places[] = { { insertOnBus, 0, 0 }, { insertOnBus, 0, 1 }, { insertOnBus, 1, 0 },
                             { insertOnBus, 1, 1 }, { insertOnMain, 0, 0 }, { insertOnMain, 0, 1 },
                             { insertOnChannel, 0, 0 } };
    // Types whose panels open quickly, so that many openings meet a load; the finalizer's output
    // scale reads its parameter's range, which every load rewrites.
    const EffectTypeCode codes[] = { distortionCode, makeEffectTypeCode ("gate"), makeEffectTypeCode ("tubr"),
                                     makeEffectTypeCode ("bcrs"), compressorCode, makeEffectTypeCode ("sprd"), eqCode };
    // Two states with every place taken by different types, one with every place empty.
    std::vector<juce::MemoryBlock> states (3);
    for (size_t s = 0; s < states.size(); ++s)
    {
        for (size_t p = 0; p < std::size (places); ++p)
            insertrow::setEffect (nullptr, 0, &mixer, places[p].location, places[p].owner, places[p].insert,
                                  s == 2 ? 0 : codes[(p + 3 * s) % std::size (codes)]);
        processor->getStateInformation (states[s]);
    }

    // Every load but the one after the empty state frees the effects in place.
    const size_t order[] = { 0, 1, 0, 2 };
    std::atomic<bool> enough { false };
    // Each load's end lets the message thread try twice before the next load begins, on the
    // second try's heels: the first delivers the news, the second meets the loaded kit as the
    // views show it, and the next load races with it. However slow a build is, panels open.
    std::atomic<int> tries { 0 };
    std::thread host ([&] {
        for (size_t i = 0; i < 4000 && ! enough.load(); ++i)
        {
            const auto& state = states[order[i % std::size (order)]];
            processor->setStateInformation (state.getData(), (int) state.getSize());
            while (! processor->isLoadOver() && ! enough.load())
                std::this_thread::yield();
            const auto ended = tries.load();
            while (tries.load() < ended + 2 && ! enough.load())
                std::this_thread::yield();
        }
        factory::waitForLoad (*processor);
    });

    MixerStrip* strips[] = { &view.getBus (0), &view.getBus (1), &view.getMainBus() };
    constexpr int openings = 20;
    int opened = 0;
    for (int round = 0; round < 200000 && opened < openings; ++round)
    {
        tries.fetch_add (1);
        auto& strip = *strips[round % 3];
        const int insert = (round / 3) % 2;
        // The editor hears of the loads that ended, as between two clicks: a panel opens only on
        // the kit the views show.
        processor->dispatchPendingMessages();
        // Mostly a reopen, which closes the panel before it inside the same call.
        const auto* before = view.getOpenEditor();
        strip.openEffectEditor (insert, strip.getInsertLocation(), strip.getOwnerIndex(), insert, &strip.getInsertButtons());
        if (auto* panel = view.getOpenEditor(); panel != nullptr && panel != before)
        {
            ++opened;
            for (int k = 0; k < MixerEngine::parametersPerInsert; ++k)
                panel->getParameterText (k);
            if (opened % 8 == 0)
                view.closeEffectEditor();
        }
        strip.refresh();
        view.getSlotCard (0)->update();
    }
    enough = true;
    host.join();
    view.closeEffectEditor();
    EXPECT_EQ (opened, openings);

    // Once the loads are over and the editor has heard of them, a panel opens on the effect in
    // place and may use it.
    processor->setStateInformation (states[0].getData(), (int) states[0].getSize());
    ASSERT_TRUE (waitForLoadNews (*processor));
    for (auto* strip : strips)
    {
        strip->openEffectEditor (0, strip->getInsertLocation(), strip->getOwnerIndex(), 0, nullptr);
        auto* panel = view.getOpenEditor();
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (panel->isEffectUsable());
        EXPECT_EQ (panel->getEffect(), mixer.getInsertEffect ((InsertLocation) strip->getInsertLocation(), strip->getOwnerIndex(), 0));
    }
}

// A load that swaps the insert after its panel was built but before the popup shows it: the
// same type again, which the allocator likes to put at the freed effect's address. The panel
// must still count its effect as gone.
TEST_F (MixerViewTest, ASwapBetweenBuildingAPanelAndShowingItLeavesThePanelInert)
{
    auto editor = makeEditor();
    auto& view = viewOf (*editor);
    auto& mixer = processor->getMixer();
    mixer.setMainInsertEffect (distortionCode, 0);

    struct SwapFirst : EffectDelegate
    {
        SwapFirst (MixerView& v, MixerEngine& m) : view (v), mixer (m) {}
        void showEffectEditor (VQMixerEffectEditor* panel, int location, int owner, int insert,
                               EffectContainerParamDelegate* buttons, uint32_t generation) override
        {
            mixer.setMainInsertEffect (distortionCode, 0);
            view.showEffectEditor (panel, location, owner, insert, buttons, generation);
        }
        MixerView& view;
        MixerEngine& mixer;
    } swapFirst (view, mixer);

    insertrow::openEditor (&mixer, &swapFirst, insertOnMain, 0, 0, nullptr);
    auto* panel = view.getOpenEditor();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (view.getEffectContainer().getTitle(), "DISTORTION - MAIN OUT");
    EXPECT_FALSE (panel->isEffectUsable());

    // Opened again without a swap in between, the panel works on the new effect.
    view.getMainBus().openEffectEditor (0, insertOnMain, 0, 0, nullptr);
    EXPECT_TRUE (view.getOpenEditor()->isEffectUsable());
}

TEST_F (MixerViewTest, MetersFallOneDecibelPerTickAndRestAtTheFloor)
{
    auto editor = makeEditor();
    auto& view = viewOf (*editor);
    const int channels = processor->getMixer().getNumChannels();
    auto& bus = view.getBus (1).meterRight;
    auto& main = view.getMainBus().meterLeft;

    view.updateMeters (readings (channels, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ (bus.levelDb, 0.0f);
    EXPECT_FLOAT_EQ (main.levelDb, 0.0f);
    for (int tick = 1; tick <= 100; ++tick)
    {
        view.updateMeters (readings (channels, 0.00001f, 0.0f));
        if (tick == 99)
        {
            EXPECT_FLOAT_EQ (bus.levelDb, -99.0f);
        }
    }
    EXPECT_FLOAT_EQ (bus.levelDb, -100.0f);
    EXPECT_FLOAT_EQ (main.levelDb, -100.0f);

    // A louder reading jumps up at once; a NaN peak reads as silence.
    view.updateMeters (readings (channels, 0.5f, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_NEAR (bus.levelDb, -6.0206f, 1e-3f);
    EXPECT_FLOAT_EQ (main.levelDb, -100.0f);
}

TEST_F (MixerViewTest, ResetDarkensEveryMeterOnceUntilTheNextUpdate)
{
    auto editor = makeEditor();
    auto& view = viewOf (*editor);
    const int channels = processor->getMixer().getNumChannels();
    auto& bus = view.getBus (0).meterLeft;

    view.updateMeters (readings (channels, 1.0f, 1.0f));
    view.resetMeters();
    EXPECT_FLOAT_EQ (bus.levelDb, -100.0f);
    EXPECT_FLOAT_EQ (view.getMainBus().meterRight.levelDb, -100.0f);

    // A second reset in a row does nothing at all ...
    bus.levelDb = -20.0f;
    view.resetMeters();
    EXPECT_FLOAT_EQ (bus.levelDb, -20.0f);
    // ... until an update re-arms it.
    view.updateMeters (readings (channels, 0.0f, 0.0f));
    view.resetMeters();
    EXPECT_FLOAT_EQ (bus.levelDb, -100.0f);
}

TEST_F (MixerViewTest, MainClipHoldClearsByItsButtonAndByARefresh)
{
    auto editor = makeEditor();
    auto& view = viewOf (*editor);
    auto& strip = view.getMainBus();
    const int channels = processor->getMixer().getNumChannels();

    const auto overload = [&] {
        view.updateMeters (readings (channels, 0.0f, 2.0f));   // +6 dB
        strip.meterLeft.createComponentSnapshot (strip.meterLeft.getLocalBounds(), false, 1.0f);
        return strip.meterLeft.clipHold > 0.0f;
    };
    ASSERT_TRUE (overload());
    strip.resetButton.onClick (&strip.resetButton);
    EXPECT_EQ (strip.meterLeft.clipHold, 0.0f);
    EXPECT_EQ (strip.meterRight.clipHold, 0.0f);

    ASSERT_TRUE (overload());
    view.refresh();
    EXPECT_EQ (strip.meterLeft.clipHold, 0.0f);
}

TEST_F (MixerViewTest, StripsReachTheirOwnInsertsAndLevels)
{
    auto editor = makeEditor();
    auto& view = viewOf (*editor);
    auto& mixer = processor->getMixer();

    struct Case
    {
        MixerStrip* strip;
        InsertLocation location;
        int owner;
        DynamicAudioParameterFloat* level;
    };
    const Case cases[] = {
        { &view.getBus (0), insertOnBus, 0, mixer.getBusLevelParameter (0) },
        { &view.getBus (1), insertOnBus, 1, mixer.getBusLevelParameter (1) },
        { &view.getMainBus(), insertOnMain, 0, mixer.getMainLevelParameter() },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.strip->getInsertLocation(), (int) c.location);
        EXPECT_EQ (c.strip->getOwnerIndex(), c.owner);

        c.strip->setInsertEffect (1, eqCode, editor->getShownKit());
        auto* effect = mixer.getInsertEffect (c.location, c.owner, 1);
        ASSERT_NE (effect, nullptr);
        EXPECT_EQ (effect->getTypeCode(), eqCode);
        c.strip->setInsertBypassed (1, true, editor->getShownKit());
        EXPECT_TRUE (mixer.isInsertBypassed (c.location, c.owner, 1));
        c.strip->setInsertEffect (1, 0, editor->getShownKit());
        EXPECT_EQ (mixer.getInsertEffect (c.location, c.owner, 1), nullptr);
        EXPECT_FALSE (mixer.isInsertBypassed (c.location, c.owner, 1));

        // The fader drives the strip's own level parameter; its floor reads as silence.
        ASSERT_EQ (c.strip->getLevelParameter(), c.level);
        c.strip->parameterValueChanged (nullptr, 0, 0.0f);
        EXPECT_FLOAT_EQ (c.level->getValue(), 0.0f);
        EXPECT_EQ (c.strip->getParameterText (0), "-inf dB");
        EXPECT_EQ (editor->getTooltip()->text, "-inf dB");
        c.strip->parameterValueChanged (nullptr, 0, c.strip->getDefaultValue (0));
        EXPECT_EQ (c.strip->getParameterText (0), formatDecibels (0.0f, -95.9999f));
        EXPECT_EQ (c.strip->getParameterName (0), "Level");
    }
}

TEST_F (MixerViewTest, SnapshotsOfTheColumnAndThePopup)
{
    auto editor = makeEditor();
    auto& view = viewOf (*editor);
    auto& mixer = processor->getMixer();
    mixer.setMainInsertEffect (makeEffectTypeCode ("tubr"), 0);
    mixer.setBusInsertEffect (makeEffectTypeCode ("rvrb"), 0, 0);
    view.refresh();

    // Meters in motion: a few ticks of a loud mix, the main strip just over 0 dB.
    auto peaks = readings (mixer.getNumChannels(), 0.0f, 0.0f);
    for (int tick = 0; tick < 8; ++tick)
    {
        for (size_t c = 0; c < peaks.channels.size(); ++c)
            peaks.channels[c] = { 0.1f * (float) (c % 7), 0.08f * (float) (c % 5) };
        peaks.buses = { { { 0.5f, 0.3f }, { 0.0f, 0.0f } } };
        peaks.main = { 1.2f - 0.02f * (float) tick, 0.7f };
        view.updateMeters (peaks);
    }
    const auto column = writeSnapshot (*editor, "mixer-view", 2.0f, view.getBounds());
    ASSERT_TRUE (column.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (column);
    // Bus 1's left meter is lit low down, silent bus 2's is dark at the same place.
    EXPECT_GT (view.getBus (0).meterLeft.levelDb, -10.0f);
    EXPECT_NE (image.getPixelAt (2 * (90 - 14), 2 * 205), image.getPixelAt (2 * (90 - 14), 2 * (249 + 205)));

    const auto before = editor->createComponentSnapshot ({ 20, 300, 1, 1 }, true, 1.0f).getPixelAt (0, 0);
    view.getMainBus().openEffectEditor (0, insertOnMain, 0, 0, nullptr);
    ASSERT_NE (view.getOpenEditor(), nullptr);
    const auto popup = writeSnapshot (*editor, "effect-popup", 1.0f);
    ASSERT_TRUE (popup.existsAsFile());
    const auto shot = juce::ImageFileFormat::loadFrom (popup);
    // The window around the popup is dimmed.
    EXPECT_LT (shot.getPixelAt (20, 300).getBrightness(), before.getBrightness());
}

// The main strip's two dB scales read on the dark strip at 100 % and 200 %: the fader's marks
// and ticks in light ink, the meters' marks with digits 8 px tall at 100 %, apart from each
// other and from the meters.
TEST_F (MixerViewTest, OutputScalesReadOnTheDarkStrip)
{
    auto editor = makeEditor();
    auto& strip = viewOf (*editor).getMainBus();
    auto& fader = strip.levelSlider;
    const auto& range = fader.hostParameter->getNormalisableRange();
    const auto w = (float) fader.getWidth(), h = (float) fader.getHeight();

    for (const float scale : { 1.0f, 2.0f })
    {
        // The handle hides the marks behind it: each mark is read with the handle at the far end.
        for (const float value : { 0.0f, 1.0f })
        {
            fader.setValue (value, false);
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
            const auto origin = areaIn (*editor, fader).getPosition().toFloat();
            const auto handle = juce::Rectangle<float> (w / 2 - fader.handleWidth / 2, (1.0f - value) * (h - fader.handleHeight),
                                                        fader.handleWidth, fader.handleHeight) + origin;
            for (const float db : { 6.0f, 3.0f, 0.0f, -3.0f, -6.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f, -96.0f })
            {
                const auto m = range.convertTo0to1 (db);
                const auto y = std::floor (2.0f * samplerwidgets::faderMarkY (m, h - fader.handleHeight, fader.handleHeight)) / 2.0f;
                const auto label = juce::Rectangle<float> (w / 2 - 50, y - 4.5f, 25, 9) + origin;
                if (label.intersects (handle))
                    continue;
                const auto [dark, light] = darkestAndLightest (image, (label * scale).getSmallestIntegerContainer());
                EXPECT_GE (contrastRatio (dark, light), 4.5f) << db << " dB at " << scale;
                EXPECT_GT (light.getPerceivedBrightness(), 0.6f) << "light ink, " << db << " dB at " << scale;

                // The tick right of the track against the strip just above it, at 200 %, where the
                // half-pixel line covers a whole pixel.
                if (scale == 2.0f)
                {
                    const auto tick = juce::Point<float> (w / 2 + 13, y + 0.25f) + origin;
                    const auto ink = image.getPixelAt ((int) (tick.x * scale), (int) (tick.y * scale));
                    const auto plain = image.getPixelAt ((int) (tick.x * scale), (int) ((tick.y - 3) * scale));
                    EXPECT_GE (contrastRatio (ink, plain), 4.5f) << "tick at " << db << " dB";
                    EXPECT_GT (ink.getPerceivedBrightness(), plain.getPerceivedBrightness());
                }
            }
        }

        // The meters' scale: eleven marks left of the meters ("-inf" has no place on them), each a
        // separate run of lit rows at least 8 px tall at 100 %.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        const auto meterX = areaIn (*editor, strip.meterLeft).getX();
        const auto band = juce::Rectangle<int>::leftTopRightBottom (areaIn (*editor, strip).getX() + 1, areaIn (*editor, strip.meterLeft).getY() - 6,
                                                                     meterX, areaIn (*editor, strip.meterLeft).getBottom() + 6)
                          * (int) scale;
        const auto background = darkestAndLightest (image, band).first;
        std::vector<int> runs;
        int rightmostInk = 0, run = 0;
        for (int y = band.getY(); y < band.getBottom(); ++y)
        {
            bool inked = false;
            for (int x = band.getX(); x < band.getRight(); ++x)
                if (contrastRatio (image.getPixelAt (x, y), background) >= 2.0f)
                {
                    inked = true;
                    rightmostInk = juce::jmax (rightmostInk, x);
                }
            if (inked)
                ++run;
            if (! inked && run > 0)
            {
                runs.push_back (run);
                run = 0;
            }
        }
        ASSERT_EQ (runs.size(), 11u) << "at " << scale;
        for (const int r : runs)
            EXPECT_GE ((float) r, 8.0f * scale) << "at " << scale;
        EXPECT_LT (rightmostInk, (meterX - 1) * (int) scale) << "the marks keep clear of the meter";
    }
    writeSnapshot (*editor, "output-strip", 2.0f, areaIn (*editor, strip));
}

// Each text of the OUTPUT meters' scale stands within a pixel of where the meter lights its
// level, at 100 % and 200 %. Where the meter lights a level is read from the meter itself: the
// levels at which the top of its lit column moves, and the straight line through them. Above
// 0 dB the meter adds its hold bar, so the column is read up to 0 dB and the line carries on.
TEST_F (MixerViewTest, TheOutputMeterScaleStandsWhereTheMeterLightsEachLevel)
{
    auto editor = makeEditor();
    auto& strip = viewOf (*editor).getMainBus();
    auto& meter = strip.meterLeft;

    // The top of the lit column at a level, in the meter's pixels; -1 when nothing is lit.
    const auto litTop = [&meter] (float db)
    {
        meter.setLevel (db);
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (image.getWidth() / 2, y).getBrightness() > 0.5f)
                return (float) y;
        return -1.0f;
    };
    std::vector<juce::Point<float>> steps;   // (level, new top) where the top moves
    for (float db = -60.0f, previous = -2.0f; db <= 0.0f; db += 0.02f)
        if (const auto top = litTop (db); top != previous)
        {
            if (top >= 0.0f)
                steps.push_back ({ db, top });
            previous = top;
        }
    meter.setLevel (-100.0f);
    ASSERT_GE (steps.size(), 20u);
    const auto lightsAt = [&steps] (float db)
    {
        size_t i = 0;
        while (i + 2 < steps.size() && steps[i + 1].x <= db)
            ++i;
        const auto a = steps[i], b = steps[i + 1];
        return a.y + (db - a.x) / (b.x - a.x) * (b.y - a.y);
    };

    const std::pair<const char*, float> expected[] = {
        { "6", 6.0f },     { "0", 0.0f },     { "-6", -6.0f },   { "-12", -12.0f }, { "-18", -18.0f }, { "-24", -24.0f },
        { "-30", -30.0f }, { "-36", -36.0f }, { "-42", -42.0f }, { "-48", -48.0f }, { "-54", -54.0f },
    };
    const auto marks = samplerwidgets::masterMeterScale ((float) meter.getHeight());
    ASSERT_EQ (marks.size(), std::size (expected)) << "every text but -inf";
    for (size_t i = 0; i < marks.size(); ++i)
    {
        EXPECT_STREQ (marks[i].text, expected[i].first);
        EXPECT_NEAR (marks[i].y, lightsAt (expected[i].second), 1.0f) << expected[i].first;
    }

    // The drawn texts: the centre of each text's ink, top to bottom, against the meter.
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        const auto meterArea = areaIn (*editor, meter);
        const auto band = juce::Rectangle<int>::leftTopRightBottom (areaIn (*editor, strip).getX() + 1, meterArea.getY() - 8,
                                                                     meterArea.getX(), meterArea.getBottom() + 8)
                          * (int) scale;
        const auto background = darkestAndLightest (image, band).first;
        std::vector<float> centres;
        int runStart = -1;
        for (int y = band.getY(); y <= band.getBottom(); ++y)
        {
            bool inked = false;
            for (int x = band.getX(); x < band.getRight() && ! inked && y < band.getBottom(); ++x)
                inked = contrastRatio (image.getPixelAt (x, y), background) >= 2.0f;
            if (inked && runStart < 0)
                runStart = y;
            if (! inked && runStart >= 0)
            {
                centres.push_back ((float) (runStart + y) * 0.5f / scale - (float) meterArea.getY());
                runStart = -1;
            }
        }
        ASSERT_EQ (centres.size(), std::size (expected)) << "at " << scale;
        for (size_t i = 0; i < centres.size(); ++i)
            EXPECT_NEAR (centres[i], lightsAt (expected[i].second), 1.0f / scale) << expected[i].first << " at " << scale;
    }

    // For review: both meters at -24 dB beside their scale.
    meter.setLevel (-24.0f);
    strip.meterRight.setLevel (-24.0f);
    writeSnapshot (*editor, "output-meters-at-minus-24", 2.0f, areaIn (*editor, strip).withHeight (230));
    meter.setLevel (-100.0f);
    strip.meterRight.setLevel (-100.0f);
}

// The popup's title keeps 8 px clear of the bypass switch and the close button for every effect,
// whatever the place's name, at 100 % and 200 %: a title too long for the room ends in "...". A
// slot's name read from a file or a host's state has no length limit: names of a million letters,
// Latin, CJK and zero-width, are fitted and opened under a watchdog, as a fit that reads the whole
// name each time the popup opens or the zoom changes freezes the editor.
TEST_F (MixerViewTest, ALongPopupTitleKeepsClearOfTheSwitchAndTheCloseButton)
{
    auto editor = makeEditor();
    const auto font = loadArchiveFontSized (*editor->getAssets(), "Fonts/RobotoCondensed-Regular.ttf", 13.0f, 0.01f);
    // The ten effects with their panels' widths.
    const std::pair<EffectTypeCode, int> effects[] = {
        { eqCode, 607 },                       { distortionCode, 250 },                { makeEffectTypeCode ("tubr"), 343 },
        { compressorCode, 415 },               { makeEffectTypeCode ("gate"), 250 },  { makeEffectTypeCode ("sprd"), 343 },
        { makeEffectTypeCode ("bcrs"), 415 },  { makeEffectTypeCode ("rvrb"), 416 },  { makeEffectTypeCode ("dly1"), 343 },
        { makeEffectTypeCode ("room"), 250 },
    };
    const auto million = [] (const juce::String& words)
    { return juce::String::repeatedString (words, 1000000 / words.length() + 1).substring (0, 1000000); };
    const juce::String longName = million ("Room mics left and right, far behind the kit; ");
    const juce::String places[] = {
        "BUS 2", "MAIN OUT", "ROOM MICS LEFT AND RIGHT, FAR BEHIND THE KIT AND THE BOOTH",
        juce::String::repeatedString (juce::CharPointer_UTF8 ("ROOM MICS, \xc3\x89T\xc3\x89; "), 4000),
        million ("ROOM MICS LEFT AND RIGHT, FAR BEHIND THE KIT; "),
        // Drum room mics, left and right, far behind the kit; in Chinese.
        million (juce::CharPointer_UTF8 ("\xe9\xbc\x93\xe7\xbb\x84\xe6\x88\xbf\xe9\x97\xb4\xe8\xaf\x9d\xe7\xad\x92\xef\xbc\x8c"
                                         "\xe5\xb7\xa6\xe5\x8f\xb3\xe4\xb8\xa4\xe4\xbe\xa7\xef\xbc\x8c\xe8\xbf\x9c\xe5\x9c\xa8"
                                         "\xe9\xbc\x93\xe7\xbb\x84\xe5\x90\x8e\xe6\x96\xb9\xef\xbc\x9b")),
        // A word and a million zero-width spaces, which move the pen by the font's kerning alone.
        "ROOM" + million (juce::CharPointer_UTF8 ("\xe2\x80\x8b")),
    };
    const tindrel::test::Watchdog watchdog ("fitting popup titles of a million letters", std::chrono::seconds (20));
    for (const auto& place : places)
    {
        const auto letters = place.length();
        for (const auto& [code, panelWidth] : effects)
        {
            const auto popupWidth = effectPopupGeometry ({ panelWidth, 250 }, { 1024, 575 }).popup.getWidth();
            const auto title = effectPopupTitle (VQEffectTypeName (code), place);
            const auto fit = fitEffectPopupTitle (title, font, popupWidth);
            for (const float scale : { 1.0f, 2.0f })
            {
                const auto what = title.substring (0, 80) + " (a place of " + juce::String (letters) + " letters) at "
                                + juce::String (scale);
                EXPECT_GE (fit.box.getX(), 35.0f + 8.0f) << what;
                EXPECT_LE (fit.box.getRight(), (float) popupWidth - 20.0f - 8.0f) << what;
                const auto shown = font.withHeight (font.getHeight() * scale);
                EXPECT_LE (shown.getStringWidthFloat (fit.text), fit.box.getWidth() * scale) << what;
                if (fit.text != title)
                {
                    EXPECT_TRUE (fit.text.endsWith ("...")) << what;
                    const auto kept = fit.text.dropLastCharacters (3);
                    EXPECT_TRUE (kept.isNotEmpty() && title.startsWith (kept)) << what;
                    // Nothing more of the title would have fitted: not even its next letter.
                    auto next = kept.length();
                    while (juce::String (" ,;:-").containsChar (title[next]))
                        ++next;
                    EXPECT_GT (shown.getStringWidthFloat (title.substring (0, next + 1) + "..."), fit.box.getWidth() * scale) << what;
                }
                else
                {
                    EXPECT_LT (letters, 100) << what;
                    EXPECT_LE (font.getStringWidthFloat (title), fit.box.getWidth()) << what;
                }
            }
        }
    }
    // Without the font's extra kerning the zero-width spaces do not move the pen at all: the title
    // would measure inside the box, but is still cut after no more letters than the box can reach.
    {
        const auto unkerned = font.withExtraKerningFactor (0.0f);
        const auto popupWidth = effectPopupGeometry ({ 250, 250 }, { 1024, 575 }).popup.getWidth();
        const auto title = effectPopupTitle ("Distortion", places[std::size (places) - 1]);
        const auto fit = fitEffectPopupTitle (title, unkerned, popupWidth);
        EXPECT_TRUE (fit.text.endsWith ("...") && title.startsWith (fit.text.dropLastCharacters (3)));
        EXPECT_LE (fit.text.length(), effectPopupTitleReach (unkerned, popupWidth) + 3);
        EXPECT_LE (unkerned.getStringWidthFloat (fit.text), fit.box.getWidth());
    }

    // The drawn popup: the distortion on a slot with a million-letter name, its title's ink 8 px or
    // more from the switch's and from the close button's.
    auto& view = viewOf (*editor);
    processor->getWaveformManager().getSlot (0)->setName (longName);
    processor->getMixer().setChannelInsertEffect (distortionCode, 0, 0);
    view.getSlotCard (0)->openEffectEditor (0, insertOnChannel, 0, 0, nullptr);
    auto& popup = view.getEffectContainer();
    ASSERT_TRUE (popup.isShown());
    EXPECT_TRUE (popup.getTitle().startsWith ("DISTORTION - ROOM MICS"));
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = popup.createComponentSnapshot (popup.getLocalBounds(), true, scale);
        // Ink: columns of the title bar with a pixel far from the bar's plain colour below the title.
        const auto inkColumns = [&] (int fromX, int toX)
        {
            std::vector<int> columns;
            for (int x = (int) ((float) fromX * scale); x < (int) ((float) toX * scale); ++x)
            {
                const auto plain = image.getPixelAt (x, (int) (36.0f * scale));
                for (int y = (int) (2.0f * scale); y < (int) (30.0f * scale); ++y)
                    if (contrastRatio (image.getPixelAt (x, y), plain) >= 2.0f)
                    {
                        columns.push_back (x);
                        break;
                    }
            }
            return columns;
        };
        const auto switchInk = inkColumns (popup.getBypassSwitch().getX(), popup.getBypassSwitch().getRight());
        const auto closeInk = inkColumns (popup.getCloseButton().getX(), popup.getCloseButton().getRight());
        const auto titleInk = inkColumns (popup.getBypassSwitch().getRight(), popup.getCloseButton().getX());
        ASSERT_FALSE (switchInk.empty() || closeInk.empty() || titleInk.empty()) << "at " << scale;
        EXPECT_GE ((float) (titleInk.front() - switchInk.back() - 1), 8.0f * scale) << "from the switch at " << scale;
        EXPECT_GE ((float) (closeInk.front() - titleInk.back() - 1), 8.0f * scale) << "from the close button at " << scale;
    }
    writeSnapshot (popup, "popup-long-title", 2.0f);
    view.closeEffectEditor();
}

TEST_F (MixerViewTest, ADragOnALevelFaderIsOneHostGestureWithTheTooltipAbove)
{
    auto editor = makeEditor();
    auto& bus = viewOf (*editor).getBus (0);
    auto& level = *processor->getMixer().getBusLevelParameter (0);
    RecordingParameterListener listener;
    level.addListener (&listener);

    auto& fader = bus.levelSlider;
    const auto handle = fader.getHandleBounds().getCentre();
    fader.mouseDown (mouseAt (fader, handle.x, handle.y));
    auto* tooltip = editor->getTooltip();
    EXPECT_TRUE (tooltip->showing);
    EXPECT_EQ (tooltip->getWidth(), 50);
    fader.mouseDrag (mouseAt (fader, handle.x, handle.y + 10));
    fader.mouseDrag (mouseAt (fader, handle.x, handle.y + 30));
    EXPECT_EQ (tooltip->text, bus.getParameterText (0));
    fader.mouseUp (mouseAt (fader, handle.x, handle.y + 30));
    level.removeListener (&listener);

    ASSERT_GE (listener.events.size(), 3u);
    EXPECT_EQ (listener.events.front(), "begin");
    EXPECT_EQ (listener.events.back(), "end");
    for (size_t i = 1; i + 1 < listener.events.size(); ++i)
        EXPECT_EQ (listener.events[i].rfind ("value", 0), 0u) << listener.events[i];
    EXPECT_LT (level.getValue(), level.getDefaultValue());
    EXPECT_FALSE (tooltip->showing);
}

TEST_F (MixerViewTest, AFlipToFurtherOutputsReachesEveryCardAtTheNextTickOnly)
{
    auto editor = makeEditor();
    auto& view = viewOf (*editor);
    auto& mixer = processor->getMixer();
    ASSERT_EQ (view.getNumSlotCards(), processor->getWaveformManager().getNumSlots());
    const bool before = mixer.isMultiOutput();
    for (int i = 0; i < view.getNumSlotCards(); ++i)
        ASSERT_EQ (view.getSlotCard (i)->outputsButton.active, before);

    mixer.prepare (48000.0, 512, ! before);
    view.updateMeters (readings (mixer.getNumChannels(), 0.0f, 0.0f));
    for (int i = 0; i < view.getNumSlotCards(); ++i)
        EXPECT_EQ (view.getSlotCard (i)->outputsButton.active, ! before) << i;

    // Without a further change the tick leaves the cards alone.
    view.getSlotCard (3)->outputsButton.active = before;
    view.updateMeters (readings (mixer.getNumChannels(), 0.0f, 0.0f));
    EXPECT_EQ (view.getSlotCard (3)->outputsButton.active, before);

    // While the popup shows, lit card meters go dark and stay there; the buses keep moving.
    auto& card = *view.getSlotCard (0);
    auto peaks = readings (mixer.getNumChannels(), 0.5f, 0.5f);
    peaks.channels[0] = { 1.0f, 1.0f };
    view.updateMeters (peaks);
    EXPECT_FLOAT_EQ (card.meterLeft.levelDb, 0.0f);
    mixer.setMainInsertEffect (eqCode, 0);
    view.getMainBus().openEffectEditor (0, insertOnMain, 0, 0, nullptr);
    view.updateMeters (peaks);
    EXPECT_FLOAT_EQ (card.meterLeft.levelDb, -100.0f);
    EXPECT_FLOAT_EQ (card.meterRight.levelDb, -100.0f);
    EXPECT_NEAR (view.getBus (0).meterLeft.levelDb, -6.02f, 0.01f);
}

//==============================================================================
// The demo kit in a running processor, its editor driven by hand: ticks and blocks of audio.
class EditorAtRest : public MixerViewTest
{
protected:
    void SetUp() override
    {
        MixerViewTest::SetUp();
        ASSERT_TRUE (loadDemoKit());
        processor->prepareToPlay (44100.0, 512);
        editor = makeEditor();
    }

    // One block of audio (with the notes given) and one editor tick.
    void blockAndTick (std::initializer_list<int> notes = {})
    {
        juce::MidiBuffer midi;
        for (const int note : notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        buffer.clear();
        processor->processBlock (buffer, midi);
        editor->timerCallback();
    }

    // Long enough for every meter to fall to the floor and every voice to end.
    void settle()
    {
        for (int tick = 0; tick < 400; ++tick)
            blockAndTick();
    }

    // Once every meter rests at the floor and every voice has ended, ticks repaint nothing.
    void expectQuietOnceSettled (RepaintRecorder& recorder)
    {
        settle();
        recorder.clear();
        for (int tick = 0; tick < 3; ++tick)
            blockAndTick();
        EXPECT_TRUE (recorder.isEmpty()) << describe (recorder.asList());
    }

    const TriggerRecord& firstTrigger() const { return processor->getTriggerMap().getTriggers().front(); }

    // The played key's light on the router, in the editor's coordinates.
    juce::Rectangle<int> keyLight (int note)
    {
        auto& router = editor->getMidiRouter();
        return editor->getLocalArea (&router, routerkeys::keyArea (note));
    }

    // The meters a note of the slot may move: its card's, the main strip's and those of the
    // buses the channel sends to (lit by now).
    juce::RectangleList<int> metersReachedBy (SlotCard& card)
    {
        auto& view = editor->getMixerView();
        juce::RectangleList<int> allowed;
        std::vector<VQMeters*> meters { &card.meterLeft, &card.meterRight, &view.getMainBus().meterLeft,
                                        &view.getMainBus().meterRight };
        for (int b = 0; b < 2; ++b)
            for (auto* m : { &view.getBus (b).meterLeft, &view.getBus (b).meterRight })
                if (m->levelDb > -100.0f)
                    meters.push_back (m);
        for (auto* m : meters)
            allowed.add (areaIn (*editor, *m));
        return allowed;
    }

    std::unique_ptr<TestEditor> editor;
    juce::AudioBuffer<float> buffer { 18, 512 };
};

TEST_F (EditorAtRest, ATickRepaintsNothingAndANoteOnlyTheMetersItReaches)
{
    RepaintRecorder recorder (*editor);
    expectQuietOnceSettled (recorder);

    const auto& trigger = firstTrigger();
    auto* card = editor->getMixerView().getSlotCard (trigger.slot);
    ASSERT_NE (card, nullptr);
    ASSERT_TRUE (editor->isParentOf (card) && card->isVisible()) << "the card is in the slot strip";
    blockAndTick ({ trigger.lowNote });
    auto outside = recorder.asList();
    EXPECT_TRUE (outside.intersects (areaIn (*editor, card->meterLeft))) << "the note shows on its card";
    EXPECT_TRUE (outside.intersects (areaIn (*editor, editor->getMixerView().getMainBus().meterLeft)));
    EXPECT_TRUE (outside.intersects (keyLight (trigger.lowNote))) << "and on its key";
    outside.subtract (metersReachedBy (*card));
    outside.subtract (keyLight (trigger.lowNote));
    EXPECT_TRUE (outside.isEmpty()) << describe (outside);
}

TEST_F (EditorAtRest, TriggerSettingsRepaintOnlyTheirMetersAndTheDotsOfAPlayingVoice)
{
    const auto& trigger = firstTrigger();
    editor->getMidiRouter().openTriggerSettings (trigger.id);
    auto& settings = editor->getMidiRouter().settings;
    ASSERT_TRUE (editor->isParentOf (&settings));
    ASSERT_NE (settings.miniCard, nullptr);
    // With its envelope on, a voice of the trigger shows a dot in the gain envelope.
    settings.gainEnvelopeSwitch.on = true;
    settings.gainEnvelopeSwitch.onChange (&settings.gainEnvelopeSwitch, true);

    RepaintRecorder recorder (*editor);
    expectQuietOnceSettled (recorder);

    // A voice of the shown trigger: its dots move along the bottom of the envelope views.
    blockAndTick ({ trigger.lowNote });
    recorder.clear();
    blockAndTick();
    auto outside = recorder.asList();
    // The key's light fades over the ticks after the note.
    outside.subtract (keyLight (trigger.lowNote));
    auto allowed = metersReachedBy (*settings.miniCard);
    bool dotsMoved = false;
    for (auto* view : { &settings.gainEnvelopeView, &settings.pitchEnvelopeView, &settings.filterEnvelopeView })
    {
        const auto dots = areaIn (*editor, *view).removeFromBottom (8);
        dotsMoved = dotsMoved || outside.intersects (dots);
        allowed.add (dots);
    }
    EXPECT_TRUE (dotsMoved);
    outside.subtract (allowed);
    EXPECT_TRUE (outside.isEmpty()) << describe (outside);
}
