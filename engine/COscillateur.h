#pragma once
#include <cstdint>

#include "engine/BufferAudio.h"
#include "engine/EQBand.h"
#include "engine/Generators.h"
#include "engine/InstructionSets.h"
#include "engine/OscStepTables.h"
#include "engine/VoiceBuffers.h"

// Filled by the engine before each call of COscillateur::Parametrage or Init.
struct ParamOscillateur {
    int64_t voiceCount = kNbVoices;        // Init and command 11, at most 32
    int64_t voice = 0;                     // clamped to 0..31 by the commands that read it
    float frequency = 440.0f;              // Hz, command 3
    float width = 0.5f;                    // command 3
    int64_t voiceState = kVoiceIdle;       // command 3; 16 = sounding
    int64_t sawLevel = 0;                  // command 10
    int64_t pulseLevel = 0;                // command 10
    int64_t triangleLevel = 0;             // command 10
    float noiseLevel = 0.0f;               // command 12
    int64_t syncMode = 0;                  // command 3: 0 off, 1 hard sync, 2 only in the last quarter of the cycle
    int64_t value4 = 0;                    // command 4, stored without effect
    float value6[2] = {0.0f, 0.0f};        // command 6, stored without effect
    float pitchDepth = 0.0f;               // command 8
    float pitchDepthScale = 0.0f;          // command 8: how much the pitch-depth input adds to that depth
    float widthDepth = 0.0f;               // command 7, per voice
    float bendAmount = 24.0f;              // command 13: semitones (> 0), linear factor (0), ignored (< 0)
    int64_t sineSize = 0;                  // Init only; 0 or a null table: the bank builds its own
    const float* sineTable = nullptr;      // sineSize + 1 entries, the last repeating the first
    const float* semitoneTable = nullptr;  // ratios 2^((j - 120) / 12)
    int64_t semitoneSize = 0;
};

// Oscillator bank of one synthesis channel for all voices: band-limited
// sawtooth and pulse built from oversampled step tables, a triangle that
// integrates a band-limited pulse, a sine and filtered noise, with hard sync
// between banks. Voices write ahead of the read position into ring buffers so
// that every edge can be placed at its exact instant, including the part of
// the step that lies before it.
class COscillateur {
public:
    enum Command {
        kCmdVoice = 3,        // voice, frequency, width, state, sync mode
        kCmdValue4 = 4,       // stored only
        kCmdValue6 = 6,       // stored only
        kCmdWidthDepth = 7,   // voice, widthDepth
        kCmdPitchDepth = 8,   // pitchDepth, pitchDepthScale
        kCmdLevels = 10,      // voice, saw, pulse and triangle levels
        kCmdVoiceCount = 11,  // voiceCount
        kCmdNoise = 12,       // voice, noiseLevel
        kCmdBend = 13,        // bendAmount
    };
    enum OutputKind { kOutMain = 6, kOutSync = 7, kOutSine = 8 };
    enum InputKind {
        kInSync = 7,          // a sync output record of another bank (kind kBufferWide)
        kModPitchLfo = 9,     // single source
        kModBend = 10,        // single source
        kModPitch = 11,       // six summed sources, 24 semitones per unit
        kModPitchDepth = 12,  // single source, scales the pitch-LFO depth
        kModWidth = 13,       // single source, scaled by the voice's width depth
        kModWidthSum = 14,    // six summed sources
        kModNoise = 15,       // six summed sources, noise level in powers of 10^1.2
    };
    static constexpr int kBlock = kBlockLength;
    static constexpr int64_t kNoEdge = -300000;
    static constexpr int kRingSize = 256;
    static constexpr float kMinFrequency = 0.001f;
    static constexpr float kMaxFrequency = 20000.0f;  // at 44.1 kHz and above
    static constexpr float kReferenceRate = 44100.0f;
    static constexpr float kNoiseCorner = 9000.0f;

    COscillateur();
    ~COscillateur() { Fin(); }
    COscillateur(const COscillateur&) = delete;
    COscillateur& operator=(const COscillateur&) = delete;

    // instance: 1 for bank I, 2 for bank II. Answers 0, or 1 after an allocation failure.
    int Init(const ParamOscillateur& param, float sampleRate, int instance);
    // Always answers 0.
    int Parametrage(const ParamOscillateur& param, int command);
    void ChgtFreq(float sampleRate);
    void Fin();

    BufferAudio* GetAdrOutput(int kind, int voice);
    void LibereAdrOutput(int kind, int voice);
    // Answers 0, or 1 for an unknown kind or when the six slots are full.
    int SetAdrBufferModulation(int kind, BufferAudio* buffer, int voice, long sourceId);
    void LibereAdrInput(int kind, int voice, long sourceId);

    void Synthese();
    // While deferred, Synthese leaves each voice's noise to RunNoiseBands, which
    // must then run before anything reads the bank's main outputs.
    void DeferNoise(bool defer) { mDeferNoise = defer; }
    // Some voice has its noise on, sounding or not.
    bool AnyNoise() const { return mNoisyVoices != 0; }
    // Both banks' deferred noise, each band through its voices in order as
    // Synthese would have taken them, the two bands' chains side by side; ends
    // the deferral, so a Synthese of the bank alone filters its noise again.
    static void RunNoiseBands(COscillateur& a, COscillateur& b);

