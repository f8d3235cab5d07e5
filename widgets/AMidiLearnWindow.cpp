/*
 * Edits the controller mapping of one parameter in a small panel, framed by a window with a title
 * and a close box. Data runs in a loop: getState reads kind, id and range from the instrument into
 * the panel's fields, and showCtrlValue copies the fields to the widgets, once at construction and
 * again at every idle. Edits of the choices and the toggle go the other way through assign, which
 * writes to the instrument and shows the result. Closing the window hides it first and then lets
 * the panel end the learning.
 */
#include "widgets/AMidiLearnWindow.h"

#include "widgets/BitmapManager.h"
#include "widgets/InstrumentInterface.h"

#include <algorithm>
#include <cstdio>

namespace {

// Artwork of the window.
constexpr int kSliderHandleBitmap = 99000;
constexpr int kSliderBackgroundBitmap = 99001;
constexpr int kClearButtonBitmap = 99002;
constexpr int kNRPNToggleBitmap = 99003;
constexpr int kCloseButtonBitmap = 99004;
constexpr int kWindowBackgroundBitmap = 99005;
constexpr int kChoiceBackgroundBitmap = 99006;

constexpr int kFirstNRPN = 128;

// count texts of format and their index, each allocated with new[] for a style to own.
char** makeTexts(const char* format, int count)
{
    char** texts = new char*[static_cast<std::size_t>(count)];
    // A text's index is the number it shows: "Control #%d" with 120 texts runs from "Control #0"
    // to "Control #119". The panel can therefore use a choice's value directly as a CC number, MSB
    // or LSB.
    for (int i = 0; i < count; ++i) {
        texts[i] = new char[AChoiceStyle::kTextSize]();
        std::snprintf(texts[i], AChoiceStyle::kTextSize, format, i);
    }
    return texts;
}

std::unique_ptr<AChoiceStyle> makeChoiceStyle(const char* format, int count)
{
    return std::make_unique<AChoiceStyle>(makeTexts(format, count), count, kNormalFont, 10, 0, kWhiteCColor,
                                          kBlackCColor, BitmapManager::getBitmap(kChoiceBackgroundBitmap));
}

std::unique_ptr<AChoice> makeChoice(AChoiceStyle* style, AChoiceListener* listener, int x, int y)
{
    auto choice = std::make_unique<AChoice>(style, listener);
    choice->setBounds(x, y, 91, 21);
    return choice;
}

std::unique_ptr<AButton> makeButton(AButtonStyle* style, AButtonListener* listener, int x, int y)
{
    auto button = std::make_unique<AButton>(style, nullptr);
    button->setLocation(x, y);
    button->setListener(listener);
    return button;
}

}  // namespace

// ---- Panel ------------------------------------------------------------------------

