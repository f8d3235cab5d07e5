#include "core/Orvana.h"

#include "core/ParamChoices.h"
#include "core/ParamCurves.h"
#include "core/ParamIds.h"

// Voice-slot values reach the engine once for every part that plays the slot;
// a slot no part plays is only stored (a part linked to it later gets its
// values through setSinglePatch).

namespace {

// The engine numbers of one channel's commands and modules.
struct ChannelCommands {
    OrvanCommand highPass, lowPass, oscillator, pwmDepth, amplifier, oscSwitches, filterSlope;
    OrvanCommand highPassDepths, lowPassDepths, amplifierDepths;  // initial and after-touch depths
    int64_t pwmSource, pwmInput;  // per-voice LFO into the oscillator bank's width input
    int64_t triggerInput;         // per-voice LFO trigger input
    int64_t vcfMixerInput, sineMixerInput;
};

constexpr ChannelCommands kChannel[2] = {
    {kCmdHighPass1, kCmdLowPass1, kCmdOsc1Shape, kCmdOsc1WidthDepth, kCmdAmp1Level, kCmdOsc1Wave, kCmdSlope1,
     kCmdHighPass1Depths, kCmdLowPass1Depths, kCmdAmp1Depths, 29, 4, 76, 0, 1},
    {kCmdHighPass2, kCmdLowPass2, kCmdOsc2Shape, kCmdOsc2WidthDepth, kCmdAmp2Level, kCmdOsc2Wave, kCmdSlope2,
     kCmdHighPass2Depths, kCmdLowPass2Depths, kCmdAmp2Depths, 30, 12, 77, 2, 3},
};

constexpr int64_t kGateSource = 22;
constexpr int kLastCordOutputSelector = 38;  // none
constexpr int kLastCordInputSelector = 14;

// Engine input fed by a cord's output selector 0..37 (38 = none).
constexpr int64_t kCordDestination[38] = {
    2,  5,  6,  14, 10, 13, 17, 18, 33, 34, 25, 26, 41,  42, 63, 70, 54, 56, 72,
    74, 73, 75, 82, 86, 90, 94, 98, 84, 88, 92, 96, 100, 91, 95, 99, 93, 97, 101,
};
// Engine source driving a cord for input selectors 0..12 (13, 14 = none).
constexpr int64_t kCordSourceOf[13] = {29, 30, 31, 12, 13, 14, 15, 24, 25, 26, 23, 27, 19};

// A part list holds at most the eight parts.
int64_t listLength(int64_t length)
{
    return length < 0 ? 0 : (length > 8 ? 8 : length);
}

// A cord's selector word, truncated; NaN and anything beyond the selectors
// fall outside 0..kLastCordOutputSelector, where every selector table treats
// them as out of range.
int64_t cordSelector(float word)
{
    return std::isnan(word) ? -1 : truncateToRange(word, -1, kLastCordOutputSelector + 1);
}

int64_t rangeSemitones(double w)
{
    if (w < 1.0 / 6.0)
        return 24;
    if (w < 1.0 / 3.0)
        return 19;
    if (w < 1.0 / 2.0)
        return 12;
    if (w < 2.0 / 3.0)
        return 7;
    if (w < 5.0 / 6.0)
        return 0;
    return -12;
}

// Per-voice LFO n of a channel block; index, rate, wave and the tempo fields.
void fillLfo(ParamOrvan& param, const float* ch, int n, double hostTempo)
{
    const float speed = unitValue(ch[kChLfoSpeed]);
    param.index = n;
    param.wave = lfoWave(unitValue(ch[kChLfoWave]));
    if (isOn(ch[kChLfoSync]) != 0) {
        param.division = ParamToSyncLfo(speed);
        param.tempo = static_cast<float>(hostTempo);
        param.sync = 1;
    } else {
        param.tempo = 120.0f;
        param.sync = 0;
        param.division = 1;
    }
    param.rate = ParamToLfoSpeed(speed);
}

// Envelope 0..3: even ones shape channel I/II's filters, odd ones their amplifiers.
void fillEnvelope(ParamOrvan& param, const float* ch, int envelope)
{
    param.index = envelope;
    if (envelope % 2 == 0) {
        param.attack = ParamToMilliSecAttaque(unitValue(ch[kChVcfAttack]));
        param.decay = ParamToMilliSecDecay(unitValue(ch[kChVcfDecay]));
        param.release = ParamToMilliSecRelease(unitValue(ch[kChVcfRelease]));
        param.level1 = -ParamToInitialLevel(unitValue(ch[kChVcfInitialLevel]));
        param.level2 = ParamToAttaqueLevel(unitValue(ch[kChVcfAttackLevel]));
        param.level3 = 0.0f;
    } else {
        param.attack = ParamToMilliSecAttaque(unitValue(ch[kChVcaAttack]));
        param.decay = ParamToMilliSecDecay(unitValue(ch[kChVcaDecay]));
        param.release = ParamToMilliSecRelease(unitValue(ch[kChVcaRelease]));
        param.level1 = 0.0f;
        param.level2 = 1.0f;
        param.level3 = unitValue(ch[kChVcaSustain]);
    }
}

}  // namespace

