/*
 * Builds the toolbar and carries traffic both ways between its controls, the instrument adapter
 * and the GUI interface. User actions arrive in valueChanged(), which calls the adapter and then
 * refreshes the names; parameter notices arrive in setParameter(), which updates the matching
 * control or opens the preset browser. Programme and list changes raise flags, and idle() later
 * does the rebuilding, so those notices touch no control themselves. A separate modified flag puts
 * a star before the preset name until the sound counts as clean again. Listeners are attached
 * after the controls they update exist and detached before those are deleted.
 */
#include "editor/OrvanBar.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/SoundMapSupportImpl.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "widgets/BitmapManager.h"
#include "widgets/WidgetHelpers.h"

namespace {

// The toolbar's tooltips; the first six are the menus'.
enum Tooltip {
    kTipCurrentBank,
    kTipSaveAs,
    kTipCurrentSubBank,
    kTipSaveSubBank,
    kTipCurrentPreset,
    kTipSavePreset,
    kTipSave,
    kTipBankField,
    kTipPresetField,
    kTipPrevious,
    kTipNext,
    kTipMidiLamp,
    kTipPolyLamp,
    kTipPolyMenu,
    kTipPageWhole,
    kTipPageKeyboard,
    kTipDelay,
    kTipChorus,
    kTipSoundMap,
    kTipImport,
    kTipExport,
};

// Indexed by Tooltip, so both lists must keep the same order: kTipSave is 6 and picks "Save". A
// new tooltip needs its text at the same position and the array size raised.
constexpr const char* kTooltips[21] = {
    "Current Bank",
    "Save As ...",
    "Current Sub-bank",
    "Save sub-bank",
    "Current Preset",
    "Save preset",
    "Save",
    "Current Bank",
    "Current Preset",
    "Preceeding preset",
    "Next preset",
    "MIDI input activity",
    "Polyphony Multiplier led",
    "Polyphony Multiplier",
    "Display Entire Synth",
    "Display Keyboard Only",
    "Delay On/Off",
    "Chorus On/Off",
    "Open/Close Sound-Map window",
    "Import Bank",
    "Export Bank/Sub-bank/Preset",
};

constexpr CColor kNameColor = {0, 255, 0, 255};
constexpr CColor kSingleModeColor = {0, 125, 0, 255};
// The ids createComponents() registers this bar for. The destructor unregisters by this list, so
// an id added there must be added here too, or the GUI interface would keep a pointer to a deleted
// bar.
constexpr int kReceptorIds[] = {OrvanBar::kPolyMenuTag, OrvanBar::kPolyLampTag, OrvanBar::kDelayTag,
                                OrvanBar::kChorusTag, OrvanBar::kSoundMapTag};

CBitmap* bitmap(int id)
{
    return BitmapManager::getBitmap(id);
}

float onOff(float value)
{
    // Exactly 0.5 counts as off, 0.51 as on.
    return value > 0.5f ? 1.0f : 0.0f;
}

// The polyphony menu's entry for a value of 2096: truncated, kept in 0..3
// (a value out of the int range, or NaN, is never converted).
long polyphonyEntry(float value)
{
    // Negated on purpose: a comparison with NaN is false, so NaN ends here as 0, as do negative
    // values. 0.9 also gives 0, while 2.7 passes both tests and is cut to 2.
    if (!(value >= 1.0f))
        return 0;
    if (value >= 3.0f)
        return 3;
    return static_cast<long>(value);
}

}  // namespace

OrvanBar::OrvanBar(const CRect& size, CFrame* frame, CBitmap* background, OrvanInterface* adapter,
                   OrvanGuiInterface* gui)
    : CViewContainer(size, frame, background), adapter(adapter), gui(gui)
{
    // The controls come before the listeners: presetModified() can refresh the name fields, which
    // updatePresetDisplay() uses without a null test.
    createComponents();
    adapter->AddPresetTreeListener(this);
    gui->setPresetModifListener(this);
    // The sound the editor opens on shows unmarked: it is the clean one.
    gui->rememberCleanSound();
}

OrvanBar::~OrvanBar()
{
    // The notice sources are left before the controls go, because setParameter() and
    // updatePresetDisplay() would otherwise reach deleted controls.
    adapter->RemovePresetTreeListener(this);
    gui->clearPresetModifListener(this);
    for (int id : kReceptorIds)
        gui->removeParameterListener(id, this);
    deleteComponents();
}

