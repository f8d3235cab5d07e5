// A minimal instrument on the VST layer, built as a plug-in module like the
// deliverables: the test host and the demo load it through its entry point.
// Sine voices that start and stop at the exact sample offset of their MIDI
// events, one "Volume" parameter, the volume as its chunk, and an editor on the
// VSTGUI layer: one bitmap view (bmp09000.png beside the module) that reports
// the mouse button word of a press and of a drag to the host.

#include "browser/CMapLookAndFeel.h"
#include "platform/JuceGlue.h"
#include "platform/AEffGUIEditor.h"
#include "platform/AudioEffectX.h"
#include "platform/CBitmap.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Notes that can sound at once. A further note-on takes over the first voice instead of being
// dropped.
constexpr int kVoices = 8;

// Automation indices on which the editor's view reports button words (word / 255).
constexpr VstInt32 kPressWordIndex = 1;
// setParameter acts on index 0 alone, so reports on 1 and 2 reach the host without touching the
// volume.
constexpr VstInt32 kDragWordIndex = 2;
// effVendorSpecific questions the editor tests ask.
constexpr VstInt32 kAskKnobMode = 1;
constexpr VstInt32 kAskJucePeers = 2;
constexpr VstInt32 kAskDesktopComponents = 3;

// JUCE runs from the first instance to the last, as in the deliverables.
std::mutex instancesLock;
// Guarded by instancesLock. The step from 0 to 1 starts JUCE and the step from 1 to 0 ends it, so
// both must happen under the lock.
int instances = 0;

class ButtonWordView : public CView {
public:
    ButtonWordView(const CRect& size, CBitmap* bitmap, AudioEffect* effect)
        : CView(size), bitmap(bitmap), effect(effect)
    {
        // The view holds a reference of its own, given back in the destructor, so the editor may
        // drop its reference as soon as the view exists.
        bitmap->remember();
    }
    ~ButtonWordView() override { bitmap->forget(); }

    void draw(CDrawContext* context) override { bitmap->draw(context, size); }
    // The whole word is reported, not just the button that went down, so other bits set in it
    // reach the host too.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override
    {
        report(kPressWordIndex, buttons);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override
    {
        // Moves without the left button are consumed but not reported, so hovering never looks
        // like a drag.
        if ((buttons & kLButton) != 0)
            report(kDragWordIndex, buttons);
        return kMouseEventHandled;
    }

private:
    // Scales the word to a parameter value: a word of 1 goes out as 1/255, about 0.0039, and the
    // receiver multiplies by 255 and rounds to get it back.
    void report(VstInt32 index, long buttons) { effect->setParameterAutomated(index, buttons / 255.0f); }

    CBitmap* bitmap;
    AudioEffect* effect;
};

class FixtureEditor : public AEffGUIEditor {
public:
    // The order is top, left, bottom, right, so the editor is 320 wide and 200 high.
    explicit FixtureEditor(AudioEffect* effect) : AEffGUIEditor(effect) { rect = {0, 0, 200, 320}; }

    // As the plug-in's own editor does: every call holds the GUI.
    bool open(void* parent) override
    {
        const JuceGuiScope gui;
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), parent, this);
        auto* bitmap = new CBitmap(9000);
        frame->addView(new ButtonWordView(CRect(10, 10, 50, 40), bitmap, effect));
        // Drops the reference from creation. The view's own reference keeps the bitmap alive from
        // here on.
        bitmap->forget();
        // The frame is built even for a null parent; only the answer tells the host that there was
        // no window to open in.
        return parent != nullptr;
    }
    void close() override
    {
        const JuceGuiScope gui;
        AEffGUIEditor::close();
        // Clearing the pointer makes a second close, or one without an open, skip the frame.
        if (frame != nullptr) {
            frame->forget();
            frame = nullptr;
        }
    }
    // As the plug-in's own editor does: JUCE's messages first, then the frame.
    void idle() override
    {
        const JuceGuiScope gui;
        juceIdle();
        AEffGUIEditor::idle();
    }
};

// Events held between two processReplacing calls; those beyond it are dropped.
constexpr int kMaxEvents = 256;

