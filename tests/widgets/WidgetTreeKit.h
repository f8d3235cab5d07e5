#pragma once
// A probe component that records what reaches it and answers as scripted,
// panels and windows that record their hooks, and a recording draw context.

#include "WidgetTestKit.h"
#include "widgets/AFrame.h"
#include "widgets/APanel.h"
#include "widgets/AWindow.h"
#include "widgets/BitmapManager.h"

#include <functional>
#include <string>
#include <vector>

namespace widgets_test {

using Events = std::vector<std::string>;

inline std::string at(int x, int y)
{
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

class Probe : public AComponent {
public:
    Probe(std::string name, Events& events, int x, int y, int width, int height) : name(std::move(name)), events(events)
    {
        setBounds(x, y, width, height);
    }
    ~Probe() override
    {
        if (deletions != nullptr)
            ++*deletions;
    }

    void paint(CDrawContext* context, int x, int y) override
    {
        events.push_back(name + " paint " + at(x, y));
        if (context != nullptr)
            context->record(name + " paint " + at(x, y));
    }
    void paint(CDrawContext* context, int x, int y, CRect& area) override
    {
        events.push_back(name + " paint " + at(x, y) + " " + toString(area));
    }
    bool mousePressed(int x, int y, int buttons) override
    {
        events.push_back(name + " press " + at(x, y) + " " + std::to_string(buttons));
        return pressAnswer;
    }
    bool mouseDragged(int x, int y) override
    {
        events.push_back(name + " drag " + at(x, y));
        return true;
    }
    bool mouseReleased(int x, int y) override
    {
        events.push_back(name + " release " + at(x, y));
        return true;
    }
    bool mouseMoved(int x, int y) override
    {
        events.push_back(name + " move " + at(x, y));
        return moveAnswer;
    }
    bool mouseExited() override
    {
        events.push_back(name + " exit");
        return true;
    }
    bool onWheel(int x, int y, float distance) override
    {
        events.push_back(name + " wheel " + at(x, y));
        return wheelAnswer;
    }
    bool onKeyDown(VstKeyCode& key) override
    {
        events.push_back(name + " key");
        return keyAnswer;
    }
    void focusGained() override
    {
        AComponent::focusGained();
        events.push_back(name + " focus");
    }
    void focusLost() override
    {
        AComponent::focusLost();
        events.push_back(name + " blur");
    }
    void idle() override
    {
        events.push_back(name + " idle");
        if (onIdle)
            onIdle();
    }

    std::string name;
    Events& events;
    bool pressAnswer = true;
    bool moveAnswer = true;
    bool wheelAnswer = true;
    bool keyAnswer = false;
    int* deletions = nullptr;
    std::function<void()> onIdle;
};

// A panel that records its whole and partial paints.
class ProbePanel : public APanel {
public:
    ProbePanel(std::string name, Events& events, int width, int height)
        : APanel(nullptr, nullptr), name(std::move(name)), events(events)
    {
        setBounds(0, 0, width, height);
    }
    void paintBack(CDrawContext* context, CRect& area, const CPoint& offset, unsigned char alpha) override
    {
        events.push_back(name + " back " + toString(area) + " " +
                         at(static_cast<int>(offset.h), static_cast<int>(offset.v)));
        APanel::paintBack(context, area, offset, alpha);
    }

    std::string name;
    Events& events;
};

// A window with a name that can refuse auto-hiding and decline presses.
class ProbeWindow : public AWindow {
public:
    ProbeWindow(std::string name, Events& events, int width, int height, bool autoHide = true)
        : name(std::move(name)), events(events), autoHide(autoHide)
    {
        setBounds(0, 0, width, height);
    }
    bool canAutoHide() override { return autoHide; }
    void willShow() override { events.push_back(name + " willShow"); }
    void paint(CDrawContext* context, int x, int y) override { events.push_back(name + " paint " + at(x, y)); }
    bool mousePressed(int x, int y, int buttons) override
    {
        events.push_back(name + " press " + at(x, y));
        return false;  // declines; the panel answers true all the same
    }

    std::string name;
    Events& events;
    bool autoHide;
};

// Draws into nothing and records every call.
struct RecordingContext {
    CDrawLog log;
    CDrawContext context{juce::Image(), &log};
    CDrawContext* operator->() { return &context; }
    CDrawContext* get() { return &context; }
};

// An editor's frame of 1008 x 608 with the bridge view below a 21-pixel
// toolbar, its root panel set by the test, over a recording plug-in.
struct BridgeRig {
    BridgeRig()
    {
        instrument.setGuiInterface(&gui);
        CRect size(0, 21, 1008, 608);
        CPoint origin(0, 0);
        bridge = new AFrame(size, nullptr, 0, nullptr, origin, &frame, &instrument, &gui);
        frame.addView(bridge);
    }
    // The bridge view owns root from now on.
    void install(APanel* root) { bridge->setContentPanel(root); }

    RecordingPlugin plugin;
    RecordingInstrument instrument{&plugin};
    GuiInterface gui;
    CFrame frame{CRect(0, 0, 1008, 608), nullptr, nullptr};
    AFrame* bridge = nullptr;
};

// The bridge rig with a plain root panel for the bound controls.
struct ControlsRig : BridgeRig {
    ControlsRig()
    {
        root = new APanel(&instrument, &gui);
        root->setBounds(0, 0, 1008, 587);
        install(root);
    }
    APanel* root = nullptr;
};

// Holds the bitmap cache open as an editor does; the last one out empties it.
struct CachedBitmaps {
    CachedBitmaps() { BitmapManager::regist(); }
    ~CachedBitmaps() { BitmapManager::unregist(); }
    CachedBitmaps(const CachedBitmaps&) = delete;
    CachedBitmaps& operator=(const CachedBitmaps&) = delete;
};

// An empty film strip of frames x (width x height), with an id for the draw log.
struct Strip {
    Strip(int id, int width, int height, int frames = 1)
        : bitmap(juce::Image(juce::Image::ARGB, width, height * frames, true), id)
    {
    }
    CBitmap* operator&() { return &bitmap; }
    CBitmap bitmap;
};

// The lines of a draw log that draw bitmap id.
inline std::vector<std::string> bitmapDraws(const CDrawLog& log, int id)
{
    std::vector<std::string> found;
    const std::string start = "bitmap " + std::to_string(id) + " ";
    for (const std::string& line : log)
        if (line.rfind(start, 0) == 0)
            found.push_back(line);
    return found;
}

}  // namespace widgets_test
