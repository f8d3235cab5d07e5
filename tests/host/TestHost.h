#pragma once
// A small VST 2.4 host for tests and the demo: loads a plug-in module through its
// entry point, records every call the plug-in makes back to the host, sends MIDI
// with sample offsets, renders blocks and moves chunks. Talks only the binary
// interface, so it serves our plug-ins and third-party ones alike.

#include "platform/VstAbi.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvana::test {

// One call from the plug-in to the host callback.
struct HostCall {
    VstInt32 opcode = 0;
    VstInt32 index = 0;
    VstIntPtr value = 0;
    float opt = 0.0f;
    bool withEffect = false;  // false when the plug-in passed a null AEffect
    std::string text;         // the string the plug-in passed (audioMasterCanDo)
};

// A MIDI message at a frame position of a render.
struct TimedMidi {
    int frame = 0;
    unsigned char status = 0;
    unsigned char data1 = 0;
    unsigned char data2 = 0;
};

TimedMidi midiNoteOn(int frame, int key, int velocity = 100, int channel = 0);
TimedMidi midiNoteOff(int frame, int key, int channel = 0);

struct HostSettings {
    VstIntPtr version = kVstVersion;  // answer to audioMasterVersion
    std::string vendor = "Orvana";
    std::string product = "Orvana Test Host";
    VstInt32 vendorVersion = 1;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 256;
    bool giveTimeInfo = true;
    double tempo = 120.0;
    VstInt32 timeInfoFlags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
    // Where the editor's window opens on the screen (tests that move the real
    // pointer keep theirs clear of the other tests' windows at the origin).
    int editorX = 0;
    int editorY = 0;
    // Fixed answers for any opcode; they win over the defaults.
    std::map<VstInt32, VstIntPtr> answers;
};

class TestHost {
public:
    explicit TestHost(HostSettings settings = {});
    ~TestHost();  // closes the plug-in and unloads the module
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // dlopen the module and call the entry point (VSTPluginMain or main_macho).
    // True when the plug-in handed back an AEffect with the right magic; error() says why not.
    bool load(const std::string& modulePath, const std::string& entryName = "VSTPluginMain");
    // An instance made in this process by an entry function, driven the same
    // way; close() leaves nothing to unload.
    using EntryProc = AEffect* (*)(audioMasterCallback);
    bool create(EntryProc entry);
    const std::string& error() const { return error_; }
    AEffect* effect() const { return effect_; }

    // effOpen, sample rate, block size, resume: what a host does before playing.
    void start();
    void suspend();
    void resume();
    // effMainsChanged 0 (when resumed), effClose; dlclose. Safe to call twice.
    void close();

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    // A string query (effGetEffectName, effGetParamName, ...), into a roomy buffer.
    std::string getString(VstInt32 opcode, VstInt32 index = 0);
    VstInt32 canDo(const std::string& text);

    // Events for the next processBlock.
    void sendMidi(const std::vector<TimedMidi>& events);
    // processReplacing for frames samples into the output buffers.
    void processBlock(int frames);
    const std::vector<std::vector<float>>& blockOutputs() const { return blockOutputs_; }
    // Output buffers are filled with this before every processReplacing call.
    float outputPrefill = 0.0f;

    // Renders frames samples in host blocks, each event sent in its block at its offset.
    // Returns every output channel, all frames.
    std::vector<std::vector<float>> render(int frames, const std::vector<TimedMidi>& events = {});

    // The editor in a real X11 window, as a host embeds it (needs a display; false
    // without one or when the plug-in has no editor). idleEditor runs effEditIdle.
    bool openEditor();
    void idleEditor(int times = 1);
    void closeEditor();
    // effClose with the editor still open, then the window destroyed without
    // effEditClose, as some hosts do; the module stays loaded until close().
    // beforeWindowGoes runs between the two.
    void closeLeavingEditorOpen(const std::function<void()>& beforeWindowGoes = {});
    // Width and height of the plug-in's editor rectangle (effEditGetRect), 0 x 0 if none.
    std::pair<int, int> editorSize();
    // audioMasterSizeWindow resizes the editor's window and answers 1.
    // The host's X connection (a Display*) and the editor's parent window, 0 while closed.
    void* xDisplay() const { return display_; }
    unsigned long editorWindow() const { return window_; }

    std::vector<std::uint8_t> getChunk(bool preset = false);
    bool setChunk(const std::vector<std::uint8_t>& data, bool preset = false);

    HostSettings& settings() { return settings_; }
    VstTimeInfo& timeInfo() { return timeInfo_; }

    std::vector<HostCall> calls() const;
    int countCalls(VstInt32 opcode) const;
    void clearCalls();

    static double rms(const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = SIZE_MAX);
    static float peak(const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = SIZE_MAX);
    // Index of the first sample whose magnitude exceeds threshold, or -1.
    static long firstAbove(const std::vector<float>& samples, float threshold);

private:
    bool attach(EntryProc entry);
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    HostSettings settings_;
    VstTimeInfo timeInfo_{};
    void* module_ = nullptr;
    AEffect* effect_ = nullptr;
    bool resumed_ = false;
    void* display_ = nullptr;
    unsigned long window_ = 0;
    bool processing_ = false;
    std::string error_;
    double samplePos_ = 0.0;

    std::vector<TimedMidi> pending_;
    std::vector<VstMidiEvent> midiEvents_;
    std::vector<char> eventList_;
    std::vector<std::vector<float>> inputs_;
    std::vector<std::vector<float>> blockOutputs_;

    mutable std::mutex callsLock_;
    std::vector<HostCall> calls_;
};

}  // namespace orvana::test
