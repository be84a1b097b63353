/*
 * Runs the same four checks against the compressor, gate and finaliser inserts through one
 * parameterised fixture. Each insert is created from its four-character type code on a test host's
 * insert block. The checks cover the parameter rows with their names and mappings, a saved state
 * of one little-endian float per parameter with broken loaded values tamed, processing that
 * neither allocates nor locks while parameters change, and the editor and type name the insert
 * reports.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/VQMFXCompressor.h"
#include "dsp/VQMFXGate.h"
#include "dsp/VQMFXTuberon.h"
#include "effect_editors/VQMFXCompressorEditor.h"
#include "effect_editors/VQMFXGateEditor.h"
#include "effect_editors/VQMFXTuberonEditor.h"
#include "support/DspMeasure.h"
#include "support/InsertUnderTest.h"
#include "support/RealtimeGuard.h"

using namespace tindrel::test;

// What the three dynamics inserts share: parameter rows taken over, the stored form, the
// editor they hand out and a processing path that never allocates.
namespace
{
// One row of the table the parameterised tests read; code has exactly four characters, which SetUp
// packs into the type code.
struct InsertCase
{
    const char* code;
    // The number of rows the insert takes over; the block's later rows keep their generic names.
    int parameters;
    const char* firstName;
    const char* lastName;
    int probedRow;          // a row whose mapping is not plain linear, or a typical one
    float probedPlain;      // the plain value shown at normalised 0.5
    float probedDefault;    // that row's normalised default
};

// The defaults read back as plain values: comp 1 + 29 * (1 / 29) = 2, gate 0.001 + 0.999 * v =
// 0.05 s, and tubr -96 + 96 * 1 = 0 dB.
const InsertCase insertCases[] = {
    // The ratio row shows 1 + 29 v^2.
    { "comp", 11, "COMP Threshold", "COMP Output Gain", 3, 1.0f + 29.0f * 0.25f, std::sqrt (1.0f / 29.0f) },
    // The release row is linear although its unit is seconds.
    { "gate", 2, "GATE Threshold", "GATE Release", 1, 0.001f + 0.999f * 0.5f, (0.05f - 0.001f) / 0.999f },
    // The output row shows -96 + 96 v^0.25 dB.
    { "tubr", 6, "FNLZR Input", "FNLZR EQ High", 2, -96.0f + 96.0f * std::pow (0.5f, 0.25f), 1.0f },
};

struct DynamicsInsert : ::testing::TestWithParam<InsertCase>
{
    InsertTestProcessor host;
    std::unique_ptr<VQMixerEffect> effect;

    void SetUp() override
    {
        const auto& c = GetParam();
        // Packs the four characters with the first in the top byte, casting through uint8_t so a
        // char with its high bit set cannot sign-extend into the other bytes.
        const EffectTypeCode code = ((EffectTypeCode) (uint8_t) c.code[0] << 24) | ((EffectTypeCode) (uint8_t) c.code[1] << 16)
                                  | ((EffectTypeCode) (uint8_t) c.code[2] << 8) | (EffectTypeCode) (uint8_t) c.code[3];
        // Every row the tests read through host.parameter is named with this prefix.
        effect = createInsertEffect (code, host.insertBlock ("Bus 1 Ins 2 "), 48000.0, 256, insertOnBus);
        ASSERT_NE (effect, nullptr);
    }
};
} // namespace

TEST_P (DynamicsInsert, TakesOverItsRowsWithTheirMappingsAndDefaults)
{
    const auto& c = GetParam();
    EXPECT_EQ (effect->getNumParameters(), c.parameters);
    EXPECT_EQ (host.parameter (0).getName (100), juce::String ("Bus 1 Ins 2 ") + c.firstName);
    EXPECT_EQ (host.parameter (c.parameters - 1).getName (100), juce::String ("Bus 1 Ins 2 ") + c.lastName);
    // Only when fewer than 12 rows are taken is the next row checked; it keeps its generic name,
    // numbered from 1, e.g. P 3 after the gate's two rows.
    if (c.parameters < 12)
    {
        EXPECT_EQ (host.parameter (c.parameters).getName (100), "Bus 1 Ins 2 P " + juce::String (c.parameters + 1));
    }

    // convertFrom0to1 is only reachable on a ranged parameter, so a failed cast stops the test
    // here.
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (&host.parameter (c.probedRow));
    ASSERT_NE (parameter, nullptr);
    EXPECT_NEAR (parameter->convertFrom0to1 (0.5f), c.probedPlain, 1e-4f);
    EXPECT_NEAR (parameter->getValue(), c.probedDefault, 1e-5f);
    EXPECT_NEAR (parameter->getDefaultValue(), c.probedDefault, 1e-5f);
}

TEST_P (DynamicsInsert, StateIsOneLittleEndianFloatPerParameterAndBrokenValuesAreTamed)
{
    const int count = GetParam().parameters;
    juce::MemoryBlock expected;
    for (int i = 0; i < count; ++i)
    {
        // Values of 1/16, 2/16 and so on are exact in float, so the saved bytes can be compared
        // whole.
        host.parameter (i).setValueNotifyingHost ((float) (i + 1) / 16.0f);
        appendLittleEndianFloat (expected, (float) (i + 1) / 16.0f);
    }
    juce::MemoryOutputStream saved;
    effect->saveState (saved);
    EXPECT_EQ (saved.getMemoryBlock(), expected);

    // Not a number, out of range both ways, and one value short.
    juce::MemoryBlock stored;
    // Eleven entries cover the compressor's count minus one; each insert stores count - 1 of them.
    const float broken[] = { std::nanf (""), 3.0f, -2.0f, 0.25f, 0.5f, 0.75f, 0.125f, 0.375f, 0.625f, 0.875f, 0.0625f };
    for (int i = 0; i < count - 1; ++i)
        appendLittleEndianFloat (stored, broken[i]);
    juce::MemoryInputStream in (stored, false);
    effect->loadState (in);
    // NaN in the first slot restores the row's default rather than an end of the range.
    EXPECT_FLOAT_EQ (host.parameter (0).getValue(), host.parameter (0).getDefaultValue());
    // Rows 1 and 2 differ from the missing last row only when there are more than three rows; for
    // the gate, row 1 is the missing one.
    if (count > 3)
    {
        EXPECT_FLOAT_EQ (host.parameter (1).getValue(), 1.0f);
        EXPECT_FLOAT_EQ (host.parameter (2).getValue(), 0.0f);
    }
    EXPECT_FLOAT_EQ (host.parameter (count - 1).getValue(), 0.0f); // past the end reads 0
}

TEST_P (DynamicsInsert, ProcessNeverAllocatesOrLocksEvenWhileGliding)
{
    const int count = GetParam().parameters;
    auto noise = whiteNoise (2048, 5, 2.0);
    juce::AudioBuffer<float> buffer (2, 512);
    EXPECT_REALTIME_SAFE ({
        for (int b = 0; b < 8; ++b)
        {
            for (int i = 0; i < count; ++i)
                host.parameter (i).setValue ((float) ((b * 7 + i * 3) % 11) / 10.0f);
            // Channel 0 takes the first 512 noise samples and channel 1 the next 512.
            buffer.copyFrom (0, 0, noise.data(), 512);
            buffer.copyFrom (1, 0, noise.data() + 512, 512);
            // Sample counts run 512, 475, 438, then 0 at block 3, then 364 down to 253, so an
            // empty block and shorter blocks within the buffer are both covered.
            effect->process (b == 3 ? 0 : 512 - b * 37, buffer, 120.0);
        }
    });
}

TEST_P (DynamicsInsert, HandsOutItsOwnPanel)
{
    // Held in a unique_ptr, so the test owns the editor and deletes it.
    std::unique_ptr<VQMixerEffectEditor> editor (effect->createEditor());
    const juce::String code (GetParam().code);
    if (code == "comp")
        EXPECT_NE (dynamic_cast<VQMFXCompressorEditor*> (editor.get()), nullptr);
    else if (code == "gate")
        EXPECT_NE (dynamic_cast<VQMFXGateEditor*> (editor.get()), nullptr);
    else
        EXPECT_NE (dynamic_cast<VQMFXTuberonEditor*> (editor.get()), nullptr);
    // The tubr code reports the name Finalizer, matching the FNLZR prefix of its rows.
    EXPECT_EQ (VQEffectTypeName (effect->getTypeCode()), code == "comp" ? "Compressor" : (code == "gate" ? "Gate" : "Finalizer"));
}

// Each instance is named by its code, e.g. Dynamics/DynamicsInsert.HandsOutItsOwnPanel/comp.
INSTANTIATE_TEST_SUITE_P (Dynamics, DynamicsInsert, ::testing::ValuesIn (insertCases),
                          [] (const ::testing::TestParamInfo<InsertCase>& testInfo) { return std::string (testInfo.param.code); });
