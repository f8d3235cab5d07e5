#pragma once
#include <utility>

// The vocabulary of controller mapping and the value path of one mapping:
// controller value -> range -> smoothed parameter value.

// Kind of a controller. Stored as a 32-bit int; the values are fixed because
// the editor and configuration files name them.
enum class Type { none = 0, cc = 1, nrpn = 2 };

// A controller: (type, control id). The id is the controller number 0..127 for
// cc and 128 + the 14-bit NRPN number for nrpn, so an id alone tells the kind.
using ControlKey = std::pair<Type, int>;

// Receives the smoothed values a mapping pass hands out.
class ControlMapHandler {
public:
    virtual ~ControlMapHandler() = default;
    virtual void handleControl(int parameterId, float value) = 0;
};

class ControlLinearTransform {
public:
    // min + (max - min) x value; no clamping, so min above max inverts.
    static float process(float value, float min, float max) { return min + (max - min) * value; }
};

class ControlSmoothing {
public:
    static constexpr float kSmoothingCoeffThreshold = 0.05f;
    // Fractions of the remaining distance covered per mapping pass, set for a
    // 44.1 kHz block rate at start-up.
    static float sSmoothingCoeffFast;
    static float sSmoothingCoeffSlow;

    // One step of current towards target: fast while farther than the threshold.
    static float process(float target, float current);
    // Recomputes both coefficients for a sample rate (nothing calls it: the
    // start-up values hold whatever the rate).
    static void initCoeff(int sampleRate);
};

// One controller -> parameter mapping with its range and smoothing state.
class ControlMapEntry {
public:
    static constexpr float kSmoothingActiveEpsilon = 0.005f;

    explicit ControlMapEntry(int parameter) : mParameter(parameter) {}

    int getParameter() const { return mParameter; }
    float getMin() const { return mMin; }
    float getMax() const { return mMax; }
    void setMin(float min) { mMin = min; }
    void setMax(float max) { mMax = max; }
    void setRange(float min, float max)
    {
        mMin = min;
        mMax = max;
    }
    bool isActive() const { return mActive; }

    // A controller value arrived: a new target, smoothing on.
    void processTargetValue(float controllerValue)
    {
        mTarget = getValue(controllerValue);
        mActive = true;
    }
    // One smoothing step; true when there is a value to hand out (the final
    // snap onto the target included).
    bool processSmoothedValue();
    float getSmoothedValue() const { return mSmoothed; }
    float getTargetValue() const { return mTarget; }
    // A controller value through this entry's range; the entry is untouched.
    float getValue(float controllerValue) const { return ControlLinearTransform::process(controllerValue, mMin, mMax); }

private:
    int mParameter;
    float mMin = 0.0f;
    float mMax = 1.0f;
    bool mActive = false;
    float mTarget = 0.0f;
    float mSmoothed = 0.0f;
};
