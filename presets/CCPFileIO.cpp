/*
 * Defines the file and folder names that preset paths are built from, and decides which file
 * object GetFileIO hands out: the installed factory's if there is one, otherwise a CJuceFileIO.
 */
#include "presets/CCPFileIO.h"

#include "presets/CJuceFileIO.h"

#include <utility>

const char* const CCPFileIO::FICHIER_STRING = "P";
const char* const CCPFileIO::BANQUE_STRING = "B";
const char* const CCPFileIO::INSTRUMENT_STRING = "I";
const char* const CCPFileIO::PRESET_NAME = "NomPreset";
const char* const CCPFileIO::BANQUE_NAME = "NomBanque";
const char* const CCPFileIO::INSTRUMENT_NAME = "NomInstrument";
const char* const CCPFileIO::PARAMETERS_NAME = "Parametres";
const char* const CCPFileIO::SINGLE_NAME = "Patch";
const char* const CCPFileIO::DEFAULT_NAME = "Default";
const char* const CCPFileIO::MIDICONTROL = "controlMidi";
const char* const CCPFileIO::PRESETMAPCACHE = "presetCache.dat";
const char* const CCPFileIO::PRESETMAPIMAGE = "mapBackground.png";

namespace {

// Built on the first call, so it is ready even for a caller that runs during static
// initialisation.
CCPFileIO::Factory& factory()
{
    static CCPFileIO::Factory instance;
    return instance;
}

}  // namespace

CCPFileIO* CCPFileIO::GetFileIO(PluginSpecific* pluginSpecific)
{
    if (factory())
        return factory()(pluginSpecific);
    return new CJuceFileIO(pluginSpecific);
}

// An empty function fails the test in GetFileIO, which brings CJuceFileIO back.
void CCPFileIO::SetFactory(Factory replacement)
{
    factory() = std::move(replacement);
}
