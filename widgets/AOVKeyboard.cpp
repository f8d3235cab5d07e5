#include "widgets/AOVKeyboard.h"

#include "widgets/APanel.h"
#include "widgets/BitmapManager.h"
#include "widgets/InstrumentInterface.h"
#include "widgets/WidgetHelpers.h"

namespace {

constexpr int kVelocity = 64;
constexpr int kChannel = 0;
constexpr int kNoKey = -1;

// Semitones of the black-key cells (between E and F, and past A#, none) and of the white keys.
constexpr int kBlackSemitones[7] = {1, 3, kNoKey, 6, 8, 10, kNoKey};
constexpr int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

// The shared hit test: octave width, key cell, black-key zone (y below blackBottom),
// where the black cells start, and the right end of the top C.
int hitKey(int x, int y, int octave, int cell, int blackBottom, int blackStart, int topCEnd)
{
    if (x < 0)
        return kNoKey;
    const int o = x / octave;
    const int r = x - octave * o;
    if (o == 5)
        return r <= topCEnd ? 60 : kNoKey;
    if (o > 5)
        return kNoKey;
    int semitone;
    if (y < blackBottom) {
        // Truncated toward zero: the upper left corner of C plays C#.
        const int c = (r - blackStart) / cell;
        semitone = c >= 0 && c < 7 ? kBlackSemitones[c] : kNoKey;
    } else {
        const int c = r / cell;
        semitone = c < 7 ? kWhiteSemitones[c] : kNoKey;
    }
    if (semitone == kNoKey)
        return kNoKey;
    const int key = semitone + 12 * o;
    return key <= 60 ? key : kNoKey;
}

struct Slice {
    int bitmap;  // index from 5000
    int left, right;
    int keyA, keyB, keyC;  // coded 4 x A + 2 x B + C; keyB -1 at junctions of two white keys
};

// Each octave's slices, drawn in order; the first is 5000 in octave 0 and 5001 above.
constexpr Slice kSlices[7] = {
    {1, 0, 20, -1, kNoKey, 0}, {3, 12, 40, 0, 1, 2},  {4, 36, 60, 2, 3, 4},     {5, 60, 80, 4, kNoKey, 5},
    {6, 72, 100, 5, 6, 7},     {7, 94, 120, 7, 8, 9}, {8, 116, 140, 9, 10, 11},
};

}  // namespace

AOVKeyboard::AOVKeyboard(InstrumentInterface* instrument) : instrument(instrument)
{
    for (int i = 0; i < 9; ++i) {
        bitmaps[i] = BitmapManager::getBitmap(5000 + i);
        bitmaps[i]->setTransparentColor(kWidgetKeyColor);
    }
}

AOVKeyboard::~AOVKeyboard()
{
    noteReleased();
}

int AOVKeyboard::keyAt(int x, int y)
{
    // The black-key zone is y 0 to 82.
    return hitKey(x, y, 140, 20, 83, 14, 19);
}

void AOVKeyboard::setNote(int note, bool on)
{
    if (note >= kLowestNote && note < kLowestNote + kKeys)
        keys[note - kLowestNote] = on ? 1 : 0;
    repaint();
}

void AOVKeyboard::notePressed(int key)
{
    if (key < 0 || key >= kKeys)
        return;
    instrument->sendNoteOn(key + kLowestNote, kVelocity, kChannel);
    playedKey = key;
}

void AOVKeyboard::noteReleased()
{
    if (playedKey < 0 || playedKey >= kKeys)
        return;
    instrument->sendNoteOff(playedKey + kLowestNote, kChannel);
    playedKey = kNoKey;
}

bool AOVKeyboard::mousePressed(int x, int y, int buttons)
{
    notePressed(keyAt(x, y));
    return true;
}

bool AOVKeyboard::mouseReleased(int x, int y)
{
    noteReleased();
    return true;
}

void AOVKeyboard::drawKey(CDrawContext* context, CBitmap* bitmap, int x, int y, int width, int frame)
{
    bitmap->drawTransparent(context, CRect(x, y, x + width, y + kKeyHeight), CPoint(0, frame * kKeyHeight));
}

