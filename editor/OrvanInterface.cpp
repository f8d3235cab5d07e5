/*
 * Translates what the editor's widgets ask for into calls on the plug-in. Ids of the voice
 * template are turned into real ids through slotId(), using the edited flags kept by the linked
 * GUI interface; other ids pass through unchanged, apart from the two learn-window sliders, which
 * stand for the range of the learnt MIDI mapping. Preset operations run on the plug-in first and
 * then call markClean(), which makes the GUI interface copy the current sound as the new
 * reference, so that order matters. The adapter also owns at most one learn window, made by a
 * replaceable opener function.
 */
#include "editor/OrvanInterface.h"

#include <memory>

#include "controlmap/ControlMapClient.h"
#include "core/ISoundMapSupport.h"
#include "common/PluginSpecific.h"
#include "editor/OrvanGuiInterface.h"
#include "platform/AEffGUIEditor.h"
#include "platform/AudioEffect.h"
#include "presets/CCPFileIO.h"
#include "widgets/AMidiLearnWindow.h"

namespace {

// The MIDI assignment window behind the adapter's seam.
class MidiLearnWindowHolder : public ILearnWindow {
public:
    // Takes ownership of the window: close() leaves the object alive, and deleting the holder
    // deletes it.
    explicit MidiLearnWindowHolder(AMidiLearnWindow* window) : window(window) {}
    void close() override { window->close(); }

private:
    std::unique_ptr<AMidiLearnWindow> window;
};

ILearnWindow* openMidiLearnWindow(OrvanInterface& adapter, AAssignableComponent* widget, int parameter, int minId,
                                  int maxId)
{
    // The caller owns the returned holder; openLearnWindow() keeps it in learnWindow.
    return new MidiLearnWindowHolder(AMidiLearnWindow::open(&adapter, widget, parameter, minId, maxId));
}

}  // namespace

// Static, so replacing it changes the opener for every adapter in the process.
OrvanInterface::LearnWindowOpener OrvanInterface::learnWindowOpener = openMidiLearnWindow;

// The plug-in is borrowed: it is used without a null test throughout and not deleted here, so it
// must be valid and outlive the adapter's use of it.
OrvanInterface::OrvanInterface(IOrvanaOperations* plugin) : InstrumentInterface(plugin), plugin(plugin)
{
}

OrvanInterface::~OrvanInterface()
{
    delete learnWindow;
}

void OrvanInterface::setGuiInterface(GuiInterface* gui)
{
    InstrumentInterface::setGuiInterface(gui);
    // When this is null no slot counts as edited: template writes then go nowhere and template
    // reads give their empty answers.
    orvanGui = dynamic_cast<OrvanGuiInterface*>(gui);
}

// ---- Voice slots ------------------------------------------------------------------

int OrvanInterface::slotId(int id, int slot)
{
    // With the 62 host-visible template ids 0..61, id 5 in slot 2 becomes 5 + 62 * 2 = 129.
    if (id >= 0 && id < kSlotHostParams)
        return id + kSlotHostParams * slot;
    // The internal ids have their own block and stride: with 44 per slot, id 1003 in slot 2
    // becomes 1003 + 44 * 2 = 1091.
    if (id >= kFirstSlotInternalId && id < kFirstSlotInternalId + kSlotInternalParams)
        return id + kSlotInternalParams * slot;
    // Real ids of slots 1 to 7 end here too, so isTemplateId() is false for them and they reach
    // the plug-in as they are.
    return -1;
}

bool OrvanInterface::isVoiceEditing(int slot) const
{
    return orvanGui != nullptr && orvanGui->isVoiceEditing(slot);
}

void OrvanInterface::setVoiceEdit(int slot, bool on)
{
    if (orvanGui != nullptr)
        orvanGui->setVoiceEdit(slot, on);
}

int OrvanInterface::firstEditedSlot() const
{
    for (int slot = 0; slot < kVoiceSlots; ++slot)
        if (isVoiceEditing(slot))
            return slot;
    return -1;
}

