/*
 * Shows two parameters as the low and high note of a range and lets the user change them by
 * dragging, by the wheel or on a keyboard window opened with a double click. These edits meet in
 * setValue(), which limits the note, updates the text through setParameter() and then writes to
 * the instrument. Changes from elsewhere arrive at setParameter() through the listener and go no
 * further than the display.
 */
#include "widgets/ARangeChoice.h"

#include "platform/CBitmap.h"
#include "widgets/APanel.h"
#include "widgets/GuiInterface.h"
#include "widgets/InstrumentInterface.h"
#include "widgets/WidgetHelpers.h"

#include <algorithm>
#include <cstdio>

namespace {

// Semitones of the white keys above C, and their letters.
constexpr int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr const char* kWhiteLetters[7] = {"C", "D", "E", "F", "G", "A", "B"};

const CColor kTextGreen{0, 230, 0, 255};
const CColor kDisabledTextGreen{0, 128, 0, 255};

// A parameter value as a MIDI note; values no note has (NaN, huge) end at 0 or 127.
int noteOf(float value)
{
    // Written as a negated test so that NaN, which fails each comparison, ends here too. Both
    // limits are checked before the cast, which is undefined for values an int can't hold;
    // fractions are cut, so 60.9 is 60.
    if (!(value >= 0.0f))
        return 0;
    return value >= 127.0f ? 127 : static_cast<int>(value);
}

}  // namespace

// ---- Note names -------------------------------------------------------------------

void ARangeChoice::midi2note(int note, int& octave, int& white, int& sharp)
{
    // The second modulo keeps negative notes in 0 to 11. Note 61 gives 1: the search below stops
    // at D (2), which is no match, so sharp becomes 1 and white steps back to C. The table ends in
    // 11, so the search stays inside it. Octave and letter agree only while kLowestNote is a
    // multiple of 12.
    const int semitone = ((note % 12) + 12) % 12;
    // Floored, so that notes below C0 name octave -1 and down.
    const int fromC0 = note - kLowestNote;
    // One semitone below C0 gives -(12 / 12) = -1, twelve below still -1, thirteen below -2.
    octave = fromC0 >= 0 ? fromC0 / 12 : -((11 - fromC0) / 12);
    white = 0;
    while (kWhiteSemitones[white] < semitone)
        ++white;
    sharp = kWhiteSemitones[white] != semitone ? 1 : 0;
    white -= sharp;
}

int ARangeChoice::note2midi(int octave, int white, int sharp)
{
    // The inverse of midi2note(). Only the table index is limited here; the resulting note is left
    // to setValue().
    white = std::min(std::max(white, 0), 6);
    return 12 * octave + kLowestNote + kWhiteSemitones[white] + (sharp != 0 ? 1 : 0);
}

void ARangeChoice::note2string(int note, char* text)
{
    int octave = 0;
    int white = 0;
    int sharp = 0;
    midi2note(note, octave, white, sharp);
    // The sharp follows the octave: 25 semitones above C0 reads C2#. text must have room for
    // kTextSize characters.
    std::snprintf(text, kTextSize, "%s%d%s", kWhiteLetters[white], octave, sharp != 0 ? "#" : "");
}

// ---- Values -----------------------------------------------------------------------

ARangeChoice::ARangeChoice(InstrumentInterface* instrument, int lowId, int highId)
    : instrument(instrument), lowId(lowId), highId(highId)
{
    if (GuiInterface* gui = instrument->getGuiInterface()) {
        gui->addParameterListener(lowId, this);
        gui->addParameterListener(highId, this);
    }
    // Taken as the instrument holds them: the limits of setValue() are not applied to values read
    // or received.
    lowNote = noteOf(instrument->getParameter(lowId));
    highNote = noteOf(instrument->getParameter(highId));
    note2string(lowNote, lowText);
    note2string(highNote, highText);
}

ARangeChoice::~ARangeChoice()
{
    // Otherwise the listener lists would keep a pointer to a destroyed widget.
    if (GuiInterface* gui = instrument->getGuiInterface()) {
        gui->removeParameterListener(lowId, this);
        gui->removeParameterListener(highId, this);
    }
    delete keyboardWindow;
}

void ARangeChoice::setParameter(int id, float value)
{
    const int note = noteOf(value);
    if (id == lowId) {
        lowNote = note;
        note2string(note, lowText);
    } else if (id == highId) {
        highNote = note;
        note2string(note, highText);
    } else {
        return;
    }
    repaint();
}

