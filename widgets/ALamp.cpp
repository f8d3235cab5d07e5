/*
 * Shows a lamp and a self-running film strip, both timed by comparing clock values in idle()
 * instead of counting calls. The lamp's state passes through setValue, called from outside or by
 * its own idle with the instrument's state. A switch-off that comes during the hold is only noted,
 * and a later idle carries it out. The strip turns elapsed time into whole frames and keeps the
 * rest for the next pass.
 */
#include "widgets/ALamp.h"

#include "widgets/InstrumentInterface.h"
#include "widgets/WidgetHelpers.h"

#include <algorithm>

// ---- Lamp ---------------------------------------------------------------------------

ALamp::ALamp(ASwitchStyle* style) : style(style)
{
    setBounds(0, 0, style->width, style->height);
}

ALamp::ALamp(ASwitchStyle* style, InstrumentInterface* instrument, int lampIndex)
    : style(style), instrument(instrument), lampIndex(lampIndex)
{
    setBounds(0, 0, style->width, style->height);
}

void ALamp::setValue(int state)
{
    // Each non-zero call renews the hold, even with the state already shown, so this must come
    // before the early return. Lit at 1000, the lamp holds until 1100: an off at 1050 is left
    // pending and takes effect at the first idle after 1100.
    const long now = getTimeMillis();
    if (state != 0) {
        offPending = false;
        holdUntil = now + kHoldMillis;
    }
    if (state == shownState)
        return;
    if (state != 0) {
        shownState = state;
        repaint();
    } else if (now > holdUntil) {
        shownState = 0;
        offPending = false;
        repaint();
    } else {
        offPending = true;  // stays lit until the hold has passed
    }
}

void ALamp::setStyle(ASwitchStyle* newStyle)
{
    style = newStyle;
    repaint();
}

void ALamp::idle()
{
    // A polled lamp needs no pending check: the instrument's 0 comes again at each idle, and
    // setValue acts on it once the hold is over.
    if (instrument != nullptr) {
        setValue(instrument->getEtatLed(lampIndex));
        return;
    }
    if (offPending && getTimeMillis() > holdUntil) {
        offPending = false;
        shownState = 0;
        repaint();
    }
}

void ALamp::paint(CDrawContext* context, int x, int y)
{
    // With 2 states reversed, state 1 shows frame 0. The clamp keeps a state beyond the strip on
    // its first or last frame.
    int frame = style->reversed ? style->states - shownState - 1 : shownState;
    frame = std::max(std::min(frame, style->states - 1), 0);
    const CRect whole(x, y, x + style->width, y + style->height);
    const CPoint source(0, static_cast<CCoord>(frame) * style->height);
    if (style->transparent)
        style->strip->drawTransparent(context, whole, source);
    else
        style->strip->draw(context, whole, source);
}

// ---- Animation ----------------------------------------------------------------------

AAnim::AAnim(InstrumentInterface* instrument, CBitmap* strip, int frameWidth, int frameHeight, int frames)
    : instrument(instrument), strip(strip), frameWidth(frameWidth), frameHeight(frameHeight), frames(frames)
{
    if (strip != nullptr)
        strip->setTransparentColor(kWidgetKeyColor);
}

void AAnim::setPlay(bool state)
{
    playing = state;
    lastStepTime = -1;
}

bool AAnim::playStop()
{
    playing = !playing;
    // Forgets the old time, so that the pause does not count as elapsed frames.
    if (playing)
        lastStepTime = -1;
    return playing;
}

void AAnim::idle()
{
    // A strip without frames has nothing to run through (and would divide by zero).
    if (!playing || !enabled || frames <= 0)
        return;
    const long now = getTimeMillis();
    if (lastStepTime < 1) {
        lastStepTime = now;
        return;
    }
    // With 10 frames a frame lasts 20 ms: 50 ms give 2.5 steps, so 2 frames pass, the clock moves
    // by 40 ms and 10 ms carry over.
    const float steps = static_cast<float>(now - lastStepTime) / 1000.0f * kCyclesPerSecond *
                        static_cast<float>(frames);
    // The clock stays untouched here, so idles shorter than a frame add up.
    if (steps < 1.0f)
        return;
    const int whole = static_cast<int>(steps);
    const int shown = currentFrame;
    currentFrame = (currentFrame + whole) % frames;
    // A whole turn (or several) since the last idle shows the same frame again.
    if (currentFrame != shown)
        repaint();
    // The clock moves by the time of the frames shown, keeping the remainder.
    lastStepTime += static_cast<long>(whole) * 1000 / (static_cast<long>(frames) * kCyclesPerSecond);
}

void AAnim::paint(CDrawContext* context, int x, int y)
{
    if (strip == nullptr)
        return;
    strip->drawTransparent(context, CRect(x, y, x + frameWidth, y + frameHeight),
                           CPoint(0, static_cast<CCoord>(frameHeight) * currentFrame));
}

bool AAnim::mousePressed(int x, int y, int buttons)
{
    if (enabled && listener != nullptr)
        listener->movieClicked();
    return true;
}
