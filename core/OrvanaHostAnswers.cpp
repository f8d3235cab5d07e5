#include "core/Orvana.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/ParamIds.h"
#include "core/ParamNames.h"
#include "core/ParamValueText.h"

// What an instance answers to the host's and the editor's questions. Every
// text handed out is cut to the size its receiver documents.

namespace {

// Copies at most maxLength characters of a field that may lack its zero.
void copyBounded(char* dst, const char* src, std::size_t fieldSize, std::size_t maxLength)
{
    std::size_t length = 0;
    while (length < fieldSize && length < maxLength && src[length] != 0)
        ++length;
    std::memcpy(dst, src, length);
    dst[length] = 0;
}

}  // namespace

// ---- Programme names --------------------------------------------------------

void Orvana::setProgramName(char* name)
{
    std::unique_lock<std::recursive_mutex> lock;
    ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr || name == nullptr || !lockRecord(lock))
        return;
    ParamProgramme staged;
    loadProgramme(*programme, staged);
    std::memset(staged.programmeName, 0, sizeof(staged.programmeName));
    copyBounded(staged.programmeName, name, sizeof(staged.programmeName) - 1, sizeof(staged.programmeName) - 1);
    // The words that hold the name (the first shares two bytes with the path name).
    constexpr int kFirstNameWord = offsetof(ParamProgramme, programmeName) / 4;
    constexpr int kLastNameWord = (offsetof(ParamProgramme, programmeName) + kProgrammeNameBytes - 1) / 4;
    storeProgramme(*programme, staged, kFirstNameWord, kLastNameWord);
}

void Orvana::getProgramName(char* name)
{
    if (name == nullptr)
        return;
    const ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr) {
        name[0] = 0;
        return;
    }
    ParamProgramme snapshot;
    loadProgramme(*programme, snapshot);
    // The field comes from chunks and preset files: it may lack its zero.
    copyBounded(name, snapshot.programmeName, sizeof(snapshot.programmeName), kVstMaxProgNameLen - 1);
}

bool Orvana::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text)
{
    if (index != 0 || text == nullptr)
        return false;
    getProgramName(text);
    return true;
}

// ---- Parameters as the host shows them ----------------------------------------

void Orvana::getParameterLabel(VstInt32 /*index*/, char* label)
{
    if (label != nullptr)
        vst_strncpy(label, " ", kVstMaxParamStrLen - 1);
}

// Value texts belong to the editor (ParamToValue); hosts get none.
void Orvana::getParameterDisplay(VstInt32 /*index*/, char* text)
{
    if (text != nullptr)
        text[0] = 0;
}

void Orvana::getParameterName(VstInt32 index, char* text)
{
    if (text != nullptr)
        writeParameterHostName(index, text, kVstMaxParamStrLen);
}

float Orvana::getVu()
{
    return 0.5f;
}

// ---- Outputs ------------------------------------------------------------------

bool Orvana::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (properties == nullptr)
        return false;
    if (!mPartOutputs) {
        if (index >= mMasterOutputs)
            return false;
        vst_strncpy(properties->label, "ORVN-V2", kVstMaxLabelLen - 1);
        properties->flags = kVstPinIsActive | kVstPinIsStereo;
        return true;
    }
    if (index >= kMaxOutputs)
        return false;
    if (index <= 1) {
        vst_strncpy(properties->label, "ORVANA Master", kVstMaxLabelLen - 1);
        properties->flags = kVstPinIsActive | kVstPinIsStereo;
    } else {
        // Outputs 2..9 are the parts' own, numbered 1 to 8.
        std::snprintf(properties->label, kVstMaxLabelLen, "OV V%1d", static_cast<int>(index - 1));
        properties->flags = kVstPinIsActive;
    }
    return true;
}

// ---- MIDI programs: none are named --------------------------------------------

VstInt32 Orvana::getMidiProgramName(VstInt32, MidiProgramName*)
{
    return -1;
}

VstInt32 Orvana::getCurrentMidiProgram(VstInt32, MidiProgramName*)
{
    return -1;
}

VstInt32 Orvana::getMidiProgramCategory(VstInt32, MidiProgramCategory*)
{
    return 0;
}

bool Orvana::hasMidiProgramsChanged(VstInt32)
{
    return false;
}

bool Orvana::getMidiKeyName(VstInt32, MidiKeyName*)
{
    return false;
}

// ---- Edit gestures and window -------------------------------------------------

bool Orvana::beginEdit(VstInt32 index)
{
    return isParameterAutomated(index) ? AudioEffectX::beginEdit(index) : true;
}

bool Orvana::endEdit(VstInt32 index)
{
    return isParameterAutomated(index) ? AudioEffectX::endEdit(index) : true;
}

bool Orvana::sizeWindow(VstInt32 width, VstInt32 height)
{
    return AudioEffectX::sizeWindow(width, height);
}

bool Orvana::getHostVendorString(char* text)
{
    return AudioEffectX::getHostVendorString(text);
}

// ---- The editor's interface -------------------------------------------------------

void Orvana::setIntParameter(int, int)
{
}

int Orvana::getIntParameter(int)
{
    return 0;
}

const char* Orvana::ParamToValue(int id)
{
    mTextBuffer[0] = 0;
    if (const ParamProgramme* programme = getCurrentProgramme()) {
        ParamProgramme snapshot;
        loadProgramme(*programme, snapshot);
        writeParameterValueText(snapshot, id, mTextBuffer, sizeof(mTextBuffer));
    }
    return mTextBuffer;
}

const char* Orvana::ParamName(int id)
{
    mTextBuffer[0] = 0;
    writeParameterDisplayName(id, mTextBuffer, sizeof(mTextBuffer));
    return mTextBuffer;
}

// ---- Which host runs us ---------------------------------------------------------

namespace {

// Room beyond the documented 64 bytes, for hosts that write more.
constexpr std::size_t kHostStringSize = 128;

}  // namespace

bool Orvana::isRunningDXI()
{
    char vendor[kHostStringSize] = {};
    getHostVendorString(vendor);
    return std::strcmp(vendor, "FXpansion Audio") == 0;
}

bool Orvana::isRunningRTAS()
{
    char vendor[kHostStringSize] = {};
    getHostVendorString(vendor);
    return std::strcmp(vendor, "ProTools") == 0;
}

bool Orvana::isRunningMAS()
{
    char vendor[kHostStringSize] = {};
    getHostVendorString(vendor);
    return std::strcmp(vendor, "DigitalPerformer") == 0;
}

// Logic's wrapper may give no product string at all.
bool Orvana::isRunningLogic()
{
    char product[kHostStringSize] = {};
    getHostProductString(product);
    return product[0] == 0 || std::strncmp(product, "Logic", 5) == 0;
}

bool Orvana::isRunningAudioUnit()
{
    char vendor[kHostStringSize] = {};
    getHostVendorString(vendor);
    return std::strcmp(vendor, "MorvaneAudioUnit") == 0;
}

bool Orvana::isRunningFL4()
{
    return false;
}
