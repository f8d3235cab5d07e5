/*
 * Applies numbered parameter commands to the engine. Parametrage looks the number up in a table
 * built at compile time and calls its handler with the engine, the caller's record and a unit
 * number that lets one handler serve several oscillators, filters or amplifiers. Handlers either
 * write engine state directly, often for the four voices of a part, or fill one of the engine's
 * reused parameter records and pass it to a sound module. Notes are not played here but queued in
 * a ring. Zone and arpeggiator changes release voices before or while the lists that lead to them
 * change.
 */
#include "engine/COrvan.h"

#include <algorithm>
#include <array>
#include <iterator>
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
    // The test is negated because any comparison with NaN is false: a plain v < lo would let NaN
    // through both tests and return it unchanged. An infinity ends on the nearer bound.
    return !(v >= lo) ? lo : (v > hi ? hi : v);
}

constexpr int64_t kMaxArpOctaves = 128;
constexpr float kLowestSampleRate = 1000.0f;
constexpr float kHighestSampleRate = 10000000.0f;

// An out-of-range part is moved to the first or last part rather than refused, so the voice
// numbers built from it always belong to a real part.
int PartOf(const ParamOrvan* p)
{
    return static_cast<int>(Clamp(p->part, 0, kNbParts - 1));
}

// The four copies of a part, which every per-part command configures, used or not.
std::array<int, kCopiesPerPart> CopyVoices(int part)
{
    // The copies of a part lie kNbParts apart in the voice arrays. The list is written out for
    // exactly four copies: with a larger kCopiesPerPart the extra entries would be 0, and commands
    // would also hit voice 0.
    return {part, part + kNbParts, part + 2 * kNbParts, part + 3 * kNbParts};
}

}  // namespace

float COrvan::PitchRatio(int64_t semitones) const
{
    // The clamp keeps k + kPitchRatioCentre between 0 and the last table entry. It also applies
    // without a table, so both ways give the same range.
    const int64_t k = Clamp(semitones, -kPitchRatioCentre, kPitchRatioTableSize - 1 - kPitchRatioCentre);
    if (mTables.pitchRatio)
        return mTables.pitchRatio[k + kPitchRatioCentre];
    // The division is by 12.0, not 12, so that steps inside an octave count: 12 gives 2.0, -12
    // gives 0.5 and 7 gives about 1.498.
    return static_cast<float>(std::pow(2.0, k / 12.0));
}

// Caches the product of a voice's fixed pitch factors for both oscillators. It has to be called
// after a change to any factor below, mDrift and mTuning included, or the voice goes on using the
// old product. Only the second oscillator has the extra mFactorA2.
void COrvan::ComputePitchProduct(int v)
{
    const float common = mDrift[v] * mTuning;
    mPitchProduct[0][v] = mSemiA[0][v] * mSemiB[0][v] * mFactorB[0][v] * mSemiC[0][v] * common;
    mPitchProduct[1][v] = mSemiA[1][v] * mFactorA2[v] * mSemiB[1][v] * mFactorB[1][v] * mSemiC[1][v] * common;
}

// One slot stays unused so that equal indexes can only mean an empty ring. With a size of 8, write
// 0 and read 0 give 7 free slots; write 7 and read 0 give (0 - 7 - 1 + 8) % 8 = 0. Adding the size
// keeps the left side of % from going negative.
int COrvan::NoteRingSpace() const
{
    const int w = mRingWrite.load(std::memory_order_relaxed);
    const int r = mRingRead.load(std::memory_order_relaxed);
    return (r - w - 1 + kNoteRingSize) % kNoteRingSize;
}

void COrvan::QueueNote(ParamOrvan* p)
{
    // With the ring full the new event is dropped; events already waiting are not overwritten.
    if (NoteRingSpace() == 0)
        return;
    const int w = mRingWrite.load(std::memory_order_relaxed);
    NoteEvent& e = mNoteRing[w];
    if (p->code == kNoteOnCode) {
        // The sign of the stored note tells the kind of event: positive for a note on, negative
        // for a note off. Because keys start at 21, a released key is stored as -21 or lower and
        // cannot be mistaken for the -1 of all notes off.
        e.note = Clamp(p->note, 21, 127);
        // Velocity is held to 0..126: 127 and above become 126, negative values become 0.
        e.velocity = p->velocity < 0 ? 0 : (p->velocity >= 127 ? 126 : p->velocity);
    } else {
        // Clamped as the note on was, so the same key is released; only an
        // explicit -1 means all notes off.
        e.note = (p->note == -1) ? -1 : -Clamp(p->note, 21, 127);
        e.velocity = p->velocity;
    }
    e.channel = p->channel;
    // The index moves only after the slot is filled, and with release order, so a reader that
    // loads it with acquire order finds the whole event and not a half-written one.
    mRingWrite.store((w + 1) % kNoteRingSize, std::memory_order_release);
}

// Both indexes return to 0, and equal indexes mean empty, so kNoteRingSize - 1 slots are free
// afterwards.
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
    // 48000 Hz gives 48 samples per millisecond. The members are set before ComputeRateValues,
    // which takes no rate as an argument.
    mSamplesPerMs = rate * 0.001f;
    mBusHighPass.Initialize(1.0f / rate);
    ComputeRateValues();
    ChgtFreqEch(rate);
}

