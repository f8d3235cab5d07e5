#pragma once
// The editor base of the VSTGUI stand-in: a VST editor that owns a CFrame.
// Subclasses make the frame in open and release it in close; idle runs the
// frame's idle (redraws and tooltips). JUCE's message loop is not pumped here,
// nor is the GUI held: the plug-in's own editor does both around these calls.

#include "platform/AEffEditor.h"
#include "platform/CFrame.h"

class AEffGUIEditor : public AEffEditor, public VSTGUIEditorInterface {
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    // Closes and releases a frame that is still open.
    ~AEffGUIEditor() override;

    bool getRect(ERect** rect) override;
    bool open(void* ptr) override;
    // Takes the frame out of the host's window (the host destroys it next);
    // releasing the frame is the subclass's choice.
    void close() override;
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    // The host's knob mode (effSetEditKnobMode), shared by every editor of the process.
    bool setKnobMode(VstInt32 mode) override;
    long getKnobMode() const override { return knobMode; }
    // The same mode with no editor at hand.
    static VstInt32 hostKnobMode() { return knobMode; }

    // The plug-in's value notice; the editor shows the value.
    virtual void setParameter(VstInt32 index, float value) {}
    // Host edits of a parameter, through the effect.
    void beginEdit(long index) override;
    void endEdit(long index) override;
    void doIdleStuff() override;

protected:
    ERect rect{0, 0, 0, 0};

private:
    static VstInt32 knobMode;
};
