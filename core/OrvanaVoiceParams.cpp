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
     kCmdHighPass1Depths, kCmdLowPass1Depths, kCmdAmp1Depths, kSrcVoiceLfo + 0, kInOsc1 + kOscWidth,
     kInVoiceLfoTrigger + 0, 0, 1},
    {kCmdHighPass2, kCmdLowPass2, kCmdOsc2Shape, kCmdOsc2WidthDepth, kCmdAmp2Level, kCmdOsc2Wave, kCmdSlope2,
     kCmdHighPass2Depths, kCmdLowPass2Depths, kCmdAmp2Depths, kSrcVoiceLfo + 1, kInOsc2 + kOscWidth,
     kInVoiceLfoTrigger + 1, 2, 3},
};

constexpr int kLastCordOutputSelector = 38;  // none
constexpr int kLastCordInputSelector = 14;
constexpr int kNoCordSource = 13;  // input selectors 13 and 14 drive nothing

constexpr int64_t envMod(EnvInput input, int envelope)
{
    return kInEnvMod + kEnvelopes * input + envelope;
}

// Engine input fed by a cord's output selector 0..37 (38 = none).
constexpr int64_t kCordDestination[kLastCordOutputSelector] = {
    kInOsc1 + kOscPitch,
    kInOsc1 + kOscWidthSum,
    kInOsc1 + kOscNoise,
    kInOsc2 + kOscNoise,
    kInOsc2 + kOscPitch,
    kInOsc2 + kOscWidthSum,
    kInHighPass1 + kFilterCutoff,
    kInHighPass1 + kFilterResonance,
    kInLowPass1 + kFilterCutoff,
    kInLowPass1 + kFilterResonance,
    kInHighPass2 + kFilterCutoff,
    kInHighPass2 + kFilterResonance,
    kInLowPass2 + kFilterCutoff,
    kInLowPass2 + kFilterResonance,
    kInAmp1 + kAmpSummed,
    kInAmp2 + kAmpSummed,
    kInMixerMod + 1,
    kInMixerMod + 3,
    kInVoiceLfoRate + 0,
    kInVoiceLfoAmount + 0,
    kInVoiceLfoRate + 1,
    kInVoiceLfoAmount + 1,
    envMod(kEnvInitialLevel, 0),
    envMod(kEnvAttackLevel, 0),
    envMod(kEnvAttackTime, 0),
    envMod(kEnvDecayTime, 0),
    envMod(kEnvReleaseTime, 0),
    envMod(kEnvInitialLevel, 2),
    envMod(kEnvAttackLevel, 2),
    envMod(kEnvAttackTime, 2),
    envMod(kEnvDecayTime, 2),
    envMod(kEnvReleaseTime, 2),
    envMod(kEnvAttackTime, 1),
    envMod(kEnvDecayTime, 1),
    envMod(kEnvReleaseTime, 1),
    envMod(kEnvAttackTime, 3),
    envMod(kEnvDecayTime, 3),
    envMod(kEnvReleaseTime, 3),
};
// Engine source driving a cord for input selectors 0..12 (13, 14 = none).
constexpr int64_t kCordSourceOf[kNoCordSource] = {
    kSrcVoiceLfo + 0, kSrcVoiceLfo + 1, kSrcGlobalLfo,   kSrcEnvelope + 0, kSrcEnvelope + 1,
    kSrcEnvelope + 2, kSrcEnvelope + 3, kSrcVelocity,    kSrcPressure,     kSrcBend,
    kSrcModWheel,     kSrcExpression,   kSrcKeyPosition,
};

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

// The handlers of the voice-slot ids, by position inside the slot. Each row
// names the positions it covers and the handler that sends them; a handler
// reads the slot's stored words, not the value that came in, so positions
// that share one send their whole group again. A friend of Orvana: the
// handlers keep its routing flags and part lists.
struct SlotParameters {
    // One change: the slot, the channel of the changed word (0 for the
    // words both channels share) and the position the row was found at.
    struct Change {
        Orvana& o;
        int slot;
        ParamSem& sem;
        int c;
        int position;
        int64_t firstPart = -1;  // the first part the slot's list visited