    const float* GetAdrSinus() const { return mSine; }
    int GetTailleSinus() const { return mSineSize; }
    int GetNbrEchSynthese() const { return kBlock; }
    int GetNbrEchGarde() const { return mGuard; }

    // Read-outs for the engine's tests and meters.
    bool IsOn() const { return mUse.on; }
    int GetRateClass() const { return mRateClass; }
    int GetLookahead() const { return mLookahead; }
    float GetCurrentFrequency(int voice) const;
    float GetCurrentWidth(int voice) const;
    float GetSineGain(int voice) const;
    int64_t GetVoiceState(int voice) const;

private:
    struct Voice;

    void SetRate(float sampleRate);
    void SetupNoiseFilter();
    void ReInitVoie(int v);
    void GenerationOscillateurs(int v);
    enum { kRunPlain, kRunPending, kRunGlide };
    template <bool kSaw, bool kPulseRing, bool kTri, bool kSine, int kMode>
    void RunPlain(Voice& s);
    using PlainRun = void (COscillateur::*)(Voice&);
    template <int kMode>
    PlainRun ChoosePlainRun(const Voice& s) const;
    void GestionNote(int v);
    void ApplyFrequency(Voice& s);
    void ApplyWidth(Voice& s);
    void Restart(Voice& s);
    void WriteEdge(Voice& s, int64_t distance, int64_t base, float sawJump, float pulseJump, float dcJump);
    template <bool kSaw, bool kPulseRing, bool kTri>
    void WriteEdgeOf(Voice& s, int64_t distance, int64_t base, float sawJump, float pulseJump, float dcJump);
    void Rewind(Voice& s, float sawJump, float pulseJump, float dcJump);
    template <bool kSaw, bool kPulseRing, bool kTri>
    void RewindOf(Voice& s, float sawJump, float pulseJump, float dcJump);
    void TriangleStep(Voice& s);
    // The triangle and sine steps of the samples from .. to - 1, in order.
    template <bool kTri, bool kSine>
    void StepRun(Voice& s, int64_t from, int64_t to);
    // The triangle and sine steps of the samples written since the last ones,
    // in one run. The slots a step reads 2D behind stay as they are until the
    // next edge's taps, so the steps wait for that edge, a change of the sine's
    // increment, a restart or the end of the call.
    void StepFresh(Voice& s);
    void SineStep(Voice& s);
    void SineBatchFrom(Voice& s, int64_t pos);
    void SineFlush(Voice& s);
    // noise: the voice's row of stepped noise chains, or null.
    void SortieEch(int v, float* noise);
    // Hands the row to the band, which writes (or adds, when add is true) it,
    // scaled and filtered, to the voice's main output: in FilterNoise, or in
    // RunNoiseBands while deferred.
    void SortieEchNoise(Voice& s, const float* raw, bool add);
    // The waveforms one after the other, levels gliding; answers whether any wrote.
    bool SortieEchLevels(Voice& s);
    void SortieEchTriangle(Voice& s);
    void SortieEchRing(Voice& s, float* ring, float& level, float target, bool add);
    double NextLogistic();

    // Bank-wide values.
    float mSampleRate;
    float mSamplesPerMs;
    double mOversampledRate;
    double mInvOversampledRate;
    float mInvSampleRate;
    int mInstance;
    int mVoiceCount;
    int mRateClass;
    float mMaxFrequency = kMaxFrequency;
    int mFactor;
    int mTableLength;
    int mLookahead;  // D in the comments: the samples between a crossing and its edge
    int mGuard;      // guard of the output records, D + 1 at Init
    int mLead;
    int mRingMask;
    int mReadPos;
    const StepTable* mTableA;
    const StepTable* mTableB;
    const float* mSine;
    float* mOwnSine;
    int mSineSize;
    const float* mSemitone;
    float* mOwnSemitone;
    int mSemitoneSize;
    float mLevelCoef;
    float mWidthCoef;
    float mDroop;
    double mLogistic;
    Lcg mDrift;
    float mPitchDepth;
    float mPitchDepthScale;
    float mBendAmount;
    int64_t mValue4;
    float mValue6[2];
    float mDcPole;
    EQBand mNoiseBand;
    // A voice's noise as SortieEch hands it to the band.
    struct NoiseWork {
        const float* raw;
        float level;
        float* out;
        bool add;
    };
    NoiseWork mNoiseWork[kNbVoices];
    int mNoiseWorkCount = 0;
    int mNoiseWorkDone = 0;     // works the band has filtered whole
    int mNoiseWorkSamples = 0;  // samples it has filtered of the next
    // Up to n samples of the recorded noise through the band, in order.
    void FilterNoise(int n);
    // Whole groups of the band's first pass in the first slice of a voice's noise.
    static constexpr int kNoiseSlice = 24;
    bool mDeferNoise = false;
    uint32_t mNoisyVoices = 0;  // a bit for each voice whose noise is on
    OutputUse mUse;

    Voice* mVoices;
    // The instruction set of the generation's lane bodies: set by each call of
    // GenerationOscillateurs, read by everything it calls.
    InstructionSet mRunSet = InstructionSet::kBaseline;
    float* mScratch;  // a block of noise for each voice, before its filter
    // A bit for each voice Synthese visits: set when it starts sounding, cleared
    // once it has stopped and been reset.
    uint32_t mAwake = 0;
};
