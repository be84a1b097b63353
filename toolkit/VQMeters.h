#pragma once

#include "toolkit/VQBackground.h"

// Segmented level meter: circular segments lit from the bottom (or left) up to levelDb, in a
// low, middle and high zone. The owner writes levelDb from its timer and repaints.
// Message thread only.
class VQMeters : public juce::Component,
                 public VQBackgroundElement
{
public:
    VQMeters();

    void setup (int count, bool isHorizontal, float size, juce::Image low, juce::Image middle,
                juce::Image high, juce::Image off);

    // Segment i's threshold in dB and its zone (0 low, 1 middle, 2 high).
    static float thresholdForSegment (int i, int count);
    static int zoneForThreshold (float threshold);
    bool isSegmentLit (int i) const;
    juce::Rectangle<float> segmentArea (int i) const;

    virtual void drawSegment (juce::Graphics& g, juce::Rectangle<float> area, int kind);
    void paint (juce::Graphics& g) override;

    juce::Image segmentImages[3];
    juce::Image offImage;
    float segmentSize = 0.0f;
    bool horizontal = true;
    int segmentCount = 0;
    float levelDb = -100.0f;
};
