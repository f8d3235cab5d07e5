/*
 * Stateless helpers for time, rectangles, the pointer and colours. HSL2RGB calls Hue_2_RGB once
 * per channel, with the hue shifted by +1/3, 0 and -1/3 for red, green and blue. The pointer calls
 * go straight to the platform.
 */
#include "widgets/WidgetHelpers.h"

#include "platform/PlatformClock.h"
#include "platform/PlatformCursor.h"

#include <algorithm>

long getTimeMillis()
{
    return static_cast<long>(static_cast<double>(Microseconds()) / 1000.0);
}

void unionRect(CRect& a, CRect b)
{
    // Handled first because min and max would stretch the result to an empty rectangle's corners.
    if (a.isEmpty()) {
        a = b;
        return;
    }
    if (b.isEmpty())
        return;
    a.left = std::min(a.left, b.left);
    a.top = std::min(a.top, b.top);
    a.right = std::max(a.right, b.right);
    a.bottom = std::max(a.bottom, b.bottom);
}

void hideMousePointer()
{
    hidePointer();
}

void showMousePointer()
{
    showPointer();
}

CColor MakeCColor(int r, int g, int b, int a)
{
    // The mask wraps rather than clamps: 256 becomes 0 and -1 becomes 255.
    return CColor{static_cast<unsigned char>(r & 0xff), static_cast<unsigned char>(g & 0xff),
                  static_cast<unsigned char>(b & 0xff), static_cast<unsigned char>(a & 0xff)};
}

float Hue_2_RGB(float p, float q, float t)
{
    // One wrap covers a hue of 0..1 shifted by a third.
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (6 * t < 1)
        return p + (q - p) * 6 * t;
    if (2 * t < 1)
        return q;
    if (3 * t < 2)
        return p + (q - p) * (2.0f / 3.0f - t) * 6;
    return p;
}

CColor HSL2RGB(float h, float s, float l)
{
    const auto channel = [](float v) { return static_cast<unsigned char>(static_cast<int>(v * 255) & 0xff); };
    if (s == 0) {
        const unsigned char grey = channel(l);
        return CColor{grey, grey, grey, 0};
    }
    // Hue 0, saturation 1, lightness 0.5: q = 1, p = 0, giving 255, 0, 0.
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    return CColor{channel(Hue_2_RGB(p, q, h + 1.0f / 3.0f)), channel(Hue_2_RGB(p, q, h)),
                  channel(Hue_2_RGB(p, q, h - 1.0f / 3.0f)), 0};
}
