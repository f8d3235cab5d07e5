#include <algorithm>
#include <cmath>

#include "core/Orvana.h"
#include "core/ParamChoices.h"
#include "core/ParamCurves.h"
#include "core/ParamIds.h"
#include "core/PresetSelectionTools.h"
#include "presets/PresetTree.h"

// The engine side of the global ids. Each handler reads the stored words it
// needs from the current programme (not the value that came in), so ids that
// share a handler send their whole group again. Stored words are unchecked:
// normalised ones are read through unitValue, plain numbers through
// truncateToRange.

namespace {

constexpr int kNumParts = 8;

// 1 below a quarter, up to 4 from three quarters on.
int64_t quarterSteps(float w)
{
    if (w < 0.25f)
        return 1;
    if (w < 0.5f)
        return 2;
    if (w < 0.75f)
        return 3;
    return 4;
}

int64_t arpeggiatorMode(float w)
{
    if (w < 0.2f)
        return 4;
    if (w < 0.4f)
        return 3;
    if (w < 0.6f)
        return 2;
    if (w < 0.8f)
        return 1;
    return 0;
}

// Zone mode word: 0 is the engine's mode 7, the whole numbers 1..5 are the
// modes themselves, anything else mode 6.
int64_t zoneMode(float w)
{
    if (w == 0.0f)
        return 7;
    for (int mode = 1; mode <= 5; ++mode)
        if (w == static_cast<float>(mode))
            return mode;
    return 6;
}

// Voices per part from the polyphony word (0 = one voice); the engine keeps 0..4.
int64_t voicesPerPart(float w)
{
    return truncateToRange(std::isnan(w) ? 1.0f : 1.0f + w, 0, 4);
}

// A part tune word as the engine's drift depth. The knob gives 0..1; the tune
// preferences file may hold a little more and is passed on as it is. NaN reads
// as 0, and the depth stays within 0..2, where a voice's pitch and filter
// factors stay near 1.
float driftDepth(float word)
{
    return word > 0.0f ? (word < 2.0f ? word : 2.0f) : 0.0f;
}

float same(float unit)
{
    return unit;
}
float inverted(float unit)
{
    return 1.0f - unit;
}
float bipolar(float unit)
{
    return 2.0f * unit - 1.0f;
}

// What a handler reads and where it sends: the engine's programme, the
// command record and the engine.
struct GlobalSend {
    const ParamProgramme& programme;
    ParamOrvan& param;
    OrvanaEngine& engine;
    double tempo;
    int64_t& tuneChanged;