// Turns the key n into three control values and writes each over the voice's whole signal buffer,
// so the value stays constant from sample to sample until the next update.
void COrvan::UpdateKeyTracking(int v, int64_t n)
{
    // Key 64 is the centre and 32 keys either side reach the limits: 64 gives 0, 80 gives 0.5, 96
    // and above give 1, 32 and below give -1.
    const float raw = ClampF((n - 64) / 32.0f, -1.0f, 1.0f);
    // Each side of key 64 has its own slope, and the distance is counted as positive on both
    // sides, so the slope's sign alone decides whether the value rises or falls. With both slopes
    // at 1, keys 96 and 32 each give 0.5.
    const float filter = ClampF(n > 63 ? (n - 64) * mTrackSlope[1] / 64.0f : (64 - n) * mTrackSlope[0] / 64.0f, -1.0f,
                                1.0f);
    // Same rule as for the filter, with slope 2 below key 64 and slope 3 from there up.
    const float level = ClampF(n > 63 ? (n - 64) * mTrackSlope[3] / 64.0f : (64 - n) * mTrackSlope[2] / 64.0f, -1.0f,
                               1.0f);
    const struct {
        int signal;
        float value;
    } values[] = {{kSigKeyPosition, raw}, {kSigFilterTracking, filter}, {kSigLevelTracking, level}};
    for (const auto& s : values) {
        // A signal without a buffer is skipped.
        float* storage = mVoiceSignals[s.signal][v].Storage();
        if (!storage)
            continue;
        for (int i = 0; i < mBufferLength; ++i)
            storage[i] = s.value;
    }
}

void COrvan::ReleaseVoice(int v)
{
    // A negative note marks a released voice while still remembering its key. Only positive notes
    // are turned, so releasing a voice twice does not make it look held again.
    if (mVoiceNote[v] > 0)
        mVoiceNote[v] = -mVoiceNote[v];
    // The gate words are optional, but the envelopes below are told of the release in either case.
    if (int64_t* g = mVoiceSignals[kSigGate][v].gate) {
        g[kGateWord] = 0;
        g[kRetriggWord] = 0;
        g[kLegatoWord] = 0;
        g[kReleasedWord] = 1;
    }
    for (auto& e : mEnvelopes)
        e.KeybEnCours(0, v);
}

// Lets go of every held voice of the zone's parts and forgets its held notes. The voices are found
// through zone.parts, so a caller that is about to change that list has to call this first.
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
            // Voices already released have a negative note and are left to finish as they are.
            if (mVoiceNote[v] > 0)
                ReleaseVoice(v);
        }
    for (auto& n : zone.heldNotes)
        n = -1;
}

// Empties both key lists, with -1 as the mark of an unused entry. The step timer and restart flag
// are not touched: StepArpeggiators sets them when it next finds the list empty. The length 128
// has to match kArpListSize in the arpeggiator code.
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
    // A programme sent again (a host's program selection, a morph, a late
    // preset) names every zone again: a zone whose settings stay as they
    // are keeps its notes. A change goes on as ever (with the arpeggiator
    // off it releases them, so that no note-off misses a zone that moved).
    if (zone.channel == p->zoneChannel && zone.lowKey == p->lowKey && zone.highKey == p->highKey &&
        zone.mode == p->zoneMode && zone.arpeggiatorOn == p->code)
        return;
    zone.channel = p->zoneChannel;
    zone.lowKey = p->lowKey;
    zone.highKey = p->highKey;
    zone.mode = p->zoneMode;
    zone.arpeggiatorOn = p->code;
    // Clearing the list keeps later steps from playing the collected keys, and releasing the zone
    // ends the voices already sounding. With a non-zero code both the keys and the voices stay.
    if (p->code == 0) {
        ClearArpeggiator(z);
        ReleaseZone(z);
    }
}

// Whether the part sits in zone z's list and in no other (z = kNbZones: in none).
bool COrvan::PartOnlyInZone(int64_t part, int64_t z) const
{
    for (int64_t k = 0; k < kNbZones; ++k) {
        const KeyZone& zone = mZones[k];
        const bool listed = std::find(zone.parts, zone.parts + zone.partCount, part) != zone.parts + zone.partCount;
        // One comparison catches both failures: the part missing from zone z, and the part present
        // in another zone. For a part in zones 0 and 2 with z = 0, zone 2 gives listed true
        // against k == z false, so the result is false.
        if (listed != (k == z))
            return false;
    }
    return true;
}

