/*
 * Checks MixerEngine's binary state. It covers the exact bytes saveState writes, that a load then
 * a save reproduces them, and that inserts return with their own state and bypass flag. It also
 * checks that unknown codes, cut blocks, impossible lengths, NaNs and random corruption load
 * without failing. Each test uses two rigs, each a processor with a prepared mixer: one is filled
 * and saved, the other loads. Bytes builds expected blocks by hand, little-endian, to compare with
 * or splice into saved data.
 */
#include <gtest/gtest.h>

#include "support/MixerTestSupport.h"

#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace tindrel::test;

namespace
{
// An insert with a state of its own: a few marker bytes and what it last loaded.
class StatefulTestEffect : public GainTestEffect
{
public:
    // Writes its marker bytes with no length of its own; the length field in the saved record
    // frames them.
    void saveState (juce::OutputStream& out) override { out.write (mine.getData(), mine.getSize()); }
    void loadState (juce::InputStream& in) override
    {
        // Reads to the end of whatever stream it is given, so loaded holds exactly the bytes the
        // mixer hands it for this insert.
        loaded.reset();
        in.readIntoMemoryBlock (loaded);
    }

    juce::MemoryBlock mine { "state!", 6 };
    juce::MemoryBlock loaded;
};

constexpr EffectTypeCode statefulCode = makeEffectTypeCode ("tsta");

// Builds only the stateful kind itself and hands every other code to the shared test factory.
VQMixerEffect* constructStateTestEffect (EffectTypeCode code)
{
    if (code == statefulCode)
        return new StatefulTestEffect();
    return constructTestEffect (code);
}

struct Bytes
{
    std::vector<uint8_t> b;
    // Appends the value least significant byte first; f32 stores a float's bit pattern the same
    // way.
    void i32 (int32_t v) { const auto u = (uint32_t) v; for (int k = 0; k < 4; ++k) b.push_back ((uint8_t) (u >> (8 * k))); }
    void f32 (float v) { uint32_t u; std::memcpy (&u, &v, 4); i32 ((int32_t) u); }
    void raw (const char* p, size_t n) { b.insert (b.end(), p, p + n); }
};

std::vector<uint8_t> toVector (const juce::MemoryOutputStream& out)
{
    auto* p = static_cast<const uint8_t*> (out.getData());
    return { p, p + out.getDataSize() };
}

struct MixerStateFixture : ::testing::Test
{
    struct Rig
    {
        Rig()
        {
            // The constructor is set before setup so that every insert placed or loaded on this
            // mixer, the stateful kind included, comes from constructStateTestEffect.
            mixer.setEffectConstructor (constructStateTestEffect);
            processor.setUpMixer (mixer, 15);
            mixer.prepare (48000.0, 64, false);
        }
        ParameterHostProcessor processor;
        MixerEngine mixer;
    };

    static std::vector<uint8_t> save (MixerEngine& m)
    {
        juce::MemoryOutputStream out;
        m.saveState (out);
        return toVector (out);
    }

    static void load (MixerEngine& m, const std::vector<uint8_t>& data)
    {
        // The stream reads the vector in place without a copy, so data must outlive it.
        juce::MemoryInputStream in (data.data(), data.size(), false);
        m.loadState (in);
    }

    // Distinct values everywhere, so that any field read into the wrong place shows.
    static void fill (MixerEngine& m)
    {
        for (int c = 0; c < 15; ++c)
        {
            for (int row = 0; row < 5; ++row)
                m.getChannelParameter (c, row)->setValue ((float) (c * 5 + row + 1) / 80.0f);
            m.setChannelMute (c, c % 2);
            m.setChannelSolo (c, c % 3 == 0 ? 1 : 0);
            m.setChannelOutput (c, c % 9);
        }
        m.getBusLevelParameter (0)->setValue (0.3f);
        m.getBusLevelParameter (1)->setValue (0.6f);
        m.getMainLevelParameter()->setValue (0.9f);
    }

    Rig a, b;
};
}

