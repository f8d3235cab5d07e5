#include "engine/COrvan.h"

#include <array>
#include <cmath>

namespace {

int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A NaN takes the lower bound: the oscillator turns a NaN pulse width into an
// integer edge position, and a NaN pan or tracking value would sound as NaN.
float ClampF(float v, float lo, float hi)
{
    return !(v >= lo) ? lo : (v > hi ? hi : v);
}

constexpr int64_t kMaxArpOctaves = 128;
constexpr float kLowestSampleRate = 1000.0f;
constexpr float kHighestSampleRate = 10000000.0f;

int PartOf(const ParamOrvan* p)
{
    return static_cast<int>(Clamp(p->part, 0, kNbParts - 1));
}

// The four copies of a part, which every per-part command configures, used or not.
std::array<int, kCopiesPerPart> CopyVoices(int part)
{
    return {part, part + kNbParts, part + 2 * kNbParts, part + 3 * kNbParts};
}

// Filter index of the per-voice filter commands: high-pass I, high-pass II, low-pass I, low-pass II.
int FilterOfCommand(int command)
{
    switch (command) {
    case kCmdHighPass1:
    case kCmdHighPass1Depths:
    case kCmdHighPass1Lfo:
        return 0;
    case kCmdHighPass2:
    case kCmdHighPass2Depths:
    case kCmdHighPass2Lfo:
        return 1;
    case kCmdLowPass1:
    case kCmdLowPass1Depths:
    case kCmdLowPass1Lfo:
        return 2;
    default:
        return 3;
    }
}

}  // namespace

float COrvan::PitchRatio(int64_t semitones) const
{
    const int64_t k = Clamp(semitones, -kPitchRatioCentre, kPitchRatioTableSize - 1 - kPitchRatioCentre);
    if (mTables.pitchRatio)
        return mTables.pitchRatio[k + kPitchRatioCentre];
    return static_cast<float>(std::pow(2.0, k / 12.0));
}

void COrvan::ComputePitchProduct(int v)
{
    const float common = mDrift[v] * mTuning;
    mPitchProduct[0][v] = mSemiA[0][v] * mSemiB[0][v] * mFactorB[0][v] * mSemiC[0][v] * common;
    mPitchProduct[1][v] = mSemiA[1][v] * mFactorA2[v] * mSemiB[1][v] * mFactorB[1][v] * mSemiC[1][v] * common;
}

int COrvan::NoteRingSpace() const
{
    const int w = mRingWrite.load(std::memory_order_relaxed);
    const int r = mRingRead.load(std::memory_order_relaxed);
    return (r - w - 1 + kNoteRingSize) % kNoteRingSize;
}

void COrvan::QueueNote(ParamOrvan* p)
{
    if (NoteRingSpace() == 0)
        return;
    const int w = mRingWrite.load(std::memory_order_relaxed);
    NoteEvent& e = mNoteRing[w];
    if (p->code == kNoteOnCode) {
        e.note = Clamp(p->note, 21, 127);
        e.velocity = p->velocity < 0 ? 0 : (p->velocity >= 127 ? 126 : p->velocity);
    } else {
        // Clamped as the note on was, so the same key is released; only an
        // explicit -1 means all notes off.
        e.note = (p->note == -1) ? -1 : -Clamp(p->note, 21, 127);
        e.velocity = p->velocity;
    }
    e.channel = p->channel;
    mRingWrite.store((w + 1) % kNoteRingSize, std::memory_order_release);
}

void COrvan::EmptyNoteRing()
{
    for (auto& e : mNoteRing)
        e = NoteEvent{};
    mRingRead.store(0, std::memory_order_release);
    mRingWrite.store(0, std::memory_order_release);
}

void COrvan::SetSampleRate(float rate)
{
    // A host that reports no rate, or one no audio runs at (an infinity, a few
    // hertz), keeps the engine on its current one: every rate-derived value
    // would be non-finite or overflow its integer conversion.
    if (!(rate >= kLowestSampleRate && rate <= kHighestSampleRate))
        return;
    mSampleRate = rate;
    mSamplesPerMs = rate * 0.001f;
    mBusHighPass.Initialize(1.0f / rate);
    ComputeRateValues();
    ChgtFreqEch(rate);
}