// Moves a part to one zone. A negative zone number means zone 0, and one of kNbZones or more takes
// the part out of every zone. The part number itself is clamped.
void COrvan::AssignPartToZone(int64_t partField, int64_t zoneField)
{
    const int64_t part = Clamp(partField, 0, kNbParts - 1);
    // As for the zone settings: an assignment sent again keeps the notes.
    if (PartOnlyInZone(part, zoneField < 0 ? 0 : std::min<int64_t>(zoneField, kNbZones)))
        return;
    // Has to come before the lists change: ReleaseZone reaches voices through the part lists, so a
    // part taken out first would keep its notes sounding.
    for (int z = 0; z < kNbZones; ++z)
        ReleaseZone(z);
    for (auto& zone : mZones)
        for (int i = 0; i < zone.partCount; ++i)
            if (zone.parts[i] == part) {
                // The last entry fills the gap and i steps back so that the moved entry is tested
                // as well. Removing 1 from {1, 4, 6} leaves {6, 4}; the sort below restores the
                // order.
                zone.parts[i] = zone.parts[zone.partCount - 1];
                --zone.partCount;
                --i;
            }
    const int64_t z = zoneField < 0 ? 0 : zoneField;
    // The part was just removed from every list, so it cannot be entered twice and a list never
    // holds more than kNbParts entries.
    if (z < kNbZones)
        mZones[z].parts[mZones[z].partCount++] = part;
    for (auto& zone : mZones) {
        for (int i = 1; i < zone.partCount; ++i)  // insertion sort of at most 8 entries
            for (int j = i; j > 0 && zone.parts[j - 1] > zone.parts[j]; --j) {
                const int64_t t = zone.parts[j];
                zone.parts[j] = zone.parts[j - 1];
                zone.parts[j - 1] = t;
            }
        // A shortened list may leave the rotation index past its end; it then starts again at 0,
        // as it does for a zone left with no parts.
        if (zone.rotation >= zone.partCount)
            zone.rotation = 0;
    }
}

void COrvan::SetArpeggiator(ParamOrvan* p)
{
    bool reset = false;
    // Compares with the old hold value, so it must run before mArpHold is overwritten. Turning
    // hold off while the arpeggiator is on forces the clearing below; a change between two
    // non-zero hold values does not.
    if (p->hold != mArpHold && mArpOn && p->hold == 0)
        reset = true;
    mArpHold = p->hold;

    if (p->sync) {
        // The negated test also catches NaN. The default of 120 is written into the caller's
        // record.
        if (!(p->tempo > 0.0f))
            p->tempo = 120.0f;
        // 0 never comes (it would divide by zero); the division is used as a float, so
        // a stored extreme value cannot overflow the integer negation.
        const float n = p->division == 0 ? 1.0f : static_cast<float>(p->division);
        // A positive division is steps per beat, a negative one is beats per step. At tempo 120, 4
        // gives 60000 / 480 = 125 ms and -2 gives 2 * 60000 / 120 = 1000 ms.
        mArpStepMs = n > 0.0f ? 60000.0f / (n * p->tempo) : -n * 60000.0f / p->tempo;
    } else {
        mArpStepMs = !(p->period >= 4.0f) ? 4.0f : p->period;  // NaN too: the arpeggio would never step
    }
    // Octaves past the note table only add silent steps; the bound keeps the
    // transposition (12 x octave) from overflowing on a damaged stored value.
    mArpOctaves = p->octaves > kMaxArpOctaves ? kMaxArpOctaves : p->octaves;
    // Zero or negative repeats and octaves are stored as they come; StepArpeggiator reads them as
    // 1.
    mArpRepeats = p->repeats;
    // The new mode does not act at once: StepArpeggiator copies it to mArpModeInEffect only after
    // it has removed released keys and ended the last note, both of which need the list the old
    // mode was playing.
    mArpMode = p->mode;

    // Settings such as tempo, octaves or mode can change while notes go on; only a change of the
    // on state, or the hold reset above, clears all the zones.
    if (p->arpeggiatorOn != mArpOn || reset) {
        mArpOn = p->arpeggiatorOn;
        EmptyNoteRing();  // pending note events are dropped
        for (int z = 0; z < kNbZones; ++z) {
            ClearArpeggiator(z);
            ReleaseZone(z);
        }
    }
}

// The commands by number. Each row names the handler and the unit it works on
// (oscillator bank or channel 0/1, filter 0..3, amplifier 0/1); rows that only
// store a record field name the field and where it goes. The handlers are
// members of this friend so that the table can name the engine's state.
struct EngineCommands {
    using Handler = void (*)(COrvan&, ParamOrvan&, int unit);
    // A value-initialised row has a null apply, which is how Parametrage recognises a number
    // without a command.
    struct Row {
        OrvanCommand command;
        Handler apply;
        int unit;
    };

    static COscillateur& Osc(COrvan& e, int ch) { return ch == 0 ? e.mOsc1 : e.mOsc2; }
    static CVca& Amp(COrvan& e, int amp) { return amp == 0 ? e.mAmp1 : e.mAmp2; }
    static CLfoPoly& VoiceLfoOf(COrvan& e, const ParamOrvan& p)
    {
        return Clamp(p.index, 0, 1) == 0 ? e.mLfoPoly1 : e.mLfoPoly2;
    }

    // A record field stored per voice for the four copies of the part.
    template <auto Array, auto Field>
    static void StoreForPart(COrvan& e, ParamOrvan& p, int)
    {
        // Array and Field are member pointers fixed at compile time, so each instantiation has the
        // Handler signature and can stand in the table without a function of its own.
        for (int v : CopyVoices(PartOf(&p)))
            (e.*Array)[v] = p.*Field;
    }
    // A record field stored once.
    template <auto Member, auto Field>
    static void Store(COrvan& e, ParamOrvan& p, int)
    {
        e.*Member = p.*Field;
    }
    // The controllers are smoothed from block to block: a NaN or an infinity
    // would stay in the smoothed value after good values return.
    template <auto Target>
    static void Controller(COrvan& e, ParamOrvan& p, int)
    {
        e.*Target = ClampF(p.controller, 0.0f, 1.0f);
    }

