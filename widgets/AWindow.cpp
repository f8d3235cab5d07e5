/*
 * Gives windows their shown test and mouse handling, and draws and places the small boxes used as
 * tooltips. A window keeps no shown flag: the panel containing it knows which window is current,
 * and isShown() and hide() ask there. The parameter tooltip fetches its texts from the instrument
 * at each paint, so a repaint is enough to show a new value. For a widget, showTooltip() first
 * positions the box through placeBeside() and then hands it to the panel.
 */
#include "widgets/AWindow.h"

#include "widgets/AChoice.h"
#include "widgets/InstrumentInterface.h"

#include <cstdio>

// ---- AWindow ------------------------------------------------------------------------

bool AWindow::isShown()
{
    // A window that is in no panel counts as not shown, which also lets hide() use the panel
    // without a test of its own.
    APanel* root = getContainerPanel();
    return root != nullptr && root->getWindow() == this;
}

void AWindow::hide()
{
    if (isShown())
        getContainerPanel()->hideWindow(this);
}

bool AWindow::mousePressed(int px, int py, int buttons)
{
    APanel::mousePressed(px, py, buttons);
    // The panel's answer is dropped and the press reported as handled even where no child wanted
    // it. Release, drag and move follow the same rule, so a gesture over the window's empty area
    // is claimed throughout.
    return true;
}

bool AWindow::mouseReleased(int px, int py)
{
    APanel::mouseReleased(px, py);
    return true;
}

bool AWindow::mouseDragged(int px, int py)
{
    APanel::mouseDragged(px, py);
    return true;
}

bool AWindow::mouseMoved(int px, int py)
{
    APanel::mouseMoved(px, py);
    return true;
}

// ---- Tooltips -----------------------------------------------------------------------

namespace {

const CColor kTooltipFill{224, 208, 160, 255};

// At most size - 1 characters of source (none for null).
void copyText(char* target, std::size_t size, const char* source)
{
    // The result is cut to fit and still ends in a zero. The source is passed as an argument, so a
    // percent sign in a name is plain text.
    std::snprintf(target, size, "%s", source != nullptr ? source : "");
}

void drawBox(CDrawContext* context, const CRect& box)
{
    context->setFillColor(kTooltipFill);
    context->setFrameColor(kBlackCColor);
    context->drawRect(box, kDrawFilledAndStroked);
    // Left set for the caller, whose text is drawn straight after the box.
    context->setFontColor(kBlackCColor);
}

}  // namespace

AControlPopup::AControlPopup(InstrumentInterface* instrument, long parameterId, long secondId, AChoice* first,
                             AChoice* second)
    : AWindow(instrument, nullptr), parameterId(parameterId), secondId(secondId), firstChoice(first),
      secondChoice(second)
{
    // Tall enough for the rows that paint() lays out: two end at 28 and fit in 30, the optional
    // third ends at 41 and fits in 43.
    setBounds(0, 0, 192, secondId != -1 ? 43 : 30);
}

void AControlPopup::drawLine(CDrawContext* context, const char* line, const CRect& rect, bool bold)
{
    context->setFont(kNormalFontSmall, 12, bold ? kBoldFace : kNormalFace);
    context->drawString(line, rect, false, kLeftText);
}

void AControlPopup::paint(CDrawContext* context, int px, int py)
{
    const int w = width;
    drawBox(context, CRect(px, py, px + 191, py + height - 1));
    // Without an instrument the empty box is still drawn.
    if (instrumentInterface == nullptr)
        return;
    const CRect first(px + 4, py + 2, px + w - 8, py + 15);
    const CRect second(px + 4, py + 15, px + w - 8, py + 28);

    // Name and value text may share one buffer of the plug-in: each is copied
    // before the next is asked for.
    if (secondId == -1 && firstChoice != nullptr && secondChoice != nullptr) {
        // The pair of choices replaces the name when both are given and there is no second
        // parameter; one choice alone falls back to the name.
        if (std::snprintf(text, sizeof(text), "%s -> %s", firstChoice->getStringValue(),
                          secondChoice->getStringValue()) < 0)
            text[0] = 0;
    } else {
        copyText(text, sizeof(text), instrumentInterface->ParamName(parameterId));
    }
    // Drawn at once because the value line below reuses the same buffer.
    drawLine(context, text, first, true);

    // A null value text leaves the second row blank.
    if (const char* value = instrumentInterface->ParamToValue(parameterId)) {
        copyText(text, sizeof(text), value);
        drawLine(context, text, second, false);
    }

    if (secondId != -1) {
        // Name and value need a buffer each here, since both go into one line and the joined text
        // is written to a third.
        copyText(secondName, sizeof(secondName), instrumentInterface->ParamName(secondId));
        copyText(secondValue, sizeof(secondValue), instrumentInterface->ParamToValue(secondId));
        // Cut to the buffer when the two texts are long.
        if (std::snprintf(text, sizeof(text), "%s : %s (shift + click)", secondName, secondValue) < 0)
            text[0] = 0;
        drawLine(context, text, CRect(px + 4, py + 28, px + w - 8, py + 41), false);
    }
}

ANamePopup::ANamePopup(const std::string& text) : text(text)
{
    setBounds(0, 0, 100, 20);
}

void ANamePopup::paint(CDrawContext* context, int px, int py)
{
    drawBox(context, CRect(px, py, px + width - 1, py + height - 1));
    context->setFont(kNormalFontSmall, 12, kNormalFace);
    context->drawString(text.c_str(), CRect(px + 4, py + 3, px + width - 8, py + 17), false, kLeftText);
}

void placeBeside(AComponent& widget, AWindow& window, int sideLimit, int aboveLimit)
{
    // The absolute position decides the side, but the result uses the widget's position in its own
    // panel, where the window is placed. For a widget at 300, 20 wide, and a window 192 wide, the
    // left edge becomes 108 past the limit and 320 otherwise. A position equal to the limit still
    // goes right.
    const int x = widget.getAbsolutePosX(true) > sideLimit ? widget.getX() - window.getWidth()
                                                           : widget.getX() + widget.getWidth();
    // The same choice vertically: above the widget once it lies past the limit, otherwise below.
    const int y = widget.getAbsolutePosY(true) > aboveLimit ? widget.getY() - window.getHeight()
                                                            : widget.getY() + widget.getHeight();
    window.setLocation(x, y);
}

bool showTooltip(AComponent& widget, AWindow& tooltip, int sideLimit)
{
    APanel* panel = widget.getContainerPanel();
    if (panel == nullptr)
        return false;
    // Placed before it is shown, so that it does not first appear at its previous location.
    placeBeside(widget, tooltip, sideLimit, kTooltipBelowLimit);
    return panel->showWindow(&tooltip);
}
