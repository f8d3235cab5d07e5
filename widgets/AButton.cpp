/*
 * Draws and runs push buttons, a check box and a radio-style button group. A press goes from the
 * mouse handlers to the listener, and a group installs itself as that listener and sets the status
 * of its buttons in return. The name tooltip follows the pointer: the first move stamps hoverTime,
 * idle() watches it, and leaving the button removes the tooltip and stamps the shared last_exited.
 * Changes of look only mark the component for repaint; the drawing happens later, in paint().
 */
#include "widgets/AButton.h"

#include "widgets/AWindow.h"
#include "widgets/ControlParts.h"
#include "widgets/InstrumentInterface.h"
#include "widgets/WidgetHelpers.h"

#include <cstdint>

using namespace widget_parts;

long AButton::last_exited = 0;

namespace {
// Moving onto a button this soon after the last button tooltip went away shows its tooltip at once.
constexpr std::int32_t kTooltipChainMillis = 49;
}  // namespace

AButton::AButton(AButtonStyle* style, InstrumentInterface* instrument) : style(style), instrument(instrument)
{
    // Without a style the bounds stay 0 x 0, so a subclass that draws itself has to set its own.
    if (style != nullptr)
        setBounds(0, 0, style->width, style->height);
}

AButton::~AButton()
{
    deleteTooltip(tooltip);
}

void AButton::setStatus(int newStatus)
{
    // An unchanged status asks for no repaint, so callers may set it freely.
    if (newStatus == status)
        return;
    status = newStatus;
    repaint();
}

void AButton::setLookOption(int option)
{
    look = option;
    repaint();
}

// ---- Mouse --------------------------------------------------------------------------

bool AButton::mousePressed(int x, int y, int buttons)
{
    // A refused press reaches no listener and leaves the status alone.
    if (!enabled)
        return false;
    if (autoStatus)
        setStatus(1);
    if (listener != nullptr)
        listener->buttonPressed(this, buttons);
    return true;
}

bool AButton::mouseReleased(int x, int y)
{
    // Reported even when the press was refused.
    if (listener != nullptr)
        listener->buttonReleased(this);
    // Runs after the listener, so a grouped button with autoStatus on falls back to 0 at release,
    // even though the group set it to 1 at the press.
    if (autoStatus)
        setStatus(0);
    return true;
}

// ---- Name tooltip -------------------------------------------------------------------

bool AButton::mouseMoved(int x, int y)
{
    if (!enabled)
        return false;
    // hoverTime 0 means that no rest is being timed. Only the first move stamps it; later moves
    // leave the stamp alone, so small movements do not put the tooltip off.
    if (hoverTime == 0 && instrument != nullptr && instrument->controlPopupOnMouseOver()) {
        hoverTime = getTimeMillis();
        // The millisecond clock in 32 bits: the difference survives its wrap.
        const auto since = static_cast<std::int32_t>(static_cast<std::uint32_t>(hoverTime) -
                                                     static_cast<std::uint32_t>(last_exited));
        // A tooltip hidden at 1000 ms and a move here at 1040 give 40, which shows the name at
        // once; at 1060 the button waits for idle() like any other. A negative difference is no
        // chain either.
        if (last_exited != 0 && since >= 0 && since <= kTooltipChainMillis)
            showControlPopup();
    }
    return true;
}

void AButton::idle()
{
    if (tooltipDue(hoverTime))
        showControlPopup();
}

bool AButton::mouseExited()
{
    hideControlPopup();
    return true;
}

void AButton::showControlPopup()
{
    // Both stamps are cleared before the checks below. A button without a name therefore uses up
    // the chain too, and the one after it has to wait its full time.
    hoverTime = 0;
    last_exited = 0;
    if (getContainerPanel() == nullptr || name.empty())
        return;
    // A tooltip that is already there is used again, so a name set meanwhile appears only after
    // the old tooltip has been deleted.
    if (tooltip == nullptr)
        tooltip = new ANamePopup(name);
    // Refused while a window that cannot be pushed away is up: the next rest tries again.
    if (!showTooltip(*this, *tooltip, kButtonTooltipSideLimit))
        deleteTooltip(tooltip);
}

void AButton::hideControlPopup()
{
    hoverTime = 0;
    if (tooltip == nullptr)
        return;
    // Stamped only when a tooltip was really there: crossing a button too quickly to see its name
    // starts no chain.
    last_exited = getTimeMillis();
    deleteTooltip(tooltip);
}

// ---- Paint --------------------------------------------------------------------------

void AButton::paint(CDrawContext* context, int x, int y)
{
    if (!visible || style == nullptr)
        return;
    CRect whole(x, y, x + width, y + height);
    APanel* panel = getContainerPanel();
    // The second image lies between two passes of the panel's background, and the button's own
    // image goes on top of all three. Changing this order would change how much of the second
    // image shows through.
    if (style->secondImage != nullptr && panel != nullptr) {
        const CPoint place(this->x, this->y);
        panel->paintBack(context, whole, place, 255);
        // The second image is a vertical strip with one picture per status: with a style height of
        // 20, status 2 starts at row 40.
        style->secondImage->drawTransparent(context, whole, CPoint(0, static_cast<CCoord>(style->height) * status));
        panel->paintBack(context, whole, place, 128);
    }
    // A disabled button whose style has no disabled image falls through to its normal picture.
    if (!enabled && style->disabledImage != nullptr) {
        style->disabledImage->drawTransparent(context, whole, CPoint(0, 0));
        return;
    }
    if (style->image != nullptr)
        style->image->drawTransparent(context, whole, CPoint(0, style->getOffset(status, look)));
}

