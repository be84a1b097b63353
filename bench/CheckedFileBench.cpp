#include <benchmark/benchmark.h>

#include "base/CheckedFile.h"
#include "support/TempDataRoot.h"

#include <sys/stat.h>

namespace
{
// A preset-sized file, the kind a preset scan opens by the thousand.
juce::File benchFile()
{
    static const auto file = [] {
        auto f = tindrel::test::TempDataRoot::root().getChildFile ("checked-file-bench.bin");
        juce::MemoryBlock bytes (5 * 1024, true);
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    }();
    return file;
}

// One open, a check on the descriptor, and the first 16 bytes, as the preset scan reads them.
void BM_CheckedOpenAndHead (benchmark::State& state)
{
    const auto file = benchFile();
    for (auto _ : state)
    {
        CheckedFileStream in (file, { 64 << 20, true });
        char head[16];
        benchmark::DoNotOptimize (in.read (head, sizeof (head)));
    }
}
BENCHMARK (BM_CheckedOpenAndHead);

// What it replaced: a check by path, then the framework's stream opening the path again.
void BM_StatThenFileInputStreamHead (benchmark::State& state)
{
    const auto file = benchFile();
    for (auto _ : state)
    {
        struct stat info;
        benchmark::DoNotOptimize (::stat (file.getFullPathName().toRawUTF8(), &info));
        juce::FileInputStream in (file);
        char head[16];
        benchmark::DoNotOptimize (in.read (head, sizeof (head)));
        benchmark::DoNotOptimize (in.getTotalLength());
    }
}
BENCHMARK (BM_StatThenFileInputStreamHead);

// A whole small file into memory.
void BM_CheckedReadWhole (benchmark::State& state)
{
    const auto file = benchFile();
    for (auto _ : state)
        benchmark::DoNotOptimize (readCheckedFile (file, { 64 << 20, true }));
}
BENCHMARK (BM_CheckedReadWhole);
}
