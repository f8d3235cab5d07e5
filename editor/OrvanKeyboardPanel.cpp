/*
 * Builds the performance band from a table of control rows and two lines of twelve preset buttons,
 * and turns presses on those buttons into SetPreselection calls for the edited voice slots.
 * createComponents and findControl walk the same table and count rows per group, so a row's
 * position in its group is its index in that group's array. The lit button of a line doubles as
 * state: buttonPressed reads it to decide whether the line's settings must be saved before a
 * preset replaces them. lineChanged arrives through the GUI interface and moves the light to
 * Panel.
 */
#include "editor/OrvanKeyboardPanel.h"

#include "core/ParamIds.h"
#include "editor/PanelWidgetGroups.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "widgets/AKnob.h"
#include "widgets/AOVKeyboard.h"
#include "widgets/ARuban.h"
#include "widgets/ASlider.h"
#include "widgets/ASwitch.h"

namespace {

// A and B sliders, C, D and E knobs, F switches; B and D show the edited voice slot.
enum class Group { A, B, C, D, E, F };

// A row's place among the rows of its group becomes its index in the matching member array. Those
// arrays are indexed unchecked, so a new row needs a larger array in the class as well. Groups A
// to F now hold 6, 2, 19, 2, 9 and 16 rows, the sizes declared there.
struct ControlRow {
    Group group;
    int style;
    int id;
    int x, y;
    int width = 0, height = 0;  // 0: the style's size
    // Read for the knob groups C, D and E alone; sliders and switches ignore it.
    bool invertedDrag = false;
    bool assignable = true;
};

// In adding order, which is the drawing order. The comments give each
// parameter's key in the text preset files.
const ControlRow kControls[] = {
    {Group::A, 8, kIdVibWave, 233, 9},                            // VIB_WAVE
    {Group::A, 7, kIdArpMode, 169, 67},                           // ARP_MODE
    {Group::A, 9, kIdArpOctave, 197, 67},                         // ARP_OCTAVE
    {Group::A, 9, kIdArpRepeat, 224, 67},                         // ARP_REPEAT
    {Group::A, 2, kIdSustainTime, 71, 137},                       // SUSTAIN_TIME
    {Group::A, 0, kIdPortamentoTime, 93, 137},                    // PORTAMENTO
    {Group::B, 0, internalSlotId(0, kIntRange1), 359, 9},         // RANGE1
    {Group::B, 0, internalSlotId(0, kIntRange2), 396, 9},         // RANGE2
    {Group::C, 5, kIdRingAttack, 99, 19},                         // RING_ATTACK
    {Group::C, 5, kIdRingDecay, 120, 19},                         // RING_DECAY
    {Group::C, 4, kIdRingDepth, 141, 19},                         // RING_DEPTH
    {Group::C, 3, kIdRingSpeed, 162, 19},                         // RING_SPEED
    {Group::C, 4, kIdRingModulation, 183, 19},                    // RING_MODULATION
    {Group::C, 3, kIdVibSpeed, 265, 19},                          // VIB_RATE
    {Group::C, 3, kIdVibToVco, 286, 19},                          // VIB_AMOUNT_VCO
    {Group::C, 7, kIdVibToVcf, 307, 19},                          // VIB_AMOUNT_VCF
    {Group::C, 4, kIdVibToVca, 328, 19},                          // VIB_AMOUNT_VCA
    {Group::C, 7, kIdBrilliance, 699, 19},                        // BRILLANCE
    {Group::C, 6, kIdResonance, 720, 19},                         // RESONANCE
    {Group::C, 3, kIdAfterPitch, 754, 19},                        // TOUCH_INITIAL
    {Group::C, 3, kIdAfterSubSpeed, 775, 19},                     // TOUCH_SPEED
    {Group::C, 3, kIdAfterSubToVco, 796, 19},                     // TOUCH_AMOUNT_VCO
    {Group::C, 7, kIdAfterSubToVcf, 817, 19},                     // TOUCH_AMOUNT_VCF
    {Group::C, 8, kIdKbdLowBrilliance, 851, 19, 0, 0, true},      // KEYB_BRILLANCE_LOW
    {Group::C, 8, kIdKbdHighBrilliance, 872, 19, 0, 0, true},     // KEYB_BRILLANCE_HIGHT
    {Group::C, 9, kIdKbdLowLevel, 893, 19, 0, 0, true},           // KEYB_LEVEL_LOW
    {Group::C, 9, kIdKbdHighLevel, 914, 19, 0, 0, true},          // KEYB_LEVEL_HIGHT
    {Group::D, 3, kHostDetune, 70, 19},                           // DETUNE (voice page)
    {Group::D, 5, kHostMix, 678, 19},                             // MIXE (voice page)
    {Group::E, 0, kIdGeneralLevel, 947, 24},                      // VOLUME
    {Group::E, 0, kIdModWheel, 40, 20},                           // MODULATION_WHEEL_CONTROL
    {Group::E, 0, kIdArpSpeed, 62, 85},                           // ARP_SPEED
    {Group::E, 0, kIdChorusSpeed, 120, 135},                      // SPEED_CHORUS
    {Group::E, 0, kIdChorusDepth, 144, 135},                      // DEPTH_CHORUS
    {Group::E, 0, kIdDelayTime, 173, 135},                        // SPEED_DELAI
    {Group::E, 0, kIdDelayFeedback, 197, 135},                    // DEPTH_DELAI
    {Group::E, 0, kIdDelayWet, 221, 135},                         // DRY_WET_DELAI
    {Group::E, 0, kIdPitchBendRange, 797, 85},                    // PITCH_BEND_COARSE
    {Group::F, 9, kIdModWheelToVib, 30, 43, 0, 0, false, false},  // MODUL_TO_VIB
    {Group::F, 1, kIdArpSync, 38, 89},                            // ARP_SYNC
    {Group::F, 1, kIdArpHold, 121, 89},                           // ARP_HOLD
    {Group::F, 1, kIdArpPlay, 94, 89},                            // ARP_PLAY
    {Group::F, 1, kIdExpressionPedal, 29, 142, 18, 15},           // PEDALE_EXPRESSION
    {Group::F, 1, kIdWahPedal, 29, 157},                          // PEDALE_WHA
    {Group::F, 0, kIdSustainPedal, 30, 201},                      // PEDALE_SUSTAIN_ON
    {Group::F, 0, kIdPortamentoPedal, 51, 201},                   // PEDALE_PORTAMENTO_ON
    {Group::F, 0, kIdSustainMode, 73, 201},                       // SUSTAIN_MODE
    {Group::F, 0, kIdGlissando, 95, 201},                         // GLISSENDO
    {Group::F, 10, kIdChorusOn, 145, 190},                        // ON_CHORUS
    {Group::F, 12, kIdChorusTremolo, 122, 190},                   // TYPE_CHORUS
    {Group::F, 11, kIdDelayOn, 197, 190},                         // ON_DELAI
    {Group::F, 1, kIdDelaySync, 227, 212},                        // SYNC_DELAI
    {Group::F, 1, kIdPitchBendOn, 774, 89},                       // PITCH_BEND_ACTIF
    {Group::F, 13, kIdRingModOn, 183, 9},                         // ON_RINGMOD
};

// Indexed by line, then by place in the line. The last name of each line stands at kPanelButton
// (11), and the places 0 to 10 before it are the numbers buttonPressed sends as preset types.
const char* const kLinePresetNames[2][OrvanKeyboardPanel::kButtonsPerLine] = {
    {"String 1", "String 3", "Brass 1", "Flute", "Electric Piano", "Clavichord 1", "Harpsichord 1", "Organ 1",
     "Guitar 1", "Funky 1", "Funky 3", "Panel"},
    {"String 2", "String 4", "Brass 2", "Brass 3", "Bass", "Clavichord 2", "Harpsichord 2", "Organ 2", "Guitar 2",
     "Funky 2", "Funky 4", "Panel"},
};

// Twelve buttons 18 apart run from x 439 to 439 + 18 * 11 = 637; the second line sits at y 28.
constexpr int kLinePresetX = 439;
constexpr int kLinePresetY = 10;
constexpr int kLinePresetStep = 18;
constexpr int kLogoZone = 0;

}  // namespace