    static void Note(COrvan& e, ParamOrvan& p, int) { e.QueueNote(&p); }
    static void SampleRate(COrvan& e, ParamOrvan& p, int) { e.SetSampleRate(p.sampleRate); }

    // The values go into the engine's own per-voice arrays, not to the filter object as in the
    // other filter commands.
    static void FilterCutoff(COrvan& e, ParamOrvan& p, int f)
    {
        for (int v : CopyVoices(PartOf(&p))) {
            e.mResonance[f][v] = p.resonance;
            e.mCutoff[f][v] = p.cutoff;
        }
    }

    static void OscShape(COrvan& e, ParamOrvan& p, int ch)
    {
        COscillateur& osc = Osc(e, ch);
        // The limit is written back to the caller's record, and the loop below stores that limited
        // value.
        p.pulseWidth = ClampF(p.pulseWidth, 0.0f, 0.99f);
        const float ratio = e.PitchRatio(p.semitones);
        for (int v : CopyVoices(PartOf(&p))) {
            e.mPulseWidth[ch][v] = p.pulseWidth;
            e.mSemiA[ch][v] = ratio;
            e.ComputePitchProduct(v);
            e.mParamOsc.voice = v;
            e.mParamOsc.noiseLevel = p.level;
            osc.Parametrage(e.mParamOsc, COscillateur::kCmdNoise);
        }
    }

    static void Osc2Factor(COrvan& e, ParamOrvan& p, int)
    {
        for (int v : CopyVoices(PartOf(&p))) {
            e.mFactorA2[v] = p.pitchFactor;
            e.ComputePitchProduct(v);
        }
    }

    static void OscWave(COrvan& e, ParamOrvan& p, int ch)
    {
        COscillateur& osc = Osc(e, ch);
        const float ratio = e.PitchRatio(p.semitones);
        for (int v : CopyVoices(PartOf(&p))) {
            // The sync mode exists once per voice, not per oscillator, so only the first
            // oscillator's command sets it.
            if (ch == 0)
                e.mSyncMode[v] = p.switch4;
            e.mFixedPitch[ch][v] = p.fixedPitch;
            // Each wave is on or off: a level beyond that would take the
            // level glide ages to bring back.
            e.mParamOsc.voice = v;
            e.mParamOsc.sawLevel = Clamp(p.switch1, 0, 1);
            e.mParamOsc.pulseLevel = Clamp(p.switch2, 0, 1);
            e.mParamOsc.triangleLevel = Clamp(p.switch3, 0, 1);
            osc.Parametrage(e.mParamOsc, COscillateur::kCmdLevels);
            e.mSemiC[ch][v] = ratio;
            e.ComputePitchProduct(v);
        }
    }

    static void OscDetune(COrvan& e, ParamOrvan& p, int ch)
    {
        const float ratio = e.PitchRatio(p.semitones);
        for (int v : CopyVoices(PartOf(&p))) {
            // The semitone ratio and the fine factor multiply: 12 semitones with a factor of 1.01
            // give 2.02.
            e.mSemiB[ch][v] = ratio;
            e.mFactorB[ch][v] = p.pitchFactor;
            e.ComputePitchProduct(v);
        }
    }

    static void OscWidthDepth(COrvan& e, ParamOrvan& p, int ch)
    {
        COscillateur& osc = Osc(e, ch);
        for (int v : CopyVoices(PartOf(&p))) {
            e.mParamOsc.voice = v;
            e.mParamOsc.widthDepth = p.valueA;
            osc.Parametrage(e.mParamOsc, COscillateur::kCmdWidthDepth);
        }
    }

    // This depth is sent once for the whole oscillator and not per voice, so the part in the
    // record plays no role.
    static void OscPitchDepth(COrvan& e, ParamOrvan& p, int ch)
    {
        e.mParamOsc.pitchDepth = p.valueA;
        e.mParamOsc.pitchDepthScale = p.valueB;
        Osc(e, ch).Parametrage(e.mParamOsc, COscillateur::kCmdPitchDepth);
    }

    static void FilterDepths(COrvan& e, ParamOrvan& p, int f)
    {
        CFiltrage& filter = e.mFilters[f];
        for (int v : CopyVoices(PartOf(&p))) {
            e.mParamFiltre.voice = v;
            e.mParamFiltre.depthKind19 = p.valueA;
            e.mParamFiltre.depthKind18 = p.valueB;
            filter.Parametrage(e.mParamFiltre, CFiltrage::kCmdVoiceDepths);
        }
    }

    static void FilterLfo(COrvan& e, ParamOrvan& p, int f)
    {
        e.mParamFiltre.depthKind16 = p.valueA;
        e.mParamFiltre.depthKind16Scale = p.valueB;
        e.mFilters[f].Parametrage(e.mParamFiltre, CFiltrage::kCmdDepthKind16);
    }

    static void AmpLevel(COrvan& e, ParamOrvan& p, int amp)
    {
        CVca& a = Amp(e, amp);
        for (int v : CopyVoices(PartOf(&p))) {
            e.mParamVca.voice = v;
            e.mParamVca.level = p.level;
            a.Parametrage(e.mParamVca, CVca::kCmdLevel);
        }
    }