void OrvanBar::draw(CDrawContext* context)
{
    // Without a frame the bar draws nothing; drawRect() keeps the same rule.
    if (getFrame() != nullptr)
        CViewContainer::draw(context);
}

void OrvanBar::drawRect(CDrawContext* context, const CRect& updateRect)
{
    if (getFrame() != nullptr)
        CViewContainer::drawRect(context, updateRect);
}

void OrvanBar::setTooltip(CControl* control, const char* text)
{
    // The attribute's size counts the closing zero: "Save" is stored as 5 bytes.
    if (control != nullptr && text != nullptr)
        control->setAttribute(kCViewTooltipAttribute, static_cast<long>(std::strlen(text) + 1), text);
}

// Gives the control its tooltip, adds it to the container and returns it with its own type, so
// that creating, adding and keeping the pointer fit in one statement. With withArea set, the
// view's own rectangle is also passed as its mouse area.
template <typename Control>
Control* OrvanBar::place(Control* control, const char* tooltip, bool withArea)
{
    setTooltip(control, tooltip);
    if (withArea)
        addView(control, control->getViewSize(), true);
    else
        addView(control);
    return control;
}

// ---- Controls ----------------------------------------------------------------------

void OrvanBar::createComponents()
{
    // Made before the controls and deleted after them in deleteComponents().
    tooltipSupport = new CTooltipSupport(getFrame(), kTooltipDelayMs);

    // The number before a kick button's bitmap is the height of one image in it and matches the
    // rectangle: here 23 - 1 = 22, for the previous button below 12 - 3 = 9.
    saveButton = place(new CKickButton(CRect(7, 1, 38, 23), this, kSaveTag, 22, bitmap(129)), kTooltips[kTipSave],
                       true);

    const struct {
        long tag;
        CRect rect;
        const char* text;
        Tooltip tip;
    } fields[3] = {
        {kBankNameTag, CRect(107, 3, 206, 20), "Bank", kTipBankField},
        {kSubBankNameTag, CRect(237, 3, 336, 20), "SubBank", kTipCurrentSubBank},
        {kPresetNameTag, CRect(367, 3, 466, 20), "Preset", kTipPresetField},
    };
    // The level is 0 for the bank, 1 for the sub-bank and 2 for the preset; updatePresetDisplay()
    // fills nameFields in that same order.
    for (int level = 0; level < 3; ++level) {
        auto* field = new ToolbarTextEdit(fields[level].rect, this, fields[level].tag, fields[level].text, bitmap(134),
                                          0);
        field->setFont(kNormalFontSmall);
        field->setFontColor(kNameColor);
        nameFields[level] = place(field, kTooltips[fields[level].tip]);
    }

    previousButton = place(new CKickButton(CRect(475, 3, 490, 12), this, kPreviousTag, 9, bitmap(147)),
                           kTooltips[kTipPrevious], true);
    nextButton = place(new CKickButton(CRect(475, 12, 490, 19), this, kNextTag, 7, bitmap(146)), kTooltips[kTipNext],
                       true);
    // A lamp's bitmap holds 2 images, here 10 high each (17 - 7); the lamp's value, 0 or 1, picks
    // the one shown.
    midiLamp = place(new CMovieBitmap(CRect(612, 7, 622, 17), this, kMidiLampTag, 2, 10, bitmap(148)),
                     kTooltips[kTipMidiLamp]);
    polyLamp = place(new CMovieBitmap(CRect(632, 6, 656, 17), this, kPolyLampTag, 2, 11, bitmap(149)),
                     kTooltips[kTipPolyLamp]);

    polyMenu = new COptionMenu(CRect(666, 3, 686, 19), this, kPolyMenuTag, bitmap(134), bitmap(134), 0);
    polyMenu->setFont(kNormalFontSmall);
    polyMenu->setFontColor(kGreenCColor);
    for (const char* entry : {"x1", "x2", "x3", "x4"})
        polyMenu->addEntry(entry, polyMenu->getNbEntries());
    place(polyMenu, kTooltips[kTipPolyMenu]);
    // Both calls need polyLamp and polyMenu in place, since the lamp's case also changes the menu.
    // The four entries must exist too, because the first call selects one of them.
    setParameter(kPolyMenuTag, adapter->getParameter(kPolyMenuTag));
    setParameter(kPolyLampTag, adapter->getParameter(kPolyLampTag));
    gui->addParameterListener(kPolyMenuTag, this);
    gui->addParameterListener(kPolyLampTag, this);

    pageButtons[0] = place(new CKickButton(CRect(919, 1, 956, 23), this, kPageWholeTag, 22, bitmap(142)),
                           kTooltips[kTipPageWhole], true);
    pageButtons[1] = place(new CKickButton(CRect(963, 1, 1000, 23), this, kPageKeyboardTag, 22, bitmap(143)),
                           kTooltips[kTipPageKeyboard], true);

    delaySwitch = new COnOffButton(CRect(713, 1, 750, 23), this, kDelayTag, bitmap(144));
    delaySwitch->setValue(onOff(adapter->getParameter(kDelayTag)));
    place(delaySwitch, kTooltips[kTipDelay]);
    chorusSwitch = new COnOffButton(CRect(757, 1, 794, 23), this, kChorusTag, bitmap(145));
    chorusSwitch->setValue(onOff(adapter->getParameter(kChorusTag)));
    place(chorusSwitch, kTooltips[kTipChorus]);
    soundMapButton = place(new COnOffButton(CRect(813, 1, 850, 23), this, kSoundMapTag, bitmap(150)),
                           kTooltips[kTipSoundMap]);
    // Registered once the switches exist, as setParameter() uses them without a null test.
    gui->addParameterListener(kDelayTag, this);
    gui->addParameterListener(kChorusTag, this);
    gui->addParameterListener(kSoundMapTag, this);
    setSoundMapButton(soundMapButton);

    // Without a control map client no learn menu is made, and valueChanged() then ignores the tags
    // it does not list.
    if (ControlMapClient* client = adapter->getControlMapClient()) {
        CRect menuSize(902, 0, 914, 24);
        CRect buttonSize(868, 0, 902, 24);
        learnMenu.create(menuSize, buttonSize, this, this, *client);
    }

    importButton = place(new CKickButton(CRect(508, 1, 537, 23), this, kImportTag, 22, bitmap(139)),
                         kTooltips[kTipImport], true);
    exportMenu = new COptionMenu(CRect(543, 1, 572, 23), this, kExportTag, bitmap(140), bitmap(141), 2048);
    // The order sets the values that valueChanged() tests: 0 bank, 1 sub-bank, 2 preset.
    for (const char* entry : {"Bank", "Subbank", "Preset"})
        exportMenu->addEntry(entry, exportMenu->getNbEntries());
    place(exportMenu, kTooltips[kTipExport]);

    buildMenuBanks();
    // Comes last because it writes to the name fields and redraws the previous and next buttons,
    // so those must all exist by now.
    updatePresetDisplay();
}

