/*
 * Uniformly partitioned overlap-save convolution on FFTW with no latency. ConvolutionResponse cuts
 * the response into a head part and later parts, each turned into scaled, split spectra by Part.
 * PartitionedConvolver makes one Stage per part, each with its own input window, ring of input
 * spectra and scratch arrays. process cuts each call into chunks that end no later than the head's
 * partition. processChunk then feeds every window, computes the head's output at once, adds the
 * later stages' prepared output, and advances any stage whose partition is full. Creating and
 * destroying plans share one process-wide lock.
 */
#include "dsp/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include <fftw3.h>

#include "dsp/VecX4.h"

namespace
{
// FFTW's planner and plan destruction share global tables: one caller at a time.
std::mutex& plannerLock()
{
    // A function-local static is built once, and C++ makes that first construction thread-safe.
    static std::mutex lock;
    return lock;
}

// Rounds up to a multiple of four lanes: 33 bins (a 64-point transform) become 36, and 8 stays 8.
size_t roundUpToLanes (size_t count) { return (count + 3) & ~(size_t) 3; }
} // namespace

//==============================================================================
AlignedFloats::AlignedFloats (size_t countIn)
    : block (countIn > 0 ? fftwf_alloc_real (countIn) : nullptr), count (countIn)
{
    // fftwf_alloc_real gives null when it fails; throwing here means no object can exist with a
    // missing block.
    if (count > 0 && block == nullptr)
        throw std::bad_alloc();
    clear();
}

void AlignedFloats::clear() noexcept
{
    if (count > 0)
        std::memset (block.get(), 0, count * sizeof (float));
}

void AlignedFloats::Free::operator() (float* p) const noexcept { fftwf_free (p); }

//==============================================================================
RealTransform::RealTransform (int size) : n (size)
{
    // These arrays only show the planner the alignment that the new-array execute calls must match
    // later. They go away when the constructor ends.
    AlignedFloats time ((size_t) n), spectrum ((size_t) 2 * (size_t) bins());
    auto* complex = reinterpret_cast<fftwf_complex*> (spectrum.data());

    const std::lock_guard<std::mutex> lock (plannerLock());
    const unsigned flags = FFTW_ESTIMATE | FFTW_NO_BUFFERING;
    forwardPlan = fftwf_plan_dft_r2c_1d (n, time.data(), complex, flags);
    inversePlan = fftwf_plan_dft_c2r_1d (n, complex, time.data(), flags);
    // Counts as unbuffered only when both FFTW_NO_BUFFERING plans were found; the plain plans
    // below are fallbacks.
    unbuffered = forwardPlan != nullptr && inversePlan != nullptr;
    if (forwardPlan == nullptr)
        forwardPlan = fftwf_plan_dft_r2c_1d (n, time.data(), complex, FFTW_ESTIMATE);
    if (inversePlan == nullptr)
        inversePlan = fftwf_plan_dft_c2r_1d (n, complex, time.data(), FFTW_ESTIMATE);
    // Throwing here means no RealTransform can exist without both plans.
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        // Not seen for any power-of-two size; a transform without plans must not be run.
        fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
        fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
        throw std::bad_alloc();
    }
}

RealTransform::~RealTransform()
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
}

void RealTransform::forward (const float* time, float* spectrum) const noexcept
{
    // An out-of-place real forward transform leaves its input alone.
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), const_cast<float*> (time),
                           reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealTransform::inverse (float* spectrum, float* time) const noexcept
{
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (spectrum), time);
}

//==============================================================================
ConvolutionResponse::Part::Part (const float* response, int length, const RealTransform& transformIn)
    : transform (&transformIn),
      partitions (std::max (1, (length + transformIn.size() / 2 - 1) / (transformIn.size() / 2))),
      paddedBins (roundUpToLanes ((size_t) transformIn.bins())),
      stride (2 * paddedBins),
      spectra ((size_t) partitions * stride)
{
    // Each partition fills only the first half of a window twice its length; the zero second half
    // leaves room for linear convolution. For a 128-point transform, partitions are 64 samples. A
    // 150-sample response then makes (150 + 63) / 64 = 3 partitions, with 68 padded bins and a
    // stride of 136.
    const int size = transform->size() / 2;
    AlignedFloats window ((size_t) transform->size()), interleaved ((size_t) 2 * (size_t) transform->bins());
    // The inverse transform is unscaled: the response carries its 1 / N.
    const float scale = 1.0f / (float) transform->size();
    for (int p = 0; p < partitions; ++p)
    {
        window.clear();
        const int start = p * size;
        // The last partition may be short. For an empty response, length - start is not positive,
        // so the single spectrum stays zero and the output is silence.
        for (int i = 0; i < std::min (size, length - start); ++i)
            window.data()[i] = response[start + i] * scale;
        transform->forward (window.data(), interleaved.data());
        float* split = spectra.data() + (size_t) p * stride;
        // The padding lanes past bins() are never written and stay zero from construction, so the
        // four-lane products add nothing there.
        for (int k = 0; k < transform->bins(); ++k)
        {
            split[k] = interleaved.data()[2 * k];
            split[paddedBins + (size_t) k] = interleaved.data()[2 * k + 1];
        }
    }
}