OrvanKeyboardPanel::OrvanKeyboardPanel(OrvanInterface* instrument, OrvanGuiInterface* gui)
    : APanel(instrument, gui), orvanInterface(instrument), orvanGui(gui)
{
    setBounds(0, 0, kWidth, kHeight);
    createComponents();
}

OrvanKeyboardPanel::~OrvanKeyboardPanel()
{
    deleteComponents();
}

void OrvanKeyboardPanel::createComponents()
{
    // One running count per group, indexed by the enum's value, so the size has to follow the
    // number of groups.
    std::size_t counts[6] = {};
    for (const ControlRow& row : kControls) {
        const std::size_t index = counts[static_cast<int>(row.group)]++;
        AComponent* widget = nullptr;
        switch (row.group) {
        case Group::A:
        case Group::B: {
            auto* slider = new ASlider(OrvanGuiInterface::getSliderStyle(row.style), orvanInterface, row.id,
                                       row.assignable);
            if (row.group == Group::A)
                globalSliders[index] = slider;
            else
                voiceSliders[index] = slider;
            widget = slider;
            break;
        }
        case Group::C:
        case Group::D:
        case Group::E: {
            auto* knob = new AKnob(OrvanGuiInterface::getKnobStyle(row.style), orvanInterface, row.id, -1,
                                   row.assignable);
            knob->setInvertedDrag(row.invertedDrag);
            if (row.group == Group::C)
                globalKnobs[index] = knob;
            else if (row.group == Group::D)
                voiceKnobs[index] = knob;
            else
                performanceKnobs[index] = knob;
            widget = knob;
            break;
        }
        case Group::F: {
            auto* button = new ASwitch(OrvanGuiInterface::getSwitchStyle(row.style), orvanInterface, row.id,
                                       row.assignable);
            switches[index] = button;
            widget = button;
            break;
        }
        }
        // Only the expression pedal gives its own size: 15 high from y 142, it ends at 157, where
        // the wah pedal's switch begins.
        if (row.width > 0)
            widget->setBounds(row.x, row.y, row.width, row.height);
        else
            widget->setLocation(row.x, row.y);
        addComponent(widget);
    }

    for (int i = 0; i < kLinePresetButtons; ++i) {
        const int line = i / kButtonsPerLine;
        const int k = i % kButtonsPerLine;
        auto* button = new AButton(OrvanGuiInterface::getButtonStyle(i + 1), orvanInterface);
        button->setUserId(i);
        button->setListener(this);
        button->setName(kLinePresetNames[line][k]);
        button->setLocation(kLinePresetX + kLinePresetStep * k, kLinePresetY + kLinePresetStep * line);
        // Both lines start with Panel lit, so the first preset pressed in a line saves that line's
        // settings before replacing them.
        button->setStatus(k == kPanelButton ? 1 : 0);
        linePresets[static_cast<std::size_t>(i)] = button;
        addComponent(button);
    }

    keyboard = new AOVKeyboard(orvanInterface);
    keyboard->setBounds(251, 129, 757, 127);
    addComponent(keyboard);
    ribbon = new ARuban(orvanInterface, orvanGui, kIdPitchBend);
    ribbon->setBounds(260, 99, 500, 14);
    addComponent(ribbon);
    logoZone = new AHitZone(kLogoZone, this);
    logoZone->setBounds(850, 76, 120, 40);
    addComponent(logoZone);

    // Registered once the buttons exist, so that a notice finds a whole line to update.
    if (orvanGui != nullptr)
        orvanGui->setLineListener(this);
}

