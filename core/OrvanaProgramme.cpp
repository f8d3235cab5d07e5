#include "core/Orvana.h"

#include <array>
#include <cstdint>
#include <optional>

#include "core/ParamIds.h"

namespace {

// The ids setProgram sends, in its order; setSinglePatch sends the voice-slot ones.
template <typename Apply>
void forEachProgrammeId(bool voiceSlotsOnly, Apply&& apply)
{
    for (int id = 0; id <= (voiceSlotsOnly ? kFirstGlobalHostId - 1 : kLastHostId); ++id)
        apply(id);
    for (int id = kFirstSlotInternalId; id <= kLastSlotInternalId; ++id)
        apply(id);
    if (!voiceSlotsOnly)
        for (int id = kFirstGlobalInternalId; id <= kLastGlobalInternalId; ++id)
            apply(id);
}

// A whole programme sent in steps: the ids in setProgram's order, with the
// part mode taken apart around its sends of the voice-slot values so that
// those are steps too. The single-mode steps do nothing in multi mode. The
// voice-slot ids' own places are left out: the part mode sends every one of
// them after the part links and settings, and what it sends is the last word
// (the guard test compares the engine with a full send's). The selection ids
// are left out too: the preset loader's thread owns the selection
// while it serves MIDI, has already put it where this programme came from,
// and may move it again meanwhile (a bank select), which the programme's
// older words would undo.
struct SpreadStep {
    enum Kind : std::uint8_t { apply, partModeBefore, slotResend, partModeAfter, singleSlotResend };
    Kind kind;
    std::int16_t id;
};

constexpr int kSlotIdCount = kFirstGlobalHostId + (kLastSlotInternalId - kFirstSlotInternalId + 1);
constexpr int kProgrammeIdCount = kLastHostId + 1 + (kLastSlotInternalId - kFirstSlotInternalId + 1) +
                                  (kLastGlobalInternalId - kFirstGlobalInternalId + 1);
constexpr int kSelectionIdCount = 3;
constexpr int kSpreadStepCount = kProgrammeIdCount - kSelectionIdCount - kSlotIdCount - 1 + 2 + 2 * kSlotIdCount;
static_assert(kIdMultiMode >= kFirstGlobalInternalId && kIdMultiMode <= kLastGlobalInternalId);
static_assert(kIdSelectSubBank == kIdSelectBank + 1 && kIdSelectPreset == kIdSelectBank + 2 &&
              kIdSelectBank >= kFirstGlobalInternalId && kIdSelectPreset <= kLastGlobalInternalId);

constexpr std::array<SpreadStep, kSpreadStepCount> makeSpreadSteps()
{
    std::array<SpreadStep, kSpreadStepCount> steps{};
    int n = 0;
    const auto slotIds = [&](SpreadStep::Kind kind) {
        for (int id = 0; id < kFirstGlobalHostId; ++id)
            steps[n++] = {kind, static_cast<std::int16_t>(id)};
        for (int id = kFirstSlotInternalId; id <= kLastSlotInternalId; ++id)
            steps[n++] = {kind, static_cast<std::int16_t>(id)};
    };
    const auto apply = [&](int first, int last) {
        for (int id = first; id <= last; ++id) {
            if (id >= kIdSelectBank && id <= kIdSelectPreset)
                continue;
            if (id != kIdMultiMode) {
                steps[n++] = {SpreadStep::apply, static_cast<std::int16_t>(id)};
                continue;
            }
            steps[n++] = {SpreadStep::partModeBefore, static_cast<std::int16_t>(id)};
            slotIds(SpreadStep::slotResend);
            steps[n++] = {SpreadStep::partModeAfter, static_cast<std::int16_t>(id)};
            slotIds(SpreadStep::singleSlotResend);
        }
    };
    apply(kFirstGlobalHostId, kLastHostId);
    apply(kFirstGlobalInternalId, kLastGlobalInternalId);
    return steps;
}

constexpr std::array<SpreadStep, kSpreadStepCount> kSpreadSteps = makeSpreadSteps();
// What single mode adds: the part mode's second half and the slot values again.
constexpr int kSingleModeSteps = 1 + kSlotIdCount;

}  // namespace

void Orvana::setProgram(VstInt32 index)
{
    if (index < 0 || index >= mNumPrograms)
        return;
    // Written only when it changes: the audio thread reads it.
    if (curProgram != index)
        curProgram = index;
    reapplyProgramme(false, false);
}

void Orvana::resendProgramme()
{
    forEachProgrammeId(false, [this](int id) {
        if (id <= kLastHostId)
            setParameterAutomated(id, getParameter(id));
        else
            resendParameter(id);
    });
}

