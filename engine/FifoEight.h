#pragma once

// Eight samples at a time into a delay line, for the effects whose AVX2 paths
// write their lines in stretches.

#include "engine/CGestionFifo.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

// What L::kWidth Cursor::Write calls leave, for a caller that has checked
// they fit in the line's upper half and the newest sample is the last written.
template <class L>
__attribute__((always_inline)) inline void WriteLanes(CGestionFifo::Cursor& line, const typename L::F& v)
{
    L::StoreU(line.buffer + line.write, v);
    L::StoreU(line.buffer + line.mirror, v);
    line.newest = line.write + (L::kWidth - 1);
    line.write += L::kWidth;
    line.mirror += L::kWidth;
    if (line.write >= 2 * line.capacity) {
        line.write = line.capacity;
        line.mirror = 0;
    }
}

// What eight Cursor::Write calls leave, for a caller that has checked the
// eight fit in the line's upper half and the newest sample is the last written.
__attribute__((target("avx2"))) inline void WriteEight(CGestionFifo::Cursor& line, __m256 v)
{
    _mm256_storeu_ps(line.buffer + line.write, v);
    _mm256_storeu_ps(line.buffer + line.mirror, v);
    line.newest = line.write + 7;
    line.write += 8;
    line.mirror += 8;
    if (line.write >= 2 * line.capacity) {
        line.write = line.capacity;
        line.mirror = 0;
    }
}
#endif
