#pragma once
#include "browser/PresetCacheEntry.h"

#include <Eigen/Dense>
#include <functional>
#include <vector>

using FeatureVectors = std::vector<std::vector<float>>;
// Asked between iterations; true stops the work.
using CancelCheck = std::function<bool()>;

// Places feature vectors on the 1024 x 1024 map plane so that similar vectors
// lie close together. scale is a template method; the steps are virtual.
class CBasicScalerEngine {
public:
    virtual ~CBasicScalerEngine() = default;

    // Appends one point per feature vector, in the same order, and answers
    // true. A cancel, asked between the rows of every step and between the
    // iterations of the decomposition, appends nothing and answers false
    // within a few milliseconds. Out of memory throws std::bad_alloc; nothing
    // else throws.
    virtual bool scale(std::vector<MapPoint>& points, const FeatureVectors& features,
                       const CancelCheck& cancelled = {});

protected:
    // Whether the scale running was asked to stop; once true it stays true.
    // The steps ask it between their iterations and leave their result
    // unfinished when it answers true.
    bool stopAsked();

    // Euclidean distances between every pair, in float, zero diagonal.
    virtual void computeDistances(Eigen::MatrixXf& distances, const FeatureVectors& features);
    virtual void normalizeDistances(Eigen::MatrixXf& result, const Eigen::MatrixXf& distances);
    // Ascending eigenvalues, unit eigenvectors as columns: the symmetric
    // decomposition (Householder reduction, then implicit QR), done here so
    // that a cancel reaches it. A failed decomposition gives zeros, so every
    // point lands in the middle.
    virtual void computeEigenvectors(Eigen::MatrixXf& vectors, Eigen::VectorXf& values, const Eigen::MatrixXf& matrix);
    virtual void extractResult(std::vector<MapPoint>& points, const Eigen::MatrixXf& vectors,
                               const Eigen::VectorXf& values);
    // Stretches each axis on its own to 0..1023; an axis with no span (or
    // one that is not finite) puts every point at its middle, 511.5.
    virtual void postNormalize(std::vector<MapPoint>& points);

private:
    const CancelCheck* mCancelled = nullptr;  // the running scale's, null between
    bool mStopped = false;
};

// Classical multidimensional scaling: x follows the largest eigenvalue of the
// double-centred squared distances, y the second largest.
class CMDSScalerEngine : public CBasicScalerEngine {
public:
    // Scales seven fixed sample vectors and drops the result; a smoke run for
    // a debugger, called by nothing.
    void test();

protected:
    void normalizeDistances(Eigen::MatrixXf& result, const Eigen::MatrixXf& distances) override;
    // An eigenvalue not above 1e-5 of the largest (float noise, negatives)
    // counts as 0.
    void extractResult(std::vector<MapPoint>& points, const Eigen::MatrixXf& vectors,
                       const Eigen::VectorXf& values) override;
};

class CDuplicateScalerEngine : public CBasicScalerEngine {
public:
    // For each vector, the index of the first later one closer than 0.01, or -1.
    void findDuplicates(std::vector<int>& result, const FeatureVectors& features);
};