void OrvanBar::deleteComponents()
{
    deleteSoundMapComponents();
    // The sound-map part lets go of its button before the loop below removes that button.
    setSoundMapButton(nullptr);
    releaseMenus();
    CView* controls[] = {nameFields[0], nameFields[1],  nameFields[2], saveButton,     previousButton, nextButton,
                         midiLamp,      polyLamp,       polyMenu,      pageButtons[0], pageButtons[1], delaySwitch,
                         chorusSwitch,  soundMapButton, importButton,  exportMenu};
    // The second argument has the container give up its reference as well, so these pointers must
    // not be used afterwards; they are set to null below.
    for (CView* control : controls)
        removeView(control, true);
    saveButton = previousButton = nextButton = importButton = nullptr;
    pageButtons[0] = pageButtons[1] = nullptr;
    nameFields[0] = nameFields[1] = nameFields[2] = nullptr;
    midiLamp = polyLamp = nullptr;
    polyMenu = exportMenu = nullptr;
    delaySwitch = chorusSwitch = soundMapButton = nullptr;
    delete tooltipSupport;
    tooltipSupport = nullptr;
}

CControl* OrvanBar::getControl(long tag) const
{
    // Looks at the bar's direct children only. Views that are not controls are skipped, the first
    // match wins, and an unknown tag gives null, which callers must expect.
    for (CView* view : children)
        if (auto* control = dynamic_cast<CControl*>(view); control != nullptr && control->getTag() == tag)
            return control;
    return nullptr;
}