void OrvanKeyboardPanel::deleteComponents()
{
    // Value notices of the lines must not reach buttons being deleted.
    if (orvanGui != nullptr)
        orvanGui->clearLineListener(this);
    deletePanelWidgets(*this, globalSliders);
    deletePanelWidgets(*this, voiceSliders);
    deletePanelWidgets(*this, globalKnobs);
    deletePanelWidgets(*this, voiceKnobs);
    deletePanelWidgets(*this, performanceKnobs);
    deletePanelWidgets(*this, switches);
    deletePanelWidgets(*this, linePresets);
    deletePanelWidget(*this, keyboard);
    deletePanelWidget(*this, ribbon);
    deletePanelWidget(*this, logoZone);
}

// A note that comes while there is no keyboard widget is dropped.
void OrvanKeyboardPanel::sendNoteOn(int note)
{
    if (keyboard != nullptr)
        keyboard->setNote(note, true);
}

void OrvanKeyboardPanel::sendNoteOff(int note)
{
    if (keyboard != nullptr)
        keyboard->setNote(note, false);
}

// Only groups B and D are read again, because the other groups do not depend on the edited slot.
void OrvanKeyboardPanel::voiceChanged(bool several)
{
    for (ASlider* slider : voiceSliders)
        if (slider != nullptr)
            slider->refresh();
    for (AKnob* knob : voiceKnobs)
        if (knob != nullptr)
            knob->refresh();
}

