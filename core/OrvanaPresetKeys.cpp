/*
 * Translates between the key texts of a preset and the parameters of a programme. One direction
 * walks positions and yields key and value, the other takes a key and yields a parameter id or
 * stores a value. Slot -1 stands for the globals when reading or storing, and a valid voice slot
 * number for that slot's own words. Reads work on a snapshot of the programme, while a store edits
 * a staged copy under the record lock and writes it back whole.
 */
#include "core/Orvana.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/ParamIds.h"
#include "presets/PresetKeys.h"

using namespace PresetKeys;

namespace {

constexpr int64_t kGlobalSlot = -1;

bool isVoiceSlot(int64_t slot)
{
    return slot >= 0 && slot < kNumVoiceSlots;
}

void copyKey(char* key, const char* text)
{
    // The caller's buffer needs 25 bytes. strncpy adds no terminator when the text has 24
    // characters or more, so the last byte is set by hand.
    std::strncpy(key, text, 24);
    key[24] = '\0';
}

// Slot word of a cord field, cords counted from 1.
int cordSlotWord(int number, int field)
{
    // A cord takes three consecutive words: field 1 of cord 3 is kSemModuls + 7.
    return kSemModuls + 3 * (number - 1) + field;
}

}  // namespace

int64_t Orvana::linkedSlotOf(float value)
{
    // Tested before the cast, because converting NaN or a float beyond the integer range is
    // undefined. Anything below zero, even -0.5, means no link.
    if (std::isnan(value) || value < 0.0f)
        return -1;
    // The fraction is dropped and large values stop at the last slot: 2.9 gives 2, 9.0 gives 7.
    return value >= 7.0f ? 7 : static_cast<int64_t>(value);
}

int64_t Orvana::GetNomParametre(char* key, float* value, int64_t position, char* /*text*/, int64_t slot, int64_t block)
{
    const ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr)
        return 0;
    ParamProgramme snapshot;
    loadProgramme(*programme, snapshot);
    return keyAt(snapshot, key, value, position, slot, block);
}

// The result is not a success flag: 1 marks a part's link setting, 0 is returned for everything
// else, including a position out of range, which leaves key and value as they were. A nonzero
// block walks the host values, zero the internal settings or switches.
int64_t Orvana::keyAt(const ParamProgramme& programme, char* key, float* value, int64_t position, int64_t slot,
                      int64_t block) const
{
    if (key == nullptr || value == nullptr)
        return 0;
    if (slot == kGlobalSlot) {
        if (block != 0) {
            // A null entry is a gap in the table and is passed over like a position out of range.
            if (position < 0 || position >= kGlobalValueCount || kGlobalValues[position] == nullptr)
                return 0;
            copyKey(key, kGlobalValues[position]);
            *value = readParam(programme, kFirstGlobalHostId + static_cast<int>(position));
            return 0;
        }
        if (position < 0 || position >= kGlobalSettingCount || kGlobalSettings[position] == nullptr)
            return 0;
        // Selection words are not given out as settings: the key comes back empty and value is not
        // written.
        if (position >= kFirstSelection && position <= kLastSelection) {
            key[0] = '\0';
            return 0;
        }
        copyKey(key, kGlobalSettings[position]);
        // The counter is a 64-bit member and not a programme word; as a float it is exact only up
        // to 2^24.
        if (position == kStartCounter)
            *value = static_cast<float>(mStartCounter);
        else
            *value = readParam(programme, kFirstGlobalInternalId + static_cast<int>(position));
        return position >= kFirstLink && position < kFirstLink + 8 ? 1 : 0;
    }
    if (!isVoiceSlot(slot))
        return 0;
    const ParamSem& sem = programme.sem[slot];
    if (block != 0) {
        if (position < 0 || position >= kSlotValueCount)
            return 0;
        // The slot tables are read without the null test of the global ones, so each of their
        // positions needs a text.
        copyKey(key, kSlotValues[position]);
        *value = *sem.word(slotWordOfHostPosition(static_cast<int>(position)));
        return 0;
    }
    if (position < 0 || position >= kSlotSwitchCount)
        return 0;
    copyKey(key, kSlotSwitches[position]);
    *value = *sem.word(slotWordOfInternalPosition(static_cast<int>(position)));
    return 0;
}

