#pragma once
// Registers of float lanes for the loops that run voices side by side: one
// body over a lane type, compiled once per instruction set. Every operation
// is the one instruction of its name, the same float arithmetic on every set
// (no fused multiply-add: the engine builds with -ffp-contract=off), so a
// body gives the same bits on each.
//
// A body is a struct with an always_inline `template <class L> static Run`;
// RunOnSet (at the end) calls it on the active set's lane type, through an
// entry compiled for that set, so the body takes the entry's instruction set.
// The wider sets' operations are plain inline functions with their target,
// which GCC inlines once the body sits in a function of that target;
// always_inline on them would fail in the body's own instance, compiled for
// the baseline and never called.
#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "engine/InstructionSets.h"
#include "engine/VectorSquares.h"

// A lane body's own instance for a wider set, compiled for the baseline and
// never called, passes that set's registers by value, and GCC warns of their
// ABI: the bodies of a file sit between these.
#define ORVAN_LANE_BODIES_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wpsabi\"")
#define ORVAN_LANE_BODIES_END _Pragma("GCC diagnostic pop")

#define ORVAN_LANE_OP static __attribute__((always_inline)) inline
#define ORVAN_AVX2_OP static __attribute__((target("avx2"))) inline
#define ORVAN_AVX512_TARGET "avx512f,avx512dq,avx512vl"
#define ORVAN_AVX512_OP static __attribute__((target(ORVAN_AVX512_TARGET))) inline

// Four lanes in an SSE register: the x86-64 baseline, the reference path.
struct SseLanes {
    static constexpr InstructionSet kSet = InstructionSet::kBaseline;
    using F = __m128;
    static constexpr int kWidth = 4;