void COrvan::UpdateKeyTracking(int v, int64_t n)
{
    const float raw = ClampF((n - 64) / 32.0f, -1.0f, 1.0f);
    const float filter = ClampF(n > 63 ? (n - 64) * mTrackSlope[1] / 64.0f : (64 - n) * mTrackSlope[0] / 64.0f, -1.0f,
                                1.0f);
    const float level = ClampF(n > 63 ? (n - 64) * mTrackSlope[3] / 64.0f : (64 - n) * mTrackSlope[2] / 64.0f, -1.0f,
                               1.0f);
    const struct {
        int signal;
        float value;
    } values[] = {{kSigKeyPosition, raw}, {kSigFilterTracking, filter}, {kSigLevelTracking, level}};
    for (const auto& s : values) {
        float* storage = mVoiceSignals[s.signal][v].Storage();
        if (!storage)
            continue;
        for (int i = 0; i < mBufferLength; ++i)
            storage[i] = s.value;
    }
}

void COrvan::ReleaseVoice(int v)
{
    if (mVoiceNote[v] > 0)
        mVoiceNote[v] = -mVoiceNote[v];
    if (int64_t* g = mVoiceSignals[kSigGate][v].gate) {
        g[kGateWord] = 0;
        g[kRetriggWord] = 0;
        g[kLegatoWord] = 0;
        g[kReleasedWord] = 1;
    }
    for (auto& e : mEnvelopes)
        e.KeybEnCours(0, v);
}

void COrvan::ReleaseZone(int z)
{
    KeyZone& zone = mZones[z];
    if (zone.partCount == 0)
        return;
    zone.heldCount = 0;
    zone.allocCount = 0;
    for (int i = 0; i < zone.partCount; ++i)
        for (int c = 0; c < kCopiesPerPart; ++c) {  // every copy, whatever the voices-per-part count
            const int v = static_cast<int>(zone.parts[i]) + kNbParts * c;
            if (mVoiceNote[v] > 0)
                ReleaseVoice(v);
        }
    for (auto& n : zone.heldNotes)
        n = -1;
}

void COrvan::ClearArpeggiator(int z)
{
    Arpeggiator& a = mArps[z];
    for (int i = 0; i < 128; ++i) {
        a.sorted[i] = a.played[i] = -1;
        a.sortedVelocity[i] = a.playedVelocity[i] = 0;
    }
    a.count = 0;
    a.position = 0;
}

void COrvan::SetZone(const ParamOrvan* p)
{
    const int z = static_cast<int>(Clamp(p->zone, 0, kNbZones - 1));
    KeyZone& zone = mZones[z];
    zone.channel = p->zoneChannel;
    zone.lowKey = p->lowKey;
    zone.highKey = p->highKey;
    zone.mode = p->zoneMode;
    zone.arpeggiatorOn = p->code;
    if (p->code == 0) {
        ClearArpeggiator(z);
        ReleaseZone(z);
    }
}

void COrvan::AssignPartToZone(int64_t partField, int64_t zoneField)
{
    for (int z = 0; z < kNbZones; ++z)
        ReleaseZone(z);
    const int64_t part = Clamp(partField, 0, kNbParts - 1);
    for (auto& zone : mZones)
        for (int i = 0; i < zone.partCount; ++i)
            if (zone.parts[i] == part) {
                zone.parts[i] = zone.parts[zone.partCount - 1];
                --zone.partCount;
                --i;
            }
    const int64_t z = zoneField < 0 ? 0 : zoneField;
    if (z < kNbZones)
        mZones[z].parts[mZones[z].partCount++] = part;
    for (auto& zone : mZones) {
        for (int i = 1; i < zone.partCount; ++i)  // insertion sort of at most 8 entries
            for (int j = i; j > 0 && zone.parts[j - 1] > zone.parts[j]; --j) {
                const int64_t t = zone.parts[j];
                zone.parts[j] = zone.parts[j - 1];
                zone.parts[j - 1] = t;
            }
        if (zone.rotation >= zone.partCount)
            zone.rotation = 0;
    }
}

