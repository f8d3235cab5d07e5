#include "core/Orvana.h"

#include "core/ParamIds.h"

namespace {

// Per thread: inside a render callback (or a constructor), and inside a
// re-send of many values whose engine work goes as one task. Initial-exec:
// in a plug-in the default model makes a host thread's first touch allocate
// its block (on the audio thread) through __tls_get_addr.
[[gnu::tls_model("initial-exec")]] thread_local int tEngineThreadDepth = 0;
[[gnu::tls_model("initial-exec")]] thread_local int tResendDepth = 0;
[[gnu::tls_model("initial-exec")]] thread_local int tApplyDepth = 0;

}  // namespace

Orvana::EngineViewCurrent::EngineViewCurrent()
{
    ++tApplyDepth;
}

Orvana::EngineViewCurrent::~EngineViewCurrent()
{
    --tApplyDepth;
}

Orvana::EngineThreadScope::EngineThreadScope()
{
    ++tEngineThreadDepth;
}

Orvana::EngineThreadScope::~EngineThreadScope()
{
    --tEngineThreadDepth;
}

bool Orvana::isEngineThread()
{
    return tEngineThreadDepth > 0;
}

Orvana::ResendScope::ResendScope()
{
    ++tResendDepth;
}

Orvana::ResendScope::~ResendScope()
{
    --tResendDepth;
}

bool Orvana::lockRecord(std::unique_lock<std::recursive_mutex>& lock)
{
    lock = std::unique_lock<std::recursive_mutex>(mRecordLock, std::defer_lock);
    if (isEngineThread())
        return lock.try_lock();
    lock.lock();
    return true;
}

ParamProgramme* Orvana::getCurrentProgramme()
{
    if (mPrograms == nullptr || curProgram < 0 || curProgram >= mNumPrograms)
        return nullptr;
    return &mPrograms[curProgram];
}

void Orvana::setParameter(VstInt32 index, float value)
{
    setParameterEx(index, value, nullptr);
}

float Orvana::getParameter(VstInt32 index)
{
    return getParameterEx(index, nullptr);
}

void Orvana::setParameterAutomated(VstInt32 index, float value)
{
    if (index > kLastHostId)
        setParameter(index, value);
    else
        AudioEffectX::setParameterAutomated(index, value);
}

float Orvana::getParameterEx(int id, const ParamProgramme* programme)
{
    const ParamProgramme* source = programme != nullptr ? programme : getCurrentProgramme();
    return source != nullptr ? readParam(*source, id) : 0.0f;
}

void Orvana::setParameterEx(int id, float value, ParamProgramme* programme)
{
    ParamProgramme* current = getCurrentProgramme();
    ParamProgramme* target = programme != nullptr ? programme : current;
    if (target == nullptr)
        return;
    storeParam(*target, id, value);
    // Browser snapshots and morph targets are only stored.
    if (target != current)
        return;
    if (IOrvanaEdit* edit = getEditorInterface())
        edit->setParameter(id, value);
    if (isEngineThread()) {
        // Handlers read whole groups of words, which other threads may have
        // stored since: the view is brought up to date once per outside change
        // (a re-send from inside a handler finds it current), and once per
        // render loop for the block's MIDI and mapped changes; what another
        // thread stores meanwhile reaches it with its task at the next block.
        if (tApplyDepth > 0 || mLoopView == LoopView::current) {
            storeParam(mEngineView, id, value);
        } else {
            loadProgramme(*current, mEngineView);
            if (mLoopView == LoopView::stale)
                mLoopView = LoopView::current;
        }
        const EngineViewCurrent current;
        applyParameter(id);
    } else if (tResendDepth == 0) {
        EngineTask task;
        task.kind = EngineTask::Kind::apply;
        task.id = id;
        postEngineTask(task);
    }
}

// The engine side of a stored value: voice-slot ids and global ids have their
// own handlers; every other id (pop-up choices, editor-only ids) applies nothing.
void Orvana::applyParameter(int id)
{
    if (getCurrentProgramme() == nullptr)
        return;
    if ((id >= 0 && id < kFirstGlobalHostId) || (id >= kFirstSlotInternalId && id <= kLastSlotInternalId))
        applyVoiceParameter(id);
    else if ((id >= kFirstGlobalHostId && id <= kLastHostId) || (id >= kFirstGlobalInternalId && id <= kIdRingModOn))
        applyGlobalParameter(id);
}