// The engine's half of a re-send made on another thread, which already stored
// the values and told the host and the editor.
void Orvana::applyProgramme(bool voiceSlotsOnly)
{
    std::optional<WholeProgrammeScope> whole;
    if (!voiceSlotsOnly) {
        mSpreadStep = -1;  // this send covers one under way
        mSpreadEndedThisBlock = false;
        whole.emplace(*this);
    }
    forEachProgrammeId(voiceSlotsOnly, [this](int id) { applyParameter(id); });
}

// The audio thread's: the engine view is brought up to date at each slice,
// so values changed meanwhile (by the host, say) go out as they are now.
void Orvana::startSpreadSend()
{
    mSpreadStep = 0;
    mSpreadSingle = false;
    continueSpreadSend();
    mSpreadEndedThisBlock = false;  // whole in its first block: nothing to spare the notes
}

void Orvana::continueSpreadSend()
{
    if (mSpreadStep < 0)
        return;
    if (ParamProgramme* live = getCurrentProgramme())
        loadProgramme(*live, mEngineView);
    const EngineViewCurrent current;
    const WholeProgrammeScope whole(*this);
    const int frames = mBlockFrames > 0 ? mBlockFrames : 1;
    // The steps that will run, spread evenly (the share of a single-mode
    // programme grows once its part mode is reached).
    const int steps = mSpreadSingle ? kSpreadStepCount : kSpreadStepCount - kSingleModeSteps;
    int budget = static_cast<int>((static_cast<int64_t>(steps) * frames + kSpreadFrames - 1) / kSpreadFrames);
    while (budget > 0 && mSpreadStep < kSpreadStepCount) {
        const SpreadStep& step = kSpreadSteps[static_cast<std::size_t>(mSpreadStep++)];
        switch (step.kind) {
        case SpreadStep::apply:
            applyParameter(step.id);
            break;
        case SpreadStep::partModeBefore:
            mSpreadSingle = engineProgramme() != nullptr && partModeBeforeSlots();
            break;
        case SpreadStep::slotResend:
            resendParameter(step.id);
            break;
        case SpreadStep::partModeAfter:
            if (!mSpreadSingle)
                continue;
            partModeAfterSlots();
            break;
        case SpreadStep::singleSlotResend:
            if (!mSpreadSingle)
                continue;
            resendParameter(step.id);
            break;
        }
        --budget;
    }
    if (mSpreadStep >= kSpreadStepCount) {
        mSpreadStep = -1;
        mSpreadEndedThisBlock = true;
    }
}

void Orvana::reapplyProgramme(bool panicFirst, bool restore)
{
    if (restore) {
        // Counted now, on this thread: a MIDI load asked before loses to the
        // restore however late the audio thread gets to either.
        std::unique_lock<std::recursive_mutex> lock;
        lockRecord(lock);
        markProgrammeReplaced();
    }
    if (isEngineThread()) {
        if (panicFirst)
            mEngine->PanicReStart();
        // Handlers read whole groups of words: the view takes every value first.
        if (const ParamProgramme* live = getCurrentProgramme())
            loadProgramme(*live, mEngineView);
        const EngineViewCurrent current;
        const WholeProgrammeScope whole(*this);
        mSpreadStep = -1;  // this send covers one under way
        mSpreadEndedThisBlock = false;
        resendProgramme();
        return;
    }
    {
        const ResendScope resend;
        resendProgramme();
    }
    EngineTask task;
    task.kind = EngineTask::Kind::reapplyAll;
    task.panicFirst = panicFirst;
    task.restore = restore;
    postEngineTask(task);
}

void Orvana::setSinglePatch()
{
    const bool post = !isEngineThread();
    {
        std::optional<ResendScope> resend;
        if (post)
            resend.emplace();
        forEachProgrammeId(true, [this](int id) { resendParameter(id); });
    }
    if (post) {
        EngineTask task;
        task.kind = EngineTask::Kind::reapplySinglePatch;
        postEngineTask(task);
    }
}

void Orvana::OrvanaDefaut()
{
    std::unique_lock<std::recursive_mutex> lock;
    ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr || !lockRecord(lock))
        return;
    ParamProgramme staged;
    loadProgramme(*programme, staged);
    resetToDefaults(staged);
    storeProgramme(*programme, staged);
}

void Orvana::resetToDefaults(ParamProgramme& staged)
{
    mStartCounter = 0;
    staged.controlMapId = 0;
    staged.setToDefaultV1();
}
