#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tindrel::test
{
// A named pipe for tests that must show a reader never waits on one. Should a reader block in
// open() all the same, the guard opens the writing end after a while, which releases it, so the
// test fails on its timing instead of hanging the run.
class FifoGuard
{
public:
    explicit FifoGuard (const juce::File& f) : file (f)
    {
        file.deleteFile();
        created = ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
        releaser = std::thread ([this] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (3);
            while (! done.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            while (! done.load())
            {
                const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close (fd);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
    }

    ~FifoGuard()
    {
        done.store (true);
        releaser.join();
        file.deleteFile();
    }

    bool ok() const { return created; }

    // The time limit within which a reader that never waits has finished with the pipe.
    static constexpr double promptSeconds = 1.0;

private:
    juce::File file;
    bool created = false;
    std::atomic<bool> done { false };
    std::thread releaser;
};
}
