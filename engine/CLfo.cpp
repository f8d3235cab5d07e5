/*
 * Generates low-frequency modulation signals: CLfo makes one for the instrument, CLfoPoly one per
 * voice, and CLfoSin a plain sine stepped per call. The first two share LfoCore: setters store
 * values and raise its changed flag, and the next GestionLfo settles the rate, recomputes the
 * cycle values, steps the waveform and writes the output and the trigger record. Asking for the
 * signal through GetAdrOutput switches an LFO on; releasing the last consumer switches it off, and
 * the next GestionLfo clears its buffer. Init must come first, and a retrigger mark stays set
 * until ResetRetrigg is called.
 */
#include "engine/CLfo.h"

#include <cmath>
#include <limits>
#include <new>

#include "engine/EngineTables.h"

namespace {

// Also the floor in CLfo, despite the name. It keeps 1 / rate finite in ComputeCycle: the longest
// period is 100000 s.
constexpr float kMinPolyRate = 0.00001f;
constexpr float kMaxGlobalRate = 500.0f;

// Brings a phase back into -1..size-1. An absurd rate (a damaged chunk can
// store the largest float) must neither stall the audio thread in the
// subtraction loop nor index outside the table.
float WrapPhase(float phase, int size)
{
    const float length = static_cast<float>(size);
    if (!std::isfinite(phase))
        return 0.0f;
    // fmod leaves less than one length either way, so the loops below take one turn at most;
    // without it they take no more than two. With size 8, a phase of 7.5 becomes -0.5.
    if (phase > 2.0f * length || phase < -2.0f * length)
        phase = std::fmod(phase, length);
    while (phase > length - 1.0f)
        phase -= length;
    while (phase < -1.0f)  // only a negative rate gets here
        phase += length;
    return phase;
}

float ReadSine(const float* table, int size, float& phase, float step)
{
    // The phase may rise to size - 1 inclusive, so table[i + 1] can be entry size: the table needs
    // size + 1 entries. At -0.5 the index is 0 and f is -0.5, which gives 1.5 * table[0] - 0.5 *
    // table[1].
    phase += step;
    if (!(phase > -1.0f && phase <= static_cast<float>(size - 1)))
        phase = WrapPhase(phase, size);
    // Truncation keeps a phase just below 0 on entry 0 (a short extrapolation).
    const int i = static_cast<int>(phase);
    const float f = phase - static_cast<float>(i);
    return table[i] * (1.0f - f) + table[i + 1] * f;
}

}  // namespace

// ---------------------------------------------------------------------------
// LfoSine

bool LfoSine::Take(const float* sine, int64_t sineSize)
{
    // A table from the record is borrowed, not copied, so it must outlive this LFO. own stays null
    // in that case, which is how Release knows there is nothing to free.
    if (sine && sineSize > 1) {
        table = sine;
        size = static_cast<int>(sineSize);
        return true;
    }
    own = new (std::nothrow) float[kSineTableSize + 1];
    if (!own)
        return false;
    FillPureSineTable(own);
    table = own;
    size = kSineTableSize;
    return true;
}

void LfoSine::Release()
{
    delete[] own;
    own = nullptr;
    table = nullptr;
}

// ---------------------------------------------------------------------------
// LfoCore

double LfoCore::ComputeCycle(float rateHz)
{
    // The ramp always falls by 2 per pass, from 1 to -1. With h = 0.5 a cycle holds two passes, so
    // at 2 Hz both slopes are 8 per second, each pass takes 0.25 s and the threshold is 1 - 8 *
    // 0.5 * 0.5 = -1. For a sawtooth h is 0: one pass fills the cycle, the slope is 4 per second
    // and the threshold is 1.
    const double r = rateHz;
    const double h = (wave == kLfoSawUp || wave == kLfoSawDown) ? 0.0 : 0.5;
    const double period = 1.0 / r;
    holdPeriod = static_cast<float>(period);
    fallSlope = 2.0 * r / (1.0 - h);
    riseSlope = h == 0.0 ? std::numeric_limits<double>::infinity() : 2.0 * r / h;
    threshold = 1.0 - fallSlope * period * h;
    return h;
}

