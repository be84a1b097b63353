#include <gtest/gtest.h>
#include "processor/FennickAudioProcessor.h"

TEST (Processor, HasNineOutputBuses)
{
    FennickAudioProcessor p;
    EXPECT_EQ (p.getBusCount (false), 9);
}
