#include "engine/COrvan.h"

#include <cmath>

#include <xmmintrin.h>

// One 44-sample block: notes, controllers, the per-voice push, the modules,
// then the mix (COrvanMix.cpp).

namespace {

// Denormal numbers in the recursive filters cost a hundred times a normal
// operation on x86; flush them for the length of a block and give the caller
// its own mode back afterwards. No -ffast-math: the modules compare exactly
// and rely on infinities.
class FlushDenormals {
public:
    FlushDenormals()
    {
        mSaved = _mm_getcsr();
        _mm_setcsr(mSaved | 0x8040u);  // flush-to-zero and denormals-are-zero
    }
    ~FlushDenormals() { _mm_setcsr(mSaved); }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    unsigned int mSaved = 0;
};

bool EnvelopeActive(int state)
{
    return state != CAdsr::kFinished && state != CAdsr::kIdle;
}

}  // namespace

void COrvan::WriteBlockValue(BufferAudio& signal, float value)
{
    if (!signal.data)
        return;
    // Already this value throughout, history included (the idle voices' usual case).
    if (signal.data[0] == value && signal.data[-signal.guard] == value)
        return;
    signal.KeepHistory();
    // Block-rate readers take data[0]; a signal routed into an audio input reads the block.
    for (int64_t k = 0; k < signal.block; ++k)
        signal.data[k] = value;
}

void COrvan::Synthese()
{
    if (!mInitialised)
        return;
    FlushDenormals flush;

    PrepareBlockNotes();  // note ring, zones' grouping counters, arpeggiators
    for (auto& e : mEnvelopes)
        e.GestionAdsr();
    SmoothControllers();
    PushVoiceParameters();

    // Maximum pressure over the voices, smoothed like the other controllers.
    // A voice whose pressure rests at 0 cannot raise it.
    float maxPressure = 0.0f;
    for (uint32_t moving = ~mPressureAtRest; moving != 0; moving &= moving - 1u) {
        const float* p = mVoiceSignals[kSigPressure][__builtin_ctz(moving)].data;
        if (p && p[0] > maxPressure)
            maxPressure = p[0];
    }
    mMaxPressure -= (mMaxPressure - maxPressure) * mCoef3;
    WriteBlockValue(mGlobalSignals[kSigMaxPressure], mMaxPressure);

    // While the arpeggiator runs, it opens and closes the ring gates at its steps.
    if (!mArpOn) {
        const int command = mRingGateRequest ? CRingMod::kCmdGateOn : CRingMod::kCmdGateOff;
        mRing1.Parametrage(mParamRing, command);
        mRing2.Parametrage(mParamRing, command);
    }

    RunModules();
    MixVoices();
    RunRingBus();

    for (int v = 0; v < kNbVoices; ++v)
        if (int64_t* g = mVoiceSignals[kSigGate][v].gate)
            g[kRetriggWord] = g[kLegatoWord] = g[kReleasedWord] = 0;
    mLfoPoly1.ResetRetrigg();
    mLfoPoly2.ResetRetrigg();
    mLfo.ResetRetrigg();

    RunEffectBus();
}

void COrvan::SmoothControllers()
{
    mWheelCurrent -= (mWheelCurrent - mWheelTarget) * mCoef3;
    WriteBlockValue(mGlobalSignals[kSigModWheel], mWheelCurrent);
    mExpressionCurrent -= (mExpressionCurrent - mExpressionTarget) * mCoef3;
    WriteBlockValue(mGlobalSignals[kSigExpression], mExpressionCurrent);
    // A large jump of the bend moves fast, small moves glide.
    const float d = mBendCurrent - mBendTarget;
    mBendCurrent -= d * ((d > 0.5f || d < -0.5f) ? mCoefFast : mCoefSlow);
}

void COrvan::PushVoiceParameters()
{
    mRingGateRequest = 0;
    const float wheelToPressure = mWheelToVibrato ? mWheelTarget : 0.0f;
    const uint32_t activeVoices = mEnvelopes[1].ActiveVoices() | mEnvelopes[3].ActiveVoices();
    uint32_t pushed = 0;

    for (int v = 0; v < kNbVoices; ++v) {
        const bool active = (activeVoices >> v) & 1u;
        if (!active && mVoiceState[v] != kVoiceSounding) {
            // Idle and staying idle: only the pressure is held at rest.
            mPressureSmoothed[v] = wheelToPressure;
            mPressure[v] = 0.0f;
            if (!((mPressureAtRest >> v) & 1u)) {
                BufferAudio& pressure = mVoiceSignals[kSigPressure][v];
                WriteBlockValue(pressure, 0.0f);
                // Once its history holds 0 too, another write of 0 changes nothing.
                if (pressure.data && pressure.data[0] == 0.0f && pressure.data[-pressure.guard] == 0.0f)
                    mPressureAtRest |= 1u << v;
            }
            continue;
        }
        const int states[] = {mEnvelopes[1].SortieEtat(v), mEnvelopes[3].SortieEtat(v)};
        for (const int state : states) {
            if (!EnvelopeActive(state))
                continue;
            mVoiceState[v] = kVoiceSounding;
            if (state <= CAdsr::kSustain && mPortamentoFlag[v] == 1)
                mRingGateRequest = 1;
            // A voice in its release keeps the bend it had, unless sustain mode says otherwise.
            if (mSustainMode || state != CAdsr::kRelease)
                WriteBlockValue(mVoiceSignals[kSigBend][v], mBendCurrent);
        }

        if (!active) {
            // Falling silent.
            mVoiceState[v] = kVoiceIdle;
            mParamAdsr.voice = v;
            for (auto& e : mEnvelopes)
                e.Parametrage(mParamAdsr, CAdsr::kCmdReset);
            mPressureSmoothed[v] = wheelToPressure;
            mPressure[v] = 0.0f;
            WriteBlockValue(mVoiceSignals[kSigPressure][v], 0.0f);
        }

        mPressureSmoothed[v] -= (mPressureSmoothed[v] - (mPressure[v] + wheelToPressure)) * mCoef3;
        WriteBlockValue(mVoiceSignals[kSigPressure][v], mPressureSmoothed[v]);
        mPressureAtRest &= ~(1u << v);

        const int64_t state = mVoiceState[v];
        mParamVca.voice = v;
        mParamVca.voiceState = state;
        mAmp1.Parametrage(mParamVca, CVca::kCmdVoiceState);
        mAmp2.Parametrage(mParamVca, CVca::kCmdVoiceState);
        mParamMixe.voice = v;
        mParamMixe.voiceState = state;
        mMixer.Parametrage(mParamMixe, CSuperMixe::kCmdVoiceState);
        mParamMatrice.voice = v;
        mParamMatrice.voiceState = state;
        mMatrix.Parametrage(mParamMatrice, CMatrice::kCmdVoiceState);

        pushed |= 1u << v;

        PushVoicePitch(v);
    }

    // The filters take their voices' cutoffs and states in one call each.
    if (pushed != 0)
        for (int f = 0; f < 4; ++f)
            mFilters[f].SetVoices(pushed, mCutoff[f], mFilterDrift, mResonance[f],
                                  f < 2 ? CFiltrage::kHighPass : CFiltrage::kLowPass, mVoiceState);
}