bool LfoCore::Step(float dt, const float* table, int size, double random, float external, float& value)
{
    switch (wave) {
    case kLfoSine:
        // The step is in table entries: 1024 entries, a block of 1 ms and 2 Hz advance the phase
        // by 2.048.
        value = ReadSine(table, size, phase, static_cast<float>(size) * dt * rate);
        return true;
    case kLfoRandom:
        value = static_cast<float>(random);
        return true;
    case kLfoSampleHold:
    case kLfoHoldInput:
        holdTimer += dt;
        // The timer restarts from 0 and drops the excess, so a value lasts a whole number of
        // steps: a period of 25 ms stepped by 10 ms holds for three steps, 30 ms.
        if (holdTimer > holdPeriod) {
            holdTimer = 0.0f;
            held = wave == kLfoSampleHold ? static_cast<float>(random) : external;
        }
        value = held;
        return true;
    case kLfoSquare:
    case kLfoSawUp:
    case kLfoSawDown:
    case kLfoTriangle:
        // One falling ramp drives all four shapes; secondHalf tells which pass it is in, and
        // triangle follows the ramp down in the first half, then climbs on its own slope in the
        // second.
        ramp -= dt * fallSlope;
        if (secondHalf) {
            triangle += dt * riseSlope;
            // The overshoot is carried into the new cycle: with the threshold at -1, a ramp of
            // -1.2 restarts at 1 + 1 - 1.2 = 0.8. For a sawtooth the threshold is 1, so the second
            // half ends on the step after it began; the ramp keeps its value, and the assignment
            // replaces the infinite triangle that the infinite rise slope produced.
            if (ramp < threshold) {
                secondHalf = 0;
                ramp = triangle = 1.0 - threshold + ramp;
            }
        }
        if (!secondHalf) {
            triangle = ramp;
            // Adding 2 rather than setting 1 keeps the overshoot, so the period does not drift
            // with the block length.
            if (ramp < -1.0) {
                secondHalf = 1;
                ramp += 2.0;
            }
        }
        if (wave == kLfoSquare)
            value = static_cast<float>(secondHalf);
        else if (wave == kLfoSawUp)
            value = static_cast<float>(-ramp);
        else if (wave == kLfoSawDown)
            value = static_cast<float>(ramp);
        else
            value = static_cast<float>(triangle);
        return true;
    default:
        return false;  // unknown codes hold their last value
    }
}

void LfoCore::Write(float value)
{
    // The order matters: the previous value must move to data[-1] before data[0] is replaced. This
    // needs a guard of at least one sample in front of the block.
    output.data[-1] = output.data[0];
    output.data[0] = value;
}

void LfoCore::UpdateTrigger(int size)
{
    // The gate word is 1 during the first half of the cycle and 0 during the second. Only its
    // change from 0 to 1 sets the retrigger word, so a new cycle is marked once; nothing here
    // takes the mark away again.
    bool firstHalf;
    if (wave == kLfoSine)
        firstHalf = phase < 0.5f * static_cast<float>(size);
    else if (wave >= kLfoSquare && wave <= kLfoTriangle)
        firstHalf = secondHalf == 0;
    else
        firstHalf = holdTimer < 0.5f * holdPeriod;
    if (firstHalf && trigGate[kGateWord] == 0)
        trigGate[kRetriggWord] = 1;
    trigGate[kGateWord] = firstHalf ? 1 : 0;
}

