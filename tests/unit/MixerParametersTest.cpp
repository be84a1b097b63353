/*
 * Checks the parameter layout that setUpMixer builds on a ParameterHostProcessor for a 15-channel
 * MixerEngine. It covers where each block starts, each parameter's name, ID and version hint, and
 * ranges and defaults. It also checks that the blocks follow any parameters the processor already
 * owns. Tests read parameters by absolute index from the processor's list and cross-check the
 * mixer's own accessors against them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/MixerTestSupport.h"

using namespace tindrel::test;

namespace
{
struct MixerParameters : ::testing::Test
{
    // Each fixture builds a fresh processor, so the mixer's parameters are the processor's whole
    // list and start at index 0.
    MixerParameters() { processor.setUpMixer (mixer, 15); }

    DynamicAudioParameterFloat* param (int index)
    {
        // Returns nullptr for a parameter of any other type; the layout test asserts that none
        // are.
        return dynamic_cast<DynamicAudioParameterFloat*> (processor.getParameters()[index]);
    }

    ParameterHostProcessor processor;
    MixerEngine mixer;
};
}

TEST_F (MixerParameters, LayoutNamesAndIds)
{
    const auto& list = processor.getParameters();
    // The total is 510. That is 15 channels × 5 rows (75), plus 15 channels × 2 inserts × 12
    // (360), plus 2 bus levels, plus 2 buses × 2 × 12 (48), plus the main level, plus 2 × 12 main
    // insert parameters (24). The start indices below fall out of the same sum.
    ASSERT_EQ (list.size(), 510);
    for (auto* p : list)
        ASSERT_NE (dynamic_cast<DynamicAudioParameterFloat*> (p), nullptr);

    EXPECT_EQ (mixer.getFirstChannelParameterIndex(), 0);
    EXPECT_EQ (mixer.getFirstChannelInsertParameterIndex(), 75);
    EXPECT_EQ (mixer.getFirstBusLevelParameterIndex(), 435);
    EXPECT_EQ (mixer.getFirstBusInsertParameterIndex(), 437);
    EXPECT_EQ (mixer.getMainLevelParameterIndex(), 485);
    EXPECT_EQ (mixer.getFirstMainInsertParameterIndex(), 486);

    struct Case { int index; const char* name; const char* id; };
    // Fixed parameters use their name as ID, while insert parameters take an ID built from their
    // absolute index. So index 98 is channel 1, insert 2, parameter 12 (75 + 12 + 11).
    const Case cases[] {
        { 0, "Ch 1 Level", "Ch 1 Level" },
        { 1, "Ch 1 Pitch", "Ch 1 Pitch" },
        { 2, "Ch 1 Pan", "Ch 1 Pan" },
        { 3, "Ch 1 Send 1 Level", "Ch 1 Send 1 Level" },
        { 74, "Ch 15 Send 2 Level", "Ch 15 Send 2 Level" },
        { 75, "Ch 1 Ins 1 P 1", "75FX PARAM" },
        { 98, "Ch 1 Ins 2 P 12", "98FX PARAM" },
        { 434, "Ch 15 Ins 2 P 12", "434FX PARAM" },
        { 435, "Bus 1 Level", "Bus 1 Level" },
        { 436, "Bus 2 Level", "Bus 2 Level" },
        { 437, "Bus 1 Ins 1 P 1", "437FX PARAM" },
        { 484, "Bus 2 Ins 2 P 12", "484FX PARAM" },
        { 485, "Main Level", "Main Level" },
        { 486, "Main Ins 1 P 1", "486FX PARAM" },
        { 509, "Main Ins 2 P 12", "509FX PARAM" },
    };
    for (const auto& c : cases)
    {
        auto* p = param (c.index);
        EXPECT_EQ (p->getName (64), c.name) << c.index;
        EXPECT_EQ (p->getParameterID(), c.id) << c.index;
        EXPECT_EQ (p->getVersionHint(), 1) << c.index;
    }
}

TEST_F (MixerParameters, RangesAndDefaults)
{
    struct Case { int index; float start; float end; float defaultNormalised; float plainAtHalf; };
    const Case cases[] {
        { 0, -96.0f, 6.0f, std::pow (96.0f / 102.0f, 4.0f), -96.0f + 102.0f * std::pow (0.5f, 0.25f) },   // level
        { 1, -12.0f, 12.0f, 0.5f, 0.0f },                                                                   // pitch, linear
        { 2, -1.0f, 1.0f, 0.5f, 0.0f },                                                                     // pan, linear
        { 3, -96.0f, 0.0f, 0.0f, -96.0f + 96.0f * std::pow (0.5f, 0.25f) },                                 // send at -96
        { 436, -96.0f, 6.0f, std::pow (96.0f / 102.0f, 4.0f), -96.0f + 102.0f * std::pow (0.5f, 0.25f) },
        { 485, -96.0f, 6.0f, std::pow (96.0f / 102.0f, 4.0f), -96.0f + 102.0f * std::pow (0.5f, 0.25f) },
        { 200, 0.0f, 1.0f, 0.0f, 0.5f },                                                                    // generic
    };
    for (const auto& c : cases)
    {
        auto* p = param (c.index);
        EXPECT_EQ (p->getRange().start, c.start) << c.index;
        EXPECT_EQ (p->getRange().end, c.end) << c.index;
        EXPECT_NEAR (p->getDefaultValue(), c.defaultNormalised, 1e-6f) << c.index;
        EXPECT_NEAR (p->getValue(), c.defaultNormalised, 1e-6f) << c.index;
        EXPECT_NEAR (p->getRange().convertFrom0to1 (0.5f), c.plainAtHalf, 1e-4f) << c.index;
    }

    // Row send2Row of channel 14 is index 14 × 5 + 4 = 74. Channel 15 is past the last of 15
    // channels, so its lookup gives nullptr.
    EXPECT_EQ (mixer.getChannelParameter (14, MixerEngine::send2Row), param (74));
    EXPECT_EQ (mixer.getBusLevelParameter (1), param (436));
    EXPECT_EQ (mixer.getMainLevelParameter(), param (485));
    EXPECT_EQ (mixer.getChannelParameter (15, 0), nullptr);
}

TEST (MixerParametersOffset, LayoutStartsAfterTheProcessorsOwnParameters)
{
    ParameterHostProcessor processor;
    processor.addParameter (new DynamicAudioParameterFloat (juce::ParameterID ("own", 1), "own", genericParameterRange(), 0.0f));
    MixerEngine mixer;
    processor.setUpMixer (mixer, 15);

    EXPECT_EQ (processor.getParameters().size(), 511);
    // The one own parameter shifts every block by one, and insert IDs follow the absolute index,
    // so the first insert parameter's ID becomes 76.
    EXPECT_EQ (mixer.getFirstChannelParameterIndex(), 1);
    EXPECT_EQ (mixer.getMainLevelParameterIndex(), 486);
    EXPECT_EQ (processor.getParameters()[76]->getName (64), "Ch 1 Ins 1 P 1");
    EXPECT_EQ (dynamic_cast<DynamicAudioParameterFloat*> (processor.getParameters()[76])->getParameterID(), "76FX PARAM");
}