void OrvanKeyboardPanel::buttonPressed(AButton* button, int buttons)
{
    // A null button becomes id -1 and fails the range test, which must precede the array access.
    // The last test rejects a button whose user id fits but which is not the one stored at that
    // index.
    const int i = button != nullptr ? button->getUserId() : -1;
    if (i < 0 || i >= kLinePresetButtons || linePresets[static_cast<std::size_t>(i)] != button)
        return;
    const int line = i / kButtonsPerLine;
    const int k = i % kButtonsPerLine;
    // Read before any preselection call, since those calls can light Panel through lineChanged and
    // a later read would no longer show the state at the time of the press.
    const bool panelLit = linePresets[static_cast<std::size_t>(line * kButtonsPerLine + kPanelButton)]->getStatus() ==
                          1;

    if (k == kPanelButton) {
        if (!panelLit)
            preselectEditedSlots(line, kRestoreLine);
    } else {
        // The line's own settings are kept only when they are what the slots hold.
        if (panelLit)
            preselectEditedSlots(line, kSaveLine);
        // Comes after the save, because loading the preset replaces the values to be kept. Here k
        // is 0 to 10, so it cannot be mistaken for kRestoreLine (11).
        preselectEditedSlots(line, k);
    }
    // The re-sent values lit "Panel" through lineChanged meanwhile.
    lightButton(line, k);
}

// The type is a preset number from 0 to 10, kSaveLine or kRestoreLine. With no slot edited nothing
// is sent, yet buttonPressed still moves the light.
void OrvanKeyboardPanel::preselectEditedSlots(int line, long type)
{
    for (int slot = 0; slot < OrvanGuiInterface::kVoiceSlots; ++slot)
        if (orvanGui->isVoiceEditing(slot))
            orvanInterface->SetPreselection(line, type, slot);
}

void OrvanKeyboardPanel::lightButton(int line, int k)
{
    for (int j = 0; j < kButtonsPerLine; ++j)
        if (AButton* button = linePresets[static_cast<std::size_t>(line * kButtonsPerLine + j)])
            button->setStatus(j == k ? 1 : 0);
}

void OrvanKeyboardPanel::lineChanged(int line)
{
    if (line == 0 || line == 1)
        lightButton(line, kPanelButton);
}

// The panel creates a single hit zone, so the zone number is not tested.
void OrvanKeyboardPanel::ClicInZone(int zone)
{
    if (orvanGui != nullptr)
        orvanGui->showAbout();
}

AButton* OrvanKeyboardPanel::getLinePresetButton(int index) const
{
    return index >= 0 && index < kLinePresetButtons ? linePresets[static_cast<std::size_t>(index)] : nullptr;
}

// Repeats the counting of createComponents instead of storing a map, so both must treat the table
// alike. An id without a row gives null.
AComponent* OrvanKeyboardPanel::findControl(int parameterId) const
{
    std::size_t counts[6] = {};
    for (const ControlRow& row : kControls) {
        // Counted before the id test, so that skipped rows move the index too: kIdArpOctave is the
        // third A row and is found at globalSliders[2].
        const std::size_t index = counts[static_cast<int>(row.group)]++;
        if (row.id != parameterId)
            continue;
        switch (row.group) {
        case Group::A:
            return globalSliders[index];
        case Group::B:
            return voiceSliders[index];
        case Group::C:
            return globalKnobs[index];
        case Group::D:
            return voiceKnobs[index];
        case Group::E:
            return performanceKnobs[index];
        case Group::F:
            return switches[index];
        }
    }
    return nullptr;
}
