#pragma once
// The editor's InstrumentInterface: the one door of every widget, panel and
// window of the editor to the plug-in.
//
// The voice, modulation and keyboard panels show one voice slot with template
// ids (0..61 and 1000..1043); this adapter maps them onto the voice slots being
// edited: reads come from the first edited slot, writes go to every edited
// slot. It also forwards the preset library's operations and keeps the
// toolbar's modified-preset mark in step, and forwards MIDI learn, host tests,
// the host's knob mode and the value pop-up preferences.

#include "core/IOrvanaOperations.h"
#include "core/ParamIds.h"
#include "widgets/InstrumentInterface.h"

class ISoundMapSupport;
class OrvanGuiInterface;

// The MIDI assignment window as this adapter keeps it: the adapter owns it.
class ILearnWindow {
public:
    // Hides the window if it is shown; ends nothing.
    virtual ~ILearnWindow() = default;
    // Hides the window and ends the learning of its parameter; the adapter
    // deletes it right after. A window closed by its own close box is kept
    // (hidden) until then.
    virtual void close() = 0;
};

class OrvanInterface : public InstrumentInterface {
public:
    static constexpr int kVoiceSlots = 8;
    static constexpr int kExportNameSize = 256;

    explicit OrvanInterface(IOrvanaOperations* plugin);
    // Deletes the kept learn window without closing it.
    ~OrvanInterface() override;

    // The editor's GUI interface (the one a link through setGuiInterface gave).
    OrvanGuiInterface* getOrvanGuiInterface() const { return orvanGui; }
    void setGuiInterface(GuiInterface* gui) override;

    // ---- Values through the edited voice slots ---------------------------------
    void setParameter(int id, float value) override;
    float getParameter(int id) override;
    // The first edited slot's value, and whether another edited slot differs;
    // -1.0 and false outside the template ids or with no slot edited.
    void getMultiParameter(int id, float& value, bool& multi) override;
    const char* ParamName(long id) override;
    const char* ParamToValue(long id) override;
    bool isMidiControlable(int id) override;
    void startMidiLearn(int id) override;
    bool isParameterAutomatable(int id) override { return id < kNumHostParams; }
    void beginParameterAutomated(int id) override;
    void endParameterAutomated(int id) override;
    int getMidiControl(int id);
    void setMidiControl(int id, int control);

    // ---- MIDI control ---------------------------------------------------------
    void assignControl(Type type, int controlId, int parameter) override;
    void clearControl(int parameter) override;
    Type getControlType(int parameter) override;
    int getControlId(int parameter) override;
    void setControlMin(float value) override;
    void setControlMax(float value) override;
    float getControlMin(Type type, int controlId, int parameter) override;
    float getControlMax(Type type, int controlId, int parameter) override;
    bool isLearningControl() override;
    void startLearningControl(int parameter) override;
    void stopLearningControl(int parameter) override;
    ControlMapClient* getControlMapClient() { return plugin->controlMapClient(); }

    // ---- The MIDI assignment window ---------------------------------------------
    // Opens the window over a widget pressed in learn mode, closing (and
    // deleting) the one this adapter opened before.
    void openLearnWindow(AAssignableComponent* widget, int parameter) override;
    void openLearnWindow(APanel* panel, CPoint where, int parameter) override {}
    // Closes and deletes the kept window. Never called from inside that
    // window's own event handling.
    void closeLearnWindow() override;
    ILearnWindow* getLearnWindow() const { return learnWindow; }
    // Makes the window for openLearnWindow (with the ids of its Min and Max
    // sliders); by default the MIDI assignment window, null: none opens.
    // Answers the opener it replaces.
    using LearnWindowOpener = ILearnWindow* (*)(OrvanInterface& adapter, AAssignableComponent* widget, int parameter,
                                                int minId, int maxId);
    static LearnWindowOpener setLearnWindowOpener(LearnWindowOpener opener);

    // ---- Host --------------------------------------------------------------------
    // 2 (linear) under hosts that drag knobs their own way, else the host's mode.
    int getKnobMode() override;
    bool controlPopupOnMouseOver() override;
    bool controlPopupOnMouseClic() override;
    bool isRunningDXI() { return plugin->isRunningDXI(); }
    bool isRunningFL4() { return plugin->isRunningFL4(); }
    bool hasPartOutputs() const { return plugin->hasPartOutputs(); }
    // Whether the plug-in runs in the maker's own standalone host.
    bool isHostOwnStandalone() const;
    // The plug-in's side of the browser contract, for the sound-map window;
    // null when the plug-in offers none.
    ISoundMapSupport* getSoundMapSupport() const;
    void sendNoteOn(int note, int velocity) { plugin->TraitEvenement(note, velocity, -1); }
    void sendNoteOff(int note) { plugin->TraitEvenement(note, 0, -1); }
    using InstrumentInterface::sendNoteOff;
    using InstrumentInterface::sendNoteOn;

    // ---- Preset library ---------------------------------------------------------
    // The clean mark follows only a write that answered 0.
    long WriteModularParameter();
    void save();
    void saveAs(long bank, long subBank, long preset);
    void SetIndicePreset(long bank, long subBank, long preset);
    // Refused without a message: read-only banks, the last preset, sub-bank or
    // writable bank.
    void deletePreset(long bank, long subBank, long preset);
    void deleteSubbank(long bank, long subBank);
    void deleteBank(long bank);
    void createPreset(long bank, long subBank);
    void createSubBank(long bank);
    void createBank();
    void incrementPreset();
    void decrementPreset();
    void importBank();
    void exportBank();
    void exportSubbank();
    void exportPreset();