    ORVAN_LANE_OP F Zero() { return _mm_setzero_ps(); }
    ORVAN_LANE_OP F Load(const float* p) { return _mm_load_ps(p); }
    ORVAN_LANE_OP void Store(float* p, F v) { _mm_store_ps(p, v); }
    ORVAN_LANE_OP void StoreU(float* p, F v) { _mm_storeu_ps(p, v); }
    // The first n lanes (0 <= n <= 4) of v into p. Straight from the
    // register: lanes passed through memory cost a failed store forwarding.
    ORVAN_LANE_OP void StoreFirst(float* p, F v, int n)
    {
        if (n >= kWidth) {
            _mm_storeu_ps(p, v);
            return;
        }
        if (n >= 2)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
        if (n == 1)
            _mm_store_ss(p, v);
        else if (n == 3)
            _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
    }
    ORVAN_LANE_OP F Add(F a, F b) { return _mm_add_ps(a, b); }
    ORVAN_LANE_OP F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    ORVAN_LANE_OP F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    ORVAN_LANE_OP F Or(F a, F b) { return _mm_or_ps(a, b); }
    ORVAN_LANE_OP F And(F a, F b) { return _mm_and_ps(a, b); }
    // All ones where on, else zeros, in every lane.
    ORVAN_LANE_OP F Mask(bool on) { return _mm_castsi128_ps(_mm_set1_epi32(on ? -1 : 0)); }
    ORVAN_LANE_OP F GreaterEqual(F a, F b) { return _mm_cmpge_ps(a, b); }
    ORVAN_LANE_OP F Greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    ORVAN_LANE_OP F Less(F a, F b) { return _mm_cmplt_ps(a, b); }
    // mask ? a : b, lane by lane, for masks of all ones or all zeros.
    ORVAN_LANE_OP F Select(F mask, F a, F b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    // One bit per lane, set where the lane's mask is.
    ORVAN_LANE_OP int Bits(F mask) { return _mm_movemask_ps(mask); }
    // Bits' way back: all ones in lane k where bit k of bits is set.
    ORVAN_LANE_OP F FromBits(int bits)
    {
        const __m128i lane = _mm_setr_epi32(1, 2, 4, 8);
        return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lane), lane));
    }
    // Row k, lane j comes out as row j, lane k.
    ORVAN_LANE_OP void Transpose(F (&r)[kWidth]) { _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); }

    ORVAN_LANE_OP F Set(float a) { return _mm_set1_ps(a); }
    // Zeros, then a and b in the last two lanes.
    ORVAN_LANE_OP F LastTwo(float a, float b) { return _mm_setr_ps(0.0f, 0.0f, a, b); }
    ORVAN_LANE_OP F LoadU(const float* p) { return _mm_loadu_ps(p); }
    // values[at[k]] in lane k.
    ORVAN_LANE_OP F Pick(const float* values, const int32_t* at)
    {
        return _mm_setr_ps(values[at[0]], values[at[1]], values[at[2]], values[at[3]]);
    }
    // The first n floats at p (0 < n <= 4), zeros after them, read no
    // further than p[n - 1].
    ORVAN_LANE_OP F LoadFirst(const float* p, int n)
    {
        if (n >= kWidth)
            return _mm_loadu_ps(p);
        if (n <= 0)
            return _mm_setzero_ps();
        if (n == 1)
            return _mm_load_ss(p);
        const __m128 two = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        return n == 2 ? two : _mm_movelh_ps(two, _mm_load_ss(p + 2));
    }
    // A register's worth from p on, or (kPart) only the first `left`.
    template <bool kPart>
    ORVAN_LANE_OP F LoadPart(const float* p, int left)
    {
        return kPart ? LoadFirst(p, left) : LoadU(p);
    }
    // A register's worth from p on, or the first `left` when fewer (left > 0).
    ORVAN_LANE_OP F LoadUpTo(const float* p, int left) { return left >= kWidth ? LoadU(p) : LoadFirst(p, left); }
    // With x the samples k .. k + 3 and previous the four before them: the
    // samples one behind x (k - 1 .. k + 2) and two behind (k - 2 .. k + 1).
    ORVAN_LANE_OP void Behind(F previous, F x, F& back1, F& back2)
    {
        back2 = _mm_shuffle_ps(previous, x, _MM_SHUFFLE(1, 0, 3, 2));
        back1 = _mm_shuffle_ps(back2, x, _MM_SHUFFLE(2, 1, 2, 1));
    }
    // a0 b0 a1 b1 ... into the eight floats at p.
    ORVAN_LANE_OP void StoreUZipped(float* p, F a, F b)
    {
        _mm_storeu_ps(p, _mm_unpacklo_ps(a, b));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(a, b));
    }

    // 32-bit integer lanes, wrapping.
    using I = __m128i;
    ORVAN_LANE_OP I SetI(uint32_t a) { return _mm_set1_epi32(static_cast<int32_t>(a)); }
    ORVAN_LANE_OP I LoadIU(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    ORVAN_LANE_OP I AddI(I a, I b) { return _mm_add_epi32(a, b); }
    // The low halves of each lane of a times b (SSE2 multiplies two lanes at a time).
    ORVAN_LANE_OP I MulLowI(I a, uint32_t b)
    {
        const __m128i factor = SetI(b);
        const __m128i even = _mm_mul_epu32(a, factor);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), factor);
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    ORVAN_LANE_OP F ToFloat(I a) { return _mm_cvtepi32_ps(a); }
    // Toward zero, as a cast to int does.
    ORVAN_LANE_OP I Truncate(F a) { return _mm_cvttps_epi32(a); }
    ORVAN_LANE_OP void StoreI(int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    ORVAN_LANE_OP F Xor(F a, F b) { return _mm_xor_ps(a, b); }
    // |a|: the sign bit cleared.
    ORVAN_LANE_OP F Abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    ORVAN_LANE_OP F LessEqual(F a, F b) { return _mm_cmple_ps(a, b); }
    ORVAN_LANE_OP I AndI(I a, I b) { return _mm_and_si128(a, b); }
    ORVAN_LANE_OP I OrI(I a, I b) { return _mm_or_si128(a, b); }
    // The same bits, as floats.
    ORVAN_LANE_OP F AsFloat(I a) { return _mm_castsi128_ps(a); }
    ORVAN_LANE_OP F Div(F a, F b) { return _mm_div_ps(a, b); }
    // The negated compares: true also where either is NaN.
    ORVAN_LANE_OP F NotGreater(F a, F b) { return _mm_cmpngt_ps(a, b); }
    ORVAN_LANE_OP F NotGreaterEqual(F a, F b) { return _mm_cmpnge_ps(a, b); }
    ORVAN_LANE_OP F NotEqual(F a, F b) { return _mm_cmpneq_ps(a, b); }
    // Signed.
    ORVAN_LANE_OP I GreaterI(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    // ~a & b.
    ORVAN_LANE_OP I AndNotI(I a, I b) { return _mm_andnot_si128(a, b); }
    // The same bits, as integers.
    ORVAN_LANE_OP I AsInt(F a) { return _mm_castps_si128(a); }
    // The larger of each lane, signed (SSE2 has no such instruction).
    ORVAN_LANE_OP I MaxI(I a, I b)
    {
        const __m128i greater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
    }
    // Whether every bit of a is clear.
    ORVAN_LANE_OP bool NoneSet(I a) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF; }

    // Choices held across a loop, as the set holds them best: here and on
    // AVX2 a register of all-bits lanes, on AVX-512 a mask register.
    using M = F;
    // From lanes of 0 or -1.
    ORVAN_LANE_OP M LoadM(const int32_t* p) { return _mm_load_ps(reinterpret_cast<const float*>(p)); }
    ORVAN_LANE_OP M LessM(F a, F b) { return Less(a, b); }
    // mask ? a : b, lane by lane.
    ORVAN_LANE_OP F SelectM(M mask, F a, F b) { return Select(mask, a, b); }
    // Where the mask is set x, else zero.
    ORVAN_LANE_OP F KeepM(M mask, F x) { return And(mask, x); }
    // Where bit kBit of the lane's index is set (only the rows a permute
    // picks among ask: none on this set).
    template <int kBit>
    ORVAN_LANE_OP M BitM(I index)
    {
        const I bit = SetI(1u << kBit);
        return _mm_castsi128_ps(_mm_cmpeq_epi32(AndI(index, bit), bit));
    }
    // Lane k: row[index_k mod kPermuteSpan], for tables below that size.
    // Without a permute of its own the baseline reads each lane's entry, so a
    // whole table is one row.
    static constexpr int kPermuteSpan = 64;
    ORVAN_LANE_OP F Permute(const float* row, I index) { return Gather(row, index); }
    // table[index_k] in lane k.
    ORVAN_LANE_OP F Gather(const float* table, I index)
    {
        alignas(16) int32_t at[kWidth];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
        return Pick(table, at);
    }
};

