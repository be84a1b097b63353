#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The arithmetic of the slot edit views (waveform and trim editor, sample list, preview, choke
// grid), kept free of components so that tables can test it. Stateless; any thread.
namespace SlotEditMaths
{
//==============================================================================
// Waveform peaks

// Lanes a sample is drawn in: one per channel, one for a stereo sample folded to mono.
int laneCount (int channels, bool mono) noexcept;

struct PeakOptions
{
    float gain = 1.0f; // the normalise gain while NORMALIZE is on
    bool mono = false;
    bool swap = false;
};

// Peaks of the frames inside the view window (fractions of the whole sample) for a lane
// `widthPixels` wide: per pixel the value of greatest magnitude, with its sign; one peak per frame
// when the window holds fewer frames than pixels. Lane 0 reads the right channel while swapped;
// a folded stereo sample has one lane of the average. Returns frames per pixel (0 when nothing
// was computed). The lists are reused, so a steady drag allocates nothing once they have grown.
float computePeaks (const juce::AudioBuffer<float>& audio, float viewStart, float viewEnd, float widthPixels,
                    const PeakOptions& options, std::vector<float>& lane0, std::vector<float>& lane1);

//==============================================================================
// Trim range and view window

// The played range never gets shorter than this; a sample shorter than one frame more cannot be
// trimmed at all.
constexpr int minTrimFrames = 128;
bool canTrim (int frames) noexcept;

struct TrimRange
{
    float start = 0.0f, end = 0.0f;
};

// A marker moved by `deltaFrames`. The start stays within 0 .. end - 128; the end within
// start + 128 .. frames (the end frame is exclusive: the marker at the far right plays the last
// frame). A sample that cannot be trimmed keeps its range.
TrimRange dragTrimStart (TrimRange range, float deltaFrames, int frames) noexcept;
TrimRange dragTrimEnd (TrimRange range, float deltaFrames, int frames) noexcept;

// Frames a marker moves for a horizontal mouse move of dxPixels over lanes widthPixels wide
// while the window shows viewStart..viewEnd: the zoomed amount, frames per lane pixel.
float trimDeltaFrames (float dxPixels, float widthPixels, int frames, float viewStart, float viewEnd) noexcept;

struct ViewWindow
{
    float start = 0.0f, end = 1.0f;
};

// The narrowest window: 800 frames, bounded to 0.2 % .. 50 % of the sample.
float minViewWidth (int frames) noexcept;

// The window moved by dx (a fraction of the sample) keeping its width, stopped at either end.
ViewWindow panWindow (ViewWindow w, float dx) noexcept;
// One edge (0 left, 1 right) moved by dx, never closer to the other than minViewWidth.
ViewWindow dragWindowEdge (ViewWindow w, int edge, float dx, int frames) noexcept;
// The wheel: pans by `pan`, then both ends move inwards by `zoom` (negative zooms out); a window
// narrower than the minimum gets the minimum width around its centre before the zoom.
ViewWindow zoomWindow (ViewWindow w, float pan, float zoom, int frames) noexcept;

// x of frame f in lanes starting at `left`, widthPixels wide, for the window shown.
float frameToLaneX (float frame, int frames, float left, float widthPixels, ViewWindow w) noexcept;

// Which trim marker a press at x takes: 0 start, 1 end (a tie takes the end), -1 none when both
// lie 25 pixels or more away.
int pickTrimMarker (float x, float startX, float endX) noexcept;

//==============================================================================
// Sample list

// The row boundary (0..count) a row dragged to y would land on. The last row dragged below the
// list stays last (its boundary is count - 1).
int dropIndexFor (float y, int rowHeight, int count, int draggedIndex) noexcept;

// Where the entry at `from` goes for a drop on boundary dropIndex, as an index into the list
// after the move; -1 when nothing moves (its own boundary or the one right below it, or an
// index outside the list).
int reorderDestination (int from, int dropIndex, int count) noexcept;

// A sample's row text: its name with URL escapes decoded ("Kick+01%20a" reads "Kick 01 a").
juce::String sampleRowText (const juce::String& name);

// The play light: one fade step of a 16 ms timer (20 steps from full to off).
float nextFlashLevel (float level) noexcept;

//==============================================================================
// Preview

struct PreviewDecision
{
    bool stop = false;  // stop the running preview
    bool start = false; // then start the selected sample
    float gain = 0.0f;  // its gain when started
};

// What selecting a row does to the preview: a dragged row changes nothing; otherwise the running
// preview stops, and with the switch on a sample other than the one playing starts, at VOLUME
// times the sample's normalise gain while NORMALIZE is on.
PreviewDecision decidePreview (bool dragged, bool switchOn, bool sameAsPlaying, float volume,
                               bool normalizeOn, float normalizeGain) noexcept;

// The VOLUME tooltip: "-6.02 dB" at 0.5, "-inf dB" at 0.
juce::String volumeText (float value);

//==============================================================================
// Choke grid

constexpr int chokeColumnWidth = 28;
constexpr float chokeLabelWidth = 68.0f;
constexpr float chokeDiagonal = 70.0f;

// The panel's width for n used slots: a column each, the label column twice and a margin.
int chokePanelWidth (int usedSlots) noexcept;
// The x where the grid's label column starts in a panel of that width.
float chokeGridLeft (float panelWidth, int usedSlots) noexcept;
// The tooltip of a choke knob: 0 AMOUNT and 2 VELOCITY in percent, 1 TIME in ms or s; "err" else.
juce::String chokeParameterText (int index, float value);
}
