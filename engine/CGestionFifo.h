#pragma once
#include <cstdint>

struct ParamGestionFifo {
    int64_t unused = 0;
    int64_t readMode = 4;  // command 2
};

// Delay line written one sample at a time and read at a fractional delay in
// milliseconds. Every sample is written twice, N places apart, so the newest N
// samples are always contiguous and reads need no wrap-around test.
class CGestionFifo {
public:
    enum ReadMode {
        kAllPass = 2,
        kQuadraticInverted = 4,  // what chorus and delay use: the result has its sign inverted
        kTruncated = 5,
        kLinear = 1,  // any other value reads linearly too
    };

    CGestionFifo() = default;
    ~CGestionFifo() { Fin(); }
    CGestionFifo(const CGestionFifo&) = delete;
    CGestionFifo& operator=(const CGestionFifo&) = delete;

    // Capacity: maxDelayMs at 96 kHz. Answers 0, or 1 when the buffer cannot be allocated.
    int Init(float sampleRate, float maxDelayMs);
    void EntreeFifo(float x);
    // Delays outside 0 .. capacity - 2 samples (and NaN) are clamped into it.
    float SortieFifo(float delayMs);
    int Parametrage(const ParamGestionFifo& param, int command);
    void ChgtFreq(float sampleRate);
    void ReInitFifo();
    void Fin();

    int64_t GetCapacity() const { return mCapacity; }
    int64_t GetWriteIndex() const { return mWrite; }
    int64_t GetReadMode() const { return mReadMode; }

private:
    float mSampleRate = 44100.0f;
    float mSamplesPerMs = 44.1f;
    int64_t mCapacity = 0;
    float* mBuffer = nullptr;
    int64_t mWrite = 0;
    int64_t mMirror = 0;
    int64_t mNewest = 0;
    int64_t mReadMode = kQuadraticInverted;
    float mAllPassState = 0.0f;
};

// Inline: the chorus and the echo call these for every sample.
inline void CGestionFifo::EntreeFifo(float x)
{
    if (mBuffer == nullptr)
        return;
    mBuffer[mWrite] = x;
    mBuffer[mMirror] = x;
    mNewest = mWrite;
    ++mWrite;
    ++mMirror;
    if (mWrite >= 2 * mCapacity) {
        mWrite = mCapacity;
        mMirror = 0;
    }
}

inline float CGestionFifo::SortieFifo(float delayMs)
{
    if (mBuffer == nullptr)
        return 0.0f;
    float d = delayMs * mSamplesPerMs;
    // A negative or NaN delay would read past the newest sample, a too long one before the buffer.
    const float maxDelay = static_cast<float>(mCapacity - 2);
    if (!(d > 0.0f))
        d = 0.0f;
    else if (d > maxDelay)
        d = maxDelay;
    const int64_t k = static_cast<int64_t>(d);
    const float f = d - static_cast<float>(k);
    const int64_t i = mNewest - k;
    const float p0 = mBuffer[i];
    const float p1 = mBuffer[i - 1];
    switch (mReadMode) {
    case kAllPass: {
        const float y = (p0 - mAllPassState) * (1.0f - f) + p1;
        mAllPassState = y;
        return y;
    }
    case kQuadraticInverted: {
        const float p2 = mBuffer[i - 2];
        const float g = 1.0f - f;
        return -(0.5f * g * g * p0 + (0.5f + f - f * f) * p1 + 0.5f * f * f * p2);
    }
    case kTruncated:
        return p0;
    default:
        return (1.0f - f) * p0 + f * p1;
    }
}
