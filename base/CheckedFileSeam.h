#pragma once

#include <atomic>

#include <sys/types.h>

// The one call through which CheckedFileStream reads its descriptor, so that a test can make
// reads fail as a failing disk or a dropped network share does. Only CheckedFile.cpp and tests
// include this; the plug-in never changes it.
namespace checkedFileSeam
{
using ReadAt = ssize_t (*) (int descriptor, void* dest, size_t bytes, off_t offset);

// ::pread unless a test has put another in its place.
extern std::atomic<ReadAt> readAt;
}
