/*
 * Constant data describes the engine's modular wiring: two tables translate an input id or a
 * source id, used directly as the row index, into the module, unit and kind behind it, and a third
 * list names the connections of the starting patch as pairs of those ids. The order of rows is
 * therefore part of the meaning, and it has to agree with the id enums in the header. Nothing here
 * is written at run time. The header must come first, because its extern declarations give these
 * const objects external linkage; a namespace-scope const is otherwise private to its own
 * translation unit.
 */
#include "engine/ConnectionTables.h"

namespace {
using T = InputTarget;
// Goes into the capacity column. Every audio, sync, trigger and matrix row has this value, so such
// an input has room for one source.
constexpr int8_t S = 1;  // single-source input
// Has to stay equal to kSlotsPerInput, which states the same limit in the header but is a separate
// constant: change both together. As an int8_t, like the capacity field, it can't exceed 127.
constexpr int8_t M = 6;  // summing input
}  // namespace

// Rows are found by position, so inserting or moving one shifts every later id. For example,
// kInLowPass1 + kFilterEnvelope is 31 + 1 = 32, the row {FilterMod, 2, 17, S}; for envelopes, 82 +
// 4 * kEnvAttackTime + 1 = 91 gives {EnvMod, 1, 4, M}. Kinds don't simply rise with position:
// filter positions 2 and 3 hold kinds 20 and 21. Bank II has no sync row, so kInOsc2 + kOscSync is
// 15, already the first input of high-pass I. A surplus row won't compile, but a dropped one
// leaves a zeroed last row with capacity 0.
const InputDesc kInputTable[kInputCount] = {
    // 0..7 oscillator bank I: modulation kinds 9..15, then the sync input
    {T::Oscillator, 0, 9, S},
    {T::Oscillator, 0, 10, S},
    {T::Oscillator, 0, 11, M},
    {T::Oscillator, 0, 12, S},
    {T::Oscillator, 0, 13, S},
    {T::Oscillator, 0, 14, M},
    {T::Oscillator, 0, 15, M},
    {T::Oscillator, 0, 7, S},
    // 8..14 oscillator bank II
    {T::Oscillator, 1, 9, S},
    {T::Oscillator, 1, 10, S},
    {T::Oscillator, 1, 11, M},
    {T::Oscillator, 1, 12, S},
    {T::Oscillator, 1, 13, S},
    {T::Oscillator, 1, 14, M},
    {T::Oscillator, 1, 15, M},
    // 15..22 high-pass I, 23..30 high-pass II, 31..38 low-pass I, 39..46 low-pass II:
    // kinds 16, 17, 20, 21, 18, 19, 22, then the audio input
    {T::FilterMod, 0, 16, S},
    {T::FilterMod, 0, 17, S},
    {T::FilterMod, 0, 20, M},
    {T::FilterMod, 0, 21, M},
    {T::FilterMod, 0, 18, S},
    {T::FilterMod, 0, 19, S},
    {T::FilterMod, 0, 22, S},
    {T::FilterAudio, 0, 0, S},
    {T::FilterMod, 1, 16, S},
    {T::FilterMod, 1, 17, S},
    {T::FilterMod, 1, 20, M},
    {T::FilterMod, 1, 21, M},
    {T::FilterMod, 1, 18, S},
    {T::FilterMod, 1, 19, S},
    {T::FilterMod, 1, 22, S},
    {T::FilterAudio, 1, 0, S},
    {T::FilterMod, 2, 16, S},
    {T::FilterMod, 2, 17, S},
    {T::FilterMod, 2, 20, M},
    {T::FilterMod, 2, 21, M},
    {T::FilterMod, 2, 18, S},
    {T::FilterMod, 2, 19, S},
    {T::FilterMod, 2, 22, S},
    {T::FilterAudio, 2, 0, S},
    {T::FilterMod, 3, 16, S},
    {T::FilterMod, 3, 17, S},
    {T::FilterMod, 3, 20, M},
    {T::FilterMod, 3, 21, M},
    {T::FilterMod, 3, 18, S},
    {T::FilterMod, 3, 19, S},
    {T::FilterMod, 3, 22, S},
    {T::FilterAudio, 3, 0, S},
    // 47..52 mixer audio inputs 0..5, 53..56 mixer modulation inputs 0..3
    {T::MixerAudio, 0, 0, S},
    {T::MixerAudio, 0, 1, S},
    {T::MixerAudio, 0, 2, S},
    {T::MixerAudio, 0, 3, S},
    {T::MixerAudio, 0, 4, S},
    {T::MixerAudio, 0, 5, S},
    {T::MixerMod, 0, 0, M},
    {T::MixerMod, 0, 1, M},
    {T::MixerMod, 0, 2, M},
    {T::MixerMod, 0, 3, M},
    // 57..63 amplifier I: audio, kinds 4..8, kind 3
    {T::AmpAudio, 0, 1, S},
    {T::AmpMod, 0, 4, S},
    {T::AmpMod, 0, 5, S},
    {T::AmpMod, 0, 6, S},
    {T::AmpMod, 0, 7, S},
    {T::AmpMod, 0, 8, S},
    {T::AmpMod, 0, 3, M},
    // 64..70 amplifier II
    {T::AmpAudio, 1, 1, S},
    {T::AmpMod, 1, 4, S},
    {T::AmpMod, 1, 5, S},
    {T::AmpMod, 1, 6, S},
    {T::AmpMod, 1, 7, S},
    {T::AmpMod, 1, 8, S},
    {T::AmpMod, 1, 3, M},
    // 71 global LFO rate; 72..77 per-voice LFOs 1, 2: kinds 80, 81, 83
    {T::GlobalLfo, 0, 80, S},
    {T::VoiceLfo, 0, 80, M},
    {T::VoiceLfo, 1, 80, M},
    {T::VoiceLfo, 0, 81, M},
    {T::VoiceLfo, 1, 81, M},
    {T::VoiceLfo, 0, 83, S},
    {T::VoiceLfo, 1, 83, S},
    // 78..81 envelope triggers; 82..101 envelope modulation kinds 2..6, envelopes 1..4 each
    {T::EnvTrigger, 0, 1, S},
    {T::EnvTrigger, 1, 1, S},
    {T::EnvTrigger, 2, 1, S},
    {T::EnvTrigger, 3, 1, S},
    {T::EnvMod, 0, 2, M},
    {T::EnvMod, 1, 2, M},
    {T::EnvMod, 2, 2, M},
    {T::EnvMod, 3, 2, M},
    {T::EnvMod, 0, 3, M},
    {T::EnvMod, 1, 3, M},
    {T::EnvMod, 2, 3, M},
    {T::EnvMod, 3, 3, M},
    {T::EnvMod, 0, 4, M},
    {T::EnvMod, 1, 4, M},
    {T::EnvMod, 2, 4, M},
    {T::EnvMod, 3, 4, M},
    {T::EnvMod, 0, 5, M},
    {T::EnvMod, 1, 5, M},
    {T::EnvMod, 2, 5, M},
    {T::EnvMod, 3, 5, M},
    {T::EnvMod, 0, 6, M},
    {T::EnvMod, 1, 6, M},
    {T::EnvMod, 2, 6, M},
    {T::EnvMod, 3, 6, M},
    // 102..111 matrix inputs 0..9
    {T::Matrix, 0, 0, S},
    {T::Matrix, 0, 1, S},
    {T::Matrix, 0, 2, S},
    {T::Matrix, 0, 3, S},
    {T::Matrix, 0, 4, S},
    {T::Matrix, 0, 5, S},
    {T::Matrix, 0, 6, S},
    {T::Matrix, 0, 7, S},
    {T::Matrix, 0, 8, S},
    {T::Matrix, 0, 9, S},
};

