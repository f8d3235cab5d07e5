#pragma once
#include <cstdint>

struct ParamGestionFifo {
    int64_t unused = 0;
    int64_t readMode = 4;  // command 2
};

// Delay line written one sample at a time and read at a fractional delay in
// milliseconds. Every sample is written twice, N places apart, so the newest N
// samples are always contiguous and reads need no wrap-around test.
//
// Clearing the line (ReInitFifo, on the audio thread at a program change)
// writes nothing: the line counts the samples written since, and a read takes
// 0 for the taps older than that, with the arithmetic a zeroed buffer gets.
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
    enum Command { kCmdReadMode = 2 };
    int Parametrage(const ParamGestionFifo& param, int command);
    void ChgtFreq(float sampleRate);
    // As if the buffer were zeroed; the all-pass read's state stays.
    void ReInitFifo();
    void Fin();

    // The line's state as locals, for loops that write and read it every
    // sample: a store into the buffer could otherwise change it, as far as
    // the compiler knows, and force reloads. Close with the cursor that Open
    // gave before any other call on the line.
    struct Cursor {
        float* buffer;
        float samplesPerMs;
        int64_t capacity;
        int64_t write;
        int64_t mirror;
        int64_t newest;
        int64_t readMode;
        float allPassState;
        // The write index from which the line holds N samples written since
        // it was last cleared: from there on every sample in it is live.
        // Shifted with write at the wrap, and 0 once reached.
        int64_t fullAt;

        bool Full() const { return write >= fullAt; }
        // Samples written since the last clear (any value >= N once full).
        int64_t Written() const { return write - fullAt + capacity; }
        // Whether the sample `age` places behind the newest was written since
        // the last clear. N places back is the newest sample's copy.
        static bool Live(int64_t age, int64_t written, int64_t capacity)
        {
            return age < written || (age == capacity && written > 0);
        }
        void WrapIfAtEnd()
        {
            if (write >= 2 * capacity) {
                write = capacity;
                mirror = 0;
                fullAt = fullAt > capacity ? fullAt - capacity : 0;
            }
        }

        // A read at delayMs takes the sample `whole` places behind the newest
        // and the ones before it, weighted by `fraction`.
        struct Tap {
            int64_t whole;
            float fraction;
        };
        Tap TapAt(float delayMs) const;

        void Write(float x);
        float Read(float delayMs);
    };
    Cursor Open() const
    {
        return Cursor{mBuffer, mSamplesPerMs, mCapacity, mWrite, mMirror, mNewest, mReadMode, mAllPassState, mFullAt};
    }
    void Close(const Cursor& c)
    {
        mWrite = c.write;
        mMirror = c.mirror;
        mNewest = c.newest;
        mAllPassState = c.allPassState;
        mFullAt = c.fullAt;
    }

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
    int64_t mFullAt = 0;
};

// Inline: the chorus and the echo call these for every sample.
inline void CGestionFifo::Cursor::Write(float x)
{
    if (buffer == nullptr)
        return;
    buffer[write] = x;
    buffer[mirror] = x;
    newest = write;
    ++write;
    ++mirror;
    WrapIfAtEnd();
}

inline CGestionFifo::Cursor::Tap CGestionFifo::Cursor::TapAt(float delayMs) const
{
    float d = delayMs * samplesPerMs;
    // A negative or NaN delay would read past the newest sample, a too long one before the buffer.
    const float maxDelay = static_cast<float>(capacity - 2);
    if (!(d > 0.0f))
        d = 0.0f;
    else if (d > maxDelay)
        d = maxDelay;
    const int64_t k = static_cast<int64_t>(d);
    return Tap{k, d - static_cast<float>(k)};
}

inline float CGestionFifo::Cursor::Read(float delayMs)
{
    if (buffer == nullptr)
        return 0.0f;
    const Tap tap = TapAt(delayMs);
    const float f = tap.fraction;
    const int64_t i = newest - tap.whole;
    float p0 = buffer[i];
    float p1 = buffer[i - 1];
    float p2 = buffer[i - 2];  // at or after index 0: whole <= N - 2 and newest >= N
    if (__builtin_expect(!Full(), 0)) {
        const int64_t written = Written();
        if (!Live(tap.whole, written, capacity))
            p0 = 0.0f;
        if (!Live(tap.whole + 1, written, capacity))
            p1 = 0.0f;
        if (!Live(tap.whole + 2, written, capacity))
            p2 = 0.0f;
    }
    switch (readMode) {
    case kAllPass: {
        const float y = (p0 - allPassState) * (1.0f - f) + p1;
        allPassState = y;
        return y;
    }
    case kQuadraticInverted: {
        const float g = 1.0f - f;
        return -(0.5f * g * g * p0 + (0.5f + f - f * f) * p1 + 0.5f * f * f * p2);
    }
    case kTruncated:
        return p0;
    default:
        return (1.0f - f) * p0 + f * p1;
    }
}

inline void CGestionFifo::EntreeFifo(float x)
{
    Cursor c = Open();
    c.Write(x);
    Close(c);
}

inline float CGestionFifo::SortieFifo(float delayMs)
{
    Cursor c = Open();
    const float y = c.Read(delayMs);
    Close(c);
    return y;
}
