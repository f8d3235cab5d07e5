/*
 * Draws a small keyboard in a window and turns presses on it into notes. A press on the keyboard
 * goes to the window, which passes it to its own listener as a lowest or highest note. The grey
 * range does not follow the press by itself: it moves when setMinRange or setMaxRange is called.
 * Both the hit test and the drawing use hasBlackKey, so they agree on where black keys lie.
 */
#include "widgets/AKeyboardWindow.h"

#include "platform/VstguiTypes.h"

#include <cstdio>

namespace {

// Drawn at alpha 0: only the black frame of the window shows.
const CColor kWindowFill{192, 192, 192, 0};

// A black key lies on the boundaries between white keys except after E and B.
bool hasBlackKey(int boundary)
{
    // Boundary k is the left edge of white key k, counted from 0 at the keyboard's left. Remainder
    // 0 is the edge between B and C, 3 the one between E and F.
    return boundary % 7 != 0 && boundary % 7 != 3;
}

}  // namespace

// ---- Mini keyboard ---------------------------------------------------------------

AMiniKeyboard::AMiniKeyboard(AMiniKeyboardListener* listener) : listener(listener)
{
    setBounds(0, 0, kWhiteKeys * kWhiteKeyWidth, 30);
}

void AMiniKeyboard::setMinRange(int octave, int white, int sharp)
{
    // A black key starts 6 pixels into the white key before it: (3, 0, 1) gives 9 * 21 + 6 = 195,
    // the left edge of the key painted around boundary 22 at 198.
    lowMarker = kWhiteKeyWidth * (white + 7 * octave) + kBlackKeyWidth * sharp;
    repaint();
}

void AMiniKeyboard::setMaxRange(int octave, int white, int sharp)
{
    // The right edge is one white key further, plus half a black key for a sharp: (3, 0, 1) gives
    // 9 * 22 + 3 = 201.
    highMarker = kWhiteKeyWidth * (white + 7 * octave + 1) + (kBlackKeyWidth / 2) * sharp;
    repaint();
}

bool AMiniKeyboard::mousePressed(int px, int py, int buttons)
{
    const int octave = px / (7 * kWhiteKeyWidth);
    const int boundary = (px + kWhiteKeyWidth / 2) / kWhiteKeyWidth;  // the nearest one
    int white = (px / kWhiteKeyWidth) % 7;
    int sharp = 0;
    // In the upper two thirds, the height of the painted black keys, the nearest boundary decides.
    // A press at x = 200, y = 5 lies over white key 22, but boundary 22 is nearest, so it becomes
    // octave 3, white 0, sharp 1.
    if (py < 2 * height / 3 && hasBlackKey(boundary)) {
        sharp = 1;
        white = (boundary - 1) % 7;
    }
    if (listener == nullptr)
        return true;
    if ((buttons & (kRButton | kShift)) != 0)
        listener->noteMaxClicked(octave, white, sharp);
    else
        listener->noteMinClicked(octave, white, sharp);
    return true;
}

void AMiniKeyboard::paint(CDrawContext* context, int px, int py)
{
    const int right = px + kWhiteKeys * kWhiteKeyWidth - 1;
    const int bottom = py + 29;
    context->setFillColor(kWhiteCColor);
    context->setFrameColor(kBlackCColor);
    context->drawRect(CRect(px, py, right, bottom), kDrawFilledAndStroked);

    // The grey must come before the outlines and black keys, which would otherwise be covered. A
    // marker of 0 or -1 greys nothing on its side.
    context->setFillColor(kGreyCColor);  // keys outside the range
    if (lowMarker > 0)
        context->drawRect(CRect(px, py, px + lowMarker, bottom), kDrawFilled);
    if (highMarker > 0)
        context->drawRect(CRect(px + highMarker, py, right, bottom), kDrawFilled);

    for (int i = 0; i < kWhiteKeys; ++i)
        context->drawRect(CRect(px + kWhiteKeyWidth * i, py, px + kWhiteKeyWidth * (i + 1), bottom), kDrawStroked);

    context->setFillColor(kBlackCColor);
    const int half = kBlackKeyWidth / 2;
    for (int k = 1; k < kWhiteKeys - 1; ++k)
        if (hasBlackKey(k))
            context->drawRect(CRect(px + kWhiteKeyWidth * k - half, py, px + kWhiteKeyWidth * k + half, py + 20),
                              kDrawFilled);
}

// ---- Keyboard window ---------------------------------------------------------------

AKeyboardWindow::AKeyboardWindow(AKeyboardWindowListener* listener)
    : keyboard(new AMiniKeyboard(this)), closeButton(new ACloseButton), listener(listener)
{
    keyboard->setLocation(4, 16);
    // The size comes from the keyboard, 513 by 30, giving 521 by 58. It has to be set before the
    // close button, which is placed from the window's width.
    setBounds(0, 0, keyboard->getWidth() + 8, keyboard->getHeight() + 28);
    closeButton->setBounds(width - 16, 2, 12, 12);
    closeButton->setListener(this);
    addComponent(keyboard);
    addComponent(closeButton);
}

AKeyboardWindow::~AKeyboardWindow()
{
    // The children are detached before they are deleted, so the panel holds no pointers to them
    // when its own destructor runs.
    removeAllComponents();
    delete keyboard;
    delete closeButton;
}

void AKeyboardWindow::buttonPressed(AButton* button, int buttons)
{
    if (button == closeButton)
        hide();
}

void AKeyboardWindow::noteMinClicked(int octave, int white, int sharp)
{
    if (listener != nullptr)
        listener->minRangeClicked(octave, white, sharp);
}

void AKeyboardWindow::noteMaxClicked(int octave, int white, int sharp)
{
    if (listener != nullptr)
        listener->maxRangeClicked(octave, white, sharp);
}

void AKeyboardWindow::paint(CDrawContext* context, int px, int py)
{
    context->setFillColor(kWindowFill);
    context->setFrameColor(kBlackCColor);
    context->drawRect(CRect(px, py, px + width - 1, py + height - 1), kDrawFilledAndStroked);

    context->setFontColor(kBlackCColor);
    context->setFont(kNormalFontSmall, 12, kBoldFace);
    context->drawString("Keyboard range Setup", CRect(px + 4, py, px + 132, py + 16), false, kCenterText);

    // Under the first C of each octave.
    context->setFont(kNormalFontSmall, 10, kNormalFace);
    // One label per 63 pixels, shifted by the keyboard's own offset of 4; the top at 46 is the
    // keyboard's lower edge, 16 + 30.
    const int octaveWidth = 7 * AMiniKeyboard::kWhiteKeyWidth;
    for (int i = 0; i < 8; ++i) {
        char label[8];
        std::snprintf(label, sizeof(label), "C%d", i);
        context->drawString(label, CRect(px + 4 + octaveWidth * i, py + 46, px + 67 + octaveWidth * i, py + 57), false,
                            kLeftText);
    }
    APanel::paint(context, px, py);
}