void COrvan::PushVoicePitch(int v)
{
    const float* table = mTables.noteFrequency;
    const int64_t note = mVoiceNote[v];
    const bool glide = mPortamentoFlag[v] != 0 &&
                       ((!mPedalGlide && mGlideCoef != 1.0f) || (mPedalGlide && mSustain == 1));

    if (glide && note > 0) {
        const float target = static_cast<float>(note);
        const float step = 127.0f / mGlideRate;
        float& pos = mGlidePosition[v];
        if (pos < target)
            pos = (pos + step < target) ? pos + step : target;
        else if (pos > target)
            pos = (pos - step > target) ? pos - step : target;
        // Positions outside the table (a voice that never played) start at its ends.
        const float clamped = !(pos >= 0.0f) ? 0.0f
                                             : (pos > kNoteFrequencyTableSize - 1 ? kNoteFrequencyTableSize - 1 : pos);
        const int i = static_cast<int>(clamped);
        if (mSteppedGlide || i >= kNoteFrequencyTableSize - 1) {
            mGlideFreq[v] = table[i];
        } else {
            const float frac = clamped - static_cast<float>(i);
            mGlideFreq[v] = (1.0f - frac) * table[i] + frac * table[i + 1];
        }
    } else if (!glide) {
        // A released voice keeps the key it was playing.
        mGlidePosition[v] = static_cast<float>(note > 0 ? note : -note);
        mGlideFreq[v] = mVoiceFreq[v];
    }
    // Glide on with the key released: the voice ends on the pitch it reached.

    const float g = mGlideFreq[v];
    float& f = mPlayedFreq[v];
    if (mScoopOffset[v] != 0.0f) {
        // First block of a note: start below the pitch by the velocity scoop.
        f = g * mScoopOffset[v];
        mScoopOffset[v] = 0.0f;
    } else if (mVelocityToPitch == 0.0f) {
        f = g;
    } else if (f != g) {
        f += (2.0f * g - f) * mScoopCoef[v];
        if (f > 0.99f * g)
            f = g;
    }

    const int64_t state = mVoiceState[v];
    mParamOsc.voice = v;
    mParamOsc.voiceState = state;
    mParamOsc.frequency = (mFixedPitch[0][v] ? mFixedPitchHz : f) * mPitchProduct[0][v];
    mParamOsc.width = mPulseWidth[0][v];
    mParamOsc.syncMode = mSyncMode[v];
    mOsc1.Parametrage(mParamOsc, COscillateur::kCmdVoice);
    mParamOsc.frequency = (mFixedPitch[1][v] ? mFixedPitchHz : f) * mPitchProduct[1][v];
    mParamOsc.width = mPulseWidth[1][v];
    mParamOsc.syncMode = 0;
    mOsc2.Parametrage(mParamOsc, COscillateur::kCmdVoice);
}

void COrvan::RunModules()
{
    mLfo.GestionLfo();
    mLfoPoly1.GestionLfo();
    mLfoPoly2.GestionLfo();
    // Each bank's noise band is one chain through its voices, waiting on each
    // sample. Two such chains run side by side once both banks are done, unless
    // bank II reads bank I's main output in between; a lone chain stays among
    // its bank's other work, which hides part of its wait.
    const bool noiseTogether = mOsc1.AnyNoise() && mOsc2.AnyNoise() && !BankTwoReadsBankOne();
    mOsc1.DeferNoise(noiseTogether);
    mOsc2.DeferNoise(noiseTogether);
    mOsc1.Synthese();
    mOsc2.Synthese();
    if (noiseTogether)
        COscillateur::RunNoiseBands(mOsc1, mOsc2);
    mMixer.GestionSuperMixe();
    mMatrix.Gestion();
    // The two channels' high-pass filters together, then their low-pass ones.
    CFiltrage::Filtrage(mFilters[0], mFilters[1]);
    CFiltrage::Filtrage(mFilters[2], mFilters[3]);
    mAmp1.GestionVca(mNewNote);
    mAmp2.GestionVca(mNewNote);
    for (auto& n : mNewNote)
        n = 0;
}
