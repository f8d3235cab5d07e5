#include "engine/CGestionFifo.h"

#include <cmath>
#include <cstring>
#include <new>

int CGestionFifo::Init(float sampleRate, float maxDelayMs)
{
    Fin();
    mSampleRate = sampleRate;
    mSamplesPerMs = sampleRate * 0.001f;
    // The capacity is what the longest delay spans at 96 kHz, so a rate change never needs a new buffer.
    int64_t capacity = maxDelayMs > 0.0f ? static_cast<int64_t>(maxDelayMs * 96.0f) : 0;
    // The quadratic read looks two samples behind the delayed one: keep room for a read at delay 0.
    if (capacity < 3)
        capacity = 3;
    mCapacity = capacity;
    mBuffer = new (std::nothrow) float[static_cast<size_t>(2 * mCapacity)];
    if (mBuffer == nullptr) {
        mCapacity = 0;
        return 1;
    }
    std::memset(mBuffer, 0, static_cast<size_t>(2 * mCapacity) * sizeof(float));
    mWrite = mCapacity;
    mMirror = 0;
    mNewest = mCapacity;
    mReadMode = kQuadraticInverted;
    mAllPassState = 0.0f;
    return 0;
}

void CGestionFifo::EntreeFifo(float x)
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

float CGestionFifo::SortieFifo(float delayMs)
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

int CGestionFifo::Parametrage(const ParamGestionFifo& param, int command)
{
    if (command == 2)
        mReadMode = param.readMode;
    return 0;
}

void CGestionFifo::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    mSamplesPerMs = sampleRate * 0.001f;
}

void CGestionFifo::ReInitFifo()
{
    if (mBuffer)
        std::memset(mBuffer, 0, static_cast<size_t>(2 * mCapacity) * sizeof(float));
}

void CGestionFifo::Fin()
{
    delete[] mBuffer;
    mBuffer = nullptr;
}
