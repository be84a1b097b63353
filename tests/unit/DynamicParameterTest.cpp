/*
 * Checks a float parameter whose name, range and default can be replaced after it is built, and
 * the free mapping functions that give such ranges a curve. The tests reconfigure a parameter and
 * check that the normalised value stays put while text, plain value and default follow the new
 * range. They also check that host values are clamped, that getName reports the current name, and
 * that a reader thread sees the texts of one range or the other, never a mix. The mapper table
 * pins ends and known points, including inputs outside the range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "dsp/ParameterDescriptor.h"
#include "dsp/DynamicAudioParameterFloat.h"
#include "dsp/RangeMappers.h"

namespace
{
// Returned as a prvalue, so C++17's guaranteed copy elision builds the parameter in the caller's
// variable.
DynamicAudioParameterFloat makeGeneric (const juce::String& name)
{
    return DynamicAudioParameterFloat (juce::ParameterID ("p", 1), name, genericParameterRange(), 0.0f);
}

// Square law both ways: on 0..100, normalised 0.5 maps to 25 and 25 maps back to 0.5, which
// several tests below rely on.
juce::NormalisableRange<float> squareLaw (float start, float end)
{
    return juce::NormalisableRange<float> (start, end, pow2From0To1, pow2To0To1);
}
}

TEST (DynamicParameter, ReconfigureKeepsNormalisedValueAndTextFollowsNewRange)
{
    DynamicAudioParameterFloat p (juce::ParameterID ("p", 1), "Ch 1 Ins 1 P 1", genericParameterRange(), 0.0f);
    p.setValue (0.25f);
    EXPECT_EQ (p.getText (p.getValue(), 0).getFloatValue(), 0.25f);

    // The default 25 on this square-law 0..100 range normalises to sqrt (25 / 100) = 0.5, which
    // getDefaultValue reports below.
    p.reconfigure ("Ch 1 Ins 1 TEST Time", squareLaw (0.0f, 100.0f), 25.0f);

    // The normalised value survives the swap exactly; only its reading through the range changes.
    EXPECT_EQ (p.getValue(), 0.25f);
    EXPECT_FLOAT_EQ (p.getText (p.getValue(), 0).getFloatValue(), 6.25f);   // 100 * 0.25^2
    EXPECT_FLOAT_EQ (p.get(), 6.25f);
    // Text goes through the new mapping backwards: 25 / 100 = 0.25, whose square root is 0.5.
    EXPECT_FLOAT_EQ (p.getValueForText ("25"), 0.5f);
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 0.5f);

    // Typed values outside the range land on its ends rather than wrapping or turning into NaN.
    EXPECT_EQ (p.getValueForText ("-50"), 0.0f);
    EXPECT_EQ (p.getValueForText ("1e9"), 1.0f);
}

TEST (DynamicParameter, NameIsTheCurrentOneCutToTheRequestedLength)
{
    auto p = makeGeneric ("Main Ins 1 P 3");
    // A length of 4 keeps the first four characters of the current name.
    EXPECT_EQ (p.getName (4), "Main");
    EXPECT_EQ (p.getName (100), "Main Ins 1 P 3");

    p.reconfigure ("Main Ins 1 VERB Decay", genericParameterRange(), 0.0f);
    EXPECT_EQ (p.getName (100), "Main Ins 1 VERB Decay");
    EXPECT_EQ (p.getName (4), "Main");
    // The framework's own copy of the name is never reported.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (p).getName (100), "Main Ins 1 VERB Decay");
}

TEST (DynamicParameter, HostValuesAreClampedAndNaNFallsBackToDefault)
{
    DynamicAudioParameterFloat p (juce::ParameterID ("p", 1), "x", squareLaw (0.0f, 100.0f), 25.0f);
    EXPECT_FLOAT_EQ (p.getValue(), 0.5f);   // starts at its default

    p.setValue (1.5f);
    EXPECT_EQ (p.getValue(), 1.0f);
    p.setValue (-0.5f);
    EXPECT_EQ (p.getValue(), 0.0f);
    // NaN and infinity are not clamped to an end; both restore the default, which is 0.5 here.
    p.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (p.getValue(), 0.5f);
    p.setValue (std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (p.getValue(), 0.5f);
}

TEST (DynamicParameter, ConcurrentReadersNeverSeeAHalfReplacedRange)
{
    // A host thread asking for texts while the message thread swaps effects in and out.
    DynamicAudioParameterFloat p (juce::ParameterID ("p", 1), "Ch 1 Ins 1 P 1", genericParameterRange(), 0.0f);
    p.setValue (0.5f);
    std::atomic<bool> stop { false };
    std::atomic<int> badTexts { 0 };

    // The reader loops until the writer has done 2000 pairs of swaps; any text that is neither
    // range's reading of 0.5 counts as torn.
    std::thread reader ([&]
    {
        while (! stop.load())
        {
            const auto v = p.getText (0.5f, 0).getFloatValue();
            // 0..1 linear gives 0.5; 0..100 square law gives 25.
            if (v != 0.5f && v != 25.0f)
                ++badTexts;
            (void) p.getName (64);
        }
    });

    // Each pass swaps name, range and default together and ends on the generic range.
    for (int i = 0; i < 2000; ++i)
    {
        p.reconfigure ("Ch 1 Ins 1 TEST", squareLaw (0.0f, 100.0f), 25.0f);
        p.reconfigure ("Ch 1 Ins 1 P 1", genericParameterRange(), 0.0f);
    }
    stop = true;
    reader.join();
    EXPECT_EQ (badTexts.load(), 0);
}

TEST (RangeMappers, EndsAndKnownPoints)
{
    struct Case { const char* what; float actual; float expected; };
    // pow025To at 0 dB is ((0 + 96) / 102)^4, the inverse of a fourth-root curve; pow4From at 0.5
    // is 40 + 14960 * 0.5^4.
    const Case cases[] {
        { "pow025From 0", pow025From0To1 (-96.0f, 6.0f, 0.0f), -96.0f },
        { "pow025From 1", pow025From0To1 (-96.0f, 6.0f, 1.0f), 6.0f },
        { "pow025To 0 dB", pow025To0To1 (-96.0f, 6.0f, 0.0f), std::pow (96.0f / 102.0f, 4.0f) },
        { "pow2From half", pow2From0To1 (0.0f, 100.0f, 0.5f), 25.0f },
        { "pow2To 25", pow2To0To1 (0.0f, 100.0f, 25.0f), 0.5f },
        { "pow15From half", pow15From0To1 (0.0f, 1.0f, 0.25f), 0.125f },
        { "pow15To 0.125", pow15To0To1 (0.0f, 1.0f, 0.125f), 0.25f },
        { "pow4From half", pow4From0To1 (40.0f, 15000.0f, 0.5f), 40.0f + 14960.0f / 16.0f },
        { "pow4To 100 Hz", pow4To0To1 (40.0f, 15000.0f, 100.0f), std::pow (60.0f / 14960.0f, 0.25f) },
        // Outside the range: clamped, never NaN or wrapped back into it.
        { "pow025To below", pow025To0To1 (-96.0f, 6.0f, -200.0f), 0.0f },
        { "pow2To below", pow2To0To1 (0.0f, 100.0f, -1.0f), 0.0f },
        { "pow4To above", pow4To0To1 (40.0f, 15000.0f, 20000.0f), 1.0f },
    };
    // The tolerance is relative, 1e-5 of the expected value's size, with a floor of 1e-5 for
    // values smaller than 1.
    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, 1e-5f * juce::jmax (1.0f, std::abs (c.expected))) << c.what;
}
