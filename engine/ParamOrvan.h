#pragma once
#include <cstdint>

// Engine commands (COrvan::Parametrage): what the caller fills in the record
// for each is noted at the record's fields.
enum OrvanCommand {
    kCmdNote = 1,  // note on or off into the note ring
    kCmdSampleRate = 2,
    kCmdHighPass1 = 3,  // cutoff and resonance of one of the four filters
    kCmdHighPass2 = 4,
    kCmdLowPass1 = 5,
    kCmdLowPass2 = 6,
    kCmdOsc1Shape = 7,  // pulse width, semitone ratio A, noise level
    kCmdOsc2Shape = 8,
    kCmdOsc2Factor = 16,  // channel II detune factor
    kCmdOsc1Wave = 17,    // waveform switches, fixed pitch, sync, semitone ratio C
    kCmdOsc2Wave = 18,
    kCmdOsc1Detune = 19,  // semitone ratio B and factor B
    kCmdOsc2Detune = 20,
    kCmdOsc1WidthDepth = 21,  // width-modulation depth (per voice)
    kCmdOsc2WidthDepth = 22,
    kCmdOsc1PitchDepth = 23,  // pitch-modulation depth and its wheel scale (global)
    kCmdOsc2PitchDepth = 24,
    kCmdHighPass1Depths = 25,  // velocity and pressure depths (per voice)
    kCmdHighPass2Depths = 32,
    kCmdLowPass1Depths = 33,
    kCmdLowPass2Depths = 34,
    kCmdHighPass1Lfo = 35,  // LFO depth and its wheel scale (global)
    kCmdHighPass2Lfo = 36,
    kCmdLowPass1Lfo = 37,
    kCmdLowPass2Lfo = 38,
    kCmdAmp1Level = 39,
    kCmdAmp2Level = 40,
    kCmdAmp1LfoDepth = 41,  // LFO depth (per voice)
    kCmdAmp2LfoDepth = 48,
    kCmdAmp1Depths = 49,  // velocity and pressure depths (per voice)
    kCmdAmp2Depths = 50,
    kCmdMatrixAmount = 51,
    kCmdGlide = 52,  // portamento time, velocity to pitch, stepped glide
    kCmdVoiceLfo = 53,
    kCmdEnvelope = 55,
    kCmdKeyTracking = 56,  // the four key-tracking slopes
    kCmdGlobalLfo = 57,
    kCmdGlobalLfoDepth = 64,
    kCmdRingMod = 65,
    kCmdFilterOffsets = 66,  // global cutoff and resonance offsets
    kCmdPan = 67,
    kCmdVolume = 68,
    kCmdBalance = 69,  // balance between channel I and II
    kCmdMasterVolume = 70,
    kCmdPortamentoFlag = 71,
    kCmdRingFlag = 72,
    kCmdEffectsFlag = 73,
    kCmdChorus = 80,
    kCmdPressure = 81,  // pressure of one key's voices, or of all
    kCmdZone = 82,      // channel, key range and mode of a keyboard zone
    kCmdZonePart = 83,  // moves a part into a zone
    kCmdModWheel = 85,
    kCmdPitchBend = 86,
    kCmdMixerLevel = 87,
    kCmdSlope1 = 88,  // 12 or 24 dB slope of channel I's filters
    kCmdSlope2 = 89,
    kCmdArpeggiator = 96,
    kCmdDelay = 97,
    kCmdSustainPedal = 98,
    kCmdSustainSettings = 99,  // pedal glide, sustain on, sustain mode and time
    kCmdExpression = 100,
    kCmdWah = 101,
    kCmdLfoMonoMulti = 102,  // a per-voice LFO of its own, or following another voice's
    kCmdBendRange = 103,     // bend range, wheel to vibrato
    kCmdVoicesPerPart = 104,
    kCmdTuning = 113,  // master tuning
    kCmdDrift = 114,   // analog drift of a part's voices
};

constexpr int64_t kNoteOnCode = 105;   // ParamOrvan::code of a note on (command 1)
constexpr int64_t kNoteOffCode = 112;  // the note off core sends: any code but kNoteOnCode is one

