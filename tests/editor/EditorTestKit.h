/*
 * Stands in for the plug-in behind IOrvanaOperations, so a test compares plain strings instead of
 * running an instance. A recording override appends one line to a shared list, its name followed
 * by its numeric arguments, then answers from a public field, from its argument or with a fixed
 * value. The library counts, host tests and voice states answer without leaving a line, and so do
 * CopySem, PasteSem and SetPreselection, so their use cannot be checked from the list. Calls made
 * during set-up land in the same list; clear it before the step under test.
 */
#pragma once
// A recording double of the plug-in as the instrument adapter sees it: every
// call in order with its arguments, answers set by the test.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/IOrvanaOperations.h"
#include "common/PluginSpecific.h"

namespace editor_test {

// Six significant digits without trailing zeros: 0.0 becomes "0", 0.75 stays "0.75" and 1000000
// becomes "1e+06". Expected strings must be written that way, and values that differ only past the
// sixth digit look alike.
inline std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", v);
    return text;
}

// A test can derive from it to replace one fixed answer, such as GetEtatNote, and keep the rest.
class RecordingOrvana : public IOrvanaOperations {
public:
    std::vector<std::string> calls;
    // Filled by the test alone: setParameter only records, so a value set through the double is
    // not read back by getParameter.
    std::map<int, float> values;  // getParameter answers; 0 otherwise
    long writeAnswer = 0;         // WriteModularParameter, NewInstrument, NewBanque, NewFichier
    // Shared by NewInstrument, NewBanque and NewFichier; to make one fail and another succeed,
    // change it between the calls.
    long createAnswer = 0;
    long importAnswer = 0;
    // The same counts hold whatever bank or sub-bank is asked, since the getters ignore their
    // arguments.
    long banks = 3, subBanks = 2, presets = 2, currentPresets = 2, currentPreset = 0;
    // Indexed by bank: 0 is read-only, 1 and 2 are writable. Raising banks past 3 adds read-only
    // banks unless this grows too.
    std::vector<bool> writable{false, true, true};
    std::string bankName = "My bank";
    PluginSpecific specific{"OrvanaV2", "ORVN"};

    void clear() { calls.clear(); }
    void log(const std::string& call) { calls.push_back(call); }
    // Arguments go through double, so they must be numeric. A call with a name alone takes the
    // plain overload above, which wins over an empty pack.
    template <typename... Args>
    void log(const std::string& name, Args... args)
    {
        // The comma fold runs left to right, keeping the call's argument order: SetIndicePreset(1,
        // 0, 2) is recorded as "SetIndicePreset 1 0 2".
        std::string line = name;
        ((line += " " + num(static_cast<double>(args))), ...);
        calls.push_back(line);
    }

    // ---- VstInstInterface
    void setParameter(VstInt32 id, float v) override { log("setParameter", id, v); }
    void setParameterAutomated(VstInt32 id, float v) override { log("setParameterAutomated", id, v); }
    float getParameter(VstInt32 id) override
    {
        log("getParameter", id);
        // find rather than the index operator, so that reading an unknown id does not add an entry
        // to values.
        auto found = values.find(id);
        return found == values.end() ? 0.0f : found->second;
    }
    void setIntParameter(int id, int v) override { log("setIntParameter", id, v); }
    int getIntParameter(int id) override { return 0; }
    void TraitEvenement(int note, int velocity, int channel) override
    {
        log("TraitEvenement", note, velocity, channel);
    }
    // Writes the buffer that ParamName writes too: the returned pointer holds this text only until
    // the next call to either, so copy it to compare two.
    const char* ParamToValue(int id) override
    {
        log("ParamToValue", id);
        std::snprintf(text, sizeof(text), "value %d", id);
        return text;
    }
    const char* ParamName(int id) override
    {
        log("ParamName", id);
        std::snprintf(text, sizeof(text), "name %d", id);
        return text;
    }
    void startMidiLearn(int id) override { log("startMidiLearn", id); }
    void stopMidiLearn() override { log("stopMidiLearn"); }
    int TestParametreMidi(int id) override
    {
        log("TestParametreMidi", id);
        return 1;
    }
    bool beginEdit(VstInt32 id) override
    {
        log("beginEdit", id);
        return true;
    }
    bool endEdit(VstInt32 id) override
    {
        log("endEdit", id);
        return true;
    }
    bool sizeWindow(VstInt32 w, VstInt32 h) override { return true; }
    bool getVendorString(char* t) override { return false; }
    bool getHostVendorString(char* t) override { return false; }
    PluginSpecific* getPluginSpecific() override { return &specific; }