// ---- Close and learn buttons --------------------------------------------------------

ACloseButton::ACloseButton() : AButton(nullptr, nullptr)
{
    // With neither style nor instrument handed to the base, the size has to be set here and no
    // tooltip is ever timed.
    setBounds(0, 0, 12, 12);
}

void ACloseButton::paint(CDrawContext* context, int x, int y)
{
    if (!visible)
        return;
    context->setFillColor(kWhiteCColor);
    context->setFrameColor(kBlackCColor);
    // x + 11 is the last column inside the 12 pixel bounds, since the right edge itself is
    // exclusive.
    context->drawRect(CRect(x, y, x + 11, y + 11), kDrawFilledAndStroked);
    context->moveTo(CPoint(x, y));
    context->lineTo(CPoint(x + 11, y + 11));
    context->moveTo(CPoint(x + 11, y));
    context->lineTo(CPoint(x, y + 11));
}

ALearnButton::ALearnButton() : AButton(nullptr, nullptr)
{
    setBounds(0, 0, 128, 16);
}

void ALearnButton::paint(CDrawContext* context, int x, int y)
{
    if (!visible)
        return;
    context->setFillColor(kWhiteCColor);
    context->setFrameColor(kBlackCColor);
    context->setFontColor(kBlackCColor);
    context->setFont(kNormalFontSmall, 12);
    const CRect box(x, y, x + 127, y + 15);
    context->drawRect(box, kDrawFilledAndStroked);
    // Any other status leaves the box without text.
    if (status == 0)
        context->drawString("Learn", box, false, kCenterText);
    else if (status == 1)
        context->drawString("Learning...", box, false, kCenterText);
}

// ---- Check box ----------------------------------------------------------------------

void ACheckBox::setValue(bool state)
{
    // Setting the value from code does not call the listener; only a press does.
    if (state == value)
        return;
    value = state;
    repaint();
}

bool ACheckBox::mousePressed(int x, int y, int buttons)
{
    // Flipped before the listener is called, so getValue() inside the callback agrees with the
    // value passed.
    value = !value;
    if (listener != nullptr)
        listener->checkBoxChanged(this, value);
    repaint();
    return true;
}

void ACheckBox::paint(CDrawContext* context, int x, int y)
{
    const int w = width;
    const int h = height;
    context->setFillColor(kWhiteCColor);
    context->setFrameColor(kBlackCColor);
    context->drawRect(CRect(x, y, x + w - 1, y + h - 1), kDrawFilledAndStroked);
    if (!value)
        return;
    // A cross three pixels thick.
    const int lines[6][4] = {{2, 2, w - 2, h - 2}, {3, 2, w - 2, h - 3}, {2, 3, w - 3, h - 2},
                             {w - 3, 2, 1, h - 2}, {w - 4, 2, 1, h - 3}, {w - 3, 3, 2, h - 2}};
    // In a 12 x 12 box the first diagonal runs from (2, 2) to (10, 10), with neighbours (3, 2) to
    // (10, 9) and (2, 3) to (9, 10). The other starts at (9, 2) and ends at (1, 10).
    for (const auto& line : lines) {
        context->moveTo(CPoint(x + line[0], y + line[1]));
        context->lineTo(CPoint(x + line[2], y + line[3]));
    }
}

// ---- Button group -------------------------------------------------------------------

void AButtonGroup::addButton(AButton* button, int id)
{
    if (id != -1)
        button->setUserId(id);
    // Kept as a plain pointer that the group never drops, so a button must outlive every later
    // call that walks the list.
    buttons.push_back(button);
    button->setListener(this);
}

void AButtonGroup::buttonPressed(AButton* button, int mouseButtons)
{
    if (multipleSelection && (mouseButtons & kShift) != 0)
        addSelect(button);
    else
        select(button);
}

void AButtonGroup::clearAll()
{
    for (AButton* button : buttons)
        button->setStatus(0);
}

void AButtonGroup::select(AButton* button)
{
    // Clearing first also covers the pressed button, so it ends at 1 whatever it was before. The
    // listener hears of a press on the already selected button as well.
    clearAll();
    button->setStatus(1);
    if (listener != nullptr)
        listener->buttonSelected(this, button);
}

void AButtonGroup::addSelect(AButton* button)
{
    if (button->getStatus() == 0) {
        button->setStatus(1);
    } else {
        // With two buttons at status 1, a Shift press on one of them counts 2 and clears it; the
        // next on the remaining one counts 1 and returns without telling the listener.
        int selected = 0;
        for (AButton* each : buttons)
            selected += each->getStatus() == 1 ? 1 : 0;
        if (selected < 2)
            return;  // the last selected button stays selected
        button->setStatus(0);
    }
    if (listener != nullptr)
        listener->buttonToggled(this, button);
}

void AButtonGroup::selectButton(int index, bool notify)
{
    // Cleared before the range check, which makes an index such as -1 a way to deselect
    // everything, without notice to the listener.
    clearAll();
    if (index < 0 || index >= static_cast<int>(buttons.size()))
        return;
    buttons[static_cast<std::size_t>(index)]->setStatus(1);
    if (notify && listener != nullptr)
        listener->buttonSelected(this, buttons[static_cast<std::size_t>(index)]);
}

void AButtonGroup::selectButtonId(int id)
{
    // Done in one pass without clearing first, so buttons that already have the right status are
    // not repainted.
    for (AButton* button : buttons)
        button->setStatus(button->getUserId() == id ? 1 : 0);
}