namespace {
using P = Producer;
}  // namespace

// Oscillator rows follow OscOutput, not the kind numbers: kSrcOsc2 + kOscSyncOut is 3 + 2 = 5,
// which gives kind 7, while position 1 gives kind 8. For the engine's own signals the unit column
// holds a signal id instead of a module number. Voice and global signals are numbered separately
// from 0, so unit 0 means key position in row 19 and mod wheel in row 23; the producer has to be
// read along with it. Row 11 keeps its place so that later ids stay put, and its zeros carry no
// meaning. Producer::None isn't zero, so a row left out at the end would read as an oscillator.
const SourceDesc kSourceTable[kSourceCount] = {
    {P::Oscillator, 0, 6},
    {P::Oscillator, 0, 8},
    {P::Oscillator, 0, 7},  // 0..2
    {P::Oscillator, 1, 6},
    {P::Oscillator, 1, 8},
    {P::Oscillator, 1, 7},  // 3..5
    {P::Filter, 0, 0},
    {P::Filter, 1, 0},
    {P::Filter, 2, 0},
    {P::Filter, 3, 0},  // 6..9
    {P::Amp, 0, 2},     // 10
    {P::None, 0, 0},    // 11
    {P::Envelope, 0, 0},
    {P::Envelope, 1, 0},
    {P::Envelope, 2, 0},
    {P::Envelope, 3, 0},  // 12..15
    {P::Mixer, 0, 0},
    {P::Mixer, 0, 2},
    {P::Mixer, 0, 4},                         // 16..18
    {P::VoiceSignal, kSigKeyPosition, 0},     // 19
    {P::VoiceSignal, kSigFilterTracking, 0},  // 20
    {P::VoiceSignal, kSigLevelTracking, 0},   // 21
    {P::VoiceSignal, kSigGate, 0},            // 22
    {P::GlobalSignal, kSigModWheel, 0},       // 23
    {P::VoiceSignal, kSigVelocity, 0},        // 24
    {P::VoiceSignal, kSigPressure, 0},        // 25
    {P::VoiceSignal, kSigBend, 0},            // 26
    {P::GlobalSignal, kSigExpression, 0},     // 27
    {P::GlobalSignal, kSigMaxPressure, 0},    // 28
    {P::VoiceLfo, 0, 73},
    {P::VoiceLfo, 1, 73},   // 29, 30
    {P::GlobalLfo, 0, 73},  // 31
    {P::Matrix, 0, 0},
    {P::Matrix, 0, 1},
    {P::Matrix, 0, 2},
    {P::Matrix, 0, 3},
    {P::Matrix, 0, 4},  // 32..36
    {P::Matrix, 0, 5},
    {P::Matrix, 0, 6},
    {P::Matrix, 0, 7},
    {P::Matrix, 0, 8},
    {P::Matrix, 0, 9},  // 37..41
};

