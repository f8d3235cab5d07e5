#pragma once
// The fader: a handle bitmap moving along a straight track, bound to one
// parameter. Drags are wrapped in host edit gestures; during MIDI learn a
// press opens the assignment window instead. A value tooltip shows after the
// pointer rests on it; a faded handle says the edited voice slots differ.

#include "widgets/AComponent.h"
#include "widgets/AParameterReceptor.h"
#include "widgets/WidgetStyles.h"

#include <string>

class AControlPopup;
class InstrumentInterface;

class ASlider : public AAssignableComponent, public AParameterReceptor {
public:
    ASlider(ASliderStyle* style, InstrumentInterface* instrument, int parameterId, bool assignable);
    // Leaves the GUI interface and the root panel, deletes the tooltip.
    ~ASlider() override;

    // The handle follows value; the tooltip is not told.
    void setParameter(int id, float value) override;
    // -1 none, 0 red, 1 yellow, 2 green, 3 blue.
    void setHighlight(float value) override;
    // Value and faded look again from the edited voice slots.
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

    float getValue();
    // Sends v when the plug-in holds another value, then shows it.
    void setValue(float v);
    // The slider keeps its own copy.
    void setName(const char* text) { name = text != nullptr ? text : ""; }
    const char* getName() const { return name.c_str(); }
    // Handle offset in pixels below its value-1 position.
    int value2CursorPos(float v) const;

    int getCursor() const { return cursor; }
    int getHighlight() const { return highlight; }
    bool isFaded() const { return faded; }
    int getParameterId() const { return parameterId; }
    ASliderStyle* getStyle() const { return style; }
    AControlPopup* getTooltip() const { return tooltip; }

private:
    void showCursorFor(float v);

    ASliderStyle* style;
    InstrumentInterface* instrument;
    int parameterId;
    int cursor = 0;
    float pressValue = 0.0f;
    int pressCoordinate = 0;
    bool pressed = false;
    float resolution;
    float normalResolution;
    float fineResolution;
    AControlPopup* tooltip = nullptr;
    std::string name = "Unnamed slider";
    int highlight = -1;
    bool faded = false;
    long hoverTime = 0;
};
