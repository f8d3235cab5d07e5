#include "core/Orvana.h"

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
    if (!voiceSlotsOnly)
        whole.emplace(*this);
    forEachProgrammeId(voiceSlotsOnly, [this](int id) { applyParameter(id); });
}

void Orvana::reapplyProgramme(bool panicFirst, bool restore)
{
    if (isEngineThread()) {
        if (restore)
            mLoadRequest = 0;
        if (panicFirst)
            mEngine->PanicReStart();
        // Handlers read whole groups of words: the view takes every value first.
        if (const ParamProgramme* live = getCurrentProgramme())
            loadProgramme(*live, mEngineView);
        const EngineViewCurrent current;
        const WholeProgrammeScope whole(*this);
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