void OrvanInterface::setParameter(int id, float value)
{
    // The learn window's Min and Max sliders set the learnt mapping's range;
    // the programme has no such values.
    if (id == kIdLearnMin) {
        setControlMin(value);
        return;
    }
    if (id == kIdLearnMax) {
        setControlMax(value);
        return;
    }
    if (!isTemplateId(id)) {
        // Ids the host can see go out as automation, so the host learns of the change; the rest
        // are set directly.
        if (id < kNumHostParams)
            plugin->setParameterAutomated(id, value);
        else
            plugin->setParameter(id, value);
        return;
    }
    // Host-visible voice values are automation; the internal ones are not.
    const bool automated = id < kSlotHostParams;
    // With slots 0 and 2 edited, a write to id 5 sets ids 5 and 129. With no slot edited nothing
    // is written.
    for (int slot = 0; slot < kVoiceSlots; ++slot) {
        if (!isVoiceEditing(slot))
            continue;
        if (automated)
            plugin->setParameterAutomated(slotId(id, slot), value);
        else
            plugin->setParameter(slotId(id, slot), value);
    }
}

float OrvanInterface::getParameter(int id)
{
    if (id == kIdLearnMin || id == kIdLearnMax) {
        ControlMapClient* client = plugin->controlMapClient();
        if (client == nullptr)
            return 0.0f;
        // The learnt parameter gives both the control type and the control number, and the three
        // together name the mapping whose range is read.
        const int learnt = client->getLearntParameter();
        const Type type = client->getControlType(learnt);
        const int control = client->getControlId(learnt);
        return id == kIdLearnMin ? plugin->getControlMin(type, control, learnt)
                                 : plugin->getControlMax(type, control, learnt);
    }
    if (!isTemplateId(id))
        return plugin->getParameter(id);
    const int slot = firstEditedSlot();
    // 0.0 stands in when no slot is edited, so a caller can't tell that case from a real value of
    // 0; getMultiParameter() gives -1 instead.
    return slot < 0 ? 0.0f : plugin->getParameter(slotId(id, slot));
}

void OrvanInterface::getMultiParameter(int id, float& value, bool& multi)
{
    // The -1 doubles as "no slot read yet" in the loop below, which relies on parameter values
    // being 0 or more. Edited slots holding 0.3, 0.3 and 0.7 give value 0.3 and multi true.
    value = -1.0f;
    multi = false;
    if (!isTemplateId(id))
        return;
    for (int slot = 0; slot < kVoiceSlots; ++slot) {
        if (!isVoiceEditing(slot))
            continue;
        const float x = plugin->getParameter(slotId(id, slot));
        if (value < 0.0f)
            value = x;
        else if (x != value)
            multi = true;
    }
}

const char* OrvanInterface::ParamName(long id)
{
    if (!isTemplateId(static_cast<int>(id)))
        return plugin->ParamName(static_cast<int>(id));
    const int slot = firstEditedSlot();
    // Null when no slot is edited, so callers must expect it; ParamToValue() does the same.
    return slot < 0 ? nullptr : plugin->ParamName(slotId(static_cast<int>(id), slot));
}

const char* OrvanInterface::ParamToValue(long id)
{
    if (!isTemplateId(static_cast<int>(id)))
        return plugin->ParamToValue(static_cast<int>(id));
    const int slot = firstEditedSlot();
    return slot < 0 ? nullptr : plugin->ParamToValue(slotId(static_cast<int>(id), slot));
}

bool OrvanInterface::isMidiControlable(int id)
{
    if (!isTemplateId(id))
        return plugin->TestParametreMidi(id) != 0;
    const int slot = firstEditedSlot();
    // The first edited slot answers for the whole selection, though startMidiLearn() then acts on
    // all edited slots.
    return slot >= 0 && plugin->TestParametreMidi(slotId(id, slot)) != 0;
}

void OrvanInterface::startMidiLearn(int id)
{
    if (!isTemplateId(id)) {
        plugin->startMidiLearn(id);
        return;
    }
    for (int slot = 0; slot < kVoiceSlots; ++slot)
        if (isVoiceEditing(slot))
            plugin->startMidiLearn(slotId(id, slot));
}

int OrvanInterface::getMidiControl(int id)
{
    if (!isTemplateId(id))
        return plugin->getMidiControl(id);
    const int slot = firstEditedSlot();
    // 0 is also the answer when no slot is edited.
    return slot < 0 ? 0 : plugin->getMidiControl(slotId(id, slot));
}

void OrvanInterface::setMidiControl(int id, int control)
{
    if (!isTemplateId(id)) {
        plugin->setMidiControl(id, control);
        return;
    }
    // A write, so it goes to each edited slot, while getMidiControl() reads back the first one.
    for (int slot = 0; slot < kVoiceSlots; ++slot)
        if (isVoiceEditing(slot))
            plugin->setMidiControl(slotId(id, slot), control);
}

