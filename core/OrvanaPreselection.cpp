/*
 * Resets one voice slot to the default patch, or saves, restores or re-tones one of its two
 * channels. Both methods take the record lock, change a private staged copy and write back only
 * the words of that slot, so the other slots are not touched. SetPreselection keeps one saved
 * channel block per slot and channel in the instance, outside the programme, and finishes by
 * resending the parameters of the changed channel to the engine.
 */
#include "core/Orvana.h"

#include <algorithm>
#include <iterator>

#include "core/ParamIds.h"

namespace {

constexpr long kRestoreType = 11;
constexpr long kLastFactoryTone = 10;
// Types above the restore type share the last column: type 4 reads column 4, type 12 reads this
// one.
constexpr int kOtherColumn = kPreselectionColumns - 1;

// The order in which a written channel goes back to the engine: the host
// values (with the amplifier level right after the sine level), then the
// switches, synchro and derived switch last. Keyboard tracking is not re-sent.
constexpr int kResentHostPositions[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  19, 10,
                                        11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23};
constexpr int kResentSwitchPositions[] = {
    kIntSawTriangle, kIntSquare,     kIntSineOn,  kIntHpOn,    kIntLpOn,       kIntFilterType,
    kIntLfoWave,     kIntLfoTrigger, kIntLfoSync, kIntSynchro, kIntDerivedOsc,
};

// One voice slot of a staged record into the live one.
void storeSlot(ParamProgramme& live, const ParamProgramme& staged, int slot)
{
    // The last word is inclusive, hence the -1: slot 2 covers words 2 * kSemWords to 3 * kSemWords
    // - 1.
    storeProgramme(live, staged, kSemWords * slot, kSemWords * (slot + 1) - 1);
}

}  // namespace

void Orvana::SinglePatchDefaut(long slot)
{
    std::unique_lock<std::recursive_mutex> lock;
    ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr || slot < 0 || slot >= kNumVoiceSlots || !lockRecord(lock))
        return;
    ParamProgramme staged;
    loadProgramme(*programme, staged);
    staged.sem[slot].setToDefault();
    storeSlot(*programme, staged, static_cast<int>(slot));
}

void Orvana::SetPreselection(long channel, long type, long slot)
{
    std::unique_lock<std::recursive_mutex> lock;
    ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr || slot < 0 || slot >= kNumVoiceSlots || !lockRecord(lock))
        return;
    // A restore before any save gives the default patch's channel back.
    if (!mPreselectionMemoryReady) {
        // Runs once per instance and fills the memory of every slot, so a save in one slot does
        // not leave the others without content.
        ParamSem defaults{};
        defaults.setToDefault();
        for (auto& slotMemory : mPreselectionMemory)
            for (int c = 0; c < 2; ++c)
                std::copy(std::begin(defaults.channel[c]), std::end(defaults.channel[c]), slotMemory[c]);
        mPreselectionMemoryReady = true;
    }

    const int c = channel == 0 ? 0 : 1;
    ParamProgramme staged;
    loadProgramme(*programme, staged);
    ParamSem& sem = staged.sem[slot];
    float* block = sem.channel[c];
    float* saved = mPreselectionMemory[slot][c];

    // Reached by a save as well as by a restore or a tone change.
    Panic();
    // A negative type only copies the live channel into the memory; the programme stays as it is
    // and nothing is resent.
    if (type < 0) {
        std::copy(block, block + kChannelWords, saved);
        return;
    }
    if (type == kRestoreType) {
        std::copy(saved, saved + kChannelWords, block);
        // These four words do not come back as saved: a restore always sets them to the same fixed
        // values.
        block[kChLfoWave] = 1.0f;
        block[kChLfoTrigger] = 0.0f;
        block[kChLfoSync] = 0.0f;
        block[kChFilterType] = 0.0f;
    } else {
        const int column = type <= kLastFactoryTone ? static_cast<int>(type) : kOtherColumn;
        for (int row = 0; row < kPreselectionRows; ++row)
            block[kPreselectionPositions[row]] = kPreselectionTones[c][row][column];
    }
    // Both switches belong to the slot, not to a channel, so a change on either channel clears
    // them for both. The common words start at kSemSynchro, which makes its own index 0.
    sem.common[kSemSynchro - kSemSynchro] = 0.0f;
    sem.common[kSemDerivedOsc - kSemSynchro] = 0.0f;
    // resendParameter gets an id and no value, so the live record has to hold the new words before
    // the loops below.
    storeSlot(*programme, staged, static_cast<int>(slot));

    const int s = static_cast<int>(slot);
    for (int position : kResentHostPositions) {
        const int id = hostSlotId(s, position + c * kHostChannel2);
        resendParameter(id);
    }
    for (int position : kResentSwitchPositions) {
        const bool shared = position == kIntSynchro || position == kIntDerivedOsc;
        // A shared switch has a single position in the slot; adding the channel offset would
        // address another parameter.
        const int id = internalSlotId(s, position + (shared ? 0 : c * kIntChannel2));
        resendParameter(id);
    }
}