// MIDI passes through a queue: processEvents only copies events in, and the next processReplacing
// applies each at its sample offset and empties the queue. Voices therefore change in handle and
// suspend alone.
class FixtureSynth : public AudioEffectX {
public:
    explicit FixtureSynth(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 1, 1)
    {
        setNumInputs(0);
        setNumOutputs(2);
        setUniqueID(vstFourCharCode('O', 'v', 'F', 'x'));
        canProcessReplacing(true);
        programsAreChunks(true);
        isSynth(true);
        {
            // Without the lock, two instances created together could both see 0, or one could
            // start JUCE while another ends it.
            std::lock_guard<std::mutex> lock(instancesLock);
            if (instances++ == 0)
                juceInit(&createOrvanaLookAndFeel);
        }
        // Comes after juceInit, because the editor relies on JUCE. The destructor goes the other
        // way round: editor first, then JUCE.
        setEditor(new FixtureEditor(this));
    }
    ~FixtureSynth() override
    {
        {
            // The inner block ends the GUI hold before juceTerminate can run, so the hold is not
            // released on a JUCE already shut down.
            const JuceGuiScope gui;
            setEditor(nullptr);
        }
        std::lock_guard<std::mutex> lock(instancesLock);
        if (--instances == 0)
            juceTerminate();
    }

    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override
    {
        // The cast holds because the constructor installs a FixtureEditor and nothing but the
        // destructor replaces it.
        if (index == kAskKnobMode)
            return static_cast<FixtureEditor*>(getEditor())->getKnobMode();
        if (index == kAskJucePeers)
            return juce::ComponentPeer::getNumPeers();
        if (index == kAskDesktopComponents)
            return juce::Desktop::getInstance().getNumComponents();
        return 0;
    }

