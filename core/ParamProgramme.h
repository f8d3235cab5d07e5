#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The programme record: every value of one instance's sound and set-up in one
// flat block of 5396 bytes. It is also the host chunk and the unit the preset
// files fill, so its layout is fixed to the byte.
//
// "Programme word n" is the n-th 32-bit word of the record; "slot word n" is
// the n-th float of one ParamSem; in slot s, slot word n is programme word
// 142 * s + n.

constexpr int kNumVoiceSlots = 8;
constexpr int kChannelWords = 39;  // one synthesis channel block
constexpr int kSemWords = 142;     // one voice slot block
constexpr int kNumModuls = 20;     // patch cords per slot (0..9 have ids)
constexpr int kNumModulsWithIds = 10;
constexpr int kProgrammeWords = 1349;
constexpr int kProgrammeBytes = 5396;

// Position c inside a channel block (channel I: slot word c, channel II: 39 + c).
enum ChannelWord {
    kChRange = 0,
    kChWidth = 1,
    kChSineLevel = 2,
    kChNoise = 3,
    kChAccord = 4,
    kChHpCutoff = 5,
    kChHpResonance = 6,
    kChLpCutoff = 7,
    kChLpResonance = 8,
    kChVcfLevel = 9,
    kChVcaLevel = 10,
    kChInitialBrilliance = 11,
    kChInitialLevel = 12,
    kChAfterBrilliance = 13,
    kChAfterLevel = 14,
    kChLfoSpeed = 15,
    kChLfoPwmDepth = 16,
    kChLfoWave = 17,
    kChLfoTrigger = 18,
    kChLfoSync = 19,
    kChVcfAttack = 20,
    kChVcfDecay = 21,
    kChReserved22 = 22,
    kChVcfRelease = 23,
    kChVcfInitialLevel = 24,
    kChVcfAttackLevel = 25,
    kChVcaAttack = 26,
    kChVcaDecay = 27,
    kChVcaSustain = 28,
    kChVcaRelease = 29,
    kChReserved30 = 30,
    kChReserved31 = 31,
    kChSawTriangle = 32,
    kChSquare = 33,
    kChKeyTracking = 34,
    kChSineOn = 35,
    kChHpOn = 36,
    kChLpOn = 37,
    kChFilterType = 38,
};

// Slot words after the two channel blocks.
enum SemWord {
    kSemChannel2 = 39,    // first word of channel II
    kSemSynchro = 78,     // oscillator synchro
    kSemDerivedOsc = 79,  // derived-oscillator switch
    kSemDetune = 80,      // detune between oscillator 1 and 2
    kSemMix = 81,         // mix of the two lines
    kSemModuls = 82,      // cord k at 82 + 3k .. 84 + 3k
};

// One patch cord. The selectors hold plain numbers, not normalised values.
struct ParamModul {
    float output;  // destination selector 0..38, 38 = none
    float input;   // source selector 0..14, 13 and 14 = none
    float amount;  // normalised 0..1, 0.5 = no modulation
};

// One voice slot's sound.
struct ParamSem {
    float channel[2][kChannelWords];  // slot words 0..77
    float common[4];                  // slot words 78..81
    ParamModul modul[kNumModuls];     // slot words 82..141

    // Slot word n (0..141); null for any other n.
    float* word(int n);
    const float* word(int n) const;

    void setToDefault();
};

// Programme words of the blocks that have no field of their own.
enum ProgrammeWord {
    kWordGlobals = 1136,    // table of globals, links and switches: 1136..1280
    kWordReservedA = 1281,  // 1281..1290, no id
    kWordSelection = 1291,  // bank, sub-bank, preset as index / count
    kWordReservedB = 1294,  // 1294..1296, no id
    kWordUnused = 1297,
    kWordPolyphony = 1335,
    kWordMasterTune = 1336,
    kWordPartTune = 1337,  // 1337..1344
    kWordRingModOn = 1345,
    kWordPopupOver = 1346,
    kWordPopupClic = 1347,
    kWordControlMapId = 1348,
};

constexpr int kNumGlobalWords = 145;  // 1136..1280
constexpr int kPathNameBytes = 98;
constexpr int kProgrammeNameBytes = 50;

