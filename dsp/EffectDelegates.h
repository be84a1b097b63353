#pragma once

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
    // Largest absolute values since the previous read or reset; all three are 0 afterwards.
    virtual void readAndResetMeters (float& input, float& outputLeft, float& outputRight) = 0;
    virtual void resetMeters() = 0;
};

class VQMFXCompressorDelegate
{
public:
    virtual ~VQMFXCompressorDelegate() = default;
    // Since the previous read or reset: the smallest gain factor applied (1 = no reduction) and
    // the largest input and output levels; afterwards minGain is 1 and the levels 0.
    virtual void readAndResetMeters (float& minGain, float& inputLevel, float& outputLeft, float& outputRight) = 0;
    virtual void resetMeters() = 0;
};

class VQMFXGateDelegate
{
public:
    virtual ~VQMFXGateDelegate() = default;
    // 0 = closed .. 1 = fully open, at the end of the last processed block.
    virtual float getOpening() = 0;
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