namespace {

// Output storage and records of one LFO; answers false when out of memory.
bool SetupCore(LfoCore& lfo, int guard, int block, int64_t auxFlag)
{
    // The trailing parentheses zero the storage, so readers get silence before the first value. On
    // failure nothing is undone here: both callers answer it with Fin.
    lfo.storage = new (std::nothrow) float[static_cast<size_t>(guard + block)]();
    if (!lfo.storage)
        return false;
    lfo.output = BufferAudio();
    lfo.output.Attach(lfo.storage, guard, block, 1);
    for (int64_t& w : lfo.trigGate)
        w = 0;
    lfo.trigger = BufferAudio();
    lfo.trigger.blockRate = 1;
    lfo.trigger.auxFlag = auxFlag;
    lfo.trigger.kind = kBufferTrigger;
    // The record points into the LfoCore itself, so the core must not move while a reader holds
    // the record.
    lfo.trigger.gate = lfo.trigGate;
    lfo.trigger.guard = guard;
    lfo.trigger.block = block;
    return true;
}

void ReleaseCore(LfoCore& lfo)
{
    // The output record is reset in place, so pointers from GetAdrOutput still lead to an existing
    // object. The on flag is left alone, which is why GestionLfo also tests storage.
    delete[] lfo.storage;
    lfo.storage = nullptr;
    lfo.output = BufferAudio();
}

void ClearIfNeeded(LfoCore& lfo)
{
    if (lfo.needsClearing) {
        lfo.needsClearing = false;
        lfo.output.Clear();
    }
}

void ResetCore(LfoCore& lfo)
{
    // Consumers are forgotten too: after an Init each one has to call GetAdrOutput again, or the
    // LFO stays off. ComputeCycle comes last because it reads the wave set here.
    lfo.baseRate = lfo.rate = 0.1f;
    lfo.wave = kLfoSine;
    lfo.phase = 0.0f;
    lfo.ramp = lfo.triangle = 0.0;
    lfo.secondHalf = 0;
    lfo.holdTimer = 0.0f;
    lfo.held = 0.0f;
    lfo.changed = true;
    lfo.on = false;
    lfo.consumers = 0;
    lfo.needsClearing = false;
    lfo.ComputeCycle(lfo.rate);
}

}  // namespace

// ---------------------------------------------------------------------------
// CLfo

CLfo::CLfo()
    : mSampleRate(44100.0f), mInvSampleRate(1.0f / 44100.0f), mBlock(kBlockLength), mGuard(kDefaultGuardLength),
      mDepth(0.0f), mModInput(nullptr), mRandom(0.10000000149011612, 0.9999999)
{
}

int CLfo::Init(const ParamLfo& param, int mode, float sampleRate)
{
    // Frees what an earlier Init allocated; Take and SetupCore overwrite their pointers without
    // freeing them. The record's wave, rate and depth are not read here: they arrive through
    // Parametrage.
    Fin();
    mBlock = mode == kInitMode ? static_cast<int>(param.blockLength) : kBlockLength;
    mGuard = mode == kInitMode ? static_cast<int>(param.guardLength) : kDefaultGuardLength;
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    if (!mSine.Take(param.sine, param.sineSize)) {
        Fin();
        return 1;
    }
    ResetCore(mLfo);
    if (!SetupCore(mLfo, mGuard, mBlock, 1)) {
        Fin();
        return 1;
    }
    mDepth = 0.0f;
    mModInput = nullptr;
    mRandom = LogisticGenerator(0.10000000149011612, 0.9999999);
    return 0;
}

void CLfo::Fin()
{
    ReleaseCore(mLfo);
    mSine.Release();
}

void CLfo::ChgtFreq(float sampleRate)
{
    // The phase and ramp run on without a jump. The slopes and the hold period are in seconds, so
    // only the block duration, worked out in GestionLfo, depends on the sample rate.
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
}

int CLfo::Parametrage(const ParamLfo& param, int command)
{
    // The rate is stored as given and limited in GestionLfo. A new depth needs no changed flag,
    // since a connected modulation input forces a recompute every block.
    if (command == kCmdWaveRate) {
        mLfo.wave = param.wave;
        mLfo.baseRate = param.rate;
        mLfo.changed = true;
    } else if (command == kCmdDepth) {
        mDepth = param.depth;
    }
    return 0;
}

BufferAudio* CLfo::GetAdrOutput(int kind)
{
    // Taking the trigger record neither counts as a consumer nor starts the LFO: its gate moves
    // only while someone also holds the signal output.
    if (kind == kLfoTrigger)
        return &mLfo.trigger;
    if (kind != kLfoOutput)
        return nullptr;
    ++mLfo.consumers;
    mLfo.on = true;
    return &mLfo.output;
}

