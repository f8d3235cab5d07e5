/*
 * Builds and serves the panel that gives each part its patch, mix settings and zone. Most widgets
 * are bound straight to a parameter, while the patch menus, edit buttons, multi button and fans
 * report to the panel. listAvailablePatchs turns the voice slots in use into the menus' shared
 * texts and into itemValues, which ties a menu index to a slot or a command, so the menus must be
 * refreshed when that list changes. User actions write parameters and the set of edited slots;
 * setParameter carries parameter changes back to the widgets. In single mode the part and zone
 * widgets are disabled and only the background is painted.
 */
#include "editor/OrvanPanelMulti.h"

#include "editor/PanelWidgetGroups.h"
#include <cstdio>

#include "core/ParamIds.h"
#include "core/PreferencesManager.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "widgets/AKnob.h"
#include "widgets/ARangeChoice.h"
#include "widgets/ASwitch.h"
#include "widgets/BitmapManager.h"
#include "widgets/WidgetHelpers.h"

// The patch menus' shared style: ten texts, of which the first items in use show.
class OrvanPanelMulti::PatchItemsStyle : public AChoiceStyle {
public:
    PatchItemsStyle()
        : AChoiceStyle(kPatchItems, kNormalFont, 12, 0, CColor{0, 230, 0, 255}, CColor{0, 128, 0, 255}, nullptr)
    {
        // The base is set up for all the texts, then the count drops to 0 so that no entry is in
        // use before the first listing.
        count = 0;
    }
    // The base frees as many texts as its count says.
    ~PatchItemsStyle() { count = kPatchItems; }
};

namespace {

constexpr int kFanBitmap = 1005;

// Left and right column x of each part widget, by part row.
struct PartColumn {
    // dy shifts a widget from its row's base line, so that widgets of different heights can share
    // a row.
    int left, right, dy, width, height;
};
constexpr PartColumn kZoneAssignColumn{95, 426, 0, 27, 14};
constexpr PartColumn kPatchColumn{129, 460, 0, 27, 14};
constexpr PartColumn kLampColumn{164, 495, -2, 17, 18};
constexpr PartColumn kEditColumn{188, 519, -1, 18, 18};
constexpr PartColumn kTransposeColumn{210, 542, -8, 26, 26};
constexpr PartColumn kDetuneColumn{241, 572, -8, 26, 26};
constexpr PartColumn kLevelColumn{271, 602, -8, 26, 26};
constexpr PartColumn kPanColumn{301, 632, -8, 26, 26};
constexpr PartColumn kPortamentoColumn{332, 664, -1, 18, 18};
constexpr PartColumn kRingColumn{359, 691, -1, 18, 18};
constexpr PartColumn kEffectsColumn{386, 718, -1, 18, 18};

// Parts 0 to 3 fill the left column and the following ones the right, four rows each, 22 pixels
// apart. The level knob of part 5 gets row 5 % 4 = 1, so rowY is 69, y is 69 - 8 = 61 and x is
// 602.
void place(AComponent* widget, const PartColumn& column, int part)
{
    const int rowY = 47 + 22 * (part % 4);
    widget->setBounds(part < 4 ? column.left : column.right, rowY + column.dy, column.width, column.height);
}

// Zones use the same 22-pixel step as the parts but start one pixel higher: zone 2 is at 46 + 44 =
// 90.
int zoneRowY(int zone)
{
    return 46 + 22 * zone;
}

// Skips empty entries, so it can also be called on a group that is not filled.
template <typename Widget, std::size_t N>
void enableGroup(std::array<Widget*, N>& widgets, bool state)
{
    for (Widget* widget : widgets)
        if (widget != nullptr)
            widget->setEnabled(state);
}

}  // namespace

