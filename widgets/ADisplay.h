#pragma once
// A one-line text display, and an invisible rectangle that catches clicks.

#include "widgets/AComponent.h"
#include "widgets/WidgetStyles.h"

class ADisplay : public AAssignableComponent {
public:
    static constexpr int kMaxText = 255;

    // Size from the style; the text is copied (null: empty).
    ADisplay(ADisplayStyle* style, const char* text, bool assignable);

    // At most kMaxText characters are kept.
    void setText(const char* text);
    const char* getText() const { return text; }
    // The size stays.
    void setStyle(ADisplayStyle* newStyle);

    void paint(CDrawContext* context, int x, int y) override;

private:
    void copyText(const char* source);

    ADisplayStyle* style;
    char text[kMaxText + 1] = {};
};

class AHitZoneListener {
public:
    virtual ~AHitZoneListener() = default;
    virtual void ClicInZone(int zone) = 0;
};

// Swallows every press in its rectangle and reports its zone number. The
// creator sets its size and place.
class AHitZone : public AComponent {
public:
    AHitZone(int zone, AHitZoneListener* listener) : zone(zone), listener(listener) {}

    void paint(CDrawContext* context, int x, int y) override {}
    bool mousePressed(int x, int y, int buttons) override;
    int getZone() const { return zone; }

private:
    int zone;
    AHitZoneListener* listener;
};
