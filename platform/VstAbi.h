/*
 * Fixes the memory layout and the numbers through which a host and a plug-in talk. The plug-in
 * hands over an AEffect, the host calls its function pointers and sends numbered requests through
 * dispatcher, and the plug-in asks the host through audioMasterCallback. What index, value, ptr
 * and opt mean depends on the opcode; ptr often carries one of the records declared further down.
 * Apart from one constexpr helper nothing here runs. The layouts rest on 8-byte pointers and
 * natural alignment, so changing a field's type or order stops the build at an assert or breaks
 * the exchange with the other side.
 */
#pragma once
// Our own declarations of the VST 2.4 binary interface (Linux x86_64).
// Every record is laid out exactly as hosts and plug-ins expect; the offsets
// are pinned by static_asserts so a compiler or edit can never move a field.

#include <cstddef>
#include <cstdint>

typedef std::int16_t VstInt16;
typedef std::int32_t VstInt32;
typedef std::int64_t VstInt64;
// Wide enough for a pointer, because some opcodes pass an address in value or return one.
typedef std::intptr_t VstIntPtr;

// Declared ahead because the function types below take an AEffect pointer while AEffect itself
// holds members of those types.
struct AEffect;

// The host's single entry point, given to the plug-in when it is created; effect tells the host
// which instance is calling.
typedef VstIntPtr (*audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                         float opt);
// Same shape as audioMasterCallback but in the other direction, so an opcode number has a meaning
// only together with its direction.
typedef VstIntPtr (*AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt);
// inputs and outputs are arrays of channel pointers, numInputs and numOutputs long, and each
// channel holds sampleFrames samples.
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
// Parameter values cross the interface normalised to the range 0 to 1; the plug-in maps them to
// its own units.
typedef void (*AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float value);
typedef float (*AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

// Four-character code as the interface stores it: 'abcd' = a<<24 | b<<16 | c<<8 | d.
constexpr VstInt32 vstFourCharCode(char a, char b, char c, char d)
{
    // Each char goes through unsigned char first, since a negative char would sign-extend and set
    // the bits of the higher bytes. Shifting as uint32 keeps a first byte of 0x80 or more from
    // overflowing a signed integer. For example 'V','s','t','P' is 0x56, 0x73, 0x74, 0x50 and
    // gives 0x56737450.
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

// Belongs in AEffect::magic, where a host checks it before trusting the rest of the record.
constexpr VstInt32 kEffectMagic = vstFourCharCode('V', 's', 't', 'P');
// The answer a plug-in gives to effIdentify.
constexpr VstInt32 kEffectIdentify = vstFourCharCode('N', 'v', 'E', 'f');
// Version 2.4 as a decimal number, the answer to effGetVstVersion and audioMasterVersion.
constexpr VstInt32 kVstVersion = 2400;

// ---------------------------------------------------------------------------
// AEffect: the record a plug-in hands the host.

struct AEffect {
    // Four bytes of padding follow, since the pointer after it needs 8-byte alignment; that is why
    // dispatcher sits at 8.
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // deprecated accumulating process
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // A combination of VstAEffectFlags. It ends at byte 60, and padding brings resvd1 to 64.
    VstInt32 flags;
    // Set aside for the host; the plug-in leaves both reserved words zero.
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    // Latency in samples that the plug-in adds, used by the host to line up its tracks.
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // The plug-in's own pointer, by which its plain function callbacks can find the instance
    // behind an AEffect.
    void* object;
    void* user;
    // Identifies the plug-in in saved projects, so changing it makes a host treat the plug-in as a
    // different one.
    VstInt32 uniqueID;
    VstInt32 version;
    // Overwrites the outputs, whereas process adds to what they already hold.
    AEffectProcessProc processReplacing;
    // For hosts working in 64-bit samples; announced by effFlagsCanDoubleReplacing.
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
// The 56 spare bytes after offset 136 bring the record to 192.
static_assert(sizeof(AEffect) == 192);

// The bits are combined with OR: an instrument with an editor that supports processReplacing has 1
// + 16 + 256 = 273. Bits 6 and 7 have no name here, so the explicit shifts must stay.
enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,  // deprecated
    effFlagsHasVu = 1 << 2,    // deprecated
    effFlagsCanMono = 1 << 3,  // deprecated
    effFlagsCanReplacing = 1 << 4,
    // The state is saved as one opaque block through effGetChunk and effSetChunk instead of as
    // separate parameter values.
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,    // deprecated
    effFlagsExtHasBuffer = 1 << 11,  // deprecated
    effFlagsCanDoubleReplacing = 1 << 12,
};

// ---------------------------------------------------------------------------
// Dispatcher opcodes (host -> plug-in).

enum AEffectOpcodes : VstInt32 {
    // Only this first value is written out and the rest count up by one, so an entry's position is
    // its number on the interface. Deprecated entries must stay in place: without effGetVu, which
    // is 9, effSetSampleRate would fall from 10 to 9 and every later opcode would be misread.
    effOpen = 0,
    // The last call for an instance, after which the host must not use its AEffect again.
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,  // deprecated
    // The rate arrives in opt, while the block size of the next opcode arrives in value.
    effSetSampleRate,
    effSetBlockSize,
    // value is 1 to switch processing on and 0 to switch it off.
    effMainsChanged,
    // ptr is an ERect**: the plug-in stores the address of its own rectangle there, so that
    // rectangle must outlive the call.
    effEditGetRect,
    // ptr is the parent window, which on Linux is an X11 window id rather than a real address.
    effEditOpen,
    effEditClose,
    effEditDraw,   // deprecated
    effEditMouse,  // deprecated
    effEditKey,    // deprecated
    effEditIdle,
    effEditTop,    // deprecated
    effEditSleep,  // deprecated
    effIdentify,   // deprecated
    // ptr is a void** that receives the address of the plug-in's data and the return value is its
    // size in bytes; index is 0 for the whole bank and 1 for the current program. The memory stays
    // the plug-in's, so it must remain valid after the return.
    effGetChunk,
    // The reverse of effGetChunk: ptr is the data itself and value its size in bytes.
    effSetChunk,
    // ptr is a VstEvents record, delivered before the process call whose block the events fall in.
    effProcessEvents,
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,  // deprecated
    effGetProgramNameIndexed,
    effCopyProgram,    // deprecated
    effConnectInput,   // deprecated
    effConnectOutput,  // deprecated
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,    // deprecated
    effGetDestinationBuffer,  // deprecated
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,
    effProcessVarIo,
    // Two records travel at once: value holds the address of the input VstSpeakerArrangement and
    // ptr that of the output one.
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,  // deprecated
    effSetBypass,
    effGetEffectName,
    effGetErrorText,  // deprecated
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    // ptr is a capability name; the answer is 1 for yes, -1 for no and 0 for not known.
    effCanDo,
    // An answer of 0 means not stated, so a plug-in without a tail returns 1.
    effGetTailSize,
    effIdle,             // deprecated
    effGetIcon,          // deprecated
    effSetViewPosition,  // deprecated
    effGetParameterProperties,
    effKeysRequired,  // deprecated
    effGetVstVersion,
    // Carries the parts of a VstKeyCode separately: the character in index, the virtual key in
    // value and the modifiers in opt.
    effEditKeyDown,
    effEditKeyUp,
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    // Called repeatedly on a shell plug-in: each call writes a name to ptr and returns an ID,
    // until 0 ends the list.
    effShellGetNextPlugin,
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,
    effBeginLoadProgram,
    // value is a VstProcessPrecision.
    effSetProcessPrecision,
    effGetNumMidiInputChannels,
    effGetNumMidiOutputChannels,
};
// Spot checks along the list catch an entry that was added or dropped before them.
static_assert(effEditMouse == 17 && effGetChunk == 23 && effCanDo == 51 && effGetVstVersion == 58);
// Pins the last entry, so the list holds 80 opcodes counted from 0.
static_assert(effGetNumMidiOutputChannels == 79);

// ---------------------------------------------------------------------------
// Host callback opcodes (plug-in -> host).

enum AudioMasterOpcodes : VstInt32 {
    // index is the parameter and opt its new normalised value.
    audioMasterAutomate = 0,
    audioMasterVersion,
    audioMasterCurrentId,
    audioMasterIdle,
    audioMasterPinConnected,  // deprecated
    // 5 is unused
    audioMasterWantMidi = 6,  // deprecated, still sent on resume by many plug-ins
    // Returns the address of a VstTimeInfo as a VstIntPtr, or 0 when the host has none. value
    // names the wanted fields by VstTimeInfoFlags bits. The explicit 6 above keeps this entry at
    // 7.
    audioMasterGetTime,
    audioMasterProcessEvents,
    audioMasterSetTime,                      // deprecated
    audioMasterTempoAt,                      // deprecated
    audioMasterGetNumAutomatableParameters,  // deprecated
    audioMasterGetParameterQuantization,     // deprecated
    // Tells the host to read the AEffect again after its channel counts or initialDelay changed.
    audioMasterIOChanged,
    audioMasterNeedIdle,  // deprecated
    // index is the new width and value the new height.
    audioMasterSizeWindow,
    audioMasterGetSampleRate,
    audioMasterGetBlockSize,
    audioMasterGetInputLatency,
    audioMasterGetOutputLatency,
    audioMasterGetPreviousPlug,          // deprecated
    audioMasterGetNextPlug,              // deprecated
    audioMasterWillReplaceOrAccumulate,  // deprecated
    // Answers with a VstProcessLevels value.
    audioMasterGetCurrentProcessLevel,
    audioMasterGetAutomationState,
    audioMasterOfflineStart,
    audioMasterOfflineRead,
    audioMasterOfflineWrite,
    audioMasterOfflineGetCurrentPass,
    audioMasterOfflineGetCurrentMetaPass,
    audioMasterSetOutputSampleRate,          // deprecated
    audioMasterGetOutputSpeakerArrangement,  // deprecated
    audioMasterGetVendorString,
    audioMasterGetProductString,
    audioMasterGetVendorVersion,
    audioMasterVendorSpecific,
    audioMasterSetIcon,  // deprecated
    audioMasterCanDo,
    audioMasterGetLanguage,
    audioMasterOpenWindow,   // deprecated
    audioMasterCloseWindow,  // deprecated
    audioMasterGetDirectory,
    audioMasterUpdateDisplay,
    // Opens a user gesture on the parameter in index; the audioMasterAutomate calls of the drag
    // follow and audioMasterEndEdit closes it.
    audioMasterBeginEdit,
    audioMasterEndEdit,
    audioMasterOpenFileSelector,
    audioMasterCloseFileSelector,
    audioMasterEditFile,                    // deprecated
    audioMasterGetChunkFile,                // deprecated
    audioMasterGetInputSpeakerArrangement,  // deprecated
};
static_assert(audioMasterGetTime == 7 && audioMasterIOChanged == 13 && audioMasterSizeWindow == 15);
static_assert(audioMasterGetVendorString == 32 && audioMasterUpdateDisplay == 42);
// The last entry is 49, which with 5 left unused makes 49 opcodes.
static_assert(audioMasterEndEdit == 44 && audioMasterGetInputSpeakerArrangement == 49);

// ---------------------------------------------------------------------------
// String buffer sizes, NUL included.

enum VstStringConstants : VstInt32 {
    // With the NUL counted, 24 bytes leave room for 23 characters, and the 8 of kVstMaxParamStrLen
    // for 7.
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen = 100,
};

// ---------------------------------------------------------------------------
// Events.

enum VstEventTypes : VstInt32 {
    kVstMidiType = 1,
    kVstAudioType,      // deprecated
    kVstVideoType,      // deprecated
    kVstParameterType,  // deprecated
    kVstTriggerType,    // deprecated
    // The deprecated types above keep this value at 6.
    kVstSysExType,
};

// The common head of all events: read type first, then cast to the matching record. A VstMidiEvent
// has the same 32 bytes, but a VstMidiSysexEvent has 48, so copying by sizeof(VstEvent) would cut
// it short.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};
static_assert(offsetof(VstEvent, deltaFrames) == 8 && sizeof(VstEvent) == 32);

// A head followed by pointers to the events, not the events themselves. Loop up to numEvents,
// never to the declared 2. Five events need 16 + 5 * 8 = 56 bytes.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];  // allocated with as many entries as there are events
};
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstEvents) == 32);