    static void AmpLfoDepth(COrvan& e, ParamOrvan& p, int amp)
    {
        CVca& a = Amp(e, amp);
        for (int v : CopyVoices(PartOf(&p))) {
            e.mParamVca.voice = v;
            e.mParamVca.lfoDepth = p.valueA;
            a.Parametrage(e.mParamVca, CVca::kCmdLfoDepth);
        }
    }

    static void AmpDepths(COrvan& e, ParamOrvan& p, int amp)
    {
        CVca& a = Amp(e, amp);
        for (int v : CopyVoices(PartOf(&p))) {
            e.mParamVca.voice = v;
            e.mParamVca.velocityDepth = p.valueA;
            e.mParamVca.pressureDepth = p.valueB;
            a.Parametrage(e.mParamVca, CVca::kCmdVoiceDepths);
        }
    }

    static void MatrixAmount(COrvan& e, ParamOrvan& p, int)
    {
        for (int v : CopyVoices(PartOf(&p))) {
            e.mParamMatrice.voice = v;
            e.mParamMatrice.channel = p.index;
            e.mParamMatrice.amount = p.level;
            e.mMatrix.Parametrage(e.mParamMatrice, CMatrice::kCmdAmount);
        }
    }

    static void Glide(COrvan& e, ParamOrvan& p, int)
    {
        // A negative or NaN time (a damaged programme) is no glide: it would
        // move the glide position away from the key or make it NaN.
        if (!(p.portamento > 0.0f)) {
            e.mGlideCoef = 1.0f;
            e.mGlideRate = 1.0f;
        } else {
            // The argument grows with both time and rate: a portamento of 100 at 48 samples per
            // millisecond gives 100 * 48 * 0.01 = 48. The coefficient is worked out from the
            // sample rate in force when the command arrives.
            e.mGlideCoef = OnePoleSampleCoef(p.portamento * e.mSamplesPerMs * 0.01);
            e.mGlideRate = 20.0f * p.portamento;
        }
        e.mVelocityToPitch = p.valueA;
        e.mSteppedGlide = p.on;
    }

    static void VoiceLfo(COrvan& e, ParamOrvan& p, int)
    {
        CLfoPoly& lfo = VoiceLfoOf(e, p);
        for (int v : CopyVoices(PartOf(&p))) {
            e.mParamLfoPoly.voice = v;
            e.mParamLfoPoly.rate = p.rate;
            e.mParamLfoPoly.wave = p.wave;
            e.mParamLfoPoly.division = p.division;
            e.mParamLfoPoly.tempo = p.tempo;
            e.mParamLfoPoly.sync = p.sync;
            lfo.Parametrage(e.mParamLfoPoly, CLfoPoly::kCmdVoice);
        }
    }

    static void Envelope(COrvan& e, ParamOrvan& p, int)
    {
        CAdsr& env = e.mEnvelopes[Clamp(p.index, 0, 3)];
        for (int v : CopyVoices(PartOf(&p))) {
            e.mParamAdsr.voice = v;
            e.mParamAdsr.attackMs = p.attack;
            e.mParamAdsr.decayMs = p.decay;
            e.mParamAdsr.releaseMs = p.release;
            e.mParamAdsr.initialLevel = p.level1;
            e.mParamAdsr.attackLevel = p.level2;
            e.mParamAdsr.sustainLevel = p.level3;
            env.Parametrage(e.mParamAdsr, CAdsr::kCmdSetEnvelope);
        }
    }

    // Controls run from 0 to 1 with 0.5 as no tracking, and become slopes from -1 to 1: 0.75 gives
    // 0.5. The slopes are shared by all voices. Held voices are refreshed at once, while released
    // ones, with a negative note, keep the values they have.
    static void KeyTracking(COrvan& e, ParamOrvan& p, int)
    {
        e.mTrackSlope[0] = (p.valueA - 0.5f) * 2.0f;
        e.mTrackSlope[1] = (p.valueB - 0.5f) * 2.0f;
        e.mTrackSlope[2] = (p.valueC - 0.5f) * 2.0f;
        e.mTrackSlope[3] = (p.valueD - 0.5f) * 2.0f;
        for (int v = 0; v < kNbVoices; ++v)
            if (e.mVoiceNote[v] > 0)
                e.UpdateKeyTracking(v, e.mVoiceNote[v]);
    }

    static void GlobalLfo(COrvan& e, ParamOrvan& p, int)
    {
        e.mParamLfo.wave = p.wave;
        e.mParamLfo.rate = p.rate;
        e.mLfo.Parametrage(e.mParamLfo, CLfo::kCmdWaveRate);
    }

    static void GlobalLfoDepth(COrvan& e, ParamOrvan& p, int)
    {
        e.mParamLfo.depth = p.valueA;
        e.mLfo.Parametrage(e.mParamLfo, CLfo::kCmdDepth);
    }

    // Both ring modulators get the same settings, so the two stay alike. The arpeggiator reuses
    // this record for its gate commands.
    static void RingMod(COrvan& e, ParamOrvan& p, int)
    {
        e.mParamRing.frequency = p.rate;
        e.mParamRing.depth = p.valueA;
        e.mParamRing.attack = p.attack;
        e.mParamRing.decay = p.decay;
        e.mParamRing.level = p.level2;
        e.mRing1.Parametrage(e.mParamRing, CRingMod::kCmdSet);
        e.mRing2.Parametrage(e.mParamRing, CRingMod::kCmdSet);
        e.mRingBusOn = p.on;
    }

