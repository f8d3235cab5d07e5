#pragma once
#include <array>
#include <cstddef>

#include "widgets/APanel.h"

// Taking a panel's widgets off it and deleting them, one or a whole group;
// the pointers are left null so a second pass deletes nothing.
template <typename Widget>
void deletePanelWidget(APanel& panel, Widget*& widget)
{
    if (widget == nullptr)
        return;
    panel.removeComponent(widget);
    delete widget;
    widget = nullptr;
}

template <typename Widget, std::size_t N>
void deletePanelWidgets(APanel& panel, std::array<Widget*, N>& widgets)
{
    for (Widget*& widget : widgets)
        deletePanelWidget(panel, widget);
}
