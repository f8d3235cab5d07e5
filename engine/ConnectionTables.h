#pragma once
#include <cstdint>

// Ids of the modular connection table: 112 module inputs fed by 42 signal
// outputs. The tables say which module, unit and kind each id reaches, so the
// wiring code has no per-id branches.

constexpr int kInputCount = 112;   // input ids 0..111
constexpr int kSourceCount = 42;   // source ids 0..41
constexpr int kSlotsPerInput = 6;  // sources a summing input takes

// Input ids: the first id of each module's group; a position inside the group
// is added to it (the kInputTable rows say the same, id by id).
enum EngineInput : int {
    kInOsc1 = 0,        // oscillator bank I, + OscInput
    kInOsc2 = 8,        // oscillator bank II, + OscInput (no sync input)
    kInHighPass1 = 15,  // + FilterInput, for each of the four filters
    kInHighPass2 = 23,
    kInLowPass1 = 31,
    kInLowPass2 = 39,
    kInMixerAudio = 47,  // + mixer channel 0..5
    kInMixerMod = 53,    // + mixer channel 0..3
    kInAmp1 = 57,        // + AmpInput
    kInAmp2 = 64,
    kInGlobalLfoRate = 71,    // once for the whole engine
    kInVoiceLfoRate = 72,     // + LFO 0/1
    kInVoiceLfoAmount = 74,   // + LFO 0/1
    kInVoiceLfoTrigger = 76,  // + LFO 0/1: the gate that restarts the cycle
    kInEnvTrigger = 78,       // + envelope 0..3
    kInEnvMod = 82,           // + kEnvelopes * EnvInput + envelope
    kInMatrix = 102,          // + matrix channel 0..9
};
enum OscInput { kOscPitchLfo, kOscBend, kOscPitch, kOscPitchDepth, kOscWidth, kOscWidthSum, kOscNoise, kOscSync };
enum FilterInput {
    kFilterLfo,
    kFilterEnvelope,
    kFilterCutoff,
    kFilterResonance,
    kFilterPressure,
    kFilterVelocity,
    kFilterKeyTrack,
    kFilterAudio,
};
enum AmpInput { kAmpAudio, kAmpEnvelope, kAmpLfo, kAmpKeyTracking, kAmpPressure, kAmpVelocity, kAmpSummed };
enum EnvInput { kEnvInitialLevel, kEnvAttackLevel, kEnvAttackTime, kEnvDecayTime, kEnvReleaseTime };
constexpr int kEnvelopes = 4;  // filter I, amplifier I, filter II, amplifier II

// Source ids, grouped the same way.
enum EngineSource : int {
    kSrcOsc1 = 0,  // + OscOutput
    kSrcOsc2 = 3,
    kSrcHighPass1 = 6,
    kSrcHighPass2 = 7,
    kSrcLowPass1 = 8,
    kSrcLowPass2 = 9,
    kSrcAmp1 = 10,
    kSrcNone = 11,      // carries no signal
    kSrcEnvelope = 12,  // + envelope 0..3
    kSrcMixer = 16,     // + mixer output 0..2 (the sums that start at channels 0, 2, 4)
    kSrcKeyPosition = 19,
    kSrcFilterTracking = 20,
    kSrcLevelTracking = 21,
    kSrcGate = 22,
    kSrcModWheel = 23,
    kSrcVelocity = 24,
    kSrcPressure = 25,
    kSrcBend = 26,
    kSrcExpression = 27,
    kSrcMaxPressure = 28,
    kSrcVoiceLfo = 29,  // + LFO 0/1
    kSrcGlobalLfo = 31,
    kSrcMatrix = 32,  // + matrix channel 0..9
};
enum OscOutput { kOscMain, kOscSine, kOscSyncOut };

enum class InputTarget : uint8_t {
    Oscillator,   // unit 0/1; modulation kind (7 = sync input)
    FilterMod,    // unit 0..3 (high-pass I, high-pass II, low-pass I, low-pass II); modulation kind
    FilterAudio,  // unit 0..3
    MixerAudio,   // kind = mixer channel
    MixerMod,     // kind = mixer channel
    AmpAudio,     // unit 0/1
    AmpMod,       // unit 0/1; modulation kind
    GlobalLfo,    // kind 80, one input for the whole engine
    VoiceLfo,     // unit 0/1; kind 80, 81 or 83
    EnvTrigger,   // unit 0..3
    EnvMod,       // unit 0..3; modulation kind
    Matrix,       // kind = matrix channel
};

struct InputDesc {
    InputTarget target;
    int8_t unit;
    int8_t kind;
    int8_t capacity;  // 1 = single source, 6 = summing input
};

enum class Producer : uint8_t {
    Oscillator,    // unit 0/1; output kind 6 main, 8 sine, 7 sync
    Filter,        // unit 0..3
    Amp,           // amplifier I, output kind 2
    None,          // source 11
    Envelope,      // unit 0..3
    Mixer,         // kind = mixer channel
    VoiceSignal,   // unit = one of VoiceSignalId
    GlobalSignal,  // unit = one of GlobalSignalId
    VoiceLfo,      // unit 0/1, kind 73
    GlobalLfo,     // kind 73
    Matrix,        // kind = matrix channel
};

// The engine's own signals, in the order of their source ids (19..28).
enum VoiceSignalId : int8_t {
    kSigKeyPosition,
    kSigFilterTracking,
    kSigLevelTracking,
    kSigGate,
    kSigVelocity,
    kSigPressure,
    kSigBend,
    kVoiceSignalCount
};
enum GlobalSignalId : int8_t { kSigModWheel, kSigExpression, kSigMaxPressure, kGlobalSignalCount };

struct SourceDesc {
    Producer producer;
    int8_t unit;
    int8_t kind;
};

struct DefaultConnection {
    int8_t source;
    int8_t input;
    bool firstPartOnly;  // the global LFO's rate input exists once for the whole engine
};

extern const InputDesc kInputTable[kInputCount];
extern const SourceDesc kSourceTable[kSourceCount];
extern const DefaultConnection kDefaultPatch[];
extern const int kDefaultPatchSize;
