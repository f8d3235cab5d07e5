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
