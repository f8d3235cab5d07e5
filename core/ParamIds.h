#pragma once
#include "core/ParamProgramme.h"

// The parameter id space shared by the host, the editor, the browser, the text
// preset keys and the MIDI control maps:
//   0..495      host-visible voice-slot values, slot = id / 62, position p = id % 62
//   496..548    host-visible globals
//   1000..1351  internal voice-slot switches, choices and cord routes,
//               slot = (id - 1000) / 44, position q = (id - 1000) % 44
//   2000..2108  internal globals (2060 has no word)
//   2109 and up editor-only ids, no word

constexpr int kSlotHostParams = 62;
constexpr int kFirstGlobalHostId = 496;
constexpr int kLastHostId = 548;
constexpr int kNumHostParams = 549;
constexpr int kFirstSlotInternalId = 1000;
constexpr int kSlotInternalParams = 44;
constexpr int kLastSlotInternalId = 1351;
constexpr int kFirstGlobalInternalId = 2000;
constexpr int kLastGlobalInternalId = 2108;

// Host-visible position p within a voice slot (id = 62 * slot + p). Channel II
// positions are the channel I ones plus kHostChannel2.
enum HostSlotParam {
    kHostLfoSpeed = 0,
    kHostLfoPwmDepth = 1,
    kHostWidth = 2,
    kHostNoise = 3,
    kHostHpCutoff = 4,
    kHostHpResonance = 5,
    kHostLpCutoff = 6,
    kHostLpResonance = 7,
    kHostVcfLevel = 8,
    kHostSineLevel = 9,
    kHostVcfInitialLevel = 10,
    kHostVcfAttackLevel = 11,
    kHostVcfAttack = 12,
    kHostVcfDecay = 13,
    kHostVcfRelease = 14,
    kHostVcaAttack = 15,
    kHostVcaDecay = 16,
    kHostVcaSustain = 17,
    kHostVcaRelease = 18,
    kHostVcaLevel = 19,
    kHostInitialBrilliance = 20,
    kHostInitialLevel = 21,
    kHostAfterBrilliance = 22,
    kHostAfterLevel = 23,
    kHostChannel2 = 24,  // offset of channel II positions (24..47)
    kHostDetune = 48,
    kHostMix = 49,
    kHostAccord1 = 50,
    kHostAccord2 = 51,
    kHostCordAmount = 52,  // cord k amount at 52 + k, k = 0..9
};

// Internal position q within a voice slot (id = 1000 + 44 * slot + q). Channel
// II positions are the channel I ones plus kIntChannel2.
enum InternalSlotParam {
    kIntSawTriangle = 0,
    kIntSquare = 1,
    kIntKeyTracking = 2,
    kIntSineOn = 3,
    kIntHpOn = 4,
    kIntLpOn = 5,
    kIntFilterType = 6,
    kIntLfoWave = 7,
    kIntLfoTrigger = 8,
    kIntLfoSync = 9,
    kIntChannel2 = 10,  // offset of channel II positions (10..19)
    kIntRange1 = 20,
    kIntRange2 = 21,
    kIntDerivedOsc = 22,
    kIntSynchro = 23,
    kIntCordOutput = 24,  // cord k output selector at 24 + 2k
    kIntCordInput = 25,   // cord k input selector at 25 + 2k
};

// Global ids. The "part" ids are the first of eight (part 1..8 = id + 0..7).
enum GlobalParamId {
    kIdVibSpeed = 496,
    kIdVibToVco = 497,
    kIdVibToVcf = 498,
    kIdVibToVca = 499,
    kIdRingAttack = 500,
    kIdRingDecay = 501,
    kIdRingDepth = 502,
    kIdRingSpeed = 503,
    kIdRingModulation = 504,
    kIdBrilliance = 505,
    kIdResonance = 506,
    kIdAfterPitch = 507,
    kIdAfterSubSpeed = 508,
    kIdAfterSubToVco = 509,
    kIdAfterSubToVcf = 510,
    kIdKbdLowBrilliance = 511,
    kIdKbdHighBrilliance = 512,
    kIdKbdLowLevel = 513,
    kIdKbdHighLevel = 514,
    kIdGeneralLevel = 515,
    kIdPortamentoTime = 516,
    kIdChorusSpeed = 517,
    kIdChorusDepth = 518,
    kIdDelayTime = 519,
    kIdDelayFeedback = 520,
    kIdDelayWet = 521,
    kIdPartPan = 522,
    kIdPartLevel = 530,
    kIdPartDetune = 538,
    kIdPitchBend = 546,
    kIdModWheel = 547,
    kIdExpression = 548,