// Eight lanes in an AVX2 register.
struct Avx2Lanes {
    static constexpr InstructionSet kSet = InstructionSet::kAvx2;
    using F = __m256;
    static constexpr int kWidth = 8;

    ORVAN_AVX2_OP F Zero() { return _mm256_setzero_ps(); }
    ORVAN_AVX2_OP F Load(const float* p) { return _mm256_load_ps(p); }
    ORVAN_AVX2_OP void Store(float* p, F v) { _mm256_store_ps(p, v); }
    ORVAN_AVX2_OP void StoreU(float* p, F v) { _mm256_storeu_ps(p, v); }
    ORVAN_AVX2_OP void StoreFirst(float* p, F v, int n) { _mm256_maskstore_ps(p, FirstLanes8(n), v); }
    ORVAN_AVX2_OP F Add(F a, F b) { return _mm256_add_ps(a, b); }
    ORVAN_AVX2_OP F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    ORVAN_AVX2_OP F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    ORVAN_AVX2_OP F Or(F a, F b) { return _mm256_or_ps(a, b); }
    ORVAN_AVX2_OP F And(F a, F b) { return _mm256_and_ps(a, b); }
    ORVAN_AVX2_OP F Mask(bool on) { return _mm256_castsi256_ps(_mm256_set1_epi32(on ? -1 : 0)); }
    ORVAN_AVX2_OP F GreaterEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    ORVAN_AVX2_OP F Greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    ORVAN_AVX2_OP F Less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    ORVAN_AVX2_OP F Select(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
    ORVAN_AVX2_OP int Bits(F mask) { return _mm256_movemask_ps(mask); }
    ORVAN_AVX2_OP F FromBits(int bits)
    {
        const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), lane), lane));
    }
    ORVAN_AVX2_OP void Transpose(F (&r)[kWidth]) { TransposeSquare8(r); }

    ORVAN_AVX2_OP F Set(float a) { return _mm256_set1_ps(a); }
    ORVAN_AVX2_OP F LastTwo(float a, float b) { return _mm256_setr_ps(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, a, b); }
    ORVAN_AVX2_OP F LoadU(const float* p) { return _mm256_loadu_ps(p); }
    ORVAN_AVX2_OP F Pick(const float* values, const int32_t* at)
    {
        return _mm256_i32gather_ps(values, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), 4);
    }
    ORVAN_AVX2_OP F LoadFirst(const float* p, int n) { return _mm256_maskload_ps(p, FirstLanes8(n)); }
    template <bool kPart>
    ORVAN_AVX2_OP F LoadPart(const float* p, int left)
    {
        return kPart ? LoadFirst(p, left) : LoadU(p);
    }
    ORVAN_AVX2_OP F LoadUpTo(const float* p, int left) { return left >= kWidth ? LoadU(p) : LoadFirst(p, left); }
    ORVAN_AVX2_OP void Behind(F previous, F x, F& back1, F& back2)
    {
        // Samples k - 4 .. k + 3, then shifted within each half.
        const __m256 middle = _mm256_permute2f128_ps(previous, x, 0x21);
        back1 = _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(x), _mm256_castps_si256(middle), 12));
        back2 = _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(x), _mm256_castps_si256(middle), 8));
    }
    ORVAN_AVX2_OP void StoreUZipped(float* p, F a, F b)
    {
        const __m256 low = _mm256_unpacklo_ps(a, b);   // lanes 0, 1 and 4, 5
        const __m256 high = _mm256_unpackhi_ps(a, b);  // lanes 2, 3 and 6, 7
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }

    using I = __m256i;
    ORVAN_AVX2_OP I SetI(uint32_t a) { return _mm256_set1_epi32(static_cast<int32_t>(a)); }
    ORVAN_AVX2_OP I LoadIU(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    ORVAN_AVX2_OP I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
    ORVAN_AVX2_OP I MulLowI(I a, uint32_t b) { return _mm256_mullo_epi32(a, SetI(b)); }
    ORVAN_AVX2_OP F ToFloat(I a) { return _mm256_cvtepi32_ps(a); }
    ORVAN_AVX2_OP I Truncate(F a) { return _mm256_cvttps_epi32(a); }
    ORVAN_AVX2_OP void StoreI(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    ORVAN_AVX2_OP F Xor(F a, F b) { return _mm256_xor_ps(a, b); }
    ORVAN_AVX2_OP F Abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    ORVAN_AVX2_OP F LessEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    ORVAN_AVX2_OP I AndI(I a, I b) { return _mm256_and_si256(a, b); }
    ORVAN_AVX2_OP I OrI(I a, I b) { return _mm256_or_si256(a, b); }
    ORVAN_AVX2_OP F AsFloat(I a) { return _mm256_castsi256_ps(a); }
    ORVAN_AVX2_OP F Div(F a, F b) { return _mm256_div_ps(a, b); }
    ORVAN_AVX2_OP F NotGreater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NGT_UQ); }
    ORVAN_AVX2_OP F NotGreaterEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NGE_UQ); }
    ORVAN_AVX2_OP F NotEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    ORVAN_AVX2_OP I GreaterI(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    ORVAN_AVX2_OP I AndNotI(I a, I b) { return _mm256_andnot_si256(a, b); }
    ORVAN_AVX2_OP I AsInt(F a) { return _mm256_castps_si256(a); }
    ORVAN_AVX2_OP I MaxI(I a, I b) { return _mm256_max_epi32(a, b); }
    ORVAN_AVX2_OP bool NoneSet(I a) { return _mm256_testz_si256(a, a); }

    using M = F;
    ORVAN_AVX2_OP M LoadM(const int32_t* p) { return _mm256_load_ps(reinterpret_cast<const float*>(p)); }
    ORVAN_AVX2_OP M LessM(F a, F b) { return Less(a, b); }
    // Reads the sign bits alone, as Select does.
    ORVAN_AVX2_OP F SelectM(M mask, F a, F b) { return Select(mask, a, b); }
    ORVAN_AVX2_OP F KeepM(M mask, F x) { return And(mask, x); }
    // Only the sign bits set: SelectM reads no others.
    template <int kBit>
    ORVAN_AVX2_OP M BitM(I index)
    {
        return _mm256_castsi256_ps(_mm256_slli_epi32(index, 31 - kBit));
    }
    static constexpr int kPermuteSpan = 8;
    ORVAN_AVX2_OP F Permute(const float* row, I index) { return _mm256_permutevar8x32_ps(_mm256_loadu_ps(row), index); }
    ORVAN_AVX2_OP F Gather(const float* table, I index) { return _mm256_i32gather_ps(table, index, 4); }
};

