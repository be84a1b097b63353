// Stands in for libFuzzer's main in the ordinary build: runs the target's entry point once on
// every file it is given (for a folder, every file in it, in name order). The test command
// replays each target's seeds and its findings through it, so a target that no longer builds,
// or a finding that breaks a reader again, turns the run red without a clang build.
//
//   ./tindrel_slotfile_replay -write_seeds=DIR     as the fuzzer: writes the seeds, then exits
//   ./tindrel_slotfile_replay DIR FILE ...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
namespace fs = std::filesystem;

std::vector<fs::path> inputsNamed (int argc, char** argv)
{
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        if (arg.empty() || arg[0] == '-')
            continue;                       // a libFuzzer flag: nothing to replay
        std::error_code error;
        if (fs::is_directory (arg, error))
        {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator (arg, error))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
            std::sort (files.begin(), files.end());
            inputs.insert (inputs.end(), files.begin(), files.end());
        }
        else
        {
            inputs.emplace_back (arg);
        }
    }
    return inputs;
}

bool readWhole (const fs::path& path, std::vector<char>& bytes)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}
}

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);

    const auto inputs = inputsNamed (argc, argv);
    if (inputs.empty())
    {
        std::fprintf (stderr, "replay: no input files\n");
        return 2;
    }
    for (const auto& path : inputs)
    {
        std::vector<char> bytes;
        if (! readWhole (path, bytes))
        {
            std::fprintf (stderr, "replay: cannot read %s\n", path.c_str());
            return 2;
        }
        std::printf ("replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        std::fflush (stdout);
        // A buffer of exactly the input's size, as libFuzzer hands it over, so that the address
        // sanitizer sees a read one byte past the end.
        std::unique_ptr<uint8_t[]> input (new uint8_t[bytes.size()]);
        std::copy (bytes.begin(), bytes.end(), input.get());
        LLVMFuzzerTestOneInput (input.get(), bytes.size());
    }
    std::printf ("replay: %zu inputs, none failed\n", inputs.size());
    return 0;
}