// ---- Idle and notices ------------------------------------------------------------------

void OrvanBar::idle()
{
    // The lamp stays on for the hold after the first activity, however busy
    // the input keeps on being, so that it blinks rather than glows.
    const long now = getTimeMillis();
    if (adapter->getMidiActive() != 0) {
        if (!midiLampOn) {
            midiLampOn = true;
            midiLampOffTime = now + kMidiLampHoldMs;
            midiLamp->setValue(1.0f);
        }
    } else if (midiLampOn && now >= midiLampOffTime) {
        midiLampOn = false;
        midiLamp->setValue(0.0f);
    }

    // Cleared before the work, so that a notice raised meanwhile is kept for the next idle.
    if (rebuildAll.exchange(false)) {
        // The full rebuild includes the menus, so a menu request already waiting is used up here
        // instead of causing a second build at the next idle.
        rebuildMenus = false;
        buildMenuBanks();
        updatePresetDisplay();
    } else if (rebuildMenus.exchange(false)) {
        buildMenuBanks();
    }

    idleSoundMap();
}

void OrvanBar::programChanged()
{
    // The new programme's sound becomes the clean reference, so the star goes too. The names and
    // menus follow at the next idle, through rebuildAll.
    gui->rememberCleanSound();
    modified = false;
    rebuildAll = true;
}

void OrvanBar::BankListChanged()
{
    // The three list notices raise the same flag, so several of them between two idles cost one
    // menu rebuild.
    rebuildMenus = true;
}

void OrvanBar::SubBankListChanged()
{
    rebuildMenus = true;
}

void OrvanBar::PresetListChanged()
{
    rebuildMenus = true;
}

void OrvanBar::presetModified()
{
    // After a value notice: only one that changed the clean sound marks.
    if (!gui->takeNoticeMarks())
        return;
    // The exchange returns the old state, so only the step from clean to modified refreshes the
    // display; during a long knob movement the later notices find the mark already set.
    if (!modified.exchange(true))
        updatePresetDisplay();
}

void OrvanBar::restorePresetMark(bool marked)
{
    if (modified.exchange(marked) != marked)
        updatePresetDisplay();
}

void OrvanBar::presetClean()
{
    // Refreshes only if a star was showing.
    if (modified.exchange(false))
        updatePresetDisplay();
}

void OrvanBar::closeLearnWindow()
{
    adapter->closeLearnWindow();
}

void OrvanBar::processWindowVisibilityChanged(juce::DocumentWindow* window)
{
    // The maker's own standalone host keeps no hidden window; any other host
    // shows the same one again at the next press.
    if (window != nullptr && window == getSoundMapWindow() && adapter->isHostOwnStandalone())
        removePresetBrowser();
}

void OrvanBar::updatePresetDisplay()
{
    adapter->GetNouveauxNoms(bankName, subBankName, presetName);
    // Ends each buffer by force, so that a name filling its whole buffer is still a closed string
    // for the calls below.
    bankName[kNameSize - 1] = subBankName[kNameSize - 1] = presetName[kNameSize - 1] = 0;

    // The two extra characters are for "* ": with the longest name, 2 + (kNameSize - 1) + 1 for
    // the closing zero is exactly kNameSize + 2, so no name is cut.
    char shownPreset[kNameSize + 2];
    std::snprintf(shownPreset, sizeof(shownPreset), modified ? "* %s" : "%s", presetName);
    nameFields[0]->setText(bankName);
    nameFields[1]->setText(subBankName);
    nameFields[2]->setText(shownPreset);
    for (ToolbarTextEdit* field : nameFields)
        field->invalid();

    int id = 0;
    // The sound map is told the current preset as one id, so the bank, sub-bank and preset indices
    // are packed first.
    SoundMapSupportImpl::encodeID(static_cast<int>(adapter->GetIndiceFichier()),
                                  static_cast<int>(adapter->GetIndiceBanque()),
                                  static_cast<int>(adapter->GetIndiceInstrument()), id);
    presetChangedSoundMap(id);

    previousButton->invalid();
    nextButton->invalid();
}