// AVX2's eight lanes, with AVX-512's mask registers and two-register
// permutes: sixteen lanes would halve the voices side by side in the loops
// that chain their samples (and lower the clock on some processors).
struct Avx512Lanes : Avx2Lanes {
    static constexpr InstructionSet kSet = InstructionSet::kAvx512;
    using M = __mmask8;
    ORVAN_AVX512_OP M LoadM(const int32_t* p)
    {
        return _mm256_movepi32_mask(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)));
    }
    ORVAN_AVX512_OP M LessM(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    ORVAN_AVX512_OP F SelectM(M mask, F a, F b) { return _mm256_mask_blend_ps(mask, b, a); }
    ORVAN_AVX512_OP F KeepM(M mask, F x) { return _mm256_maskz_mov_ps(mask, x); }
    template <int kBit>
    ORVAN_AVX512_OP M BitM(I index)
    {
        return _mm256_test_epi32_mask(index, _mm256_set1_epi32(1 << kBit));
    }
    static constexpr int kPermuteSpan = 16;
    ORVAN_AVX512_OP F Permute(const float* row, I index)
    {
        return _mm256_permutex2var_ps(_mm256_loadu_ps(row), index, _mm256_loadu_ps(row + 8));
    }
};

// Doubles side by side, for recursions kept in double precision, read from
// and written to floats: one voice a lane.
struct SseDoubles {
    static constexpr InstructionSet kSet = InstructionSet::kBaseline;
    using D = __m128d;
    static constexpr int kWidth = 2;

