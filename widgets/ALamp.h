#pragma once
// Widgets that show state without editing a parameter: a lamp that stays lit
// at least 100 ms so that short note events remain visible, and a film-strip
// animation that runs by itself. Their timing is polled in idle().

#include "widgets/AComponent.h"
#include "widgets/WidgetStyles.h"

class CBitmap;
class InstrumentInterface;

class ALamp : public AComponent {
public:
    static constexpr long kHoldMillis = 100;

    // Driven by setValue; size from the style.
    explicit ALamp(ASwitchStyle* style);
    // Polls the instrument's lamp state lampIndex at every idle.
    ALamp(ASwitchStyle* style, InstrumentInterface* instrument, int lampIndex);

    // 0 switches off, but only once the hold after the last non-zero state has passed.
    void setValue(int state);
    void setStyle(ASwitchStyle* newStyle);
    int getShownState() const { return shownState; }
    bool isOffPending() const { return offPending; }
    ASwitchStyle* getStyle() const { return style; }

    void paint(CDrawContext* context, int x, int y) override;
    void idle() override;

private:
    ASwitchStyle* style;
    InstrumentInterface* instrument = nullptr;
    int lampIndex = 0;
    int shownState = 0;
    long holdUntil = 0;
    bool offPending = false;
};

class AAnimListener {
public:
    virtual ~AAnimListener() = default;
    virtual void movieClicked() = 0;
};

// Runs through its strip five times a second while playing, whatever the idle rate.
class AAnim : public AComponent {
public:
    static constexpr int kCyclesPerSecond = 5;

    // Keys the strip on magenta. The creator sets the size.
    AAnim(InstrumentInterface* instrument, CBitmap* strip, int frameWidth, int frameHeight, int frames);

    // Either way the timing restarts: the first idle after only records the time.
    void setPlay(bool state);
    // Toggles playing and answers the new state.
    bool playStop();
    bool isPlaying() const { return playing; }
    void setListener(AAnimListener* newListener) { listener = newListener; }
    int getCurrentFrame() const { return currentFrame; }
    long getLastStepTime() const { return lastStepTime; }

    void paint(CDrawContext* context, int x, int y) override;
    void idle() override;
    bool mousePressed(int x, int y, int buttons) override;

private:
    InstrumentInterface* instrument;
    CBitmap* strip;
    int frameWidth;
    int frameHeight;
    int frames;
    int currentFrame = 0;
    bool playing = true;
    long lastStepTime = -1;  // below 1: restart the timing
    AAnimListener* listener = nullptr;
};
