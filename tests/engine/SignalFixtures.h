#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/BufferAudio.h"

namespace orvana::test {

// A signal record with its own storage, standing in for another module's output.
struct TestSignal {
    std::vector<float> storage;
    BufferAudio buffer;

    explicit TestSignal(float value = 0.0f, int64_t blockRate = 0, int guard = kDefaultGuardLength,
                        int block = kBlockLength)
        : storage(static_cast<size_t>(guard + block), 0.0f)
    {
        buffer.Attach(storage.data(), guard, block, blockRate);
        Fill(value);
    }
    TestSignal(const TestSignal&) = delete;
    TestSignal& operator=(const TestSignal&) = delete;

    void Fill(float value)
    {
        for (int64_t i = 0; i < buffer.block; ++i)
            buffer.data[i] = value;
    }
    BufferAudio* get() { return &buffer; }
    float* data() { return buffer.data; }
};

// A voice's gate record as the engine hands it to envelopes.
struct TestGate {
    int64_t words[kGateRecordWords + 3] = {};
    BufferAudio buffer;

    TestGate()
    {
        buffer.kind = kBufferTrigger;
        buffer.gate = words;
        buffer.blockRate = 1;
    }
    TestGate(const TestGate&) = delete;
    TestGate& operator=(const TestGate&) = delete;

    void Press() { words[kGateWord] = 1; }
    void Release() { words[kGateWord] = 0; }
    void Retrigger() { words[kRetriggWord] = 1; }
    // The engine clears these words at the end of each block.
    void EndBlock() { words[kRetriggWord] = words[kLegatoWord] = words[kReleasedWord] = 0; }
    BufferAudio* get() { return &buffer; }
};

// Runs a stereo effect over whole signals in blocks of 44 samples, as the
// engine does: run(inL, inR, outL, outR, n) for each block.
template <class Run>
void ProcessStereoInBlocks(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
                           std::vector<float>& outR, Run run)
{
    outL.assign(inL.size(), 0.0f);
    outR.assign(inL.size(), 0.0f);
    for (size_t k = 0; k < inL.size(); k += kBlockLength) {
        const int n = static_cast<int>(std::min<size_t>(kBlockLength, inL.size() - k));
        run(&inL[k], &inR[k], &outL[k], &outR[k], n);
    }
}

}  // namespace orvana::test
