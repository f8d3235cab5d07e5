/*
 * Turns feature vectors into map points: pairwise distances, a normalizing step, an eigen
 * decomposition, extraction of coordinates and a stretch of each axis to the map's range. scale
 * runs the steps in that order and derived engines replace single steps. The steps share the
 * running call's cancel check through stopAsked; a step that is stopped leaves its matrix
 * unfinished, so scale asks again before using it. Points reach the caller's vector only after the
 * last step. The duplicate search stands apart and shares just the distance function.
 */
#include "browser/ScalerEngines.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace {

constexpr float kMapSpan = 1023.0f;
constexpr float kNegligibleEigenvalue = 1e-5f;
constexpr float kDuplicateDistance = 0.01f;

// Vectors of unequal length are compared over the shorter one rather than
// read past the end.
float euclideanDistance(const std::vector<float>& a, const std::vector<float>& b, size_t dimension)
{
    const size_t m = std::min({dimension, a.size(), b.size()});
    float sum = 0.0f;
    for (size_t c = 0; c < m; ++c) {
        const float d = a[c] - b[c];
        sum += d * d;
    }
    return std::sqrt(sum);
}

void normalizeAxis(std::vector<MapPoint>& points, float MapPoint::*axis)
{
    // With no points the infinities stay, span is not finite and nothing is written. Values 2, 4
    // and 6 give span 4, so 4 becomes (4 - 2) * 1023 / 4 = 511.5.
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    for (const MapPoint& p : points) {
        lo = std::min(lo, p.*axis);
        hi = std::max(hi, p.*axis);
    }
    const float span = hi - lo;
    const bool usable = std::isfinite(span) && span > 0.0f;
    for (MapPoint& p : points)
        p.*axis = usable ? (p.*axis - lo) * kMapSpan / span : kMapSpan / 2;
}

