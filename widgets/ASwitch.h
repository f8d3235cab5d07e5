#pragma once
// Multi-position switch: one strip frame per state of its parameter; a press
// advances to the next state or takes the value from the press height. The
// kick button holds its parameter at 1 while the mouse button is down.
// Neither wraps its values in host edit gestures.

#include "widgets/AComponent.h"
#include "widgets/AParameterReceptor.h"
#include "widgets/WidgetStyles.h"

class InstrumentInterface;

class ASwitch : public AAssignableComponent, public AParameterReceptor {
public:
    // The instrument may be null (a switch that shows nothing bound).
    ASwitch(ASwitchStyle* style, InstrumentInterface* instrument, int parameterId, bool assignable);
    ~ASwitch() override;  // leaves the GUI interface

    // The value is read again at paint time: a repaint.
    void setParameter(int id, float value) override { repaint(); }
    void setHighlight(float value) override {}
    virtual void refresh();

    void paint(CDrawContext* context, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;

    void setValue(float v);
    float getValue();
    void setStyle(ASwitchStyle* newStyle);
    void setParameterIndex(int id);
    void changeParameterIndex();

    // The state a value shows, without the style's reversal.
    int stateOf(float value) const;
    // The middle of state k's value band, in single precision.
    float valueOfState(int state) const;

    int getParameterId() const { return parameterId; }
    ASwitchStyle* getStyle() const { return style; }

protected:
    // Background, second strip at half strength and the strip's frame.
    void paintFrame(CDrawContext* context, int x, int y, int frameIndex);

    ASwitchStyle* style;
    InstrumentInterface* instrument;
    int parameterId;
};

class AKickButton : public ASwitch {
public:
    AKickButton(ASwitchStyle* style, InstrumentInterface* instrument, int parameterId);

    void paint(CDrawContext* context, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;

    bool isHeld() const { return held; }

private:
    bool held = false;
};
