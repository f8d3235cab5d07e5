/*
 * Translates VST 2.x opcodes into virtual calls, and the plug-in's requests into audioMaster
 * callbacks. A host call enters dispatcher, which casts index, value, ptr and opt to what the
 * opcode means, calls a handler and turns its answer into an integer; opcodes not listed go on to
 * AudioEffect::dispatcher. In the other direction the requests pass &cEffect, so the host can tell
 * which instance is asking, and they do without a host when audioMaster is null. updateSampleRate
 * and updateBlockSize also store the answer in the base class fields that getSampleRate and
 * getBlockSize read.
 */
#include "platform/AudioEffectX.h"

#include <cstring>

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effProcessEvents:
        return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    // ptr is passed on even when it is null, so an override of string2parameter has to test text
    // before reading it.
    case effString2Parameter:
        return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetNumProgramCategories:
        return getNumCategories();
    case effGetProgramNameIndexed:
        if (ptr == nullptr)
            return 0;
        // The argument order changes here: value carries the category and index the program. With
        // value 2 and index 5 the call is getProgramNameIndexed(2, 5, ptr).
        return getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effCopyProgram:
        return copyProgram(index) ? 1 : 0;
    case effGetInputProperties:
        if (ptr == nullptr)
            return 0;
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        if (ptr == nullptr)
            return 0;
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetSpeakerArrangement:
        // The address of the input arrangement travels in value and that of the output arrangement
        // in ptr. Neither is tested here, so an override must expect null for both.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effSetBlockSizeAndSampleRate:
        return setBlockSizeAndSampleRate(static_cast<VstInt32>(value), opt) ? 1 : 0;
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        // && binds tighter than ?:, so a null ptr gives 0 without calling the handler. The vendor
        // and product cases below rely on the same order.
        return ptr != nullptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
        return ptr != nullptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
        return ptr != nullptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        // Returned as it is, not reduced to 0 or 1: the result is a full VstIntPtr whose meaning
        // belongs to the override.
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return ptr != nullptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetParameterProperties:
        if (ptr == nullptr)
            return 0;
        return getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (editor == nullptr)
            return 0;
        VstKeyCode key{};
        key.character = index;
        // Index brought the character and value the virtual key code, of which the low eight bits
        // are kept.
        key.virt = static_cast<unsigned char>(value);
        // The modifier flags come as a float; one that is no flag byte (NaN,
        // negative, huge) means no modifier instead of an undefined conversion.
        key.modifier = opt >= 0.0f && opt < 256.0f ? static_cast<unsigned char>(opt) : 0;
        const bool used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        return used ? 1 : 0;
    }
    case effSetEditKnobMode:
        return editor != nullptr && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetMidiProgramName:
        return ptr != nullptr ? getMidiProgramName(index, static_cast<MidiProgramName*>(ptr)) : 0;
    case effGetCurrentMidiProgram:
        // A null ptr answers -1, like the default getCurrentMidiProgram, because 0 would look like
        // a valid program number.
        return ptr != nullptr ? getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr)) : -1;
    case effGetMidiProgramCategory:
        return ptr != nullptr ? getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr)) : 0;
    case effHasMidiProgramsChanged:
        return hasMidiProgramsChanged(index) ? 1 : 0;
    case effGetMidiKeyName:
        return ptr != nullptr && getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)) ? 1 : 0;
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effGetSpeakerArrangement:
        // Both arguments are addresses of pointers that the handler fills, and the default one
        // writes to both without testing them, so both must be present.
        if (value == 0 || ptr == nullptr)
            return 0;
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    case effShellGetNextPlugin:
        return ptr != nullptr ? getNextShellPlugin(static_cast<char*>(ptr)) : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetTotalSampleToProcess:
        return setTotalSampleToProcess(static_cast<VstInt32>(value));
    case effSetPanLaw:
        return setPanLaw(static_cast<VstInt32>(value), opt) ? 1 : 0;
    case effBeginLoadBank:
        return ptr != nullptr ? beginLoadBank(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
    case effBeginLoadProgram:
        return ptr != nullptr ? beginLoadProgram(static_cast<VstPatchChunkInfo*>(ptr)) : 0;
    case effSetProcessPrecision:
        return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        // Everything else, such as the basic effSetSampleRate, is handled by the base class. A
        // subclass that overrides dispatcher must likewise forward what it does not handle, or
        // these calls are lost.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output)
{
    *input = nullptr;
    *output = nullptr;
    // Both results were cleared first, so a host that ignores the false answer finds null pointers
    // instead of whatever its variables held.
    return false;
}

VstPlugCategory AudioEffectX::getPlugCategory()
{
    // Reads the same flag bit the host sees in the AEffect record, so isSynth has to run before
    // the host asks for the category.
    return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

// ---- Host callbacks ---------------------------------------------------------

void AudioEffectX::wantEvents(VstInt32 filter)
{
    // The filter travels in the value argument; index stays 0. getTimeInfo passes its filter the
    // same way.
    if (audioMaster != nullptr)
        audioMaster(&cEffect, audioMasterWantMidi, 0, filter, nullptr, 0.0f);
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    if (audioMaster == nullptr)
        return nullptr;
    // The host returns the record's address as an integer, and an answer of 0 becomes a null
    // pointer, so callers must test the result even when a host is present. The record is the
    // host's and must not be freed.
    return reinterpret_cast<VstTimeInfo*>(audioMaster(&cEffect, audioMasterGetTime, 0, filter, nullptr, 0.0f));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    // Just the answer 1 counts as success here, whereas the yes-or-no requests below accept any
    // non-zero value.
    return audioMaster != nullptr && audioMaster(&cEffect, audioMasterProcessEvents, 0, 0, events, 0.0f) == 1;
}

bool AudioEffectX::ioChanged()
{
    // The request carries no numbers of its own, so the new channel counts or delay must already
    // be in cEffect when it is sent.
    return audioMaster != nullptr && audioMaster(&cEffect, audioMasterIOChanged, 0, 0, nullptr, 0.0f) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    return audioMaster != nullptr && audioMaster(&cEffect, audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
}

double AudioEffectX::updateSampleRate()
{
    if (audioMaster != nullptr) {
        // The rate comes back as an integer, so a fraction cannot arrive. An answer of 48000 is
        // stored as 48000.0f; 0 or less keeps the previous rate. The field is written directly, so
        // an override of setSampleRate is not told of the change.
        const VstIntPtr rate = audioMaster(&cEffect, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
        if (rate > 0)
            sampleRate = static_cast<float>(rate);
    }
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize()
{
    if (audioMaster != nullptr) {
        // Follows updateSampleRate: a size of 0 or less keeps the old one, and setBlockSize is not
        // called.
        const VstIntPtr size = audioMaster(&cEffect, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f);
        if (size > 0)
            blockSize = static_cast<VstInt32>(size);
    }
    return blockSize;
}

namespace {
VstInt32 askHost(audioMasterCallback host, AEffect* effect, VstInt32 opcode)
{
    // 0 stands both for a missing host and for a host that answered 0; callers cannot tell the two
    // apart.
    return host != nullptr ? static_cast<VstInt32>(host(effect, opcode, 0, 0, nullptr, 0.0f)) : 0;
}

// Hosts may fill more than the documented 64 bytes; take the answer into a roomy
// buffer and hand the caller at most the documented length.
bool askHostString(audioMasterCallback host, AEffect* effect, VstInt32 opcode, char* text, std::size_t maxLen)
{
    if (text == nullptr)
        return false;
    // Emptied before the host test, so the caller gets a valid empty string even when the request
    // fails.
    text[0] = 0;
    if (host == nullptr)
        return false;
    char answer[256] = {};
    const bool ok = host(effect, opcode, 0, 0, answer, 0.0f) != 0;
    // Forces an end on an answer that filled the whole buffer, since vst_strncpy needs a
    // terminated source.
    answer[sizeof(answer) - 1] = 0;
    // vst_strncpy writes up to its limit plus a NUL, hence the minus one: a maxLen of 64 gives at
    // most 63 characters and the NUL. maxLen must be at least 1, as 0 would wrap to a huge
    // unsigned number. The copy happens even when the host answered 0.
    vst_strncpy(text, answer, maxLen - 1);
    return ok;
}
}  // namespace

VstInt32 AudioEffectX::getInputLatency()
{
    return askHost(audioMaster, &cEffect, audioMasterGetInputLatency);
}
VstInt32 AudioEffectX::getOutputLatency()
{
    return askHost(audioMaster, &cEffect, audioMasterGetOutputLatency);
}
VstInt32 AudioEffectX::getCurrentProcessLevel()
{
    return askHost(audioMaster, &cEffect, audioMasterGetCurrentProcessLevel);
}
VstInt32 AudioEffectX::getAutomationState()
{
    return askHost(audioMaster, &cEffect, audioMasterGetAutomationState);
}
VstInt32 AudioEffectX::getHostVendorVersion()
{
    return askHost(audioMaster, &cEffect, audioMasterGetVendorVersion);
}
VstInt32 AudioEffectX::getHostLanguage()
{
    return askHost(audioMaster, &cEffect, audioMasterGetLanguage);
}

bool AudioEffectX::getHostVendorString(char* text)
{
    return askHostString(audioMaster, &cEffect, audioMasterGetVendorString, text, kVstMaxVendorStrLen);
}

bool AudioEffectX::getHostProductString(char* text)
{
    return askHostString(audioMaster, &cEffect, audioMasterGetProductString, text, kVstMaxProductStrLen);
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster != nullptr ? audioMaster(&cEffect, audioMasterVendorSpecific, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffectX::canHostDo(char* text)
{
    if (audioMaster == nullptr || text == nullptr)
        return 0;
    // The host's answer is passed on unscaled, so a negative one stays negative; test for a
    // positive result, not for non-zero.
    return static_cast<VstInt32>(audioMaster(&cEffect, audioMasterCanDo, 0, 0, text, 0.0f));
}

void* AudioEffectX::getDirectory()
{
    if (audioMaster == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(audioMaster(&cEffect, audioMasterGetDirectory, 0, 0, nullptr, 0.0f));
}

bool AudioEffectX::updateDisplay()
{
    return audioMaster != nullptr && audioMaster(&cEffect, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f) != 0;
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    return audioMaster != nullptr && audioMaster(&cEffect, audioMasterBeginEdit, index, 0, nullptr, 0.0f) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    // Nothing is remembered from beginEdit, so the caller must pass the same index and keep the
    // two calls paired.
    return audioMaster != nullptr && audioMaster(&cEffect, audioMasterEndEdit, index, 0, nullptr, 0.0f) != 0;
}