OrvanPanelMulti::OrvanPanelMulti(OrvanInterface* instrument, OrvanGuiInterface* gui)
    : APanel(instrument, gui), orvanInterface(instrument), orvanGui(gui)
{
    // One value apart from the disabled paste entry, or that entry would
    // never get its text at the first listing.
    itemValues.fill(kNoItem);
    setBounds(0, 0, kWidth, kHeight);
    // Must come after itemValues is filled, since it makes the first listing, and before
    // setEnabled and the multi button are used below.
    createComponents();

    // Multi mode is the parameter's zero value; a single-mode value is 1 or more.
    multiMode = orvanInterface->getParameter(kIdMultiMode) <= 0.5f;
    setEnabled(multiMode);
    multiButton->setStatus(multiMode ? 1 : 0);
    // Fans run unless the stored preference says otherwise; movieClicked is what writes it.
    const bool fansOn = PreferencesManagerImp::getInstance().getBoolValue(OrvanaPrefs::kPrefFansOn, true);
    for (AAnim* fan : fans)
        fan->setPlay(fansOn);
}

OrvanPanelMulti::~OrvanPanelMulti()
{
    deleteComponents();
}

void OrvanPanelMulti::createComponents()
{
    // The style has to exist and be listed before the patch menus are built, because
    // selectPatchOfPart looks up each part's slot in that list.
    patchStyle = new PatchItemsStyle;
    listAvailablePatchs();

    for (int c = 0; c < kParts; ++c) {
        auto* choice = new AChoice(OrvanGuiInterface::getChoiceStyle(2), orvanInterface, kIdPartZone + c);
        choice->setUserId(kIdPartZone + c);
        place(choice, kZoneAssignColumn, c);
        zoneChoices[static_cast<std::size_t>(c)] = choice;
        addComponent(choice);
    }
    for (int c = 0; c < kParts; ++c) {
        // Not bound to the parameter, unlike the zone menus: a menu index is not a slot number, so
        // choiceChanged has to translate it. The panel listens to the parameter itself for changes
        // made elsewhere.
        auto* choice = new AChoice(patchStyle, this);
        choice->setUserId(kIdPartLink + c);
        place(choice, kPatchColumn, c);
        patchChoices[static_cast<std::size_t>(c)] = choice;
        selectPatchOfPart(c);
        addComponent(choice);
        orvanGui->addParameterListener(kIdPartLink + c, this);
    }
    for (int c = 0; c < kParts; ++c) {
        auto* button = new AButton(OrvanGuiInterface::getButtonStyle(0), orvanInterface);
        // The user id is the plain part number, which buttonPressed uses to find the part.
        button->setUserId(c);
        button->setListener(this);
        place(button, kEditColumn, c);
        editButtons[static_cast<std::size_t>(c)] = button;
        addComponent(button);
    }
    // Done once the patch menus and all edit buttons exist, because the lit state depends on the
    // slot each menu shows.
    updateEditButton(-1);

    // Each row ties a member array to its first parameter id and its column; part c uses firstId +
    // c. A further knob group needs a row here, and also an entry in deleteComponents, setEnabled
    // and findControl.
    const struct {
        std::array<AKnob*, kParts>* knobs;
        int firstId;
        const PartColumn* column;
    } knobGroups[] = {{&transposeKnobs, kIdPartTranspose, &kTransposeColumn},
                      {&detuneKnobs, kIdPartDetune, &kDetuneColumn},
                      {&levelKnobs, kIdPartLevel, &kLevelColumn},
                      {&panKnobs, kIdPartPan, &kPanColumn}};
    for (int c = 0; c < kParts; ++c)
        for (const auto& group : knobGroups) {
            auto* knob = new AKnob(OrvanGuiInterface::getKnobStyle(0), orvanInterface, group.firstId + c, -1, true);
            place(knob, *group.column, c);
            (*group.knobs)[static_cast<std::size_t>(c)] = knob;
            addComponent(knob);
        }

    const struct {
        std::array<ASwitch*, kParts>* switches;
        int firstId;
        const PartColumn* column;
    } switchGroups[] = {{&portamentoSwitches, kIdPartPortamento, &kPortamentoColumn},
                        {&ringSwitches, kIdPartRing, &kRingColumn},
                        {&effectsSwitches, kIdPartEffects, &kEffectsColumn}};
    for (int c = 0; c < kParts; ++c)
        for (const auto& group : switchGroups) {
            auto* button = new ASwitch(OrvanGuiInterface::getSwitchStyle(5), orvanInterface, group.firstId + c, true);
            place(button, *group.column, c);
            (*group.switches)[static_cast<std::size_t>(c)] = button;
            addComponent(button);
        }

    for (int z = 0; z < kZones; ++z) {
        // Each zone owns a block of kZoneWords consecutive ids, and findControl undoes this same
        // sum.
        const int firstId = kIdZone + kZoneWords * z;
        const int y = zoneRowY(z);
        auto* input = new AChoice(OrvanGuiInterface::getChoiceStyle(3), orvanInterface, firstId);
        input->setBounds(765, y, 24, 14);
        inputChoices[static_cast<std::size_t>(z)] = input;
        addComponent(input);
        // One widget edits two parameters, the zone's low and high note.
        auto* range = new ARangeChoice(orvanInterface, firstId + kZoneLowNote, firstId + kZoneHighNote);
        range->setBounds(799, y, 42, 14);
        rangeChoices[static_cast<std::size_t>(z)] = range;
        addComponent(range);
        auto* mode = new AChoice(OrvanGuiInterface::getChoiceStyle(5), orvanInterface, firstId + kZoneMode);
        mode->setBounds(851, y, 42, 14);
        modeChoices[static_cast<std::size_t>(z)] = mode;
        addComponent(mode);
        auto* arpeggiator = new ASwitch(OrvanGuiInterface::getSwitchStyle(5), orvanInterface,
                                        firstId + kZoneArpeggiator, false);
        arpeggiator->setBounds(904, y, 18, 18);
        arpeggiatorSwitches[static_cast<std::size_t>(z)] = arpeggiator;
        addComponent(arpeggiator);
    }

    for (int c = 0; c < kParts; ++c) {
        auto* lamp = new ALamp(OrvanGuiInterface::getSwitchStyle(4));
        place(lamp, kLampColumn, c);
        lamps[static_cast<std::size_t>(c)] = lamp;
        addComponent(lamp);
    }

    multiButton = new AButton(OrvanGuiInterface::getButtonStyle(26), orvanInterface);
    // buttonPressed recognises this button by its pointer before it reads any user id as a part
    // number.
    multiButton->setUserId(kMultiButtonId);
    multiButton->setStatus(orvanInterface->getParameter(kIdMultiMode) <= 0.5f ? 1 : 0);
    multiButton->setListener(this);
    multiButton->setBounds(29, 115, 15, 13);
    addComponent(multiButton);
    orvanGui->addParameterListener(kIdMultiMode, this);

    // Both fans draw from the same strip.
    CBitmap* strip = BitmapManager::getBitmap(kFanBitmap);
    const int fanX[] = {20, 925};
    for (std::size_t f = 0; f < fans.size(); ++f) {
        auto* fan = new AAnim(orvanInterface, strip, 63, 63, 12);
        fan->setBounds(fanX[f], 46, 63, 63);
        fan->setListener(this);
        fans[f] = fan;
        addComponent(fan);
    }
}

