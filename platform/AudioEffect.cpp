/*
 * Joins the host's C interface to a C++ plug-in object. The constructor fills the AEffect record
 * with plain functions, which find the object again through the record's object pointer and call
 * its methods. Opcodes go through dispatcher to the effect or its editor, while requests to the
 * host go through audioMaster and are skipped when that is null. The object owns its editor and is
 * itself deleted by effClose, so nothing may use it after that opcode. The string helpers write
 * bounded, terminated text.
 */
#include "platform/AudioEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Null when the record is missing or carries no object; the callbacks below then do nothing or
// answer 0.
AudioEffect* effectOf(AEffect* e)
{
    return e != nullptr ? static_cast<AudioEffect*>(e->object) : nullptr;
}

VstIntPtr dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffect* effect = effectOf(e);
    // effClose destroys the effect inside this call, so only the returned value may be used after
    // it.
    return effect != nullptr ? effect->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* effect = effectOf(e))
        effect->process(inputs, outputs, sampleFrames);
}

void processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* effect = effectOf(e))
        effect->processReplacing(inputs, outputs, sampleFrames);
}

void processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* effect = effectOf(e))
        effect->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void setParameterClass(AEffect* e, VstInt32 index, float value)
{
    if (AudioEffect* effect = effectOf(e))
        effect->setParameter(index, value);
}

float getParameterClass(AEffect* e, VstInt32 index)
{
    AudioEffect* effect = effectOf(e);
    return effect != nullptr ? effect->getParameter(index) : 0.0f;
}

// snprintf into a buffer of maxLen + 1 bytes.
template <typename... Args>
void formatInto(char* text, VstInt32 maxLen, const char* format, Args... args)
{
    // A negative maxLen would turn into a huge size in the cast. snprintf counts the terminating
    // zero in its size, so maxLen 8 lets 8 characters through and writes at most 9 bytes; longer
    // text is cut.
    if (text == nullptr || maxLen < 0)
        return;
    std::snprintf(text, static_cast<std::size_t>(maxLen) + 1, format, args...);
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams)
{
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    // Flags start empty; setEditor keeps effFlagsHasEditor in step with the editor pointer.
    cEffect.flags = 0;
    // effectOf casts this pointer straight back to AudioEffect, so it must be stored as that type
    // and not as a derived one.
    cEffect.object = this;
    cEffect.uniqueID = vstFourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingClass;
    cEffect.processDoubleReplacing = processDoubleReplacingClass;

    // Our own standalone application and audio-unit wrapper name themselves through
    // the vendor string; the buffer is larger than any host is allowed to fill.
    if (audioMaster != nullptr) {
        // The record is filled before the callback receives its address. The derived constructors
        // have not run yet, so a host calling back from here reaches only this class's methods.
        char vendor[136] = " ";
        audioMaster(&cEffect, audioMasterGetVendorString, 0, 0, vendor, 0.0f);
        // Ends the text inside the array even if the host left no terminator. A host that writes
        // nothing leaves the single space, which matches neither name.
        vendor[sizeof(vendor) - 1] = 0;
        if (std::strcmp(vendor, "MorvaneStandalone") == 0)
            hostIsOwnStandalone = true;
        else if (std::strcmp(vendor, "MorvaneAudioUnit") == 0)
            hostIsOwnAudioUnit = true;
    }
}

AudioEffect::~AudioEffect()
{
    // Derived destructors have already run, so an editor that calls the effect while being
    // destroyed reaches this class's versions, and a cast to AudioEffectX gives null.
    delete editor;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    // Takes ownership of the new editor. The comparison keeps a repeated call with the same editor
    // from deleting the object about to be stored.
    if (newEditor != editor)
        delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        // close runs while the derived object is still whole. The delete requires an effect made
        // with new, and no member may be touched after it.
        close();
        delete this;
        return 1;
    case effSetProgram:
        // A host may send any number; only existing programs are selected.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr != nullptr)
            setProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramName:
        if (ptr != nullptr)
            getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (ptr != nullptr)
            getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (ptr != nullptr)
            getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (ptr != nullptr)
            getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effGetVu:
        // Scales the level to a 16-bit range; 0.5 gives 16383.5, which the cast cuts to 16383.
        return static_cast<VstIntPtr>(getVu() * 32767.0f);
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        // The host receives a pointer to the editor's own rectangle, not a copy, so the rectangle
        // has to outlive this call.
        return editor != nullptr && ptr != nullptr && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor != nullptr)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor != nullptr)
            editor->idle();
        return 0;
    case effEditDraw:
        if (editor != nullptr)
            editor->draw(static_cast<ERect*>(ptr));
        return 0;
    case effEditMouse:
        if (editor == nullptr)
            return 0;
        // x arrives in index and y in value. The buttons travel in opt, which is read only for the
        // two hosts recognised in the constructor.
        if (hostIsOwnStandalone || hostIsOwnAudioUnit)
            return editor->mouseWithButtons(index, static_cast<VstInt32>(value), static_cast<VstInt32>(opt));
        return editor->mouse(index, static_cast<VstInt32>(value));
    case effEditKey:
        return editor != nullptr ? editor->key(static_cast<VstInt32>(value)) : 0;
    case effEditTop:
        if (editor != nullptr)
            editor->top();
        return 0;
    case effEditSleep:
        if (editor != nullptr)
            editor->sleep();
        return 0;
    case effIdentify:
        return kEffectIdentify;
    case effGetChunk:
        // The host's pointer is nulled before getChunk runs, so a getChunk that supplies nothing
        // does not leave an old address there. A nonzero index asks for the current program, zero
        // for the whole bank.
        if (ptr == nullptr)
            return 0;
        *static_cast<void**>(ptr) = nullptr;
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // An empty chunk never reaches setChunk, which would reset the whole
        // programme to its defaults: a host that hands over zero bytes has
        // lost the song, and the sound the musician has is worth more than
        // the defaults. The answer is 0 as for any refused chunk.
        if (ptr == nullptr || value <= 0 || value > 0x7fffffff)
            return 0;
        // The upper bound tested above is the largest VstInt32, so this cast keeps the size; a
        // 64-bit value of 0x100000001 would otherwise shrink to 1.
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        return 0;
    }
}

