#pragma once

#include "toolkit/VQBackground.h"

// Segmented level meter: circular segments lit from the bottom (or left) up to levelDb, in a
// low, middle and high zone. The owner moves it from its timer with showPeak (or setLevel),
// which repaints the meter only when the picture changes. Message thread only.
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

    // The meter rule every level meter follows once per timer tick: a linear peak in dB (-100
    // at 0.00001 or less, and for NaN), and a shown level that falls by 1 dB per tick and jumps
    // up to a louder reading.
    static float peakToDecibels (float peak) noexcept;
    static float fallingLevel (float shown, float reading) noexcept;

    // What the meter draws at its level: how many segments are lit (they light from the bottom
    // up), and a marker level drawn beside them (0 when none). Two levels with the same look
    // paint the same picture.
    struct Look
    {
        int lit = 0;
        float marker = 0.0f;
        bool operator== (const Look& other) const noexcept { return lit == other.lit && marker == other.marker; }
        bool operator!= (const Look& other) const noexcept { return ! operator== (other); }
    };
    virtual Look getLook() const;

    // Shows a level and repaints the meter's own bounds only when its look changed; true when
    // it did.
    bool setLevel (float newLevelDb);
    // One timer tick of the meter rule with the peak read since the last one, the reading
    // offset by offsetDb; repaints as setLevel.
    bool showPeak (float peak, float offsetDb = 0.0f);

    virtual void drawSegment (juce::Graphics& g, juce::Rectangle<float> area, int kind);
    void paint (juce::Graphics& g) override;

    juce::Image segmentImages[3];
    juce::Image offImage;
    float segmentSize = 0.0f;
    bool horizontal = true;
    int segmentCount = 0;
    float levelDb = -100.0f;

protected:
    // How many of the meter's segments a lit test passes.
    template <typename LitTest>
    int countLit (LitTest&& isLit) const
    {
        int lit = 0;
        for (int i = 0; i < segmentCount; ++i)
            lit += isLit (i) ? 1 : 0;
        return lit;
    }
};
