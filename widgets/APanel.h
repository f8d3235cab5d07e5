#pragma once
// The composite widget: routes mouse, key, idle and paint calls to its
// children and draws background, children (bottom first) and foreground.
// The root panel also shows at most one pop-up window above everything and
// keeps the area a removed child or a hidden window uncovered, to repaint it
// at the next update pass.

#include "widgets/AComponent.h"

class GuiInterface;
class InstrumentInterface;

class APanel : public AComponent, public AContainer {
public:
    APanel(InstrumentInterface* instrument, GuiInterface* gui);
    // A window shown here forgets this panel: it may outlive it.
    ~APanel() override;

    AFrame* getFrame() override;
    int getAbsolutePosX(bool withFrameOffset) override;
    int getAbsolutePosY(bool withFrameOffset) override;
    void paint(CDrawContext* context, int x, int y) override;
    void paint(CDrawContext* context, int x, int y, CRect& area) override;
    void update(CDrawContext* context, int x, int y, CRect& changed) override;
    bool isUpToDate() override;
    void idle() override;
    void focusLost() override;
    bool mouseMoved(int x, int y) override;
    bool mouseDragged(int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseReleased(int x, int y) override;
    bool mouseExited() override;
    bool onWheel(int x, int y, float distance) override;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    AComponent* getComponentAt(int x, int y) override;
    void currentPositionChanged(int x, int y) override;
    // Passed to every child; the panel's own flag stays.
    void setVisible(bool state) override;

    // Ignored for a component that is not a child; otherwise its rectangle
    // becomes the pending repaint area, replacing an earlier one.
    void removeComponent(AComponent* component) override;
    // Background under area; offset is where area starts in this panel. A
    // sub-panel shows its parent's background; the root panel paints nothing.
    virtual void paintBack(CDrawContext* context, CRect& area, const CPoint& offset, unsigned char alpha);
    virtual void paintForeground(CDrawContext* context, CRect& area, const CPoint& offset, unsigned char alpha) {}
    // Paints the shown window over everything and grows changed by its rectangle.
    virtual void paintWindow(CDrawContext* context, int x, int y, CRect& changed);
    virtual void setFrame(AFrame* bridge) { frame = bridge; }
    void repaintComponent(AComponent* component) override { component->setUpToDate(false); }
    // Climbs to the root panel, which shows the window in its own space, kept
    // inside the bridge view. Refused (false) when the shown window cannot be
    // pushed away and the new one could.
    virtual bool showWindow(AWindow* window);
    // Null hides whatever window is shown. The hidden window keeps no
    // pointer to the root panel.
    virtual void hideWindow(AWindow* window);
    virtual AWindow* getWindow();

    AComponent* getFocusedComponent() const { return focused; }
    AComponent* getHoveredComponent() const { return hovered; }
    // (-1, -1, -1, -1) when there is none.
    const CRect& getPendingArea() const { return pendingArea; }
    // While set, an update pass also lists the areas it repainted, one by one
    // (a child's own square, not the box around all of them); the panels
    // inside add to the same list. A pass that repainted only a pending area
    // lists nothing.
    void setRepaintLog(std::vector<CRect>* log) { repaintLog = log; }
    InstrumentInterface* getInstrumentInterface() const { return instrumentInterface; }
    GuiInterface* getGuiInterface() const { return guiInterface; }

protected:
    // Up to date, with everything inside it: it is about to be painted whole.
    static void markPainted(AComponent& component);
    // Gives the focus to component (focusGained on it, then focusLost on the old one).
    void moveFocusTo(AComponent* component);

    AWindow* window = nullptr;
    AComponent* focused = nullptr;
    AFrame* frame = nullptr;
    AComponent* hovered = nullptr;
    GuiInterface* guiInterface;
    InstrumentInterface* instrumentInterface;
    bool painting = false;
    bool updating = false;
    bool idling = false;
    CRect pendingArea{-1, -1, -1, -1};
    std::vector<CRect>* repaintLog = nullptr;
};