    ORVAN_LANE_OP D Set(double a) { return _mm_set1_pd(a); }
    ORVAN_LANE_OP D Add(D a, D b) { return _mm_add_pd(a, b); }
    ORVAN_LANE_OP D Sub(D a, D b) { return _mm_sub_pd(a, b); }
    ORVAN_LANE_OP D Mul(D a, D b) { return _mm_mul_pd(a, b); }
    ORVAN_LANE_OP void Store(double* p, D v) { _mm_storeu_pd(p, v); }
    // values[at[j]] in lane j.
    ORVAN_LANE_OP D Pick(const double* values, const int* at) { return _mm_setr_pd(values[at[0]], values[at[1]]); }
    // Sample k of the voices' signals p[0], p[1], one a lane.
    ORVAN_LANE_OP D LoadColumn(float* const* p, int k)
    {
        return _mm_cvtps_pd(_mm_setr_ps(p[0][k], p[1][k], 0.0f, 0.0f));
    }
    // v rounded to floats into sample k of the first `live` voices.
    ORVAN_LANE_OP void StoreColumn(float* const* p, int k, D v, int live)
    {
        alignas(16) float y[4];
        _mm_store_ps(y, _mm_cvtpd_ps(v));
        for (int j = 0; j < kWidth && j < live; ++j)
            p[j][k] = y[j];
    }
    // Samples k .. k + 1 of the voices, turned: r[i] holds sample k + i of each.
    ORVAN_LANE_OP void LoadSquare(float* const* p, int k, D (&r)[kWidth])
    {
        const __m128 a = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p[0] + k)));
        const __m128 b = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p[1] + k)));
        const __m128 both = _mm_unpacklo_ps(a, b);  // p0[k], p1[k], p0[k + 1], p1[k + 1]
        r[0] = _mm_cvtps_pd(both);
        r[1] = _mm_cvtps_pd(_mm_movehl_ps(both, both));
    }
    // LoadSquare's way back, rounded to floats, for the first `live` voices.
    ORVAN_LANE_OP void StoreSquare(float* const* p, int k, const D (&r)[kWidth], int live)
    {
        const __m128 both = _mm_unpacklo_ps(_mm_cvtpd_ps(r[0]), _mm_cvtpd_ps(r[1]));  // p0's two, then p1's
        if (live > 0)
            _mm_storel_pi(reinterpret_cast<__m64*>(p[0] + k), both);
        if (live > 1)
            _mm_storeh_pi(reinterpret_cast<__m64*>(p[1] + k), both);
    }
};

