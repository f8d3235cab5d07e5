/*
 * Checks the map scaler and the duplicate finder against small inputs whose answers can be worked
 * out by hand. Feature rows go through pairwise distances, centring, an eigendecomposition and
 * extraction of two coordinates, and scaling then stretches each axis over 0 to 1023. Eigenvector
 * signs are arbitrary, so an axis may come out mirrored and the checks accept either reflection.
 * Later tests compare the decomposition with Eigen's own solver and count the questions put to a
 * cancel callback.
 */
#include "browser/ScalerEngines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// The steps of the template method, opened for inspection.
class OpenMDS : public CMDSScalerEngine {
public:
    using CMDSScalerEngine::computeDistances;
    using CMDSScalerEngine::computeEigenvectors;
    using CMDSScalerEngine::extractResult;
    using CMDSScalerEngine::normalizeDistances;
};

std::vector<MapPoint> scaled(const FeatureVectors& features)
{
    std::vector<MapPoint> points;
    CMDSScalerEngine().scale(points, features);
    return points;
}

float distance(const MapPoint& a, const MapPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The bound is inclusive. A NaN value compares false, so it is never near anything.
bool near(float value, float target, float tolerance)
{
    return std::fabs(value - target) <= tolerance;
}

bool atAnEdge(float value)
{
    return near(value, 0.0f, 0.01f) || near(value, 1023.0f, 0.01f);
}

}  // namespace

// The legs 3 and 4 and the hypotenuse 5 give exact distances to check. The sign of each axis is
// free, so point 0 may have x at 715 or at its mirror image, 1023 - 715 = 308.
TEST(ScalerEngines, ARightTriangleKeepsItsSidesBeforeNormalisingAndReachesBothEdgesAfter)
{
    const FeatureVectors triangle = {{0, 0}, {3, 0}, {0, 4}};
    OpenMDS engine;
    Eigen::MatrixXf d(3, 3), b(3, 3), v(3, 3);
    Eigen::VectorXf values(3);
    engine.computeDistances(d, triangle);
    EXPECT_FLOAT_EQ(d(0, 1), 3.0f);
    EXPECT_FLOAT_EQ(d(2, 0), 4.0f);
    EXPECT_FLOAT_EQ(d(1, 2), 5.0f);
    // Distances are not negative, so a zero sum means each diagonal entry is zero.
    EXPECT_EQ(d.diagonal().sum(), 0.0f);

    engine.normalizeDistances(b, d);
    engine.computeEigenvectors(v, values, b);
    // Eigenvalues come in ascending order. Three points in a plane need only two axes, so the
    // smallest is zero up to rounding. The centred squares sum to 6 + 10.667 = 16.667, which is
    // also the sum of the other two.
    EXPECT_LT(std::fabs(values(0)), 1e-5f);
    EXPECT_NEAR(values(1), 3.70252f, 1e-4f);
    EXPECT_NEAR(values(2), 12.9641f, 1e-3f);

    std::vector<MapPoint> raw;
    engine.extractResult(raw, v, values);
    ASSERT_EQ(raw.size(), 3u);
    // Mutual distances survive any rotation or reflection, so they can be compared where the raw
    // coordinates cannot.
    EXPECT_NEAR(distance(raw[0], raw[1]), 3.0f, 1e-4f);
    EXPECT_NEAR(distance(raw[0], raw[2]), 4.0f, 1e-4f);
    EXPECT_NEAR(distance(raw[1], raw[2]), 5.0f, 1e-4f);

    const auto points = scaled(triangle);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(near(points[0].x, 715.0f, 0.5f) || near(points[0].x, 308.0f, 0.5f)) << points[0].x;
    EXPECT_TRUE(near(points[2].y, 783.4f, 0.5f) || near(points[2].y, 239.6f, 0.5f)) << points[2].y;
    EXPECT_TRUE(atAnEdge(points[1].x) && atAnEdge(points[2].x)) << points[1].x << " " << points[2].x;
    EXPECT_TRUE(atAnEdge(points[0].y) && atAnEdge(points[1].y)) << points[0].y << " " << points[1].y;
    // The ends of the hypotenuse lie furthest apart along x, so they must take opposite edges. The
    // edge check above would also pass with both on the same one.
    EXPECT_NE(points[1].x, points[2].x);
}