void Orvana::applyVoiceParameter(int id)
{
    if (id >= 0 && id < kFirstGlobalHostId)
        applySlotValue(id / kSlotHostParams, id % kSlotHostParams);
    else if (id >= kFirstSlotInternalId && id <= kLastSlotInternalId)
        applySlotSwitch((id - kFirstSlotInternalId) / kSlotInternalParams,
                        (id - kFirstSlotInternalId) % kSlotInternalParams);
}

// Voice-slot values, id 62 * slot + position. The words are host-visible
// values, normalised by definition, but stored unchecked: each is read through
// unitValue before it reaches the engine.
void Orvana::applySlotValue(int slot, int position)
{
    ParamProgramme* programme = engineProgramme();
    if (programme == nullptr || slot < 0 || slot >= kNumVoiceSlots)
        return;
    ParamSem& sem = programme->sem[slot];
    const int64_t length = listLength(mPatchListLength[slot]);
    auto eachPart = [&](auto&& send) {
        for (int64_t i = 0; i < length; ++i) {
            const int64_t p = mPatchList[slot][i];
            if (p < 0 || p >= 8)
                continue;
            mParam.part = p;
            send(p);
        }
    };
    auto command = [this](OrvanCommand c) { mEngine->Parametrage(&mParam, c); };

    if (position >= kHostDetune) {
        switch (position) {
        case kHostDetune:
            eachPart([&](int64_t) {
                mParam.pitchFactor = ParamToFineTune(1.0f - unitValue(sem.common[kSemDetune - kSemSynchro]));
                command(kCmdOsc2Factor);
            });
            return;
        case kHostMix:
            eachPart([&](int64_t) {
                const float mix = unitValue(sem.common[kSemMix - kSemSynchro]);
                if (isOn(sem.common[kSemDerivedOsc - kSemSynchro]) != 0) {
                    mParam.level = mix;
                    mParam.index = 4;
                    command(kCmdMixerLevel);
                    mParam.level = 1.0f - mix;
                    mParam.index = 5;
                    command(kCmdMixerLevel);
                } else {
                    mParam.level = mix;
                    command(kCmdBalance);
                }
            });
            return;
        case kHostAccord1:
        case kHostAccord2:
            break;  // the oscillator command below
        default: {
            const int k = position - kHostCordAmount;
            if (k < 0 || k >= kNumModulsWithIds)
                return;
            eachPart([&](int64_t) {
                mParam.index = k;
                mParam.level = ParamToGainModul(unitValue(sem.modul[k].amount));
                command(kCmdMatrixAmount);
            });
            return;
        }
        }
    }

    const int c = position == kHostAccord1 ? 0 : position == kHostAccord2 ? 1 : position / kHostChannel2;
    const int local = position >= kHostAccord1 ? kHostWidth : position % kHostChannel2;
    const float* ch = sem.channel[c];
    const ChannelCommands& cc = kChannel[c];

    switch (local) {
    case kHostLfoSpeed:
        eachPart([&](int64_t) {
            fillLfo(mParam, ch, c, mTempo);
            command(kCmdVoiceLfo);
        });
        break;
    case kHostLfoPwmDepth:
        eachPart([&](int64_t p) {
            const float depth = unitValue(ch[kChLfoPwmDepth]);
            mParam.valueA = ParamToAmountPwm(depth);
            command(cc.pwmDepth);
            // The LFO feeds the width input only while there is depth to apply.
            int64_t& link = mPulseWidthLink[c][p];
            if (depth == 0.0f) {
                if (link == 1) {
                    link = 0;
                    mEngine->LibereConnectionEntree(cc.pwmInput, cc.pwmSource, p);
                }
            } else if (link == 0) {
                link = 1;
                mEngine->ValideConnection(cc.pwmSource, cc.pwmInput, p);
            }
        });
        break;
    case kHostWidth:
    case kHostNoise:
        eachPart([&](int64_t) {
            mParam.pulseWidth = 1.0f - ParamToWidth(unitValue(ch[kChWidth]));
            mParam.level = ParamToVolNoise(unitValue(ch[kChNoise]));
            mParam.semitones = static_cast<int64_t>(24.0 * static_cast<double>(unitValue(ch[kChAccord])) - 12.0);
            command(cc.oscillator);
        });
        break;
    case kHostHpCutoff:
    case kHostHpResonance:
    case kHostLpCutoff:
    case kHostLpResonance:
        eachPart([&](int64_t) {
            mParam.cutoff = ParamToFreq(unitValue(ch[kChHpCutoff]));
            mParam.resonance = ParamToResonnance(unitValue(ch[kChHpResonance]));
            command(cc.highPass);
            mParam.cutoff = ParamToFreq(unitValue(ch[kChLpCutoff]));
            mParam.resonance = ParamToResonnance(unitValue(ch[kChLpResonance]));
            command(cc.lowPass);
        });
        break;
    case kHostVcfLevel:
    case kHostVcaLevel:
        eachPart([&](int64_t p) {
            // With the sine detour the filter level moves to the mixer input.
            const float vcf = ParamToVolVcf(unitValue(ch[kChVcfLevel]));
            const float vca = ParamToVolVca(unitValue(ch[kChVcaLevel]));
            if (mSineSwitch[c][p] == 1) {
                mParam.level = vcf;
                mParam.index = cc.vcfMixerInput;
                command(kCmdMixerLevel);
                mParam.level = vca;
            } else {
                mParam.level = vcf * vca;
            }
            command(cc.amplifier);
        });
        break;
    case kHostSineLevel:
        eachPart([&](int64_t) {
            mParam.level = ParamToVolSinus(unitValue(ch[kChSineLevel]));
            mParam.index = cc.sineMixerInput;
            command(kCmdMixerLevel);
        });
        break;
    case kHostVcfInitialLevel:
    case kHostVcfAttackLevel:
    case kHostVcfAttack:
    case kHostVcfDecay:
    case kHostVcfRelease:
        eachPart([&](int64_t) {
            fillEnvelope(mParam, ch, 2 * c);
            command(kCmdEnvelope);
        });
        break;
    case kHostVcaAttack:
    case kHostVcaDecay:
    case kHostVcaSustain:
    case kHostVcaRelease:
        eachPart([&](int64_t) {
            fillEnvelope(mParam, ch, 2 * c + 1);
            command(kCmdEnvelope);
        });
        break;
    case kHostInitialBrilliance:
    case kHostAfterBrilliance:
        // Both channels, whichever changed.
        eachPart([&](int64_t) {
            for (int k : {0, 1}) {
                mParam.valueA = unitValue(sem.channel[k][kChInitialBrilliance]);
                mParam.valueB = unitValue(sem.channel[k][kChAfterBrilliance]);
                command(kChannel[k].highPassDepths);
                command(kChannel[k].lowPassDepths);
            }
        });
        break;
    case kHostInitialLevel:
    case kHostAfterLevel:
        eachPart([&](int64_t) {
            for (int k : {0, 1}) {
                mParam.valueA = unitValue(sem.channel[k][kChInitialLevel]);
                mParam.valueB = unitValue(sem.channel[k][kChAfterLevel]);
                command(kChannel[k].amplifierDepths);
            }
        });
        break;
    default:
        break;
    }
}