        const float* ch() const { return sem.channel[c]; }
        const ChannelCommands& cc() const { return kChannel[c]; }
        ParamOrvan& param() const { return o.mParam; }
        void operator()(OrvanCommand command) const { o.mEngine->Parametrage(&o.mParam, command); }

        // Once for every part that plays the slot, with the record's part set.
        template <class Send>
        void eachPart(Send&& send)
        {
            const int64_t length = listLength(o.mPatchListLength[slot]);
            for (int64_t i = 0; i < length; ++i) {
                const int64_t p = o.mPatchList[slot][i];
                if (p < 0 || p >= 8)
                    continue;
                if (firstPart < 0)
                    firstPart = p;
                o.mParam.part = p;
                send(p);
            }
        }
    };
    using Handler = void (*)(Change&);
    struct Row {
        int first;
        int count;
        Handler apply;
        int channel;  // 0 or 1 for the rows of shared words; 0 in channel rows, which take it from the position
    };

    // ---- Values (host-visible positions) ----

    static void voiceLfo(Change& x)
    {
        x.eachPart([&](int64_t) {
            fillLfo(x.param(), x.ch(), x.c, x.o.mTempo);
            x(kCmdVoiceLfo);
        });
    }

    static void pwmDepth(Change& x)
    {
        x.eachPart([&](int64_t p) {
            const float depth = unitValue(x.ch()[kChLfoPwmDepth]);
            x.param().valueA = ParamToAmountPwm(depth);
            x(x.cc().pwmDepth);
            // The LFO feeds the width input only while there is depth to apply.
            int64_t& link = x.o.mPulseWidthLink[x.c][p];
            if (depth == 0.0f) {
                if (link == 1) {
                    link = 0;
                    x.o.mEngine->LibereConnectionEntree(x.cc().pwmInput, x.cc().pwmSource, p);
                }
            } else if (link == 0) {
                link = 1;
                x.o.mEngine->ValideConnection(x.cc().pwmSource, x.cc().pwmInput, p);
            }
        });
    }

    static void oscillatorShape(Change& x)
    {
        x.eachPart([&](int64_t) {
            const float* ch = x.ch();
            x.param().pulseWidth = 1.0f - ParamToWidth(unitValue(ch[kChWidth]));
            x.param().level = ParamToVolNoise(unitValue(ch[kChNoise]));
            x.param().semitones = static_cast<int64_t>(24.0 * static_cast<double>(unitValue(ch[kChAccord])) - 12.0);
            x(x.cc().oscillator);
        });
    }

    static void filterCutoffs(Change& x)
    {
        x.eachPart([&](int64_t) {
            const float* ch = x.ch();
            x.param().cutoff = ParamToFreq(unitValue(ch[kChHpCutoff]));
            x.param().resonance = ParamToResonnance(unitValue(ch[kChHpResonance]));
            x(x.cc().highPass);
            x.param().cutoff = ParamToFreq(unitValue(ch[kChLpCutoff]));
            x.param().resonance = ParamToResonnance(unitValue(ch[kChLpResonance]));
            x(x.cc().lowPass);
        });
    }

    static void lineLevels(Change& x)
    {
        x.eachPart([&](int64_t p) {
            // With the sine detour the filter level moves to the mixer input.
            const float vcf = ParamToVolVcf(unitValue(x.ch()[kChVcfLevel]));
            const float vca = ParamToVolVca(unitValue(x.ch()[kChVcaLevel]));
            if (x.o.mSineSwitch[x.c][p] == 1) {
                x.param().level = vcf;
                x.param().index = x.cc().vcfMixerInput;
                x(kCmdMixerLevel);
                x.param().level = vca;
            } else {
                x.param().level = vcf * vca;
            }
            x(x.cc().amplifier);
        });
    }

    static void sineLevel(Change& x)
    {
        x.eachPart([&](int64_t) {
            x.param().level = ParamToVolSinus(unitValue(x.ch()[kChSineLevel]));
            x.param().index = x.cc().sineMixerInput;
            x(kCmdMixerLevel);
        });
    }