void CLfo::LibereAdrOutput(int kind)
{
    if (kind != kLfoOutput || mLfo.consumers == 0)
        return;
    // The buffer is not cleared here but by the next GestionLfo, which then finds the LFO off.
    if (--mLfo.consumers == 0) {
        mLfo.on = false;
        mLfo.needsClearing = true;
    }
}

int CLfo::SetAdrBufferModulation(int kind, BufferAudio* buffer, int, long)
{
    if (kind != kLfoModRate)
        return 0;
    mModInput = buffer;
    return 0;
}

void CLfo::LibereAdrInput(int kind, long)
{
    if (kind != kLfoModRate)
        return;
    // The flag brings the slopes and hold period back to the base rate; without it they would keep
    // the last modulated one.
    mModInput = nullptr;
    mLfo.changed = true;
}

void CLfo::ResetRetrigg()
{
    mLfo.trigGate[kRetriggWord] = 0;
}

void CLfo::GestionLfo()
{
    if (!mLfo.on) {
        ClearIfNeeded(mLfo);
        return;
    }
    if (!mLfo.storage)
        return;
    const double random = mRandom.Next();

    float rate = mLfo.baseRate;
    bool recompute = mLfo.changed;
    if (mModInput && mModInput->data) {
        // With a base of 2 Hz, an input of 0.5 and a depth of 1, the factor is 64^0.5 = 8 and the
        // rate 16 Hz. The limits below come after this, so they bound the modulated rate.
        rate = mLfo.baseRate * mLfo.ratePower.Of(64.0f, mModInput->data[0] * mDepth);
        recompute = true;
    }
    if (rate > kMaxGlobalRate)
        rate = kMaxGlobalRate;
    if (!(rate >= kMinPolyRate))  // a zero or NaN rate would make the cycle values NaN
        rate = kMinPolyRate;
    if (recompute) {
        const double h = mLfo.ComputeCycle(rate);
        // Gives 0.999999 for most waves and 0.749999 for the sawtooths. This block's number is
        // already drawn, so the new r counts from the next draw.
        mRandom.r = 0.5 * h + 0.749999;
        mLfo.changed = false;
    }
    mLfo.rate = rate;

    const float dt = static_cast<float>(mBlock) * mInvSampleRate;
    float value;
    // The held external input is a per-voice waveform: the global LFO has no such input.
    if (mLfo.wave != kLfoHoldInput && mLfo.Step(dt, mSine.table, mSine.size, random, 0.0f, value))
        mLfo.Write(value);
    mLfo.UpdateTrigger(mSine.size);
}

// ---------------------------------------------------------------------------
// CLfoPoly

CLfoPoly::CLfoPoly()
    : mSampleRate(44100.0f), mInvSampleRate(1.0f / 44100.0f), mBlock(kBlockLength), mGuard(kDefaultGuardLength),
      mRandom(0.10000000149011612, 0.999999)
{
    for (int v = 0; v < kNbVoices; ++v)
        ResetVoiceSettings(v);
}

// Sync, mono source and inputs of a voice as a fresh LFO has them.
void CLfoPoly::ResetVoiceSettings(int v)
{
    // A previous gate of 0 makes a trigger input that is already at 1 count as a rising edge on
    // its first block. A mono source of -1 means the voice plays its own signal.
    mSync[v] = 0;
    mTempo[v] = 120.0f;
    mDivision[v] = 1;
    mMonoSource[v] = -1;
    mPrevGate[v] = 0;
    mTrigInput[v] = mExternal[v] = nullptr;
    mRateMod[v].Clear();
    mAmpMod[v].Clear();
}