AMidiLearnPanel::AMidiLearnPanel(InstrumentInterface* instrument, int parameter, int minId, int maxId)
    : APanel(instrument, instrument->getGuiInterface()), parameter(parameter), minId(minId), maxId(maxId)
{
    const char* name = instrument->ParamName(parameter);
    // A null name becomes an empty one, and a name of more than 63 characters is cut to fit.
    std::snprintf(parameterName, sizeof(parameterName), "%s", name != nullptr ? name : "");
    setBounds(0, 0, 272, 94);
    ccStyle = makeChoiceStyle("Control #%d", kNumCC);
    msbStyle = makeChoiceStyle("MSB #%d", kNumNRPNVal);
    lsbStyle = makeChoiceStyle("LSB #%d", kNumNRPNVal);
    // Reads only the instrument, so it can run before the widgets exist; the CC choice below needs
    // controlId. showCtrlValue uses the widgets without checking them and has to wait until the
    // end.
    getState();

    sliderStyle = std::make_unique<ASliderStyle>(BitmapManager::getBitmap(kSliderBackgroundBitmap),
                                                 BitmapManager::getBitmap(kSliderHandleBitmap), 22, 61, 16, 8, 5, 1, 52,
                                                 0, nullptr);
    clearStyle = std::make_unique<AButtonStyle>(BitmapManager::getBitmap(kClearButtonBitmap), 64, 20, nullptr, nullptr);
    toggleStyle = std::make_unique<AButtonStyle>(BitmapManager::getBitmap(kNRPNToggleBitmap), 13, 13, nullptr, nullptr);
    ccChoice = makeChoice(ccStyle.get(), this, 8, 68);
    ccChoice->setValue(controlId);
    // Width and height of the styles give way to the display's bounds.
    assignedStyle = std::make_unique<ADisplayStyle>(nullptr, 50, 60, 10, kWhiteCColor, kLeftText, 0);
    notAssignedStyle = std::make_unique<ADisplayStyle>(nullptr, 50, 60, 10, kGreyCColor, kLeftText, 0);
    stateDisplay = std::make_unique<ADisplay>(assignedStyle.get(), kStateAssignedText, false);
    stateDisplay->setBounds(8, 28, 100, 20);
    clearButton = makeButton(clearStyle.get(), this, 133, 28);
    clearButton->setStatus(0);
    minSlider = std::make_unique<ASlider>(sliderStyle.get(), instrument, minId, false);
    minSlider->setLocation(208, 28);
    maxSlider = std::make_unique<ASlider>(sliderStyle.get(), instrument, maxId, false);
    maxSlider->setLocation(238, 28);
    nrpnToggle = makeButton(toggleStyle.get(), this, 8, 50);
    msbChoice = makeChoice(msbStyle.get(), this, 8, 68);  // in the place of the CC choice
    lsbChoice = makeChoice(lsbStyle.get(), this, 108, 68);

    addComponent(ccChoice.get());
    addComponent(stateDisplay.get());
    addComponent(clearButton.get());
    addComponent(minSlider.get());
    addComponent(maxSlider.get());
    addComponent(nrpnToggle.get());
    addComponent(msbChoice.get());
    addComponent(lsbChoice.get());
    showCtrlValue();
}

AMidiLearnPanel::~AMidiLearnPanel()
{
    // The panel holds plain pointers to widgets that the unique_ptr members own, so they leave its
    // list before those members free them.
    removeAllComponents();
    // The members then go in reverse: widgets, then styles.
}

void AMidiLearnPanel::getState()
{
    // A negative id means no controller. The type is then left alone, so the choices of the last
    // kind stay visible for a new assignment.
    const int id = instrumentInterface->getControlId(parameter);
    if (id < 0) {
        state = kStateNotAssigned;  // the kind shown stays
    } else {
        type = static_cast<int>(instrumentInterface->getControlType(parameter));
        state = kStateAssigned;
    }
    // Only the upper end is limited: -1 passes through as "none", while 20000 would become 16511,
    // shown as MSB 127 and LSB 127. The range below is read for this id and type, so both must be
    // settled first.
    controlId = std::min(id, kMaxControlId);
    minValue = instrumentInterface->getControlMin(static_cast<Type>(type), controlId, parameter);
    maxValue = instrumentInterface->getControlMax(static_cast<Type>(type), controlId, parameter);
}

void AMidiLearnPanel::showCtrlValue()
{
    const bool cc = type == static_cast<int>(Type::cc);
    const bool nrpn = type == static_cast<int>(Type::nrpn);
    // With the kind none, the choices keep the visibility they had. The state text below still
    // changes, but the numbers, the toggle and the sliders do not.
    if (type != static_cast<int>(Type::none)) {
        ccChoice->setVisible(cc);
        msbChoice->setVisible(nrpn);
        lsbChoice->setVisible(nrpn);
    }

    switch (state) {
    case kStateNotAssigned:
        stateDisplay->setStyle(notAssignedStyle.get());
        stateDisplay->setText(kStateNotAssignedText);
        break;
    case kStateAssigned:
        stateDisplay->setStyle(assignedStyle.get());
        stateDisplay->setText(kStateAssignedText);
        break;
    case kStateOff:
        stateDisplay->setStyle(assignedStyle.get());
        stateDisplay->setText(kStateOffText);
        break;
    default:
        break;
    }

    if (cc) {
        ccChoice->setValue(controlId);
        nrpnToggle->setStatus(0);
    } else if (nrpn) {
        // Splits the id again: 258 - 128 = 130 gives MSB 1 and LSB 2. Without the check, an
        // unassigned id of -1 would give -129 and so a negative index for both choices.
        const bool valid = controlId >= kFirstNRPN;
        msbChoice->setValue(valid ? (controlId - kFirstNRPN) / kNumNRPNVal : 0);
        lsbChoice->setValue(valid ? (controlId - kFirstNRPN) % kNumNRPNVal : 0);
        nrpnToggle->setStatus(1);
    } else {
        return;
    }

    // Shown only: a write here would move the range of whatever mapping the
    // instrument is learning, which need not be this one yet.
    minSlider->setParameter(minId, minValue);
    maxSlider->setParameter(maxId, maxValue);
}

