#pragma once
// What the bound controls (slider, knob, switches) share: the highlight frame,
// the MIDI learn hand-off and the end of their tooltip.

#include "widgets/AComponent.h"
#include "widgets/AParameterReceptor.h"

class AControlPopup;
class ANamePopup;
class InstrumentInterface;

namespace widget_parts {
// Strokes (x, y, x + width - 1, y + height - 1) in red, yellow, green or blue
// for highlights 0 to 3; others draw nothing.
void drawHighlight(CDrawContext* context, int highlight, int x, int y, int width, int height);
// Stores a new highlight; a negative one repaints the whole panel under the
// widget, any other the widget. No change, no effect.
void applyHighlight(AComponent& widget, int& highlight, float value);
// While MIDI learn runs, a press on an assignable widget opens the assignment
// window for parameter and starts learning it: true when it did.
bool handOverToLearn(AAssignableComponent& widget, InstrumentInterface* instrument, int parameter);
// Hides tooltip wherever it is shown and deletes it.
void deleteTooltip(AControlPopup*& tooltip);
void deleteTooltip(ANamePopup*& tooltip);
// Takes widget's tooltip off its panel (it stays alive for the next time).
void hideTooltip(AComponent& widget, AControlPopup* tooltip);
// True once, when the pointer has rested more than a second since hoverTime
// (0: not resting); hoverTime is then cleared.
bool tooltipDue(long& hoverTime);
// Moves receptor's registration from id to newId; id becomes newId.
void moveRegistration(InstrumentInterface* instrument, AParameterReceptor* receptor, int& id, int newId);
}  // namespace widget_parts
