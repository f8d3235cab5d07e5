#pragma once
// The ribbon: a horizontal strip bound to one parameter that works
// relatively. Wherever the pointer lands stands for the centre value, sliding
// moves the value away from it (a whole travel spans half the value range), and
// the value springs back to the centre at the first idle after the release.
// The pointer is hidden while the ribbon is held. Values go out with plain
// setParameter calls, no host edit gesture around them.

#include "widgets/AComponent.h"
#include "widgets/AParameterReceptor.h"

class CBitmap;
class GuiInterface;
class InstrumentInterface;

class ARuban : public AComponent, public AParameterReceptor {
public:
    static constexpr int kIdle = 0;
    static constexpr int kHeld = 1;
    static constexpr int kReleased = 2;  // the spring-back is due
    // The cursor shows this long after the last value notice.
    static constexpr double kShowMillis = 750.0;

    ARuban(InstrumentInterface* instrument, GuiInterface* gui, int parameterId);
    // Leaves the GUI interface; shows the pointer again when deleted while held.
    ~ARuban() override;

    // The travel is the width less 26 (at least 1); centre and anchor its middle.
    void setBounds(int x, int y, int width, int height) override;
    void paint(CDrawContext* context, int x, int y) override;
    void idle() override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseDragged(int x, int y) override;
    bool mouseReleased(int x, int y) override;
    bool mouseMoved(int x, int y) override { return false; }
    bool mouseExited() override { return false; }

    // A value notice: the cursor follows and shows for a while; the id is not examined.
    void setParameter(int id, float value) override;
    void setHighlight(float value) override {}

    // The position of a value and the value of a position, relative to the anchor.
    float pos2value(int position) const;
    int value2pos(float value) const;
    // Clamps position, moves the cursor there and sends its value when it moved.
    void setValue(int position);

    int getTravel() const { return travel; }
    int getCentre() const { return centre; }
    int getAnchor() const { return anchor; }
    int getCursor() const { return cursor; }
    int getState() const { return state; }

private:
    int clampToTravel(int position) const;

    InstrumentInterface* instrument;
    GuiInterface* gui;
    int parameterId;
    CBitmap* cursorBitmap;  // resource 198
    int travel = 1;
    int centre = 1;
    int anchor = 1;
    float scale = 0.5f;
    int cursor = 0;
    int state = kIdle;
    bool recentlySet = false;
    double setTime = 0.0;
};