// The id goes out through the pointer, and the return value only tells which part a link key
// belongs to: the fourth link gives 3. Since -1 is returned for found and unknown keys alike, and
// an unknown key leaves *id unchanged, a caller has to preset *id to notice a miss.
int64_t Orvana::GetTypeParametre(const char* key, int64_t* id, int64_t slot)
{
    if (key == nullptr || id == nullptr)
        return -1;
    const CordKey cord = parseCordKey(key);
    if (cord.isCordKey) {
        // Cords without ids (11..20) and the wheel key, which only looks like a cord key, get none.
        if (cord.field == kNoField || cord.number < 1 || cord.number > kCordsWithIds || !isVoiceSlot(slot))
            return -1;
        // Amounts are host parameters, one per cord. The two other fields are internal and lie in
        // pairs, so those of cord 3 start at kIntCordOutput + 4.
        const int k = cord.number - 1;
        if (cord.field == kAmount)
            *id = hostSlotId(static_cast<int>(slot), kHostCordAmount + k);
        else
            *id = internalSlotId(static_cast<int>(slot), kIntCordOutput + 2 * k + cord.field);
        return -1;
    }
    // Global keys are looked up before the slot is checked, so they resolve with any slot number.
    if (const int p = find(kGlobalValues, kGlobalValueCount, key); p >= 0) {
        *id = kFirstGlobalHostId + p;
        return -1;
    }
    if (const int p = find(kGlobalSettings, kGlobalSettingCount, key); p >= 0) {
        *id = kFirstGlobalInternalId + p;
        return p >= kFirstLink && p < kFirstLink + 8 ? p - kFirstLink : -1;
    }
    if (!isVoiceSlot(slot))
        return -1;
    if (const int p = find(kSlotValues, kSlotValueCount, key); p >= 0)
        *id = hostSlotId(static_cast<int>(slot), p);
    else if (const int q = find(kSlotSwitches, kSlotSwitchCount, key); q >= 0)
        *id = internalSlotId(static_cast<int>(slot), q);
    return -1;
}

void Orvana::AffecteParametre(const char* key, float value, int64_t slot)
{
    ParamProgramme* programme = getCurrentProgramme();
    std::unique_lock<std::recursive_mutex> lock;
    if (programme == nullptr || !lockRecord(lock))
        return;
    ParamProgramme staged;
    // The whole record is written back below, so the lock has to span load and store; a change
    // made in between by another holder would otherwise be overwritten.
    loadProgramme(*programme, staged);
    storeKeyed(staged, key, value, slot);
    storeProgramme(*programme, staged);
}

// Besides the programme passed in, this writes the instance's start counter and part patches
// directly, so those take effect before the caller stores its staged copy.
void Orvana::storeKeyed(ParamProgramme& programme, const char* key, float value, int64_t slot)
{
    if (key == nullptr)
        return;
    if (slot == kGlobalSlot) {
        if (const int p = find(kGlobalValues, kGlobalValueCount, key); p >= 0) {
            storeParam(programme, kFirstGlobalHostId + p, value);
            return;
        }
        const int p = find(kGlobalSettings, kGlobalSettingCount, key);
        // Unknown keys and the selection words are ignored, so a keyed store cannot move the
        // selection.
        if (p < 0 || (p >= kFirstSelection && p <= kLastSelection))
            return;
        if (p == kStartCounter) {
            // Saturated into the counter's range; NaN keeps the counter.
            if (std::isnan(value))
                return;
            // As a double the largest int64_t rounds up to 2^63, which no longer fits the type;
            // hence >= and not > in the test below.
            constexpr double kMax = static_cast<double>(std::numeric_limits<int64_t>::max());
            const double v = std::trunc(static_cast<double>(value));
            mStartCounter = v >= kMax    ? std::numeric_limits<int64_t>::max()
                            : v <= -kMax ? std::numeric_limits<int64_t>::min()
                                         : static_cast<int64_t>(v);
            return;
        }
        storeParam(programme, kFirstGlobalInternalId + p, value);
        // The programme keeps the value as given while the part patch gets the usable slot: 9.0 is
        // stored as 9.0 but links slot 7.
        if (p >= kFirstLink && p < kFirstLink + 8)
            mPartPatch[p - kFirstLink] = linkedSlotOf(value);
        return;
    }
    if (!isVoiceSlot(slot))
        return;
    ParamSem& sem = programme.sem[slot];
    const CordKey cord = parseCordKey(key);
    if (cord.isCordKey) {
        // The bound is kStoredCords, not kCordsWithIds, so a cord without a parameter id can still
        // be stored.
        if (cord.field != kNoField && cord.number >= 1 && cord.number <= kStoredCords)
            *sem.word(cordSlotWord(cord.number, cord.field)) = value;
        // A cord key ends here even when its number or field is refused; it is not tried against
        // the tables.
        return;
    }
    if (const int p = find(kSlotValues, kSlotValueCount, key); p >= 0)
        *sem.word(slotWordOfHostPosition(p)) = value;
    else if (const int q = find(kSlotSwitches, kSlotSwitchCount, key); q >= 0)
        *sem.word(slotWordOfInternalPosition(q)) = value;
}
