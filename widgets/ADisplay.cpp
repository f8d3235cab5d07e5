/*
 * Draws one line of text in a style's font and colours over a bitmap or the container panel's
 * background, and passes presses on a hit zone to its listener.
 */
#include "widgets/ADisplay.h"

#include "widgets/APanel.h"

#include <cstdio>

ADisplay::ADisplay(ADisplayStyle* style, const char* text, bool assignable)
    : AAssignableComponent(assignable), style(style)
{
    setBounds(0, 0, style->width, style->height);
    copyText(text);
}

void ADisplay::copyText(const char* source)
{
    // The buffer's size bounds the copy and leaves room for the terminator: a 300-character source
    // keeps its first 255.
    std::snprintf(text, sizeof(text), "%s", source != nullptr ? source : "");
}

void ADisplay::setText(const char* newText)
{
    copyText(newText);
    repaint();
}

void ADisplay::setStyle(ADisplayStyle* newStyle)
{
    style = newStyle;
    repaint();
}

void ADisplay::paint(CDrawContext* context, int x, int y)
{
    if (!visible)
        return;
    CRect whole(x, y, x + width, y + height);
    // The background goes down first, so a repaint after setText covers the old characters before
    // the new ones are drawn.
    if (style->background != nullptr) {
        style->background->draw(context, whole, CPoint(0, 0));
    } else if (APanel* panel = getContainerPanel()) {
        panel->paintBack(context, whole, CPoint(this->x, this->y), 255);
    }
    context->setFontColor(style->textColor);
    context->setFont(kNormalFontSmall, style->fontSize, style->fontStyle);
    context->drawString(text, whole, false, static_cast<CHoriTxtAlign>(style->alignment));
}

bool AHitZone::mousePressed(int x, int y, int buttons)
{
    if (listener != nullptr)
        listener->ClicInZone(zone);
    return true;
}
