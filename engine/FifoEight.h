#pragma once

// A register of samples at a time into a delay line, for the effects that
// write their lines in stretches.

#include "engine/CGestionFifo.h"

// What L::kWidth Cursor::Write calls leave, for a caller that has checked
// they fit in the line's upper half and the newest sample is the last written.
template <class L>
__attribute__((always_inline)) inline void WriteLanes(CGestionFifo::Cursor& line, const typename L::F& v)
{
    L::StoreU(line.buffer + line.write, v);
    L::StoreU(line.buffer + line.mirror, v);
    line.newest = line.write + (L::kWidth - 1);
    line.write += L::kWidth;
    line.mirror += L::kWidth;
    line.WrapIfAtEnd();
}
