#pragma once

// Where a voice's stepping loop takes its samples: which frames of the decoded run, and how far
// between them, each position lies, and where the loop must stop. The scalar forms are the
// reference; the 4-lane forms give the same frames, fractions and counts.
namespace voice_lanes
{
// Beyond int's range the conversion to a frame would be undefined; such positions lie past the
// play range and are cut off after.
constexpr float largestFrame = 2147483520.0f;

// What the stepping loop's positions pos + m * step give for m = 0 .. count - 1, computed as it
// computes them: entry frame - base + 1 of the decoded run, the fraction beyond the frame and the
// gain. Returns how many positions come before the first whose frame lies above `highest` or
// whose float lies at or beyond playEnd. May write up to count rounded up to four entries.
struct SteadyRun
{
    double pos, step;
    int count, base, highest;
    float playEnd, gain;
};

int steadyPositionsBaseline (const SteadyRun& r, int* frames, float* fracs, float* gains) noexcept;
// The same four positions at a time.
__attribute__ ((target ("avx2"))) int steadyPositionsAvx2 (const SteadyRun& r, int* frames, float* fracs,
                                                           float* gains) noexcept;

// What the stepping loop makes of a position: a sample it takes, with frame i, the newer of the
// two it interpolates; a sample renderOne must take (outside the play range, negative, going
// backwards); or a frame beyond the decoded run.
enum class Position { taken, stops, needsFrames };

inline Position checkPosition (double at, float playEnd, int heard, int base, int decodedCount, int& i) noexcept
{
    const float positionF = (float) at;
    if (! (positionF < playEnd && positionF >= 0.0f))
        return Position::stops;
    i = (int) positionF;
    const int k = i - base + 1;
    if (i < heard || k < 1)
        return Position::stops;
    return k > decodedCount ? Position::needsFrames : Position::taken;
}

// The stepping loop's checks for positions[first .. last - 1], four samples at a time: the
// frames and fractions of the samples before the first group in which one stops, needs frames
// or ends, whose samples are left to the loop. heard, the newer frame heard last, moves on with
// the samples taken; returns the first sample not taken.
struct PositionChecks
{
    int base, decodedCount, endsAtFrame;
    float playEnd;
};

// Every sample it takes is one that checkPosition takes, with its gain above 0 and its frame
// before endsAtFrame.
__attribute__ ((target ("avx2"))) int takePositionsAvx2 (const double* positions, const float* gains, int first, int last,
                                                         const PositionChecks& c, int& heard, int* frames,
                                                         float* fracs) noexcept;
}
