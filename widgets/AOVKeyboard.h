#pragma once
// Playable keyboards of 61 keys, MIDI notes 36 to 96: a press plays the key
// under the pointer at velocity 64 on channel 0 and the release ends it; the
// keys the plug-in reports as sounding are drawn pressed. No sliding from key
// to key.

#include "widgets/AComponent.h"

class CBitmap;
class InstrumentInterface;

// The keyboard page's keyboard: octaves of 140 pixels, white keys of 20, drawn
// from nine key-group strips whose frame codes the pressed keys they show.
class AOVKeyboard : public AComponent {
public:
    static constexpr int kKeys = 61;
    static constexpr int kLowestNote = 36;
    static constexpr int kKeyHeight = 127;

    explicit AOVKeyboard(InstrumentInterface* instrument);
    // Ends a note still held from the screen, so none is left hanging.
    ~AOVKeyboard() override;

    // Notes outside 36..96 change no key but still repaint.
    void setNote(int note, bool on);
    bool isKeyDown(int key) const { return key >= 0 && key < kKeys && keys[key] != 0; }
    // The key (0..60) that a press at (x, y) plays, or -1.
    static int keyAt(int x, int y);
    void notePressed(int key);
    void noteReleased();
    // One key-group strip frame, transparent, into (x, y) to (x + width, y + 127).
    void drawKey(CDrawContext* context, CBitmap* bitmap, int x, int y, int width, int frame);

    void paint(CDrawContext* context, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool mouseMoved(int x, int y) override { return true; }
    bool mouseDragged(int x, int y) override { return true; }
    bool mouseExited() override { return true; }

private:
    InstrumentInterface* instrument;
    CBitmap* bitmaps[9];  // resources 5000 to 5008
    int keys[kKeys] = {};
    int playedKey = -1;
};

// The framework's older generic keyboard: octaves of 151 pixels, key cells of
// 22, drawn key by key over a background. Nothing in this instrument makes one.
class AKeyboard : public AComponent {
public:
    static constexpr int kKeys = 61;

    explicit AKeyboard(InstrumentInterface* instrument);
    ~AKeyboard() override;

    void setNote(int note, bool on);
    bool isKeyDown(int key) const { return key >= 0 && key < kKeys && keys[key] != 0; }
    static int keyAt(int x, int y);
    void notePressed(int key);
    void noteReleased();
    // Opaque, from source (0, sourceY).
    void drawKey(CDrawContext* context, CBitmap* bitmap, int x, int y, int width, int height, int sourceY);

    void paint(CDrawContext* context, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool mouseMoved(int x, int y) override { return true; }
    bool mouseDragged(int x, int y) override { return true; }
    bool mouseExited() override { return true; }

private:
    InstrumentInterface* instrument;
    CBitmap* background;  // resource 7010
    // 7000 black key, 7001 to 7004 white keys cut for a black key on the right,
    // on both sides, on the left, on neither; 7005 to 7009 the same pressed.
    CBitmap* bitmaps[10];
    unsigned char keys[kKeys] = {};
    int playedKey = -1;
};