enum VstMidiEventFlags : VstInt32 {
    // Marks an event played live rather than read from the sequencer.
    kVstMidiEventIsRealtime = 1 << 0,
};

struct VstMidiEvent {
    VstInt32 type;         // kVstMidiType
    VstInt32 byteSize;     // sizeof(VstMidiEvent)
    VstInt32 deltaFrames;  // sample offset in the next block
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Middle C at velocity 100 on the first channel is 0x90, 60, 100, 0. Plain char is signed on
    // this platform, so the status byte reads as -112 until it is cast to unsigned char.
    char midiData[4];  // status, data 1, data 2, 0
    // Fine tuning in cents, from -64 to 63.
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(offsetof(VstMidiEvent, type) == 0);
static_assert(offsetof(VstMidiEvent, byteSize) == 4);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, flags) == 12);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, noteOffset) == 20);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(sizeof(VstMidiEvent) == 32);

struct VstMidiSysexEvent {
    VstInt32 type;  // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    // Counts the bytes at sysexDump, not the size of this record.
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    // The message lies outside the record, so copying the struct copies only this pointer.
    char* sysexDump;
    VstIntPtr resvd2;
};
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
static_assert(offsetof(VstMidiSysexEvent, resvd1) == 24);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(offsetof(VstMidiSysexEvent, resvd2) == 40);
static_assert(sizeof(VstMidiSysexEvent) == 48);

