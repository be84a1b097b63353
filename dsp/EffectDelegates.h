#pragma once

#include <cstdint>

// The callback interfaces through which effect panels read an effect's displays and set the
// settings that are not host parameters. Each effect implements its own as a second base.
//
// Threads: the panel calls these on the message thread while the audio thread processes, so
// every value behind them is a relaxed atomic or a single aligned word that the audio thread
// writes once per block.

class VQMFXEQDelegate
{
public:
    virtual ~VQMFXEQDelegate() = default;
    // The product of the four bands' magnitudes |H| at the frequency, for the running
    // coefficients at the effect's current sample rate.
    virtual float getMagnitudeAt (float frequencyHz) = 0;
    // Changes whenever the response getMagnitudeAt describes may have changed, so a display
    // redraws only then.
    virtual uint32_t getResponseVersion() = 0;
    // Set while the mixer runs the EQ's bypassed processing.
    virtual bool isBypassed() = 0;
};

class VQMFXDistortionDelegate
{
public:
    virtual ~VQMFXDistortionDelegate() = default;
    virtual void setDistortionType (int type) = 0;   // 0..7, picked up at the next block
    virtual int getDistortionType() = 0;
};

class VQMFXTuberonDelegate
{
public:
    virtual ~VQMFXTuberonDelegate() = default;
    // Largest absolute values since the previous read or reset: input = both input channels
    // after the input gain, outputs = the processed channels; all three are 0 afterwards.
    virtual void readAndResetMeters (float& input, float& outputLeft, float& outputRight) = 0;
    virtual void resetMeters() = 0;
};

class VQMFXCompressorDelegate
{
public:
    virtual ~VQMFXCompressorDelegate() = default;
    // Since the previous read or reset: the largest mid value ((L + R) / 2) after the input
    // gain, the largest output sample values (values, not magnitudes) and the smallest gain
    // factor of the gain computer (1 = no reduction; makeup and mix not included). Afterwards
    // the levels are 0 and the gain 1.
    virtual void readAndResetMeters (float& input, float& outputLeft, float& outputRight, float& gain) = 0;
    virtual void resetMeters() = 0;
};

class VQMFXGateDelegate
{
public:
    virtual ~VQMFXGateDelegate() = default;
    // The gain the gate applied to the last processed sample: 0 = closed .. 1 = fully open;
    // 1 before any processing and after a block of length 0.
    virtual float getGateGain() = 0;
    // Largest magnitude of the input mid signal since the previous read or reset; then 0.
    virtual float readAndResetPeak() = 0;
    virtual void resetPeak() = 0;
};

class MFXRoomDelegate
{
public:
    virtual ~MFXRoomDelegate() = default;
    virtual void setRoomType (int room) = 0;   // 0..4
    virtual int getRoomType() = 0;
};
