#pragma once
#include <cstdint>
#include "engine/BufferAudio.h"
#include "engine/Generators.h"
#include "engine/ModulationSlots.h"
#include "engine/VoiceBuffers.h"

// Waveform codes of the global and per-voice LFOs.
enum LfoWave {
    kLfoSine = 64,
    kLfoSquare = 65,  // 0 in the first half of the cycle, 1 in the second
    kLfoSawUp = 66,
    kLfoSawDown = 67,
    kLfoTriangle = 68,    // falling, then rising
    kLfoRandom = 69,      // a new random value every block
    kLfoSampleHold = 70,  // a new random value every cycle
    kLfoHoldInput = 71,   // per-voice only: the external input, sampled every cycle
};

constexpr int kLfoOutput = 73;     // output kind of the LFO signal
constexpr int kLfoTrigger = 72;    // output kind of the cycle trigger record
constexpr int kLfoModRate = 80;    // rate modulation, 64^(sum)
constexpr int kLfoModAmp = 81;     // amplitude modulation (per-voice)
constexpr int kLfoExternal = 82;   // external input of code 71 (per-voice)
constexpr int kLfoTrigInput = 83;  // gate record that restarts the cycle (per-voice)

struct ParamLfo {
    int64_t wave = kLfoSine;  // command 1
    float rate = 0.1f;        // Hz, command 1
    float depth = 0.0f;       // command 3: depth of the rate modulation
    int64_t blockLength = kBlockLength;
    int64_t guardLength = kDefaultGuardLength;
    int64_t sineSize = 0;
    const float* sine = nullptr;  // sineSize + 1 entries; null: the LFO builds its own
};

struct ParamLfoPoly {
    int64_t wave = kLfoSine;
    float rate = 0.1f;
    int64_t blockLength = kBlockLength;
    int64_t guardLength = kDefaultGuardLength;
    int64_t voice = 0;
    int64_t sync = 0;
    float tempo = 120.0f;  // beats per minute
    int64_t division = 1;  // > 0: cycles per beat; < 0: one cycle over |division| beats
    int64_t sineSize = 0;
    const float* sine = nullptr;
};

struct ParamLfoSin {
    float rate = 0.1f;  // command 113
    float sampleRate = 44100.0f;
    int64_t samplesPerCall = 1;
    int64_t sineSize = 0;
    const float* sine = nullptr;
};

// The sine table an LFO reads: the record's (size entries plus the wrap
// entry) or, without one, its own.
struct LfoSine {
    const float* table = nullptr;
    float* own = nullptr;
    int size = 0;

    bool Take(const float* sine, int64_t sineSize);  // false when out of memory
    void Release();
};

// The phase and ramp machine that the global and the per-voice LFOs share.
struct LfoCore {
    float baseRate = 0.1f;
    float rate = 0.1f;  // effective rate of the last block
    int64_t wave = kLfoSine;
    double fallSlope = 0.0;
    double riseSlope = 0.0;
    double threshold = -1.0;
    float phase = 0.0f;  // in table entries
    double ramp = 0.0;
    double triangle = 0.0;
    int64_t secondHalf = 0;
    float holdTimer = 0.0f;
    float holdPeriod = 10.0f;
    float held = 0.0f;
    HeldPower ratePower;  // 64^(rate modulation) of the last block
    bool changed = true;
    bool on = false;
    int consumers = 0;
    bool needsClearing = false;
    float* storage = nullptr;
    BufferAudio output;
    int64_t trigGate[kGateRecordWords] = {0, 0, 0, 0, 0};
    BufferAudio trigger;

    // Cycle values for rate R (Hz); h = 0 for the sawtooths, else 0.5. Answers h.
    double ComputeCycle(float rateHz);
    // Advances the waveform by dt seconds; answers false for codes that make no value.
    bool Step(float dt, const float* table, int size, double random, float external, float& value);
    void Write(float value);
    void UpdateTrigger(int size);
};

// One LFO for the whole instrument; block-rate output, rate modulated by one input.
class CLfo {
public:
    enum Command { kCmdWaveRate = 1, kCmdDepth = 3 };
    static constexpr int kInitMode = 5;

    CLfo();
    ~CLfo() { Fin(); }
    CLfo(const CLfo&) = delete;
    CLfo& operator=(const CLfo&) = delete;

