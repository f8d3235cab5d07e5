#pragma once
// Small tools every widget uses: the millisecond clock of all widget delays,
// rectangle union, pointer hiding for drags and colour construction.

#include "platform/VstguiTypes.h"

// The key colours of the artwork: magenta for widget strips, green for the
// ribbon cursor and cable connectors.
inline constexpr CColor kWidgetKeyColor{255, 0, 255, 0};
inline constexpr CColor kConnectorKeyColor{0, 255, 0, 255};

static_assert(sizeof(long) == 8, "the millisecond clock must not wrap while the host runs");

// Milliseconds of the platform's microsecond clock, truncated.
long getTimeMillis();

// a grows to hold b; an empty side takes the other (empty: right <= left or bottom <= top).
void unionRect(CRect& a, CRect b);

void hideMousePointer();
void showMousePointer();

// Each value cut to 8 bits.
CColor MakeCColor(int r, int g, int b, int a);

// Hue, saturation and lightness (0..1) to red, green and blue; alpha 0.
float Hue_2_RGB(float p, float q, float t);
CColor HSL2RGB(float h, float s, float l);
