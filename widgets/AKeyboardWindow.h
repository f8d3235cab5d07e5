#pragma once
// The "Keyboard range Setup" window: an eight-octave keyboard on which a click
// picks a zone's lowest note and a right click or Shift-click its highest,
// with grey marking the keys outside the range.
//
// Notes travel as (octave, white key index 0..6 from C, sharp flag): C0 is
// (0, 0, 0), C3# is (3, 0, 1), C8 is (8, 0, 0).

#include "widgets/AButton.h"
#include "widgets/AWindow.h"

class AKeyboardWindowListener {
public:
    virtual ~AKeyboardWindowListener() = default;
    virtual void minRangeClicked(int octave, int white, int sharp) = 0;
    virtual void maxRangeClicked(int octave, int white, int sharp) = 0;
};

class AMiniKeyboardListener {
public:
    virtual ~AMiniKeyboardListener() = default;
    virtual void noteMinClicked(int octave, int white, int sharp) = 0;
    virtual void noteMaxClicked(int octave, int white, int sharp) = 0;
};

// 57 white keys of 9 pixels; black keys 6 pixels wide over the upper 20.
class AMiniKeyboard : public AComponent {
public:
    static constexpr int kWhiteKeyWidth = 9;
    static constexpr int kBlackKeyWidth = 6;
    static constexpr int kWhiteKeys = 57;

    explicit AMiniKeyboard(AMiniKeyboardListener* listener);

    void paint(CDrawContext* context, int x, int y) override;
    // Right button or Shift: the highest note; otherwise the lowest.
    bool mousePressed(int x, int y, int buttons) override;

    // The left edge of the lowest key and the right edge of the highest.
    void setMinRange(int octave, int white, int sharp);
    void setMaxRange(int octave, int white, int sharp);
    int getLowMarker() const { return lowMarker; }
    int getHighMarker() const { return highMarker; }

private:
    AMiniKeyboardListener* listener;
    int lowMarker = -1;  // pixels; -1: none
    int highMarker = -1;
};

class AKeyboardWindow : public AWindow, public AButtonListener, public AMiniKeyboardListener {
public:
    explicit AKeyboardWindow(AKeyboardWindowListener* listener);
    ~AKeyboardWindow() override;

    void paint(CDrawContext* context, int x, int y) override;
    // The close box hides this window.
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton* button) override {}
    void noteMinClicked(int octave, int white, int sharp) override;
    void noteMaxClicked(int octave, int white, int sharp) override;

    void setMinRange(int octave, int white, int sharp) { keyboard->setMinRange(octave, white, sharp); }
    void setMaxRange(int octave, int white, int sharp) { keyboard->setMaxRange(octave, white, sharp); }

    AMiniKeyboard* getKeyboard() const { return keyboard; }
    AButton* getCloseButton() const { return closeButton; }

private:
    AMiniKeyboard* keyboard;
    ACloseButton* closeButton;
    AKeyboardWindowListener* listener;
};