// The patch Init makes, in this order, each connection for parts 0..7 in turn.
// The oscillators feed the amplifiers directly; the plug-in re-routes the audio
// chain when it applies its parameters.
const DefaultConnection kDefaultPatch[] = {
    {kSrcOsc1 + kOscMain, kInAmp1 + kAmpAudio, false},
    {kSrcOsc2 + kOscMain, kInAmp2 + kAmpAudio, false},
    {kSrcGate, kInEnvTrigger + 0, false},
    {kSrcGate, kInEnvTrigger + 1, false},
    {kSrcGate, kInEnvTrigger + 2, false},
    {kSrcGate, kInEnvTrigger + 3, false},
    {kSrcEnvelope + 0, kInHighPass1 + kFilterEnvelope, false},
    {kSrcEnvelope + 0, kInLowPass1 + kFilterEnvelope, false},
    {kSrcEnvelope + 1, kInAmp1 + kAmpEnvelope, false},
    {kSrcEnvelope + 2, kInHighPass2 + kFilterEnvelope, false},
    {kSrcEnvelope + 2, kInLowPass2 + kFilterEnvelope, false},
    {kSrcEnvelope + 3, kInAmp2 + kAmpEnvelope, false},
    {kSrcPressure, kInHighPass1 + kFilterPressure, false},
    {kSrcPressure, kInHighPass2 + kFilterPressure, false},
    {kSrcPressure, kInLowPass1 + kFilterPressure, false},
    {kSrcPressure, kInLowPass2 + kFilterPressure, false},
    {kSrcVelocity, kInHighPass1 + kFilterVelocity, false},
    {kSrcVelocity, kInHighPass2 + kFilterVelocity, false},
    {kSrcVelocity, kInLowPass1 + kFilterVelocity, false},
    {kSrcVelocity, kInLowPass2 + kFilterVelocity, false},
    {kSrcPressure, kInAmp1 + kAmpPressure, false},
    {kSrcPressure, kInAmp2 + kAmpPressure, false},
    {kSrcVelocity, kInAmp1 + kAmpVelocity, false},
    {kSrcVelocity, kInAmp2 + kAmpVelocity, false},
    {kSrcGlobalLfo, kInOsc1 + kOscPitchLfo, false},
    {kSrcGlobalLfo, kInOsc2 + kOscPitchLfo, false},
    {kSrcBend, kInOsc1 + kOscBend, false},
    {kSrcBend, kInOsc2 + kOscBend, false},
    {kSrcPressure, kInOsc1 + kOscPitchDepth, false},
    {kSrcPressure, kInOsc2 + kOscPitchDepth, false},
    {kSrcGlobalLfo, kInHighPass1 + kFilterLfo, false},
    {kSrcGlobalLfo, kInHighPass2 + kFilterLfo, false},
    {kSrcGlobalLfo, kInLowPass1 + kFilterLfo, false},
    {kSrcGlobalLfo, kInLowPass2 + kFilterLfo, false},
    {kSrcFilterTracking, kInHighPass1 + kFilterKeyTrack, false},
    {kSrcFilterTracking, kInHighPass2 + kFilterKeyTrack, false},
    {kSrcFilterTracking, kInLowPass1 + kFilterKeyTrack, false},
    {kSrcFilterTracking, kInLowPass2 + kFilterKeyTrack, false},
    {kSrcGlobalLfo, kInAmp1 + kAmpLfo, false},
    {kSrcGlobalLfo, kInAmp2 + kAmpLfo, false},
    {kSrcLevelTracking, kInAmp1 + kAmpKeyTracking, false},
    {kSrcLevelTracking, kInAmp2 + kAmpKeyTracking, false},
    {kSrcOsc2 + kOscSyncOut, kInOsc1 + kOscSync, false},
    {kSrcMaxPressure, kInGlobalLfoRate, true},  // the one rate input of the whole engine
};
// Counted here because the header declares the array without a bound, so sizeof works only where
// the initializer is visible. The division gives 44 rows; with the last limited to the first part,
// eight parts make 43 * 8 + 1 = 345 connections. Each input in the list appears once and has
// capacity 1 in kInputTable, so a new row that reuses a listed input would ask for a second source
// where there is room for one.
const int kDefaultPatchSize = sizeof(kDefaultPatch) / sizeof(kDefaultPatch[0]);
