#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ISoundMapSupport.h"
#include "core/ParamIds.h"
#include "core/ProcessLockImpl.h"

// One range of parameter ids walked by the preset browser.
struct ParamSection {
    std::int16_t first;  // first id
    std::int16_t last;   // last id, inclusive
    std::int32_t flags;  // kParamSectionAutomated: the host sees begin and end of edits
};

constexpr std::int32_t kParamSectionAutomated = 1;

// The six sections of the plug-in, in the order it appends them. The last one
// has a last id below its first: it holds no id, so the walk gives its first
// id after the slots' internal ids and ends there, and no internal global is
// automated.
constexpr ParamSection kOrvanaParamSections[6] = {
    {hostSlotId(0, 0), hostSlotId(1, 0) - 1, 3},          // the first slot's host values
    {hostSlotId(1, 0), kFirstGlobalHostId - 1, 1},        // the other slots'
    {kFirstGlobalHostId, kLastHostId, 3},                 // host globals
    {internalSlotId(0, 0), internalSlotId(1, 0) - 1, 2},  // the first slot's internal ids
    {internalSlotId(1, 0), kLastSlotInternalId, 0},       // the other slots'
    {kFirstGlobalInternalId, 604, 2},                     // internal globals: none
};

// Preset id of bank (file) f, sub-bank b and preset p, each counted from 0:
// every index plus one in its own three-digit field.
int GetId(int file, int bank, int preset);

// Sub-bank names and the categories 0..11 they stand for; any other name is 0.
using CategoryMap = std::map<std::string, int>;

// The generic half of the browser contract, a base of the plug-in class: the
// parameter sections, the preset-id codec, the category map, the preset vector
// and the busy counter.
class SoundMapSupportImpl : public ISoundMapSupport, public ProcessLockImpl {
public:
    SoundMapSupportImpl();
    virtual ~SoundMapSupportImpl() = default;

    static void encodeID(int file, int bank, int preset, int& id);
    static void decodeID(int& file, int& bank, int& preset, int id);
    static void fillInstMap(CategoryMap& map);

    // Appended by the plug-in's constructor; never changed afterwards.
    void addParamSection(const ParamSection& section) { mSections.push_back(section); }

    // Next id of the parameter walk: the first section's first id for a
    // negative id; id + 1 while that stays in id's section, else the next
    // section's first id; -1 after the last section or for an id in no section.
    int getNextParameterID(int id) const override;
    // Bit 0 of the flags of the first section holding id; false for no section.
    bool isParameterAutomated(int id) const override;
    void getPresetVector(std::vector<float>& vector, const ParamProgramme* programme) const override;

    // The busy counter; callers raise it before replacing the live programme
    // and lower it afterwards.
    std::atomic<int>* getProcessLock() override { return &mBusy; }

protected:
    // The first section whose [first, last] holds id, or end().
    std::vector<ParamSection>::const_iterator lookupParam(int id) const;
    // The category of a sub-bank name (exact, case-sensitive), 0 when it is none.
    int categoryOfSubBank(const std::string& name) const;

    std::vector<ParamSection> mSections;
    CategoryMap mInstMap;
};
