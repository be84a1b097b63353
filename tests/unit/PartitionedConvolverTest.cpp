#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/MFXRoom.h"
#include "dsp/PartitionedConvolver.h"
#include "support/DspMeasure.h"
#include "support/RealtimeGuard.h"

using namespace tindrel::test;

namespace
{
constexpr int headPartition = 64;
constexpr int middlePartition = 512;
constexpr int tailPartition = 2048;

std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * x[n - k];
    return y;
}

// A decaying noise response, loud enough at its end that a missing partition shows.
std::vector<float> decayingResponse (int length)
{
    auto h = whiteNoise (length, 5, 0.5);
    for (int i = 0; i < length; ++i)
        h[(size_t) i] *= (float) std::exp (-(double) i / 6000.0);
    return h;
}

struct Transforms
{
    RealTransform head { 2 * headPartition };
    RealTransform middle { 2 * middlePartition };
    RealTransform tail { 2 * tailPartition };

    PartitionedConvolver convolver (const std::vector<float>& response) const
    {
        return PartitionedConvolver (response.data(), (int) response.size(), head, { &middle, &tail });
    }
};
} // namespace

// The room's three transform sizes (fixed whatever the rate or block size) are planned without
// FFTW's buffered solvers, and running them allocates and waits for nothing. A round trip gives
// the input times the size; the first bin is the sum of the input.
TEST (RealTransform, TheRoomsSizesRunWithoutAllocating)
{
    for (const int size : { 2 * MFXRoom::headPartitionSize, 2 * MFXRoom::middlePartitionSize, 2 * MFXRoom::convolutionHeadSize })
    {
        SCOPED_TRACE (size);
        RealTransform transform (size);
        EXPECT_TRUE (transform.isUnbuffered());
        AlignedFloats time ((size_t) size), spectrum (2 * (size_t) transform.bins()), back ((size_t) size);
        const auto noise = whiteNoise (size, 9);
        std::copy (noise.begin(), noise.end(), time.data());

        EXPECT_REALTIME_SAFE ({
            transform.forward (time.data(), spectrum.data());
            const float dc = spectrum.data()[0];
            transform.inverse (spectrum.data(), back.data());
            double sum = 0.0;
            for (const float x : noise)
                sum += x;
            EXPECT_NEAR (dc, sum, 1e-3);
        });
        for (int i = 0; i < size; ++i)
            ASSERT_NEAR (back.data()[i] / (float) size, noise[(size_t) i], 1e-5f) << i;
    }
}

// Whatever the response's length against the stages (empty, shorter than one head partition,
// ending at or just past a stage's start, several partitions of the last stage) and whatever the
// calls bring, the output is the direct convolution, from the first sample (no latency).
TEST (PartitionedConvolver, MatchesDirectConvolutionForAnyLengthAndCalls)
{
    Transforms transforms;
    const auto input = whiteNoise (9000, 3, 0.5);
    struct Case { int length; std::vector<int> calls; bool inPlace; };
    const Case cases[] = {
        { 0, { 64 }, true },
        { 1, { 1, 7 }, true },
        { 63, { 7 }, false },
        { 65, { 64 }, true },
        { middlePartition, { 64 }, true },
        { middlePartition + 1, { 1, 300 }, false },
        { tailPartition, { 1 }, true },
        { tailPartition + 1, { 100 }, false },
        { 4 * tailPartition + 5, { 7, 64, 3000, 1, 513 }, true },
        { 4 * tailPartition + 5, { 8192 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("length " + std::to_string (c.length) + ", first call " + std::to_string (c.calls[0]));
        const auto response = decayingResponse (c.length);
        auto convolver = transforms.convolver (response);
        auto output = input;
        std::vector<float> separate (input.size());
        float* destination = c.inPlace ? output.data() : separate.data();
        size_t done = 0;
        for (size_t call = 0; done < input.size(); ++call)
        {
            const int n = (int) std::min ((size_t) c.calls[call % c.calls.size()], input.size() - done);
            convolver.process (output.data() + done, destination + done, n);
            done += (size_t) n;
        }

        const auto expected = directConvolution (input, response);
        double peak = 1.0e-3, worst = 0.0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            peak = std::max (peak, std::abs (expected[i]));
            worst = std::max (worst, std::abs (destination[i] - expected[i]));
        }
        EXPECT_LT (worst, peak * 1e-5);
    }
}

// reset forgets the input heard so far: an impulse afterwards gives the bare response, also
// when the reset comes in the middle of a partition.
TEST (PartitionedConvolver, ResetForgetsThePast)
{
    Transforms transforms;
    const int length = 2 * tailPartition + 300;
    const auto response = decayingResponse (length);
    auto convolver = transforms.convolver (response);
    auto noise = whiteNoise (3000 + 37, 4);
    convolver.process (noise.data(), noise.data(), (int) noise.size());
    convolver.reset();

    std::vector<float> impulse ((size_t) length + 10, 0.0f);
    impulse[0] = 1.0f;
    convolver.process (impulse.data(), impulse.data(), (int) impulse.size());
    for (int i = 0; i < length; ++i)
        ASSERT_NEAR (impulse[(size_t) i], response[(size_t) i], 1e-5f) << i;
    for (int i = length; i < length + 10; ++i)
        ASSERT_NEAR (impulse[(size_t) i], 0.0f, 1e-5f) << i;
}