// responseSpectra points into the shared Part, which the convolver keeps alive through its
// shared_ptr.
PartitionedConvolver::Stage::Stage (const ConvolutionResponse::Part& part)
    : transform (part.transform),
      partitions (part.partitions),
      paddedBins (part.paddedBins),
      stride (part.stride),
      responseSpectra (part.spectra.data()),
      inputSpectra ((size_t) partitions * stride),
      window ((size_t) transform->size()),
      interleaved ((size_t) 2 * (size_t) transform->bins()),
      time ((size_t) transform->size()),
      sum (stride)
{
}

void PartitionedConvolver::Stage::clearState() noexcept
{
    inputSpectra.clear();
    window.clear();
    time.clear();
    newest = 0;
    filled = 0;
}

void PartitionedConvolver::Stage::transformWindow() noexcept
{
    transform->forward (window.data(), interleaved.data());
    float* split = spectrum (inputSpectra, newest);
    const float* in = interleaved.data();
    for (int k = 0; k < transform->bins(); ++k)
    {
        split[k] = in[2 * k];
        split[paddedBins + (size_t) k] = in[2 * k + 1];
    }
}

void PartitionedConvolver::Stage::multiplyAccumulate (float* result, int first, int last, bool accumulate) noexcept
{
    if (! accumulate)
        std::fill (result, result + stride, 0.0f);
    float* resultRe = result;
    float* resultIm = result + paddedBins;
    for (int p = first; p < last; ++p)
    {
        // Slot newest holds the current window, and slot newest - p holds the window p partitions
        // older, wrapping around the ring. With 4 partitions, newest 1 and p 3, the age is -2 + 4
        // = 2.
        int age = newest - p;
        if (age < 0)
            age += partitions;
        const float* h = responseSpectra + (size_t) p * stride;
        const float* x = inputSpectra.data() + (size_t) age * stride;
        // This is complex multiplication on the split layout: (hr + i hi)(xr + i xi).
        for (size_t k = 0; k < paddedBins; k += 4)
        {
            const auto hr = VecX4::load (h + k), hi = VecX4::load (h + paddedBins + k);
            const auto xr = VecX4::load (x + k), xi = VecX4::load (x + paddedBins + k);
            (VecX4::load (resultRe + k) + (hr * xr - hi * xi)).store (resultRe + k);
            (VecX4::load (resultIm + k) + (hr * xi + hi * xr)).store (resultIm + k);
        }
    }
}

void PartitionedConvolver::Stage::inverseInto (const float* split) noexcept
{
    float* out = interleaved.data();
    for (int k = 0; k < transform->bins(); ++k)
    {
        out[2 * k] = split[k];
        out[2 * k + 1] = split[paddedBins + (size_t) k];
    }
    transform->inverse (out, time.data());
}

// Moves the just-completed partition into the window's first half and zeroes the second half for
// the next one. The ring slot then moves to the oldest spectrum, which the next transformWindow
// overwrites.
void PartitionedConvolver::Stage::advance() noexcept
{
    const int size = partitionSize();
    std::memcpy (window.data(), window.data() + size, (size_t) size * sizeof (float));
    std::fill (window.data() + size, window.data() + 2 * size, 0.0f);
    newest = newest + 1 < partitions ? newest + 1 : 0;
    filled = 0;
}

//==============================================================================
namespace
{
int headLength (int length, std::initializer_list<const RealTransform*> later)
{
    // The head ends where the first later stage starts, at half that stage's transform. A
    // 1024-point stage means the head covers 512 samples. With no later stages the head takes the
    // whole length, and a negative length counts as 0.
    return std::min (std::max (0, length), later.size() > 0 ? (*later.begin())->size() / 2 : length);
}
} // namespace