struct ParamProgramme {
    ParamSem sem[kNumVoiceSlots];    // words 0..1135
    float globals[kNumGlobalWords];  // words 1136..1280
    float reservedA[10];             // words 1281..1290
    float selection[3];              // words 1291..1293
    float reservedB[3];              // words 1294..1296
    float unused;                    // word 1297
    char pathName[kPathNameBytes];   // "bank/sub-bank/preset", zero-terminated
    char programmeName[kProgrammeNameBytes];
    float polyphony;            // word 1335
    float masterTune;           // word 1336
    float partTune[8];          // words 1337..1344
    float ringModOn;            // word 1345
    float popupOver;            // word 1346
    float popupClic;            // word 1347
    std::int32_t controlMapId;  // word 1348, the only integer word

    // Programme word n when it holds a float (0..1297, 1335..1347); null for
    // the name bytes, word 1348 and anything outside the record.
    float* floatWord(int n);
    const float* floatWord(int n) const;

    // The default sound: eight default slots and default globals. Leaves the
    // selection, the path name, the tune and pop-up words and the control-map
    // id as they were (those belong to the preferences and the host).
    void setToDefaultV1();
    // Nothing to normalise in this version of the layout.
    void normalizeV1() {}
};

// An instance's live record is shared: the host's and the editor's threads
// store and read values while the audio thread stores MIDI-driven ones. Every
// access to a shared record goes word by word through these (relaxed atomic,
// so no word is ever torn); a change of many words is made in a private copy
// and then stored whole.
float loadWord(const float& word);
void storeWord(float& word, float value);
void loadProgramme(const ParamProgramme& shared, ParamProgramme& copy);
// Words firstWord..lastWord only (a slot, a name): the other words keep what
// other threads stored meanwhile.
void storeProgramme(ParamProgramme& shared, const ParamProgramme& copy, int firstWord = 0,
                    int lastWord = kProgrammeWords - 1);

// First version of the layout; the only one so far.
using ParamProgrammeV1 = ParamProgramme;

static_assert(sizeof(ParamModul) == 12, "cord layout");
static_assert(sizeof(ParamSem) == kSemWords * 4, "slot layout");
static_assert(offsetof(ParamSem, common) == 78 * 4, "slot layout");
static_assert(offsetof(ParamSem, modul) == 82 * 4, "slot layout");
static_assert(sizeof(ParamProgramme) == kProgrammeBytes, "programme layout");
static_assert(offsetof(ParamProgramme, globals) == kWordGlobals * 4, "programme layout");
static_assert(offsetof(ParamProgramme, selection) == kWordSelection * 4, "programme layout");
static_assert(offsetof(ParamProgramme, unused) == kWordUnused * 4, "programme layout");
static_assert(offsetof(ParamProgramme, pathName) == 5192, "programme layout");
static_assert(offsetof(ParamProgramme, programmeName) == 5290, "programme layout");
static_assert(offsetof(ParamProgramme, polyphony) == kWordPolyphony * 4, "programme layout");
static_assert(offsetof(ParamProgramme, masterTune) == 5344, "programme layout");
static_assert(offsetof(ParamProgramme, partTune) == kWordPartTune * 4, "programme layout");
static_assert(offsetof(ParamProgramme, popupOver) == 5384, "programme layout");
static_assert(offsetof(ParamProgramme, popupClic) == 5388, "programme layout");
static_assert(offsetof(ParamProgramme, controlMapId) == 5392, "programme layout");
static_assert(std::is_trivially_copyable<ParamProgramme>::value, "copied as bytes");
static_assert(std::is_standard_layout<ParamProgramme>::value, "copied as bytes");

// Factory preselection tones: for channel I (0) and II (1), tone 0..10 and a
// twelfth column used for any type above 11, the values of channel positions
// 1..38 except 4 (range and accord are never written). kPreselectionPositions
// lists those 37 positions in row order.
constexpr int kPreselectionRows = 37;
constexpr int kPreselectionColumns = 12;
extern const int kPreselectionPositions[kPreselectionRows];
extern const float kPreselectionTones[2][kPreselectionRows][kPreselectionColumns];
