#pragma once
// Push buttons: a status (0 up, 1 down, or further looks) that the owner sets,
// presses and releases reported to a listener, and the button's name as a
// tooltip after the pointer rests on it. The close box of pop-up windows and
// the learn button draw themselves with lines.

#include "widgets/AComponent.h"
#include "widgets/WidgetStyles.h"

#include <string>

class AButton;
class ANamePopup;
class InstrumentInterface;

class AButtonListener {
public:
    virtual ~AButtonListener() = default;
    virtual void buttonPressed(AButton* button, int buttons) = 0;
    virtual void buttonReleased(AButton* button) = 0;
};

class AButton : public AComponent {
public:
    // When the last button tooltip was hidden (ms, 0: none); shared by every
    // button, so moving from button to button shows the next tooltip at once.
    static long last_exited;

    // The style may be null for subclasses that draw themselves; the instrument
    // may be null (no tooltip).
    AButton(AButtonStyle* style, InstrumentInterface* instrument);
    ~AButton() override;  // deletes the tooltip

    virtual void showControlPopup();
    virtual void hideControlPopup();

    void paint(CDrawContext* context, int x, int y) override;
    void idle() override;
    bool mouseMoved(int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool mouseExited() override;

    void setStatus(int status);
    int getStatus() const { return status; }
    void setListener(AButtonListener* newListener) { listener = newListener; }
    // Empty: no tooltip.
    void setName(const std::string& text) { name = text; }
    const std::string& getName() const { return name; }
    // Status 1 while the mouse button is down, set before the listener hears the
    // press and cleared after it hears the release.
    void setAuto(bool on) { autoStatus = on; }
    // Negative: none.
    void setLookOption(int option);

    ANamePopup* getTooltip() const { return tooltip; }
    AButtonStyle* getStyle() const { return style; }

protected:
    AButtonStyle* style;
    std::string name;
    ANamePopup* tooltip = nullptr;
    InstrumentInterface* instrument;
    long hoverTime = 0;
    int status = 0;
    AButtonListener* listener = nullptr;
    bool autoStatus = false;
    int look = -1;
};

// The 12 x 12 close box of pop-up windows: a white box with a black cross.
class ACloseButton : public AButton {
public:
    ACloseButton();
    void paint(CDrawContext* context, int x, int y) override;
};

// A 128 x 16 text button: "Learn" at status 0, "Learning..." at status 1.
class ALearnButton : public AButton {
public:
    ALearnButton();
    void paint(CDrawContext* context, int x, int y) override;
};

class ACheckBox;

class ACheckBoxListener {
public:
    virtual ~ACheckBoxListener() = default;
    virtual void checkBoxChanged(ACheckBox* box, bool value) = 0;
};

// A box that a press ticks and unticks.
class ACheckBox : public AComponent {
public:
    explicit ACheckBox(ACheckBoxListener* listener) : listener(listener) {}

    void paint(CDrawContext* context, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;

    void setValue(bool state);
    bool getValue() const { return value; }

private:
    ACheckBoxListener* listener;
    bool value = false;
};

class AButtonGroup;

class AButtonGroupListener {
public:
    virtual ~AButtonGroupListener() = default;
    virtual void buttonSelected(AButtonGroup* group, AButton* button) = 0;
    virtual void buttonToggled(AButtonGroup* group, AButton* button) = 0;
};

// Radio selection over buttons it does not own: a press selects its button
// alone; with multiple selection, Shift adds or removes it, never removing the
// last selected one.
class AButtonGroup : public AButtonListener {
public:
    // id -1 keeps the button's user id. The group becomes its listener.
    void addButton(AButton* button, int id);
    void setListener(AButtonGroupListener* newListener) { listener = newListener; }
    void setMultipleSelection(bool state) { multipleSelection = state; }

    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton* button) override {}

    void select(AButton* button);
    void addSelect(AButton* button);
    // Out of range: nothing selected.
    void selectButton(int index, bool notify);
    // Selects every button whose user id is id; tells nobody.
    void selectButtonId(int id);

private:
    void clearAll();

    std::vector<AButton*> buttons;
    AButtonGroupListener* listener = nullptr;
    bool multipleSelection = true;
};