    float word(int id) const { return *paramWord(programme, id); }
    float unit(int id) const { return unitValue(word(id)); }
    void operator()(OrvanCommand c) const { engine.Parametrage(&param, c); }
};

struct GlobalRow;
using GlobalHandler = void (*)(const GlobalSend&, const GlobalRow&, int id);

// Ids firstId .. firstId + count - 1 and their handler. Rows of one word to
// one record field name the field, its curve and the command; a per-part row
// (count kNumParts) covers the eight parts, the part being id - firstId.
struct GlobalRow {
    int firstId;
    int count;
    GlobalHandler send;
    OrvanCommand command = kCmdNote;
    float ParamOrvan::*field = nullptr;
    float (*curve)(float unit) = nullptr;
};

void sendValue(const GlobalSend& s, const GlobalRow& row, int id)
{
    if (row.count > 1)
        s.param.part = id - row.firstId;
    s.param.*row.field = row.curve(s.unit(id));
    s(row.command);
}

// A per-part switch: the word's on/off state is the command's code.
void sendPartSwitch(const GlobalSend& s, const GlobalRow& row, int id)
{
    s.param.part = id - row.firstId;
    s.param.code = isOn(s.word(id));
    s(row.command);
}

void sendVibrato(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.wave = lfoWave(s.unit(kIdVibWave));
    s.param.rate = ParamToFreqVib(1.0f - s.unit(kIdVibSpeed));
    s(kCmdGlobalLfo);
}

void sendModulationDepths(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.valueA = ParamToVibAmount(1.0f - s.unit(kIdVibToVco));
    s.param.valueB = ParamToVibAmount(1.0f - s.unit(kIdAfterSubToVco));
    s(kCmdOsc1PitchDepth);
    s(kCmdOsc2PitchDepth);
    s.param.valueA = 1.0f - s.unit(kIdVibToVcf);
    s.param.valueB = 1.0f - s.unit(kIdAfterSubToVcf);
    s(kCmdLowPass1Lfo);
    s(kCmdLowPass2Lfo);
    s(kCmdHighPass1Lfo);
    s(kCmdHighPass2Lfo);
    // The amplifiers' vibrato depth is amplifier-wide: one part's command sets it.
    s.param.valueA = 1.0f - s.unit(kIdVibToVca);
    s(kCmdAmp1LfoDepth);
    s(kCmdAmp2LfoDepth);
}

void sendRing(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.on = isOn(s.word(kIdRingModOn));
    s.param.rate = ParamToFreqRing(1.0f - s.unit(kIdRingSpeed));
    s.param.valueA = 1.0f - s.unit(kIdRingModulation);
    s.param.attack = ParamToMilliSecAttRing(1.0f - s.unit(kIdRingAttack));
    s.param.decay = ParamToMilliSecDecRing(1.0f - s.unit(kIdRingDecay));
    s.param.level2 = 1.0f - s.unit(kIdRingDepth);
    s(kCmdRingMod);
}

void sendFilterOffsets(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.valueA = 0.5f * ParamToBrillance(s.unit(kIdBrilliance));
    s.param.valueB = ParamToBrillance(s.unit(kIdResonance));
    s(kCmdFilterOffsets);
}

// The glide command: the after-touch pitch depth gets a factor 1.5 on the
// host-visible path only.
void sendGlide(const GlobalSend& s, float pitchScale)
{
    s.param.on = isOn(s.word(kIdGlissando));
    s.param.portamento = ParamToMilliSecPort(s.unit(kIdPortamentoTime));
    s.param.valueA = (1.0f - s.unit(kIdAfterPitch)) * pitchScale;
    s(kCmdGlide);
}
void sendHostGlide(const GlobalSend& s, const GlobalRow&, int)
{
    sendGlide(s, 1.5f);
}
void sendGlissando(const GlobalSend& s, const GlobalRow&, int)
{
    sendGlide(s, 1.0f);
}

void sendKeyTracking(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.valueA = s.unit(kIdKbdLowBrilliance);
    s.param.valueB = s.unit(kIdKbdHighBrilliance);
    s.param.valueC = s.unit(kIdKbdLowLevel);
    s.param.valueD = s.unit(kIdKbdHighLevel);
    s(kCmdKeyTracking);
}

void sendChorus(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.on = isOn(s.word(kIdChorusOn));
    s.param.wave = s.unit(kIdChorusTremolo) < 0.5f ? 1 : 0;
    s.param.rate = ParamToLowFreq(s.unit(kIdChorusSpeed));
    s.param.valueA = s.unit(kIdChorusDepth);
    s(kCmdChorus);
}

void sendDelay(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.on = isOn(s.word(kIdDelayOn));
    s.param.sync = isOn(s.word(kIdDelaySync));
    if (s.param.sync != 0) {
        s.param.division = ParamToSyncArp(s.unit(kIdDelayTime));
        s.param.tempo = static_cast<float>(s.tempo);
    } else {
        s.param.tempo = 120.0f;
        s.param.division = 1;
    }
    s.param.period = ParamToMilliSecDelaiSte(s.unit(kIdDelayTime));
    s.param.level = s.unit(kIdDelayFeedback);
    s.param.valueA = s.unit(kIdDelayWet);
    s(kCmdDelay);
}

void sendPedals(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.code = isOn(s.word(kIdPortamentoPedal));
    s.param.on = isOn(s.word(kIdSustainPedal));
    s.param.mode = isOn(s.word(kIdSustainMode));
    s.param.release = ParamToMilliSecSustain(s.unit(kIdSustainTime));
    s(kCmdSustainSettings);
    s.param.code = isOn(s.word(kIdExpressionPedal));
    s.param.mode = isOn(s.word(kIdWahPedal));
    s(kCmdWah);
}

void sendArpeggiator(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.arpeggiatorOn = isOn(s.word(kIdArpPlay));
    s.param.hold = isOn(s.word(kIdArpHold)) != 0 ? 2 : 0;
    s.param.mode = arpeggiatorMode(s.unit(kIdArpMode));
    s.param.repeats = quarterSteps(s.unit(kIdArpRepeat));
    s.param.octaves = quarterSteps(s.unit(kIdArpOctave));
    if (isOn(s.word(kIdArpSync)) != 0) {
        s.param.division = ParamToSyncArp(1.0f - s.unit(kIdArpSpeed));
        s.param.tempo = static_cast<float>(s.tempo);
        s.param.sync = 1;
    } else {
        s.param.tempo = 120.0f;
        s.param.sync = 0;
        s.param.division = 1;
    }
    s.param.period = ParamToMilliSecDelaiSte(1.0f - s.unit(kIdArpSpeed));
    s(kCmdArpeggiator);
}

void sendBendRange(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.code = isOn(s.word(kIdPitchBendOn));
    s.param.on = isOn(s.word(kIdModWheelToVib));
    s.param.bend = s.unit(kIdPitchBendRange);
    s(kCmdBendRange);
}

void sendPolyphony(const GlobalSend& s, const GlobalRow&, int)
{
    s.param.count = voicesPerPart(s.programme.polyphony);
    s(kCmdVoicesPerPart);
}

void sendMasterTune(const GlobalSend& s, const GlobalRow&, int)
{
    s.tuneChanged = 1;
    s.param.pitchFactor = ParamToFineTune(unitValue(s.programme.masterTune));
    s(kCmdTuning);
}

void sendPartTune(const GlobalSend& s, const GlobalRow& row, int id)
{
    s.tuneChanged = 1;
    s.param.part = id - row.firstId;
    s.param.pitchFactor = driftDepth(s.programme.partTune[id - row.firstId]);
    s(kCmdDrift);
}

// Detune and transpose of a part go to the engine together.
void sendPartTuning(const GlobalSend& s, const GlobalRow& row, int id)
{
    const int part = id - row.firstId;
    s.param.part = part;
    s.param.pitchFactor = ParamToFineTune(s.unit(kIdPartDetune + part));
    s.param.semitones = ParamToTransposeMulti(s.unit(kIdPartTranspose + part));
    s(kCmdOsc1Detune);
    s(kCmdOsc2Detune);
}

void sendPartZone(const GlobalSend& s, const GlobalRow& row, int id)
{
    s.param.part = id - row.firstId;
    // The engine reads any zone of 4 or more as "no zone" and a negative one as zone 0.
    s.param.zone = truncateToRange(s.word(id), 0, kNumZones);
    s(kCmdZonePart);
}

constexpr GlobalRow kGlobalRows[] = {
    {kIdVibSpeed, 1, sendVibrato},
    {kIdVibWave, 1, sendVibrato},
    {kIdVibToVco, 3, sendModulationDepths},
    {kIdAfterSubToVco, 2, sendModulationDepths},
    {kIdAfterSubSpeed, 1, sendValue, kCmdGlobalLfoDepth, &ParamOrvan::valueA, inverted},
    {kIdRingAttack, 5, sendRing},
    {kIdRingModOn, 1, sendRing},
    {kIdBrilliance, 2, sendFilterOffsets},
    {kIdAfterPitch, 1, sendHostGlide},
    {kIdPortamentoTime, 1, sendHostGlide},
    {kIdGlissando, 1, sendGlissando},
    {kIdKbdLowBrilliance, 4, sendKeyTracking},
    {kIdGeneralLevel, 1, sendValue, kCmdMasterVolume, &ParamOrvan::level, ParamToVolGen},
    {kIdChorusSpeed, 2, sendChorus},
    {kIdChorusOn, 2, sendChorus},
    {kIdDelayTime, 3, sendDelay},
    {kIdDelayOn, 2, sendDelay},
    {kIdPartPan, kNumParts, sendValue, kCmdPan, &ParamOrvan::pan, same},
    {kIdPartLevel, kNumParts, sendValue, kCmdVolume, &ParamOrvan::level, ParamTodBVolMulti},
    {kIdPartDetune, kNumParts, sendPartTuning},
    {kIdPitchBend, 1, sendValue, kCmdPitchBend, &ParamOrvan::bend, bipolar},
    {kIdModWheel, 1, sendValue, kCmdModWheel, &ParamOrvan::controller, same},
    {kIdExpression, 1, sendValue, kCmdExpression, &ParamOrvan::controller, same},
    {kIdPartZone, kNumParts, sendPartZone},
    {kIdPartPortamento, kNumParts, sendPartSwitch, kCmdPortamentoFlag},
    {kIdPartRing, kNumParts, sendPartSwitch, kCmdRingFlag},
    {kIdPartEffects, kNumParts, sendPartSwitch, kCmdEffectsFlag},
    {kIdSustainPedal, 4, sendPedals},  // sustain and portamento pedals, sustain time and mode
    {kIdExpressionPedal, 2, sendPedals},
    {kIdPartTranspose, kNumParts, sendPartTuning},
    {kIdArpMode, 7, sendArpeggiator},
    {kIdPitchBendRange, 2, sendBendRange},
    {kIdModWheelToVib, 1, sendBendRange},
    {kIdPolyphony, 1, sendPolyphony},
    {kIdPartTune, kNumParts, sendPartTune},
    {kIdMasterTune, 1, sendMasterTune},
};

template <class Row, std::size_t N>
const Row* rowOf(const Row (&rows)[N], int id)
{
    for (const Row& row : rows)
        if (id >= row.firstId && id < row.firstId + row.count)
            return &row;
    return nullptr;
}

}  // namespace