void AMidiLearnPanel::idle()
{
    getState();
    showCtrlValue();
}

int AMidiLearnPanel::shownNRPN() const
{
    // MSB 127 and LSB 127 give 128 + 16256 + 127 = 16511, which is kMaxControlId.
    return kFirstNRPN + msbChoice->getValue() * kNumNRPNVal + lsbChoice->getValue();
}

void AMidiLearnPanel::assign(Type newType, int newId)
{
    // The fields take the new mapping at once, so the widgets show it without waiting for an idle.
    // The next idle reads the mapping back from the instrument, whose answer replaces what is set
    // here.
    type = static_cast<int>(newType);
    controlId = newId;
    state = kStateAssigned;
    instrumentInterface->assignControl(newType, controlId, parameter);
    showCtrlValue();
}

void AMidiLearnPanel::choiceChanged(AChoice* choice, int index)
{
    // An MSB or LSB goes with the other half as shown: switching from a CC
    // keeps no CC number as an NRPN.
    if (choice == ccChoice.get()) {
        // An index outside the list goes to its nearest end: -1 assigns CC 0 and 125 assigns CC
        // 119.
        assign(Type::cc, std::min(std::max(index, 0), kNumCC - 1));
    } else if (choice == msbChoice.get()) {
        // The changed half comes from index, limited to 0..127, and only the other half is read
        // from its widget.
        const int msb = std::min(std::max(index, 0), kNumNRPNVal - 1);
        assign(Type::nrpn, kFirstNRPN + msb * kNumNRPNVal + lsbChoice->getValue());
    } else if (choice == lsbChoice.get()) {
        const int lsb = std::min(std::max(index, 0), kNumNRPNVal - 1);
        assign(Type::nrpn, kFirstNRPN + msbChoice->getValue() * kNumNRPNVal + lsb);
    }
}

void AMidiLearnPanel::buttonPressed(AButton* button, int buttons)
{
    // showCtrlValue keeps the toggle's status at 0 for a CC and 1 for an NRPN, so the status tells
    // which kind the press leaves. assign ends in showCtrlValue, which sets the status for the new
    // kind.
    if (button == nrpnToggle.get()) {
        // The press switches the kind, to the number its choices show.
        if (nrpnToggle->getStatus() == 0)
            assign(Type::nrpn, shownNRPN());
        else
            assign(Type::cc, ccChoice->getValue());
    } else if (button == clearButton.get()) {
        // No exception from the instrument leaves this handler. State and button status change
        // only after the call has succeeded.
        try {
            instrumentInterface->clearControl(parameter);
        } catch (...) {
            return;  // the display stays as it was
        }
        // The type stays, so the same choices remain visible. controlId still holds the old number
        // until the next idle asks the instrument.
        state = kStateNotAssigned;
        showCtrlValue();
        clearButton->setStatus(1);
    }
}

void AMidiLearnPanel::buttonReleased(AButton* button)
{
    // Takes back the status that the press set. The toggle is left out because its status shows
    // the kind of controller, not a held button.
    if (button == clearButton.get())
        clearButton->setStatus(0);
}

void AMidiLearnPanel::close()
{
    // When the instrument is no longer learning, parameter is kept and no further call is made.
    if (!instrumentInterface->isLearningControl())
        return;
    parameter = -1;
    instrumentInterface->startLearningControl(-1);
}

