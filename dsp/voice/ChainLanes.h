#pragma once

#include <cstddef>

namespace voice_lanes
{
// Up to eight voices' chains side by side, lane k for the group's voice k: each decay ramp's
// value and step, the pitch decay's span and end level, the voice's rate, its slot's pitch and
// its position. Lanes whose chain does not move carry values nobody reads.
struct ChainLanes
{
    alignas (32) float gain[8], gainStep[8], pitch[8], pitchStep[8], cutoff[8], cutoffStep[8];
    alignas (32) float endSpan[8], endLevel[8], rate[8], slotPitch[8];
    alignas (32) double position[8];
};

// Every lane's chains over `length` samples (rounded up to whole eights, and the position one
// further), each lane exactly as its voice steps them: the ramps in float, the pitch level as
// VQPitchEnvelope::decayLevel gives it for a linear decay, and the position in double. Lane k's
// ramps go to ramps[k] + j (gain), + capacity (pitch) and + 2 * capacity (cutoff), its positions
// to positions[k] + j. Without a pitch that moves in any lane, neither the pitch nor the
// positions.
template <bool pitchMoves>
__attribute__ ((target ("avx2"))) void stepChainLanes (const ChainLanes& l, int length, double* const positions[8],
                                                        float* const ramps[8], size_t capacity) noexcept;
}