void Orvana::resendParameter(int id)
{
    setParameter(id, getParameter(id));
}

// The ids the table above cannot say change the instance's own state: the
// part lists, the cord routes, the part mode and the preset selection.
void Orvana::applyGlobalParameter(int id)
{
    ParamProgramme* programme = engineProgramme();
    if (programme == nullptr || mEngine == nullptr)
        return;
    if (const GlobalRow* row = rowOf(kGlobalRows, id)) {
        row->send(GlobalSend{*programme, mParam, *mEngine, mTempo, mTuneChanged}, *row, id);
        return;
    }
    struct OwnRow {
        int firstId;
        int count;
        void (*apply)(Orvana&, int id);
    };
    static constexpr OwnRow kOwnRows[] = {
        {kIdPartLink, kNumParts,
         [](Orvana& o, int) {
             o.rebuildPatchLists();
             if (!o.mWholeProgramme)
                 o.setSinglePatch();
         }},
        {kIdZone, kNumZones * kZoneWords, [](Orvana& o, int id) { o.applyKeyboardZone((id - kIdZone) / kZoneWords); }},
        {kIdCordsEnabled, 1, [](Orvana& o, int) { o.applyCordsEnabled(); }},
        {kIdMultiMode, 1, [](Orvana& o, int) { o.applyPartMode(); }},
        {kIdSelectBank, 3, [](Orvana& o, int id) { o.applyPresetSelection(id); }},
    };
    if (const OwnRow* row = rowOf(kOwnRows, id))
        row->apply(*this, id);
}

