#pragma once

#include <cstdint>
#include <cstring>

// For the voice kernels' exactness tests: every wide form must give the bits its scalar form gives.
namespace tindrel::test
{
inline bool hasAvx2() { return __builtin_cpu_supports ("avx2"); }
inline bool hasAvx512() { return __builtin_cpu_supports ("avx512f"); }

template <typename T>
bool sameBits (T a, T b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}
}
