#pragma once
// A keyboard zone's key range: two note-number parameters shown as two note
// names side by side ("C0" and "C8"). A drag on a half moves its note, four
// pixels a semitone; a double click opens the keyboard window, where a click
// picks the lowest note and a right click or Shift-click the highest.
//
// Notes are MIDI note numbers sent as plain floats; the range keeps to 24..120
// (C0..C8), the low note never above the high one. Names put the sharp after
// the octave: 61 is "C3#".

#include "platform/CView.h"
#include "widgets/AComponent.h"
#include "widgets/AKeyboardWindow.h"
#include "widgets/AParameterReceptor.h"

class CBitmap;
class InstrumentInterface;

class ARangeChoice : public AComponent,
                     public CControlListener,
                     public AParameterReceptor,
                     public AKeyboardWindowListener {
public:
    static constexpr int kLowestNote = 24;
    static constexpr int kHighestNote = 120;
    static constexpr int kDoubleClickMillis = 500;
    static constexpr int kTextSize = 8;

    // Registers for both ids and reads both notes. The creator sets the size.
    ARangeChoice(InstrumentInterface* instrument, int lowId, int highId);
    // Leaves the GUI interface; hides and deletes the keyboard window.
    ~ARangeChoice() override;

    // Note number n as (octave, white key index 0..6, sharp flag), and back.
    static void midi2note(int note, int& octave, int& white, int& sharp);
    static int note2midi(int octave, int white, int sharp);
    // At most kTextSize - 1 characters into text.
    static void note2string(int note, char* text);

    void valueChanged(CControl* control) override {}
    // The note of value (truncated) for either id; other ids are ignored.
    void setParameter(int id, float value) override;
    void setHighlight(float value) override {}
    void minRangeClicked(int octave, int white, int sharp) override;
    void maxRangeClicked(int octave, int white, int sharp) override;

    void paint(CDrawContext* context, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseDragged(int x, int y) override;
    bool mouseReleased(int x, int y) override;
    bool onWheel(int x, int y, float distance) override;

    // The low note for the low id, else the high note.
    int getValue(int id) const { return id == lowId ? lowNote : highNote; }
    // Clamps note to the range and to the other note; a change is shown and sent.
    void setValue(int id, int note);
    // Drawn under the names in place of the panel's background; not owned.
    void setBackground(CBitmap* bitmap) { background = bitmap; }
    const char* getLowText() const { return lowText; }
    const char* getHighText() const { return highText; }
    // Made at the first double click; null until then.
    AKeyboardWindow* getKeyboardWindow() const { return keyboardWindow; }

private:
    void openKeyboardWindow();

    char lowText[kTextSize] = {};
    char highText[kTextSize] = {};
    long lastPressTime = 0;
    bool dragging = false;
    int pressX = 0;
    int pressY = 0;
    int valueAtPress = 0;
    int half = 0;  // 0: the low note's half (left), 1: the high note's
    CBitmap* background = nullptr;
    InstrumentInterface* instrument;
    int lowId;
    int highId;
    int lowNote = kLowestNote;
    int highNote = kHighestNote;
    AKeyboardWindow* keyboardWindow = nullptr;
};
