#include "core/SoundMapSupportImpl.h"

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