    // One pair of values goes to all four filters, without regard to part or voice.
    static void FilterOffsets(COrvan& e, ParamOrvan& p, int)
    {
        e.mParamFiltre.cutoffOffset = p.valueA;
        e.mParamFiltre.resonance = p.valueB;
        for (int f : {2, 3, 1, 0})
            e.mFilters[f].Parametrage(e.mParamFiltre, CFiltrage::kCmdGlobalOffset);
    }

    static void Pan(COrvan& e, ParamOrvan& p, int)
    {
        // The pan is reversed before the spread is added. A pan of 0.5 gives the copies 0.52,
        // 0.51, 0.50 and 0.49; at 0 the first three stop at 1 and the last gets 0.99.
        const int part = PartOf(&p);
        for (int c = 0; c < kCopiesPerPart; ++c)  // copies spread by +0.02, +0.01, 0, -0.01
            e.mPan[part + kNbParts * c] = ClampF(1.0f - p.pan + 0.01f * (2 - c), 0.0f, 1.0f);
    }

    static void Chorus(COrvan& e, ParamOrvan& p, int)
    {
        e.mParamChorus.depth = p.valueA;
        e.mParamChorus.unusedF = 25.0f;
        e.mParamChorus.rate = p.rate;
        e.mParamChorus.mode = p.wave;
        e.mChorus.Parametrage(e.mParamChorus, CChorus::kCmdSet);
        // Wave 0 keeps the chorus on even when the switch is off; with other waves the switch
        // decides.
        e.mChorusOn = (p.on != 0 || p.wave == 0) ? 1 : 0;
    }

    // A negative note addresses every sounding voice, any other only the voices holding that key.
    // A released voice stores its key as a negative number, so pressure for a single key no longer
    // reaches it.
    static void Pressure(COrvan& e, ParamOrvan& p, int)
    {
        for (int v = 0; v < kNbVoices; ++v)
            if (e.mVoiceState[v] == kVoiceSounding && (p.note < 0 || e.mVoiceNote[v] == p.note))
                e.mPressure[v] = ClampF(p.pressure, 0.0f, 1.0f);
    }

    static void Zone(COrvan& e, ParamOrvan& p, int) { e.SetZone(&p); }
    static void ZonePart(COrvan& e, ParamOrvan& p, int) { e.AssignPartToZone(p.part, p.zone); }

    static void PitchBend(COrvan& e, ParamOrvan& p, int)
    {
        // NaN is handled apart because ClampF would turn it into -1, the far end of the bend,
        // instead of the centre.
        e.mBendTarget = std::isnan(p.bend) ? 0.0f : ClampF(p.bend, -1.0f, 1.0f);  // NaN: the centre
    }

    static void MixerLevel(COrvan& e, ParamOrvan& p, int)
    {
        for (int v : CopyVoices(PartOf(&p))) {
            e.mParamMixe.voice = v;
            e.mParamMixe.channel = p.index;
            e.mParamMixe.level = p.level;
            e.mMixer.Parametrage(e.mParamMixe, CSuperMixe::kCmdLevel);
        }
    }

    // Channel ch's high-pass (filter ch) and low-pass (filter 2 + ch).
    static void Slope(COrvan& e, ParamOrvan& p, int ch)
    {
        CFiltrage& hp = e.mFilters[ch];
        CFiltrage& lp = e.mFilters[2 + ch];
        for (int v : CopyVoices(PartOf(&p))) {
            e.mParamFiltre.voice = v;
            e.mParamFiltre.type = p.on;
            hp.Parametrage(e.mParamFiltre, CFiltrage::kCmdSlope);
            lp.Parametrage(e.mParamFiltre, CFiltrage::kCmdSlope);
        }
    }

    static void Arpeggiator(COrvan& e, ParamOrvan& p, int) { e.SetArpeggiator(&p); }

    static void Delay(COrvan& e, ParamOrvan& p, int)
    {
        e.mParamDelai.sync = p.sync;
        e.mParamDelai.tempo = p.tempo;
        e.mParamDelai.division = p.division;
        e.mParamDelai.time = p.period;
        e.mParamDelai.feedback = p.level;
        e.mParamDelai.mix = p.valueA;
        e.mDelay.Parametrage(e.mParamDelai, CDelai::kCmdSet);
        // Reads the old state, so it has to stand before the assignment below. The delay is
        // reinitialised only on the change from on to off, not each time an off command is
        // repeated.
        if (p.on == 0 && e.mDelayOn != 0)
            e.mDelay.ReInitDelai();
        e.mDelayOn = p.on;
    }

    static void SustainPedal(COrvan& e, ParamOrvan& p, int)
    {
        // The pedal position is kept even while sustain is disabled, so that SustainSettings can
        // pass it to the envelopes when sustain is enabled again.
        e.mSustain = p.code;
        if (e.mSustainEnabled)
            for (auto& env : e.mEnvelopes)
                env.SustainOn(static_cast<int>(e.mSustain));
    }