// Order matters: listeners first, then the widgets, and the patch style last because the patch
// menus use it.
void OrvanPanelMulti::deleteComponents()
{
    // No notice may reach the panel while its widgets go.
    if (orvanGui != nullptr) {
        for (int c = 0; c < kParts; ++c)
            orvanGui->removeParameterListener(kIdPartLink + c, this);
        orvanGui->removeParameterListener(kIdMultiMode, this);
    }
    deletePanelWidgets(*this, zoneChoices);
    deletePanelWidgets(*this, patchChoices);
    deletePanelWidgets(*this, editButtons);
    deletePanelWidgets(*this, transposeKnobs);
    deletePanelWidgets(*this, detuneKnobs);
    deletePanelWidgets(*this, levelKnobs);
    deletePanelWidgets(*this, panKnobs);
    deletePanelWidgets(*this, portamentoSwitches);
    deletePanelWidgets(*this, ringSwitches);
    deletePanelWidgets(*this, effectsSwitches);
    deletePanelWidgets(*this, inputChoices);
    deletePanelWidgets(*this, rangeChoices);
    deletePanelWidgets(*this, modeChoices);
    deletePanelWidgets(*this, arpeggiatorSwitches);
    deletePanelWidgets(*this, lamps);
    // Wrapped in a one-element array to fit the helper. The helper works on this copy of the
    // pointer, so the member has to be cleared separately.
    std::array<AButton*, 1> multi{multiButton};
    deletePanelWidgets(*this, multi);
    multiButton = nullptr;
    deletePanelWidgets(*this, fans);
    delete patchStyle;
    patchStyle = nullptr;
}

