// What the baseline lanes build out of several SSE2 instructions: the
// partial loads and stores (the first n values and no more, zeros after
// them), the signed maximum and the picks by index. Each load reads from a
// heap block of exactly n values, so a read past the end shows under
// AddressSanitizer; each store lands in front of guard values that must stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/OscLanes.h"

namespace {

template <typename T, int kLanes, typename V>
void Spill(V v, T (&out)[kLanes])
{
    static_assert(sizeof(V) == sizeof(out), "one value a lane");
    std::memcpy(out, &v, sizeof(out));
}

constexpr float kGuard = -7.5f;

TEST(BaselineLanes, TheFirstNOfEveryKindComeAndGoWithZerosAfter)
{
    for (int n = 0; n <= SseLanes::kWidth; ++n) {
        SCOPED_TRACE(n);
        const std::unique_ptr<float[]> floats(new float[static_cast<size_t>(n > 0 ? n : 1)]);
        const std::unique_ptr<double[]> doubles(new double[static_cast<size_t>(n > 0 ? n : 1)]);
        const std::unique_ptr<int64_t[]> words(new int64_t[static_cast<size_t>(n > 0 ? n : 1)]);
        for (int j = 0; j < n; ++j) {
            floats[j] = 1.25f + static_cast<float>(j);
            doubles[j] = 0.1 + j;                         // rounds when it becomes a float
            words[j] = (int64_t{1} << 40) * (j + 1) + j;  // the high half matters
        }

        float loaded[4];
        Spill(SseLanes::LoadFirst(floats.get(), n), loaded);
        float rounded[4];
        Spill(OscSseLanes::LoadFirstRounded(doubles.get(), n), rounded);
        const OscSseLanes::Q q = OscSseLanes::LoadFirstQ(words.get(), n);
        int64_t quads[4];
        std::memcpy(quads, &q.lo, sizeof(q.lo));
        std::memcpy(quads + 2, &q.hi, sizeof(q.hi));
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(loaded[j], j < n ? floats[j] : 0.0f) << j;
            EXPECT_EQ(rounded[j], j < n ? static_cast<float>(doubles[j]) : 0.0f) << j;
            EXPECT_EQ(quads[j], j < n ? words[j] : 0) << j;
        }

        float stored[4 + 1];
        int64_t storedWords[4 + 1];
        for (int j = 0; j < 5; ++j) {
            stored[j] = kGuard;
            storedWords[j] = -3;
        }
        SseLanes::StoreFirst(stored, _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f), n);
        OscSseLanes::StoreFirstQ(storedWords, OscSseLanes::RampQ(int64_t{1} << 33, 5), n);
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(stored[j], j < n ? static_cast<float>(j + 1) : kGuard) << j;
            EXPECT_EQ(storedWords[j], j < n ? (int64_t{1} << 33) + 5 * j : -3) << j;
        }
    }
}

TEST(BaselineLanes, TheSignedMaximumAndThePicksAreTheScalarOnes)
{
    const int32_t a[] = {INT32_MIN, -1, 0, INT32_MAX, 5, -7, INT32_MIN + 1, 1 << 30};
    const int32_t b[] = {INT32_MAX, 0, -1, INT32_MIN, -5, -6, INT32_MIN, -(1 << 30)};
    for (int half = 0; half < 2; ++half) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * half));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * half));
        int32_t most[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(most), SseLanes::MaxI(x, y));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(most[k], std::max(a[4 * half + k], b[4 * half + k])) << k;
    }

    const float table[] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
    const int32_t at[] = {5, 0, 3, 3};
    float picked[4], gathered[4];
    Spill(SseLanes::Pick(table, at), picked);
    Spill(SseLanes::Gather(table, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))), gathered);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(picked[k], table[at[k]]) << k;
        EXPECT_EQ(gathered[k], table[at[k]]) << k;
    }
}

}  // namespace