int CLfoPoly::Init(const ParamLfoPoly& param, int mode, float sampleRate)
{
    Fin();
    mBlock = mode == kInitMode ? static_cast<int>(param.blockLength) : kBlockLength;
    mGuard = mode == kInitMode ? static_cast<int>(param.guardLength) : kDefaultGuardLength;
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    if (!mSine.Take(param.sine, param.sineSize)) {
        Fin();
        return 1;
    }
    // The retrigger bits and the words they stand for must be cleared together, as SetupCore does
    // for the words: ResetRetrigg visits only voices whose bit is set.
    mRetriggSet = 0;
    mAwake = 0;
    for (int v = 0; v < kNbVoices; ++v) {
        ResetCore(mLfo[v]);
        // If a later voice fails, Fin also releases the voices already set up; those not reached
        // hold a null storage, which delete[] accepts.
        if (!SetupCore(mLfo[v], mGuard, mBlock, 0)) {
            Fin();
            return 1;
        }
        ResetVoiceSettings(v);
    }
    mRandom = LogisticGenerator(0.10000000149011612, 0.999999);
    return 0;
}

void CLfoPoly::Fin()
{
    for (LfoCore& lfo : mLfo)
        ReleaseCore(lfo);
    mSine.Release();
}

void CLfoPoly::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
}

int CLfoPoly::Parametrage(const ParamLfoPoly& param, int command)
{
    if (command != kCmdVoice)
        return 0;
    const int v = ClampVoice(param.voice);
    mLfo[v].wave = param.wave;
    mLfo[v].baseRate = param.rate;
    mSync[v] = param.sync;
    mTempo[v] = param.tempo;
    mDivision[v] = param.division;
    mLfo[v].changed = true;
    return 0;
}

void CLfoPoly::ProgMono(int voice, int sourceVoice)
{
    mMonoSource[ClampVoice(voice)] = ClampVoice(sourceVoice);
}

void CLfoPoly::ProgMulti(int voice)
{
    mMonoSource[ClampVoice(voice)] = -1;
}

void CLfoPoly::RandomStart(int v)
{
    // Starts the voice at a random point of its cycle by setting the state of every waveform from
    // one draw x, so the result holds whichever wave is read. The generator is shared, so each
    // call also shifts the numbers other voices will get. The hold timer uses the period of the
    // last ComputeCycle, so x = 0.25 starts a quarter of the way through it.
    LfoCore& lfo = mLfo[v];
    const double x = mRandom.Next();
    lfo.phase = static_cast<float>((mSine.size - 1) * x);
    if (lfo.wave == kLfoSquare) {
        if (x < 0.5) {
            lfo.secondHalf = 1;
            lfo.ramp = lfo.triangle = (0.5 - x) * 2.0;
        } else {
            lfo.secondHalf = 0;
            lfo.ramp = lfo.triangle = 2.0 * x;
        }
    } else {
        lfo.secondHalf = 0;
        lfo.ramp = lfo.triangle = x;
    }
    lfo.held = static_cast<float>(x);
    lfo.holdTimer = static_cast<float>(x) * lfo.holdPeriod;
}

BufferAudio* CLfoPoly::GetAdrOutput(int kind, int voice)
{
    const int v = ClampVoice(voice);
    if (kind == kLfoTrigger)
        return &mLfo[v].trigger;
    if (kind != kLfoOutput)
        return nullptr;
    // Only the first consumer picks a random start; later ones join the running cycle without
    // making it jump.
    if (mLfo[v].consumers++ == 0)
        RandomStart(v);
    mLfo[v].on = true;
    // GestionLfo skips voices whose bit is clear, so setting on alone would not make the voice
    // run.
    mAwake |= 1u << v;
    return &mLfo[v].output;
}

void CLfoPoly::LibereAdrOutput(int kind, int voice)
{
    LfoCore& lfo = mLfo[ClampVoice(voice)];
    if (kind != kLfoOutput || lfo.consumers == 0)
        return;
    if (--lfo.consumers == 0) {
        lfo.on = false;
        lfo.needsClearing = true;  // its voice stays awake for that
    }
}

int CLfoPoly::SetAdrBufferModulation(int kind, BufferAudio* buffer, int voice, long sourceId)
{
    const int v = ClampVoice(voice);
    switch (kind) {
    case kLfoModRate:
        return mRateMod[v].Add(buffer, sourceId) ? 0 : 1;
    case kLfoModAmp:
        return mAmpMod[v].Add(buffer, sourceId) ? 0 : 1;
    case kLfoExternal:
        mExternal[v] = buffer;
        return 0;
    case kLfoTrigInput:
        mTrigInput[v] = buffer;
        return 0;
    default:
        return 1;
    }
}