// Edit gestures per edited slot for the host-visible voice ids only: the
// internal voice ids are not automation, so they pass unchanged.
void OrvanInterface::beginParameterAutomated(int id)
{
    if (id < 0 || id >= kSlotHostParams) {
        plugin->beginEdit(id);
        return;
    }
    for (int slot = 0; slot < kVoiceSlots; ++slot)
        if (isVoiceEditing(slot))
            plugin->beginEdit(slotId(id, slot));
}

void OrvanInterface::endParameterAutomated(int id)
{
    if (id < 0 || id >= kSlotHostParams) {
        plugin->endEdit(id);
        return;
    }
    // Looks at the slots edited now, not those at the begin: the selection has to stay the same
    // during a gesture for each beginEdit to get its endEdit.
    for (int slot = 0; slot < kVoiceSlots; ++slot)
        if (isVoiceEditing(slot))
            plugin->endEdit(slotId(id, slot));
}

// ---- MIDI control ---------------------------------------------------------------

void OrvanInterface::assignControl(Type type, int controlId, int parameter)
{
    // The id goes on as given: unlike the value methods, the control methods from here on do not
    // spread a template id over the edited slots.
    plugin->assignControl(type, controlId, parameter);
}

void OrvanInterface::clearControl(int parameter)
{
    plugin->clearControl(parameter);
}

Type OrvanInterface::getControlType(int parameter)
{
    ControlMapClient* client = plugin->controlMapClient();
    // Without a control map the parameter reads as unassigned; getControlId() answers -1 in the
    // same case.
    return client == nullptr ? Type::none : client->getControlType(parameter);
}

int OrvanInterface::getControlId(int parameter)
{
    ControlMapClient* client = plugin->controlMapClient();
    return client == nullptr ? -1 : client->getControlId(parameter);
}

// The plug-in swallows the map's exceptions around both.
void OrvanInterface::setControlMin(float value)
{
    plugin->setControlMin(value);
}

void OrvanInterface::setControlMax(float value)
{
    plugin->setControlMax(value);
}

float OrvanInterface::getControlMin(Type type, int controlId, int parameter)
{
    return plugin->getControlMin(type, controlId, parameter);
}

float OrvanInterface::getControlMax(Type type, int controlId, int parameter)
{
    return plugin->getControlMax(type, controlId, parameter);
}

bool OrvanInterface::isLearningControl()
{
    return plugin->isLearningControl();
}

void OrvanInterface::startLearningControl(int parameter)
{
    if (ControlMapClient* client = plugin->controlMapClient()) {
        // Set before learning is switched on, so learning never starts with the previous parameter
        // still in place.
        client->setLearntParameter(parameter);
        client->setLearning(true);
    }
}

// Ends whatever learning is running, whichever parameter is passed. The learnt parameter stays
// set, so the Min and Max sliders can still read its range.
void OrvanInterface::stopLearningControl(int)
{
    if (ControlMapClient* client = plugin->controlMapClient())
        client->setLearning(false);
}

// ---- The MIDI assignment window ---------------------------------------------------

OrvanInterface::LearnWindowOpener OrvanInterface::setLearnWindowOpener(LearnWindowOpener opener)
{
    // Handed back so that a caller who swaps the opener for a while can put the old one back.
    const LearnWindowOpener replaced = learnWindowOpener;
    learnWindowOpener = opener;
    return replaced;
}

void OrvanInterface::openLearnWindow(AAssignableComponent* widget, int parameter)
{
    // Comes first and runs even when no opener is set, so the old window goes in either case and
    // its pointer is not overwritten while still owned.
    closeLearnWindow();
    if (learnWindowOpener != nullptr)
        learnWindow = learnWindowOpener(*this, widget, parameter, kIdLearnMin, kIdLearnMax);
}

void OrvanInterface::closeLearnWindow()
{
    // Ownership moves to a local and the member is cleared before close() runs: a nested call made
    // during close() finds null and can't delete the window a second time. The local deletes it on
    // return.
    std::unique_ptr<ILearnWindow> window(learnWindow);
    learnWindow = nullptr;
    if (window != nullptr)
        window->close();
}

// ---- Host -------------------------------------------------------------------------