void ARangeChoice::setValue(int id, int note)
{
    // First the playable range, then the other end: with high at 64, a low of 70 becomes 64, so an
    // edit can't cross the two ends.
    note = std::min(std::max(note, static_cast<int>(kLowestNote)), static_cast<int>(kHighestNote));
    int current = 0;
    if (id == lowId) {
        note = std::min(note, highNote);
        current = lowNote;
    } else if (id == highId) {
        note = std::max(note, lowNote);
        current = highNote;
    } else {
        return;
    }
    if (note == current)
        return;
    // The display goes first, so a notification sent back by the instrument would merely set the
    // same note again.
    setParameter(id, static_cast<float>(note));
    instrument->setParameter(id, static_cast<float>(note));
}

void ARangeChoice::minRangeClicked(int octave, int white, int sharp)
{
    setValue(lowId, note2midi(octave, white, sharp));
    if (keyboardWindow != nullptr) {
        // The window is told the note that was accepted, which differs from the clicked one when
        // that lay above the high end.
        midi2note(lowNote, octave, white, sharp);
        keyboardWindow->setMinRange(octave, white, sharp);
    }
}

void ARangeChoice::maxRangeClicked(int octave, int white, int sharp)
{
    setValue(highId, note2midi(octave, white, sharp));
    if (keyboardWindow != nullptr) {
        // Likewise, a click below the low end is shown at the low end.
        midi2note(highNote, octave, white, sharp);
        keyboardWindow->setMaxRange(octave, white, sharp);
    }
}

// ---- Mouse ------------------------------------------------------------------------

bool ARangeChoice::mousePressed(int px, int py, int buttons)
{
    // Chosen at the press and kept for the drag, even if the pointer crosses the middle.
    half = px > width / 2 ? 1 : 0;
    const long now = getTimeMillis();
    // A time of 0 means no press yet, and a negative difference, from a clock that jumped back,
    // counts as a single press.
    const long since = now - lastPressTime;
    // The second press of a double click leaves the first one's time.
    if (lastPressTime != 0 && since >= 0 && since < kDoubleClickMillis) {
        dragging = false;
        openKeyboardWindow();
        return true;
    }
    lastPressTime = now;
    dragging = true;
    pressX = px;
    pressY = py;
    valueAtPress = half == 1 ? highNote : lowNote;
    return true;
}

bool ARangeChoice::mouseDragged(int px, int py)
{
    // A drag after the press that opened the window moves nothing.
    if (dragging)
        setValue(half == 1 ? highId : lowId, valueAtPress + (pressY - py) / 4);
    return true;
}

bool ARangeChoice::mouseReleased(int px, int py)
{
    dragging = false;
    return true;
}

bool ARangeChoice::onWheel(int px, int py, float distance)
{
    // Limited before the cast; the fraction is dropped, so a turn of 0.5 changes nothing.
    const int steps = static_cast<int>(std::min(std::max(distance, -1000.0f), 1000.0f));
    if (px > width / 2)
        setValue(highId, highNote + steps);
    else
        setValue(lowId, lowNote + steps);
    return true;
}

void ARangeChoice::openKeyboardWindow()
{
    // Made at the first use, then kept for later openings until the destructor deletes it.
    if (keyboardWindow == nullptr)
        keyboardWindow = new AKeyboardWindow(this);
    int octave = 0;
    int white = 0;
    int sharp = 0;
    midi2note(lowNote, octave, white, sharp);
    keyboardWindow->setMinRange(octave, white, sharp);
    midi2note(highNote, octave, white, sharp);
    keyboardWindow->setMaxRange(octave, white, sharp);
    APanel* panel = getContainerPanel();
    if (panel == nullptr || keyboardWindow->isShown())
        return;
    // Needed at each opening, because showWindow() shifts the location on its way to the root. If
    // the window is refused there, it simply stays ready for the next double click.
    placeBeside(*this, *keyboardWindow, kSetupWindowSideLimit, kSetupWindowAboveLimit);
    panel->showWindow(keyboardWindow);
}

// ---- Paint ------------------------------------------------------------------------

void ARangeChoice::paint(CDrawContext* context, int px, int py)
{
    const CRect whole(px, py, px + width - 1, py + height - 1);
    const CRect left(px, py, px + width / 2, py + height - 1);
    const CRect right(px + width / 2, py, px + width - 1, py + height - 1);
    context->setFontColor(enabled ? kTextGreen : kDisabledTextGreen);
    context->setFrameColor(kBlackCColor);
    context->setFont(kNormalFont, 10, kNormalFace);
    if (background != nullptr) {
        background->draw(context, whole);
        context->drawRect(whole, kDrawStroked);
    } else if (APanel* panel = getContainerPanel()) {
        CRect area = whole;
        // The area starts at this widget's corner, so its position in the panel is the offset.
        panel->paintBack(context, area, CPoint(x, y), 255);
    }
    context->drawString(lowText, left, false, kCenterText);
    context->drawString(highText, right, false, kCenterText);
}
