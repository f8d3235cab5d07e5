#pragma once
// The widget tree: light objects of our own that draw through a VSTGUI draw
// context and get mouse, key and idle calls from their parent panel. One
// VSTGUI view (AFrame) holds the root panel.
//
// Coordinates are integer pixels. A component's bounds are in its parent's
// space; its event handlers get points in its own space; paint calls get the
// absolute position of its top-left corner in the context. Event handlers
// answer true for "handled". The button word is VSTGUI's (left 0x02, middle
// 0x04, right 0x08, Shift 0x10, 0x20, Alt 0x40, 0x80).
//
// Repainting: a component that changes clears its up-to-date flag, and the
// next update pass paints it whole.

#include "platform/CDrawContext.h"
#include "platform/CView.h"

#include <vector>

class AContainer;
class AFrame;
class APanel;
class AWindow;

// Told when a slider, knob, switch or choice finishes an edit.
class AReleaseObserver {
public:
    virtual ~AReleaseObserver() = default;
    virtual void componentReleased(int userId, int parameterId) = 0;
};

class AComponent {
public:
    AComponent() = default;
    virtual ~AComponent() = default;
    AComponent(const AComponent&) = delete;
    AComponent& operator=(const AComponent&) = delete;

    virtual void setBounds(int x, int y, int width, int height);
    virtual void setLocation(int x, int y);
    // (x, y) in the parent's space; left and top inclusive, right and bottom exclusive.
    virtual bool contains(int x, int y);
    // The container panel's; null outside a panel.
    virtual AFrame* getFrame();
    // The container panel's position plus ours; 0 outside a panel, whatever our
    // own position. The flag adds the bridge view's place (the root panel does).
    virtual int getAbsolutePosX(bool withFrameOffset);
    virtual int getAbsolutePosY(bool withFrameOffset);

    virtual void paint(CDrawContext* context, int x, int y) = 0;
    // Paint limited to area of the context; by default the whole paint.
    virtual void paint(CDrawContext* context, int x, int y, CRect& area) { paint(context, x, y); }
    // Paints the component when it is not up to date and reports what it
    // painted in changed, else (-1, -1, -1, -1).
    virtual void update(CDrawContext* context, int x, int y, CRect& changed);
    virtual bool isUpToDate() { return upToDate; }
    virtual void idle() {}
    virtual void focusGained() { focus = true; }
    virtual void focusLost() { focus = false; }

    virtual bool mouseMoved(int x, int y) { return false; }
    virtual bool mouseDragged(int x, int y) { return false; }
    virtual bool mousePressed(int x, int y, int buttons) { return false; }
    virtual bool mouseReleased(int x, int y) { return false; }
    virtual bool mouseExited() { return false; }
    virtual bool onWheel(int x, int y, float distance) { return false; }
    virtual bool onKeyDown(VstKeyCode& key) { return false; }
    virtual bool onKeyUp(VstKeyCode& key) { return false; }

    virtual AComponent* getComponentAt(int x, int y) { return this; }
    virtual void currentPositionChanged(int x, int y) {}
    // A change (only a change) of either flag asks for a repaint.
    virtual void setEnabled(bool state);
    virtual bool isVisible() { return visible; }
    virtual void setVisible(bool state);

    void setComponentType(int type) { componentType = type; }
    int getComponentType() const { return componentType; }
    void setContainer(AContainer* newContainer) { container = newContainer; }
    AContainer* getContainer() const { return container; }
    // The panel whose child list holds this component (or that shows it as its window).
    APanel* getContainerPanel() const;
    void repaint() { upToDate = false; }
    void setUpToDate(bool state) { upToDate = state; }
    bool hasFocus() const { return focus; }
    void setUserId(int id) { userId = id; }
    int getUserId() const { return userId; }
    bool isEnabled() const { return enabled; }
    void setReleaseObserver(AReleaseObserver* observer) { releaseObserver = observer; }

    int getX() const { return x; }
    int getY() const { return y; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // (x, y, x + width, y + height) in the parent's space.
    CRect getBounds() const { return CRect(x, y, x + width, y + height); }

protected:
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int userId = 0;
    int componentType = 0;
    AContainer* container = nullptr;
    bool upToDate = false;
    bool enabled = true;
    bool visible = true;
    AReleaseObserver* releaseObserver = nullptr;
    bool focus = false;
};

// The child list of a panel: the first child is the bottom one. It owns no
// child, except in removeDeleteAllComponents.
class AContainer {
public:
    explicit AContainer(APanel* panel) : panel(panel) {}
    virtual ~AContainer() = default;
    AContainer(const AContainer&) = delete;
    AContainer& operator=(const AContainer&) = delete;

    // Appends (twice when added twice) and asks for the child's repaint.
    virtual void addComponent(AComponent* component);
    // Removes every occurrence; clears the container even when absent.
    virtual void removeComponent(AComponent* component);
    virtual void repaintComponent(AComponent* component) = 0;

    bool containsComponent(AComponent* component) const;
    // The top-most child holding (x, y), the point taken as it is; or null.
    AComponent* getSubComponentAt(int x, int y) const;
    void removeAllComponents();
    void removeDeleteAllComponents();

    // The panel this list belongs to.
    APanel* getPanel() const { return panel; }
    const std::vector<AComponent*>& getComponents() const { return components; }
    bool hasListChanged() const { return listChanged; }

protected:
    std::vector<AComponent*> components;
    bool listChanged = false;

private:
    APanel* panel;
};

// A widget a click can bind to a MIDI controller while MIDI learn runs.
class AAssignableComponent : public AComponent {
public:
    explicit AAssignableComponent(bool assignable) : assignable(assignable) {}

    bool isAssignable() const { return assignable; }
    // Set by a drag and by opening the assignment window, so the release after is no click.
    void setMovedSincePress(bool state) { movedSincePress = state; }
    bool hasMovedSincePress() const { return movedSincePress; }

protected:
    bool assignable;
    bool movedSincePress = false;
};