void Orvana::rebuildPatchLists()
{
    const ParamProgramme* programme = engineProgramme();
    if (programme == nullptr)
        return;
    for (int s = 0; s < kNumVoiceSlots; ++s) {
        mPatchListLength[s] = 0;
        for (int64_t& entry : mPatchList[s])
            entry = -1;
    }
    for (int part = 0; part < kNumParts; ++part) {
        // Above 7 counts as 7; a negative link leaves the part out of every list.
        const int64_t slot = truncateToRange(*paramWord(*programme, kIdPartLink + part), -1, kNumVoiceSlots - 1);
        if (slot < 0)
            continue;
        mPatchList[slot][mPatchListLength[slot]] = part;
        ++mPatchListLength[slot];
    }
}

// Keyboard zone z: channel (16 = every channel), key range, allocation mode
// and arpeggiator switch.
void Orvana::applyKeyboardZone(int zone)
{
    const ParamProgramme* programme = engineProgramme();
    if (programme == nullptr || zone < 0 || zone >= kNumZones)
        return;
    auto word = [&](int w) { return *paramWord(*programme, kIdZone + kZoneWords * zone + w); };
    mParam.zone = zone;
    mParam.zoneChannel = truncateToRange(word(kZoneChannel), 0, 16);
    mParam.lowKey = truncateToRange(word(kZoneLowNote), 0, 127);
    mParam.highKey = truncateToRange(word(kZoneHighNote), 0, 127);
    mParam.code = isOn(word(kZoneArpeggiator));
    mParam.zoneMode = zoneMode(word(kZoneMode));
    mEngine->Parametrage(&mParam, kCmdZone);
}

