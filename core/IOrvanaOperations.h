#pragma once
#include <cstdint>

#include "controlmap/ControlMapEntry.h"
#include "common/VstInstInterface.h"

class CCPFileIO;
class ControlMapClient;
class PresetTreeListener;

// Everything the editor's instrument adapter asks of the plug-in besides the
// widgets' VstInstInterface: control mapping, host tests, voice slots and the
// preset library. Orvana implements it; the adapter holds nothing else of the
// plug-in, so its call orders can be checked against a recording double.
//
// The preset operations with bodies here are the ones the plug-in does not
// offer yet: until it overrides them they refuse (counts 0, no bank writable,
// selections and writes fail, names empty), so the editor changes nothing.
class IOrvanaOperations : public VstInstInterface {
public:
    // ---- Control mapping ------------------------------------------------------
    virtual int assignControl(Type type, int number, int id) = 0;
    virtual int clearControl(int id) = 0;
    virtual void setControlMin(float value) = 0;
    virtual void setControlMax(float value) = 0;
    virtual float getControlMin(Type type, int number, int id) = 0;
    virtual float getControlMax(Type type, int number, int id) = 0;
    virtual bool isLearningControl() = 0;
    virtual void setMidiControl(int id, int controller) = 0;
    virtual int getMidiControl(int id) = 0;
    // The instance's own client; null when there is none.
    virtual ControlMapClient* controlMapClient() = 0;

    // ---- Host tests, asked of the host at every call ------------------------------
    virtual bool isRunningDXI() = 0;
    virtual bool isRunningRTAS() = 0;
    virtual bool isRunningMAS() = 0;
    virtual bool isRunningLogic() = 0;
    virtual bool isRunningAudioUnit() = 0;
    virtual bool isRunningFL4() = 0;
    // The ten-output build.
    virtual bool hasPartOutputs() const = 0;

    // ---- Voice slots, lamps and the window position ------------------------------
    virtual void TransformIndexMultiToIndexVoix(long id, long* index, long* slot, long* section, long* base) = 0;
    virtual void SetPreselection(long channel, long type, long slot) = 0;
    virtual void CopySem(long slot) = 0;
    virtual void PasteSem(long slot) = 0;
    virtual int64_t IsPasteSemAvailable() const = 0;
    virtual long GetEtatMidi() = 0;
    virtual long GetEtatNote(long part) = 0;
    virtual void getViewPosition(long& x, long& y) = 0;
    // The new slot of the part, or -1 when all eight are in use.
    virtual long NewSinglePatch(long part) { return -1; }
    virtual bool PatchPresent(long slot) { return false; }

    // ---- Preset library: 0 for success, another value for failure -------------------
    virtual long ReadModularParameter() = 0;
    virtual long WriteModularParameter() = 0;
    // The tuning and the pop-up choices into the preferences store.
    virtual int WriteModularControlMidi() { return 0; }
    virtual long SetIndicePreset(long bank, long subBank, long preset) { return 1; }
    virtual long SetIndiceInstrument(long preset) { return 1; }
    virtual long SetIndiceBanque(long subBank) { return 1; }
    virtual long SetIndiceFichier(long bank) { return 1; }
    virtual void CopieEnCours(long flag) {}
    virtual long NewInstrument() { return 1; }
    virtual long NewBanque() { return 1; }
    virtual long NewFichier() { return 1; }
    virtual void SupprimeRepertoireInstrument(long bank, long subBank, long preset) {}
    virtual void SupprimeRepertoireBanque(long bank, long subBank) {}
    virtual void SupprimeRepertoireFichier(long bank) {}
    virtual long ImportBank(CCPFileIO* file) { return 1; }
    virtual long ExportBank(CCPFileIO* file) { return 1; }
    virtual long ExportSubbank(CCPFileIO* file) { return 1; }
    virtual long ExportPreset(CCPFileIO* file) { return 1; }

    virtual bool IsBankWritable(long bank) { return false; }
    virtual long GetNbrFichiers() { return 0; }
    virtual long GetNbrBanque(long bank) { return 0; }
    virtual long GetNbrInstrument(long bank, long subBank) { return 0; }
    virtual long GetNbrInstrumentCourant() { return 0; }
    virtual long GetNbrBanqueCourante() { return 0; }
    virtual long GetNbrFichierCourant() { return 0; }
    virtual long GetIndiceFichier() { return 0; }
    virtual long GetIndiceBanque() { return 0; }
    virtual long GetIndiceInstrument() { return 0; }
    // Names into the caller's buffer; a negative index is the current one.
    virtual void GetNomFichier(char* name, long bank) { name[0] = 0; }
    virtual void GetNomBanque(char* name, long subBank, long bank) { name[0] = 0; }
    virtual void GetNomInstrument(char* name, long preset, long bank, long subBank) { name[0] = 0; }
    // The names the next write stores under: 24 bytes each.
    virtual void GetNouveauxNoms(char* bank, char* subBank, char* preset) { bank[0] = subBank[0] = preset[0] = 0; }
    virtual void SetNouveauxNoms(const char* bank, const char* subBank, const char* preset) {}
    virtual bool bankNameExists(const char* name) { return false; }
    virtual bool subbankNameExists(const char* name, long bank) { return false; }
    virtual bool presetNameExists(const char* name, long bank, long subBank) { return false; }
    virtual void AddPresetTreeListener(PresetTreeListener* listener) {}
    virtual void RemovePresetTreeListener(PresetTreeListener* listener) {}
};