void CLfoPoly::LibereAdrInputMod(int kind, int voice, long sourceId)
{
    const int v = ClampVoice(voice);
    switch (kind) {
    case kLfoModRate:
        mRateMod[v].Remove(sourceId);
        // Once the last source is gone nothing else asks for a recompute, so the flag makes the
        // slopes follow the unmodulated rate. Amplitude needs no flag, being summed afresh every
        // block.
        mLfo[v].changed = true;
        return;
    case kLfoModAmp:
        mAmpMod[v].Remove(sourceId);
        return;
    case kLfoExternal:
        mExternal[v] = nullptr;
        return;
    case kLfoTrigInput:
        mTrigInput[v] = nullptr;
        // Without a gate to restart it, the voice goes back to a random place in its cycle.
        RandomStart(v);
        return;
    default:
        return;
    }
}

// set & (set - 1) drops the lowest set bit, so a mask of binary 1010 visits voice 1, then voice 3.
void CLfoPoly::ResetRetrigg()
{
    // Only a block's trigger updates set the word; the others already hold 0.
    for (uint32_t set = mRetriggSet; set != 0; set &= set - 1u)
        mLfo[__builtin_ctz(set)].trigGate[kRetriggWord] = 0;
    mRetriggSet = 0;
}

void CLfoPoly::GestionLfo()
{
    // One number is drawn per block for all voices, so random and sample-and-hold voices that take
    // a value in the same block take the same one.
    const double random = mRandom.Next();
    const float dt = static_cast<float>(mBlock) * mInvSampleRate;
    // A voice off and cleared has nothing to do. A counted loop, not one over
    // the mask's bits, keeps the steps through the per-voice arrays cheap.
    const uint32_t awake = mAwake;
    // One past the highest awake voice: binary 1010 has 28 leading zeros, so the loop ends at 4.
    // The test for 0 is needed because __builtin_clz is undefined there.
    const int end = awake != 0 ? 32 - __builtin_clz(awake) : 0;
    for (int v = 0; v < end; ++v) {
        if (!((awake >> v) & 1u))
            continue;
        LfoCore& lfo = mLfo[v];
        // A voice just released gets this one pass to clear its buffer, then loses its bit. The
        // loop tests the copy of the mask, so changing mAwake here is harmless to it.
        if (!lfo.on) {
            ClearIfNeeded(lfo);
            mAwake &= ~(1u << v);
            continue;
        }
        if (!lfo.storage)
            continue;

        const BufferAudio* trig = mTrigInput[v];
        if (trig && trig->gate) {
            const int64_t gate = trig->gate[kGateWord];
            // The cycle restarts when the gate goes to 1, or when it stays at 1 and the retrigger
            // word is set. Step still runs in this block, so the first value lies one step past
            // the restart point.
            const bool rising = gate != mPrevGate[v] && gate == 1;
            const bool retrigger = gate == mPrevGate[v] && gate == 1 && trig->gate[kRetriggWord] == 1;
            if (rising || retrigger) {
                lfo.phase = 0.0f;
                if (lfo.wave == kLfoSquare) {
                    lfo.secondHalf = 1;
                    lfo.ramp = lfo.triangle = 1.0;
                } else {
                    lfo.secondHalf = 0;
                    lfo.ramp = lfo.triangle = 0.0;
                }
                lfo.held = 0.0f;
                lfo.holdTimer = 0.0f;
            }
            mPrevGate[v] = gate;
        }

        float t = 0.0f;
        if (mRateMod[v].AddFirstSamples(t))
            lfo.changed = true;
        float a = 0.0f;
        // Without amplitude modulation the factor must be 1, as a sum of 0 would mute the voice.
        if (!mAmpMod[v].AddFirstSamples(a))
            a = 1.0f;

        float rate;
        // A synced voice ignores the base rate and the rate modulation. At 120 beats per minute,
        // division 2 gives 2 * 120 / 60 = 4 Hz and division -4 gives 120 / 240 = 0.5 Hz.
        if (mSync[v]) {
            const float tempo = mTempo[v];
            const int64_t division = mDivision[v];
            if (division < 0)
                rate = tempo / (60.0f * static_cast<float>(-division));
            else
                rate = static_cast<float>(division) * tempo / 60.0f;
        } else {
            rate = t != 0.0f ? lfo.baseRate * lfo.ratePower.Of(64.0f, t) : lfo.baseRate;
        }
        if (lfo.changed) {
            if (!(rate >= kMinPolyRate))
                rate = kMinPolyRate;
            lfo.ComputeCycle(rate);
            lfo.changed = false;
        }
        lfo.rate = rate;

        const float external = mExternal[v] && mExternal[v]->data ? mExternal[v]->data[0] : 0.0f;
        float value;
        if (lfo.Step(dt, mSine.table, mSine.size, random, external, value))
            lfo.Write(value * a);
        lfo.UpdateTrigger(mSine.size);
        if (lfo.trigGate[kRetriggWord] != 0)
            mRetriggSet |= 1u << v;

        // The copy replaces the voice's own values after its Step, so its cycle runs on underneath
        // and its trigger record stays its own. Voices run in rising order: voice 5 copying voice
        // 2 gets this block's value, while voice 2 copying voice 5 gets the one from the block
        // before.
        const int source = mMonoSource[v];
        if (source >= 0 && source != v && mLfo[source].storage) {
            lfo.output.data[-1] = mLfo[source].output.data[-1];
            lfo.output.data[0] = mLfo[source].output.data[0];
        }
    }
}

