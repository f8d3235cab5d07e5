#pragma once
// The "MIDI Control Setup" window that a press in MIDI learn mode opens next
// to a slider, knob or switch: which controller drives the parameter (a CC
// number, or an NRPN as MSB and LSB), a button that clears it, and the
// controller's Min and Max. Its panel polls the instrument at every idle
// pass, so a controller learnt from incoming MIDI shows at once.
//
// Controller ids: a CC is its number; an NRPN is 128 + MSB x 128 + LSB
// (128..16511); none is -1. The panel only assigns ids a MIDI message can
// reach: CC 0..119 and NRPN 128..16511.

#include "controlmap/ControlMapEntry.h"
#include "widgets/AButton.h"
#include "widgets/AChoice.h"
#include "widgets/ADisplay.h"
#include "widgets/ASlider.h"
#include "widgets/AWindow.h"
#include "widgets/WidgetStyles.h"

#include <memory>

class AMidiLearnPanel : public APanel, public AChoiceListener, public AButtonListener {
public:
    static constexpr const char* kStateNotAssignedText = "UNASSIGNED";
    static constexpr const char* kStateAssignedText = "ASSIGNED";
    static constexpr const char* kStateOffText = "OFF";
    static constexpr int kNumCC = 120;
    static constexpr int kNumNRPNVal = 128;
    static constexpr int kStateTextBufferSize = 16;
    static constexpr int kMaxControlId = 16511;
    static constexpr int kNameSize = 64;
    // What the display shows.
    enum State { kStateOff = 0, kStateNotAssigned = 1, kStateAssigned = 2 };

    // minId and maxId: the pseudo-parameters the Min and Max sliders write,
    // which the instrument turns into the controller's range.
    AMidiLearnPanel(InstrumentInterface* instrument, int parameter, int minId, int maxId);
    // Deletes the widgets (ending their registrations), then the styles.
    ~AMidiLearnPanel() override;

    void paint(CDrawContext* context, int x, int y) override;
    // Reads the assignment again and shows it.
    void idle() override;
    void choiceChanged(AChoice* choice, int index) override;
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton* button) override;
    // While the instrument learns, ends the learning of this parameter.
    void close();

    void getState();
    void showCtrlValue();

    int getAssignState() const { return state; }
    int getType() const { return type; }
    int getControlId() const { return controlId; }
    int getParameter() const { return parameter; }
    const char* getParameterName() const { return parameterName; }
    AChoice* getCCChoice() const { return ccChoice.get(); }
    AChoice* getMSBChoice() const { return msbChoice.get(); }
    AChoice* getLSBChoice() const { return lsbChoice.get(); }
    ADisplay* getStateDisplay() const { return stateDisplay.get(); }
    AButton* getClearButton() const { return clearButton.get(); }
    AButton* getNRPNToggle() const { return nrpnToggle.get(); }
    ASlider* getMinSlider() const { return minSlider.get(); }
    ASlider* getMaxSlider() const { return maxSlider.get(); }

private:
    void assign(Type newType, int newId);
    // The NRPN id the MSB and LSB choices show.
    int shownNRPN() const;

    char parameterName[kNameSize] = {};
    int state = kStateNotAssigned;
    int type = static_cast<int>(Type::cc);
    int controlId = -1;
    int parameter;
    int minId;
    int maxId;
    float minValue = 0.0f;
    float maxValue = 1.0f;

    // Styles before widgets: the widgets go first.
    std::unique_ptr<AChoiceStyle> ccStyle;
    std::unique_ptr<AChoiceStyle> msbStyle;
    std::unique_ptr<AChoiceStyle> lsbStyle;
    std::unique_ptr<ADisplayStyle> assignedStyle;
    std::unique_ptr<ADisplayStyle> notAssignedStyle;
    std::unique_ptr<AButtonStyle> clearStyle;
    std::unique_ptr<AButtonStyle> toggleStyle;
    std::unique_ptr<ASliderStyle> sliderStyle;
    std::unique_ptr<AChoice> ccChoice;
    std::unique_ptr<ADisplay> stateDisplay;
    std::unique_ptr<AButton> clearButton;
    std::unique_ptr<ASlider> minSlider;
    std::unique_ptr<ASlider> maxSlider;
    std::unique_ptr<AButton> nrpnToggle;
    std::unique_ptr<AChoice> msbChoice;
    std::unique_ptr<AChoice> lsbChoice;
};

class AMidiLearnWindow : public AWindow, public AButtonListener {
public:
    // The window for parameter, placed beside widget in its panel's space
    // (left of it past absolute x 500, above it past absolute y 160) and
    // shown there; the release that follows the press is no click. The
    // caller owns the window.
    static AMidiLearnWindow* open(InstrumentInterface* instrument, AAssignableComponent* widget, int parameter,
                                  int minId, int maxId);
    // The window at where in panel, shown there when panel is not null.
    static AMidiLearnWindow* open(InstrumentInterface* instrument, APanel* panel, CPoint where, int parameter,
                                  int minId, int maxId);

    AMidiLearnWindow(InstrumentInterface* instrument, int parameter, int minId, int maxId);
    // Deletes the panel and the close box (the base hides a shown window).
    ~AMidiLearnWindow() override;

    // Tooltips never push this window away.
    bool canAutoHide() override { return false; }
    void willShow() override { closed = false; }
    void paint(CDrawContext* context, int x, int y) override;
    void buttonPressed(AButton* button, int buttons) override;
    void buttonReleased(AButton* button) override {}
    // Hides this window (no other) and ends the learning of its parameter;
    // once closed, a second call does nothing.
    void close();

    AMidiLearnPanel* getPanel() const { return panel.get(); }
    AButton* getCloseButton() const { return closeButton.get(); }

private:
    CBitmap* background;
    std::unique_ptr<AButtonStyle> closeStyle;
    std::unique_ptr<AMidiLearnPanel> panel;
    std::unique_ptr<AButton> closeButton;
    bool closed = false;
};
