/*
 * Keeps a multimap from parameter ids to the receptors that show them, and passes each value or
 * highlight notice to the entries under its id. The same object hands out style records from
 * tables that are filled on first use through virtual load hooks.
 */
#include "widgets/GuiInterface.h"

void GuiInterface::addParameterListener(int id, AParameterReceptor* receptor)
{
    // A multimap inserts an equal key after the ones it holds: registration order.
    receptors.emplace(id, receptor);
}

void GuiInterface::removeParameterListener(int id, AParameterReceptor* receptor)
{
    // A receptor registered twice under this id loses one entry per call, so each add needs its
    // own remove. An unknown pair changes nothing.
    const auto range = receptors.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == receptor) {
            receptors.erase(it);
            return;
        }
    }
}

void GuiInterface::setParameter(int id, float value)
{
    // The loop walks the live map, so the entry being visited must stay registered until its call
    // returns. An id without receptors gives an empty range.
    const auto range = receptors.equal_range(id);
    for (auto it = range.first; it != range.second; ++it)
        it->second->setParameter(id, value);
}

void GuiInterface::setIntParameter(int id, int value)
{
    const auto range = receptors.equal_range(id);
    for (auto it = range.first; it != range.second; ++it)
        it->second->setIntParameter(id, value);
}

void GuiInterface::setHighlight(int id, float value)
{
    const auto range = receptors.equal_range(id);
    // Unlike the value notices, this call does not pass the id on; a receptor under several ids
    // cannot tell which one was meant.
    for (auto it = range.first; it != range.second; ++it)
        it->second->setHighlight(value);
}

template <typename Style>
Style* GuiInterface::styleAt(std::vector<Style>& table, void (GuiInterface::*load)(), int index)
{
    // A hook that adds nothing leaves the table empty, so it runs again at the next request. The
    // hooks are virtual, so the call through the member pointer reaches a subclass's override.
    if (table.empty())
        (this->*load)();
    // With three records, indexes 0 to 2 are valid, while -1 and 3 give null.
    if (index < 0 || static_cast<std::size_t>(index) >= table.size())
        return nullptr;
    return &table[static_cast<std::size_t>(index)];
}

ASliderStyle* GuiInterface::GetSliderStyle(int index)
{
    return styleAt(sliderStyles, &GuiInterface::loadSliderStyles, index);
}

AKnobStyle* GuiInterface::GetKnobStyle(int index)
{
    return styleAt(knobStyles, &GuiInterface::loadKnobStyles, index);
}

ASwitchStyle* GuiInterface::GetSwitchStyle(int index)
{
    return styleAt(switchStyles, &GuiInterface::loadSwitchStyles, index);
}

ACableConnectorStyle* GuiInterface::GetConnectorStyle(int index)
{
    return styleAt(connectorStyles, &GuiInterface::loadConnectorStyles, index);
}

AButtonStyle* GuiInterface::GetButtonStyle(int index)
{
    return styleAt(buttonStyles, &GuiInterface::loadButtonStyles, index);
}

ADisplayStyle* GuiInterface::GetDisplayStyle(int index)
{
    return styleAt(displayStyles, &GuiInterface::loadDisplayStyles, index);
}

AChoiceStyle* GuiInterface::GetChoiceStyle(int index)
{
    return styleAt(choiceStyles, &GuiInterface::loadChoiceStyles, index);
}
