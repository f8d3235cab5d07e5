// The plug-in's side of the browser contract: weights and morphing rules of
// the parameters, programme copies in and out of the live instrument, the
// preset walk and the names and categories the map shows.

#include "core/Orvana.h"

#include "core/IOrvanaEdit.h"
#include "core/ParamIds.h"
#include "common/PluginSpecific.h"
#include "presets/CCPFileIO.h"

#include <memory>

namespace {

// Voice slot 1: ids k and kHostChannel2 + k share the weight of k.
constexpr float kChannelWeights[kHostChannel2] = {9,  3,  16, 16, 18, 18, 18, 18, 12,   16,   10, 10,
                                                  15, 15, 15, 12, 12, 8,  8,  4,  4.5f, 4.5f, 3,  3};
// Voice slot 1's internal ids, by position.
constexpr float kInternalWeights[kSlotInternalParams] = {16, 16, 16, 16, 8, 8, 6, 3, 3, 3, 16, 16,
                                                         16, 16, 8,  8,  6, 3, 3, 3, 8, 8, 8,  8};

// Host-visible globals by ranges of ids: each row's weight up to its last id.
struct WeightRange {
    int lastId;
    float weight;
};
constexpr WeightRange kGlobalWeights[] = {
    {kIdVibToVca, 1.5f},        // sub-oscillator
    {kIdRingModulation, 1.0f},  // ring modulator
    {kIdPortamentoTime, 1.5f},  // filters, aftertouch, keyboard scaling, level, portamento
    {kIdDelayWet, 2.0f},        // chorus and delay
    {kIdPartLevel + 7, 1.0f},   // pan and level per part
    {kLastHostId, 1.5f},        // detune per part, pitch bend, wheel, expression
};

float globalWeight(int id)
{
    for (const WeightRange& range : kGlobalWeights)
        if (id <= range.lastId)
            return range.weight;
    return 0.0f;
}

constexpr int kNameBuffer = 256;

}  // namespace

float Orvana::getParameterWeight(int id) const
{
    if (id >= 0 && id < 2 * kHostChannel2)
        return kChannelWeights[id % kHostChannel2];
    switch (id) {
    case kHostDetune:
    case kHostAccord1:
    case kHostAccord2:
        return 16.0f;
    case kHostMix:
        return 8.0f;
    default:
        break;
    }
    if (id >= kFirstGlobalHostId && id <= kLastHostId)
        return globalWeight(id);
    if (id >= kFirstSlotInternalId && id < kFirstSlotInternalId + kSlotInternalParams)
        return kInternalWeights[id - kFirstSlotInternalId];
    return 0.0f;
}

int Orvana::getMorphingMethod(int id) const
{
    const int position = id % kSlotHostParams;
    return id >= 0 && id < kFirstGlobalHostId && (position == kHostAccord1 || position == kHostAccord2) ? 1 : 0;
}

ParamProgramme Orvana::getDefaultChunk() const
{
    ParamProgramme programme{};
    programme.controlMapId = 0;
    programme.setToDefaultV1();
    programme.masterTune = 0.5f;
    for (float& tune : programme.partTune)
        tune = 0.0f;
    programme.ringModOn = 0.0f;
    programme.popupOver = 1.0f;
    programme.popupClic = 0.25f;
    return programme;
}

ParamProgramme Orvana::getCurrentChunk() const
{
    ParamProgramme copy{};
    if (const ParamProgramme* live = const_cast<Orvana*>(this)->getCurrentProgramme())
        loadProgramme(*live, copy);
    return copy;
}

void Orvana::setChunk(const ParamProgramme* programme)
{
    ParamProgramme* live = getCurrentProgramme();
    if (programme == nullptr || live == nullptr)
        return;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (!lockRecord(lock))
            return;
        storeProgramme(*live, *programme);
        markProgrammeReplaced();
    }
    // As a restored host chunk: a program change that named the selected
    // preset leaves a load request behind, which would put that preset in
    // place of the programme given here.
    reapplyProgramme(false, true);
}