// The symmetric eigen decomposition as the library's solver does it (scaled
// to the largest entry, Householder reduction to a tridiagonal matrix, the
// reflections gathered into Q, implicit QR steps with Wilkinson shifts that
// turn Q into the eigenvectors, ascending sort), taken apart so that stop is
// asked between every two columns, column blocks and QR steps: on a library
// of a few thousand presets the library's one call runs for minutes. True
// when it converged and was not stopped.
bool decomposeSymmetric(const Eigen::MatrixXf& matrix, Eigen::MatrixXf& vectors, Eigen::VectorXf& values,
                        const std::function<bool()>& stop)
{
    const Eigen::Index n = matrix.rows();
    values.resize(n);
    vectors.resize(n, n);
    if (n == 0)
        return true;
    const float scale = matrix.cwiseAbs().maxCoeff();
    // An all-zero matrix, as identical vectors give, counts as solved: every eigenvalue is 0 and
    // the unit vectors serve as eigenvectors. A scale that is not finite answers false.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        values.setZero();
        vectors.setIdentity();
        return std::isfinite(scale);
    }
    // Entries now lie in -1..1, which keeps the squares below from overflowing. The eigenvectors
    // are unaffected; the eigenvalues are multiplied back at the end.
    Eigen::MatrixXf a = matrix / scale;

    // Reduction: column i's reflection leaves its Householder vector below the
    // subdiagonal; the lower triangle carries the rest.
    Eigen::VectorXf coefficients(std::max<Eigen::Index>(n - 1, 1));
    for (Eigen::Index i = 0; i + 1 < n; ++i) {
        if (stop())
            return false;
        const Eigen::Index rest = n - i - 1;
        float beta = 0.0f;
        float h = 0.0f;
        a.col(i).tail(rest).makeHouseholderInPlace(h, beta);
        // The reflection vector's leading 1 is only implied in Householder storage. It is written
        // out here so that the column's tail can be used as the whole vector, and beta, the new
        // subdiagonal entry, takes its place after the update.
        a(i + 1, i) = 1.0f;
        // The tail starts at index i, so it serves as scratch space without touching the
        // coefficients of earlier columns; entry i receives its own coefficient once the update is
        // done.
        coefficients.tail(rest).noalias() = a.bottomRightCorner(rest, rest).selfadjointView<Eigen::Lower>() *
                                            (h * a.col(i).tail(rest));
        // With this correction one symmetric rank-2 update applies the reflection from both sides,
        // which keeps the eigenvalues.
        coefficients.tail(rest) += (h * -0.5f * coefficients.tail(rest).dot(a.col(i).tail(rest))) * a.col(i).tail(rest);
        a.bottomRightCorner(rest, rest)
            .selfadjointView<Eigen::Lower>()
            .rankUpdate(a.col(i).tail(rest), coefficients.tail(rest), -1.0f);
        a(i + 1, i) = beta;
        coefficients(i) = h;
    }
    Eigen::VectorXf diagonal = a.diagonal();
    // A 1 x 1 matrix has no subdiagonal; the single zero is a placeholder that the QR loop does
    // not reach, because end starts at 0.
    Eigen::VectorXf subdiagonal = n > 1 ? Eigen::VectorXf(a.diagonal(-1)) : Eigen::VectorXf::Zero(1);

    // Q, a block of columns at a time.
    vectors.setIdentity();
    if (n > 1) {
        // The shift of 1 matches the storage: each vector starts one row below the diagonal. The
        // sequence reads a and coefficients, so both must stay unchanged until Q is built.
        const auto reflections = Eigen::HouseholderSequence<Eigen::MatrixXf, Eigen::VectorXf>(a, coefficients)
                                     .setLength(n - 1)
                                     .setShift(1);
        constexpr Eigen::Index kColumnsAtOnce = 32;
        for (Eigen::Index first = 0; first < n; first += kColumnsAtOnce) {
            if (stop())
                return false;
            const Eigen::Index count = std::min(kColumnsAtOnce, n - first);
            // Applying the reflections to some columns of the identity gives the same columns of
            // Q. For n = 70 the blocks hold 32, 32 and 6 columns.
            Eigen::MatrixXf block = Eigen::MatrixXf::Identity(n, n).middleCols(first, count);
            reflections.applyThisOnTheLeft(block);
            vectors.middleCols(first, count) = block;
        }
    }

    // QR steps on the trailing unreduced block until every subdiagonal entry
    // is negligible.
    constexpr Eigen::Index kMaxStepsPerRow = 30;
    const float tiny = std::numeric_limits<float>::min();
    const float precisionInverse = 1.0f / std::numeric_limits<float>::epsilon();
    Eigen::Index end = n - 1;
    Eigen::Index start = 0;
    Eigen::Index steps = 0;
    bool converged = true;
    while (end > 0) {
        // An entry is dropped when it is tiny beside its two diagonal neighbours: if their
        // magnitudes add up to 1, the limit is the float epsilon. Only the block last worked on
        // can have changed, so the scan begins at start.
        for (Eigen::Index i = start; i < end; ++i) {
            const float scaled = precisionInverse * subdiagonal(i);
            if (std::abs(subdiagonal(i)) < tiny || scaled * scaled <= std::abs(diagonal(i)) + std::abs(diagonal(i + 1)))
                subdiagonal(i) = 0.0f;
        }
        // Rows below end are cut off by zeros and their eigenvalues are final.
        while (end > 0 && subdiagonal(end - 1) == 0.0f)
            --end;
        if (end <= 0)
            break;
        // The limit covers the whole run, not one eigenvalue: n = 7 allows 210 steps.
        if (++steps > kMaxStepsPerRow * n) {
            converged = false;
            break;
        }
        if (stop())
            return false;
        // Finds the top of the block that ends at end. With subdiagonal {0.2, 0, 0.3} and end = 3,
        // start stops at 2, so the step leaves the upper block alone.
        start = end - 1;
        while (start > 0 && subdiagonal(start - 1) != 0.0f)
            --start;
        // Rotates the columns of vectors along with the matrix, which is how Q becomes the
        // eigenvectors.
        Eigen::internal::tridiagonal_qr_step<Eigen::ColMajor>(diagonal.data(), subdiagonal.data(), start, end,
                                                              vectors.data(), n);
    }
    if (!converged)
        return false;

    // Each swap moves value and column together, or the pairs would no longer match. extractResult
    // relies on the ascending order. k counts from i, hence k + i.
    for (Eigen::Index i = 0; i + 1 < n; ++i) {
        Eigen::Index k = 0;
        diagonal.segment(i, n - i).minCoeff(&k);
        if (k > 0) {
            std::swap(diagonal(i), diagonal(k + i));
            vectors.col(i).swap(vectors.col(k + i));
        }
    }
    values = diagonal * scale;
    return true;
}

}  // namespace