// ---------------------------------------------------------------------------
// CLfoSin

CLfoSin::CLfoSin()
    : mSampleRate(44100.0f), mSamplesPerCall(1), mStep(1.0f / 44100.0f), mRate(0.1f), mPhase(0.0f), mLast(0.0f)
{
}

int CLfoSin::Init(const ParamLfoSin& param, int)
{
    Fin();
    mSampleRate = param.sampleRate;
    mSamplesPerCall = param.samplesPerCall;
    // Seconds covered by one call: 64 samples at 48000 Hz make about 1.33 ms. ChgtFreq has to
    // recompute it.
    mStep = static_cast<float>(mSamplesPerCall) / mSampleRate;
    mRate = 0.1f;
    mPhase = 0.0f;
    mLast = 0.0f;
    if (!mSine.Take(param.sine, param.sineSize)) {
        Fin();
        return 1;
    }
    return 0;
}

void CLfoSin::Fin()
{
    mSine.Release();
}

int CLfoSin::Parametrage(const ParamLfoSin& param, int command)
{
    // Written so that a NaN fails the comparison and takes the floor, like zero and negative
    // rates.
    if (command == kCmdRate)
        mRate = param.rate >= 0.000001f ? param.rate : 0.000001f;
    return 0;
}

void CLfoSin::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    mStep = static_cast<float>(mSamplesPerCall) / mSampleRate;
}

float CLfoSin::GestionLfo()
{
    if (!mSine.table)
        return 0.0f;
    mLast = ReadSine(mSine.table, mSine.size, mPhase, static_cast<float>(mSine.size) * mStep * mRate);
    return mLast;
}

void CLfoSin::Fill(float* out, int n)
{
    if (!mSine.table) {
        for (int k = 0; k < n; ++k)
            out[k] = 0.0f;
        return;
    }
    // The same product as in GestionLfo, worked out once, so n values here match n single calls.
    // The phase must be stored back for the next call to continue from it.
    const float step = static_cast<float>(mSine.size) * mStep * mRate;
    float phase = mPhase;
    for (int k = 0; k < n; ++k)
        out[k] = ReadSine(mSine.table, mSine.size, phase, step);
    mPhase = phase;
    // With n at 0 there is no out[n - 1] to read, and the last value stays.
    if (n > 0)
        mLast = out[n - 1];
}
