#pragma once
// Base class of a VST 2.4 plug-in: owns the AEffect record handed to the host,
// turns the host's dispatcher calls into virtual calls and wraps the basic host
// callbacks. AudioEffectX adds the 2.x calls.

#include "platform/AEffEditor.h"
#include "platform/VstAbi.h"

#include <atomic>
#include <cstddef>

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    // Deletes the editor.
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }
    // Takes ownership; sets or clears effFlagsHasEditor.
    virtual void setEditor(AEffEditor* newEditor);
    virtual AEffEditor* getEditor() { return editor; }

    // ---- Host -> plug-in ----------------------------------------------------
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setParameter(VstInt32 index, float value) {}
    virtual float getParameter(VstInt32 index) { return 0.0f; }

    virtual void setSampleRate(float newSampleRate) { sampleRate = newSampleRate; }
    virtual void setBlockSize(VstInt32 newBlockSize) { blockSize = newBlockSize; }

    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {}
    // Deprecated accumulating process: adds into the outputs.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) {}

    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* name) {}
    virtual void getProgramName(char* name) { *name = 0; }

    virtual void getParameterLabel(VstInt32 index, char* label) { *label = 0; }
    virtual void getParameterDisplay(VstInt32 index, char* text) { *text = 0; }
    virtual void getParameterName(VstInt32 index, char* text) { *text = 0; }

    // *data receives a buffer owned by the plug-in; returns its size (0 = none).
    virtual VstInt32 getChunk(void** data, bool isPreset = false) { return 0; }
    // data is valid only during the call; returns 1 if accepted.
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) { return 0; }

    // Deprecated level meter; the dispatcher reports it scaled by 32767.
    virtual float getVu() { return 0.0f; }

    // ---- Set-up of the AEffect record ---------------------------------------
    virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    virtual void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    virtual void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    virtual void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    virtual void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }

    // ---- Plug-in -> host ----------------------------------------------------
    // Host's VST version (2400 for 2.4); 0 without a host or from a very old one.
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();
    // setParameter, then tells the host (audioMasterAutomate).
    virtual void setParameterAutomated(VstInt32 index, float value);

    virtual float getSampleRate() { return sampleRate; }
    virtual VstInt32 getBlockSize() { return blockSize; }

    // ---- Text helpers (write at most maxLen characters and a NUL) ------------
    static void dB2string(float value, char* text, VstInt32 maxLen);
    static void Hz2string(float samples, float sampleRate, char* text, VstInt32 maxLen);
    static void ms2string(float samples, float sampleRate, char* text, VstInt32 maxLen);
    static void float2string(float value, char* text, VstInt32 maxLen);
    static void int2string(VstInt32 value, char* text, VstInt32 maxLen);

    // Set by the constructor from the host's vendor string: the host is our own
    // standalone application ("MorvaneStandalone") or our own audio-unit wrapper
    // ("MorvaneAudioUnit"). The editor reads them; they also pick the second mouse route.
    bool hostIsOwnStandalone = false;
    bool hostIsOwnAudioUnit = false;

protected:
    void setFlag(VstInt32 flag, bool state)
    {
        if (state)
            cEffect.flags |= flag;
        else
            cEffect.flags &= ~flag;
    }

    audioMasterCallback audioMaster = nullptr;
    AEffEditor* editor = nullptr;
    // Set on the host's thread (effSetSampleRate) while the audio thread may read it.
    std::atomic<float> sampleRate{44100.0f};
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms = 0;
    VstInt32 numParams = 0;
    VstInt32 curProgram = 0;
    AEffect cEffect{};
};

// Copies at most maxLen characters and always terminates (dst holds maxLen + 1 bytes).
char* vst_strncpy(char* dst, const char* src, std::size_t maxLen);
// Appends to dst so that it holds at most maxLen characters and a NUL.
char* vst_strncat(char* dst, const char* src, std::size_t maxLen);

// Made by each deliverable: creates its instance for the host (null when it cannot).
// The entry points VSTPluginMain and main_macho (plugin/VstPluginMain.cpp, compiled
// into every plug-in module) call it after the host answered audioMasterVersion.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
