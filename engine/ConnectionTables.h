#pragma once
#include <cstdint>

// Ids of the modular connection table: 112 module inputs fed by 42 signal
// outputs. The tables say which module, unit and kind each id reaches, so the
// wiring code has no per-id branches.

constexpr int kInputCount = 112;   // input ids 0..111
constexpr int kSourceCount = 42;   // source ids 0..41
constexpr int kSlotsPerInput = 6;  // sources a summing input takes
constexpr int kSourceNone = 11;    // the source id that carries no signal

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