void Orvana::normalizeChunk(ParamProgramme* programme)
{
    if (programme != nullptr)
        programme->normalizeV1();
}

void Orvana::getMatrixCellVector(std::vector<float>&, const ParamProgramme*) const
{
}

void Orvana::programChanged()
{
    if (IOrvanaEdit* edit = getEditorInterface())
        edit->programChanged();
}

void Orvana::closeSoundMap()
{
    if (IOrvanaEdit* edit = getEditorInterface())
        edit->closeSoundMap();
}

float Orvana::getParameterValue(int id, const ParamProgramme* programme) const
{
    return const_cast<Orvana*>(this)->getParameterEx(id, programme);
}

void Orvana::setParameterValue(int id, ParamProgramme* programme, float value)
{
    setParameterEx(id, value, programme);
}

int Orvana::getNextPresetID(int id) const
{
    if (id < 0)
        return GetId(0, 0, 0);
    auto* self = const_cast<Orvana*>(this);
    int file = 0, bank = 0, preset = 0;
    decodeID(file, bank, preset, id);
    if (preset + 1 < self->GetNbrInstrument(file, bank))
        return GetId(file, bank, preset + 1);
    if (bank + 1 < self->GetNbrBanque(file))
        return GetId(file, bank + 1, 0);
    // The last bank is "All", which lists every preset again.
    if (file + 1 >= self->GetNbrFichiers() - 1)
        return -1;
    return GetId(file + 1, 0, 0);
}

void Orvana::loadPreset(int id)
{
    int file = 0, bank = 0, preset = 0;
    decodeID(file, bank, preset, id);
    SetIndicePreset(file, bank, preset);
}

int Orvana::getSelectedPresetID()
{
    const long file = GetIndiceFichier(), bank = GetIndiceBanque(), preset = GetIndiceInstrument();
    if (file < 0 || bank < 0 || preset < 0 || file > 998 || bank > 998 || preset > 998)
        return -1;
    int id = -1;
    encodeID(static_cast<int>(file), static_cast<int>(bank), static_cast<int>(preset), id);
    return id;
}

bool Orvana::presetLevelsExist(int id, int levels, int& file, int& bank, int& preset)
{
    if (id <= 0)
        return false;
    decodeID(file, bank, preset, id);
    if (file < 0 || file >= GetNbrFichiers())
        return false;
    if (levels >= 2 && (bank < 0 || bank >= GetNbrBanque(file)))
        return false;
    return levels < 3 || (preset >= 0 && preset < GetNbrInstrument(file, bank));
}

std::string Orvana::getPresetName(int id)
{
    int file = 0, bank = 0, preset = 0;
    if (!presetLevelsExist(id, 3, file, bank, preset))
        return {};
    char name[kNameBuffer] = {};
    GetNomInstrument(name, preset, file, bank);
    return name;
}

std::string Orvana::getPresetAuthor(int id)
{
    int file = 0, bank = 0, preset = 0;
    if (!presetLevelsExist(id, 1, file, bank, preset))
        return {};
    char name[kNameBuffer] = {};
    GetNomFichier(name, file);
    return name;
}

int Orvana::getPresetInstrument(int id)
{
    int file = 0, bank = 0, preset = 0;
    if (!presetLevelsExist(id, 2, file, bank, preset))
        return 0;
    char name[kNameBuffer] = {};
    GetNomBanque(name, bank, file);
    return categoryOfSubBank(name);
}

std::string Orvana::getDefPresetCacheFName() const
{
    return mPluginSpecific->saveFolder + mPluginSpecific->separator + CCPFileIO::PRESETMAPCACHE;
}

std::string Orvana::getDefMapImageFName(bool absolute) const
{
    std::string name = mPluginSpecific->saveFolder + mPluginSpecific->separator + CCPFileIO::PRESETMAPIMAGE;
    if (!absolute)
        return name;
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(mPluginSpecific));
    std::string root;
    if (file != nullptr)
        file->GetSavePath(root);
    return root + mPluginSpecific->separator + name;
}
