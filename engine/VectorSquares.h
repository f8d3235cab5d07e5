#pragma once
// Squares of eight lanes by eight samples turned in AVX2 registers, for the
// modules that run voices side by side but read and write each voice's
// buffer as a run of samples.
#include <immintrin.h>

// Row k, lane j comes out as row j, lane k.
__attribute__((target("avx2"))) inline void TransposeSquare8(__m256 r[8])
{
    __m256 t[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
    }
    __m256 q[8];
    for (int k = 0; k < 8; k += 4) {
        q[k] = _mm256_shuffle_ps(t[k], t[k + 2], 0x44);
        q[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], 0xEE);
        q[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0x44);
        q[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0xEE);
    }
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm256_permute2f128_ps(q[k], q[k + 4], 0x20);
        r[k + 4] = _mm256_permute2f128_ps(q[k], q[k + 4], 0x31);
    }
}

// A mask of the first n lanes (0 <= n <= 8), for the loads and stores of a
// block's last samples short of a square.
__attribute__((target("avx2"))) inline __m256i FirstLanes8(int n)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
