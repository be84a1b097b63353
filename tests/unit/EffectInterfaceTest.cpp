/*
 * Tests how parameter descriptors turn into value ranges, how four-character effect type codes map
 * to names and constructors, and how a mixer engine places, replaces and removes insert effects on
 * a host processor's parameters. InsertFixture connects a MixerEngine to a ParameterHostProcessor
 * that builds test effects, and counts the host's parameter-info notices through InfoListener.
 * Each insert test acts on the mixer and then checks parameter names, normalised values and
 * ranges, along with the shared test effect log of constructions and destructions. The swap test
 * adds a second engine whose processing gate records what the audio side would see as the
 * suspension bracket opens and as it closes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/EffectFactory.h"
#include "dsp/ParameterDescriptor.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "support/MixerTestSupport.h"

using namespace tindrel::test;

TEST (UnitRangeRule, UnitCodeSelectsTheCurve)
{
    // Each case pairs a unit text and a rule with the exponent its range should use; exponent 1
    // means a linear mapping.
    struct Case { const char* unit; UnitRangeRule rule; float exponent; };
    const Case cases[] {
        { "%", UnitRangeRule::effect, 1.0f },
        { "dBLin", UnitRangeRule::effect, 1.0f },
        { "dbLin", UnitRangeRule::effect, 1.0f },
        { "db", UnitRangeRule::mixer, 1.0f },
        { "sec", UnitRangeRule::effect, 1.0f },
        { "x", UnitRangeRule::effect, 1.0f },
        { "", UnitRangeRule::effect, 1.0f },
        { "s", UnitRangeRule::effect, 2.0f },
        { "pa", UnitRangeRule::effect, 2.0f },
        { "df", UnitRangeRule::effect, 2.0f },
        { "q", UnitRangeRule::effect, 2.0f },
        { "Hz", UnitRangeRule::effect, 2.0f },
        { "pf", UnitRangeRule::effect, 1.5f },
        { "HzP4", UnitRangeRule::effect, 4.0f },
        { "HzP4", UnitRangeRule::mixer, 4.0f },
        { "dB", UnitRangeRule::mixer, 0.25f },
        { "dB", UnitRangeRule::effect, 1.0f },   // only the mixer's own levels get the dB curve
        { "Hz4", UnitRangeRule::effect, 1.0f },  // whole-text comparison
    };

    for (const auto& c : cases)
    {
        // Every case uses the range 10..50 with default 20, so only the unit text and the rule
        // differ between cases.
        const ParameterDescriptor row { 0, ParameterDescriptor::continuous, 10.0f, 50.0f, 20.0f, "X", c.unit, nullptr, nullptr };
        const auto range = rangeForDescriptor (row, c.rule);
        for (float v : { 0.0f, 0.3f, 0.7f, 1.0f })
        {
            // Expected plain value is start plus span times v raised to the exponent; for example
            // "Hz" at v = 0.3 gives 10 + 40 * 0.09 = 13.6.
            const auto plain = 10.0f + 40.0f * std::pow (v, c.exponent);
            EXPECT_NEAR (range.convertFrom0to1 (v), plain, 1e-3f) << c.unit << " at " << v;
            // Checking the inverse as well shows that both directions use the same curve, not only
            // the forward map.
            EXPECT_NEAR (range.convertTo0to1 (plain), v, 1e-5f) << c.unit << " at " << v;
        }
    }
}

TEST (EffectFactory, CodesNamesAndUnknownTypes)
{
    // Pins the exact integer one code packs to, so any change to the packing fails here.
    EXPECT_EQ (makeEffectTypeCode ("eq01"), 0x65713031u);
    // ASSERT stops the test if the count differs, because the loop below indexes the fixed ten-row
    // table by position.
    ASSERT_EQ (effectTypeCodes.size(), 10u);

    const char* expected[][2] {
        { "eq01", "EQ" }, { "dist", "Distortion" }, { "tubr", "Finalizer" }, { "comp", "Compressor" },
        { "gate", "Gate" }, { "sprd", "Stereo Spread" }, { "bcrs", "Bitcrusher" }, { "rvrb", "Reverb" },
        { "dly1", "Delay" }, { "room", "Room" },
    };
    for (size_t i = 0; i < effectTypeCodes.size(); ++i)
    {
        const auto* c = expected[i][0];
        // Builds a null-terminated array from the four characters, which also checks that the code
        // table keeps the expected order.
        EXPECT_EQ (effectTypeCodes[i], makeEffectTypeCode ({ c[0], c[1], c[2], c[3], 0 })) << c;
        EXPECT_EQ (VQEffectTypeName (effectTypeCodes[i]), expected[i][1]);
        EXPECT_TRUE (isKnownEffectType (effectTypeCodes[i]));
    }

    // Zero, all bits set and an unassigned code are all treated as unknown: named "unknown", not
    // recognised, and given no insert effect.
    for (EffectTypeCode unknown : { 0u, 0xffffffffu, makeEffectTypeCode ("abcd") })
    {
        EXPECT_EQ (VQEffectTypeName (unknown), "unknown");
        EXPECT_FALSE (isKnownEffectType (unknown));
        EXPECT_EQ (constructInsertEffect (unknown), nullptr);
    }
}

namespace
{
// Counts the host's "parameter info changed" notices.
struct InfoListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only notices flagged parameterInfoChanged are counted; value changes and other notices
        // are ignored.
        if (details.parameterInfoChanged)
            ++infoChanges;
    }
    int infoChanges = 0;
};

struct InsertFixture : ::testing::Test
{
    // Resets the shared log so counts are per test; the listener is attached after setup, so
    // setup's own notices are not counted.
    InsertFixture()
    {
        testEffectLog() = {};
        mixer.setEffectConstructor (constructTestEffect);
        processor.setUpMixer (mixer, 15);
        processor.addListener (&listener);
    }
    ~InsertFixture() override { processor.removeListener (&listener); }

    // Yields null if the parameter at that index is not a DynamicAudioParameterFloat; the tests
    // dereference the result directly.
    DynamicAudioParameterFloat* param (int index)
    {
        return dynamic_cast<DynamicAudioParameterFloat*> (processor.getParameters()[index]);
    }

    ParameterHostProcessor processor;
    MixerEngine mixer;
    InfoListener listener;
};

// Channel blocks hold 24 parameters (two inserts of 12) and channel insert blocks start at 75, so
// zero-based channel 2 adds 48 and its second insert adds 12 more.
constexpr int ch3Ins2 = 75 + 24 * 2 + 12;   // first parameter of channel 3, insert 2
}

TEST_F (InsertFixture, PlacingAnEffectRelabelsItsParametersAndSetsTheirDefaults)
{
    // Setting all twelve to 0.9 first shows which parameters the effect resets to defaults and
    // which keep their value.
    for (int p = 0; p < 12; ++p)
        param (ch3Ins2 + p)->setValue (0.9f);

    // Channel and insert indices are zero-based here, while the names show them one-based as "Ch 3
    // Ins 2".
    mixer.setChannelInsertEffect (testPassCode, 2, 1);

    auto* effect = mixer.getInsertEffect (insertOnChannel, 2, 1);
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->getTypeCode(), testPassCode);
    EXPECT_EQ (effect->getFirstParameterIndex(), ch3Ins2);
    // One placement sends exactly one info-changed notice, not one per relabelled parameter.
    EXPECT_EQ (listener.infoChanges, 1);

    EXPECT_EQ (param (ch3Ins2 + 0)->getName (64), "Ch 3 Ins 2 TEST Gain");
    EXPECT_EQ (param (ch3Ins2 + 1)->getName (64), "Ch 3 Ins 2 TEST Freq");
    EXPECT_EQ (param (ch3Ins2 + 2)->getName (64), "Ch 3 Ins 2 TEST Time");
    // A 6 dB default on -24..24 normalises to (6 + 24) / 48 = 0.625.
    EXPECT_FLOAT_EQ (param (ch3Ins2 + 0)->getValue(), 30.0f / 48.0f);                              // 6 dB on -24..24
    // 100 Hz sits 60 above the range start on a span of 14960, and the fourth-power curve maps it
    // back with a quarter power.
    EXPECT_FLOAT_EQ (param (ch3Ins2 + 1)->getValue(), std::pow (60.0f / 14960.0f, 0.25f));         // 100 Hz, fourth power
    // 50 ms is 0.049 above the range start on a span of 0.999; the square-law curve maps it back
    // with a square root.
    EXPECT_FLOAT_EQ (param (ch3Ins2 + 2)->getValue(), std::sqrt (0.049f / 0.999f));                // 50 ms, square law
    // get returns the plain value, which confirms that the descriptor's range really replaced the
    // generic 0..1.
    EXPECT_NEAR (param (ch3Ins2 + 1)->get(), 100.0f, 1e-3f);

    // The parameters the effect does not use stay generic and keep their values.
    for (int p = 3; p < 12; ++p)
    {
        EXPECT_EQ (param (ch3Ins2 + p)->getName (64), "Ch 3 Ins 2 P " + juce::String (p + 1));
        EXPECT_EQ (param (ch3Ins2 + p)->getValue(), 0.9f);
        // A range end still at 1.0 shows that unused parameters keep the generic range.
        EXPECT_EQ (param (ch3Ins2 + p)->getRange().end, 1.0f);
    }

    // Its neighbours are untouched.
    EXPECT_EQ (param (ch3Ins2 - 12)->getName (64), "Ch 3 Ins 1 P 1");
    EXPECT_EQ (param (ch3Ins2 + 12)->getName (64), "Ch 4 Ins 1 P 1");
    // No test effect may be constructed while the processor is suspended.
    EXPECT_EQ (testEffectLog().constructedWhileSuspended, 0);
    EXPECT_FALSE (processor.isSuspended());

    // Through the effect itself: its block, and nothing outside it.
    EXPECT_EQ (effect->getParameter (0), param (ch3Ins2));
    EXPECT_EQ (effect->getParameter (12), nullptr);
    EXPECT_EQ (effect->getParameter (-1), nullptr);
}

TEST_F (InsertFixture, RemovingAnEffectMakesItsBlockGenericButKeepsTheValues)
{
    mixer.setBusInsertEffect (testPassCode, 1, 0);
    // Adding 24 skips bus 0's two inserts and reaches bus index 1, which is named "Bus 2".
    const int first = mixer.getFirstBusInsertParameterIndex() + 24;
    ASSERT_EQ (param (first)->getName (64), "Bus 2 Ins 1 TEST Gain");
    param (first + 1)->setValue (0.75f);
    // The bypass is set so the test can check that removal clears it.
    mixer.setInsertBypassed (insertOnBus, 1, 0, true);
    // Zeroing the count means only the notice from the removal is checked.
    listener.infoChanges = 0;

    mixer.removeBusInsertEffect (1, 0);

    EXPECT_EQ (mixer.getInsertEffect (insertOnBus, 1, 0), nullptr);
    EXPECT_FALSE (mixer.isInsertBypassed (insertOnBus, 1, 0));
    EXPECT_EQ (listener.infoChanges, 1);
    // The effect is destroyed exactly once, never while the processor is suspended and never while
    // the mixer still holds it.
    EXPECT_EQ (testEffectLog().destroyed, 1);
    EXPECT_EQ (testEffectLog().destroyedWhileSuspended, 0);
    EXPECT_EQ (testEffectLog().destroyedWhileInMixer, 0);
    EXPECT_FALSE (processor.isSuspended());
    for (int p = 0; p < 12; ++p)
    {
        auto* parameter = param (first + p);
        EXPECT_EQ (parameter->getName (64), "Bus 2 Ins 1 P " + juce::String (p + 1));
        // The range and default go back to the generic 0..1 and 0, even though the stored values
        // are kept.
        EXPECT_EQ (parameter->getRange().start, 0.0f);
        EXPECT_EQ (parameter->getRange().end, 1.0f);
        EXPECT_EQ (parameter->getDefaultValue(), 0.0f);
    }
    EXPECT_EQ (param (first + 1)->getValue(), 0.75f);
    // The gain value still holds 0.625, the default set when the effect was placed.
    EXPECT_FLOAT_EQ (param (first)->getValue(), 30.0f / 48.0f);

    // Removing from an empty position is harmless.
    mixer.removeBusInsertEffect (1, 0);
    // A second removal on the now empty position must not leave the processor suspended.
    EXPECT_FALSE (processor.isSuspended());
}

TEST_F (InsertFixture, ReplacingDestroysTheOldEffectFirstAndUnknownCodesLeaveThePositionEmpty)
{
    mixer.setMainInsertEffect (testPassCode, 1);
    mixer.setInsertBypassed (insertOnMain, 0, 1, true);

    // Replacing must destroy the old effect, clear the bypass and give the new effect the prefix
    // for main insert index 1.
    mixer.setMainInsertEffect (testGainCode, 1);
    EXPECT_EQ (testEffectLog().constructed, 2);
    EXPECT_EQ (testEffectLog().destroyed, 1);
    EXPECT_FALSE (mixer.isInsertBypassed (insertOnMain, 0, 1));
    ASSERT_NE (mixer.getInsertEffect (insertOnMain, 0, 1), nullptr);
    EXPECT_EQ (mixer.getInsertEffect (insertOnMain, 0, 1)->getNamePrefix(), "Main Ins 2 ");

    mixer.setInsertBypassed (insertOnMain, 0, 1, true);
    // An unknown code still removes the existing effect, so the position ends up empty and its
    // names become generic.
    mixer.setMainInsertEffect (makeEffectTypeCode ("zzzz"), 1);
    EXPECT_EQ (mixer.getInsertEffect (insertOnMain, 0, 1), nullptr);
    EXPECT_FALSE (mixer.isInsertBypassed (insertOnMain, 0, 1));
    EXPECT_EQ (testEffectLog().destroyed, 2);
    // The main block's second insert starts 12 parameters after the first main insert parameter.
    EXPECT_EQ (param (mixer.getFirstMainInsertParameterIndex() + 12)->getName (64), "Main Ins 2 P 1");
    EXPECT_EQ (testEffectLog().constructedWhileSuspended + testEffectLog().destroyedWhileSuspended, 0);
    EXPECT_EQ (testEffectLog().destroyedWhileInMixer, 0);
    EXPECT_FALSE (processor.isSuspended());
}

namespace
{
// What a parameter's listeners and the host heard, and whether the callback was kept out then.
struct SwapWitness : juce::AudioProcessorParameter::Listener, juce::AudioProcessorListener
{
    // Keeps a reference to the test's flag, so each callback reads the flag's current value rather
    // than its value at construction.
    explicit SwapWitness (const bool& bracketOpen) : inside (bracketOpen) {}

    void parameterValueChanged (int, float value) override { heard.push_back (value); noteSuspension(); }
    void parameterGestureChanged (int, bool) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { noteSuspension(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { noteSuspension(); }

    // Counts any notice that arrives while the gate has processing suspended.
    void noteSuspension() { toldWhileSuspended += inside ? 1 : 0; }

    const bool& inside;
    std::vector<float> heard;
    int toldWhileSuspended = 0;
};
}

// The new effect is built while the old one still plays on its own values; the values, the
// effect and the bypass change together inside the bracket, and only then is anybody told.
TEST_F (InsertFixture, ASwapBuildsBesideThePlayingEffectAndTellsEveryoneAfterTheBracket)
{
    // An engine of its own on the same parameters, whose gate notes what the audio thread would
    // meet as the bracket opens and as it closes.
    struct Seen { float value = -1.0f; EffectTypeCode type = 0; bool bypassed = false; };
    Seen atOpen, atClose;
    bool bracketOpen = false;
    MixerEngine engine;
    // The gate calls this with true when suspending and false when resuming; each call records the
    // parameter value, effect type and bypass at that moment.
    ProcessingGate watchedGate ([&] (bool suspend)
    {
        bracketOpen = suspend;
        auto* effect = engine.getInsertEffect (insertOnChannel, 2, 1);
        auto& seen = suspend ? atOpen : atClose;
        seen.value = param (ch3Ins2)->getValue();
        seen.type = effect != nullptr ? effect->getTypeCode() : 0;
        seen.bypassed = engine.isInsertBypassed (insertOnChannel, 2, 1);
    });
    engine.setEffectConstructor (constructTestEffect);
    // Sharing the processor's layout makes the engine work on the same parameter objects that
    // param returns.
    engine.setup (*processor.layout, watchedGate);
    // Points the global test mixer at this engine and points it back at the fixture's mixer at the
    // end.
    testEffectMixer() = &engine;

    engine.setChannelInsertEffect (testPassCode, 2, 1);
    engine.setInsertBypassed (insertOnChannel, 2, 1, true);
    param (ch3Ins2)->setValue (0.9f);

    SwapWitness witness (bracketOpen);
    param (ch3Ins2)->addListener (&witness);
    processor.addListener (&witness);
    listener.infoChanges = 0;
    // Resetting the log means the counts below reflect only the swap.
    testEffectLog() = {};
    engine.setChannelInsertEffect (testGainCode, 2, 1);

    processor.removeListener (&witness);
    param (ch3Ins2)->removeListener (&witness);

    // At the opening the old value 0.9, the old type and the bypass are still in place, so the new
    // effect was built without disturbing them.
    EXPECT_FLOAT_EQ (atOpen.value, 0.9f) << "the playing effect's values moved before the swap";
    EXPECT_EQ (atOpen.type, testPassCode);
    EXPECT_TRUE (atOpen.bypassed);
    // At the closing the new effect's gain default 0.625, its type and a cleared bypass are all in
    // place together.
    EXPECT_FLOAT_EQ (atClose.value, 30.0f / 48.0f);
    EXPECT_EQ (atClose.type, testGainCode);
    EXPECT_FALSE (atClose.bypassed);

    // Listeners hear exactly one value, the new default, and none of the notices arrive inside the
    // bracket.
    EXPECT_EQ (witness.heard, std::vector<float> { 30.0f / 48.0f });
    EXPECT_EQ (witness.toldWhileSuspended, 0);
    EXPECT_EQ (listener.infoChanges, 1);

    // The old effect went after the new one was in, without taking the new one's names along.
    EXPECT_EQ (testEffectLog().destroyed, 1);
    EXPECT_EQ (testEffectLog().destroyedWhileInMixer, 0);
    EXPECT_EQ (param (ch3Ins2)->getName (64), "Ch 3 Ins 2 TEST Gain");
    EXPECT_EQ (param (ch3Ins2 + 3)->getName (64), "Ch 3 Ins 2 P 4");
    testEffectMixer() = &mixer;
}

TEST_F (InsertFixture, FactoryLeavesParametersAloneForUnknownCodes)
{
    param (ch3Ins2)->setValue (0.3f);
    // Unknown codes produce no effect, leave the current value at 0.3 and send no info notice.
    EXPECT_EQ (createInsertEffect (0, *processor.layout->insert (insertOnChannel, 2, 1), 48000.0, 512, insertOnChannel), nullptr);
    EXPECT_EQ (createInsertEffect (0xffffffffu, *processor.layout->insert (insertOnChannel, 2, 1), 48000.0, 512, insertOnChannel), nullptr);
    EXPECT_EQ (param (ch3Ins2)->getValue(), 0.3f);
    EXPECT_EQ (listener.infoChanges, 0);
}

TEST_F (InsertFixture, EffectsAreGivenTheEngineRateAndBlockAndTheBasePanel)
{
    // An effect placed before any prepare receives 44100 and 4096.
    mixer.setChannelInsertEffect (testPassCode, 0, 0);   // before the first prepare
    EXPECT_EQ (testEffectLog().lastSampleRate, 44100.0);
    EXPECT_EQ (testEffectLog().lastBlockSize, 4096);

    // Preparing at 22050 raises the rate to 44100, while the block size of 256 passes through
    // unchanged.
    mixer.prepare (22050.0, 256, false);   // low rates are raised for the engine and its effects
    EXPECT_EQ (testEffectLog().lastSampleRate, 44100.0);
    EXPECT_EQ (testEffectLog().lastBlockSize, 256);
    EXPECT_EQ (mixer.getSampleRate(), 44100.0);

    auto* effect = mixer.getInsertEffect (insertOnChannel, 0, 0);
    // The test takes ownership of the returned editor so it is deleted at scope end.
    std::unique_ptr<VQMixerEffectEditor> editor (effect->createEditor());
    EXPECT_EQ (editor->getEffect(), effect);
    EXPECT_EQ (editor->getEditorSize(), juce::Point<int> (400, 200));
    // Asset names are returned with a leading "/".
    EXPECT_EQ (editor->getAssetPath ("knob.png"), "/knob.png");
}
