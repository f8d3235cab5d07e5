#pragma once
#include <cstdint>
#include "engine/BufferAudio.h"
#include "engine/ModulationSlots.h"
#include "engine/VoiceBuffers.h"

struct ParamSuperMixe {
    int64_t voiceCount = kNbVoices;  // Init (mode 116) and command 116, at most 32
    int64_t blockLength = kBlockLength;
    int64_t guardLength = kDefaultGuardLength;
    int64_t voice = 0;                // clamped to 0..31
    int64_t channel = 0;              // clamped to 0..15
    int64_t voiceState = kVoiceIdle;  // command 118
    float level = 1.0f;               // command 119
    int64_t addFlag = 0;              // command 121
};

// Per-voice mixer of 16 channels: each channel scales its input by a smoothed
// level and either starts a sum or adds itself to the sum of the nearest
// preceding channel that starts one.
class CSuperMixe {
public:
    enum Command {
        kCmdVoiceCount = 116,
        kCmdVoiceState = 118,
        kCmdLevel = 119,
        kCmdAddFlag = 121,
    };
    static constexpr int kInitMode = 116;
    static constexpr int kNbChannels = 16;

    CSuperMixe();
    ~CSuperMixe() { Fin(); }
    CSuperMixe(const CSuperMixe&) = delete;
    CSuperMixe& operator=(const CSuperMixe&) = delete;

    int Init(const ParamSuperMixe& param, int mode, float sampleRate);
    int Parametrage(const ParamSuperMixe& param, int command);
    void ChgtFreq(float sampleRate);
    void Fin();

    void SetAdrBufferInput(int channel, BufferAudio* buffer, int voice);
    void LibereAdrInput(int channel, int voice);
    int SetAdrBufferModulation(int channel, BufferAudio* buffer, int voice, long sourceId);
    void LibereAdrMod(int channel, int voice, long sourceId);
    BufferAudio* GetAdrOutput(int channel, int voice);
    void LibereAdrOutput(int channel, int voice);

    void GestionSuperMixe();

private:
    static int ClampChannel(int64_t c) { return ClampIndex(c, kNbChannels); }
    void ResetChannels();

    int mVoiceCount;
    int mBlock;
    int mGuard;
    float mSampleRate;
    float mCoef;
    int64_t mAddFlag[kNbChannels];
    int mOutputRefs[kNbChannels];
    bool mResetRequested[kNbChannels];
    struct Cell {
        float level;
        float smoothed;
        BufferAudio* input;
        ModulationSlots mod;
        BufferAudio output;
        bool zeroed;  // output all +0, history included, and not added into since
    };
    Cell* mCurrentSum[kNbVoices];  // the cell whose output takes the next adding channel
    int64_t mState[kNbVoices];     // a voice's state holds for all its channels
    BlockStorage mStorage;         // every cell buffer
    Cell mCell[kNbChannels][kNbVoices];
};
