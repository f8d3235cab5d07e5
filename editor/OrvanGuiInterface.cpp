/*
 * Routes value notices from the plug-in to the widgets of the page on show. A notice comes in with
 * a plug-in id, which the linked adapter splits into slot, section, index and base; the slot is
 * checked against the edited flags, and index plus base names the widget for the base class. Value
 * notices then go on to the line listener and are compared with the remembered clean sound, which
 * decides whether the preset listener hears of a change. Highlights stop after the widgets.
 * Listeners and the main panel are borrowed pointers that may be null, and a count of live objects
 * decides when the shared style tables are freed.
 */
#include "editor/OrvanGuiInterface.h"

#include <cstring>

#include "core/ISoundMapSupport.h"
#include "core/ParamIds.h"
#include "editor/OrvanInterface.h"

int OrvanGuiInterface::register_count = 0;

OrvanGuiInterface::OrvanGuiInterface()
{
    ++register_count;
}

OrvanGuiInterface::~OrvanGuiInterface()
{
    // Counts down before the test: with two editors open the first to go leaves 1 and the tables
    // stay, the second reaches 0 and frees them.
    if (--register_count == 0)
        deleteStyles();
}

void OrvanGuiInterface::setInstrumentInterface(InstrumentInterface* instrument)
{
    GuiInterface::setInstrumentInterface(instrument);
    // Null when the argument is null or another kind of adapter; split() then fails and value
    // notices are dropped.
    orvanInterface = dynamic_cast<OrvanInterface*>(instrument);
}

// ---- Listeners ------------------------------------------------------------------

void OrvanGuiInterface::clearVoiceListener(OrvanVoiceEditListener* listener)
{
    // An owner may go after another listener has taken the slot; without this test its late call
    // would cut off the newer one. The other clear methods follow the same rule.
    if (voiceListener == listener)
        voiceListener = nullptr;
}

void OrvanGuiInterface::clearLineListener(OrvanLineChangeListener* listener)
{
    if (lineListener == listener)
        lineListener = nullptr;
}

void OrvanGuiInterface::clearPresetModifListener(OrvanPresetModifListener* listener)
{
    if (presetListener == listener)
        presetListener = nullptr;
}

void OrvanGuiInterface::clearMainPanel(OrvanMainPanel* panel)
{
    if (mainPanel == panel)
        mainPanel = nullptr;
}

void OrvanGuiInterface::presetModified()
{
    if (presetListener != nullptr)
        presetListener->presetModified();
}

void OrvanGuiInterface::presetClean()
{
    // Taken before the listener is told, and also when there is no listener, so later notices are
    // compared with this sound.
    rememberCleanSound();
    if (presetListener != nullptr)
        presetListener->presetClean();
}

void OrvanGuiInterface::rememberCleanSound()
{
    ISoundMapSupport* instance = orvanInterface != nullptr ? orvanInterface->getSoundMapSupport() : nullptr;
    if (instance == nullptr) {
        // Drops an older copy too: a null cleanSound is how the other methods know there is
        // nothing to compare with.
        cleanSound.reset();
        return;
    }
    if (cleanSound == nullptr)
        cleanSound = std::make_unique<ParamProgramme>();
    *cleanSound = instance->getCurrentChunk();
}

std::unique_ptr<ParamProgramme> OrvanGuiInterface::takeCleanSound()
{
    // The move leaves cleanSound null, so until a new copy is taken or restored each value notice
    // that gets through split() marks the preset.
    return std::move(cleanSound);
}

void OrvanGuiInterface::restoreCleanSound(std::unique_ptr<ParamProgramme> sound)
{
    if (sound != nullptr)
        cleanSound = std::move(sound);
}

bool OrvanGuiInterface::soundDiffersFromClean() const
{
    ISoundMapSupport* instance = orvanInterface != nullptr ? orvanInterface->getSoundMapSupport() : nullptr;
    if (instance == nullptr || cleanSound == nullptr)
        return false;
    const ParamProgramme now = instance->getCurrentChunk();
    // Bit for bit, as a value notice is compared.
    return std::memcmp(now.sem, cleanSound->sem, sizeof now.sem) != 0 ||
           std::memcmp(now.globals, cleanSound->globals, sizeof now.globals) != 0;
}

