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

bool isSelectionId(int id)
{
    return id >= kIdSelectBank && id <= kIdSelectPreset;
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

// Ids whose one word, converted, is one field of one command. A per-part id
// covers the eight parts, the part being id - firstId.
struct ValueRow {
    int firstId;
    int parts;  // 1, or kNumParts
    float ParamOrvan::*field;
    float (*convert)(float unit);
    OrvanCommand command;
};
constexpr ValueRow kValueRows[] = {
    {kIdAfterSubSpeed, 1, &ParamOrvan::valueA, inverted, kCmdGlobalLfoDepth},
    {kIdGeneralLevel, 1, &ParamOrvan::level, ParamToVolGen, kCmdMasterVolume},
    {kIdPartPan, kNumParts, &ParamOrvan::pan, same, kCmdPan},
    {kIdPartLevel, kNumParts, &ParamOrvan::level, ParamTodBVolMulti, kCmdVolume},
    {kIdPitchBend, 1, &ParamOrvan::bend, bipolar, kCmdPitchBend},
    {kIdModWheel, 1, &ParamOrvan::controller, same, kCmdModWheel},
    {kIdExpression, 1, &ParamOrvan::controller, same, kCmdExpression},
};

// Per-part switches: the word's on/off state is the command's code.
struct SwitchRow {
    int firstId;
    OrvanCommand command;
};
constexpr SwitchRow kPartSwitchRows[] = {
    {kIdPartPortamento, kCmdPortamentoFlag},
    {kIdPartRing, kCmdRingFlag},
    {kIdPartEffects, kCmdEffectsFlag},
};

}  // namespace

void Orvana::resendParameter(int id)
{
    setParameter(id, getParameter(id));
}

