#include <algorithm>
#include <cmath>

#include "core/Orvana.h"
#include "core/ParamChoices.h"
#include "core/ParamCurves.h"
#include "core/ParamIds.h"
#include "presets/PresetTree.h"

// The engine side of the global ids. Each handler reads the stored words it
// needs from the current programme (not the value that came in), so ids that
// share a handler send their whole group again. Stored words are unchecked:
// normalised ones are read through unitValue, plain numbers through wordToInt.

namespace {

constexpr int kNumParts = 8;

// Programme words read by the global handlers.
enum : int {
    kWVibRate = 1231,
    kWVibToVco = 1232,
    kWVibToVcf = 1233,
    kWVibToVca = 1234,
    kWVibWave = 1235,
    kWRingAttack = 1236,
    kWRingDecay = 1237,
    kWRingDepth = 1238,
    kWRingSpeed = 1239,
    kWRingModulation = 1240,
    kWBrilliance = 1241,
    kWResonance = 1242,
    kWAfterPitch = 1243,
    kWAfterSubSpeed = 1244,
    kWAfterSubToVco = 1245,
    kWAfterSubToVcf = 1246,
    kWKeyboardTracking = 1247,   // four words
    kWGeneralLevel = 1251,
    kWPortamento = 1252,
    kWChorusSpeed = 1253,
    kWChorusDepth = 1254,
    kWChorusOn = 1255,
    kWChorusType = 1256,
    kWDelayTime = 1257,
    kWDelayFeedback = 1258,
    kWDelayWet = 1259,
    kWDelayOn = 1260,
    kWDelaySync = 1261,
    kWSustainPedal = 1262,
    kWPortamentoPedal = 1263,
    kWSustainTime = 1264,
    kWModWheelToVib = 1265,
    kWSustainMode = 1266,
    kWGlissando = 1267,
    kWExpressionPedal = 1268,
    kWWahPedal = 1269,
    kWArpMode = 1270,
    kWArpSpeed = 1271,
    kWArpSync = 1272,
    kWArpHold = 1273,
    kWArpOctave = 1274,
    kWArpPlay = 1275,
    kWArpRepeat = 1276,
    kWCordsEnabled = 1277,
    kWPartMode = 1278,
    kWBendRange = 1279,
    kWBendOn = 1280,
    kWPartLink = 1136,
    kWPartZone = 1144,
    kWPartPortamento = 1152,
    kWPartRing = 1160,
    kWPartEffects = 1168,
    kWPartPan = 1176,
    kWPartLevel = 1184,
    kWPartFine = 1192,
    kWPartTranspose = 1200,
    kWPitchBend = 1208,
    kWModWheel = 1209,
    kWExpression = 1210,
    kWZones = 1211,
    kWSelection = 1291,
};



// A stored word taken as an integer: truncated toward zero, held inside
// lo..hi first so that no float reaches a conversion it cannot survive.
// Stored words come unchecked from chunks, preset files and control maps; NaN
// reads as 0, as in the value curves.
int64_t wordToInt(float word, int64_t lo, int64_t hi)
{
    if (std::isnan(word))
        word = 0.0f;
    if (word <= static_cast<float>(lo))
        return lo;
    if (word >= static_cast<float>(hi))
        return hi;
    return static_cast<int64_t>(word);
}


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
    return wordToInt(std::isnan(w) ? 1.0f : 1.0f + w, 0, 4);
}