struct Avx2Doubles {
    static constexpr InstructionSet kSet = InstructionSet::kAvx2;
    using D = __m256d;
    static constexpr int kWidth = 4;

    ORVAN_AVX2_OP D Set(double a) { return _mm256_set1_pd(a); }
    ORVAN_AVX2_OP D Add(D a, D b) { return _mm256_add_pd(a, b); }
    ORVAN_AVX2_OP D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
    ORVAN_AVX2_OP D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
    ORVAN_AVX2_OP void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
    ORVAN_AVX2_OP D Pick(const double* values, const int* at)
    {
        return _mm256_setr_pd(values[at[0]], values[at[1]], values[at[2]], values[at[3]]);
    }
    ORVAN_AVX2_OP D LoadColumn(float* const* p, int k)
    {
        return _mm256_cvtps_pd(_mm_setr_ps(p[0][k], p[1][k], p[2][k], p[3][k]));
    }
    ORVAN_AVX2_OP void StoreColumn(float* const* p, int k, D v, int live)
    {
        alignas(16) float y[4];
        _mm_store_ps(y, _mm256_cvtpd_ps(v));
        for (int j = 0; j < kWidth && j < live; ++j)
            p[j][k] = y[j];
    }
    ORVAN_AVX2_OP void LoadSquare(float* const* p, int k, D (&r)[kWidth])
    {
        __m128 f[4];
        for (int j = 0; j < 4; ++j)
            f[j] = _mm_loadu_ps(p[j] + k);
        _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
        for (int i = 0; i < 4; ++i)
            r[i] = _mm256_cvtps_pd(f[i]);
    }
    ORVAN_AVX2_OP void StoreSquare(float* const* p, int k, const D (&r)[kWidth], int live)
    {
        __m128 f[4];
        for (int i = 0; i < 4; ++i)
            f[i] = _mm256_cvtpd_ps(r[i]);
        _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
        for (int j = 0; j < 4 && j < live; ++j)
            _mm_storeu_ps(p[j] + k, f[j]);
    }
};

struct Avx512Doubles : Avx2Doubles {
    static constexpr InstructionSet kSet = InstructionSet::kAvx512;
};