// The engine's command record: the caller fills the fields a command reads, then
// calls COrvan::Parametrage at once. One instance lives in the plug-in object and
// is reused for every call; the engine keeps no pointer to it. Fields a command
// does not read keep whatever the previous command left in them.
struct ParamOrvan {
    float sampleRate = 0.0f;   // Hz: Init, 2
    int64_t count = 0;         // output count (Init); voices per part (104)
    int64_t code = 0;          // 105 = note on, else note off (1); switch or selector (71-73, 82, 98, 99, 101-103)
    int64_t note = 0;          // note number (1; -1 with a note off = all notes off); pressure target (81, <0 = all)
    int64_t velocity = 0;      // 0..127 (1)
    int64_t channel = 0;       // MIDI channel 0..15 (1)
    float attack = 0.0f;       // ms: envelope attack (55); ring modulator attack (65)
    float decay = 0.0f;        // ms: envelope decay (55); ring modulator decay (65)
    float release = 0.0f;      // ms: envelope release (55); sustain time (99)
    float level1 = 0.0f;       // envelope initial level IL (55)
    float level2 = 0.0f;       // envelope attack level AL (55); ring modulator value (65)
    float level3 = 0.0f;       // envelope sustain level S (55)
    int64_t part = 0;          // target part 0..7 of every per-part command
    int64_t fixedPitch = 0;    // 1 = the channel plays the fixed 261.62 Hz (17, 18)
    float pulseWidth = 0.0f;   // 0..0.99 (7, 8); the clamped value is written back
    float pitchFactor = 0.0f;  // frequency ratio (16, 19, 20, 113, 114)
    int64_t semitones = 0;     // -36..71 into the pitch-ratio table (7, 8, 17-20)
    int64_t switch1 = 0;       // sawtooth level (17, 18)
    int64_t switch2 = 0;       // pulse level (17, 18)
    int64_t switch3 = 0;       // triangle level (17, 18)
    int64_t switch4 = 0;       // sync mode of oscillator bank I (17)
    float resonance = 0.0f;    // filter resonance (3-6)
    float cutoff = 0.0f;       // Hz: filter cutoff (3-6)
    int64_t on = 0;            // on/off flag (52, 65, 80, 88, 89, 97, 99, 103)
    float bend = 0.0f;         // pitch bend -1..1 (86); bend range 0..1 (103)
    float controller = 0.0f;   // modulation wheel (85) or expression (100), 0..1
    float pressure = 0.0f;     // key or channel pressure 0..1 (81)
    float portamento = 0.0f;   // portamento time (52)
    int64_t index = 0;         // matrix channel (51), LFO 0/1 (53, 102), envelope 0..3 (55), mixer input (87)
    float level = 0.0f;        // oscillator noise (7, 8), amplifier (39, 40), matrix amount (51), volume (68),
                               // balance (69), master (70), mixer level (87), delay feedback (97)
    float pan = 0.0f;          // 0..1 (67)
    float valueA = 0.0f;       // command-specific values
    float valueB = 0.0f;
    float valueC = 0.0f;
    float valueD = 0.0f;
    float rate = 0.0f;        // LFO rate (53, 57), ring modulator speed (65), chorus speed (80)
    int64_t wave = 0;         // LFO waveform (53, 57), chorus type (80)
    int64_t sync = 0;         // tempo sync (53, 96, 97)
    float tempo = 0.0f;       // beats per minute (53, 96, 97)
    int64_t division = 0;     // tempo division (53, 96, 97)
    int64_t zone = 0;         // keyboard zone 0..3 (82, 83)
    int64_t zoneChannel = 0;  // MIDI channel of the zone, 16 = omni (82)
    int64_t lowKey = 0;       // key range of the zone, inclusive (82)
    int64_t highKey = 0;
    int64_t zoneMode = 0;       // voice allocation mode of the zone (82)
    int64_t arpeggiatorOn = 0;  // arpeggiator master switch (96)
    int64_t hold = 0;           // arpeggiator hold: 0 off, 1 hold, 2 hold with replacement (96)
    float period = 0.0f;        // ms: arpeggiator step without sync (96); delay time (97)
    int64_t octaves = 0;        // arpeggiator octave range (96)
    int64_t repeats = 0;        // arpeggiator repeats per octave (96)
    int64_t mode = 0;           // arpeggiator mode (96); sustain-mode flag (99); wah mode (101)
};