    bool IsBankWritable(long bank) { return plugin->IsBankWritable(bank); }
    long GetNbrInstrument(long bank, long subBank) { return plugin->GetNbrInstrument(bank, subBank); }
    long GetNbrBanque(long bank) { return plugin->GetNbrBanque(bank); }
    long GetNbrFichier() { return plugin->GetNbrFichiers(); }
    long GetNbrInstrumentCourant() { return plugin->GetNbrInstrumentCourant(); }
    long GetNbrBanqueCourante() { return plugin->GetNbrBanqueCourante(); }
    long GetNbrFichierCourant() { return plugin->GetNbrFichierCourant(); }
    long GetIndiceFichier() { return plugin->GetIndiceFichier(); }
    long GetIndiceBanque() { return plugin->GetIndiceBanque(); }
    long GetIndiceInstrument() { return plugin->GetIndiceInstrument(); }
    void GetNomFichier(char* name, long bank) { plugin->GetNomFichier(name, bank); }
    void GetNomBanque(char* name, long subBank, long bank) { plugin->GetNomBanque(name, subBank, bank); }
    void GetNomInstrument(char* name, long preset, long bank, long subBank)
    {
        plugin->GetNomInstrument(name, preset, bank, subBank);
    }
    void GetNouveauxNoms(char* bank, char* subBank, char* preset) { plugin->GetNouveauxNoms(bank, subBank, preset); }
    void SetNouveauxNoms(const char* bank, const char* subBank, const char* preset)
    {
        plugin->SetNouveauxNoms(bank, subBank, preset);
    }
    bool bankNameExists(const char* name) { return plugin->bankNameExists(name); }
    bool subbankNameExists(const char* name, long bank) { return plugin->subbankNameExists(name, bank); }
    bool presetNameExists(const char* name, long bank, long subBank)
    {
        return plugin->presetNameExists(name, bank, subBank);
    }
    void AddPresetTreeListener(PresetTreeListener* listener) { plugin->AddPresetTreeListener(listener); }
    void RemovePresetTreeListener(PresetTreeListener* listener) { plugin->RemovePresetTreeListener(listener); }
    long ReadModularParameter() { return plugin->ReadModularParameter(); }
    long WriteModularControlMidi() { return plugin->WriteModularControlMidi(); }
    void SupprimeRepertoireInstrument(long bank, long subBank, long preset)
    {
        plugin->SupprimeRepertoireInstrument(bank, subBank, preset);
    }
    void SupprimeRepertoireBanque(long bank, long subBank) { plugin->SupprimeRepertoireBanque(bank, subBank); }
    void SupprimeRepertoireFichier(long bank) { plugin->SupprimeRepertoireFichier(bank); }
    long NewInstrument() { return plugin->NewInstrument(); }
    long NewBanque() { return plugin->NewBanque(); }
    long NewFichier() { return plugin->NewFichier(); }
    long SetIndiceInstrument(long preset) { return plugin->SetIndiceInstrument(preset); }
    long SetIndiceBanque(long subBank) { return plugin->SetIndiceBanque(subBank); }
    long SetIndiceFichier(long bank) { return plugin->SetIndiceFichier(bank); }

    // ---- Voice slots, lamps ------------------------------------------------------
    void SetPreselection(long channel, long type, long slot) { plugin->SetPreselection(channel, type, slot); }
    long getMidiActive() { return plugin->GetEtatMidi(); }
    long getEtatNote(long part) { return plugin->GetEtatNote(part); }
    bool PatchPresent(long slot) { return plugin->PatchPresent(slot); }
    bool IsPasteSemAvailable() { return plugin->IsPasteSemAvailable() != 0; }
    void PasteSem(long slot) { plugin->PasteSem(slot); }
    void CopySem(long slot) { plugin->CopySem(slot); }
    long NewSinglePatch(long part) { return plugin->NewSinglePatch(part); }
    void TransformIndexMultiToIndexVoix(long id, long* index, long* slot, long* section, long* base)
    {
        plugin->TransformIndexMultiToIndexVoix(id, index, slot, section, base);
    }
    void getViewPosition(long& x, long& y) { plugin->getViewPosition(x, y); }
    bool isVoiceEditing(int slot) const;
    void setVoiceEdit(int slot, bool on);

private:
    // The real id of a template id in voice slot v; -1 for other ids.
    static int slotId(int id, int slot);
    static bool isTemplateId(int id) { return slotId(id, 0) >= 0; }
    // The lowest edited slot, or -1.
    int firstEditedSlot() const;
    void markClean();
    // Runs an export: the name proposed, the dialog, the write, the close.
    void exportWith(const char* proposedName, long (IOrvanaOperations::*write)(CCPFileIO*));

    IOrvanaOperations* plugin;
    OrvanGuiInterface* orvanGui = nullptr;
    ILearnWindow* learnWindow = nullptr;
    static LearnWindowOpener learnWindowOpener;
};