bool CBasicScalerEngine::scale(std::vector<MapPoint>& points, const FeatureVectors& features,
                               const CancelCheck& cancelled)
{
    // Clears the pointer on every way out, a throw included, because the check belongs to the
    // caller and may not outlive the call. Resetting mStopped lets an engine run again after a
    // cancel. Both are members, so one engine can run only one scale at a time.
    struct Running {
        CBasicScalerEngine& engine;
        Running(CBasicScalerEngine& engine, const CancelCheck& cancelled) : engine(engine)
        {
            engine.mCancelled = cancelled ? &cancelled : nullptr;
            engine.mStopped = false;
        }
        ~Running() { engine.mCancelled = nullptr; }
    } running(*this, cancelled);

    const Eigen::Index n = static_cast<Eigen::Index>(features.size());
    if (n == 0)
        return !stopAsked();
    Eigen::MatrixXf distances(n, n);
    computeDistances(distances, features);
    if (stopAsked())
        return false;
    Eigen::MatrixXf normalized(n, n);
    normalizeDistances(normalized, distances);
    if (stopAsked())
        return false;
    // Frees n * n floats before the decomposition allocates its own matrices; for 4000 vectors
    // that is 64 MB.
    distances.resize(0, 0);
    Eigen::MatrixXf vectors(n, n);
    Eigen::VectorXf values(n);
    computeEigenvectors(vectors, values, normalized);
    if (stopAsked())
        return false;
    // Kept apart from points so that postNormalize stretches only this run's points and not those
    // the caller already had.
    std::vector<MapPoint> result;
    result.reserve(features.size());
    extractResult(result, vectors, values);
    postNormalize(result);
    points.insert(points.end(), result.begin(), result.end());
    return true;
}

bool CBasicScalerEngine::stopAsked()
{
    // After the first true the check is not called again.
    if (!mStopped && mCancelled != nullptr && (*mCancelled)())
        mStopped = true;
    return mStopped;
}

void CBasicScalerEngine::computeDistances(Eigen::MatrixXf& distances, const FeatureVectors& features)
{
    const Eigen::Index n = static_cast<Eigen::Index>(features.size());
    distances.resize(n, n);
    if (n == 0)
        return;
    const size_t dimension = features[0].size();
    for (Eigen::Index i = 0; i < n; ++i) {
        if (stopAsked())
            return;
        // Each pair is computed once and mirrored, so 7 vectors take 21 distances.
        for (Eigen::Index k = 0; k < i; ++k)
            distances(i, k) = distances(k, i) = euclideanDistance(features[i], features[k], dimension);
    }
    distances.diagonal().setZero();
}

void CBasicScalerEngine::normalizeDistances(Eigen::MatrixXf& result, const Eigen::MatrixXf& distances)
{
    result = distances;
}

