/*
 * Does rectangle arithmetic on edges, writes rectangles and colours as text, and holds the shared
 * colour and font objects. The CRect methods change the rectangle in place and return it, so calls
 * can be chained.
 */
#include "platform/VstguiTypes.h"

#include <algorithm>
#include <utility>

CRect& CRect::normalize()
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    return *this;
}

CRect& CRect::bound(const CRect& r)
{
    // The larger starts and smaller ends give the overlap: (0,0,10,10) bound to (5,5,20,20) leaves
    // (5,5,10,10).
    left = std::max(left, r.left);
    top = std::max(top, r.top);
    right = std::min(right, r.right);
    bottom = std::min(bottom, r.bottom);
    // Rectangles that do not meet leave crossed edges, so the result collapses to zero size
    // instead of a negative width.
    if (isEmpty())
        *this = CRect(left, top, left, top);
    return *this;
}

CRect& CRect::unite(const CRect& r)
{
    // Skipping empty sides keeps a default (0,0,0,0) from stretching the union to the origin.
    if (r.isEmpty())
        return *this;
    if (isEmpty())
        return *this = r;
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
    return *this;
}

std::string toString(const CRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

std::string toString(const CColor& c)
{
    return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
           std::to_string(c.alpha) + ")";
}

const CColor kTransparentCColor = {255, 255, 255, 0};
const CColor kBlackCColor = {0, 0, 0, 255};
const CColor kWhiteCColor = {255, 255, 255, 255};
const CColor kGreyCColor = {127, 127, 127, 255};
const CColor kRedCColor = {255, 0, 0, 255};
const CColor kGreenCColor = {0, 255, 0, 255};
const CColor kBlueCColor = {0, 0, 255, 255};
const CColor kYellowCColor = {255, 255, 0, 255};
const CColor kCyanCColor = {0, 255, 255, 255};
const CColor kMagentaCColor = {255, 0, 255, 255};

namespace {
CFontDesc normalFont("DejaVu Sans", 12);
CFontDesc normalFontSmall("DejaVu Sans", 10);
}  // namespace

// The pointer is const but the font is not: setSize through it changes the font for all its users.
CFontDesc* const kNormalFont = &normalFont;
CFontDesc* const kNormalFontSmall = &normalFontSmall;
