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
    mFullAt = 0;
    return 0;
}

int CGestionFifo::Parametrage(const ParamGestionFifo& param, int command)
{
    if (command == kCmdReadMode)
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
    // Nothing written since: every read takes zeros until the samples it
    // reaches are new. Zeroing the buffer instead would write N * 2 floats.
    mFullAt = mWrite + mCapacity;
}

void CGestionFifo::Fin()
{
    delete[] mBuffer;
    mBuffer = nullptr;
}
