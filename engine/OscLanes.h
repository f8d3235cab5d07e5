/*
 * Gives a lane body written once as a template over L the wider-than-float operations it needs, in
 * 128-bit and 256-bit forms. RunOnSet picks one lane type from the family, and the body then steps
 * by L::kWidth and ends on the partial forms that take a count of leftover lanes. Doubles and
 * 64-bit integers need twice the room of a float lane, so a float register's worth of them is
 * handled as a low and a high half and joined in lane order. StoreLanes and AddLanes sit on top
 * and let one body serve both full and partial steps, as the edge taps and the rewind do. The
 * operations hold no state; they touch only their arguments and the memory pointed to.
 */
#pragma once
// The oscillator bank's lane operations on top of engine/Lanes.h: doubles
// rounded into float lanes, 64-bit edge distances beside them, the sine
// table's four-point reads and the noise chains' double lanes. Same rule as
// there: each operation does the same arithmetic on every set, so a body over
// OscSseLanes (the baseline), OscAvx2Lanes and OscAvx512Lanes gives the same
// bits. The bodies run through RunOnSet<Body, OscLanes>.
#include <immintrin.h>

#include <cstdint>

#include "engine/Lanes.h"

// These need nothing beyond the baseline, so they can be forced inline into a body for whichever
// set.
#define ORVAN_OSC_SSE_OP static __attribute__((always_inline)) inline
// The target attribute lets AVX2 intrinsics compile even where the rest of the build is baseline,
// so such a function may run only on a CPU that has them. Inlining is not forced, because forcing
// it into a caller without that target is a compile error.
#define ORVAN_OSC_AVX2_OP static __attribute__((target("avx2"))) inline

