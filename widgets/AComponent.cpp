/*
 * Holds the geometry, the repaint flag and the parent links of the widget tree. A component
 * reaches its panel through its container, and its frame and absolute position through that panel,
 * so all three depend on being in a child list. Containers keep plain pointers and must set or
 * clear a child's back link together with the list.
 */
#include "widgets/AComponent.h"

#include "widgets/APanel.h"

#include <algorithm>

// ---- AComponent ----------------------------------------------------------------

void AComponent::setBounds(int newX, int newY, int newWidth, int newHeight)
{
    // Neither this nor setLocation() clears upToDate; whoever moves a component asks for the
    // repaint.
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
}

void AComponent::setLocation(int newX, int newY)
{
    x = newX;
    y = newY;
}

bool AComponent::contains(int px, int py)
{
    return px >= x && py >= y && px < x + width && py < y + height;
}

APanel* AComponent::getContainerPanel() const
{
    return container != nullptr ? container->getPanel() : nullptr;
}

AFrame* AComponent::getFrame()
{
    APanel* panel = getContainerPanel();
    return panel != nullptr ? panel->getFrame() : nullptr;
}

int AComponent::getAbsolutePosX(bool withFrameOffset)
{
    APanel* panel = getContainerPanel();
    // A component at x 8 in a panel at 50 gives 58.
    return panel != nullptr ? panel->getAbsolutePosX(withFrameOffset) + x : 0;
}

int AComponent::getAbsolutePosY(bool withFrameOffset)
{
    APanel* panel = getContainerPanel();
    return panel != nullptr ? panel->getAbsolutePosY(withFrameOffset) + y : 0;
}

void AComponent::update(CDrawContext* context, int px, int py, CRect& changed)
{
    if (upToDate) {
        changed = CRect(-1, -1, -1, -1);
        return;
    }
    // Set before painting, so a repaint() called from within paint() survives until the next pass.
    upToDate = true;
    paint(context, px, py);
    // Reported even if paint() drew nothing because the component is hidden.
    changed = CRect(px, py, px + width, py + height);
    changed.normalize();
}

void AComponent::setEnabled(bool state)
{
    if (enabled != state)
        upToDate = false;
    enabled = state;
}

void AComponent::setVisible(bool state)
{
    if (visible != state)
        upToDate = false;
    visible = state;
}

// ---- AContainer ----------------------------------------------------------------

void AContainer::addComponent(AComponent* component)
{
    // There is one back link per component, so take it out of its old container before adding it
    // to another.
    component->setContainer(this);
    components.push_back(component);
    component->setUpToDate(false);
    listChanged = true;
}

void AContainer::removeComponent(AComponent* component)
{
    component->setContainer(nullptr);
    components.erase(std::remove(components.begin(), components.end(), component), components.end());
    listChanged = true;
}

bool AContainer::containsComponent(AComponent* component) const
{
    return std::find(components.begin(), components.end(), component) != components.end();
}

AComponent* AContainer::getSubComponentAt(int x, int y) const
{
    // Searched from the end, where the top child is. Visibility is not looked at here, only
    // contains().
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        if ((*it)->contains(x, y))
            return *it;
    return nullptr;
}

void AContainer::removeAllComponents()
{
    // The children live on, so their links to this container must go before the list does.
    for (AComponent* component : components)
        component->setContainer(nullptr);
    components.clear();
    listChanged = true;
}

void AContainer::removeDeleteAllComponents()
{
    // Taken out first: a child's destructor may look at the list. A child
    // added twice is deleted once.
    std::vector<AComponent*> children;
    children.swap(components);
    for (std::size_t i = 0; i < children.size(); ++i) {
        // For the children A, B, A the third finds itself at position 0 and is skipped.
        if (std::find(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(i), children[i]) !=
            children.begin() + static_cast<std::ptrdiff_t>(i))
            continue;
        // Cleared before the delete, so a child's destructor finds no panel and no frame.
        children[i]->setContainer(nullptr);
        delete children[i];
    }
    listChanged = true;
}