void OrvanBar::setParameter(int id, float value)
{
    switch (id) {
    case kChorusTag:
        chorusSwitch->setValue(onOff(value));
        break;
    case kDelayTag:
        delaySwitch->setValue(onOff(value));
        break;
    // This one value drives two controls. At 0.5 the lamp is lit and the menu takes clicks; at 0.6
    // the lamp is dark and the menu is dimmed and takes none.
    case kPolyLampTag: {
        // Values of 0.5 or less are the multi mode, the only one with a multiplier.
        const bool multi = value <= 0.5f;
        polyLamp->setValue(multi ? 1.0f : 0.0f);
        polyMenu->setMouseEnabled(multi);
        polyMenu->setFontColor(multi ? kGreenCColor : kSingleModeColor);
        polyMenu->setDirty();
        break;
    }
    case kPolyMenuTag:
        polyMenu->setCurrent(polyphonyEntry(value));
        break;
    // The value is not looked at: a notice for this id asks for the browser whether it carries 0
    // or 1.
    case kSoundMapTag:
        showPresetBrowser(adapter->getSoundMapSupport());
        break;
    default:
        break;
    }
}

// ---- Control events -----------------------------------------------------------------

void OrvanBar::valueChanged(CControl* control)
{
    if (control == nullptr)
        return;
    const long tag = control->getTag();
    const float value = control->getValue();
    const bool pressed = value > 0.5f;
    switch (tag) {
    case kSaveTag:
        // For a bank that is not writable the press does nothing.
        if (pressed && adapter->IsBankWritable(adapter->GetIndiceFichier()))
            adapter->save();
        break;
    case kPreviousTag:
        if (pressed) {
            adapter->decrementPreset();
            // The menus wait for the next idle rather than being rebuilt inside this callback; the
            // names are already refreshed at the end of this method. The next and import buttons
            // do the same.
            rebuildAll = true;
        }
        break;
    case kNextTag:
        if (pressed) {
            adapter->incrementPreset();
            rebuildAll = true;
        }
        break;
    case kPageWholeTag:
    case kPageKeyboardTag:
        // A kick button reports 1 and then 0 for a click. The page buttons act on the 0 and the
        // other kick buttons here on the 1, so a click takes effect once in either case.
        if (value < 0.5f)
            gui->setPage(tag == kPageWholeTag ? 0 : 1);
        break;
    case kImportTag:
        if (pressed) {
            adapter->importBank();
            rebuildAll = true;
        }
        break;
    case kExportTag:
        // A dismissed menu reports -1.
        if (value == 0.0f)
            adapter->exportBank();
        else if (value == 1.0f)
            adapter->exportSubbank();
        else if (value == 2.0f)
            adapter->exportPreset();
        break;
    case kPolyMenuTag:
        // The entry's index is sent as the plain parameter value, "x3" as 2.0, and
        // polyphonyEntry() turns it back into an entry. The test keeps the -1 of a dismissed menu
        // from reaching the parameter.
        if (value >= 0.0f)
            adapter->setParameter(static_cast<int>(tag), value);
        break;
    case kChorusTag:
    case kDelayTag:
    case kSoundMapTag:
        adapter->setParameter(static_cast<int>(tag), value);
        break;
    case kBankNameTag:
    case kSubBankNameTag:
    case kPresetNameTag:
        // The field is passed on only if it really has the expected type; the menu cases below
        // test theirs the same way.
        if (auto* field = dynamic_cast<ToolbarTextEdit*>(control))
            nameCommitted(tag, *field);
        break;
    case kBankMenuTag:
    case kSubBankMenuTag:
    case kPresetMenuTag:
    case kSaveMenuTag:
    case kSaveSubBankMenuTag:
    case kSavePresetMenuTag:
        if (auto* menu = dynamic_cast<COptionMenu*>(control))
            menuChosen(menu);
        break;
    default:
        // Tags not listed above are offered to the learn menu.
        if (ControlMapClient* client = adapter->getControlMapClient()) {
            learnMenu.process(control, *client);
            // Loading a configuration ends learning: the button must not go on showing "on".
            learnMenu.updateLearnMode(*client);
        }
        break;
    }
    // Reached for every control but a null one, even when the event changed nothing, so the names,
    // the star and the sound map's selection follow whatever the action did.
    updatePresetDisplay();
}