ConvolutionResponse::ConvolutionResponse (const float* response, int length, const RealTransform& headTransform,
                                          std::initializer_list<const RealTransform*> laterTransforms)
    : head (response, headLength (length, laterTransforms), headTransform)
{
    later.reserve (laterTransforms.size());
    for (auto stage = laterTransforms.begin(); stage != laterTransforms.end(); ++stage)
    {
        // Example: with later transforms of 1024 and 8192 points, the first stage covers samples
        // 512 to 4096 and the second covers 4096 to the end.
        const int start = (*stage)->size() / 2;
        const int end = stage + 1 != laterTransforms.end() ? (*(stage + 1))->size() / 2 : length;
        // Stages that start beyond the response are left out.
        if (length > start)
            later.emplace_back (response + start, std::min (end, length) - start, **stage);
    }
}

// response is declared before head, so it is already set when head reads response->head.
PartitionedConvolver::PartitionedConvolver (std::shared_ptr<const ConvolutionResponse> shared)
    : response (std::move (shared)),
      head (response->head),
      headHistory (head.stride),
      headSum (head.stride)
{
    later.reserve (response->later.size());
    for (const auto& part : response->later)
        later.emplace_back (part);
}

PartitionedConvolver::PartitionedConvolver (const float* samples, int length, const RealTransform& headTransform,
                                            std::initializer_list<const RealTransform*> laterTransforms)
    : PartitionedConvolver (std::make_shared<const ConvolutionResponse> (samples, length, headTransform, laterTransforms))
{
}

void PartitionedConvolver::reset() noexcept
{
    head.clearState();
    headHistory.clear();
    for (auto& stage : later)
        stage.clearState();
}

void PartitionedConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        // A chunk never crosses the end of a head partition. Later partitions are multiples of the
        // head's, so they also fill exactly. For example, with 64-sample partitions, 60 filled and
        // 10 samples to go, the chunks are 4 and 6.
        const int n = std::min (numSamples - done, head.partitionSize() - head.filled);
        processChunk (input + done, output + done, n);
        done += n;
    }
}

void PartitionedConvolver::processChunk (const float* input, float* output, int n) noexcept
{
    // Every window takes the input before any output is written: the two may share memory.
    const int headSize = head.partitionSize();
    std::memcpy (head.window.data() + headSize + head.filled, input, (size_t) n * sizeof (float));
    for (auto& stage : later)
        std::memcpy (stage.window.data() + stage.partitionSize() + stage.filled, input, (size_t) n * sizeof (float));

    // Zero latency: the window with the samples received so far, times the response's first
    // partition, plus what older windows contribute through the later partitions.
    head.transformWindow();
    // headHistory already holds partitions 1 and up times the older windows. Only partition 0
    // times the newest window is added for every chunk.
    std::memcpy (headSum.data(), headHistory.data(), head.stride * sizeof (float));
    head.multiplyAccumulate (headSum.data(), 0, 1, true);
    head.inverseInto (headSum.data());
    // In overlap-save, the first half of the inverse is aliased. The output for the current
    // partition sits in the second half, at offset filled.
    std::memcpy (output, head.time.data() + headSize + head.filled, (size_t) n * sizeof (float));

    // A later stage's output for its current partition was made when the previous one was
    // complete.
    for (const auto& stage : later)
    {
        // This half of the stage's last inverse belongs to the partition now being filled. It is
        // zero until the stage first completes a partition.
        const float* stageOut = stage.time.data() + stage.partitionSize() + stage.filled;
        for (int i = 0; i < n; ++i)
            output[i] += stageOut[i];
    }

    head.filled += n;
    if (head.filled == headSize)
    {
        head.advance();
        // After advance, p = 1 reaches the window just completed. The products for the next
        // partition are therefore ready before any of its samples arrive.
        head.multiplyAccumulate (headHistory.data(), 1, head.partitions, false);
    }

    for (auto& stage : later)
    {
        stage.filled += n;
        if (stage.filled == stage.partitionSize())
        {
            // The full window must be transformed before advance shifts it. The inverse written to
            // time serves the stage's next partition.
            stage.transformWindow();
            stage.multiplyAccumulate (stage.sum.data(), 0, stage.partitions, false);
            stage.inverseInto (stage.sum.data());
            stage.advance();
        }
    }
}