    kIdPartLink = 2000,  // slot number 0..7 played by the part
    kIdPartZone = 2008,  // keyboard zone 0..3 of the part
    kIdPartPortamento = 2016,
    kIdPartRing = 2024,
    kIdPartEffects = 2032,
    kIdVibWave = 2040,
    kIdChorusOn = 2041,
    kIdChorusTremolo = 2042,
    kIdDelayOn = 2043,
    kIdDelaySync = 2044,
    kIdSustainPedal = 2045,
    kIdPortamentoPedal = 2046,
    kIdSustainTime = 2047,
    kIdSustainMode = 2048,
    kIdGlissando = 2049,
    kIdExpressionPedal = 2050,
    kIdWahPedal = 2051,
    kIdPartTranspose = 2052,
    kIdStartCounter = 2060,  // no word: names the start counter in preset files
    kIdZone = 2061,          // zone z word w at 2061 + 5z + w (ZoneWord)
    kIdArpMode = 2081,
    kIdArpSpeed = 2082,
    kIdArpSync = 2083,
    kIdArpHold = 2084,
    kIdArpOctave = 2085,
    kIdArpPlay = 2086,
    kIdArpRepeat = 2087,
    kIdCordsEnabled = 2088,
    kIdMultiMode = 2089,  // 0 = multi, 1..8 = single mode on slot value - 1
    kIdPitchBendRange = 2090,
    kIdPitchBendOn = 2091,
    kIdModWheelToVib = 2092,
    kIdSelectBank = 2093,
    kIdSelectSubBank = 2094,
    kIdSelectPreset = 2095,
    kIdPolyphony = 2096,
    kIdPartTune = 2097,
    kIdMasterTune = 2105,
    kIdRingModOn = 2106,
    kIdPopupOver = 2107,
    kIdPopupClic = 2108,

    // Editor-only ids, no word.
    kIdSoundMapOpen = 2144,  // the toolbar's sound map button
    kIdLearnMin = 2145,      // the MIDI assignment window's Min and Max sliders
    kIdLearnMax = 2146,
};

constexpr int kNumZones = 4;
enum ZoneWord {
    kZoneChannel = 0,
    kZoneLowNote = 1,
    kZoneHighNote = 2,
    kZoneMode = 3,
    kZoneArpeggiator = 4,
    kZoneWords = 5,
};

constexpr int hostSlotId(int slot, int position)
{
    return kSlotHostParams * slot + position;
}
constexpr int internalSlotId(int slot, int position)
{
    return kFirstSlotInternalId + kSlotInternalParams * slot + position;
}

// Slot word of a host position p (0..61) or an internal position q (0..43);
// -1 outside.
int slotWordOfHostPosition(int p);
int slotWordOfInternalPosition(int q);

// The one mapping from parameter id to programme word: the programme word
// number the id reads and writes, or -1 for ids without a word (negative,
// 549..999, 1352..1999, 2060, 2109 and up).
int programmeWordOfId(int id);

// The word of a programme that the id names, or null. getParameter,
// setParameterEx, the chunk and the text presets all go through this.
float* paramWord(ParamProgramme& programme, int id);
const float* paramWord(const ParamProgramme& programme, int id);

// The stored value, unchanged; 0 for ids without a word.
float readParam(const ParamProgramme& programme, int id);
// Stores the value unchanged into the id's word; false (and nothing stored)
// for ids without a word.
bool storeParam(ParamProgramme& programme, int id, float value);