void COrvan::SetArpeggiator(ParamOrvan* p)
{
    bool reset = false;
    if (p->hold != mArpHold && mArpOn && p->hold == 0)
        reset = true;
    mArpHold = p->hold;

    if (p->sync) {
        if (!(p->tempo > 0.0f))
            p->tempo = 120.0f;
        // 0 never comes (it would divide by zero); the division is used as a float, so
        // a stored extreme value cannot overflow the integer negation.
        const float n = p->division == 0 ? 1.0f : static_cast<float>(p->division);
        mArpStepMs = n > 0.0f ? 60000.0f / (n * p->tempo) : -n * 60000.0f / p->tempo;
    } else {
        mArpStepMs = !(p->period >= 4.0f) ? 4.0f : p->period;  // NaN too: the arpeggio would never step
    }
    // Octaves past the note table only add silent steps; the bound keeps the
    // transposition (12 x octave) from overflowing on a damaged stored value.
    mArpOctaves = p->octaves > kMaxArpOctaves ? kMaxArpOctaves : p->octaves;
    mArpRepeats = p->repeats;
    mArpMode = p->mode;

    if (p->arpeggiatorOn != mArpOn || reset) {
        mArpOn = p->arpeggiatorOn;
        EmptyNoteRing();  // pending note events are dropped
        for (int z = 0; z < kNbZones; ++z) {
            ClearArpeggiator(z);
            ReleaseZone(z);
        }
    }
}