// Four floats a register. The steps stay within SSE2, which has no floor, blend, masked load or
// unsigned 32-bit compare, so those are built from simpler instructions.
struct OscSseLanes : SseLanes {
    // float((double(x) - sub) * mul) in each lane: the product rounds once, in double.
    ORVAN_OSC_SSE_OP F SubMulInDouble(F x, double sub, double mul)
    {
        // With x = 0.25, sub = 1 and mul = 2 a lane gives -1.5. The widening takes only the low
        // two floats of a register, so movehl first brings lanes 2 and 3 down for the high half.
        const __m128d s = _mm_set1_pd(sub);
        const __m128d m = _mm_set1_pd(mul);
        const __m128d lo = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(x), s), m);
        const __m128d hi = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), s), m);
        return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    }
    // kWidth doubles at p, each rounded to a float.
    ORVAN_OSC_SSE_OP F LoadRounded(const double* p)
    {
        return _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(p)), _mm_cvtpd_ps(_mm_loadu_pd(p + 2)));
    }
    // The first n of them (0 < n < kWidth), zeros after.
    ORVAN_OSC_SSE_OP F LoadFirstRounded(const double* p, int n)
    {
        // Reads stop at p + n, so a tail at the end of an array is not overrun. For n = 3 the low
        // half loads p[0] and p[1], and the high half loads p[2] alone with a zero above it.
        const __m128d lo = n >= 2 ? _mm_loadu_pd(p) : n == 1 ? _mm_load_sd(p) : _mm_setzero_pd();
        const __m128d hi = n >= 4 ? _mm_loadu_pd(p + 2) : n == 3 ? _mm_load_sd(p + 2) : _mm_setzero_pd();
        return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    }

    // kWidth 64-bit integers, beside the float lanes.
    struct Q {
        // lo holds lanes 0 and 1, hi lanes 2 and 3, matching the order of the float lanes beside
        // them.
        __m128i lo, hi;
    };
    ORVAN_OSC_SSE_OP Q SetQ(int64_t a) { return Q{_mm_set1_epi64x(a), _mm_set1_epi64x(a)}; }
    // first, first + step, first + 2 step, ...
    ORVAN_OSC_SSE_OP Q RampQ(int64_t first, int64_t step)
    {
        // The intrinsic takes its high element first, hence the swapped look: first = 10 and step
        // = 4 give 10, 14 in lo and 18, 22 in hi.
        return Q{_mm_set_epi64x(first + step, first), _mm_set_epi64x(first + 3 * step, first + 2 * step)};
    }
    ORVAN_OSC_SSE_OP Q AddQ(Q a, Q b) { return Q{_mm_add_epi64(a.lo, b.lo), _mm_add_epi64(a.hi, b.hi)}; }
    ORVAN_OSC_SSE_OP Q LoadQU(const int64_t* p)
    {
        return Q{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2))};
    }
    ORVAN_OSC_SSE_OP Q LoadFirstQ(const int64_t* p, int n)
    {
        const __m128i* q = reinterpret_cast<const __m128i*>(p);
        // The one-element load reads eight bytes and zeroes the upper half, so lanes from n on are
        // 0 and memory past p + n is not read.
        const __m128i lo = n >= 2 ? _mm_loadu_si128(q) : n == 1 ? _mm_loadl_epi64(q) : _mm_setzero_si128();
        const __m128i hi = n >= 4 ? _mm_loadu_si128(q + 1) : n == 3 ? _mm_loadl_epi64(q + 1) : _mm_setzero_si128();
        return Q{lo, hi};
    }
    ORVAN_OSC_SSE_OP void StoreQU(int64_t* p, Q v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2), v.hi);
    }
    ORVAN_OSC_SSE_OP void StoreFirstQ(int64_t* p, Q v, int n)
    {
        __m128i* q = reinterpret_cast<__m128i*>(p);
        // Elements from n on keep what they held; a full store here would overwrite the neighbours
        // of a short tail.
        if (n >= 2)
            _mm_storeu_si128(q, v.lo);
        else if (n == 1)
            _mm_storel_epi64(q, v.lo);
        if (n >= 4)
            _mm_storeu_si128(q + 1, v.hi);
        else if (n == 3)
            _mm_storel_epi64(q + 1, v.hi);
    }

    // Phases in (-1, 2^31): each truncated toward zero, and the fraction past
    // the floor of those not below 0 (the floor is then the truncation).
    ORVAN_OSC_SSE_OP I TruncateDoubles(const double* p)
    {
        // Each conversion leaves its two integers in the low 64 bits, and the unpack joins those
        // halves in order. -0.25 becomes 0 and 3.75 becomes 3, so a phase just below 0 can't be
        // told from one in [0, 1) by this result alone.
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_loadu_pd(p)), _mm_cvttpd_epi32(_mm_loadu_pd(p + 2)));
    }
    ORVAN_OSC_SSE_OP F FractionsOfPositive(const double* p)
    {
        // Subtracting the truncation equals subtracting the floor only from 0 up: -0.25 stays
        // -0.25 here but gives 0.75 in the AVX2 form, so lanes below 0 must not be used. The
        // difference is taken in double and then rounded, so a fraction very close to 1 can come
        // out as exactly 1.0f.
        const __m128d p0 = _mm_loadu_pd(p);
        const __m128d p1 = _mm_loadu_pd(p + 2);
        const __m128d f0 = _mm_sub_pd(p0, _mm_cvtepi32_pd(_mm_cvttpd_epi32(p0)));
        const __m128d f1 = _mm_sub_pd(p1, _mm_cvtepi32_pd(_mm_cvttpd_epi32(p1)));
        return _mm_movelh_ps(_mm_cvtpd_ps(f0), _mm_cvtpd_ps(f1));
    }
    // Every lane of a, taken unsigned, at most bound.
    ORVAN_OSC_SSE_OP bool AllAtMost(I a, uint32_t bound)
    {
        // Flipping the top bit turns unsigned order into signed order, which the compare needs. A
        // lane of -1 counts as 0xFFFFFFFF and so is above a small bound, which lets one test catch
        // both negative and too large indices.
        const __m128i flip = _mm_set1_epi32(INT32_MIN);
        const __m128i above = _mm_cmpgt_epi32(_mm_xor_si128(a, flip), _mm_xor_si128(SetI(bound), flip));
        return _mm_movemask_epi8(above) == 0;
    }
    // Lane k of y[j] takes table[at[k] + j].
    ORVAN_OSC_SSE_OP void LoadFours(const float* table, I at, F (&y)[4])
    {
        // The indices go through memory because there is no gather here. One unaligned load per
        // lane fetches its four neighbours, and the transpose turns those rows into columns: at[0]
        // = 5 puts table[5] in lane 0 of y[0] and table[8] in lane 0 of y[3]. The table must be
        // readable up to at[k] + 3.
        alignas(16) int32_t i[kWidth];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), at);
        for (int k = 0; k < kWidth; ++k)
            y[k] = _mm_loadu_ps(table + i[k]);
        _MM_TRANSPOSE4_PS(y[0], y[1], y[2], y[3]);
    }

    // Doubles, half as many a register as floats: one noise chain a lane.
    using D = __m128d;
    static constexpr int kDoubles = 2;
    ORVAN_OSC_SSE_OP D SetD(double a) { return _mm_set1_pd(a); }
    ORVAN_OSC_SSE_OP D LoadDU(const double* p) { return _mm_loadu_pd(p); }
    ORVAN_OSC_SSE_OP void StoreDU(double* p, D v) { _mm_storeu_pd(p, v); }
    ORVAN_OSC_SSE_OP D SubD(D a, D b) { return _mm_sub_pd(a, b); }
    ORVAN_OSC_SSE_OP D MulD(D a, D b) { return _mm_mul_pd(a, b); }
    // Where a equals b, by, else a.
    ORVAN_OSC_SSE_OP D ReplaceEqualD(D a, D b, D by)
    {
        // The mask picks by where it is set and a elsewhere. A NaN compares unequal and passes
        // through, while 0.0 and -0.0 count as equal; the AVX2 compare treats both the same way.
        const __m128d equal = _mm_cmpeq_pd(a, b);
        return _mm_or_pd(_mm_and_pd(equal, by), _mm_andnot_pd(equal, a));
    }
    // Rounded to floats, in the first kDoubles lanes.
    ORVAN_OSC_SSE_OP __m128 RoundD(D a) { return _mm_cvtpd_ps(a); }
    // f[k] holds sample k of each lane's row: the four samples into each of
    // the kDoubles rows from p on, one row every stride floats.
    ORVAN_OSC_SSE_OP void StoreRowsOfFour(float* p, int stride, __m128 (&f)[4])
    {
        // Only the low two lanes of f[k] carry samples. The unpacks pair samples 0 and 1, then 2
        // and 3, with row 0 in the low half and row 1 in the high half, and the two moves join the
        // pairs into whole rows.
        const __m128 s01 = _mm_unpacklo_ps(f[0], f[1]);
        const __m128 s23 = _mm_unpacklo_ps(f[2], f[3]);
        _mm_storeu_ps(p, _mm_movelh_ps(s01, s23));
        _mm_storeu_ps(p + stride, _mm_movehl_ps(s23, s01));
    }
};