    template <int Envelope>  // 0: the channel's filter envelope, 1: its amplifier envelope
    static void envelope(Change& x)
    {
        x.eachPart([&](int64_t) {
            fillEnvelope(x.param(), x.ch(), 2 * x.c + Envelope);
            x(kCmdEnvelope);
        });
    }

    // Initial and after-touch depths of both channels, whichever changed.
    static void filterDepths(Change& x)
    {
        x.eachPart([&](int64_t) {
            for (int k : {0, 1}) {
                x.param().valueA = unitValue(x.sem.channel[k][kChInitialBrilliance]);
                x.param().valueB = unitValue(x.sem.channel[k][kChAfterBrilliance]);
                x(kChannel[k].highPassDepths);
                x(kChannel[k].lowPassDepths);
            }
        });
    }
    static void amplifierDepths(Change& x)
    {
        x.eachPart([&](int64_t) {
            for (int k : {0, 1}) {
                x.param().valueA = unitValue(x.sem.channel[k][kChInitialLevel]);
                x.param().valueB = unitValue(x.sem.channel[k][kChAfterLevel]);
                x(kChannel[k].amplifierDepths);
            }
        });
    }

    static void detune(Change& x)
    {
        x.eachPart([&](int64_t) {
            x.param().pitchFactor = ParamToFineTune(1.0f - unitValue(x.sem.common[kSemDetune - kSemSynchro]));
            x(kCmdOsc2Factor);
        });
    }

    // The mix of the two lines: a balance, or with the derived oscillator the
    // levels of its two mixer inputs.
    static void sendMix(Change& x, bool derived, float mix)
    {
        if (derived) {
            x.param().level = mix;
            x.param().index = 4;
            x(kCmdMixerLevel);
            x.param().level = 1.0f - mix;
            x.param().index = 5;
            x(kCmdMixerLevel);
        } else {
            x.param().level = mix;
            x(kCmdBalance);
        }
    }
    static float mixOf(const Change& x) { return unitValue(x.sem.common[kSemMix - kSemSynchro]); }
    static bool derivedOn(const Change& x) { return isOn(x.sem.common[kSemDerivedOsc - kSemSynchro]) != 0; }

    static void mix(Change& x)
    {
        x.eachPart([&](int64_t) { sendMix(x, derivedOn(x), mixOf(x)); });
    }

    static void cordAmount(Change& x)
    {
        const int k = x.position - kHostCordAmount;
        x.eachPart([&](int64_t) {
            x.param().index = k;
            x.param().level = ParamToGainModul(unitValue(x.sem.modul[k].amount));
            x(kCmdMatrixAmount);
        });
    }

    // ---- Switches, choices and cord routes (internal positions) ----

    static void oscillatorSwitches(Change& x)
    {
        x.eachPart([&](int64_t) {
            const float* ch = x.ch();
            ParamOrvan& param = x.param();
            const double shape = unitValue(ch[kChSawTriangle]);
            if (shape < 1.0 / 3.0) {
                param.switch1 = 0;
                param.switch3 = 0;
            } else if (shape < 2.0 / 3.0) {
                param.switch1 = 0;
                param.switch3 = 1;
            } else {
                param.switch1 = 1;
                param.switch3 = 0;
            }
            param.switch2 = isOn(ch[kChSquare]);
            param.fixedPitch = isOn(ch[kChKeyTracking]);
            if (x.c == 0)
                param.switch4 = isOn(x.sem.common[kSemSynchro - kSemSynchro]);
            param.semitones = rangeSemitones(unitValue(ch[kChRange]));
            x(x.cc().oscSwitches);
        });
    }

    // Channel II of a part in derived routing has no chain of its own.
    static bool routable(const Change& x, int64_t p) { return x.c == 0 || x.o.mDerivedFlag[p] != 1; }
    static long state(const Change& x, int word) { return static_cast<long>(isOn(x.ch()[word])); }