// ---- Patch items --------------------------------------------------------------------

bool OrvanPanelMulti::listAvailablePatchs()
{
    int n = 0;
    bool changed = false;
    // Every text writable while the list is rebuilt; the items in use show after.
    patchStyle->count = kPatchItems;
    auto put = [this, &n, &changed](int value, const char* text) {
        if (itemValues[static_cast<std::size_t>(n)] != value) {
            itemValues[static_cast<std::size_t>(n)] = value;
            patchStyle->setText(n, text);
            changed = true;
        }
        ++n;
    };
    for (int slot = 0; slot < kParts; ++slot)
        if (orvanInterface->PatchPresent(slot)) {
            char number[8];
            std::snprintf(number, sizeof(number), "%d", slot + 1);
            put(slot, number);
        }
    // New and Paste only while a voice slot is free.
    const bool withNew = n <= 7;
    if (withNew)
        put(kItemNew, "New");
    put(kItemCopy, "Copy");
    if (withNew) {
        // The greyed entry has a value of its own, so a change in what can be pasted counts as a
        // changed list and its text is rewritten.
        if (orvanInterface->IsPasteSemAvailable())
            put(kItemPaste, "Paste");
        else
            put(kItemPasteDisabled, "-GPaste");  // shown greyed, not selectable
    }
    // Values and texts past n stay as they were. They still match each other, so a list that grows
    // again can reuse them.
    patchStyle->count = n;
    return changed;
}

AChoiceStyle* OrvanPanelMulti::getPatchStyle() const
{
    // The panel keeps ownership; the pointer is good only until deleteComponents.
    return patchStyle;
}

// Turns a slot number into its menu index, or -1 if the slot is not listed. With slots 0, 2 and 5
// in use, slot 5 is item 2. Looking at the first kParts entries is enough, as slot numbers come
// before the commands.
int OrvanPanelMulti::itemOf(int value) const
{
    const int inUse = patchStyle != nullptr ? patchStyle->count : 0;
    for (int i = 0; i < inUse && i < kParts; ++i)
        if (itemValues[static_cast<std::size_t>(i)] == value)
            return i;
    return -1;
}

// The value is the voice slot that the part plays, kept as a float.
float OrvanPanelMulti::patchParameter(int part) const
{
    return orvanInterface->getParameter(kIdPartLink + part);
}

void OrvanPanelMulti::selectPatchOfPart(int part)
{
    setSingleChoice(part, static_cast<int>(patchParameter(part)));
}

void OrvanPanelMulti::setSingleChoice(int part, int slot)
{
    if (part < 0 || part >= kParts)
        return;
    // A slot that is not in the list leaves the menu on its present item.
    const int item = itemOf(slot);
    if (item >= 0)
        patchChoices[static_cast<std::size_t>(part)]->setValue(item);
}

// Run after the list has changed, for every part, because all the menus share the style and the
// indices may have moved. If slot 1 joins slots 0 and 2, slot 2 goes from item 1 to item 2, so
// each menu has to be set again from its part's parameter.
void OrvanPanelMulti::rebuildPatchChoices()
{
    for (int c = 0; c < kParts; ++c) {
        patchChoices[static_cast<std::size_t>(c)]->styleChanged();
        selectPatchOfPart(c);
    }
}

