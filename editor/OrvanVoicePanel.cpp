/*
 * Builds the sliders and switches of both synthesis lines from the layout tables and ties each to
 * the instrument by its id. The constructor creates, places and adds them all; the two vectors
 * then serve to refresh them when the edited voice slots change and to detach and delete them at
 * the end. Sliders are added and stored in one order, while switches are added in drawing order
 * but stored in another.
 */
#include "editor/OrvanVoicePanel.h"

#include <algorithm>
#include <string>

#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "editor/OrvanVoicePanelLayout.h"
#include "widgets/ASlider.h"
#include "widgets/ASwitch.h"

using namespace voice_layout;

namespace {

// Run at compile time over the same two matches placeOf makes, so createComponents can use the
// column it returns without a null test.
constexpr bool everySliderHasAColumn()
{
    for (int id : kSliderOrder) {
        bool found = false;
        for (const SliderColumn& column : kColumns)
            found = found || column.lineOneId == id || lineTwoId(column.lineOneId) == id;
        if (!found)
            return false;
    }
    return true;
}
static_assert(everySliderHasAColumn(), "a slider of the order lies in no column");

struct SliderPlace {
    const SliderColumn* column;
    bool lineTwo;
};

// The column and line of a slider id; every id of the order has one.
SliderPlace placeOf(int id)
{
    for (const SliderColumn& column : kColumns) {
        if (column.lineOneId == id)
            return {&column, false};
        if (lineTwoId(column.lineOneId) == id)
            return {&column, true};
    }
    // Not reached for an id of kSliderOrder; any other id may get this null column.
    return {nullptr, false};
}

// The plug-in's name text lives in a buffer the next call overwrites.
std::string nameOf(OrvanInterface* instrument, int id)
{
    const char* name = instrument->ParamName(id);
    return name != nullptr ? std::string(name) : std::string();
}

}  // namespace

OrvanVoicePanel::OrvanVoicePanel(OrvanInterface* instrument, OrvanGuiInterface* gui)
    : APanel(instrument, gui), orvanInterface(instrument), orvanGui(gui)
{
    createComponents();
}

OrvanVoicePanel::~OrvanVoicePanel()
{
    deleteComponents();
}

void OrvanVoicePanel::createComponents()
{
    sliders.reserve(kSliderCount);
    for (int id : kSliderOrder) {
        const SliderPlace place = placeOf(id);
        const SliderColumn& column = *place.column;
        auto* slider = new ASlider(OrvanGuiInterface::getSliderStyle(column.style), orvanInterface, id, true);
        // Line II is named after line I: the same parameter of the second channel.
        std::string name = nameOf(orvanInterface, column.lineOneId);
        // Every 1 in the name becomes a 2, wherever it stands.
        if (place.lineTwo)
            std::replace(name.begin(), name.end(), '1', '2');
        slider->setName(name.c_str());
        if (place.lineTwo)
            slider->setLocation(lineTwoX(column.x), kLineTwoY);
        else
            slider->setLocation(column.x, kLineOneY);
        addComponent(slider);
        sliders.push_back(slider);
    }

    // Sized in full first, because the loop fills the places out of order.
    switches.assign(kSwitchCount, nullptr);
    for (const SwitchPlace& place : kSwitches) {
        auto* widget = new ASwitch(OrvanGuiInterface::getSwitchStyle(place.style), orvanInterface, place.id,
                                   place.assignable);
        widget->setLocation(place.x, place.y);
        addComponent(widget);
        // Id 1001 is added first but stored at index 1, behind 1000. An id absent from
        // kSwitchOrder would give index 16, past the end, so both tables must hold the same ids.
        const auto slot = std::find(std::begin(kSwitchOrder), std::end(kSwitchOrder), place.id);
        switches[static_cast<std::size_t>(slot - std::begin(kSwitchOrder))] = widget;
    }
}

void OrvanVoicePanel::voiceChanged(bool several)
{
    for (ASlider* slider : sliders)
        slider->refresh();
    for (ASwitch* widget : switches)
        widget->refresh();
}

// Each widget leaves the panel before it is deleted, so the panel never holds a dead child.
// Emptying the vectors makes a repeated call harmless, and createComponents appends sliders, so it
// needs them empty.
void OrvanVoicePanel::deleteComponents()
{
    for (ASlider*& slider : sliders) {
        removeComponent(slider);
        delete slider;
        slider = nullptr;
    }
    for (ASwitch*& widget : switches) {
        removeComponent(widget);
        delete widget;
        widget = nullptr;
    }
    sliders = {};
    switches = {};
}