// Eight floats a register, with the same names and lane order as the SSE form, so a body can't
// tell the two apart except by kWidth and kDoubles.
struct OscAvx2Lanes : Avx2Lanes {
    ORVAN_OSC_AVX2_OP F SubMulInDouble(F x, double sub, double mul)
    {
        const __m256d s = _mm256_set1_pd(sub);
        const __m256d m = _mm256_set1_pd(mul);
        const __m256d lo = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), s), m);
        const __m256d hi = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), s), m);
        return _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
    }
    ORVAN_OSC_AVX2_OP F LoadRounded(const double* p)
    {
        return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_loadu_pd(p + 4)), _mm256_cvtpd_ps(_mm256_loadu_pd(p)));
    }
    ORVAN_OSC_AVX2_OP F LoadFirstRounded(const double* p, int n)
    {
        // Sign extension widens the 32-bit lane mask to 64-bit lanes with the top bit kept, which
        // is the bit the masked load tests. For n = 5 the low half loads four doubles and the high
        // half one; masked-off elements read as 0 and their memory is not accessed.
        const __m256i m32 = FirstLanes8(n);
        const __m256i lo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(m32));
        const __m256i hi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(m32, 1));
        return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_maskload_pd(p + 4, hi)),
                               _mm256_cvtpd_ps(_mm256_maskload_pd(p, lo)));
    }

    struct Q {
        __m256i lo, hi;
    };
    ORVAN_OSC_AVX2_OP Q SetQ(int64_t a) { return Q{_mm256_set1_epi64x(a), _mm256_set1_epi64x(a)}; }
    ORVAN_OSC_AVX2_OP Q RampQ(int64_t first, int64_t step)
    {
        const __m256i lo = _mm256_setr_epi64x(first, first + step, first + 2 * step, first + 3 * step);
        // The upper four continue the ramp: first = 10 and step = 4 give 10 to 22 in lo, then 16
        // more in each lane, 26 to 38, in hi.
        return Q{lo, _mm256_add_epi64(lo, _mm256_set1_epi64x(4 * step))};
    }
    ORVAN_OSC_AVX2_OP Q AddQ(Q a, Q b) { return Q{_mm256_add_epi64(a.lo, b.lo), _mm256_add_epi64(a.hi, b.hi)}; }
    ORVAN_OSC_AVX2_OP Q LoadQU(const int64_t* p)
    {
        return Q{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4))};
    }
    ORVAN_OSC_AVX2_OP Q LoadFirstQ(const int64_t* p, int n)
    {
        const __m256i m32 = FirstLanes8(n);
        // The intrinsic wants long long, which is a distinct type from int64_t on platforms where
        // that is long.
        const long long* q = reinterpret_cast<const long long*>(p);
        return Q{_mm256_maskload_epi64(q, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(m32))),
                 _mm256_maskload_epi64(q + 4, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(m32, 1)))};
    }
    ORVAN_OSC_AVX2_OP void StoreQU(int64_t* p, Q v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v.lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4), v.hi);
    }
    ORVAN_OSC_AVX2_OP void StoreFirstQ(int64_t* p, Q v, int n)
    {
        const __m256i m32 = FirstLanes8(n);
        long long* q = reinterpret_cast<long long*>(p);
        _mm256_maskstore_epi64(q, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(m32)), v.lo);
        _mm256_maskstore_epi64(q + 4, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(m32, 1)), v.hi);
    }

    ORVAN_OSC_AVX2_OP I TruncateDoubles(const double* p)
    {
        return _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_loadu_pd(p + 4)), _mm256_cvttpd_epi32(_mm256_loadu_pd(p)));
    }
    ORVAN_OSC_AVX2_OP F FractionsOfPositive(const double* p)
    {
        const __m256d p0 = _mm256_loadu_pd(p);
        const __m256d p1 = _mm256_loadu_pd(p + 4);
        return _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(p1, _mm256_floor_pd(p1))),
                               _mm256_cvtpd_ps(_mm256_sub_pd(p0, _mm256_floor_pd(p0))));
    }
    ORVAN_OSC_AVX2_OP bool AllAtMost(I a, uint32_t bound)
    {
        const __m256i b = SetI(bound);
        // The larger of a and the bound equals the bound exactly when a is not above it. All 32
        // byte bits set read as -1, so one lane above the bound fails the test.
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(a, b), b)) == -1;
    }
    ORVAN_OSC_AVX2_OP void LoadFours(const float* table, I at, F (&y)[4])
    {
        alignas(32) int32_t i[kWidth];
        _mm256_store_si256(reinterpret_cast<__m256i*>(i), at);
        // Lanes 0 to 3 go in the low halves and 4 to 7 in the high ones, because the unpacks below
        // work within each 128-bit half. Loading them this way leaves y in lane order without a
        // final cross-half permute.
        const __m256 r0 = _mm256_loadu2_m128(table + i[4], table + i[0]);
        const __m256 r1 = _mm256_loadu2_m128(table + i[5], table + i[1]);
        const __m256 r2 = _mm256_loadu2_m128(table + i[6], table + i[2]);
        const __m256 r3 = _mm256_loadu2_m128(table + i[7], table + i[3]);
        const __m256d lo01 = _mm256_castps_pd(_mm256_unpacklo_ps(r0, r1));
        const __m256d hi01 = _mm256_castps_pd(_mm256_unpackhi_ps(r0, r1));
        const __m256d lo23 = _mm256_castps_pd(_mm256_unpacklo_ps(r2, r3));
        const __m256d hi23 = _mm256_castps_pd(_mm256_unpackhi_ps(r2, r3));
        y[0] = _mm256_castpd_ps(_mm256_unpacklo_pd(lo01, lo23));
        y[1] = _mm256_castpd_ps(_mm256_unpackhi_pd(lo01, lo23));
        y[2] = _mm256_castpd_ps(_mm256_unpacklo_pd(hi01, hi23));
        y[3] = _mm256_castpd_ps(_mm256_unpackhi_pd(hi01, hi23));
    }

    using D = __m256d;
    static constexpr int kDoubles = 4;
    ORVAN_OSC_AVX2_OP D SetD(double a) { return _mm256_set1_pd(a); }
    ORVAN_OSC_AVX2_OP D LoadDU(const double* p) { return _mm256_loadu_pd(p); }
    ORVAN_OSC_AVX2_OP void StoreDU(double* p, D v) { _mm256_storeu_pd(p, v); }
    ORVAN_OSC_AVX2_OP D SubD(D a, D b) { return _mm256_sub_pd(a, b); }
    ORVAN_OSC_AVX2_OP D MulD(D a, D b) { return _mm256_mul_pd(a, b); }
    ORVAN_OSC_AVX2_OP D ReplaceEqualD(D a, D b, D by)
    {
        return _mm256_blendv_pd(a, by, _mm256_cmp_pd(a, b, _CMP_EQ_OQ));
    }
    ORVAN_OSC_AVX2_OP __m128 RoundD(D a) { return _mm256_cvtpd_ps(a); }
    ORVAN_OSC_AVX2_OP void StoreRowsOfFour(float* p, int stride, __m128 (&f)[4])
    {
        // Four rows of four make a full transpose, done in place, so f no longer holds its input
        // afterwards, unlike in the SSE form.
        _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
        for (int k = 0; k < 4; ++k)
            _mm_storeu_ps(p + k * stride, f[k]);
    }
};