// The lane types of a kind, one for each set.
template <class Baseline, class Avx2, class Avx512>
struct LaneFamily {
    template <InstructionSet kSet>
    using On = std::conditional_t<kSet == InstructionSet::kAvx512, Avx512,
                                  std::conditional_t<kSet == InstructionSet::kAvx2, Avx2, Baseline>>;
};
using FloatLanes = LaneFamily<SseLanes, Avx2Lanes, Avx512Lanes>;
using DoubleLanes = LaneFamily<SseDoubles, Avx2Doubles, Avx512Doubles>;

// A body whose baseline entry is a call of its own, as the wider sets' are:
// for the large bodies, which inlined would burden their caller's every call
// with their frame.
template <class Body>
struct Apart : Body {
    static constexpr bool kApart = true;
};

namespace lanes_detail {

template <class Body, class = void>
struct RunsApart : std::false_type {
};
template <class Body>
struct RunsApart<Body, std::void_t<decltype(Body::kApart)>> : std::bool_constant<Body::kApart> {
};

// The entries, one for each set's target. The arguments come by value: the
// body's copies stay in registers, out of reach of its stores.
template <class L, class Body, class... Args>
__attribute__((always_inline)) inline auto Baseline(Args... args)
{
    return Body::template Run<L>(args...);
}
template <class L, class Body, class... Args>
__attribute__((noinline)) auto BaselineApart(Args... args)
{
    return Body::template Run<L>(args...);
}
template <class L, class Body, class... Args>
__attribute__((target("avx2"))) auto Avx2(Args... args)
{
    return Body::template Run<L>(args...);
}
template <class L, class Body, class... Args>
__attribute__((target(ORVAN_AVX512_TARGET))) auto Avx512(Args... args)
{
    return Body::template Run<L>(args...);
}

}  // namespace lanes_detail

// Body::Run<L>(args...) compiled for L's set. The baseline's body goes inline
// where it is called (the caller is compiled for the baseline too) unless the
// body is Apart; the wider sets' is a call.
template <class L, class Body, class... Args>
__attribute__((always_inline)) inline auto RunOn(Args... args)
{
    if constexpr (L::kSet == InstructionSet::kAvx512)
        return lanes_detail::Avx512<L, Body>(args...);
    else if constexpr (L::kSet == InstructionSet::kAvx2)
        return lanes_detail::Avx2<L, Body>(args...);
    else if constexpr (lanes_detail::RunsApart<Body>::value)
        return lanes_detail::BaselineApart<L, Body>(args...);
    else
        return lanes_detail::Baseline<L, Body>(args...);
}

// The body on the lanes of the family for `set` (ActiveInstructionSet(),
// read once for a pass or kept by the module that runs it).
template <class Body, class Family = FloatLanes, class... Args>
__attribute__((always_inline)) inline auto RunOnSet(InstructionSet set, Args... args)
{
    switch (set) {
    case InstructionSet::kAvx512:
        return RunOn<typename Family::template On<InstructionSet::kAvx512>, Body>(args...);
    case InstructionSet::kAvx2:
        return RunOn<typename Family::template On<InstructionSet::kAvx2>, Body>(args...);
    case InstructionSet::kBaseline:
        break;
    }
    return RunOn<typename Family::template On<InstructionSet::kBaseline>, Body>(args...);
}

// The body's entry for L's set as a function pointer, for the tables that
// pick a body once for many calls.
template <class L, class Body, class... Args>
constexpr auto EntryOn()
{
    if constexpr (L::kSet == InstructionSet::kAvx512)
        return &lanes_detail::Avx512<L, Body, Args...>;
    else if constexpr (L::kSet == InstructionSet::kAvx2)
        return &lanes_detail::Avx2<L, Body, Args...>;
    else
        return &lanes_detail::BaselineApart<L, Body, Args...>;
}

#undef ORVAN_LANE_OP
#undef ORVAN_AVX2_OP
#undef ORVAN_AVX512_OP
