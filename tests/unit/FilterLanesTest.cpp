#include "dsp/voice/FilterLanes.h"
#include "processor/SamplerVoice.h"
#include "support/VoiceLaneChecks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

using tindrel::test::sameBits;
using voice_lanes::FilterLanes;

namespace
{
constexpr int samples = 75;   // nine eights and a tail

// One voice's put-off samples: its range, its filters where the range starts, its input and,
// where its cutoff moves, every sample's cutoff.
struct Voice
{
    int channels, from, to;
    bool moves;
    float startCutoff;
    double fs, q;
    SamplerVoice::Biquad start[2];
    std::vector<float> out[2], cutoffs;
};

std::vector<Voice> makeVoices (int count, bool anyMoves)
{
    std::vector<Voice> voices;
    for (int j = 0; j < count; ++j)
    {
        Voice v;
        v.channels = j % 3 == 1 ? 1 : 2;
        v.from = (j * 7) % 13;
        v.to = samples - (j * 5) % 11;
        v.moves = anyMoves && j % 4 != 2;
        v.startCutoff = 300.0f + 731.0f * (float) j;
        v.fs = j % 2 == 0 ? 44100.0 : 96000.0;
        v.q = 0.5 + 0.4 * j;
        const auto c = lowpass::design (v.startCutoff, v.fs, v.q);
        // Every lane its own signal; the quiet voices' outputs lie around the flush to 0.
        const float level = j % 4 == 3 ? 4.0e-8f : 0.8f;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& b = v.start[ch];
            b.b0 = c.b0, b.b1 = c.b1, b.b2 = c.b2, b.a1 = c.a1, b.a2 = c.a2;
            b.z1 = v.channels > ch ? 0.01f * level * (float) (j + ch) : 0.0f;
            b.z2 = v.channels > ch ? -0.003f * level * (float) (j + 1) : 0.0f;
            for (int i = 0; i < samples; ++i)
                v.out[ch].push_back (v.channels > ch ? std::sin (0.1f * (float) (i * (j + 2) + ch)) * level : 0.0f);
        }
        for (int i = 0; i < samples; ++i)
            v.cutoffs.push_back (v.moves ? 200.0f + 90.0f * (float) ((i * (j + 3)) % 97) : v.startCutoff);
        voices.push_back (std::move (v));
    }
    return voices;
}

// The put-off samples through each voice's own filters, one sample at a time.
void filterAlone (Voice& v, float endZ[2][2])
{
    for (int ch = 0; ch < 2; ++ch)
    {
        auto b = v.start[ch];
        for (int i = v.from; i < v.to; ++i)
        {
            if (v.moves)
            {
                const auto c = lowpass::design (v.cutoffs[(size_t) i], v.fs, v.q);
                b.b0 = c.b0, b.b1 = c.b1, b.b2 = c.b2, b.a1 = c.a1, b.a2 = c.a2;
            }
            v.out[ch][(size_t) i] = b.process (v.out[ch][(size_t) i]);
        }
        endZ[ch][0] = b.z1;
        endZ[ch][1] = b.z2;
    }
}

