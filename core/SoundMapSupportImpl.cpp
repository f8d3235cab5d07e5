/*
 * Packs preset positions into single ids, gives sub-bank names a category number, and turns a
 * programme into a weighted parameter vector. The vector and the automation query both depend on
 * the section list, which is searched linearly for the section holding an id.
 */
#include "core/SoundMapSupportImpl.h"

int GetId(int file, int bank, int preset)
{
    int id = 0;
    SoundMapSupportImpl::encodeID(file, bank, preset, id);
    return id;
}

SoundMapSupportImpl::SoundMapSupportImpl()
{
    fillInstMap(mInstMap);
}

void SoundMapSupportImpl::encodeID(int file, int bank, int preset, int& id)
{
    // Each part is stored plus one, so -1 becomes 0: file 2, bank 5, preset 7 gives 3006008. Bank
    // and preset must stay within -1..998 or they spill into the neighbouring field.
    id = (file + 1) * 1000000 + (bank + 1) * 1000 + (preset + 1);
}

void SoundMapSupportImpl::decodeID(int& file, int& bank, int& preset, int id)
{
    preset = id % 1000 - 1;
    bank = (id / 1000) % 1000 - 1;
    file = id / 1000000 - 1;
}

void SoundMapSupportImpl::fillInstMap(CategoryMap& map)
{
    static const std::pair<const char*, int> kCategories[] = {
        {"Arpeggio", 8},      {"Bass", 2},          {"Basses", 2},      {"Basses2", 2},
        {"Brass", 6},         {"Brasses", 6},       {"WoodWind", 6},    {"WoodWinds", 6},
        {"Effects", 4},       {"EFX", 4},           {"Tesh_Basses", 2}, {"Tesh_Keyboards", 11},
        {"Tesh_Leads", 3},    {"Horns", 6},         {"Zorvek", 9},      {"Guitar", 10},
        {"Guitars", 10},      {"Keyboards", 11},    {"Organ", 11},      {"Leads", 3},
        {"Tesh_Arpeggio", 8}, {"Tesh_Horns", 6},    {"Pads", 1},        {"Percussion", 7},
        {"Percussions", 7},   {"Percussive", 7},    {"Percussives", 7}, {"Sequenced", 8},
        {"Sequences", 8},     {"Sequences_arp", 8}, {"SFX", 4},         {"FM", 5},
        {"Synth", 5},
    };
    for (const auto& [name, category] : kCategories)
        map[name] = category;
}

int SoundMapSupportImpl::categoryOfSubBank(const std::string& name) const
{
    const auto it = mInstMap.find(name);
    // 0 means no category; the table's own numbers start at 1.
    return it != mInstMap.end() ? it->second : 0;
}

void SoundMapSupportImpl::getPresetVector(std::vector<float>& vector, const ParamProgramme* programme) const
{
    // Appends without clearing the vector. Values follow section order, so vectors built from the
    // same sections match position by position.
    for (int id = getNextParameterID(-1); id != -1; id = getNextParameterID(id))
        vector.push_back(getParameterValue(id, programme) * getParameterWeight(id));
}

std::vector<ParamSection>::const_iterator SoundMapSupportImpl::lookupParam(int id) const
{
    auto it = mSections.begin();
    for (; it != mSections.end(); ++it)
        if (it->first <= id && id <= it->last)
            break;
    return it;
}

int SoundMapSupportImpl::getNextParameterID(int id) const
{
    if (mSections.empty())
        return -1;
    if (id < 0)
        return mSections.front().first;
    auto it = lookupParam(id);
    if (it == mSections.end())
        return -1;
    // Sections 10..12 and 20..21 yield 10, 11, 12, 20, 21, then -1. Overlapping sections could
    // make this walk repeat.
    if (id + 1 <= it->last)
        return id + 1;
    ++it;
    return it == mSections.end() ? -1 : it->first;
}

bool SoundMapSupportImpl::isParameterAutomated(int id) const
{
    auto it = lookupParam(id);
    return it != mSections.end() && (it->flags & kParamSectionAutomated) != 0;
}