// Nearest index into a level of count entries, held inside it; an empty level
// gives 0. Unlike the loader's index setters this never wraps around.
int64_t selectionIndex(int64_t count, float ratio)
{
    const float x = static_cast<float>(count) * ratio + 0.5f;
    int64_t index;
    if (std::isnan(x))
        index = 0;
    else if (x >= static_cast<float>(count))
        index = count - 1;
    else
        index = x > 0.0f ? static_cast<int64_t>(x) : 0;
    return index < 0 ? 0 : index;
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
    auto word = [programme](int n) { return *programme->floatWord(n); };
    auto unit = [programme](int n) { return unitValue(*programme->floatWord(n)); };
    auto command = [this](int number) { mEngine->Parametrage(&mParam, number); };

    const auto vibrato = [&] {
        mParam.wave = lfoWave(unit(kWVibWave));
        mParam.rate = ParamToFreqVib(1.0f - unit(kWVibRate));
        command(57);
    };
    const auto ring = [&] {
        mParam.on = isOn(programme->ringModOn);
        mParam.rate = ParamToFreqRing(1.0f - unit(kWRingSpeed));
        mParam.valueA = 1.0f - unit(kWRingModulation);
        mParam.attack = ParamToMilliSecAttRing(1.0f - unit(kWRingAttack));
        mParam.decay = ParamToMilliSecDecRing(1.0f - unit(kWRingDecay));
        mParam.level2 = 1.0f - unit(kWRingDepth);
        command(65);
    };
    // The glide command: the after-touch pitch depth gets a factor 1.5 on
    // the host-visible path only.
    const auto glide = [&](float pitchScale) {
        mParam.on = isOn(word(kWGlissando));
        mParam.portamento = ParamToMilliSecPort(unit(kWPortamento));
        mParam.valueA = (1.0f - unit(kWAfterPitch)) * pitchScale;
        command(52);
    };
    const auto chorus = [&] {
        mParam.on = isOn(word(kWChorusOn));
        mParam.wave = unit(kWChorusType) < 0.5f ? 1 : 0;
        mParam.rate = ParamToLowFreq(unit(kWChorusSpeed));
        mParam.valueA = unit(kWChorusDepth);
        command(80);
    };
    const auto delay = [&] {
        mParam.on = isOn(word(kWDelayOn));
        mParam.sync = isOn(word(kWDelaySync));
        if (mParam.sync != 0) {
            mParam.division = ParamToSyncArp(unit(kWDelayTime));
            mParam.tempo = static_cast<float>(mTempo);
        } else {
            mParam.tempo = 120.0f;
            mParam.division = 1;
        }
        mParam.period = ParamToMilliSecDelaiSte(unit(kWDelayTime));
        mParam.level = unit(kWDelayFeedback);
        mParam.valueA = unit(kWDelayWet);
        command(97);
    };
    const auto partTuning = [&](int part) {
        mParam.part = part;
        mParam.pitchFactor = ParamToFineTune(unit(kWPartFine + part));
        mParam.semitones = ParamToTransposeMulti(unit(kWPartTranspose + part));
        command(19);
        command(20);
    };
    const auto partSwitch = [&](int firstWord, int part, int number) {
        mParam.part = part;
        mParam.code = isOn(word(firstWord + part));
        command(number);
    };
    const auto pedals = [&] {
        mParam.code = isOn(word(kWPortamentoPedal));
        mParam.on = isOn(word(kWSustainPedal));
        mParam.mode = isOn(word(kWSustainMode));
        mParam.release = ParamToMilliSecSustain(unit(kWSustainTime));
        command(99);
        mParam.code = isOn(word(kWExpressionPedal));
        mParam.mode = isOn(word(kWWahPedal));
        command(101);
    };
    const auto arpeggiator = [&] {
        mParam.arpeggiatorOn = isOn(word(kWArpPlay));
        mParam.hold = isOn(word(kWArpHold)) != 0 ? 2 : 0;
        mParam.mode = arpeggiatorMode(unit(kWArpMode));
        mParam.repeats = quarterSteps(unit(kWArpRepeat));
        mParam.octaves = quarterSteps(unit(kWArpOctave));
        if (isOn(word(kWArpSync)) != 0) {
            mParam.division = ParamToSyncArp(1.0f - unit(kWArpSpeed));
            mParam.tempo = static_cast<float>(mTempo);
            mParam.sync = 1;
        } else {
            mParam.tempo = 120.0f;
            mParam.sync = 0;
            mParam.division = 1;
        }
        mParam.period = ParamToMilliSecDelaiSte(1.0f - unit(kWArpSpeed));
        command(96);
    };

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
        mParam.valueA = ParamToVibAmount(1.0f - unit(kWVibToVco));
        mParam.valueB = ParamToVibAmount(1.0f - unit(kWAfterSubToVco));
        command(23);
        command(24);
        mParam.valueA = 1.0f - unit(kWVibToVcf);
        mParam.valueB = 1.0f - unit(kWAfterSubToVcf);
        command(37);
        command(38);
        command(35);
        command(36);
        // The amplifiers' vibrato depth is amplifier-wide: one part's command sets it.
        mParam.valueA = 1.0f - unit(kWVibToVca);
        command(41);
        command(48);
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
        mParam.valueA = 0.5f * ParamToBrillance(unit(kWBrilliance));
        mParam.valueB = ParamToBrillance(unit(kWResonance));
        command(66);
        return;
    case kIdAfterPitch:
    case kIdPortamentoTime:
        glide(1.5f);
        return;
    case kIdGlissando:
        glide(1.0f);
        return;
    case kIdAfterSubSpeed:
        mParam.valueA = 1.0f - unit(kWAfterSubSpeed);
        command(64);
        return;
    case kIdKbdLowBrilliance:
    case kIdKbdHighBrilliance:
    case kIdKbdLowLevel:
    case kIdKbdHighLevel:
        mParam.valueA = unit(kWKeyboardTracking);
        mParam.valueB = unit(kWKeyboardTracking + 1);
        mParam.valueC = unit(kWKeyboardTracking + 2);
        mParam.valueD = unit(kWKeyboardTracking + 3);
        command(56);
        return;
    case kIdGeneralLevel:
        mParam.level = ParamToVolGen(unit(kWGeneralLevel));
        command(70);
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
    case kIdPitchBend:
        mParam.bend = 2.0f * unit(kWPitchBend) - 1.0f;
        command(86);
        return;
    case kIdModWheel:
        mParam.controller = unit(kWModWheel);
        command(85);
        return;
    case kIdExpression:
        mParam.controller = unit(kWExpression);
        command(100);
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
        mParam.code = isOn(word(kWBendOn));
        mParam.on = isOn(word(kWModWheelToVib));
        mParam.bend = unit(kWBendRange);
        command(103);
        return;
    case kIdPolyphony:
        mParam.count = voicesPerPart(programme->polyphony);
        command(104);
        return;
    case kIdMasterTune:
        mTuneChanged = 1;
        mParam.pitchFactor = ParamToFineTune(unitValue(programme->masterTune));
        command(113);
        return;
    default:
        break;
    }

    if (isSelectionId(id)) {
        applyPresetSelection(id);
    } else if (id >= kIdPartPan && id < kIdPartPan + kNumParts) {
        mParam.part = id - kIdPartPan;
        mParam.pan = unit(kWPartPan + (id - kIdPartPan));
        command(67);
    } else if (id >= kIdPartLevel && id < kIdPartLevel + kNumParts) {
        mParam.part = id - kIdPartLevel;
        mParam.level = ParamTodBVolMulti(unit(kWPartLevel + (id - kIdPartLevel)));
        command(68);
    } else if (id >= kIdPartDetune && id < kIdPartDetune + kNumParts) {
        partTuning(id - kIdPartDetune);
    } else if (id >= kIdPartTranspose && id < kIdPartTranspose + kNumParts) {
        partTuning(id - kIdPartTranspose);
    } else if (id >= kIdPartLink && id < kIdPartLink + kNumParts) {
        rebuildPatchLists();
        setSinglePatch();
    } else if (id >= kIdPartZone && id < kIdPartZone + kNumParts) {
        const int part = id - kIdPartZone;
        mParam.part = part;
        // The engine reads any zone of 4 or more as "no zone" and a negative one as zone 0.
        mParam.zone = wordToInt(word(kWPartZone + part), 0, kNumZones);
        command(83);
    } else if (id >= kIdPartPortamento && id < kIdPartPortamento + kNumParts) {
        partSwitch(kWPartPortamento, id - kIdPartPortamento, 71);
    } else if (id >= kIdPartRing && id < kIdPartRing + kNumParts) {
        partSwitch(kWPartRing, id - kIdPartRing, 72);
    } else if (id >= kIdPartEffects && id < kIdPartEffects + kNumParts) {
        partSwitch(kWPartEffects, id - kIdPartEffects, 73);
    } else if (id >= kIdZone && id < kIdZone + kNumZones * kZoneWords) {
        applyKeyboardZone((id - kIdZone) / kZoneWords);
    } else if (id >= kIdPartTune && id < kIdPartTune + kNumParts) {
        mTuneChanged = 1;
        mParam.part = id - kIdPartTune;
        mParam.pitchFactor = driftDepth(programme->partTune[id - kIdPartTune]);
        command(114);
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
        const int64_t slot = wordToInt(*programme->floatWord(kWPartLink + part), -1, kNumVoiceSlots - 1);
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
    const float* w = programme->floatWord(kWZones + kZoneWords * zone);
    mParam.zone = zone;
    mParam.zoneChannel = wordToInt(w[kZoneChannel], 0, 16);
    mParam.lowKey = wordToInt(w[kZoneLowNote], 0, 127);
    mParam.highKey = wordToInt(w[kZoneHighNote], 0, 127);
    mParam.code = isOn(w[kZoneArpeggiator]);
    mParam.zoneMode = zoneMode(w[kZoneMode]);
    mEngine->Parametrage(&mParam, 82);
}