// ---------------------------------------------------------------------------
// Time info (host-owned, answer to audioMasterGetTime).

enum VstTimeInfoFlags : VstInt32 {
    // The low bits describe the transport, while the Valid bits tell which optional fields of
    // VstTimeInfo are filled. Test the bit before reading its field. Playing with position and
    // tempo known is 2 + 512 + 1024 = 1538.
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

struct VstTimeInfo {
    // Needs no Valid bit, and neither does sampleRate.
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    // Position in quarter notes. At a steady 120 beats per minute and 48000 Hz, sample 96000 is 2
    // seconds in, which is 4.0.
    double ppqPos;
    double tempo;
    // Start of the current bar, in quarter notes like ppqPos and the two cycle positions.
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    // Distance to the nearest MIDI clock, of which there are 24 in a quarter note.
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};
static_assert(offsetof(VstTimeInfo, samplePos) == 0);
static_assert(offsetof(VstTimeInfo, sampleRate) == 8);
static_assert(offsetof(VstTimeInfo, nanoSeconds) == 16);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, barStartPos) == 40);
static_assert(offsetof(VstTimeInfo, cycleStartPos) == 48);
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, timeSigDenominator) == 68);
static_assert(offsetof(VstTimeInfo, smpteOffset) == 72);
static_assert(offsetof(VstTimeInfo, smpteFrameRate) == 76);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);
// Eight doubles and six 32-bit fields, 64 + 24 = 88 bytes without padding.
static_assert(sizeof(VstTimeInfo) == 88);

