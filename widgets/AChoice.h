#pragma once
// Shows one entry of a list and opens a VSTGUI pop-up menu of all entries
// when clicked. Bound to a parameter, it sends the chosen entry's value (an
// integer, as a float); unbound, it reports the chosen index to a listener.

#include "platform/CView.h"
#include "widgets/AComponent.h"
#include "widgets/AParameterReceptor.h"
#include "widgets/WidgetStyles.h"

class AChoice;
class COptionMenu;
class InstrumentInterface;

class AChoiceListener {
public:
    virtual ~AChoiceListener() = default;
    virtual void choiceChanged(AChoice* choice, int index) = 0;
};

class AChoice : public AComponent, public CControlListener, public AParameterReceptor {
public:
    static constexpr int kEntriesPerColumn = 24;

    // Unbound: reports to listener; shows entry 0.
    AChoice(AChoiceStyle* style, AChoiceListener* listener);
    // Bound: registers for parameterId and shows the entry its value names.
    AChoice(AChoiceStyle* style, InstrumentInterface* instrument, int parameterId);
    ~AChoice() override;

    // The menu's answer: an index, or -1 when it was dismissed.
    void valueChanged(CControl* control) override;
    // The value names an entry (truncated, looked up, clamped).
    void setParameter(int id, float value) override;
    void setHighlight(float value) override {}
    void paint(CDrawContext* context, int x, int y) override;
    void paint(CDrawContext* context, int x, int y, CRect& area) override;
    bool mousePressed(int x, int y, int buttons) override;

    int getValue() const { return value; }
    // v is an entry value; neither the listener nor the instrument is told.
    void setValue(int v);
    const char* getStringValue() const { return style->getChoice(value); }
    // The menu again from the style's (rewritten) entries.
    void styleChanged();
    void setStyle(AChoiceStyle* newStyle);
    void setParameterIndex(int id);
    void changeParameterIndex();
    // A bound choice reads its parameter again.
    void refresh();

    COptionMenu* getMenu() const { return menu; }
    int getParameterId() const { return parameterId; }
    AChoiceStyle* getStyle() const { return style; }

private:
    int indexOf(float parameterValue) const;
    void showIndex(int index);
    void fillMenu();

    InstrumentInterface* instrument = nullptr;
    int parameterId = 0;
    AChoiceListener* listener = nullptr;
    AChoiceStyle* style;
    int value = 0;
    COptionMenu* menu = nullptr;
};
