#pragma once
// Where the modulation panel's widgets sit and what they edit; the artwork
// generator draws the choice boxes and dial scales under them from the same
// functions. Rows 0..4 form the left column, rows 5..9 the right one.

#include "core/ParamIds.h"

namespace modulation_layout {

constexpr int kRows = 10;
constexpr int kRowsPerColumn = 5;
constexpr int kRowPitch = 26;

// Template ids of row n: the matrix's destination and source words, and the cord amount.
constexpr int destinationId(int row)
{
    return internalSlotId(0, kIntCordOutput + 2 * row);
}
constexpr int sourceId(int row)
{
    return internalSlotId(0, kIntCordInput + 2 * row);
}
constexpr int amountId(int row)
{
    return kHostCordAmount + row;
}

struct Point {
    int x, y;
};

constexpr int rowY(int row, int top)
{
    return top + kRowPitch * (row % kRowsPerColumn);
}
constexpr Point sourceAt(int row)
{
    return {row < kRowsPerColumn ? 35 : 162, rowY(row, 38)};
}
constexpr Point destinationAt(int row)
{
    return {row < kRowsPerColumn ? 106 : 233, rowY(row, 38)};
}
constexpr Point amountAt(int row)
{
    return {row < kRowsPerColumn ? 80 : 208, rowY(row, 34)};
}

constexpr int kChoiceWidth = 42;
constexpr int kChoiceHeight = 14;
constexpr int kSourceChoiceStyle = 0;
constexpr int kDestinationChoiceStyle = 1;
constexpr int kAmountKnobStyle = 2;

// The invisible button over the artwork's matrix switch: it turns the matrix
// (and the flap over it) on and off.
constexpr int kMatrixId = kIdCordsEnabled;
constexpr int kMatrixButtonStyle = 25;
struct Bounds {
    int x, y, width, height;
};
constexpr Bounds kMatrixButton = {31, 157, 15, 19};

}  // namespace modulation_layout