// The AVX2 operations in a body compiled for AVX-512.
struct OscAvx512Lanes : OscAvx2Lanes {
    // Only this tag is added; widths and operations are inherited, so a body takes eight floats a
    // step here too.
    static constexpr InstructionSet kSet = InstructionSet::kAvx512;
};

using OscLanes = LaneFamily<OscSseLanes, OscAvx2Lanes, OscAvx512Lanes>;

ORVAN_LANE_BODIES_BEGIN
// A register's worth of lanes into p on, or (kPart) only the first `left`.
template <class L, bool kPart>
__attribute__((always_inline)) inline void StoreLanes(float* p, const typename L::F& v, int left)
{
    // kPart is a compile-time constant, so the choice costs nothing in the loop, and left is
    // ignored for a full register.
    if (kPart)
        L::StoreFirst(p, v, left);
    else
        L::StoreU(p, v);
}

template <class L, bool kPart>
__attribute__((always_inline)) inline void AddLanes(float* p, const typename L::F& v, int left)
{
    // Load and store cover the same lanes, so with left = 3 slots 3 and up are not changed. Adding
    // to what is there lets the taps of overlapping edges sum in the rings.
    StoreLanes<L, kPart>(p, L::Add(L::template LoadPart<kPart>(p, left), v), left);
}

ORVAN_LANE_BODIES_END

#undef ORVAN_OSC_SSE_OP
#undef ORVAN_OSC_AVX2_OP