    int Init(const ParamLfo& param, int mode, float sampleRate);
    int Parametrage(const ParamLfo& param, int command);
    void ChgtFreq(float sampleRate);
    void Fin();

    BufferAudio* GetAdrOutput(int kind);
    void LibereAdrOutput(int kind);
    // Kind 80 only: a later call replaces the input.
    int SetAdrBufferModulation(int kind, BufferAudio* buffer, int voice = 0, long sourceId = -1);
    void LibereAdrInput(int kind, long sourceId);
    void ResetRetrigg();

    void GestionLfo();

    bool IsOn() const { return mLfo.on; }
    float GetRate() const { return mLfo.rate; }  // effective rate of the last block
    double GetRandomRate() const { return mRandom.r; }

private:
    float mSampleRate;
    float mInvSampleRate;
    int mBlock;
    int mGuard;
    LfoSine mSine;
    float mDepth;
    BufferAudio* mModInput;
    LogisticGenerator mRandom;
    LfoCore mLfo;
};

// 32 per-voice LFOs sharing one random generator: tempo sync, gate
// retrigger, rate and amplitude modulation, and mono mode (a voice copies
// another voice's output).
class CLfoPoly {
public:
    enum Command { kCmdVoice = 1 };
    static constexpr int kInitMode = 5;

    CLfoPoly();
    ~CLfoPoly() { Fin(); }
    CLfoPoly(const CLfoPoly&) = delete;
    CLfoPoly& operator=(const CLfoPoly&) = delete;

    int Init(const ParamLfoPoly& param, int mode, float sampleRate);
    int Parametrage(const ParamLfoPoly& param, int command);
    void ChgtFreq(float sampleRate);
    void Fin();

    void ProgMono(int voice, int sourceVoice);
    void ProgMulti(int voice);

    BufferAudio* GetAdrOutput(int kind, int voice);
    void LibereAdrOutput(int kind, int voice);
    // Kinds 80 and 81 take the first empty of six slots (1 when full); 82 and 83
    // set the external and trigger inputs; other kinds answer 1.
    int SetAdrBufferModulation(int kind, BufferAudio* buffer, int voice, long sourceId);
    void LibereAdrInputMod(int kind, int voice, long sourceId);
    void ResetRetrigg();

    void GestionLfo();

    bool IsOn(int voice) const { return mLfo[ClampVoice(voice)].on; }
    float GetRate(int voice) const { return mLfo[ClampVoice(voice)].rate; }
    float GetPhase(int voice) const { return mLfo[ClampVoice(voice)].phase; }

private:
    void RandomStart(int voice);
    void ResetVoiceSettings(int voice);

    float mSampleRate;
    float mInvSampleRate;
    int mBlock;
    int mGuard;
    LfoSine mSine;
    LogisticGenerator mRandom;
    LfoCore mLfo[kNbVoices];

    int64_t mSync[kNbVoices];
    float mTempo[kNbVoices];
    int64_t mDivision[kNbVoices];
    int mMonoSource[kNbVoices];
    int64_t mPrevGate[kNbVoices];
    uint32_t mRetriggSet = 0;  // voices whose trigger record holds a retrigger, one bit each
    uint32_t mAwake = 0;       // voices that are on or still to be cleared, one bit each
    ModulationSlots mRateMod[kNbVoices];
    ModulationSlots mAmpMod[kNbVoices];
    BufferAudio* mTrigInput[kNbVoices];
    BufferAudio* mExternal[kNbVoices];
};

// Plain sine LFO stepped once per call; the chorus owns two.
class CLfoSin {
public:
    enum Command { kCmdRate = 113 };

    CLfoSin();
    ~CLfoSin() { Fin(); }
    CLfoSin(const CLfoSin&) = delete;
    CLfoSin& operator=(const CLfoSin&) = delete;

    int Init(const ParamLfoSin& param, int mode = 0);
    int Parametrage(const ParamLfoSin& param, int command);
    void ChgtFreq(float sampleRate);
    void Fin();

    float GestionLfo();
    // The values of n calls of GestionLfo in a row.
    void Fill(float* out, int n);

    float GetRate() const { return mRate; }
    float GetLast() const { return mLast; }

private:
    float mSampleRate;
    int64_t mSamplesPerCall;
    float mStep;
    float mRate;
    float mPhase;
    float mLast;
    LfoSine mSine;
};