    // ---- Control mapping, host tests, voice slots
    int assignControl(Type type, int number, int id) override { return 0; }
    int clearControl(int id) override { return 0; }
    void setControlMin(float v) override { log("setControlMin", v); }
    void setControlMax(float v) override { log("setControlMax", v); }
    float getControlMin(Type, int, int) override { return 0.0f; }
    float getControlMax(Type, int, int) override { return 1.0f; }
    bool isLearningControl() override { return false; }
    void setMidiControl(int id, int controller) override { log("setMidiControl", id, controller); }
    int getMidiControl(int id) override { return -1; }
    ControlMapClient* controlMapClient() override { return nullptr; }
    bool isRunningDXI() override { return false; }
    bool isRunningRTAS() override { return false; }
    bool isRunningMAS() override { return false; }
    bool isRunningLogic() override { return false; }
    bool isRunningAudioUnit() override { return false; }
    bool isRunningFL4() override { return false; }
    bool hasPartOutputs() const override { return false; }
    void TransformIndexMultiToIndexVoix(long, long*, long*, long*, long*) override {}
    void SetPreselection(long, long, long) override {}
    void CopySem(long) override {}
    void PasteSem(long) override {}
    int64_t IsPasteSemAvailable() const override { return 0; }
    long GetEtatMidi() override { return 0; }
    long GetEtatNote(long) override { return 0; }
    void getViewPosition(long& x, long& y) override { x = y = 0; }

    // ---- Preset library
    long ReadModularParameter() override { return 0; }
    long WriteModularParameter() override
    {
        log("WriteModularParameter");
        return writeAnswer;
    }
    long SetIndicePreset(long b, long s, long p) override
    {
        log("SetIndicePreset", b, s, p);
        return 0;
    }
    long SetIndiceInstrument(long p) override
    {
        log("SetIndiceInstrument", p);
        return 0;
    }
    void CopieEnCours(long flag) override { log("CopieEnCours", flag); }
    long NewInstrument() override
    {
        log("NewInstrument");
        return createAnswer;
    }
    long NewBanque() override
    {
        log("NewBanque");
        return createAnswer;
    }
    long NewFichier() override
    {
        log("NewFichier");
        return createAnswer;
    }
    void SupprimeRepertoireInstrument(long b, long s, long p) override { log("SupprimeRepertoireInstrument", b, s, p); }
    void SupprimeRepertoireBanque(long b, long s) override { log("SupprimeRepertoireBanque", b, s); }
    void SupprimeRepertoireFichier(long b) override { log("SupprimeRepertoireFichier", b); }
    long ImportBank(CCPFileIO* file) override
    {
        // The file is neither read nor recorded, here or in ExportBank, so the pointer a test
        // passes does not matter.
        log("ImportBank");
        return importAnswer;
    }
    long ExportBank(CCPFileIO* file) override
    {
        log("ExportBank");
        return 0;
    }
    bool IsBankWritable(long bank) override
    {
        // The range is tested before indexing: a negative bank, or one past the vector's end,
        // counts as read-only.
        return bank >= 0 && bank < static_cast<long>(writable.size()) && writable[static_cast<std::size_t>(bank)];
    }
    long GetNbrFichiers() override { return banks; }
    long GetNbrBanque(long) override { return subBanks; }
    long GetNbrInstrument(long, long) override { return presets; }
    long GetNbrInstrumentCourant() override { return currentPresets; }
    long GetIndiceFichier() override { return 1; }
    long GetIndiceInstrument() override { return currentPreset; }
    void GetNomFichier(char* name, long bank) override
    {
        log("GetNomFichier", bank);
        // Copies without a length check: name must have room for bankName and its terminator.
        std::strcpy(name, bankName.c_str());
    }

private:
    char text[64] = {};
};

}  // namespace editor_test