void AOVKeyboard::paint(CDrawContext* context, int x, int y)
{
    if (APanel* panel = getContainerPanel()) {
        CRect whole(x, y, x + width, y + height);
        panel->paintBack(context, whole, CPoint(this->x, this->y), 255);
    }
    const auto state = [this](int key) { return key >= 0 && key < kKeys ? keys[key] : 0; };
    for (int o = 0; o < 5; ++o) {
        const int ox = x + 140 * o;
        const int base = 12 * o;
        for (const Slice& slice : kSlices) {
            int bitmap = slice.bitmap;
            int code;
            if (slice.keyA == -1 && o == 0) {
                bitmap = 0;  // the lowest C has no B below
                code = state(base);
            } else {
                code = 4 * state(base + slice.keyA) + (slice.keyB != kNoKey ? 2 * state(base + slice.keyB) : 0) +
                       state(base + slice.keyC);
            }
            drawKey(context, bitmaps[bitmap], ox + slice.left, y, slice.right - slice.left, code);
        }
    }
    drawKey(context, bitmaps[2], x + 700, y, 20, 4 * state(59) + state(60));
}

// ---- Generic keyboard -----------------------------------------------------------------

namespace {
constexpr int kOctave = 151;
constexpr int kCell = 22;
constexpr int kBlackHeight = 75;
constexpr int kBlackStart = 14;
// White keys by cut: 1 black on the right, 2 both sides, 3 the left, 4 none (the top C).
constexpr int kWhiteCuts[7] = {1, 2, 3, 1, 2, 2, 3};
constexpr int kPressedOffset = 5;
}  // namespace

AKeyboard::AKeyboard(InstrumentInterface* instrument) : instrument(instrument)
{
    background = BitmapManager::getBitmap(7010);
    for (int i = 0; i < 10; ++i)
        bitmaps[i] = BitmapManager::getBitmap(7000 + i);
    bitmaps[0]->setTransparentColor(kConnectorKeyColor);
    bitmaps[kPressedOffset]->setTransparentColor(kConnectorKeyColor);
}

AKeyboard::~AKeyboard()
{
    noteReleased();
}

int AKeyboard::keyAt(int x, int y)
{
    return hitKey(x, y, kOctave, kCell, kBlackHeight, kBlackStart, 21);
}

void AKeyboard::setNote(int note, bool on)
{
    if (note >= 36 && note < 36 + kKeys)
        keys[note - 36] = on ? 1 : 0;
    repaint();
}

void AKeyboard::notePressed(int key)
{
    if (key < 0 || key >= kKeys)
        return;
    instrument->sendNoteOn(key + 36, kVelocity, kChannel);
    playedKey = key;
}

void AKeyboard::noteReleased()
{
    if (playedKey < 0 || playedKey >= kKeys)
        return;
    instrument->sendNoteOff(playedKey + 36, kChannel);
    playedKey = kNoKey;
}

bool AKeyboard::mousePressed(int x, int y, int buttons)
{
    notePressed(keyAt(x, y));
    return true;
}

bool AKeyboard::mouseReleased(int x, int y)
{
    noteReleased();
    return true;
}

void AKeyboard::drawKey(CDrawContext* context, CBitmap* bitmap, int x, int y, int width, int height, int sourceY)
{
    bitmap->draw(context, CRect(x, y, x + width, y + height), CPoint(0, sourceY));
}

void AKeyboard::paint(CDrawContext* context, int x, int y)
{
    drawKey(context, background, x, y, width, height, 0);
    // White keys first, then the black keys over their edges.
    for (int o = 0; o <= 5; ++o) {
        for (int c = 0; c < 7; ++c) {
            const int key = 12 * o + kWhiteSemitones[c];
            if (key >= kKeys)
                break;
            const int cut = key == 60 ? 4 : kWhiteCuts[c];
            const int left = kCell * c;
            const int cellWidth = left + kCell <= kOctave ? kCell : kOctave - left;
            drawKey(context, bitmaps[cut + (keys[key] != 0 ? kPressedOffset : 0)], x + kOctave * o + left, y, cellWidth,
                    height, 0);
        }
    }
    for (int o = 0; o < 5; ++o) {
        for (int c = 0; c < 7; ++c) {
            if (kBlackSemitones[c] == kNoKey)
                continue;
            const int key = 12 * o + kBlackSemitones[c];
            const int left = x + kOctave * o + kBlackStart + kCell * c;
            // The black key's strip is keyed green around its shape.
            bitmaps[keys[key] != 0 ? kPressedOffset : 0]->drawTransparent(
                context, CRect(left, y, left + kCell, y + kBlackHeight), CPoint(0, 0));
        }
    }
}
