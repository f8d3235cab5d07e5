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

// The engine side of a stored value. For now only the values the MIDI intake
// drives (performance controls, bend range, preset selection) and the
// polyphony are applied; the sound parameters join them here.
void Orvana::applyParameter(int id)
{
    const ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr)
        return;
    auto word = [programme](int n) { return *programme->floatWord(n); };

    if ((id >= 0 && id < kFirstGlobalHostId) || (id >= kFirstSlotInternalId && id <= kLastSlotInternalId)) {
        applyVoiceParameter(id);
        return;
    }
    if ((id >= kFirstGlobalHostId && id <= kLastHostId) || (id >= kFirstGlobalInternalId && id <= kIdRingModOn)) {
        applyGlobalParameter(id);
        return;
    }

    switch (id) {
    case kIdPitchBend:
        mParam.bend = 2.0f * word(1208) - 1.0f;
        mEngine->Parametrage(&mParam, 86);
        break;
    case kIdModWheel:
        mParam.controller = word(1209);
        mEngine->Parametrage(&mParam, 85);
        break;
    case kIdExpression:
        mParam.controller = word(1210);
        mEngine->Parametrage(&mParam, 100);
        break;
    case kIdPitchBendRange:
    case kIdPitchBendOn:
    case kIdModWheelToVib:
        mParam.code = word(1280) >= 0.5f ? 1 : 0;
        mParam.on = word(1265) >= 0.5f ? 1 : 0;
        mParam.bend = word(1279);
        mEngine->Parametrage(&mParam, 103);
        break;
    case kIdSelectBank:
    case kIdSelectSubBank:
    case kIdSelectPreset:
        applySelection(id);
        break;
    case kIdPolyphony:
        mParam.count = static_cast<int64_t>(1.0f + word(kWordPolyphony));
        mEngine->Parametrage(&mParam, 104);
        break;
    default:
        if (id >= kIdPartZone && id < kIdPartZone + 8) {
            const int part = id - kIdPartZone;
            mParam.part = part;
            mParam.zone = static_cast<int64_t>(word(1144 + part));
            mEngine->Parametrage(&mParam, 83);
        } else if (id >= kIdZone && id < kIdZone + kNumZones * kZoneWords) {
            applyZone((id - kIdZone) / kZoneWords);
        }
        break;
    }
}

// Keyboard zone z: channel (16 = every channel), key range, allocation mode
// and arpeggiator switch.
void Orvana::applyZone(int zone)
{
    const ParamProgramme* programme = getCurrentProgramme();
    const float* w = programme->floatWord(1211 + kZoneWords * zone);
    mParam.zone = zone;
    mParam.zoneChannel = static_cast<int64_t>(w[kZoneChannel]);
    mParam.lowKey = static_cast<int64_t>(w[kZoneLowNote]);
    mParam.highKey = static_cast<int64_t>(w[kZoneHighNote]);
    mParam.code = w[kZoneArpeggiator] >= 0.5f ? 1 : 0;
    const float mode = w[kZoneMode];
    if (mode == 0.0f)
        mParam.zoneMode = 7;
    else if (mode == 1.0f || mode == 2.0f || mode == 3.0f || mode == 4.0f || mode == 5.0f)
        mParam.zoneMode = static_cast<int64_t>(mode);
    else
        mParam.zoneMode = 6;
    mEngine->Parametrage(&mParam, 82);
}

void Orvana::applySelection(int id)
{
    const ParamProgramme* programme = getCurrentProgramme();
    // Nearest index, held inside the level; an empty level gives 0.
    auto pick = [](int64_t count, float ratio) {
        int64_t index = static_cast<int64_t>(static_cast<float>(count) * ratio + 0.5f);
        if (index >= count)
            index = count - 1;
        if (index < 0)
            index = 0;
        return index;
    };
    if (id == kIdSelectBank) {
        mSelBank = pick(mNbBank, programme->selection[0]);
        mNbSubBank = ptree != nullptr ? ptree->GetNbrBanque(mSelBank) : 0;
    }
    if (id == kIdSelectBank || id == kIdSelectSubBank) {
        mSelSubBank = pick(mNbSubBank, programme->selection[1]);
        mNbPreset = ptree != nullptr ? ptree->GetNbrInstrument(mSelBank, mSelSubBank) : 0;
    }
    mSelPreset = pick(mNbPreset, programme->selection[2]);

    if (mLoadRequest != 0) {
        mLoadRequest = 0;
        ReadModularParameter();
    }
}