// Reads the slot from what the menu shows, not from the parameter, so the menus must be current
// before this is used. An index beyond the list, or a command such as New or Copy, gives kNoItem.
int OrvanPanelMulti::slotOfPart(int part) const
{
    if (part < 0 || part >= kParts || patchChoices[static_cast<std::size_t>(part)] == nullptr)
        return kNoItem;
    const int item = patchChoices[static_cast<std::size_t>(part)]->getValue();
    const int value = item < patchStyle->count ? getItemValue(item) : kNoItem;
    return value >= 0 && value < kParts ? value : kNoItem;
}

// Part -1 means all the parts. A button is lit when its part's slot is being edited, so two parts
// on the same slot light together.
void OrvanPanelMulti::updateEditButton(int part)
{
    for (int c = 0; c < kParts; ++c) {
        if (part != -1 && part != c)
            continue;
        const int slot = slotOfPart(c);
        editButtons[static_cast<std::size_t>(c)]->setStatus(slot != kNoItem && orvanGui->isVoiceEditing(slot) ? 1 : 0);
    }
}

void OrvanPanelMulti::choiceChanged(AChoice* choice, int index)
{
    // The part comes from the user id, and the pointer test then makes sure the menu really is
    // that part's patch menu.
    const int part = choice != nullptr ? choice->getUserId() - kIdPartLink : -1;
    if (part < 0 || part >= kParts || patchChoices[static_cast<std::size_t>(part)] != choice)
        return;
    const int value = index >= 0 && index < patchStyle->count ? getItemValue(index) : kNoItem;
    const int patchId = kIdPartLink + part;

    if (value == kItemNew || value == kItemCopy || value == kItemPaste) {
        if (value == kItemCopy) {
            // Copy leaves the part's parameter alone. The rebuild below puts the menu back from
            // the Copy entry to the part's slot, and the new listing asks again whether pasting is
            // possible.
            orvanInterface->CopySem(static_cast<long>(patchParameter(part)));
        } else {
            // Refused (-1) only when every slot is in use, which the menu does not offer.
            const long slot = orvanInterface->NewSinglePatch(part);
            if (slot >= 0) {
                if (value == kItemPaste)
                    orvanInterface->PasteSem(slot);
                // For Paste the new slot is filled before the part is linked to it.
                orvanInterface->setParameter(patchId, static_cast<float>(slot));
            }
        }
        // The new slot must be in the list and shown by the menu before buttonPressed runs below,
        // since that reads the slot from the menu.
        listAvailablePatchs();
        rebuildPatchChoices();
    } else if (value >= 0 && value < kParts) {
        // Picking the item for slot 4 on part 2 writes 4 to kIdPartLink + 2.
        orvanInterface->setParameter(patchId, static_cast<float>(value));
    } else {
        return;  // the greyed paste entry
    }
    // Pressed without Shift, so the part's slot becomes the only one edited.
    buttonPressed(editButtons[static_cast<std::size_t>(part)], 0);
}

// ---- Edit buttons and the multi button -------------------------------------------------------