// ---------------------------------------------------------------------------
// Pins and speakers.

enum VstPinPropertiesFlags : VstInt32 {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    // Says that arrangementType is meaningful; otherwise it is to be ignored.
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(VstPinProperties, future) == 80);
static_assert(sizeof(VstPinProperties) == 128);

enum VstSpeakerArrangementType : VstInt32 {
    // The special cases are negative, which leaves 0 and up for real layouts.
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
};

struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxNameLen];
    VstInt32 type;
    char future[28];
};
static_assert(offsetof(VstSpeakerProperties, name) == 16);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
static_assert(sizeof(VstSpeakerProperties) == 112);

// Another record of variable length: n channels need 8 + n * 112 bytes, so 8 give the 904 asserted
// below and 12 need 1352. Copying by sizeof is right for 8 channels at most.
struct VstSpeakerArrangement {
    VstInt32 type;
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];  // allocated larger for more channels
};
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8);
static_assert(sizeof(VstSpeakerArrangement) == 904);

// ---------------------------------------------------------------------------
// Editor rectangle and keys.

struct ERect {
    // The order is top, left, bottom, right, unlike CRect, which starts with left. Brace
    // initialisation in the wrong order compiles silently.
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};
static_assert(offsetof(ERect, left) == 2 && offsetof(ERect, bottom) == 4 && offsetof(ERect, right) == 6);
static_assert(sizeof(ERect) == 8);