    static void SustainSettings(COrvan& e, ParamOrvan& p, int)
    {
        e.mPedalGlide = p.code;
        e.mSustainEnabled = p.on;
        // While sustain is disabled the envelopes get 1 in place of the pedal position.
        // mSustainEnabled is updated first, so the new setting decides.
        for (auto& env : e.mEnvelopes)
            env.SustainOn(e.mSustainEnabled ? static_cast<int>(e.mSustain) : 1);
        e.mSustainMode = p.mode;
        e.mParamAdsr.releaseMs = p.release;
        for (auto& env : e.mEnvelopes)
            env.Parametrage(e.mParamAdsr, CAdsr::kCmdReleaseExtension);
    }

    static void Wah(COrvan& e, ParamOrvan& p, int)
    {
        e.mWahSwitch = p.code;
        e.mWahMode = p.mode;
    }

    // A negative code puts the four copies in multi mode. Zero or more is a voice number, limited
    // to the last voice, which all four receive in mono mode.
    static void LfoMonoMulti(COrvan& e, ParamOrvan& p, int)
    {
        CLfoPoly& lfo = VoiceLfoOf(e, p);
        for (int v : CopyVoices(PartOf(&p))) {
            if (p.code < 0)
                lfo.ProgMulti(v);
            else
                lfo.ProgMono(v, static_cast<int>(Clamp(p.code, 0, kNbVoices - 1)));
        }
    }

    static void BendRange(COrvan& e, ParamOrvan& p, int)
    {
        // The amount is rounded to a whole number: a bend of 0.5 gives 12, and 0.1 gives 2.4,
        // hence 2. With code 0 the value sent is -1.
        e.mParamOsc.bendAmount = p.code != 0 ? std::round(24.0f * p.bend) : -1.0f;
        e.mOsc1.Parametrage(e.mParamOsc, COscillateur::kCmdBend);
        e.mOsc2.Parametrage(e.mParamOsc, COscillateur::kCmdBend);
        e.mWheelToVibrato = p.on;
    }

    // Lowering the count does not release voices beyond it, which is why ReleaseZone goes through
    // every copy.
    static void VoicesPerPart(COrvan& e, ParamOrvan& p, int) { e.mVoicesPerPart = Clamp(p.count, 0, kCopiesPerPart); }

    // The tuning is a factor in every voice's pitch product, so all of them are recomputed and not
    // just those of one part.
    static void Tuning(COrvan& e, ParamOrvan& p, int)
    {
        e.mTuning = p.pitchFactor;
        for (int v = 0; v < kNbVoices; ++v)
            e.ComputePitchProduct(v);
    }

    // Spreads the voices by a fixed share that grows with the voice number plus a random share,
    // both scaled by d. For voice 8 with d = 1 and x = 0.5, pitch gets 1 + 0.025 + 0.005 = 1.03
    // and the filter 1 + 0.075 + 0.1 = 1.175. With d = 0 both are exactly 1. The random share is
    // drawn anew on each command, so sending the same value again shifts the voices.
    static void Drift(COrvan& e, ParamOrvan& p, int)
    {
        const float d = p.pitchFactor;
        for (int v : CopyVoices(PartOf(&p))) {
            const float x = static_cast<float>(e.NextRandom());
            const float s = v / 32.0f;
            e.mDrift[v] = 1.0f + 0.1f * s * d + 0.01f * x * d;
            e.mFilterDrift[v] = 1.0f + 0.3f * s * d + 0.2f * x * d;
            e.ComputePitchProduct(v);
            e.mParamOsc.voice = v;
            e.mParamOsc.value6[0] = 0.01f;
            e.mParamOsc.value6[1] = 0.1f * d + 0.002f;
            e.mOsc1.Parametrage(e.mParamOsc, COscillateur::kCmdValue6);
            e.mOsc2.Parametrage(e.mParamOsc, COscillateur::kCmdValue6);
        }
    }

