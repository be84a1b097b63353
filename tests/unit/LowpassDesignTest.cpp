/*
 * Checks that the vector lowpass designers give coefficients identical to the bit with the scalar
 * `lowpass::design`, four lanes at once under AVX2 and eight voices by eight samples under
 * AVX-512. `designs()` builds the shared table of cutoff, rate and quality. Each test slices it
 * into groups, feeds the vector path, then unpacks each lane and compares it with the scalar
 * result through `expectSameDesign`. Each test skips when the CPU lacks its instruction set.
 */
#include "dsp/voice/LowpassDesign.h"
#include "support/VoiceLaneChecks.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using tindrel::test::sameBits;

namespace
{
struct Design
{
    float cutoff;
    double fs, q;
};

// Cutoffs below 1 Hz and above 0.49 fs (both limited), around fs / 4, where the tangent's
// argument crosses pi / 4 and the design takes its other branch, and everywhere between, at
// four rates and qualities from the lowest allowed to a sharp resonance. Neighbours differ in
// every field, so lanes that swapped would show.
std::vector<Design> designs()
{
    std::vector<Design> out;
    const float cutoffs[] = { -5.0f, 0.0f, 0.5f, 1.0f, 20.0f, 440.0f, 999.9f, 5000.0f, 11024.9f, 11025.0f, 11025.1f,
                              12000.0f, 21608.0f, 21609.0f, 23520.0f, 30000.0f, 1.0e30f, 1.0e-30f };
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const double qs[] = { 0.01, 0.7071, 1.3, 20.0 };
    size_t k = 0;
    for (float c : cutoffs)
        for (double fs : rates)
            out.push_back ({ c, fs, qs[k++ % std::size (qs)] });
    return out;
}

// designFour's b0, a1 and a2 for four designs, lane by lane.
__attribute__ ((target ("avx2"))) std::array<float, 12> designFourLanes (const Design* d)
{
    // The buffers are aligned because `_mm256_load_pd` and `_mm_load_ps` require 32- and 16-byte
    // alignment.
    alignas (32) double scale[4], highest[4], inverseQ[4];
    alignas (16) float cutoffs[4];
    for (int k = 0; k < 4; ++k)
    {
        cutoffs[k] = d[k].cutoff;
        scale[k] = lowpass::pi / d[k].fs;
        // The upper cutoff limit is passed per lane as 0.49 fs, the same cap the scalar design
        // applies.
        highest[k] = d[k].fs * 0.49;
        inverseQ[k] = 1.0 / d[k].q;
    }
    const auto c = lowpass::designFour (_mm_load_ps (cutoffs), _mm256_load_pd (scale), _mm256_load_pd (highest),
                                        _mm256_load_pd (inverseQ));
    std::array<float, 12> out;
    _mm_storeu_ps (out.data(), c.b0);
    _mm_storeu_ps (out.data() + 4, c.a1);
    _mm_storeu_ps (out.data() + 8, c.a2);
    return out;
}

void expectSameDesign (const lowpass::Coefficients& expected, float b0, float a1, float a2, const Design& d)
{
    // Only b0 comes back from the vector path, so the scalar b2 must equal it and b1 must equal b0
    // + b0 to the bit.
    EXPECT_TRUE (sameBits (b0, expected.b0) && sameBits (b0, expected.b2) && sameBits (b0 + b0, expected.b1)
                 && sameBits (a1, expected.a1) && sameBits (a2, expected.a2))
        << "cutoff " << d.cutoff << " at " << d.fs << " Hz, q " << d.q;
}
}

TEST (LowpassDesign, FourLanesGiveTheScalarDesignToTheBit)
{
    if (! tindrel::test::hasAvx2())
        GTEST_SKIP() << "no AVX2";
    const auto all = designs();
    for (size_t first = 0; first + 4 <= all.size(); first += 4)
    {
        const Design* d = all.data() + first;
        const auto four = designFourLanes (d);
        for (int k = 0; k < 4; ++k)
            expectSameDesign (lowpass::design (d[k].cutoff, d[k].fs, d[k].q), four[(size_t) k], four[(size_t) k + 4],
                              four[(size_t) k + 8], d[k]);
    }
}

// Eight voices, each with its own rate and quality, over eight samples whose cutoffs differ.
TEST (LowpassDesign, EightLanesGiveTheScalarDesignToTheBit)
{
    if (! tindrel::test::hasAvx512())
        GTEST_SKIP() << "no AVX-512";
    const auto all = designs();
    for (size_t first = 0; first + 8 <= all.size(); first += 8)
    {
        float cutoffs[8][8];
        const float* rows[8];
        double scale[8], highest[8], inverseQ[8];
        for (size_t v = 0; v < 8; ++v)
        {
            const auto& voice = all[first + v];
            for (size_t t = 0; t < 8; ++t)
                cutoffs[v][t] = all[(first + v + 3 * t) % all.size()].cutoff;
            rows[v] = cutoffs[v];
            scale[v] = lowpass::pi / voice.fs;
            highest[v] = voice.fs * 0.49;
            inverseQ[v] = 1.0 / voice.q;
        }
        lowpass::FourDesigns out[8][2];
        lowpass::designEight (rows, scale, highest, inverseQ, 0, out);
        for (size_t t = 0; t < 8; ++t)
            for (size_t v = 0; v < 8; ++v)
            {
                alignas (16) float b0[4], a1[4], a2[4];
                // For each sample, voices 0 to 3 sit in the first `FourDesigns` and voices 4 to 7
                // in the second, each in lane v % 4.
                const auto& c = out[t][v / 4];
                _mm_store_ps (b0, c.b0);
                _mm_store_ps (a1, c.a1);
                _mm_store_ps (a2, c.a2);
                const Design d { cutoffs[v][t], all[first + v].fs, all[first + v].q };
                expectSameDesign (lowpass::design (d.cutoff, d.fs, d.q), b0[v % 4], a1[v % 4], a2[v % 4], d);
            }
    }
}
