/*
 * Draws a level meter of round segments on a square-root dB scale. Thresholds, zones and the lit
 * test are pure functions of the segment index and levelDb. showPeak turns a linear peak into dB,
 * lets the shown level fall at most 1 dB per call, and passes it to setLevel. setLevel repaints
 * only when the count of lit segments (the Look) changes. Painting uses the three zone images and
 * the off image when the low image is valid, and drawn ellipses otherwise.
 */
#include "toolkit/VQMeters.h"

VQMeters::VQMeters()
{
    // Clicks pass through to whatever lies underneath.
    setInterceptsMouseClicks (false, false);
}

void VQMeters::setup (int count, bool isHorizontal, float size, juce::Image low, juce::Image middle,
                      juce::Image high, juce::Image off)
{
    segmentCount = count;
    horizontal = isHorizontal;
    segmentSize = size;
    segmentImages[0] = low;
    segmentImages[1] = middle;
    segmentImages[2] = high;
    offImage = off;
}

float VQMeters::thresholdForSegment (int i, int count)
{
    // Segment 0 sits at -100 dB. With 20 segments, segment 10 is sqrt(0.5) * 105 - 100 ≈ -25.8 dB
    // and segment 19 is ≈ +2.3 dB.
    return std::sqrt ((float) i / (float) juce::jmax (1, count)) * 105.0f - 100.0f;
}

int VQMeters::zoneForThreshold (float threshold)
{
    // Above -3 dB is the high zone, above -13 dB the middle zone, and the rest the low zone.
    return threshold > -3.0f ? 2 : (threshold > -13.0f ? 1 : 0);
}

bool VQMeters::isSegmentLit (int i) const
{
    // A segment lights when the level is more than 2 dB over its threshold. A level of -20 dB
    // lights every segment whose threshold is below -22 dB, and -100 dB lights none.
    return levelDb - 2.0f > thresholdForSegment (i, segmentCount) && levelDb > -99.9f;
}

float VQMeters::peakToDecibels (float peak) noexcept
{
    // NaN fails the comparison below; a meter shows it as silence.
    if (! (peak > 0.00001f))
        return -100.0f;
    // A peak of 1.0 gives 0 dB and 0.5 gives about -6.02 dB.
    return 20.0f * std::log10 (peak);
}

float VQMeters::fallingLevel (float shown, float reading) noexcept
{
    // A shown level of -10 with a reading of -30 becomes -11, while a reading of -5 jumps straight
    // to -5.
    return reading > shown - 1.0f ? reading : shown - 1.0f;
}

VQMeters::Look VQMeters::getLook() const
{
    return { countLit ([this] (int i) { return isSegmentLit (i); }), 0.0f };
}

bool VQMeters::setLevel (float newLevelDb)
{
    // The common case at rest, without working out the look twice.
    if (newLevelDb == levelDb)
        return false;
    const auto before = getLook();
    levelDb = newLevelDb;
    // A meter resting at the floor, or falling between two segments, draws the same picture:
    // an editor at rest repaints nothing.
    if (getLook() == before)
        return false;
    repaint();
    return true;
}

bool VQMeters::showPeak (float peak, float offsetDb)
{
    return setLevel (fallingLevel (levelDb, peakToDecibels (peak) + offsetDb));
}

juce::Rectangle<float> VQMeters::segmentArea (int i) const
{
    // A single segment has no spacing to divide; it sits at the start of the meter.
    const int gaps = segmentCount - 1;
    if (horizontal)
    {
        const auto step = gaps > 0 ? ((float) getWidth() - segmentSize) / (float) gaps : 0.0f;
        return { (float) i * step, 0.0f, segmentSize, segmentSize };
    }
    const auto step = gaps > 0 ? ((float) getHeight() - segmentSize) / (float) gaps : 0.0f;
    return { 0.0f, (float) getHeight() - (float) i * step - segmentSize, segmentSize, segmentSize };
}

void VQMeters::drawSegment (juce::Graphics& g, juce::Rectangle<float> area, int kind)
{
    static constexpr juce::uint32 colours[] = { 0xff55dd55u, 0xffaaee55u, 0xffff5555u, 0xff202020u };
    // A kind outside 0..3 keeps whatever colour g already has.
    if (kind >= 0 && kind < 4)
        g.setColour (juce::Colour (colours[kind]));
    g.fillEllipse (area);
}

void VQMeters::paint (juce::Graphics& g)
{
    for (int i = 0; i < segmentCount; ++i)
    {
        const bool lit = isSegmentLit (i);
        const int kind = zoneForThreshold (thresholdForSegment (i, segmentCount));
        const auto area = segmentArea (i);

        if (segmentImages[0].isValid())
        {
            // An invalid image for this state draws nothing.
            const auto& img = lit ? segmentImages[kind] : offImage;
            if (img.isValid())
                g.drawImage (img, area, juce::RectanglePlacement::stretchToFit);
        }
        else
        {
            drawSegment (g, area, lit ? kind : 3);
        }
    }
}