    // Rows may stand in any order, since ByNumber places them by command number. Each command
    // needs a single row: of two, the later would win in the lookup while Commands would list
    // both.
    static constexpr Row kRows[] = {
        {kCmdNote, Note, 0},
        {kCmdSampleRate, SampleRate, 0},
        {kCmdHighPass1, FilterCutoff, 0},
        {kCmdHighPass2, FilterCutoff, 1},
        {kCmdLowPass1, FilterCutoff, 2},
        {kCmdLowPass2, FilterCutoff, 3},
        {kCmdOsc1Shape, OscShape, 0},
        {kCmdOsc2Shape, OscShape, 1},
        {kCmdOsc2Factor, Osc2Factor, 1},
        {kCmdOsc1Wave, OscWave, 0},
        {kCmdOsc2Wave, OscWave, 1},
        {kCmdOsc1Detune, OscDetune, 0},
        {kCmdOsc2Detune, OscDetune, 1},
        {kCmdOsc1WidthDepth, OscWidthDepth, 0},
        {kCmdOsc2WidthDepth, OscWidthDepth, 1},
        {kCmdOsc1PitchDepth, OscPitchDepth, 0},
        {kCmdOsc2PitchDepth, OscPitchDepth, 1},
        {kCmdHighPass1Depths, FilterDepths, 0},
        {kCmdHighPass2Depths, FilterDepths, 1},
        {kCmdLowPass1Depths, FilterDepths, 2},
        {kCmdLowPass2Depths, FilterDepths, 3},
        {kCmdHighPass1Lfo, FilterLfo, 0},
        {kCmdHighPass2Lfo, FilterLfo, 1},
        {kCmdLowPass1Lfo, FilterLfo, 2},
        {kCmdLowPass2Lfo, FilterLfo, 3},
        {kCmdAmp1Level, AmpLevel, 0},
        {kCmdAmp2Level, AmpLevel, 1},
        {kCmdAmp1LfoDepth, AmpLfoDepth, 0},
        {kCmdAmp2LfoDepth, AmpLfoDepth, 1},
        {kCmdAmp1Depths, AmpDepths, 0},
        {kCmdAmp2Depths, AmpDepths, 1},
        {kCmdMatrixAmount, MatrixAmount, 0},
        {kCmdGlide, Glide, 0},
        {kCmdVoiceLfo, VoiceLfo, 0},
        {kCmdEnvelope, Envelope, 0},
        {kCmdKeyTracking, KeyTracking, 0},
        {kCmdGlobalLfo, GlobalLfo, 0},
        {kCmdGlobalLfoDepth, GlobalLfoDepth, 0},
        {kCmdRingMod, RingMod, 0},
        {kCmdFilterOffsets, FilterOffsets, 0},
        {kCmdPan, Pan, 0},
        {kCmdVolume, StoreForPart<&COrvan::mVolume, &ParamOrvan::level>, 0},
        {kCmdBalance, StoreForPart<&COrvan::mBalance, &ParamOrvan::level>, 0},
        {kCmdMasterVolume, Store<&COrvan::mMasterVolume, &ParamOrvan::level>, 0},
        {kCmdPortamentoFlag, StoreForPart<&COrvan::mPortamentoFlag, &ParamOrvan::code>, 0},
        {kCmdRingFlag, StoreForPart<&COrvan::mRingFlag, &ParamOrvan::code>, 0},
        {kCmdEffectsFlag, StoreForPart<&COrvan::mEffectsFlag, &ParamOrvan::code>, 0},
        {kCmdChorus, Chorus, 0},
        {kCmdPressure, Pressure, 0},
        {kCmdZone, Zone, 0},
        {kCmdZonePart, ZonePart, 0},
        {kCmdModWheel, Controller<&COrvan::mWheelTarget>, 0},
        {kCmdPitchBend, PitchBend, 0},
        {kCmdMixerLevel, MixerLevel, 0},
        {kCmdSlope1, Slope, 0},
        {kCmdSlope2, Slope, 1},
        {kCmdArpeggiator, Arpeggiator, 0},
        {kCmdDelay, Delay, 0},
        {kCmdSustainPedal, SustainPedal, 0},
        {kCmdSustainSettings, SustainSettings, 0},
        {kCmdExpression, Controller<&COrvan::mExpressionTarget>, 0},
        {kCmdWah, Wah, 0},
        {kCmdLfoMonoMulti, LfoMonoMulti, 0},
        {kCmdBendRange, BendRange, 0},
        {kCmdVoicesPerPart, VoicesPerPart, 0},
        {kCmdTuning, Tuning, 0},
        {kCmdDrift, Drift, 0},
    };

    // Indexed by command number; numbers without a row stay empty.
    static constexpr int kSlots = kCmdDrift + 1;
    // The table ends at kCmdDrift, so that has to stay the highest command number. A row beyond it
    // would index past the array, which a constant expression does not allow, and the build would
    // stop.
    static constexpr std::array<Row, kSlots> ByNumber()
    {
        std::array<Row, kSlots> table{};
        for (const Row& row : kRows)
            table[row.command] = row;
        return table;
    }
};

namespace {
// Defined outside the struct because a constexpr member function cannot be called in a constant
// expression until its class is complete.
constexpr std::array<EngineCommands::Row, EngineCommands::kSlots> kCommandTable = EngineCommands::ByNumber();

constexpr std::size_t kCommandCount = std::size(EngineCommands::kRows);
constexpr std::array<OrvanCommand, kCommandCount> CommandsInTableOrder()
{
    std::array<OrvanCommand, kCommandCount> list{};
    for (std::size_t i = 0; i < kCommandCount; ++i)
        list[i] = EngineCommands::kRows[i].command;
    return list;
}
constexpr std::array<OrvanCommand, kCommandCount> kCommandList = CommandsInTableOrder();
}  // namespace

COrvan::CommandList COrvan::Commands()
{
    // The two pointers mark the start and the end of a static array, so they stay valid for the
    // whole run and the caller frees nothing.
    return {kCommandList.data(), kCommandList.data() + kCommandList.size()};
}

// Runs one command on the engine at once, in the caller's thread. Some handlers correct fields in
// the caller's record as they go. The result is 0 in every case, so it does not tell whether the
// command was known.
int COrvan::Parametrage(ParamOrvan* p, OrvanCommand command)
{
    // The range is checked before the table is indexed. Numbers inside it that have no row are
    // ignored by the null test below.
    if (p == nullptr || command < 0 || command >= EngineCommands::kSlots)
        return 0;
    const EngineCommands::Row& row = kCommandTable[command];
    if (row.apply != nullptr)
        row.apply(*this, *p, row.unit);
    return 0;
}