bool OrvanGuiInterface::takeNoticeMarks()
{
    const bool marks = noticeMarks;
    // Asking uses the answer up: after a notice equal to the clean value the first call gives
    // false, a second one true.
    noticeMarks = true;
    return marks;
}

void OrvanGuiInterface::showAbout()
{
    if (mainPanel != nullptr)
        mainPanel->showAbout();
}

void OrvanGuiInterface::hideAbout()
{
    if (mainPanel != nullptr)
        mainPanel->hideAbout();
}

void OrvanGuiInterface::setPage(int page)
{
    if (mainPanel != nullptr)
        mainPanel->setPage(page, true);
}

// ---- Edited voice slots ------------------------------------------------------------

void OrvanGuiInterface::setVoiceEdit(int slot, bool on)
{
    if (slot < 0 || slot >= kVoiceSlots)
        return;
    // Stored before the listener test, so the selection holds even when nobody listens.
    voiceEdited[slot] = on;
    if (voiceListener == nullptr)
        return;
    int count = 0;
    // Stops at two, as the listener learns no more than "several": with slots 0, 3 and 5 edited
    // the loop ends after slot 3.
    for (int s = 0; s < kVoiceSlots && count < 2; ++s)
        if (voiceEdited[s])
            ++count;
    voiceListener->editingVoiceChanged(count >= 2);
}

bool OrvanGuiInterface::isVoiceEditing(int slot) const
{
    return slot >= 0 && slot < kVoiceSlots && voiceEdited[slot];
}

int OrvanGuiInterface::numVoiceEditing() const
{
    int count = 0;
    for (bool edited : voiceEdited)
        count += edited ? 1 : 0;
    return count;
}

// ---- Value notices -------------------------------------------------------------------

namespace {

constexpr long kSectionSlotValues = 0;
constexpr long kSectionSlotSwitches = 1;
// Voice values of line I, then line II; the same for the switches.
constexpr long kLineValues = 24;
constexpr long kLineSwitches = 10;

}  // namespace

bool OrvanGuiInterface::split(int id, Split& parts)
{
    if (orvanInterface == nullptr)
        return false;
    orvanInterface->TransformIndexMultiToIndexVoix(id, &parts.index, &parts.slot, &parts.section, &parts.base);
    return true;
}

// Slot values reach the widgets only while their slot is edited; values of no
// slot always do. A slot past the edited flags reaches nothing.
bool OrvanGuiInterface::reachesWidgets(const Split& parts) const
{
    return parts.slot < 0 || isVoiceEditing(static_cast<int>(parts.slot));
}

void OrvanGuiInterface::tellLine(const Split& parts)
{
    if (lineListener == nullptr || parts.index < 0)
        return;
    // Index 23 is the last value of line I, 24 the first of line II, and 48 or above names no
    // line; for switches the borders are 10 and 20.
    if (parts.section == kSectionSlotValues && parts.index < 2 * kLineValues)
        lineListener->lineChanged(parts.index < kLineValues ? 0 : 1);
    else if (parts.section == kSectionSlotSwitches && parts.index < 2 * kLineSwitches)
        lineListener->lineChanged(parts.index < kLineSwitches ? 0 : 1);
}

void OrvanGuiInterface::setParameter(int id, float value)
{
    Split parts{};
    if (!split(id, parts))
        return;
    // The slot is left out of the sum, so the same value of two edited slots lands on the same
    // widget.
    if (reachesWidgets(parts))
        GuiInterface::setParameter(static_cast<int>(parts.index + parts.base), value);
    // Outside the slot filter: the line listener and the mark also follow changes in slots that
    // are not edited.
    tellLine(parts);
    // Compared bit for bit: a NaN that stays a NaN is no change either.
    // Ids without a word of their own always carry 0.
    const float clean = cleanSound != nullptr ? readParam(*cleanSound, id) : 0.0f;
    // With a clean value of 0.5, a notice of 0.5 marks nothing and one of 0.6 marks. The bitwise
    // test also tells 0.0 from -0.0. A matching notice does not take an earlier mark away.
    noticeMarks = cleanSound == nullptr || std::memcmp(&clean, &value, sizeof value) != 0;
    if (noticeMarks)
        presetModified();
}

void OrvanGuiInterface::setHighlight(int id, float value)
{
    Split parts{};
    if (!split(id, parts))
        return;
    if (reachesWidgets(parts))
        GuiInterface::setHighlight(static_cast<int>(parts.index + parts.base), value);
}
