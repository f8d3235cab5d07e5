#pragma once
#include <cstdint>
#include "engine/BufferAudio.h"
#include "engine/VoiceBuffers.h"

struct ParamMatrice {
    int64_t blockLength = kBlockLength;  // Init, mode 5
    int64_t guardLength = kDefaultGuardLength;
    int64_t voiceState = kVoiceIdle;  // command 2
    int64_t voiceCount = kNbVoices;
    int64_t voice = 0;
    int64_t channel = 0;
    float amount = 1.0f;  // command 1
};

// Modulation matrix: each channel scales one modulation signal by a
// per-voice amount and offers the result as a new source.
class CMatrice {
public:
    enum Command {
        kCmdAmount = 1,
        kCmdVoiceState = 2,
    };
    static constexpr int kInitMode = 5;
    static constexpr int kNbChannels = 20;

    CMatrice();
    ~CMatrice() { Fin(); }
    CMatrice(const CMatrice&) = delete;
    CMatrice& operator=(const CMatrice&) = delete;

    int Init(const ParamMatrice& param, int mode, float sampleRate);
    int Parametrage(const ParamMatrice& param, int command);
    void ChgtFreq(float sampleRate);
    void Fin();

    BufferAudio* GetAdrOutput(int channel, int voice);
    void LibereAdrOutput(int channel, int voice);
    int SetAdrBufferInput(int channel, BufferAudio* buffer, int voice, long sourceId);
    void LibereAdrInput(int channel, int voice, long sourceId);

    void Gestion();

    float GetAmount(int channel, int voice) const { return mCell[ClampChannel(channel)][ClampVoice(voice)].amount; }

private:
    static int ClampChannel(int64_t c) { return ClampIndex(c, kNbChannels); }
    void ResetChannels();

    float mSampleRate;
    float mInvSampleRate;
    int mBlock;
    int mGuard;
    float mCoef;
    BlockStorage mStorage;  // every cell buffer

    OutputUse mUse[kNbChannels];
    int64_t mState[kNbVoices];  // a voice's state holds for all its channels

    struct Cell {
        BufferAudio* input;
        float target;
        float amount;
        BufferAudio output;
    };
    Cell mCell[kNbChannels][kNbVoices];
};
