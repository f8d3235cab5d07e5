#pragma once
// The rotary control: one frame of a film strip for the value of its
// parameter, edited by dragging around its centre (circular) or up and down
// (linear). It can carry a second parameter that Shift or the right button
// edits, reset on a double click, step on a click and glide back to the
// centre after a release, as its style says.

#include "widgets/AComponent.h"
#include "widgets/AParameterReceptor.h"
#include "widgets/WidgetStyles.h"

#include <string>

class AChoice;
class AControlPopup;
class InstrumentInterface;

class AKnob : public AAssignableComponent, public AParameterReceptor {
public:
    static constexpr int kCircularDrag = 0;
    static constexpr int kLinearDrag = 2;

    // secondId negative: none.
    AKnob(AKnobStyle* style, InstrumentInterface* instrument, int firstId, int secondId, bool assignable);
    // Leaves the GUI interface and the root panel, deletes the tooltip.
    ~AKnob() override;

    virtual void setStyle(AKnobStyle* newStyle);
    // Sends v for the id being edited, always, and shows it.
    virtual void setValue(float v);
    virtual float getValue();
    // The tooltip hears every id; the strip follows the first.
    void setParameter(int id, float value) override;
    void setHighlight(float value) override;
    virtual void changeParameterId(int id);
    virtual void refresh();
    virtual void showControlPopup();
    virtual void hideControlPopup();

    void paint(CDrawContext* context, int x, int y) override;
    void idle() override;
    bool mouseMoved(int x, int y) override;
    bool mouseDragged(int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool mouseExited() override;
    bool onWheel(int x, int y, float distance) override;

    // The value of the pointer's angle round the centre; current when the
    // pointer is on the centre or would jump across the dial's gap.
    float getValueFromPosition(int x, int y, float current);
    int computeFrame(float value, int frames) const;
    void setName(const char* text) { name = text != nullptr ? text : ""; }
    const char* getName() const { return name.c_str(); }
    void setRelativeChoices(AChoice* first, AChoice* second);
    // A linear drag turns the other way (down raises the value).
    void setInvertedDrag(bool state) { invertedDrag = state; }

    int getFrameIndex() const { return frame; }
    int getDragMode() const { return dragMode; }
    int getCurrentId() const { return currentId; }
    int getHighlight() const { return highlight; }
    bool isFaded() const { return faded; }
    AKnobStyle* getStyle() const { return style; }
    AControlPopup* getTooltip() const { return tooltip; }

private:
    void showFrameFor(float v);

    bool springBack;
    float springTarget = 0.5f;
    long springDuration = 200;
    float normalResolution = 128.0f;
    float fineResolution = 2000.0f;
    bool firstControllable;
    std::string name = "Unnamed knob";
    AKnobStyle* style;
    InstrumentInterface* instrument;
    int currentId;
    int firstId;
    int secondId;
    int frame = 0;
    float pressValue = 0.0f;
    int pressY = 0;
    bool pressed = false;
    double resolution = 128.0;
    bool gliding = false;
    long glideStartTime = 0;
    float glideStartValue = 0.0f;
    AControlPopup* tooltip = nullptr;
    int highlight = -1;
    float startAngle, endAngle;
    int centerX, centerY;
    bool circular;
    int dragMode = kCircularDrag;
    bool faded = false;
    long lastPressTime = 0;
    long hoverTime = 0;
    AChoice* firstChoice = nullptr;
    AChoice* secondChoice = nullptr;
    bool invertedDrag = false;
};