void CBasicScalerEngine::computeEigenvectors(Eigen::MatrixXf& vectors, Eigen::VectorXf& values,
                                             const Eigen::MatrixXf& matrix)
{
    const bool solved = decomposeSymmetric(matrix, vectors, values, [this] { return stopAsked(); });
    // A stop also makes solved false, so it is ruled out before the result is treated as a
    // failure.
    if (stopAsked())
        return;
    if (!solved || !values.allFinite() || !vectors.allFinite()) {
        vectors = Eigen::MatrixXf::Zero(matrix.rows(), matrix.cols());
        values = Eigen::VectorXf::Zero(matrix.rows());
    }
}

// An engine that keeps this version appends no points, yet its scale answers true.
void CBasicScalerEngine::extractResult(std::vector<MapPoint>&, const Eigen::MatrixXf&, const Eigen::VectorXf&)
{
}

void CBasicScalerEngine::postNormalize(std::vector<MapPoint>& points)
{
    normalizeAxis(points, &MapPoint::x);
    normalizeAxis(points, &MapPoint::y);
}

void CMDSScalerEngine::normalizeDistances(Eigen::MatrixXf& result, const Eigen::MatrixXf& distances)
{
    const Eigen::Index n = distances.rows();
    result = distances.array().square().matrix();
    if (n == 0)
        return;
    // The sums must be taken before the loop overwrites result. The matrix is symmetric, so row
    // sums also serve as column sums. Two vectors at distance 2 have squares 4, row sums 4 and
    // total 8: the diagonal becomes -0.5 * (0 - 2 - 2 + 2) = 1 and the other entries -1.
    const Eigen::VectorXf rowSums = result.rowwise().sum();
    const float total = rowSums.sum();
    const float count = static_cast<float>(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        if (stopAsked())
            return;
        for (Eigen::Index j = 0; j < n; ++j)
            result(i, j) = -0.5f * (result(i, j) - rowSums(i) / count - rowSums(j) / count + total / (count * count));
    }
}

void CMDSScalerEngine::extractResult(std::vector<MapPoint>& points, const Eigen::MatrixXf& vectors,
                                     const Eigen::VectorXf& values)
{
    const Eigen::Index n = std::min(vectors.cols(), values.size());
    if (n == 0 || vectors.rows() < n)
        return;
    const float largest = values(n - 1);
    // The square root turns unit eigenvectors into coordinates that reproduce the distances:
    // eigenvalue 2 with vector (0.707, -0.707) gives 1 and -1, which are 2 apart. A single vector
    // has no second eigenvalue, so k is -1 and the factor 0.
    auto stretch = [&](Eigen::Index k) {
        if (k < 0 || !(largest > 0.0f))
            return 0.0f;
        const float value = values(k);
        return value > kNegligibleEigenvalue * largest ? std::sqrt(value) : 0.0f;
    };
    const float sx = stretch(n - 1);
    const float sy = stretch(n - 2);
    for (Eigen::Index i = 0; i < n; ++i)
        points.push_back({sx * vectors(i, n - 1), n >= 2 ? sy * vectors(i, n - 2) : 0.0f});
}

void CMDSScalerEngine::test()
{
    const FeatureVectors samples = {
        {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
        {1.0f, 1.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f},
    };
    std::vector<MapPoint> points;
    CMDSScalerEngine().scale(points, samples);
}

void CDuplicateScalerEngine::findDuplicates(std::vector<int>& result, const FeatureVectors& features)
{
    const size_t dimension = features.empty() ? 0 : features[0].size();
    // Appends to result, so the indices line up only if it arrives empty. Equal vectors form a
    // chain: if 0, 2 and 3 are equal and 1 differs, the answers are 2, -1, 3, -1.
    for (size_t a = 0; a < features.size(); ++a) {
        int duplicate = -1;
        for (size_t i = a + 1; i < features.size(); ++i)
            if (euclideanDistance(features[a], features[i], dimension) < kDuplicateDistance) {
                duplicate = static_cast<int>(i);
                break;
            }
        result.push_back(duplicate);
    }
}
