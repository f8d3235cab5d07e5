#pragma once
#include <atomic>

#include "core/IOrvanaEdit.h"
#include "platform/AEffEditor.h"

// The instrument's editor object, made by each instance and owned by the
// effect base. This is its plug-in-facing part: the window size, the notes and
// preset changes the plug-in reports and the parameter notices it forwards.
// The window content is built when the host opens the window; while it is
// closed the notices have nowhere to go and are dropped.
class OrvanaEdit : public AEffEditor, public IOrvanaEdit {
public:
    static constexpr int kWidth = 1008;
    static constexpr int kHeight = 608;
    // Indices from here on are highlight requests, not parameter values.
    static constexpr long kHighlightBase = 100000;

    explicit OrvanaEdit(AudioEffect* effect);
    ~OrvanaEdit() override;

    bool getRect(ERect** rect) override;
    VstInt32 mouse(VstInt32 x, VstInt32 y) override { return 0; }
    VstInt32 mouseWithButtons(VstInt32 x, VstInt32 y, VstInt32 buttons) override { return 0; }

    // Parameter notice for every change of the current programme, on the
    // thread that made it.
    virtual void setParameter(long index, float value);

    void sendNoteOn(int note) override;
    void sendNoteOff(int note) override;
    void programChanged() override;
    void closeSoundMap() override;

    // Keys 36..96 are drawn on the editor's keyboard.
    static constexpr int kFirstKey = 36;
    static constexpr int kLastKey = 96;
    bool isKeyHeld(int note) const;
    // Set by programChanged, taken by the toolbar at its next idle.
    bool takeProgramChanged();

private:
    ERect rect_{0, 0, kHeight, kWidth};
    // Set from the audio thread (MIDI) and the editor's own keyboard.
    std::atomic<bool> heldKeys_[kLastKey - kFirstKey + 1] = {};
    std::atomic<bool> programChangedPending_{false};
};
