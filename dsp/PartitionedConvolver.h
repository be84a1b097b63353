#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

// Zero-latency convolution of one channel with a long impulse response, on FFTW, for the audio
// thread: once built, processing neither allocates, locks nor waits.
//
// FFTW's planner chooses, among others, "buffered" solvers that allocate a work buffer on every
// execution. RealTransform plans with FFTW_NO_BUFFERING so that none of those can be chosen, and
// runs its plans through the new-array execute functions, which FFTW allows from any number of
// threads at once on one plan. Planning and destroying plans are not thread-safe in FFTW: both
// happen under one process-wide lock, off the audio thread.

// Float storage aligned as FFTW's SIMD code wants it (the new-array execute functions need
// arrays aligned like the ones the plan was made with).
class AlignedFloats
{
public:
    AlignedFloats() = default;
    explicit AlignedFloats (size_t count);   // zeroed

    float* data() noexcept { return block.get(); }
    const float* data() const noexcept { return block.get(); }
    size_t size() const noexcept { return count; }
    void clear() noexcept;

private:
    struct Free { void operator() (float*) const noexcept; };
    std::unique_ptr<float, Free> block;
    size_t count = 0;
};

// A forward and an inverse real transform of one power-of-two size. The spectrum is size / 2 + 1
// interleaved (re, im) pairs; the inverse is unscaled (a round trip multiplies by size).
class RealTransform
{
public:
    // Message thread (or any thread but the audio thread): plans under the planner lock.
    explicit RealTransform (int size);
    ~RealTransform();

    int size() const noexcept { return n; }
    int bins() const noexcept { return n / 2 + 1; }
    // Whether both plans are free of buffered solvers (false only where FFTW found no such plan
    // and an ordinary one stands in: still correct, but no longer free of allocations).
    bool isUnbuffered() const noexcept { return unbuffered; }

    // Any thread, also concurrently. Arrays come from AlignedFloats; time holds size() floats,
    // spectrum 2 * bins(). inverse overwrites its spectrum.
    void forward (const float* time, float* spectrum) const noexcept;
    void inverse (float* spectrum, float* time) const noexcept;

    RealTransform (const RealTransform&) = delete;
    RealTransform& operator= (const RealTransform&) = delete;

private:
    int n;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
    bool unbuffered = false;
};

// A response cut into the stages' partitions (as PartitionedConvolver describes) and transformed:
// built once off the audio thread and never changed after, so any number of convolvers, of any
// number of effects, may share it. The transforms must outlive it.
class ConvolutionResponse
{
public:
    // head: transform of twice the head's partition; later: the later stages' transforms, each
    // twice its partition, in growing sizes that are multiples of head's. An empty response
    // convolves to silence.
    ConvolutionResponse (const float* response, int length, const RealTransform& head,
                         std::initializer_list<const RealTransform*> later);

private:
    friend class PartitionedConvolver;

    // Spectra are kept split (real parts, then imaginary parts, each padded to four lanes) so
    // the products run four bins at a time.
    struct Part
    {
        Part (const float* response, int length, const RealTransform& transform);

        const RealTransform* transform;
        int partitions = 0;
        size_t paddedBins = 0, stride = 0;
        AlignedFloats spectra;   // partition p at p * stride
    };

    Part head;
    std::vector<Part> later;     // only those the response reaches
};

// One channel's convolution with no latency, the response cut into stages of growing partitions:
// the head, from the first sample, in partitions small enough that a call of a few samples costs
// two small transforms; then each later stage from the sample where its partitions' own delay is
// hidden (a stage of partitions of S samples starts S samples into the response and ends where
// the next stage starts). A later stage's work lands once every S samples. Calls may bring any
// number of samples.
//
// Built off the audio thread; process on the audio thread only. The transforms are shared (they
// hold no state) and must outlive the convolver.
class PartitionedConvolver
{
public:
    // Convolves with a shared response, which it keeps alive.
    explicit PartitionedConvolver (std::shared_ptr<const ConvolutionResponse> response);
    // Convolves with a response of its own, made as ConvolutionResponse's constructor says.
    PartitionedConvolver (const float* response, int length, const RealTransform& head,
                          std::initializer_list<const RealTransform*> later);

    // input and output may be the same array.
    void process (const float* input, float* output, int numSamples) noexcept;
    void reset() noexcept;

private:
    // Uniformly partitioned overlap-save: the spectra of the partitions of the response (shared)
    // and a ring of the spectra of the last input windows (each window is two partitions of
    // input), split as the response's are.
    struct Stage
    {
        explicit Stage (const ConvolutionResponse::Part& part);

        void clearState() noexcept;
        int partitionSize() const noexcept { return transform->size() / 2; }
        float* spectrum (AlignedFloats& ring, int index) noexcept { return ring.data() + (size_t) index * stride; }
        // Transforms the current window into ring slot `newest`.
        void transformWindow() noexcept;
        // result = sum over partitions first..last-1 of the response partition times the input
        // spectrum that many windows old (added to result's contents when accumulate is set).
        void multiplyAccumulate (float* result, int first, int last, bool accumulate) noexcept;
        // Inverse-transforms a split spectrum into `time`.
        void inverseInto (const float* split) noexcept;
        void advance() noexcept;

        const RealTransform* transform;
        int partitions = 0;
        size_t paddedBins = 0, stride = 0;
        const float* responseSpectra;
        AlignedFloats inputSpectra;
        AlignedFloats window;        // previous partition of input, then the current one
        AlignedFloats interleaved;   // one spectrum as FFTW writes and reads it
        AlignedFloats time;          // the last inverse transform
        AlignedFloats sum;           // split spectrum being built
        int newest = 0;              // ring slot of the current window
        int filled = 0;              // samples of the current partition received
    };

    void processChunk (const float* input, float* output, int n) noexcept;

    std::shared_ptr<const ConvolutionResponse> response;
    Stage head;
    std::vector<Stage> later;   // only those the response reaches
    // The head's products with all but the newest input, made once per head partition.
    AlignedFloats headHistory;
    AlignedFloats headSum;
};