TEST(ScalerEngines, ARectangleLandsOnTheCornersWithXAlongItsLongSide)
{
    const auto points = scaled({{0, 0}, {2, 0}, {0, 1}, {2, 1}});
    ASSERT_EQ(points.size(), 4u);
    for (const auto& p : points)
        EXPECT_TRUE(atAnEdge(p.x) && atAnEdge(p.y)) << p.x << "," << p.y;
    // Either reflection of either axis: what matters is which presets share a side.
    EXPECT_NEAR(points[0].x, points[2].x, 0.01f);
    EXPECT_NEAR(points[1].x, points[3].x, 0.01f);
    EXPECT_NEAR(points[0].y, points[1].y, 0.01f);
    EXPECT_NEAR(points[2].y, points[3].y, 0.01f);
    // Both values are already within 0.01 of 0 or 1023, so a gap above 1000 can only mean opposite
    // edges.
    EXPECT_GT(std::fabs(points[0].x - points[1].x), 1000.0f);
    EXPECT_GT(std::fabs(points[0].y - points[2].y), 1000.0f);
}

// An axis without any spread puts its points at the centre, 1023 / 2 = 511.5. On a line, positions
// keep their proportions: for 0, 1 and 3 the middle point lands at 1023 / 3 = 341. One value that
// is not finite sends the whole map to the centre.
TEST(ScalerEngines, DegenerateInputGivesADefinedMap)
{
    struct Case {
        const char* what;
        FeatureVectors features;
        std::vector<MapPoint> expected;  // NAN: the point is at an edge of that axis
    };
    const float e = NAN;
    const Case cases[] = {
        {"no presets", {}, {}},
        {"one preset", {{1, 2, 3}}, {{511.5f, 511.5f}}},
        {"two presets", {{0, 0}, {1, 1}}, {{e, 511.5f}, {e, 511.5f}}},
        {"collinear on one axis", {{0}, {1}, {3}}, {{e, 511.5f}, {341.0f, 511.5f}, {e, 511.5f}}},
        {"collinear, with float noise",
         {{0, 0}, {1, 2}, {3, 6}, {7, 14}},
         {{e, 511.5f}, {146.1f, 511.5f}, {438.4f, 511.5f}, {e, 511.5f}}},
        {"identical", {{5, 5}, {5, 5}, {5, 5}}, {{511.5f, 511.5f}, {511.5f, 511.5f}, {511.5f, 511.5f}}},
        {"not finite", {{NAN, 0}, {1, 1}, {2, 0}}, {{511.5f, 511.5f}, {511.5f, 511.5f}, {511.5f, 511.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto points = scaled(c.features);
        ASSERT_EQ(points.size(), c.expected.size());
        for (size_t i = 0; i < points.size(); ++i) {
            ASSERT_TRUE(std::isfinite(points[i].x) && std::isfinite(points[i].y)) << i;
            const MapPoint& want = c.expected[i];
            if (std::isnan(want.x))
                EXPECT_TRUE(atAnEdge(points[i].x)) << i << ": " << points[i].x;
            else
                EXPECT_NEAR(std::min(points[i].x, 1023.0f - points[i].x), std::min(want.x, 1023.0f - want.x), 0.5f)
                    << i;
            EXPECT_NEAR(points[i].y, want.y, 0.01f) << i;
        }
    }
}

// The table above accepts either edge for each point, so it would miss a pair that collapsed onto
// one edge.
TEST(ScalerEngines, TheTwoEndsOfAPairTakeOppositeEdges)
{
    const auto points = scaled({{0, 0}, {1, 1}});
    EXPECT_NEAR(std::fabs(points[0].x - points[1].x), 1023.0f, 0.01f);
}

TEST(ScalerEngines, ScalingAppendsToWhatThePointsHeld)
{
    std::vector<MapPoint> points = {{-1.0f, -1.0f}};
    CMDSScalerEngine().scale(points, {{0, 0}, {3, 0}, {0, 4}});
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].x, -1.0f);
    CMDSScalerEngine().test();
}

// Each slot holds the index of the first later preset close to it, or -1. Only later ones count,
// so the last slot is always -1. In the second set, preset 0 matches both 2 and 3 and reports 2,
// while 2 reports 3.
TEST(ScalerEngines, FindDuplicatesNamesTheFirstLaterNearTwin)
{
    std::vector<int> result;
    CDuplicateScalerEngine().findDuplicates(result, {{0, 0}, {0, 0.005f}, {1, 1}});
    EXPECT_EQ(result, (std::vector<int>{1, -1, -1}));

    result.clear();
    CDuplicateScalerEngine().findDuplicates(result, {{2, 2}, {0, 0}, {2, 2.001f}, {2, 2}});
    EXPECT_EQ(result, (std::vector<int>{2, -1, 3, -1}));
}

// The decomposition is done step by step so that a cancel reaches it: it must
// still give what the library's solver gives, across the column blocks of Q.
TEST(ScalerEngines, TheDecompositionMatchesTheLibrarysSolver)
{
    for (const int n : {1, 2, 3, 32, 33, 150}) {
        SCOPED_TRACE(n);
        // Eigen's Random draws from std::rand, so seeding with n makes every run use the same
        // matrix.
        std::srand(static_cast<unsigned>(n));
        const Eigen::MatrixXf random = Eigen::MatrixXf::Random(n, n);
        // Adding the transpose makes the matrix symmetric, as both solvers require.
        const Eigen::MatrixXf matrix = random + random.transpose();
        OpenMDS engine;
        Eigen::MatrixXf vectors;
        Eigen::VectorXf values;
        engine.computeEigenvectors(vectors, values, matrix);
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> library(matrix);
        ASSERT_EQ(values.size(), n);
        EXPECT_LT((values - library.eigenvalues()).cwiseAbs().maxCoeff(), 1e-4f);
        // Eigenvectors may differ in sign from the library's, so they are tested by what defines
        // them: the matrix times a vector equals its eigenvalue times that vector, and the vectors
        // are orthonormal.
        const float residual = (matrix * vectors - vectors * values.asDiagonal()).cwiseAbs().maxCoeff();
        EXPECT_LT(residual, 1e-3f);
        EXPECT_LT((vectors.transpose() * vectors - Eigen::MatrixXf::Identity(n, n)).cwiseAbs().maxCoeff(), 1e-4f);
    }
}

// A cancel may come at any moment of a long scaling: in the distances, the
// centring, the reduction, the gathering of Q or the QR steps. The scaling
// stops at the first question after it, appends nothing and answers false.
TEST(ScalerEngines, ACancelInAnyPhaseStopsTheScalingAtOnce)
{
    constexpr int n = 130;
    FeatureVectors features;
    for (int i = 0; i < n; ++i)
        features.push_back({std::sin(0.1f * i), std::cos(0.37f * i), 0.01f * i, static_cast<float>(i % 7)});
    // Questions asked by a whole run: n in each row step and one after it,
    // n - 1 in the reduction, five blocks of Q, then the QR steps.
    int whole = 0;
    std::vector<MapPoint> points;
    // The callback counts each question and answers false, so this run completes and gives the
    // total.
    ASSERT_TRUE(CMDSScalerEngine().scale(points, features, [&] { return ++whole, false; }));
    ASSERT_EQ(points.size(), static_cast<size_t>(n));
    ASSERT_GT(whole, 3 * n + 7 + 10) << "the QR steps ask too";

    struct Case {
        const char* phase;
        int at;
    };
    // Each number falls inside its phase. With n = 130 the row steps use questions 1 to 262, the
    // reduction 263 to 391 and the blocks of Q 392 to 396. The last case takes the midpoint
    // between 397 and the total.
    for (const Case c : {Case{"distances", n / 2}, Case{"centring", n + n / 2}, Case{"reduction", 2 * n + n / 2},
                         Case{"gathering Q", 3 * n + 3}, Case{"QR steps", (3 * n + 7 + whole) / 2}}) {
        SCOPED_TRACE(c.phase);
        int asked = 0;
        std::vector<MapPoint> kept = {{1.0f, 2.0f}};
        EXPECT_FALSE(CMDSScalerEngine().scale(kept, features, [&] { return ++asked >= c.at; }));
        // The callback keeps answering true after the cancel, so a scaling that asked again would
        // raise this count.
        EXPECT_EQ(asked, c.at) << "asked on after the cancel";
        ASSERT_EQ(kept.size(), 1u);
    }
}
