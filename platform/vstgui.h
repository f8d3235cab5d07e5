#pragma once
// The whole VSTGUI stand-in, for code written against VSTGUI's single header.

#include "platform/CBitmap.h"
#include "platform/CDrawContext.h"
#include "platform/CFrame.h"
#include "platform/CView.h"
#include "platform/VstguiTypes.h"