    static void sine(Change& x)
    {
        x.eachPart([&](int64_t p) {
            if (routable(x, p))
                x.o.connectSine(x.c, state(x, kChSineOn), static_cast<long>(p));
        });
        // The filter level goes to the mixer or the amplifier as the switch says.
        x.o.resendParameter(hostSlotId(x.slot, kHostVcfLevel + x.c * kHostChannel2));
    }

    template <bool LowPass>
    static void filterStage(Change& x)
    {
        x.eachPart([&](int64_t p) {
            if (routable(x, p))
                x.o.connectFilterStage(x.c, LowPass, state(x, LowPass ? kChLpOn : kChHpOn), static_cast<long>(p));
        });
    }

    static void filterSlope(Change& x)
    {
        x.eachPart([&](int64_t) {
            x.param().on = isOn(x.ch()[kChFilterType]);
            x(x.cc().filterSlope);
        });
    }

    // Free-running, retriggered by each note's gate, or following the first
    // part's LFO.
    static void lfoTrigger(Change& x)
    {
        x.eachPart([&](int64_t p) {
            fillLfo(x.param(), x.ch(), x.c, x.o.mTempo);
            x(kCmdVoiceLfo);
            const double trigger = unitValue(x.ch()[kChLfoTrigger]);
            const bool gated = trigger >= 1.0 / 3.0 && trigger < 2.0 / 3.0;
            int64_t& link = x.o.mLfoTriggerLink[x.c][p];
            if (gated && link == 0) {
                link = 1;
                x.o.mEngine->ValideConnection(kSrcGate, x.cc().triggerInput, p);
            } else if (!gated && link == 1) {
                link = 0;
                x.o.mEngine->LibereConnectionEntree(x.cc().triggerInput, kSrcGate, p);
            }
            x.param().code = trigger < 1.0 / 3.0 ? x.firstPart : -1;
            x.param().index = x.c;
            x(kCmdLfoMonoMulti);
        });
    }

    static void derivedOscillator(Change& x)
    {
        const float mix = mixOf(x);
        const bool derived = derivedOn(x);
        x.eachPart([&](int64_t p) {
            if (derived) {
                x.param().level = 1.0f;
                x(kCmdBalance);
            }
            sendMix(x, derived, mix);
            x.o.switchDerived(x.slot, p, derived);
        });
    }

    static void cordRoute(Change& x)
    {
        if (isOn(*paramWord(*x.o.engineProgramme(), kIdCordsEnabled)) == 0)
            return;
        const int k = (x.position - kIntCordOutput) / 2;
        if ((x.position - kIntCordOutput) % 2 == 0)
            cordOutput(x, k);
        else
            cordInput(x, k);
    }

    static void cordOutput(Change& x, int k)
    {
        const int64_t v = cordSelector(x.sem.modul[k].output);
        if (v < 0 || v > kLastCordOutputSelector)
            return;
        x.eachPart([&](int64_t p) {
            int64_t& destination = x.o.mCordDestination[p][k];
            x.o.mEngine->LibereConnectionEntree(destination, kFirstCordSource + k, p);
            if (v == kLastCordOutputSelector) {
                destination = -1;
            } else {
                destination = kCordDestination[v];
                x.o.mEngine->ValideConnection(kFirstCordSource + k, destination, p);
            }
        });
    }

    static void cordInput(Change& x, int k)
    {
        ParamModul& cord = x.sem.modul[k];
        // Read once, so that every part sharing the slot ends up wired alike.
        const int64_t v = cordSelector(cord.input);
        x.eachPart([&](int64_t p) {
            int64_t& source = x.o.mCordSource[p][k];
            x.o.mEngine->LibereConnectionEntree(kFirstCordInput + k, source, p);
            if (v >= 0 && v < kNoCordSource) {
                source = kCordSourceOf[v];
                x.o.mEngine->ValideConnection(source, kFirstCordInput + k, p);
            } else {
                source = -1;
                if (v < 0 || v > kLastCordInputSelector) {
                    // The live record too: the engine reads its own copy.
                    cord.input = 12.0f;
                    storeWord(x.o.getCurrentProgramme()->sem[x.slot].modul[k].input, 12.0f);
                }
            }
        });
    }