TEST_F (MixerStateFixture, EmptyInsertsGiveTheGoldenLayoutAndRoundTrip)
{
    fill (a.mixer);
    const auto saved = save (a.mixer);
    // Each channel takes 5 floats, two empty inserts of 4 bytes and mute, solo and output: 40
    // bytes, so 600 for 15 channels. Each bus and the main take a level and two empty inserts, 12
    // bytes each, so the total is 600 + 24 + 12 = 636.
    ASSERT_EQ (saved.size(), 636u);

    Bytes e;
    for (int c = 0; c < 15; ++c)
    {
        for (int row = 0; row < 5; ++row)
            e.f32 (a.mixer.getChannelParameter (c, row)->getValue());
        // An empty insert is a lone -1, with no length or bypass flag after it.
        e.i32 (-1);
        e.i32 (-1);
        e.i32 (c % 2);
        e.i32 (c % 3 == 0 ? 1 : 0);
        e.i32 (c % 9);
    }
    for (int bus = 0; bus < 2; ++bus)
    {
        e.f32 (a.mixer.getBusLevelParameter (bus)->getValue());
        e.i32 (-1);
        e.i32 (-1);
    }
    e.f32 (a.mixer.getMainLevelParameter()->getValue());
    e.i32 (-1);
    e.i32 (-1);
    EXPECT_EQ (saved, e.b);

    load (b.mixer, saved);
    EXPECT_EQ (save (b.mixer), saved);
    EXPECT_TRUE (b.mixer.isChannelMuted (3));
    EXPECT_EQ (b.mixer.getChannelOutput (8), 8);
}

TEST_F (MixerStateFixture, InsertsComeBackWithTheirStateAndBypass)
{
    a.mixer.setChannelInsertEffect (statefulCode, 3, 1);
    a.mixer.setInsertBypassed (insertOnChannel, 3, 1, true);
    a.mixer.setBusInsertEffect (testPassCode, 1, 0);
    a.mixer.setMainInsertEffect (statefulCode, 1);
    const auto saved = save (a.mixer);

    // Channel 3's second insert: the code as the bytes "atst", its 6 state bytes, bypassed.
    Bytes rec;
    rec.i32 ((int32_t) statefulCode);
    rec.i32 (6);
    rec.raw ("state!", 6);
    rec.i32 (1);
    // Channel 3 starts at 3 × 40 = 120. Its levels fill 20 bytes and its empty first insert 4
    // more, so the second insert's record starts at byte 144.
    const size_t at = 3 * 40 + 5 * 4 + 4;
    ASSERT_GE (saved.size(), at + rec.b.size());
    EXPECT_EQ (std::vector<uint8_t> (saved.begin() + (long) at, saved.begin() + (long) (at + rec.b.size())), rec.b);
    EXPECT_EQ (std::memcmp (saved.data() + at, "atst", 4), 0);

    b.mixer.setChannelInsertEffect (testGainCode, 0, 0); // replaced by the empty record
    load (b.mixer, saved);
    // Loading replaces every insert, so the gain effect placed beforehand is gone.
    EXPECT_EQ (b.mixer.getInsertEffect (insertOnChannel, 0, 0), nullptr);
    auto* ch = dynamic_cast<StatefulTestEffect*> (b.mixer.getInsertEffect (insertOnChannel, 3, 1));
    ASSERT_NE (ch, nullptr);
    EXPECT_EQ (ch->loaded, juce::MemoryBlock ("state!", 6));
    EXPECT_TRUE (b.mixer.isInsertBypassed (insertOnChannel, 3, 1));
    ASSERT_NE (b.mixer.getInsertEffect (insertOnBus, 1, 0), nullptr);
    EXPECT_FALSE (b.mixer.isInsertBypassed (insertOnBus, 1, 0));
    EXPECT_NE (dynamic_cast<StatefulTestEffect*> (b.mixer.getInsertEffect (insertOnMain, 0, 1)), nullptr);
    EXPECT_EQ (save (b.mixer), saved);
    EXPECT_FALSE (b.processor.isSuspended());
}