void OrvanPanelMulti::buttonPressed(AButton* button, int buttons)
{
    if (button == nullptr)
        return;
    if (button == multiButton) {
        // Status 1 means multi mode is on, so this press asks for single mode. The status is not
        // changed here but in showSingleMode, which setParameter calls on the notice for
        // kIdMultiMode.
        if (multiButton->getStatus() == 1) {
            // Single mode on the first edited part's slot; part 0's when none is lit.
            int part = 0;
            for (int c = 0; c < kParts; ++c)
                if (editButtons[static_cast<std::size_t>(c)]->getStatus() == 1) {
                    part = c;
                    break;
                }
            const int slot = slotOfPart(part);
            if (slot == kNoItem)
                return;
            // Narrows the edited slots to this one before the mode changes, since several may be
            // lit.
            buttonPressed(editButtons[static_cast<std::size_t>(part)], 0);
            // One is added because 0 stands for multi mode: slot 0 is written as 1 and slot 3 as
            // 4.
            orvanInterface->setParameter(kIdMultiMode, static_cast<float>(slot + 1));
        } else {
            orvanInterface->setParameter(kIdMultiMode, 0.0f);
        }
        return;
    }

    const int part = button->getUserId();
    if (part < 0 || part >= kParts || editButtons[static_cast<std::size_t>(part)] != button)
        return;
    // A part on no voice slot has nothing to edit.
    const int slot = slotOfPart(part);
    if (slot == kNoItem)
        return;
    // A plain press edits this slot alone, while Shift adds or removes it. With slots 0 and 2
    // edited, Shift on slot 2 leaves 0, and Shift on slot 0 after that does nothing, so at least
    // one slot stays edited.
    if ((buttons & kShift) == 0) {
        for (int s = 0; s < OrvanGuiInterface::kVoiceSlots; ++s)
            orvanGui->setVoiceEdit(s, false);
        orvanGui->setVoiceEdit(slot, true);
    } else if (!orvanGui->isVoiceEditing(slot)) {
        orvanGui->setVoiceEdit(slot, true);
    } else if (orvanGui->numVoiceEditing() >= 2) {
        orvanGui->setVoiceEdit(slot, false);
    } else {
        return;  // the only edited slot stays
    }
    // All the buttons are refreshed, because other parts may share the slot or have just lost
    // theirs.
    updateEditButton(-1);
}

// ---- Notices ----------------------------------------------------------------------------

void OrvanPanelMulti::setParameter(int id, float value)
{
    if (id >= kIdPartLink && id < kIdPartLink + kParts) {
        // Relisted on each link notice, because the set of slots in use may have changed along
        // with the link. If it has not, only the menu of the part named by the id needs moving.
        if (listAvailablePatchs()) {
            // Another set of slots in use (a preset load, as a rule): edit part 0's.
            rebuildPatchChoices();
            buttonPressed(editButtons[0], 0);
        } else {
            setSingleChoice(id - kIdPartLink, static_cast<int>(value));
        }
    } else if (id == kIdMultiMode) {
        showSingleMode(value > 0.5f);
    }
}

// Keeps the three signs of the mode together: the button's status, the widgets' enabled state, and
// multiMode, which selects how the panel paints.
void OrvanPanelMulti::showSingleMode(bool single)
{
    multiButton->setStatus(single ? 0 : 1);
    setEnabled(!single);
    multiMode = !single;
    repaint();
}

void OrvanPanelMulti::movieClicked()
{
    if (fans[0] == nullptr || fans[1] == nullptr)
        return;
    // The first fan decides and the second is set to match, so the two cannot drift apart.
    const bool playing = fans[0]->playStop();
    fans[1]->setPlay(playing);
    PreferencesManagerImp::getInstance().setValue(OrvanaPrefs::kPrefFansOn, playing);
}

// The lamps are polled here on each idle rather than driven by notices.
void OrvanPanelMulti::idle()
{
    for (int c = 0; c < kParts; ++c)
        if (ALamp* lamp = lamps[static_cast<std::size_t>(c)])
            lamp->setValue(static_cast<int>(orvanInterface->getEtatNote(c)));
    APanel::idle();
}

// The multi button is left out on purpose of this list: it stays enabled in single mode, so that a
// press can bring multi mode back. The lamps are not switched either.
void OrvanPanelMulti::setEnabled(bool state)
{
    enableGroup(zoneChoices, state);
    enableGroup(patchChoices, state);
    enableGroup(editButtons, state);
    enableGroup(transposeKnobs, state);
    enableGroup(detuneKnobs, state);
    enableGroup(levelKnobs, state);
    enableGroup(panKnobs, state);
    enableGroup(portamentoSwitches, state);
    enableGroup(ringSwitches, state);
    enableGroup(effectsSwitches, state);
    enableGroup(inputChoices, state);
    enableGroup(rangeChoices, state);
    enableGroup(modeChoices, state);
    enableGroup(arpeggiatorSwitches, state);
    enableGroup(fans, state);
    repaint();
}