int OrvanInterface::getKnobMode()
{
    // These hosts override the host's own knob setting, which is asked for in the other cases.
    if (plugin->isRunningDXI() || plugin->isRunningRTAS() || plugin->isRunningMAS() || plugin->isRunningLogic() ||
        plugin->isRunningAudioUnit())
        return kLinearMode;
    return AEffGUIEditor::hostKnobMode();
}

bool OrvanInterface::controlPopupOnMouseOver()
{
    // The click preference rules both pop-ups: at 0.5 or above neither shows. With click at 0 and
    // over at 1, the pop-up shows on a click but not on mouse-over.
    return plugin->getParameter(kIdPopupClic) < 0.5f && plugin->getParameter(kIdPopupOver) < 0.5f;
}

bool OrvanInterface::controlPopupOnMouseClic()
{
    return plugin->getParameter(kIdPopupClic) < 0.5f;
}

bool OrvanInterface::isHostOwnStandalone() const
{
    // A plug-in object that is not an AudioEffect gives null here and counts as not standalone.
    const auto* effect = dynamic_cast<const AudioEffect*>(plugin);
    return effect != nullptr && effect->hostIsOwnStandalone;
}

ISoundMapSupport* OrvanInterface::getSoundMapSupport() const
{
    // A cast across to another interface of the same object: the result is borrowed and must not
    // be deleted.
    return dynamic_cast<ISoundMapSupport*>(plugin);
}

// ---- Preset library -------------------------------------------------------------

void OrvanInterface::markClean()
{
    // presetClean() copies the sound as it is at this moment, so callers must have finished their
    // change first; called earlier, it would keep the old sound as the reference.
    if (orvanGui != nullptr)
        orvanGui->presetClean();
}

long OrvanInterface::WriteModularParameter()
{
    const long code = plugin->WriteModularParameter();
    // 0 means success; with another code the mark and the remembered clean sound stay as they
    // were.
    if (code == 0)
        markClean();
    return code;
}

// A failed write keeps the mark: the sound on disk is not the edited one.
void OrvanInterface::save()
{
    WriteModularParameter();
}

void OrvanInterface::SetIndicePreset(long bank, long subBank, long preset)
{
    plugin->SetIndicePreset(bank, subBank, preset);
    // After the selection, so that the reference is read from the newly selected preset.
    markClean();
}

void OrvanInterface::deletePreset(long bank, long subBank, long preset)
{
    // A count below 2 means this is the last preset of its sub-bank, which must stay; nothing is
    // deleted and the mark is left alone.
    if (!plugin->IsBankWritable(bank) || plugin->GetNbrInstrument(bank, subBank) < 2)
        return;
    plugin->SupprimeRepertoireInstrument(bank, subBank, preset);
    markClean();
}

void OrvanInterface::deleteSubbank(long bank, long subBank)
{
    if (!plugin->IsBankWritable(bank) || plugin->GetNbrBanque(bank) < 2)
        return;
    plugin->SupprimeRepertoireBanque(bank, subBank);
    markClean();
}

void OrvanInterface::deleteBank(long bank)
{
    if (!plugin->IsBankWritable(bank))
        return;
    int writable = 0;
    const long banks = plugin->GetNbrFichiers();
    // Counts writable banks and stops at two, which is enough to know that another remains. One
    // writable bank among five read-only ones is therefore refused.
    for (long b = 0; b < banks && writable < 2; ++b)
        if (plugin->IsBankWritable(b))
            ++writable;
    if (writable < 2)
        return;
    plugin->SupprimeRepertoireFichier(bank);
    markClean();
}

// The edited sound goes into a new preset: the position is selected without
// loading it, then the creation writes the programme there.
void OrvanInterface::createPreset(long bank, long subBank)
{
    // The plug-in is called directly: this class's own SetIndicePreset() would mark the edited
    // sound clean before it has been stored. The 1 and the 0 have to stay paired around the
    // selection.
    plugin->CopieEnCours(1);
    plugin->SetIndicePreset(bank, subBank, 0);
    plugin->CopieEnCours(0);
    if (plugin->NewInstrument() == 0)
        markClean();
}

void OrvanInterface::createSubBank(long bank)
{
    plugin->CopieEnCours(1);
    plugin->SetIndicePreset(bank, 0, 0);
    plugin->CopieEnCours(0);
    // A failed creation keeps the mark, since the edited sound was not stored.
    if (plugin->NewBanque() == 0)
        markClean();
}

void OrvanInterface::createBank()
{
    // No position is selected first, as a new bank lies inside no other item.
    if (plugin->NewFichier() == 0)
        markClean();
}

