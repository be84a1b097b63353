/*
 * Fake effect delegates for panel tests: each returns whatever a test has put in its public
 * fields, and counts the reads and resets or records the type choices the panel makes. A test sets
 * values, drives the panel, and then checks the counters or pick lists to see what the panel asked
 * for and in what order.
 */
#pragma once

#include <functional>
#include <vector>

#include "dsp/EffectDelegates.h"

namespace tindrel::test
{
// Delegates that answer what a test sets and count what the panels ask.
struct FakeEQDelegate : VQMFXEQDelegate
{
    // Every magnitude query increments reads. Until a test replaces `magnitude`, the response is
    // flat at 1.0 for every frequency.
    float getMagnitudeAt (float hz) override { ++reads; return magnitude (hz); }
    uint32_t getResponseVersion() override { return version; }
    bool isBypassed() override { return bypassed; }

    std::function<float (float)> magnitude = [] (float) { return 1.0f; };
    uint32_t version = 0;
    bool bypassed = false;
    int reads = 0;
};

struct FakeDistortionDelegate : VQMFXDistortionDelegate
{
    // `picks` keeps every type set, in order and with repeats, while `type` holds only the latest.
    void setDistortionType (int t) override { picks.push_back (t); type = t; }
    int getDistortionType() override { return type; }

    int type = 0;
    std::vector<int> picks;
};

struct FakeTuberonDelegate : VQMFXTuberonDelegate
{
    void readAndResetMeters (float& input, float& left, float& right) override
    {
        ++reads;
        input = inputPeak;
        left = leftPeak;
        right = rightPeak;
        // The peaks are zeroed after being handed out, so a second read with no new values from
        // the test gives zeros.
        inputPeak = leftPeak = rightPeak = 0.0f;
    }
    void resetMeters() override { ++resets; }

    float inputPeak = 0, leftPeak = 0, rightPeak = 0;
    int reads = 0, resets = 0;
};

struct FakeCompressorDelegate : VQMFXCompressorDelegate
{
    void readAndResetMeters (float& input, float& left, float& right, float& gain) override
    {
        ++reads;
        input = inputPeak;
        left = leftPeak;
        right = rightPeak;
        // Unlike the Tuberon fake, nothing is zeroed here: every read returns the same peaks and
        // minGain until the test changes them.
        gain = minGain;
    }
    void resetMeters() override { ++resets; }

    float inputPeak = 0, leftPeak = 0, rightPeak = 0, minGain = 1;
    int reads = 0, resets = 0;
};

struct FakeGateDelegate : VQMFXGateDelegate
{
    float getGateGain() override { ++reads; return opening; }
    // Both reads share one counter. Only the peak is zeroed after a read; `opening` stays as set.
    float readAndResetPeak() override { ++reads; const auto p = peak; peak = 0; return p; }
    void resetPeak() override { ++resets; }

    float opening = 0, peak = 0;
    int reads = 0, resets = 0;
};

struct FakeRoomDelegate : MFXRoomDelegate
{
    void setRoomType (int r) override { picks.push_back (r); room = r; }
    int getRoomType() override { return room; }

    int room = 0;
    std::vector<int> picks;
};
}