// Key passed to the editor with effEditKeyDown / effEditKeyUp.
struct VstKeyCode {
    VstInt32 character;
    unsigned char virt;      // virtual key, 0 = use character
    unsigned char modifier;  // VstModifierKey bits
};

// Bits combine, so shift with control is 1 + 8 = 9.
enum VstModifierKey : unsigned char {
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2,
    MODIFIER_CONTROL = 1 << 3,
};

// Sent in value with effSetEditKnobMode.
enum VstKnobMode : VstInt32 {
    kCircularMode = 0,
    kRelativCircularMode,
    kLinearMode,
};

// ---------------------------------------------------------------------------
// Parameter properties.

enum VstParameterFlags : VstInt32 {
    // Apart from the switch and ramp bits, these tell which fields of VstParameterProperties the
    // plug-in filled in.
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// The host provides the record with effGetParameterProperties, and the plug-in fills it and sets
// flags to match.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    VstInt16 displayIndex;
    VstInt16 category;
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(sizeof(VstParameterProperties) == 152);

// ---------------------------------------------------------------------------
// MIDI program and key names.

struct MidiProgramName {
    // Set by the host before the call as the question; the plug-in fills in the rest.
    VstInt32 thisProgramIndex;
    char name[kVstMaxNameLen];
    char midiProgram;  // -1 = none
    char midiBankMsb;
    char midiBankLsb;
    char reserved;
    VstInt32 parentCategoryIndex;  // -1 = none
    VstInt32 flags;
};
static_assert(offsetof(MidiProgramName, midiProgram) == 68);
static_assert(offsetof(MidiProgramName, parentCategoryIndex) == 72);
static_assert(sizeof(MidiProgramName) == 80);

struct MidiProgramCategory {
    VstInt32 thisCategoryIndex;
    char name[kVstMaxNameLen];
    VstInt32 parentCategoryIndex;
    VstInt32 flags;
};
static_assert(offsetof(MidiProgramCategory, parentCategoryIndex) == 68);
static_assert(sizeof(MidiProgramCategory) == 76);

// The host sets the program and key numbers, and the plug-in answers with keyName.
struct MidiKeyName {
    VstInt32 thisProgramIndex;
    VstInt32 thisKeyNumber;
    char keyName[kVstMaxNameLen];
    VstInt32 reserved;
    VstInt32 flags;
};
static_assert(offsetof(MidiKeyName, keyName) == 8 && offsetof(MidiKeyName, reserved) == 72);
static_assert(sizeof(MidiKeyName) == 80);

// Passed with effBeginLoadBank and effBeginLoadProgram so the plug-in can refuse foreign data
// before the load.
struct VstPatchChunkInfo {
    VstInt32 version;
    VstInt32 pluginUniqueID;
    VstInt32 pluginVersion;
    // Programs when a bank is loaded, parameters when a single program is.
    VstInt32 numElements;
    char future[48];
};
static_assert(sizeof(VstPatchChunkInfo) == 64);

// ---------------------------------------------------------------------------
// Enumerations of answers.

enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    // A container of several plug-ins, which the host lists with effShellGetNextPlugin.
    kPlugCategShell,
    kPlugCategGenerator,
};

enum VstProcessLevels : VstInt32 {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser,
    kVstProcessLevelRealtime,
    // The call comes from the audio thread, where blocking would cause dropouts.
    kVstProcessLevelPrefetch,
    kVstProcessLevelOffline,
};

enum VstAutomationStates : VstInt32 {
    kVstAutomationUnsupported = 0,
    kVstAutomationOff,
    kVstAutomationRead,
    kVstAutomationWrite,
    kVstAutomationReadWrite,
};

enum VstProcessPrecision : VstInt32 {
    // 32-bit float samples through processReplacing; the next value selects
    // processDoubleReplacing.
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64,
};