// An index equal to its level's count means a new item there. Only the final
// write decides the mark.
void OrvanInterface::saveAs(long bank, long subBank, long preset)
{
    // Levels are tested from the outside in, because the inner counts make sense only for a bank
    // and sub-bank that exist. With 3 banks, bank 3 creates a new one and the other two indexes
    // are ignored.
    if (bank >= plugin->GetNbrFichiers()) {
        plugin->NewFichier();
    } else if (subBank >= plugin->GetNbrBanque(bank)) {
        plugin->CopieEnCours(1);
        plugin->SetIndicePreset(bank, 0, 0);
        plugin->CopieEnCours(0);
        plugin->NewBanque();
    } else if (preset < plugin->GetNbrInstrument(bank, subBank)) {
        // The preset exists: it is selected with the edited sound kept, and the write at the end
        // replaces its contents.
        plugin->CopieEnCours(1);
        plugin->SetIndicePreset(bank, subBank, preset);
        plugin->CopieEnCours(0);
    } else {
        plugin->CopieEnCours(1);
        plugin->SetIndicePreset(bank, subBank, 0);
        plugin->CopieEnCours(0);
        plugin->NewInstrument();
    }
    // Goes through this class's method rather than the plug-in's, so the clean mark is set here
    // and only when the write answers 0.
    WriteModularParameter();
}

void OrvanInterface::incrementPreset()
{
    const long index = plugin->GetIndiceInstrument();
    // Stops at the end without wrapping: with 10 presets, index 8 moves to 9 and index 9 stays.
    if (index + 1 >= plugin->GetNbrInstrumentCourant())
        return;
    plugin->SetIndiceInstrument(index + 1);
    markClean();
}

void OrvanInterface::decrementPreset()
{
    const long index = plugin->GetIndiceInstrument();
    // Stops at the first preset; a negative index is left alone as well.
    if (index <= 0)
        return;
    plugin->SetIndiceInstrument(index - 1);
    markClean();
}

void OrvanInterface::importBank()
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(plugin->getPluginSpecific()));
    if (file == nullptr)
        return;
    // Any answer other than 0 ends the import with the current sound and its mark untouched; the
    // unique_ptr frees the file object on each way out.
    if (file->OpenWithFileDialog(plugin, nullptr, nullptr, nullptr) != 0)
        return;
    if (plugin->ImportBank(file.get()) == 0)
        markClean();
}

// The shared part of the three exports, which differ in the proposed name and in the plug-in
// method passed as write.
void OrvanInterface::exportWith(const char* proposedName, long (IOrvanaOperations::*write)(CCPFileIO*))
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(plugin->getPluginSpecific()));
    if (file == nullptr)
        return;
    const PluginSpecific* specific = plugin->getPluginSpecific();
    // Points into the string held by specific, so it is valid only while that string is unchanged;
    // the default serves when there is no such object or its extension is empty.
    const char* extension = specific != nullptr && !specific->presetExtension.empty()
                                ? specific->presetExtension.c_str()
                                : kOrvanaPresetExtension;
    if (file->NewWithFileDialog(proposedName, extension, nullptr) == 0)
        (plugin->*write)(file.get());
    // Runs also when the dialog did not answer 0 and nothing was written.
    file->Close();
}

void OrvanInterface::exportBank()
{
    char name[kExportNameSize] = {};
    plugin->GetNomFichier(name, plugin->GetIndiceFichier());
    // Together with the zero fill this ends the name within the buffer, leaving at most 255
    // characters for the dialog.
    name[kExportNameSize - 1] = 0;
    exportWith(name, &IOrvanaOperations::ExportBank);
}

void OrvanInterface::exportSubbank()
{
    char name[kExportNameSize] = {};
    plugin->GetNomBanque(name, plugin->GetIndiceBanque(), -1);
    name[kExportNameSize - 1] = 0;
    exportWith(name, &IOrvanaOperations::ExportSubbank);
}

// Like the other exports this leaves the modified mark alone: exportWith() never calls
// markClean(), as a copy written elsewhere does not store the edited preset in the library.
void OrvanInterface::exportPreset()
{
    char name[kExportNameSize] = {};
    plugin->GetNomInstrument(name, plugin->GetIndiceInstrument(), -1, -1);
    name[kExportNameSize - 1] = 0;
    exportWith(name, &IOrvanaOperations::ExportPreset);
}