// Cords on: every cord of every slot is wired again from its stored routes.
// Cords off: every part's cord routes are freed on both sides, whatever they
// were wired to.
void Orvana::applyCordsEnabled()
{
    const ParamProgramme* programme = engineProgramme();
    if (programme == nullptr)
        return;
    if (isOn(*paramWord(*programme, kIdCordsEnabled)) != 0) {
        for (int slot = 0; slot < kNumVoiceSlots; ++slot)
            for (int k = 0; k < kNumModulsWithIds; ++k) {
                resendParameter(internalSlotId(slot, kIntCordOutput + 2 * k));
                resendParameter(internalSlotId(slot, kIntCordInput + 2 * k));
            }
        return;
    }
    for (int part = 0; part < kNumParts; ++part)
        for (int k = 0; k < kNumModulsWithIds; ++k) {
            mEngine->LibereConnectionEntree(mCordDestination[part][k], kFirstCordSource + k, part);
            mCordDestination[part][k] = -1;
            mEngine->LibereConnectionEntree(kFirstCordInput + k, mCordSource[part][k], part);
            mCordSource[part][k] = -1;
        }
}

// Word 1278: 0 = multi mode, every part plays its own linked slot; n = 1..8 =
// single mode, all eight parts play slot n - 1 as one instrument.
void Orvana::applyPartMode()
{
    if (engineProgramme() == nullptr)
        return;
    const bool single = partModeBeforeSlots();
    setSinglePatch();
    if (single) {
        partModeAfterSlots();
        setSinglePatch();
    }
}

bool Orvana::partModeBeforeSlots()
{
    const ParamProgramme* programme = engineProgramme();
    if (programme == nullptr)
        return false;
    const float mode = *paramWord(*programme, kIdMultiMode);
    // A value that names no slot (a fraction below 1, 9 and up, negative, NaN)
    // comes from a damaged chunk or file: play it as multi mode rather than
    // index outside the part lists.
    const int64_t slot = truncateToRange(mode, 0, kNumVoiceSlots + 1) - 1;
    const bool single = mode != 0.0f && slot >= 0 && slot < kNumVoiceSlots;

    if (!single) {
        mParam.count = voicesPerPart(programme->polyphony);
        mEngine->Parametrage(&mParam, kCmdVoicesPerPart);
        // Part links first, so that each part plays its own slot again before
        // its pan, level and tuning arrive.
        for (int id = kIdPartLink; id < kIdPartLink + kNumParts; ++id)
            resendParameter(id);
        for (int id = kIdPartPan; id < kIdPartDetune + kNumParts; ++id)
            resendParameter(id);
        for (int id = kIdPartTranspose; id < kIdPartTranspose + kNumParts; ++id)
            resendParameter(id);
        for (int id = kIdPartZone; id < kIdPartZone + kNumParts; ++id)
            resendParameter(id);
        for (int id = kIdZone; id < kIdZone + kZoneWords; ++id)
            resendParameter(id);
        for (int id = kIdPartPortamento; id < kIdPartPortamento + kNumParts; ++id)
            resendParameter(id);
        for (int id = kIdPartEffects; id < kIdPartEffects + kNumParts; ++id)
            resendParameter(id);
        for (int id = kIdPartRing; id < kIdPartRing + kNumParts; ++id)
            resendParameter(id);
        return false;
    }

    auto command = [this](OrvanCommand c) { mEngine->Parametrage(&mParam, c); };
    mParam.count = 1;
    command(kCmdVoicesPerPart);

    for (int s = 0; s < kNumVoiceSlots; ++s) {
        mPatchListLength[s] = 0;
        for (int64_t& entry : mPatchList[s])
            entry = -1;
    }
    mPatchListLength[slot] = kNumParts;
    for (int part = 0; part < kNumParts; ++part)
        mPatchList[slot][part] = part;
    return true;
}

