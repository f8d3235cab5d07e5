// The on-screen keyboard's slices and the ribbon cursor, drawn pixel by pixel:
// slices overlap and are drawn keyed over each other, so every edge is exact.
#include "Painters.h"

namespace artwork {

namespace {

using juce::Colour;

struct OwnedKey {
    int semitone;  // within the octave; -1 is the B of the octave below
    int bit;       // its weight in the frame code
};

struct Slice {
    int id;
    int left;  // octave-relative x of the slice's first column
    std::vector<OwnedKey> keys;
};

const std::vector<Slice>& slices()
{
    static const std::vector<Slice> table = {
        {5000, 0, {{0, 1}}},
        {5001, 0, {{-1, 4}, {0, 1}}},
        {5002, 0, {{-1, 4}, {0, 1}}},
        {5003, 12, {{0, 4}, {1, 2}, {2, 1}}},
        {5004, 36, {{2, 4}, {3, 2}, {4, 1}}},
        {5005, 60, {{4, 4}, {5, 1}}},
        {5006, 72, {{5, 4}, {6, 2}, {7, 1}}},
        {5007, 94, {{7, 4}, {8, 2}, {9, 1}}},
        {5008, 116, {{9, 4}, {10, 2}, {11, 1}}},
    };
    return table;
}

constexpr int blackKeyBottom = 80;
constexpr int blackKeyWidth = 14;
constexpr int whiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr struct {
    int semitone, left;
} blackKeys[5] = {{1, 12}, {3, 36}, {6, 72}, {8, 94}, {10, 116}};

// The key under an octave-relative point, and where the point lies on it.
struct Hit {
    int semitone;
    bool black;
    int column;  // from the key's left edge
};

Hit keyAt(int x, int y)
{
    if (y < blackKeyBottom)
        for (const auto& b : blackKeys)
            if (x >= b.left && x < b.left + blackKeyWidth)
                return {b.semitone, true, x - b.left};
    return {whiteSemitones[x / 20], false, x % 20};
}

Colour whiteKey(int column, int y, bool pressed, bool leftPressed)
{
    if (column == 19)
        return Colour(52, 50, 48);  // the gap to the next key
    if (column == 0 && leftPressed)
        return Colour(150, 146, 136);  // the pressed neighbour uncovers this key's side
    if (pressed) {
        if (y < 6)
            return Colour(168, 164, 152);
        return y >= 123 ? Colour(184, 180, 168) : Colour(206, 202, 188);
    }
    return y >= 120 ? Colour(198, 194, 180) : Colour(236, 232, 218);
}

Colour blackKey(int column, int y, bool pressed)
{
    if (column == 0 || column == blackKeyWidth - 1)
        return Colour(10, 10, 12);
    const int frontTop = pressed ? 68 : 62;
    if (y >= frontTop && y < blackKeyBottom - 3 && column >= 2 && column < blackKeyWidth - 2)
        return pressed ? Colour(78, 78, 84) : Colour(60, 60, 64);
    return pressed ? Colour(44, 44, 48) : Colour(24, 24, 26);
}

}  // namespace

void paintKeySlice(juce::Graphics& g, const BitmapSpec& spec, int frame)
{
    const Slice* slice = nullptr;
    for (const Slice& s : slices())
        if (s.id == spec.id)
            slice = &s;
    if (slice == nullptr)
        return;
    const bool topC = spec.id == 5002;
    // A junction slice (B and C, E and F) shows only its right key; a pressed
    // left neighbour uncovers that key's left side.
    const bool junction = slice->keys.size() == 2;
    const bool leftPressed = junction && (frame & 4) != 0;

    for (int y = 0; y < spec.frameHeight; ++y) {
        for (int column = 0; column < spec.frameWidth; ++column) {
            const int x = slice->left + column;
            // The top C stands alone: no black key beside it.
            const Hit hit = topC ? Hit{0, false, x} : keyAt(x, y);
            const OwnedKey* owner = nullptr;
            for (const OwnedKey& k : slice->keys)
                if (k.semitone == hit.semitone)
                    owner = &k;
            if (owner == nullptr)
                continue;  // another slice draws that key
            const bool pressed = (frame & owner->bit) != 0;
            g.setColour(hit.black ? blackKey(hit.column, y, pressed)
                                  : whiteKey(hit.column, y, pressed, owner->bit == 1 && leftPressed));
            g.fillRect(column, y, 1, 1);
        }
    }
}

void paintRibbonCursor(juce::Graphics& g, const BitmapSpec&, int)
{
    g.setColour(Colour(30, 30, 34));
    g.fillRect(1, 0, 11, 14);
    g.fillRect(0, 1, 13, 12);
    g.setColour(Colour(236, 120, 36));
    g.fillRect(2, 2, 9, 10);
    g.setColour(Colour(255, 226, 180));
    g.fillRect(6, 1, 1, 12);
}

}  // namespace artwork