// The lanes set up as the sampler sets them for its put-off voices.
void filterInLanes (std::vector<Voice>& voices, bool eight, std::vector<float>& spare, std::vector<float>& spareCutoffs)
{
    const int count = (int) voices.size();
    const int vectors = (2 * count + 7) / 8;
    FilterLanes f;
    int lo = INT_MAX, hi = 0;
    for (int j = 0; j < count; ++j)
    {
        lo = std::min (lo, voices[(size_t) j].from);
        hi = std::max (hi, voices[(size_t) j].to);
        f.moves[j / 4] = f.moves[j / 4] || voices[(size_t) j].moves;
    }
    f.eight = eight;
    for (int h = 0; eight && h + 1 < vectors; h += 2)
        f.moves[h] = f.moves[h + 1] = f.moves[h] || f.moves[h + 1];
    for (int lane = 0; lane < 8 * vectors; ++lane)
    {
        const int j = lane / 2, c = lane % 2;
        if (j >= count)
        {
            f.b0[lane] = f.b1[lane] = f.b2[lane] = f.a1[lane] = f.a2[lane] = f.z1[lane] = f.z2[lane] = 0.0f;
            f.from[lane] = 0;
            f.to[lane] = INT_MAX;
            f.out[lane] = spare.data();
            f.cutoffs[j] = spareCutoffs.data();
            f.scale[j] = f.highest[j] = f.inverseQ[j] = 1.0;
            continue;
        }
        auto& v = voices[(size_t) j];
        const auto& b = v.start[c];
        f.b0[lane] = b.b0, f.b1[lane] = b.b1, f.b2[lane] = b.b2, f.a1[lane] = b.a1, f.a2[lane] = b.a2;
        f.z1[lane] = b.z1;
        f.z2[lane] = b.z2;
        f.from[lane] = v.from;
        f.to[lane] = v.to;
        f.out[lane] = v.out[c].data();
        f.cutoffs[j] = v.cutoffs.data();
        f.scale[j] = lowpass::pi / v.fs;
        f.highest[j] = v.fs * 0.49;
        f.inverseQ[j] = 1.0 / v.q;
    }
    const bool designs = std::find (std::begin (f.moves), std::end (f.moves), true) != std::end (f.moves);
    const auto run = [&] (auto withDesigns) {
        constexpr bool d = decltype (withDesigns)::value;
        switch (vectors)
        {
            case 1:  voice_lanes::runFilterLanes<1, d> (f, lo, hi); break;
            case 2:  voice_lanes::runFilterLanes<2, d> (f, lo, hi); break;
            case 3:  voice_lanes::runFilterLanes<3, d> (f, lo, hi); break;
            default: voice_lanes::runFilterLanes<4, d> (f, lo, hi); break;
        }
    };
    if (designs)
        run (std::true_type());
    else
        run (std::false_type());
    for (int j = 0; j < count; ++j)
        for (int c = 0; c < 2; ++c)
        {
            voices[(size_t) j].start[c].z1 = f.z1[2 * j + c];
            voices[(size_t) j].start[c].z2 = f.z2[2 * j + c];
        }
}
}

// From one voice to sixteen (one to four vectors, lanes left over), stereo and mono voices, each
// with its own range, rate and quality, cutoffs that move (designed four or eight voices at a
// time) or hold: every lane gives, to the bit, what the voice's own filters give one sample at a
// time, leaves the samples outside its range alone, and ends in the same state.
TEST (FilterLanes, EveryLaneFiltersAsItsVoiceAlone)
{
    if (! tindrel::test::hasAvx2())
        GTEST_SKIP() << "no AVX2";
    std::vector<float> spare (samples, 0.0f), spareCutoffs (samples, 1000.0f);
    for (const int count : { 1, 3, 4, 5, 8, 13, 16 })
        for (const bool moves : { false, true })
            for (const bool eight : { false, true })
            {
                if (eight && ! tindrel::test::hasAvx512())
                    continue;
                SCOPED_TRACE (std::to_string (count) + " voices" + (moves ? ", cutoffs move" : "") + (eight ? ", eight designs at once" : ""));
                auto alone = makeVoices (count, moves);
                auto lanes = makeVoices (count, moves);
                filterInLanes (lanes, eight, spare, spareCutoffs);
                for (size_t j = 0; j < alone.size(); ++j)
                {
                    float endZ[2][2];
                    filterAlone (alone[j], endZ);
                    int mismatches = 0;
                    for (int c = 0; c < alone[j].channels; ++c)
                    {
                        for (size_t i = 0; i < (size_t) samples; ++i)
                            mismatches += ! sameBits (lanes[j].out[c][i], alone[j].out[c][i]);
                        mismatches += ! sameBits (lanes[j].start[c].z1, endZ[c][0]) || ! sameBits (lanes[j].start[c].z2, endZ[c][1]);
                    }
                    if (alone[j].channels == 1)
                        for (float x : lanes[j].out[1])
                            mismatches += x != 0.0f;
                    EXPECT_EQ (mismatches, 0) << "voice " << j;
                }
            }
}
