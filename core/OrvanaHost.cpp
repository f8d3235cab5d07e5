/*
 * Answers the host's identity and capability queries with constants; only the effect and product
 * names depend on the instance, through its output layout.
 */
#include "core/Orvana.h"

#include <cstring>

VstInt32 Orvana::canDo(char* text)
{
    if (text == nullptr)
        return -1;
    // Whole-string, case-sensitive match; anything else gets -1, VST's definite no, not 0 for
    // "don't know".
    for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames"})
        if (std::strcmp(text, yes) == 0)
            return 1;
    return -1;
}

bool Orvana::getEffectName(char* name)
{
    // vst_strncpy writes its zero at the given index, hence the minus one.
    vst_strncpy(name, mPartOutputs ? "ORVANA2 (10 Voices)" : "ORVANA2", kVstMaxEffectNameLen - 1);
    return true;
}

bool Orvana::getProductString(char* text)
{
    vst_strncpy(text, mPartOutputs ? "ORVANA2 (10 Voices)" : "ORVANA2", kVstMaxProductStrLen - 1);
    return true;
}

bool Orvana::getVendorString(char* text)
{
    vst_strncpy(text, "Morvane", kVstMaxVendorStrLen - 1);
    return true;
}

VstInt32 Orvana::getVendorVersion()
{
    return 2500;
}