// Single mode: every part centred at full level, untuned, in zone 0 over the
// whole keyboard, with its portamento, effects and ring on.
void Orvana::partModeAfterSlots()
{
    auto command = [this](OrvanCommand c) { mEngine->Parametrage(&mParam, c); };

    for (int part = 0; part < kNumParts; ++part) {
        mParam.part = part;
        mParam.pan = 0.5f;
        command(kCmdPan);
    }
    for (int part = 0; part < kNumParts; ++part) {
        mParam.part = part;
        mParam.level = ParamTodBVolMulti(1.0f);
        command(kCmdVolume);
    }
    for (int part = 0; part < kNumParts; ++part) {
        mParam.part = part;
        mParam.pitchFactor = ParamToFineTune(0.5f);
        mParam.semitones = 0;
        command(kCmdOsc1Detune);
        command(kCmdOsc2Detune);
    }
    for (int part = 0; part < kNumParts; ++part) {
        mParam.zone = 0;
        mParam.part = part;
        command(kCmdZonePart);
    }
    mParam.zone = 0;
    mParam.zoneChannel = 16;
    mParam.lowKey = 0;
    mParam.highKey = 127;
    mParam.zoneMode = 0;
    mParam.code = 1;
    command(kCmdZone);
    for (OrvanCommand c : {kCmdPortamentoFlag, kCmdEffectsFlag, kCmdRingFlag})
        for (int part = 0; part < kNumParts; ++part) {
            mParam.code = 1;
            mParam.part = part;
            command(c);
        }
}

// Ids 2093..2095: bank, sub-bank and preset as a fraction of their level's
// count. A bank change re-reads the sub-bank count, a sub-bank change the
// preset count. Only a pending MIDI program change loads the preset.
//
// The lookups and the load hold the tree, which is shared with every other
// instance and the user interface: one try, and when it is busy the stored
// words and the load request stay for the next block to try again.
void Orvana::applyPresetSelection(int id)
{
    const ParamProgramme* programme = engineProgramme();
    if (programme == nullptr || ptree == nullptr)
        return;
    if (!ptree->TryLock()) {
        mPendingSelection = mPendingSelection == 0 ? id : std::min(mPendingSelection, id);
        return;
    }
    // The words as they are now, not as the engine view took them: whoever
    // moves the selection (the preset loader, the editor) moves the words and
    // the indices together under the tree, which is held here.
    const float* words = getCurrentProgramme()->selection;
    if (id == kIdSelectBank) {
        mSelBank = PresetSelection::selectionIndex(mNbBank, loadWord(words[0]));
        mNbSubBank = ptree->GetNbrBanque(static_cast<int>(mSelBank));
    }
    if (id == kIdSelectBank || id == kIdSelectSubBank) {
        mSelSubBank = PresetSelection::selectionIndex(mNbSubBank, loadWord(words[1]));
        mNbPreset = ptree->GetNbrInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank));
    }
    mSelPreset = PresetSelection::selectionIndex(mNbPreset, loadWord(words[2]));

    // A level without presets has nothing to load: the change moves the
    // selection and keeps the sound and the notes that are playing.
    if (mLoadRequest != 0 && mNbPreset > 0) {
        mLoadRequest = 0;
        // Read on the preset loader's thread: this runs on the audio thread.
        requestSelection(MidiPresetLoader::reload, 0, 0);
    }
    ptree->Unlock();
}