// Cords on: every cord of every slot is wired again from its stored routes.
// Cords off: every part's cord routes are freed on both sides, whatever they
// were wired to.
void Orvana::applyCordsEnabled()
{
    const ParamProgramme* programme = engineProgramme();
    if (programme == nullptr)
        return;
    if (isOn(*programme->floatWord(kWCordsEnabled)) != 0) {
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
    const ParamProgramme* programme = engineProgramme();
    if (programme == nullptr)
        return;
    const float mode = *programme->floatWord(kWPartMode);
    // A value that names no slot (a fraction below 1, 9 and up, negative, NaN)
    // comes from a damaged chunk or file: play it as multi mode rather than
    // index outside the part lists.
    const int64_t slot = wordToInt(mode, 0, kNumVoiceSlots + 1) - 1;
    const bool single = mode != 0.0f && slot >= 0 && slot < kNumVoiceSlots;

    if (!single) {
        mParam.count = voicesPerPart(programme->polyphony);
        mEngine->Parametrage(&mParam, 104);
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
        setSinglePatch();
        return;
    }

    auto command = [this](int number) { mEngine->Parametrage(&mParam, number); };
    mParam.count = 1;
    command(104);

    for (int s = 0; s < kNumVoiceSlots; ++s) {
        mPatchListLength[s] = 0;
        for (int64_t& entry : mPatchList[s])
            entry = -1;
    }
    mPatchListLength[slot] = kNumParts;
    for (int part = 0; part < kNumParts; ++part)
        mPatchList[slot][part] = part;
    setSinglePatch();

    for (int part = 0; part < kNumParts; ++part) {
        mParam.part = part;
        mParam.pan = 0.5f;
        command(67);
    }
    for (int part = 0; part < kNumParts; ++part) {
        mParam.part = part;
        mParam.level = ParamTodBVolMulti(1.0f);
        command(68);
    }
    for (int part = 0; part < kNumParts; ++part) {
        mParam.part = part;
        mParam.pitchFactor = ParamToFineTune(0.5f);
        mParam.semitones = 0;
        command(19);
        command(20);
    }
    for (int part = 0; part < kNumParts; ++part) {
        mParam.zone = 0;
        mParam.part = part;
        command(83);
    }
    mParam.zone = 0;
    mParam.zoneChannel = 16;
    mParam.lowKey = 0;
    mParam.highKey = 127;
    mParam.zoneMode = 0;
    mParam.code = 1;
    command(82);
    for (int number : {71, 73, 72})
        for (int part = 0; part < kNumParts; ++part) {
            mParam.code = 1;
            mParam.part = part;
            command(number);
        }
    setSinglePatch();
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
    if (id == kIdSelectBank) {
        mSelBank = selectionIndex(mNbBank, programme->selection[0]);
        mNbSubBank = ptree->GetNbrBanque(static_cast<int>(mSelBank));
    }
    if (id == kIdSelectBank || id == kIdSelectSubBank) {
        mSelSubBank = selectionIndex(mNbSubBank, programme->selection[1]);
        mNbPreset = ptree->GetNbrInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank));
    }
    mSelPreset = selectionIndex(mNbPreset, programme->selection[2]);

    // A level without presets has nothing to load: the change moves the
    // selection and keeps the sound and the notes that are playing.
    if (mLoadRequest != 0 && mNbPreset > 0) {
        mLoadRequest = 0;
        ReadModularParameter();
    }
    ptree->Unlock();
}
