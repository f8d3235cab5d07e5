#include "browser/ScalerEngines.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

}  // namespace

void CBasicScalerEngine::scale(std::vector<MapPoint>& points, const FeatureVectors& features)
{
    const Eigen::Index n = static_cast<Eigen::Index>(features.size());
    if (n == 0)
        return;
    Eigen::MatrixXf distances(n, n);
    computeDistances(distances, features);
    Eigen::MatrixXf normalized(n, n);
    normalizeDistances(normalized, distances);
    distances.resize(0, 0);
    Eigen::MatrixXf vectors(n, n);
    Eigen::VectorXf values(n);
    computeEigenvectors(vectors, values, normalized);
    std::vector<MapPoint> result;
    result.reserve(features.size());
    extractResult(result, vectors, values);
    postNormalize(result);
    points.insert(points.end(), result.begin(), result.end());
}

void CBasicScalerEngine::computeDistances(Eigen::MatrixXf& distances, const FeatureVectors& features)
{
    const Eigen::Index n = static_cast<Eigen::Index>(features.size());
    distances.resize(n, n);
    if (n == 0)
        return;
    const size_t dimension = features[0].size();
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index k = 0; k < i; ++k)
            distances(i, k) = distances(k, i) = euclideanDistance(features[i], features[k], dimension);
    distances.diagonal().setZero();
}

void CBasicScalerEngine::normalizeDistances(Eigen::MatrixXf& result, const Eigen::MatrixXf& distances)
{
    result = distances;
}

void CBasicScalerEngine::computeEigenvectors(Eigen::MatrixXf& vectors, Eigen::VectorXf& values,
                                             const Eigen::MatrixXf& matrix)
{
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> solver(matrix, Eigen::ComputeEigenvectors);
    if (solver.info() != Eigen::Success || !solver.eigenvalues().allFinite() || !solver.eigenvectors().allFinite()) {
        vectors = Eigen::MatrixXf::Zero(matrix.rows(), matrix.cols());
        values = Eigen::VectorXf::Zero(matrix.rows());
        return;
    }
    values = solver.eigenvalues();
    vectors = solver.eigenvectors();
}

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
    const Eigen::VectorXf rowSums = result.rowwise().sum();
    const float total = rowSums.sum();
    const float count = static_cast<float>(n);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < n; ++j)
            result(i, j) = -0.5f * (result(i, j) - rowSums(i) / count - rowSums(j) / count + total / (count * count));
}

void CMDSScalerEngine::extractResult(std::vector<MapPoint>& points, const Eigen::MatrixXf& vectors,
                                     const Eigen::VectorXf& values)
{
    const Eigen::Index n = std::min(vectors.cols(), values.size());
    if (n == 0 || vectors.rows() < n)
        return;
    const float largest = values(n - 1);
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