// ---- Painting -----------------------------------------------------------------------------

void OrvanPanelMulti::paint(CDrawContext* context, int x, int y)
{
    if (multiMode) {
        APanel::paint(context, x, y);
        return;
    }
    // In single mode no widget is drawn; the whole panel shows just the background at full
    // opacity.
    CRect whole(x, y, x + width, y + height);
    paintBack(context, whole, CPoint(0, 0), 255);
}

void OrvanPanelMulti::paint(CDrawContext* context, int x, int y, CRect& area)
{
    if (multiMode) {
        APanel::paint(context, x, y, area);
        return;
    }
    // The area is in the context's coordinates, so the panel's origin is taken off to find the
    // matching part of the background: with x 10 and area.left 40, the offset is 30.
    paintBack(context, area, CPoint(area.left - x, area.top - y), 255);
}

// Single mode redraws the whole panel or nothing, by its own flag, and adds the full rectangle to
// the changed area. Repeated calls cost nothing until the flag is cleared again.
void OrvanPanelMulti::update(CDrawContext* context, int x, int y, CRect& changed)
{
    if (multiMode) {
        APanel::update(context, x, y, changed);
        return;
    }
    if (upToDate)
        return;
    upToDate = true;
    paint(context, x, y);
    unionRect(changed, CRect(x, y, x + width, y + height));
}

bool OrvanPanelMulti::isUpToDate()
{
    // In single mode the panel's own flag answers alone, because the widgets are not drawn and
    // their state does not matter.
    return multiMode ? APanel::isUpToDate() : upToDate;
}

// Finds the widget that is bound to a parameter id, or null if there is none. The patch links and
// the multi mode have no branch here, as their widgets report to the panel instead.
AComponent* OrvanPanelMulti::findControl(int parameterId) const
{
    auto inPart = [parameterId](int firstId) { return parameterId >= firstId && parameterId < firstId + kParts; };
    // Used only after inPart has passed, since an id below firstId would wrap round to a huge
    // index.
    auto index = [](int id, int firstId) { return static_cast<std::size_t>(id - firstId); };
    if (inPart(kIdPartZone))
        return zoneChoices[index(parameterId, kIdPartZone)];
    if (inPart(kIdPartTranspose))
        return transposeKnobs[index(parameterId, kIdPartTranspose)];
    if (inPart(kIdPartDetune))
        return detuneKnobs[index(parameterId, kIdPartDetune)];
    if (inPart(kIdPartLevel))
        return levelKnobs[index(parameterId, kIdPartLevel)];
    if (inPart(kIdPartPan))
        return panKnobs[index(parameterId, kIdPartPan)];
    if (inPart(kIdPartPortamento))
        return portamentoSwitches[index(parameterId, kIdPartPortamento)];
    if (inPart(kIdPartRing))
        return ringSwitches[index(parameterId, kIdPartRing)];
    if (inPart(kIdPartEffects))
        return effectsSwitches[index(parameterId, kIdPartEffects)];
    if (parameterId >= kIdZone && parameterId < kIdZone + kZoneWords * kZones) {
        // The quotient is the zone and the remainder the word within its block: kIdZone + 2 *
        // kZoneWords + kZoneMode leads to modeChoices[2].
        const auto zone = static_cast<std::size_t>((parameterId - kIdZone) / kZoneWords);
        switch ((parameterId - kIdZone) % kZoneWords) {
        case kZoneChannel:
            return inputChoices[zone];
        // Both notes lead to the one range widget that edits them.
        case kZoneLowNote:
        case kZoneHighNote:
            return rangeChoices[zone];
        case kZoneMode:
            return modeChoices[zone];
        case kZoneArpeggiator:
            return arpeggiatorSwitches[zone];
        default:
            return nullptr;
        }
    }
    return nullptr;
}