void AMidiLearnPanel::paint(CDrawContext* context, int px, int py)
{
    // The caption's fixed part takes 12 characters and the name at most 63, so with the final zero
    // 76 of the 80 bytes are used.
    char learning[16 + kNameSize];
    std::snprintf(learning, sizeof(learning), "Learning:   %s", parameterName);
    context->setFontColor(kWhiteCColor);
    context->setFont(kNormalFontSmall, 10);
    context->drawString(learning, CRect(px + 8, py + 8, px + 208, py + 28), false, kLeftText);
    context->drawString("Min", CRect(px + 208, py + 8, px + 238, py + 28), false, kLeftText);
    context->drawString("Max", CRect(px + 233, py + 8, px + 263, py + 28), false, kLeftText);
    context->drawString("Use NRPN", CRect(px + 26, py + 44, px + 190, py + 70), false, kLeftText);
    // The captions are drawn first, so whatever the base class paints comes over them.
    APanel::paint(context, px, py);
}

// ---- Window -----------------------------------------------------------------------

AMidiLearnWindow* AMidiLearnWindow::open(InstrumentInterface* instrument, AAssignableComponent* widget, int parameter,
                                         int minId, int maxId)
{
    auto* window = new AMidiLearnWindow(instrument, parameter, minId, maxId);
    // Without a widget the window comes back neither placed nor shown, and the caller can do both.
    // A widget outside a panel gives the same result, except that its press is still marked below.
    if (widget == nullptr)
        return window;
    if (APanel* panel = widget->getContainerPanel()) {
        // The window is built at 0, 0, so it gets its place before it is shown.
        placeBeside(*widget, *window, kSetupWindowSideLimit, kSetupWindowAboveLimit);
        panel->showWindow(window);
    }
    widget->setMovedSincePress(true);
    return window;
}

AMidiLearnWindow* AMidiLearnWindow::open(InstrumentInterface* instrument, APanel* panel, CPoint where, int parameter,
                                         int minId, int maxId)
{
    auto* window = new AMidiLearnWindow(instrument, parameter, minId, maxId);
    // Set even without a panel, so that a caller who shows the window later finds it in place.
    window->setLocation(static_cast<int>(where.h), static_cast<int>(where.v));
    if (panel != nullptr)
        panel->showWindow(window);
    return window;
}

AMidiLearnWindow::AMidiLearnWindow(InstrumentInterface* instrument, int parameter, int minId, int maxId)
    : AWindow(instrument, instrument->getGuiInterface()), background(BitmapManager::getBitmap(kWindowBackgroundBitmap)),
      closeStyle(
          std::make_unique<AButtonStyle>(BitmapManager::getBitmap(kCloseButtonBitmap), 13, 13, nullptr, nullptr)),
      panel(std::make_unique<AMidiLearnPanel>(instrument, parameter, minId, maxId)),
      closeButton(std::make_unique<AButton>(closeStyle.get(), nullptr))
{
    // The size follows from the panel: 272 x 94 gives 280 x 114. With the panel at 4, 16 this
    // leaves 4 pixels at the left, right and bottom and 16 for the title. The bounds come first
    // because the close box is placed from width, here at x 264.
    setBounds(0, 0, panel->getWidth() + 8, panel->getHeight() + 20);
    panel->setLocation(4, 16);
    closeButton->setBounds(width - 16, 2, 12, 12);
    closeButton->setListener(this);
    addComponent(panel.get());
    addComponent(closeButton.get());
}

AMidiLearnWindow::~AMidiLearnWindow()
{
    // As in the panel, the children leave the list before their owners free them.
    removeAllComponents();
}

void AMidiLearnWindow::close()
{
    if (closed)
        return;
    // Set before the calls below, so that a close() arriving through one of them returns at once.
    // willShow clears it, which lets a window shown again be closed again.
    closed = true;
    hide();
    panel->close();
}

void AMidiLearnWindow::buttonPressed(AButton* button, int buttons)
{
    // The panel's own buttons report to the panel; this window listens to its close box.
    if (button == closeButton.get())
        close();
}

void AMidiLearnWindow::paint(CDrawContext* context, int px, int py)
{
    // Without artwork the title and the children are still drawn.
    if (background != nullptr)
        background->drawTransparent(context, CRect(px, py, px + width - 1, py + height - 1));
    context->setFontColor(kWhiteCColor);
    context->setFont(kNormalFontSmall, 12);
    context->drawString("MIDI Control Setup", CRect(px, py, px + 132, py + 16), false, kCenterText);
    APanel::paint(context, px, py);
}
