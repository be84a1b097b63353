/*
 * Pure helpers for the slot edit views: peak reduction of audio for the waveform lanes, clamping
 * of the trim range in frames and of the view window as fractions 0..1 of the sample,
 * frame-to-pixel mapping, drag-and-drop row indices, the flash fade, the preview start/stop
 * decision, and the choke panel's layout and text. None keeps state; each takes its inputs and
 * returns a new value, so the views may call them in any order and tests can check them alone.
 */
#include "editor/slotedit/SlotEditMaths.h"

#include "toolkit/VQFormatters.h"

#include <cmath>

namespace SlotEditMaths
{
// No channels give no lane; stereo gives two lanes unless mono folds them into one; single-channel
// audio gives one.
int laneCount (int channels, bool mono) noexcept
{
    if (channels <= 0)
        return 0;
    return channels >= 2 && ! mono ? 2 : 1;
}

namespace
{
// Keeps the value of greatest magnitude, sign included.
inline void hold (float& held, float v) noexcept
{
    if (std::abs (v) > std::abs (held))
        held = v;
}
}

// Reduces the frames inside viewStart..viewEnd to one held peak per pixel per lane and returns
// frames per pixel. Example: 48000 frames, window 0..0.5, 600 pixels gives first 0, last 24000 and
// 40 frames per pixel, so every 40th frame pushes the peak of the last 40 and 600 values come out.
float computePeaks (const juce::AudioBuffer<float>& audio, float viewStart, float viewEnd, float widthPixels,
                    const PeakOptions& options, std::vector<float>& lane0, std::vector<float>& lane1)
{
    lane0.clear();
    lane1.clear();
    const int frames = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    if (widthPixels < 1.0f || frames <= 0 || channels <= 0)
        return 0.0f;

    // Both ends are clamped into 0..frames and last never falls below first, so a reversed or
    // out-of-range window gives count 0 and empty lanes.
    const int first = juce::jlimit (0, frames, (int) ((float) frames * viewStart));
    const int last = juce::jlimit (first, frames, (int) ((float) frames * viewEnd));
    const int count = last - first;
    const float framesPerPixel = (float) count / widthPixels;
    if (count <= 0)
        return framesPerPixel;

    // With single-channel audio both pointers read channel 0, so swap has no effect.
    const bool stereo = channels >= 2;
    const int lanes = laneCount (channels, options.mono);
    const float g = options.gain;
    const float* left = audio.getReadPointer (0, first);
    const float* right = audio.getReadPointer (stereo ? 1 : 0, first);
    const float* read0 = options.swap && stereo ? right : left;
    const float* read1 = options.swap && stereo ? left : right;

    // At most one value per frame or per pixel, plus two of slack for the float budget's rounding.
    const auto expected = (size_t) std::min ((float) count, widthPixels) + 2;
    lane0.reserve (expected);
    if (lanes == 2)
        lane1.reserve (expected);

    float held0 = 0.0f, held1 = 0.0f;
    float budget = framesPerPixel;
    for (int i = 0; i < count; ++i)
    {
        // Folding stereo to one lane averages the two channels after gain; swap does not matter,
        // since the sum is the same.
        if (lanes == 1 && stereo)
            hold (held0, (g * left[i] + g * right[i]) * 0.5f);
        else
            hold (held0, g * read0[i]);
        if (lanes == 2)
            hold (held1, g * read1[i]);

        // Fractional frames per pixel carry over: at 2.5 the lanes push after frames 3, 5, 8, 10
        // and so on.
        budget -= 1.0f;
        if (budget <= 0.0f)
        {
            lane0.push_back (held0);
            held0 = 0.0f;
            if (lanes == 2)
            {
                lane1.push_back (held1);
                held1 = 0.0f;
            }
            // Fewer frames than pixels leave the budget below zero: every frame emits once.
            budget += framesPerPixel;
        }
    }
    return framesPerPixel;
}

//==============================================================================
bool canTrim (int frames) noexcept { return frames > minTrimFrames; }

// Start stays at least minTrimFrames before end and not below 0; when canTrim is false the range
// comes back unchanged.
TrimRange dragTrimStart (TrimRange range, float deltaFrames, int frames) noexcept
{
    if (! canTrim (frames))
        return range;
    range.start = std::max (0.0f, std::min (range.end - (float) minTrimFrames, range.start + deltaFrames));
    return range;
}

// End stays at least minTrimFrames after start and not past the last frame; when canTrim is false
// the range comes back unchanged.
TrimRange dragTrimEnd (TrimRange range, float deltaFrames, int frames) noexcept
{
    if (! canTrim (frames))
        return range;
    range.end = std::min ((float) frames, std::max (range.start + (float) minTrimFrames, range.end + deltaFrames));
    return range;
}

// Converts a mouse move to frames through the zoom: 1000 frames, a 200-pixel lane, window
// 0.25..0.75 and 10 pixels give 1000 * 0.05 * 0.5 = 25 frames.
float trimDeltaFrames (float dxPixels, float widthPixels, int frames, float viewStart, float viewEnd) noexcept
{
    if (widthPixels <= 0.0f)
        return 0.0f;
    return (float) frames * (dxPixels / widthPixels) * (viewEnd - viewStart);
}

// The smallest window spans 800 frames, kept between 0.2% and half of the sample: 16000 frames
// give 0.05, and 1000 frames give 0.8, capped to 0.5.
float minViewWidth (int frames) noexcept
{
    if (frames <= 0)
        return 0.5f;
    return juce::jlimit (0.002f, 0.5f, 800.0f / (float) frames);
}

// Keeps the width while shifting; a window pushed past either end is pinned to that end.
ViewWindow panWindow (ViewWindow w, float dx) noexcept
{
    const float width = w.end - w.start;
    w.start += dx;
    w.end += dx;
    if (w.start < 0.0f)
    {
        w.start = 0.0f;
        w.end = width;
    }
    if (w.end > 1.0f)
    {
        w.end = 1.0f;
        w.start = 1.0f - width;
    }
    return w;
}

ViewWindow dragWindowEdge (ViewWindow w, int edge, float dx, int frames) noexcept
{
    const float minWidth = minViewWidth (frames);
    if (edge == 0)
        w.start = std::max (0.0f, std::min (w.end - minWidth, w.start + dx));
    else if (edge == 1)
        w.end = std::min (1.0f, std::max (w.start + minWidth, w.end + dx));
    return w;
}

// A negative zoom widens. Narrowing below minViewWidth recentres on the window's centre after the
// pan, and the ends are then clamped to 0..1, which can narrow a window near an edge.
ViewWindow zoomWindow (ViewWindow w, float pan, float zoom, int frames) noexcept
{
    w = panWindow (w, pan);
    const float centre = (w.start + w.end) * 0.5f;
    w.end -= zoom;
    w.start += zoom;
    const float minWidth = minViewWidth (frames);
    if (w.end - w.start < minWidth)
    {
        w.start = centre - minWidth * 0.5f;
        w.end = centre + minWidth * 0.5f;
    }
    w.start = juce::jlimit (0.0f, 1.0f, w.start);
    w.end = juce::jlimit (0.0f, 1.0f, w.end);
    return w;
}

// The window start lands on left and the window end on left + width - 1; an empty sample or window
// maps every frame to left.
float frameToLaneX (float frame, int frames, float left, float widthPixels, ViewWindow w) noexcept
{
    const float span = w.end - w.start;
    if (frames <= 0 || span <= 0.0f)
        return left;
    return left + (widthPixels - 1.0f) * ((frame / (float) frames - w.start) / span);
}

// The nearer marker within 25 pixels wins and a tie goes to the end marker; 25 pixels or more from
// both gives -1.
int pickTrimMarker (float x, float startX, float endX) noexcept
{
    const float d0 = std::abs (x - startX);
    const float d1 = std::abs (x - endX);
    if (d0 >= 25.0f && d1 >= 25.0f)
        return -1;
    return d0 < d1 ? 0 : 1;
}

//==============================================================================
int dropIndexFor (float y, int rowHeight, int count, int draggedIndex) noexcept
{
    // Rounds y to the nearest row boundary 0..count; dragging the last row past the list end gives
    // count - 1, which reorderDestination turns into no move.
    if (rowHeight <= 0 || count <= 0)
        return 0;
    int index = juce::roundToInt (juce::jlimit (0.0f, (float) count, y / (float) rowHeight));
    if (draggedIndex == count - 1 && index >= count)
        index = count - 1;
    return index;
}

// dropIndex is a boundary between rows, and dropping below from removes a row above it, hence the
// -1: from 1 to boundary 3 of 5 gives 2. A drop on either boundary of the dragged row gives -1.
int reorderDestination (int from, int dropIndex, int count) noexcept
{
    if (from < 0 || from >= count || dropIndex < 0 || dropIndex > count)
        return -1;
    const int destination = dropIndex > from ? dropIndex - 1 : dropIndex;
    return destination == from ? -1 : destination;
}

juce::String sampleRowText (const juce::String& name) { return juce::URL::removeEscapeChars (name); }

float nextFlashLevel (float level) noexcept
{
    // Counted in twentieths, so twenty steps reach exactly zero whatever float rounding does.
    const float next = (float) juce::roundToInt (level * 20.0f - 1.0f) / 20.0f;
    return next <= 0.0f ? 0.0f : next;
}

//==============================================================================
PreviewDecision decidePreview (bool dragged, bool switchOn, bool sameAsPlaying, float volume,
                               bool normalizeOn, float normalizeGain) noexcept
{
    // A dragged click returns the default decision. Otherwise a playing preview stops, and a new
    // one starts only when the switch is on and another sample than the playing one was clicked;
    // the gain includes normalization only when it is on.
    PreviewDecision d;
    if (dragged)
        return d;
    d.stop = true;
    d.start = switchOn && ! sameAsPlaying;
    d.gain = volume * (normalizeOn ? normalizeGain : 1.0f);
    return d;
}

juce::String volumeText (float value)
{
    // Values at or below 0.00001 show as -100 dB; 0.5 gives about -6.02 dB.
    const float db = value <= 0.00001f ? -100.0f : 20.0f * std::log10 (value);
    return formatDecibels (db, -99.99f);
}

//==============================================================================
int chokePanelWidth (int usedSlots) noexcept
{
    // The columns plus two label widths and 50 pixels of margin.
    return (int) ((float) (chokeColumnWidth * usedSlots) + 2.0f * chokeLabelWidth + 50.0f);
}

float chokeGridLeft (float panelWidth, int usedSlots) noexcept
{
    // Centres the columns, the label column and the overhang of the 45-degree lines within the
    // panel.
    return panelWidth / 2.0f - ((float) (chokeColumnWidth * usedSlots) + chokeLabelWidth + chokeDiagonal) / 2.0f;
}

juce::String chokeParameterText (int index, float value)
{
    switch (index)
    {
        case 0:
        case 2: return formatPercent (value, false);
        case 1: return formatSeconds (value);
        default: return "err";
    }
}
}
