#include "core/Orvana.h"

#include "core/ParamIds.h"

void Orvana::setProgram(VstInt32 index)
{
    if (index < 0 || index >= mNumPrograms)
        return;
    curProgram = index;
    for (int id = 0; id <= kLastHostId; ++id)
        setParameterAutomated(id, getParameter(id));
    for (int id = kFirstSlotInternalId; id <= kLastSlotInternalId; ++id)
        setParameter(id, getParameter(id));
    for (int id = kFirstGlobalInternalId; id <= kLastGlobalInternalId; ++id)
        setParameter(id, getParameter(id));
}

void Orvana::setSinglePatch()
{
    for (int id = 0; id < kFirstGlobalHostId; ++id)
        setParameter(id, getParameter(id));
    for (int id = kFirstSlotInternalId; id <= kLastSlotInternalId; ++id)
        setParameter(id, getParameter(id));
}

void Orvana::OrvanaDefaut()
{
    mStartCounter = 0;
    if (ParamProgramme* programme = getCurrentProgramme()) {
        programme->controlMapId = 0;
        programme->setToDefaultV1();
    }
}
