#pragma once
#include <cstdint>
#include <cstring>

// Sizes and voice states shared by the engine and every module.
constexpr int kNbVoices = 32;
constexpr int kBlockLength = 44;
constexpr int kDefaultGuardLength = 12;  // modules built without sizes from their record
constexpr int kModulationSlots = 6;      // summed sources per modulation input
constexpr int64_t kVoiceSounding = 16;
constexpr int64_t kVoiceIdle = 18;

// Kinds of signal record.
constexpr int64_t kBufferSample = 0;   // float samples in data
constexpr int64_t kBufferWide = 1;     // 64-bit samples carried through the gate pointer
constexpr int64_t kBufferTrigger = 2;  // the gate record carries the information

// Words of a voice's gate record (kind kBufferTrigger).
constexpr int kGateWord = 0;      // 1 while the key is held
constexpr int kRetriggWord = 1;   // restart the attack although the gate was already 1
constexpr int kLegatoWord = 2;    // note started without retriggering
constexpr int kReleasedWord = 4;  // set in the block of a note off
constexpr int kGateRecordWords = 5;

// The signal record through which modules are wired together. The layout is
// eight 64-bit words; data points past `guard` history samples.
struct BufferAudio {
    int64_t blockRate = 0;  // 1: one value per block in data[0], data[-1] the previous one
    int64_t auxFlag = 0;    // 1 on the engine's smoothed controller records and the LFO trigger
    float* data = nullptr;
    int64_t guard = 0;
    int64_t block = 0;
    int64_t* gate = nullptr;
    int64_t kind = kBufferSample;
    float extra[2] = {0.0f, 0.0f};  // used by the oscillator sync record only

    // Points the record at storage of guard + block floats.
    void Attach(float* storage, int64_t guardLength, int64_t blockLength, int64_t rate = 0)
    {
        data = storage ? storage + guardLength : nullptr;
        guard = guardLength;
        block = blockLength;
        blockRate = rate;
    }

    float* Storage() const { return data ? data - guard : nullptr; }
    int64_t Length() const { return guard + block; }

    // Before writing a new block: the last guard samples become the history
    // in front of data[0]. Histories are a few samples long and kept for every
    // voice every block, so the usual lengths are copied inline, where a call
    // of memmove costs more than the copy.
    void KeepHistory()
    {
        if (!data || guard <= 0)
            return;
        float* to = data - guard;
        const float* from = to + block;
        const size_t bytes = static_cast<size_t>(guard) * sizeof(float);
        if (bytes >= 32 && bytes <= 64)
            MoveShort<32>(to, from, bytes);
        else if (bytes >= 16 && bytes < 32)
            MoveShort<16>(to, from, bytes);
        else if (bytes >= 8 && bytes < 16)
            MoveShort<8>(to, from, bytes);
        else if (bytes < 8)
            MoveShort<4>(to, from, bytes);
        else
            std::memmove(to, from, bytes);
    }

    // Moves piece <= bytes <= 2 piece as two pieces, both read before either
    // is written, so the ranges may overlap.
    template <size_t piece>
    static void MoveShort(void* to, const void* from, size_t bytes)
    {
        unsigned char head[piece], tail[piece];
        std::memcpy(head, from, piece);
        std::memcpy(tail, static_cast<const unsigned char*>(from) + bytes - piece, piece);
        std::memcpy(to, head, piece);
        std::memcpy(static_cast<unsigned char*>(to) + bytes - piece, tail, piece);
    }

    void Clear()
    {
        if (data)
            std::memset(data - guard, 0, static_cast<size_t>(guard + block) * sizeof(float));
    }
};

// True when every sample is +0.0, bit for bit (a -0.0 can take a filter elsewhere).
inline bool AllPositiveZeros(const float* p, int64_t n)
{
    uint32_t bits = 0;
    for (int64_t k = 0; k < n; ++k) {
        uint32_t b;
        std::memcpy(&b, &p[k], sizeof b);
        bits |= b;
    }
    return bits == 0;
}

static_assert(sizeof(BufferAudio) == 64, "the signal record is eight 64-bit words");