TEST_F (MixerStateFixture, UnknownCodesAreSkippedAndDamagedBlocksLoadSafely)
{
    fill (a.mixer);
    auto saved = save (a.mixer);

    // Channel 0's first insert becomes an unknown effect with 20 bytes of state.
    Bytes unknown;
    unknown.i32 ((int32_t) makeEffectTypeCode ("zzzz"));
    unknown.i32 (20);
    unknown.raw ("01234567890123456789", 20);
    unknown.i32 (1);
    auto withUnknown = saved;
    // Byte 20 is channel 0's empty first insert, and the 32-byte record takes its place. The
    // loader must skip all 20 state bytes to stay in step, which the resave matching the original
    // confirms.
    withUnknown.erase (withUnknown.begin() + 20, withUnknown.begin() + 24);
    withUnknown.insert (withUnknown.begin() + 20, unknown.b.begin(), unknown.b.end());
    load (b.mixer, withUnknown);
    EXPECT_EQ (b.mixer.getInsertEffect (insertOnChannel, 0, 0), nullptr);
    EXPECT_FALSE (b.mixer.isInsertBypassed (insertOnChannel, 0, 0));
    EXPECT_EQ (save (b.mixer), saved);

    // A block cut after channel 1: later channels silent, flags 0, no inserts.
    Rig c;
    c.mixer.setChannelInsertEffect (statefulCode, 9, 0);
    // 80 bytes are exactly channels 0 and 1. Channel 5's level, channel 9's insert and channel 8's
    // output fall back to zero or empty.
    load (c.mixer, { saved.begin(), saved.begin() + 80 });
    EXPECT_EQ (c.mixer.getChannelParameter (1, 4)->getValue(), a.mixer.getChannelParameter (1, 4)->getValue());
    EXPECT_EQ (c.mixer.getChannelParameter (5, MixerEngine::levelRow)->getValue(), 0.0f);
    EXPECT_EQ (c.mixer.getInsertEffect (insertOnChannel, 9, 0), nullptr);
    EXPECT_EQ (c.mixer.getChannelOutput (8), 0);

    // A state length beyond the block, and NaN values.
    Bytes hostile;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < 5; ++k)
        hostile.f32 (k == 0 ? nan : 7.0f);
    hostile.i32 ((int32_t) statefulCode);
    hostile.i32 (0x7fffffff);
    hostile.raw ("short", 5);
    Rig d;
    load (d.mixer, hostile.b);
    // The NaN level loads as 0 and 7.0 is clamped to 1. The stateful effect is still created, but
    // it receives no state bytes.
    EXPECT_EQ (d.mixer.getChannelParameter (0, 0)->getValue(), 0.0f);
    EXPECT_EQ (d.mixer.getChannelParameter (0, 1)->getValue(), 1.0f);
    auto* effect = dynamic_cast<StatefulTestEffect*> (d.mixer.getInsertEffect (insertOnChannel, 0, 0));
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->loaded.getSize(), 0u);
}

TEST_F (MixerStateFixture, SeededMutationsNeverBreakTheLoader)
{
    fill (a.mixer);
    a.mixer.setChannelInsertEffect (statefulCode, 0, 0);
    a.mixer.setBusInsertEffect (statefulCode, 0, 1);
    a.mixer.setMainInsertEffect (testGainCode, 0);
    const auto good = save (a.mixer);

    // Loads every cut of the block at a multiple of 5 bytes, from empty to just short of complete.
    for (size_t len = 0; len < good.size(); len += 5)
        load (b.mixer, { good.begin(), good.begin() + (long) len });

    std::mt19937 rng (636);
    const uint32_t specials[] = { 0xffffffffu, 0x7fffffffu, 0x80000000u, 0x7fc00000u, (uint32_t) statefulCode, 0u };
    for (int round = 0; round < 200; ++round)
    {
        auto data = good;
        for (int e = 0; e < 3; ++e)
        {
            // Half the writes use a chosen word, such as -1 (the empty-insert marker) or the
            // stateful code; the rest use a random one.
            const uint32_t v = (rng() & 1) ? specials[rng() % 6] : (uint32_t) rng();
            // The offset is at most size - 5, so the four bytes stay inside the block; they need
            // not line up with a field.
            std::memcpy (data.data() + rng() % (data.size() - 4), &v, 4);
        }
        load (b.mixer, data);
        for (int c = 0; c < 15; ++c)
        {
            const float v = b.mixer.getChannelParameter (c, 0)->getValue();
            // Whatever the bytes, each channel level must stay in 0..1 and each output in 0..8.
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
            ASSERT_TRUE (b.mixer.getChannelOutput (c) >= 0 && b.mixer.getChannelOutput (c) < 9);
        }
    }
    EXPECT_FALSE (b.processor.isSuspended());
}