    void setParameter(VstInt32 index, float value) override
    {
        if (index == 0)
            volume_ = value;
    }
    float getParameter(VstInt32 index) override { return index == 0 ? volume_ : 0.0f; }
    void getParameterName(VstInt32 index, char* text) override
    {
        // One less than the field size leaves a byte for the terminating zero, here and in the
        // other text answers.
        vst_strncpy(text, index == 0 ? "Volume" : "", kVstMaxParamStrLen - 1);
    }
    void getParameterLabel(VstInt32 index, char* text) override { vst_strncpy(text, "", kVstMaxParamStrLen - 1); }
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        float2string(getParameter(index), text, kVstMaxParamStrLen - 1);
    }
    void getProgramName(char* name) override { vst_strncpy(name, "Sine", kVstMaxProgNameLen - 1); }

    // Hands out a pointer into this object, so the data lasts only as long as the instance and the
    // next call overwrites it. The flag is ignored: bank and program give the same bytes.
    VstInt32 getChunk(void** data, bool) override
    {
        std::memcpy(chunk_, &volume_, sizeof(volume_));
        *data = chunk_;
        return sizeof(chunk_);
    }
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool) override
    {
        if (byteSize != static_cast<VstInt32>(sizeof(float)))
            return 0;
        float v = 0.0f;
        std::memcpy(&v, data, sizeof(v));
        // Written as a negated range so that NaN is refused too: it fails both comparisons,
        // whereas v < 0 || v > 1 would let it through.
        if (!(v >= 0.0f && v <= 1.0f))
            return 0;
        volume_ = v;
        return 1;
    }

    bool getEffectName(char* name) override
    {
        vst_strncpy(name, "Orvana Fixture", kVstMaxEffectNameLen - 1);
        return true;
    }
    bool getProductString(char* text) override
    {
        vst_strncpy(text, "Orvana Fixture", kVstMaxProductStrLen - 1);
        return true;
    }
    bool getVendorString(char* text) override
    {
        vst_strncpy(text, "Morvane", kVstMaxVendorStrLen - 1);
        return true;
    }
    VstInt32 getVendorVersion() override { return 1000; }
    VstInt32 canDo(char* text) override
    {
        return std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : -1;
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override
    {
        if (index < 0 || index > 1)
            return false;
        vst_strncpy(properties->label, index == 0 ? "Fixture L" : "Fixture R", kVstMaxLabelLen - 1);
        // Only the first pin carries the stereo flag, which marks it as the start of a pair with
        // the next one.
        properties->flags = kVstPinIsActive | (index == 0 ? kVstPinIsStereo : 0);
        return true;
    }

    void resume() override { wantEvents(1); }
    void suspend() override
    {
        // A key of -1 marks a voice as idle. Phase, step and level can stay, since the next
        // note-on sets them anew.
        for (Voice& v : voices_)
            v.key = -1;
    }

    VstInt32 processEvents(VstEvents* events) override
    {
        for (VstInt32 i = 0; i < events->numEvents && queued_ < kMaxEvents; ++i) {
            const VstEvent* e = events->events[i];
            if (e == nullptr || e->type != kVstMidiType)
                continue;
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
            // Copied, as the host's events need not outlive the call. Where char is signed, a
            // status of 0x90 would read as -112 without the casts.
            queue_[queued_++] = {midi->deltaFrames, static_cast<unsigned char>(midi->midiData[0]),
                                 static_cast<unsigned char>(midi->midiData[1]),
                                 static_cast<unsigned char>(midi->midiData[2])};
        }
        return 1;
    }

    void processReplacing(float**, float** outputs, VstInt32 sampleFrames) override
    {
        // Ask for the transport like a tempo-following instrument would.
        getTimeInfo(kVstTempoValid);
        int next = 0;
        for (VstInt32 s = 0; s < sampleFrames; ++s) {
            // Events due at s act before sample s is computed: a note-on at frame 10 leaves
            // samples 0 to 9 silent and sounds from 10. The queue is read in arrival order, so
            // events are expected sorted by frame.
            while (next < queued_ && queue_[next].frame <= s)
                handle(queue_[next++]);
            float sum = 0.0f;
            for (Voice& v : voices_) {
                if (v.key < 0)
                    continue;
                // Advance first: the note's first sample is already audible.
                v.phase += v.step;
                // One subtraction is enough while the step stays below a full turn: key 127, about
                // 12544 Hz, advances some 1.79 radians per sample at 44100 Hz.
                if (v.phase > 2.0 * M_PI)
                    v.phase -= 2.0 * M_PI;
                sum += v.level * static_cast<float>(std::sin(v.phase));
            }
            // One voice at full velocity and volume peaks at 0.25, so four together stay within
            // 1.0.
            outputs[0][s] = outputs[1][s] = sum * volume_ * 0.25f;
        }
        // Events stamped at or past the block's end are applied now and heard from the next
        // block's first sample, so a late note-off cannot leave a note hanging.
        while (next < queued_)
            handle(queue_[next++]);
        queued_ = 0;
    }

private:
    struct Event {
        VstInt32 frame;
        unsigned char status, data1, data2;
    };
    struct Voice {
        int key = -1;
        double phase = 0.0, step = 0.0;
        float level = 0.0f;
    };

    void handle(const Event& e)
    {
        // Masks off the channel: 0x93 becomes 0x90, so all channels play the same voices.
        const int type = e.status & 0xF0;
        // A note-on with velocity 0 is a note-off in MIDI and falls through to the release branch.
        if (type == 0x90 && e.data2 > 0) {
            Voice* free = &voices_[0];
            for (Voice& v : voices_)
                if (v.key < 0) {
                    free = &v;
                    break;
                }
            free->key = e.data1;
            free->phase = 0.0;
            // Equal temperament around key 69 at 440 Hz, in radians per sample: key 81 gives 880
            // Hz, about 0.125 at 44100 Hz. The rate is read at note-on, so held notes keep their
            // step if it changes.
            free->step = 2.0 * M_PI * 440.0 * std::pow(2.0, (e.data1 - 69) / 12.0) / sampleRate;
            free->level = e.data2 / 127.0f;
        } else if (type == 0x80 || type == 0x90) {
            // No break here: a key struck twice can hold two voices, and one note-off ends both.
            for (Voice& v : voices_)
                if (v.key == e.data1)
                    v.key = -1;
        }
    }

    float volume_ = 1.0f;
    char chunk_[sizeof(float)] = {};
    Voice voices_[kVoices];
    Event queue_[kMaxEvents] = {};
    int queued_ = 0;
};

}  // namespace

// Outside the unnamed namespace, so that the module's entry code can link to it.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return new FixtureSynth(audioMaster);
}
