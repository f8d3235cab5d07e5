#pragma once
// The whole VSTGUI stand-in, for code written against VSTGUI's single header.

#include "platform/AEffGUIEditor.h"
#include "platform/CBitmap.h"
#include "platform/CControls.h"
#include "platform/CDrawContext.h"
#include "platform/CFrame.h"
#include "platform/COptionMenu.h"
#include "platform/CTextEdit.h"
#include "platform/CTooltipSupport.h"
#include "platform/CView.h"
#include "platform/VstguiTypes.h"