void Orvana::applyGlobalParameter(int id)
{
    ParamProgramme* programme = engineProgramme();
    if (programme == nullptr || mEngine == nullptr)
        return;
    auto word = [programme](int id) { return *paramWord(*programme, id); };
    auto unit = [programme](int id) { return unitValue(*paramWord(*programme, id)); };
    auto command = [this](OrvanCommand c) { mEngine->Parametrage(&mParam, c); };

    const auto vibrato = [&] {
        mParam.wave = lfoWave(unit(kIdVibWave));
        mParam.rate = ParamToFreqVib(1.0f - unit(kIdVibSpeed));
        command(kCmdGlobalLfo);
    };
    const auto ring = [&] {
        mParam.on = isOn(programme->ringModOn);
        mParam.rate = ParamToFreqRing(1.0f - unit(kIdRingSpeed));
        mParam.valueA = 1.0f - unit(kIdRingModulation);
        mParam.attack = ParamToMilliSecAttRing(1.0f - unit(kIdRingAttack));
        mParam.decay = ParamToMilliSecDecRing(1.0f - unit(kIdRingDecay));
        mParam.level2 = 1.0f - unit(kIdRingDepth);
        command(kCmdRingMod);
    };
    // The glide command: the after-touch pitch depth gets a factor 1.5 on
    // the host-visible path only.
    const auto glide = [&](float pitchScale) {
        mParam.on = isOn(word(kIdGlissando));
        mParam.portamento = ParamToMilliSecPort(unit(kIdPortamentoTime));
        mParam.valueA = (1.0f - unit(kIdAfterPitch)) * pitchScale;
        command(kCmdGlide);
    };
    const auto chorus = [&] {
        mParam.on = isOn(word(kIdChorusOn));
        mParam.wave = unit(kIdChorusTremolo) < 0.5f ? 1 : 0;
        mParam.rate = ParamToLowFreq(unit(kIdChorusSpeed));
        mParam.valueA = unit(kIdChorusDepth);
        command(kCmdChorus);
    };
    const auto delay = [&] {
        mParam.on = isOn(word(kIdDelayOn));
        mParam.sync = isOn(word(kIdDelaySync));
        if (mParam.sync != 0) {
            mParam.division = ParamToSyncArp(unit(kIdDelayTime));
            mParam.tempo = static_cast<float>(mTempo);
        } else {
            mParam.tempo = 120.0f;
            mParam.division = 1;
        }
        mParam.period = ParamToMilliSecDelaiSte(unit(kIdDelayTime));
        mParam.level = unit(kIdDelayFeedback);
        mParam.valueA = unit(kIdDelayWet);
        command(kCmdDelay);
    };
    const auto partTuning = [&](int part) {
        mParam.part = part;
        mParam.pitchFactor = ParamToFineTune(unit(kIdPartDetune + part));
        mParam.semitones = ParamToTransposeMulti(unit(kIdPartTranspose + part));
        command(kCmdOsc1Detune);
        command(kCmdOsc2Detune);
    };
    const auto pedals = [&] {
        mParam.code = isOn(word(kIdPortamentoPedal));
        mParam.on = isOn(word(kIdSustainPedal));
        mParam.mode = isOn(word(kIdSustainMode));
        mParam.release = ParamToMilliSecSustain(unit(kIdSustainTime));
        command(kCmdSustainSettings);
        mParam.code = isOn(word(kIdExpressionPedal));
        mParam.mode = isOn(word(kIdWahPedal));
        command(kCmdWah);
    };
    const auto arpeggiator = [&] {
        mParam.arpeggiatorOn = isOn(word(kIdArpPlay));
        mParam.hold = isOn(word(kIdArpHold)) != 0 ? 2 : 0;
        mParam.mode = arpeggiatorMode(unit(kIdArpMode));
        mParam.repeats = quarterSteps(unit(kIdArpRepeat));
        mParam.octaves = quarterSteps(unit(kIdArpOctave));
        if (isOn(word(kIdArpSync)) != 0) {
            mParam.division = ParamToSyncArp(1.0f - unit(kIdArpSpeed));
            mParam.tempo = static_cast<float>(mTempo);
            mParam.sync = 1;
        } else {
            mParam.tempo = 120.0f;
            mParam.sync = 0;
            mParam.division = 1;
        }
        mParam.period = ParamToMilliSecDelaiSte(1.0f - unit(kIdArpSpeed));
        command(kCmdArpeggiator);
    };

    for (const ValueRow& row : kValueRows)
        if (id >= row.firstId && id < row.firstId + row.parts) {
            if (row.parts > 1)
                mParam.part = id - row.firstId;
            mParam.*row.field = row.convert(unit(id));
            command(row.command);
            return;
        }
    for (const SwitchRow& row : kPartSwitchRows)
        if (id >= row.firstId && id < row.firstId + kNumParts) {
            mParam.part = id - row.firstId;
            mParam.code = isOn(word(id));
            command(row.command);
            return;
        }

    switch (id) {
    case kIdVibSpeed:
    case kIdVibWave:
        vibrato();
        return;
    case kIdVibToVco:
    case kIdVibToVcf:
    case kIdVibToVca:
    case kIdAfterSubToVco:
    case kIdAfterSubToVcf:
        mParam.valueA = ParamToVibAmount(1.0f - unit(kIdVibToVco));
        mParam.valueB = ParamToVibAmount(1.0f - unit(kIdAfterSubToVco));
        command(kCmdOsc1PitchDepth);
        command(kCmdOsc2PitchDepth);
        mParam.valueA = 1.0f - unit(kIdVibToVcf);
        mParam.valueB = 1.0f - unit(kIdAfterSubToVcf);
        command(kCmdLowPass1Lfo);
        command(kCmdLowPass2Lfo);
        command(kCmdHighPass1Lfo);
        command(kCmdHighPass2Lfo);
        // The amplifiers' vibrato depth is amplifier-wide: one part's command sets it.
        mParam.valueA = 1.0f - unit(kIdVibToVca);
        command(kCmdAmp1LfoDepth);
        command(kCmdAmp2LfoDepth);
        return;
    case kIdRingAttack:
    case kIdRingDecay:
    case kIdRingDepth:
    case kIdRingSpeed:
    case kIdRingModulation:
    case kIdRingModOn:
        ring();
        return;
    case kIdBrilliance:
    case kIdResonance:
        mParam.valueA = 0.5f * ParamToBrillance(unit(kIdBrilliance));
        mParam.valueB = ParamToBrillance(unit(kIdResonance));
        command(kCmdFilterOffsets);
        return;
    case kIdAfterPitch:
    case kIdPortamentoTime:
        glide(1.5f);
        return;
    case kIdGlissando:
        glide(1.0f);
        return;
    case kIdKbdLowBrilliance:
    case kIdKbdHighBrilliance:
    case kIdKbdLowLevel:
    case kIdKbdHighLevel:
        mParam.valueA = unit(kIdKbdLowBrilliance);
        mParam.valueB = unit(kIdKbdHighBrilliance);
        mParam.valueC = unit(kIdKbdLowLevel);
        mParam.valueD = unit(kIdKbdHighLevel);
        command(kCmdKeyTracking);
        return;
    case kIdChorusSpeed:
    case kIdChorusDepth:
    case kIdChorusOn:
    case kIdChorusTremolo:
        chorus();
        return;
    case kIdDelayTime:
    case kIdDelayFeedback:
    case kIdDelayWet:
    case kIdDelayOn:
    case kIdDelaySync:
        delay();
        return;
    case kIdSustainPedal:
    case kIdPortamentoPedal:
    case kIdSustainTime:
    case kIdSustainMode:
    case kIdExpressionPedal:
    case kIdWahPedal:
        pedals();
        return;
    case kIdArpMode:
    case kIdArpSpeed:
    case kIdArpSync:
    case kIdArpHold:
    case kIdArpOctave:
    case kIdArpPlay:
    case kIdArpRepeat:
        arpeggiator();
        return;
    case kIdCordsEnabled:
        applyCordsEnabled();
        return;
    case kIdMultiMode:
        applyPartMode();
        return;
    case kIdPitchBendRange:
    case kIdPitchBendOn:
    case kIdModWheelToVib:
        mParam.code = isOn(word(kIdPitchBendOn));
        mParam.on = isOn(word(kIdModWheelToVib));
        mParam.bend = unit(kIdPitchBendRange);
        command(kCmdBendRange);
        return;
    case kIdPolyphony:
        mParam.count = voicesPerPart(programme->polyphony);
        command(kCmdVoicesPerPart);
        return;
    case kIdMasterTune:
        mTuneChanged = 1;
        mParam.pitchFactor = ParamToFineTune(unitValue(programme->masterTune));
        command(kCmdTuning);
        return;
    default:
        break;
    }

    if (isSelectionId(id)) {
        applyPresetSelection(id);
    } else if (id >= kIdPartDetune && id < kIdPartDetune + kNumParts) {
        partTuning(id - kIdPartDetune);
    } else if (id >= kIdPartTranspose && id < kIdPartTranspose + kNumParts) {
        partTuning(id - kIdPartTranspose);
    } else if (id >= kIdPartLink && id < kIdPartLink + kNumParts) {
        rebuildPatchLists();
        if (!mWholeProgramme)
            setSinglePatch();
    } else if (id >= kIdPartZone && id < kIdPartZone + kNumParts) {
        const int part = id - kIdPartZone;
        mParam.part = part;
        // The engine reads any zone of 4 or more as "no zone" and a negative one as zone 0.
        mParam.zone = truncateToRange(word(id), 0, kNumZones);
        command(kCmdZonePart);
    } else if (id >= kIdZone && id < kIdZone + kNumZones * kZoneWords) {
        applyKeyboardZone((id - kIdZone) / kZoneWords);
    } else if (id >= kIdPartTune && id < kIdPartTune + kNumParts) {
        mTuneChanged = 1;
        mParam.part = id - kIdPartTune;
        mParam.pitchFactor = driftDepth(programme->partTune[id - kIdPartTune]);
        command(kCmdDrift);
    }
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