int COrvan::Parametrage(ParamOrvan* p, int command)
{
    if (!p)
        return 0;
    switch (command) {
    case kCmdNote:
        QueueNote(p);
        break;

    case kCmdSampleRate:
        SetSampleRate(p->sampleRate);
        break;

    case kCmdHighPass1:
    case kCmdHighPass2:
    case kCmdLowPass1:
    case kCmdLowPass2: {
        const int f = FilterOfCommand(command);
        for (int v : CopyVoices(PartOf(p))) {
            mResonance[f][v] = p->resonance;
            mCutoff[f][v] = p->cutoff;
        }
        break;
    }

    case kCmdOsc1Shape:
    case kCmdOsc2Shape: {
        const int ch = command == kCmdOsc1Shape ? 0 : 1;
        COscillateur& osc = ch == 0 ? mOsc1 : mOsc2;
        p->pulseWidth = ClampF(p->pulseWidth, 0.0f, 0.99f);
        const float ratio = PitchRatio(p->semitones);
        for (int v : CopyVoices(PartOf(p))) {
            mPulseWidth[ch][v] = p->pulseWidth;
            mSemiA[ch][v] = ratio;
            ComputePitchProduct(v);
            mParamOsc.voice = v;
            mParamOsc.noiseLevel = p->level;
            osc.Parametrage(mParamOsc, COscillateur::kCmdNoise);
        }
        break;
    }

    case kCmdOsc2Factor:
        for (int v : CopyVoices(PartOf(p))) {
            mFactorA2[v] = p->pitchFactor;
            ComputePitchProduct(v);
        }
        break;

    case kCmdOsc1Wave:
    case kCmdOsc2Wave: {
        const int ch = command == kCmdOsc1Wave ? 0 : 1;
        COscillateur& osc = ch == 0 ? mOsc1 : mOsc2;
        const float ratio = PitchRatio(p->semitones);
        for (int v : CopyVoices(PartOf(p))) {
            if (ch == 0)
                mSyncMode[v] = p->switch4;
            mFixedPitch[ch][v] = p->fixedPitch;
            // Each wave is on or off: a level beyond that would take the
            // level glide ages to bring back.
            mParamOsc.voice = v;
            mParamOsc.sawLevel = Clamp(p->switch1, 0, 1);
            mParamOsc.pulseLevel = Clamp(p->switch2, 0, 1);
            mParamOsc.triangleLevel = Clamp(p->switch3, 0, 1);
            osc.Parametrage(mParamOsc, COscillateur::kCmdLevels);
            mSemiC[ch][v] = ratio;
            ComputePitchProduct(v);
        }
        break;
    }

    case kCmdOsc1Detune:
    case kCmdOsc2Detune: {
        const int ch = command == kCmdOsc1Detune ? 0 : 1;
        const float ratio = PitchRatio(p->semitones);
        for (int v : CopyVoices(PartOf(p))) {
            mSemiB[ch][v] = ratio;
            mFactorB[ch][v] = p->pitchFactor;
            ComputePitchProduct(v);
        }
        break;
    }

    case kCmdOsc1WidthDepth:
    case kCmdOsc2WidthDepth: {
        COscillateur& osc = command == kCmdOsc1WidthDepth ? mOsc1 : mOsc2;
        for (int v : CopyVoices(PartOf(p))) {
            mParamOsc.voice = v;
            mParamOsc.widthDepth = p->valueA;
            osc.Parametrage(mParamOsc, COscillateur::kCmdWidthDepth);
        }
        break;
    }

    case kCmdOsc1PitchDepth:
    case kCmdOsc2PitchDepth:
        mParamOsc.pitchDepth = p->valueA;
        mParamOsc.pitchDepthScale = p->valueB;
        (command == kCmdOsc1PitchDepth ? mOsc1 : mOsc2).Parametrage(mParamOsc, COscillateur::kCmdPitchDepth);
        break;

    case kCmdHighPass1Depths:
    case kCmdHighPass2Depths:
    case kCmdLowPass1Depths:
    case kCmdLowPass2Depths: {
        CFiltrage& filter = mFilters[FilterOfCommand(command)];
        for (int v : CopyVoices(PartOf(p))) {
            mParamFiltre.voice = v;
            mParamFiltre.depthKind19 = p->valueA;
            mParamFiltre.depthKind18 = p->valueB;
            filter.Parametrage(mParamFiltre, CFiltrage::kCmdVoiceDepths);
        }
        break;
    }

    case kCmdHighPass1Lfo:
    case kCmdHighPass2Lfo:
    case kCmdLowPass1Lfo:
    case kCmdLowPass2Lfo:
        mParamFiltre.depthKind16 = p->valueA;
        mParamFiltre.depthKind16Scale = p->valueB;
        mFilters[FilterOfCommand(command)].Parametrage(mParamFiltre, CFiltrage::kCmdDepthKind16);
        break;

    case kCmdAmp1Level:
    case kCmdAmp2Level: {
        CVca& amp = command == kCmdAmp1Level ? mAmp1 : mAmp2;
        for (int v : CopyVoices(PartOf(p))) {
            mParamVca.voice = v;
            mParamVca.level = p->level;
            amp.Parametrage(mParamVca, CVca::kCmdLevel);
        }
        break;
    }

    case kCmdAmp1LfoDepth:
    case kCmdAmp2LfoDepth: {
        CVca& amp = command == kCmdAmp1LfoDepth ? mAmp1 : mAmp2;
        for (int v : CopyVoices(PartOf(p))) {
            mParamVca.voice = v;
            mParamVca.lfoDepth = p->valueA;
            amp.Parametrage(mParamVca, CVca::kCmdLfoDepth);
        }
        break;
    }

    case kCmdAmp1Depths:
    case kCmdAmp2Depths: {
        CVca& amp = command == kCmdAmp1Depths ? mAmp1 : mAmp2;
        for (int v : CopyVoices(PartOf(p))) {
            mParamVca.voice = v;
            mParamVca.velocityDepth = p->valueA;
            mParamVca.pressureDepth = p->valueB;
            amp.Parametrage(mParamVca, CVca::kCmdVoiceDepths);
        }
        break;
    }

    case kCmdMatrixAmount:
        for (int v : CopyVoices(PartOf(p))) {
            mParamMatrice.voice = v;
            mParamMatrice.channel = p->index;
            mParamMatrice.amount = p->level;
            mMatrix.Parametrage(mParamMatrice, CMatrice::kCmdAmount);
        }
        break;

    case kCmdGlide:
        // A negative or NaN time (a damaged programme) is no glide: it would
        // move the glide position away from the key or make it NaN.
        if (!(p->portamento > 0.0f)) {
            mGlideCoef = 1.0f;
            mGlideRate = 1.0f;
        } else {
            mGlideCoef = OnePoleSampleCoef(p->portamento * mSamplesPerMs * 0.01);
            mGlideRate = 20.0f * p->portamento;
        }
        mVelocityToPitch = p->valueA;
        mSteppedGlide = p->on;
        break;

    case kCmdVoiceLfo: {
        CLfoPoly& lfo = Clamp(p->index, 0, 1) == 0 ? mLfoPoly1 : mLfoPoly2;
        for (int v : CopyVoices(PartOf(p))) {
            mParamLfoPoly.voice = v;
            mParamLfoPoly.rate = p->rate;
            mParamLfoPoly.wave = p->wave;
            mParamLfoPoly.division = p->division;
            mParamLfoPoly.tempo = p->tempo;
            mParamLfoPoly.sync = p->sync;
            lfo.Parametrage(mParamLfoPoly, CLfoPoly::kCmdVoice);
        }
        break;
    }

    case kCmdEnvelope: {
        CAdsr& env = mEnvelopes[Clamp(p->index, 0, 3)];
        for (int v : CopyVoices(PartOf(p))) {
            mParamAdsr.voice = v;
            mParamAdsr.attackMs = p->attack;
            mParamAdsr.decayMs = p->decay;
            mParamAdsr.releaseMs = p->release;
            mParamAdsr.initialLevel = p->level1;
            mParamAdsr.attackLevel = p->level2;
            mParamAdsr.sustainLevel = p->level3;
            env.Parametrage(mParamAdsr, CAdsr::kCmdSetEnvelope);
        }
        break;
    }

    case kCmdKeyTracking:
        mTrackSlope[0] = (p->valueA - 0.5f) * 2.0f;
        mTrackSlope[1] = (p->valueB - 0.5f) * 2.0f;
        mTrackSlope[2] = (p->valueC - 0.5f) * 2.0f;
        mTrackSlope[3] = (p->valueD - 0.5f) * 2.0f;
        for (int v = 0; v < kNbVoices; ++v)
            if (mVoiceNote[v] > 0)
                UpdateKeyTracking(v, mVoiceNote[v]);
        break;

    case kCmdGlobalLfo:
        mParamLfo.wave = p->wave;
        mParamLfo.rate = p->rate;
        mLfo.Parametrage(mParamLfo, CLfo::kCmdWaveRate);
        break;

    case kCmdGlobalLfoDepth:
        mParamLfo.depth = p->valueA;
        mLfo.Parametrage(mParamLfo, CLfo::kCmdDepth);
        break;

    case kCmdRingMod:
        mParamRing.frequency = p->rate;
        mParamRing.depth = p->valueA;
        mParamRing.attack = p->attack;
        mParamRing.decay = p->decay;
        mParamRing.level = p->level2;
        mRing1.Parametrage(mParamRing, CRingMod::kCmdSet);
        mRing2.Parametrage(mParamRing, CRingMod::kCmdSet);
        mRingBusOn = p->on;
        break;

    case kCmdFilterOffsets:
        mParamFiltre.cutoffOffset = p->valueA;
        mParamFiltre.resonance = p->valueB;
        for (int f : {2, 3, 1, 0})
            mFilters[f].Parametrage(mParamFiltre, CFiltrage::kCmdGlobalOffset);
        break;

    case kCmdPan: {
        const int part = PartOf(p);
        for (int c = 0; c < kCopiesPerPart; ++c)  // copies spread by +0.02, +0.01, 0, -0.01
            mPan[part + kNbParts * c] = ClampF(1.0f - p->pan + 0.01f * (2 - c), 0.0f, 1.0f);
        break;
    }

    case kCmdVolume:
        for (int v : CopyVoices(PartOf(p)))
            mVolume[v] = p->level;
        break;
    case kCmdBalance:
        for (int v : CopyVoices(PartOf(p)))
            mBalance[v] = p->level;
        break;
    case kCmdMasterVolume:
        mMasterVolume = p->level;
        break;
    case kCmdPortamentoFlag:
        for (int v : CopyVoices(PartOf(p)))
            mPortamentoFlag[v] = p->code;
        break;
    case kCmdRingFlag:
        for (int v : CopyVoices(PartOf(p)))
            mRingFlag[v] = p->code;
        break;
    case kCmdEffectsFlag:
        for (int v : CopyVoices(PartOf(p)))
            mEffectsFlag[v] = p->code;
        break;

    case kCmdChorus:
        mParamChorus.depth = p->valueA;
        mParamChorus.unusedF = 25.0f;
        mParamChorus.rate = p->rate;
        mParamChorus.mode = p->wave;
        mChorus.Parametrage(mParamChorus, CChorus::kCmdSet);
        mChorusOn = (p->on != 0 || p->wave == 0) ? 1 : 0;
        break;

    case kCmdPressure:
        for (int v = 0; v < kNbVoices; ++v)
            if (mVoiceState[v] == kVoiceSounding && (p->note < 0 || mVoiceNote[v] == p->note))
                mPressure[v] = ClampF(p->pressure, 0.0f, 1.0f);
        break;

    case kCmdZone:
        SetZone(p);
        break;
    case kCmdZonePart:
        AssignPartToZone(p->part, p->zone);
        break;

    // The controllers are smoothed from block to block: a NaN or an infinity
    // would stay in the smoothed value after good values return.
    case kCmdModWheel:
        mWheelTarget = ClampF(p->controller, 0.0f, 1.0f);
        break;
    case kCmdPitchBend:
        mBendTarget = std::isnan(p->bend) ? 0.0f : ClampF(p->bend, -1.0f, 1.0f);  // NaN: the centre
        break;

    case kCmdMixerLevel:
        for (int v : CopyVoices(PartOf(p))) {
            mParamMixe.voice = v;
            mParamMixe.channel = p->index;
            mParamMixe.level = p->level;
            mMixer.Parametrage(mParamMixe, CSuperMixe::kCmdLevel);
        }
        break;

    case kCmdSlope1:
    case kCmdSlope2: {
        CFiltrage& hp = mFilters[command == kCmdSlope1 ? 0 : 1];
        CFiltrage& lp = mFilters[command == kCmdSlope1 ? 2 : 3];
        for (int v : CopyVoices(PartOf(p))) {
            mParamFiltre.voice = v;
            mParamFiltre.type = p->on;
            hp.Parametrage(mParamFiltre, CFiltrage::kCmdSlope);
            lp.Parametrage(mParamFiltre, CFiltrage::kCmdSlope);
        }
        break;
    }

    case kCmdArpeggiator:
        SetArpeggiator(p);
        break;

    case kCmdDelay:
        mParamDelai.sync = p->sync;
        mParamDelai.tempo = p->tempo;
        mParamDelai.division = p->division;
        mParamDelai.time = p->period;
        mParamDelai.feedback = p->level;
        mParamDelai.mix = p->valueA;
        mDelay.Parametrage(mParamDelai, CDelai::kCmdSet);
        if (p->on == 0 && mDelayOn != 0)
            mDelay.ReInitDelai();
        mDelayOn = p->on;
        break;

    case kCmdSustainPedal:
        mSustain = p->code;
        if (mSustainEnabled)
            for (auto& e : mEnvelopes)
                e.SustainOn(static_cast<int>(mSustain));
        break;

    case kCmdSustainSettings:
        mPedalGlide = p->code;
        mSustainEnabled = p->on;
        for (auto& e : mEnvelopes)
            e.SustainOn(mSustainEnabled ? static_cast<int>(mSustain) : 1);
        mSustainMode = p->mode;
        mParamAdsr.releaseMs = p->release;
        for (auto& e : mEnvelopes)
            e.Parametrage(mParamAdsr, CAdsr::kCmdReleaseExtension);
        break;

    case kCmdExpression:
        mExpressionTarget = ClampF(p->controller, 0.0f, 1.0f);
        break;

    case kCmdWah:
        mWahSwitch = p->code;
        mWahMode = p->mode;
        break;

    case kCmdLfoMonoMulti: {
        CLfoPoly& lfo = Clamp(p->index, 0, 1) == 0 ? mLfoPoly1 : mLfoPoly2;
        for (int v : CopyVoices(PartOf(p))) {
            if (p->code < 0)
                lfo.ProgMulti(v);
            else
                lfo.ProgMono(v, static_cast<int>(Clamp(p->code, 0, kNbVoices - 1)));
        }
        break;
    }

    case kCmdBendRange:
        mParamOsc.bendAmount = p->code != 0 ? std::round(24.0f * p->bend) : -1.0f;
        mOsc1.Parametrage(mParamOsc, COscillateur::kCmdBend);
        mOsc2.Parametrage(mParamOsc, COscillateur::kCmdBend);
        mWheelToVibrato = p->on;
        break;

    case kCmdVoicesPerPart:
        mVoicesPerPart = Clamp(p->count, 0, kCopiesPerPart);
        break;

    case kCmdTuning:
        mTuning = p->pitchFactor;
        for (int v = 0; v < kNbVoices; ++v)
            ComputePitchProduct(v);
        break;

    case kCmdDrift: {
        const float d = p->pitchFactor;
        for (int v : CopyVoices(PartOf(p))) {
            const float x = static_cast<float>(NextRandom());
            const float s = v / 32.0f;
            mDrift[v] = 1.0f + 0.1f * s * d + 0.01f * x * d;
            mFilterDrift[v] = 1.0f + 0.3f * s * d + 0.2f * x * d;
            ComputePitchProduct(v);
            mParamOsc.voice = v;
            mParamOsc.value6[0] = 0.01f;
            mParamOsc.value6[1] = 0.1f * d + 0.002f;
            mOsc1.Parametrage(mParamOsc, COscillateur::kCmdValue6);
            mOsc2.Parametrage(mParamOsc, COscillateur::kCmdValue6);
        }
        break;
    }

    default:
        break;
    }
    return 0;
}
