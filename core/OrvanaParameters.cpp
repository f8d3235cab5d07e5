#include "core/Orvana.h"

#include "core/OrvanaEdit.h"
#include "core/ParamIds.h"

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
    if (OrvanaEdit* edit = getOVEditor())
        edit->setParameter(id, value);
    applyParameter(id);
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