VstInt32 AudioEffect::getMasterVersion()
{
    if (audioMaster == nullptr)
        return 0;
    const VstIntPtr version = audioMaster(&cEffect, audioMasterVersion, 0, 0, nullptr, 0.0f);
    return version != 0 ? static_cast<VstInt32>(version) : 0;
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    if (audioMaster == nullptr)
        return 0;
    return static_cast<VstInt32>(audioMaster(&cEffect, audioMasterCurrentId, 0, 0, nullptr, 0.0f));
}

void AudioEffect::masterIdle()
{
    if (audioMaster != nullptr)
        audioMaster(&cEffect, audioMasterIdle, 0, 0, nullptr, 0.0f);
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // The value is applied before the host is told, so a host that reads the parameter back from
    // within the callback gets the new one.
    setParameter(index, value);
    if (audioMaster != nullptr)
        audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::dB2string(float value, char* text, VstInt32 maxLen)
{
    // Zero and negative values have no finite logarithm and print as minus infinity. Otherwise 1.0
    // gives 0.00 and 0.5 gives -6.02.
    if (value <= 0.0f)
        formatInto(text, maxLen, "%s", "-oo");
    else
        formatInto(text, maxLen, "%.2f", 20.0 * std::log10(static_cast<double>(value)));
}

void AudioEffect::Hz2string(float samples, float rate, char* text, VstInt32 maxLen)
{
    // samples is the length of one period, so 100 samples at a rate of 44100 print 441, with any
    // fraction dropped. Zero is caught first, as the infinite quotient would not fit an int.
    if (samples == 0.0f)
        formatInto(text, maxLen, "%d", 0);
    else
        formatInto(text, maxLen, "%d", static_cast<int>(rate / samples));
}

void AudioEffect::ms2string(float samples, float rate, char* text, VstInt32 maxLen)
{
    // 441 samples at a rate of 44100 print 10.00. The test keeps a zero rate out of the division.
    if (rate <= 0.0f)
        formatInto(text, maxLen, "%d", 0);
    else
        formatInto(text, maxLen, "%.2f", static_cast<double>(samples) * 1000.0 / rate);
}

void AudioEffect::float2string(float value, char* text, VstInt32 maxLen)
{
    formatInto(text, maxLen, "%.2f", static_cast<double>(value));
}

void AudioEffect::int2string(VstInt32 value, char* text, VstInt32 maxLen)
{
    formatInto(text, maxLen, "%d", static_cast<int>(value));
}

// dst needs maxLen + 1 bytes: with maxLen 3, "abcd" becomes "abc" plus the zero. Unlike strncpy it
// terminates a cut text and does not pad a short one; a null src gives an empty string.
char* vst_strncpy(char* dst, const char* src, std::size_t maxLen)
{
    std::size_t n = 0;
    if (src != nullptr)
        for (; n < maxLen && src[n] != 0; ++n)
            dst[n] = src[n];
    dst[n] = 0;
    return dst;
}

// maxLen limits the whole text, not the added part as in strncat: "ab" plus "cd" with maxLen 3
// gives "abc". dst must already be terminated.
char* vst_strncat(char* dst, const char* src, std::size_t maxLen)
{
    std::size_t used = std::strlen(dst);
    if (src != nullptr)
        for (std::size_t i = 0; used < maxLen && src[i] != 0; ++i)
            dst[used++] = src[i];
    // When nothing was added, because src is null or empty or dst was already full, this rewrites
    // the zero that was there.
    dst[used] = 0;
    return dst;
}