    // Rows of a channel block's positions (channel II: the same plus the
    // channel offset), then rows of the positions past both blocks.
    static constexpr Row kValueRows[] = {
        {kHostLfoSpeed, 1, voiceLfo, 0},
        {kHostLfoPwmDepth, 1, pwmDepth, 0},
        {kHostWidth, 2, oscillatorShape, 0},
        {kHostHpCutoff, 4, filterCutoffs, 0},
        {kHostVcfLevel, 1, lineLevels, 0},
        {kHostSineLevel, 1, sineLevel, 0},
        {kHostVcfInitialLevel, 5, envelope<0>, 0},
        {kHostVcaAttack, 4, envelope<1>, 0},
        {kHostVcaLevel, 1, lineLevels, 0},
        {kHostInitialBrilliance, 1, filterDepths, 0},
        {kHostInitialLevel, 1, amplifierDepths, 0},
        {kHostAfterBrilliance, 1, filterDepths, 0},
        {kHostAfterLevel, 1, amplifierDepths, 0},
    };
    static constexpr Row kSharedValueRows[] = {
        {kHostDetune, 1, detune, 0},
        {kHostMix, 1, mix, 0},
        {kHostAccord1, 1, oscillatorShape, 0},
        {kHostAccord2, 1, oscillatorShape, 1},
        {kHostCordAmount, kNumModulsWithIds, cordAmount, 0},
    };
    static constexpr Row kSwitchRows[] = {
        {kIntSawTriangle, 3, oscillatorSwitches, 0},  // wave shape, square, key tracking
        {kIntSineOn, 1, sine, 0},
        {kIntHpOn, 1, filterStage<false>, 0},
        {kIntLpOn, 1, filterStage<true>, 0},
        {kIntFilterType, 1, filterSlope, 0},
        {kIntLfoWave, 3, lfoTrigger, 0},  // wave, trigger, sync
    };
    static constexpr Row kSharedSwitchRows[] = {
        {kIntRange1, 1, oscillatorSwitches, 0},
        {kIntRange2, 1, oscillatorSwitches, 1},
        {kIntDerivedOsc, 1, derivedOscillator, 0},
        {kIntSynchro, 1, oscillatorSwitches, 0},
        {kIntCordOutput, 2 * kNumModulsWithIds, cordRoute, 0},
    };

    template <std::size_t N>
    static const Row* rowOf(const Row (&rows)[N], int position)
    {
        for (const Row& row : rows)
            if (position >= row.first && position < row.first + row.count)
                return &row;
        return nullptr;
    }

    // Positions below 2 * channelBlock are a channel's; the others are
    // shared and their row says the channel.
    template <std::size_t N, std::size_t M>
    static void apply(Orvana& o, int slot, int position, int channelBlock, const Row (&channelRows)[N],
                      const Row (&sharedRows)[M])
    {
        ParamProgramme* programme = o.engineProgramme();
        if (programme == nullptr || slot < 0 || slot >= kNumVoiceSlots)
            return;
        int c = 0;
        const Row* row = nullptr;
        if (position >= 0 && position < 2 * channelBlock) {
            c = position / channelBlock;
            row = rowOf(channelRows, position % channelBlock);
        } else if ((row = rowOf(sharedRows, position)) != nullptr) {
            c = row->channel;
        }
        if (row == nullptr)
            return;
        Change change{o, slot, programme->sem[slot], c, position};
        row->apply(change);
    }
};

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
    SlotParameters::apply(*this, slot, position, kHostChannel2, SlotParameters::kValueRows,
                          SlotParameters::kSharedValueRows);
}

// Voice-slot switches, choices and cord routes, id 1000 + 44 * slot + position.
// Switches and choices are normalised words; like the values, NaN reads as 0.
void Orvana::applySlotSwitch(int slot, int position)
{
    SlotParameters::apply(*this, slot, position, kIntChannel2, SlotParameters::kSwitchRows,
                          SlotParameters::kSharedSwitchRows);
}