// Voice-slot switches, choices and cord routes, id 1000 + 44 * slot + position.
// Switches and choices are normalised words; like the values, NaN reads as 0.
void Orvana::applySlotSwitch(int slot, int position)
{
    ParamProgramme* programme = engineProgramme();
    if (programme == nullptr || slot < 0 || slot >= kNumVoiceSlots)
        return;
    ParamSem& sem = programme->sem[slot];
    const int64_t length = listLength(mPatchListLength[slot]);
    int64_t firstPart = -1;
    auto eachPart = [&](auto&& send) {
        for (int64_t i = 0; i < length; ++i) {
            const int64_t p = mPatchList[slot][i];
            if (p < 0 || p >= 8)
                continue;
            if (firstPart < 0)
                firstPart = p;
            mParam.part = p;
            send(p);
        }
    };
    auto command = [this](OrvanCommand c) { mEngine->Parametrage(&mParam, c); };

    if (position >= kIntRange1) {
        switch (position) {
        case kIntRange1:
        case kIntSynchro:
            position = kIntSawTriangle;
            break;
        case kIntRange2:
            position = kIntSawTriangle + kIntChannel2;
            break;
        case kIntDerivedOsc: {
            const float mix = unitValue(sem.common[kSemMix - kSemSynchro]);
            const bool derived = isOn(sem.common[kSemDerivedOsc - kSemSynchro]) != 0;
            eachPart([&](int64_t p) {
                if (derived) {
                    mParam.level = 1.0f;
                    command(kCmdBalance);
                    mParam.level = mix;
                    mParam.index = 4;
                    command(kCmdMixerLevel);
                    mParam.level = 1.0f - mix;
                    mParam.index = 5;
                    command(kCmdMixerLevel);
                } else {
                    mParam.level = mix;
                    command(kCmdBalance);
                }
                switchDerived(slot, p, derived);
            });
            return;
        }
        default: {
            if (isOn(*paramWord(*programme, kIdCordsEnabled)) == 0)
                return;
            const int k = (position - kIntCordOutput) / 2;
            if (k < 0 || k >= kNumModulsWithIds)
                return;
            ParamModul& cord = sem.modul[k];
            if ((position - kIntCordOutput) % 2 == 0) {
                const int64_t v = cordSelector(cord.output);
                if (v < 0 || v > kLastCordOutputSelector)
                    return;
                eachPart([&](int64_t p) {
                    int64_t& destination = mCordDestination[p][k];
                    mEngine->LibereConnectionEntree(destination, kFirstCordSource + k, p);
                    if (v == kLastCordOutputSelector) {
                        destination = -1;
                    } else {
                        destination = kCordDestination[v];
                        mEngine->ValideConnection(kFirstCordSource + k, destination, p);
                    }
                });
            } else {
                // Read once, so that every part sharing the slot ends up wired alike.
                const int64_t v = cordSelector(cord.input);
                eachPart([&](int64_t p) {
                    int64_t& source = mCordSource[p][k];
                    mEngine->LibereConnectionEntree(kFirstCordInput + k, source, p);
                    if (v >= 0 && v < 13) {
                        source = kCordSourceOf[v];
                        mEngine->ValideConnection(source, kFirstCordInput + k, p);
                    } else {
                        source = -1;
                        if (v < 0 || v > kLastCordInputSelector) {
                            // The live record too: the engine reads its own copy.
                            cord.input = 12.0f;
                            storeWord(getCurrentProgramme()->sem[slot].modul[k].input, 12.0f);
                        }
                    }
                });
            }
            return;
        }
        }
    }

    const int c = position / kIntChannel2;
    const int local = position % kIntChannel2;
    const float* ch = sem.channel[c];
    const ChannelCommands& cc = kChannel[c];
    // Channel II of a part in derived routing has no chain of its own.
    auto routable = [&](int64_t p) { return c == 0 || mDerivedFlag[p] != 1; };
    auto state = [&](int word) { return static_cast<long>(isOn(ch[word])); };

    switch (local) {
    case kIntSawTriangle:
    case kIntSquare:
    case kIntKeyTracking:
        eachPart([&](int64_t) {
            const double shape = unitValue(ch[kChSawTriangle]);
            if (shape < 1.0 / 3.0) {
                mParam.switch1 = 0;
                mParam.switch3 = 0;
            } else if (shape < 2.0 / 3.0) {
                mParam.switch1 = 0;
                mParam.switch3 = 1;
            } else {
                mParam.switch1 = 1;
                mParam.switch3 = 0;
            }
            mParam.switch2 = isOn(ch[kChSquare]);
            mParam.fixedPitch = isOn(ch[kChKeyTracking]);
            if (c == 0)
                mParam.switch4 = isOn(sem.common[kSemSynchro - kSemSynchro]);
            mParam.semitones = rangeSemitones(unitValue(ch[kChRange]));
            command(cc.oscSwitches);
        });
        break;
    case kIntSineOn:
        eachPart([&](int64_t p) {
            if (routable(p))
                connectSine(c, state(kChSineOn), static_cast<long>(p));
        });
        // The filter level goes to the mixer or the amplifier as the switch says.
        resendParameter(hostSlotId(slot, kHostVcfLevel + c * kHostChannel2));
        break;
    case kIntHpOn:
        eachPart([&](int64_t p) {
            if (routable(p))
                connectFilterStage(c, false, state(kChHpOn), static_cast<long>(p));
        });
        break;
    case kIntLpOn:
        eachPart([&](int64_t p) {
            if (routable(p))
                connectFilterStage(c, true, state(kChLpOn), static_cast<long>(p));
        });
        break;
    case kIntFilterType:
        eachPart([&](int64_t) {
            mParam.on = isOn(ch[kChFilterType]);
            command(cc.filterSlope);
        });
        break;
    case kIntLfoWave:
    case kIntLfoTrigger:
    case kIntLfoSync:
        eachPart([&](int64_t p) {
            fillLfo(mParam, ch, c, mTempo);
            command(kCmdVoiceLfo);
            // Free-running, retriggered by each note's gate, or following
            // the first part's LFO.
            const double trigger = unitValue(ch[kChLfoTrigger]);
            int64_t& link = mLfoTriggerLink[c][p];
            if (trigger < 1.0 / 3.0) {
                if (link == 1) {
                    link = 0;
                    mEngine->LibereConnectionEntree(cc.triggerInput, kGateSource, p);
                }
                mParam.code = firstPart;
            } else if (trigger < 2.0 / 3.0) {
                if (link == 0) {
                    link = 1;
                    mEngine->ValideConnection(kGateSource, cc.triggerInput, p);
                }
                mParam.code = -1;
            } else {
                if (link == 1) {
                    link = 0;
                    mEngine->LibereConnectionEntree(cc.triggerInput, kGateSource, p);
                }
                mParam.code = -1;
            }
            mParam.index = c;
            command(kCmdLfoMonoMulti);
        });
        break;
    default:
        break;
    }
}
