// Voice-slot values and switches: which parts hear a change, the command each
// value becomes, the pulse-width and LFO trigger links, and the patch cords.

#include "core/ParamIds.h"
#include "VoiceRig.h"

#include <functional>

namespace orvana::test {
namespace {

using Access = OrvanaVoiceTestAccess;
using VoiceParams = VoiceFixture;

// ---- Which parts hear a slot change ---------------------------------------------

TEST_F(VoiceParams, ASlotChangeReachesEachPartOfItsListInListOrder)
{
    // Negative entries are skipped; entries past the length are not parts.
    Access::setPartList(*o, 1, {5, -1, 2, 7}, 3);
    // Written straight into the slot, so it sends nothing by itself. The low-pass change below
    // makes the slot send both filters of the channel, and the high-pass command picks this 0.25
    // up.
    sem(1).channel[0][kChHpCutoff] = 0.25f;

    set(hostSlotId(1, kHostLpCutoff), 0.75f);

    // Part 7 stands at index 3, past the length of 3, and -1 is skipped, which leaves 5 and then
    // 2. Both commands of one part go out before the next part's.
    EXPECT_EQ(wires->log(), (std::vector<std::string>{cmd(kCmdHighPass1, 5), cmd(kCmdLowPass1, 5),
                                                      cmd(kCmdHighPass1, 2), cmd(kCmdLowPass1, 2)}));
    const auto ops = wires->commandOps();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_FLOAT_EQ(ops[0].record.cutoff, ParamToFreq(0.25f));
    EXPECT_FLOAT_EQ(ops[1].record.cutoff, ParamToFreq(0.75f));
    // The test leaves the low-pass resonance alone, so this expects the slot's word to start at 0.
    EXPECT_FLOAT_EQ(ops[1].record.resonance, ParamToResonnance(0.0f));
}

TEST_F(VoiceParams, ASlotNoPartPlaysIsStoredAndNotifiedButSendsNothing)
{
    // Slot 0 has a part, so the silence below comes from slot 7 having none.
    playSlot(0, {0});
    set(hostSlotId(7, kHostLfoSpeed), 0.3f);
    set(internalSlotId(7, kIntLpOn), 0.0f);
    set(internalSlotId(7, kIntCordOutput), 3.0f);
    // The streamed message is evaluated only when the check fails, so front() is not called while
    // nothing was recorded.
    EXPECT_TRUE(wires->ops.empty()) << wires->log().front();
    EXPECT_FLOAT_EQ(o->getParameter(hostSlotId(7, kHostLfoSpeed)), 0.3f);
    EXPECT_TRUE(editor->noticed(434));
}

// Comparing the whole list of ids pins the order as well: the switch's own notice comes first, the
// level's second, and there is no third.
TEST_F(VoiceParams, TheSineSwitchReSendsTheFilterLevelEvenWhenNoPartPlaysTheSlot)
{
    set(internalSlotId(7, kIntSineOn), 1.0f);
    EXPECT_TRUE(wires->ops.empty());
    EXPECT_EQ(editor->noticedIds(), (std::vector<long>{internalSlotId(7, kIntSineOn), 434 + 8}));

    // Without this the exact list below would still start with the two notices of channel 1.
    reset();
    set(internalSlotId(7, kIntSineOn + kIntChannel2), 1.0f);
    EXPECT_EQ(editor->noticedIds(), (std::vector<long>{internalSlotId(7, kIntSineOn + kIntChannel2), 434 + 32}));
}

// ---- What each value becomes ------------------------------------------------------

// One change of slot 2 played by part 6: the commands it sends and what they
// carry. Words are set in the slot before the change.
struct ValueCase {
    // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    int id;
    // Writes the slot's words or the instance's state directly, before the change that makes the
    // commands go out. It must also store the word behind id, because the test sends back what the
    // slot already holds.
    std::function<void(ParamSem&, Orvana&)> prepare;
    // The expected command numbers in sending order; a command sent twice is listed twice.
    std::vector<int> commands;
    // Runs only after the command numbers matched, so it may index as many operations as commands
    // lists.
    std::function<void(const std::vector<VoiceOp>&)> check;
};

// Slot and part differ and neither is 0, so a mix-up of the two indices or a fallback to index 0
// shows.
constexpr int kSlot = 2;
constexpr int kPart = 6;

float& ch1(ParamSem& s, int c)
{
    return s.channel[0][c];
}
float& ch2(ParamSem& s, int c)
{
    return s.channel[1][c];
}
// Takes the word's number in the whole slot, while the common array begins at kSemSynchro:
// kSemSynchro itself is entry 0. A smaller number would index before the array.
float& common(ParamSem& s, int w)
{
    return s.common[w - kSemSynchro];
}

// Expected values are literals where a row pins a conversion, and calls of the conversion function
// where only the routing of the word matters.
const ValueCase kValueCases[] = {
    {"Lfo1FreeRunning",
     hostSlotId(kSlot, kHostLfoSpeed),
     [](ParamSem& s, Orvana&) {
         ch1(s, kChLfoSpeed) = 0.5f;
         ch1(s, kChLfoWave) = 0.4f;
     },
     {kCmdVoiceLfo},
     [](const auto& ops) {
         EXPECT_EQ(ops[0].record.index, 0);
         EXPECT_EQ(ops[0].record.wave, 65);
         EXPECT_FLOAT_EQ(ops[0].record.rate, ParamToLfoSpeed(0.5f));
         EXPECT_EQ(ops[0].record.sync, 0);
         // Tempo and division are filled in although sync is 0; the record is not reduced to the
         // fields a free-running LFO needs.
         EXPECT_FLOAT_EQ(ops[0].record.tempo, 120.0f);
         EXPECT_EQ(ops[0].record.division, 1);
     }},
    {"Lfo2SyncedToTheHostTempo",
     hostSlotId(kSlot, kHostLfoSpeed + kHostChannel2),
     [](ParamSem& s, Orvana& o) {
         ch2(s, kChLfoSpeed) = 0.46f;
         ch2(s, kChLfoSync) = 1.0f;
         ch2(s, kChLfoWave) = 0.95f;
         // Sets the instance's stored tempo, so that 93 in the record cannot be a fixed default of
         // 120.
         OrvanaVoiceTestAccess::setTempo(o, 93.0);
     },
     {kCmdVoiceLfo},
     [](const auto& ops) {
         EXPECT_EQ(ops[0].record.index, 1);
         EXPECT_EQ(ops[0].record.wave, 64);
         EXPECT_EQ(ops[0].record.sync, 1);
         EXPECT_EQ(ops[0].record.division, 1) << "ParamToSyncLfo(0.46)";
         EXPECT_FLOAT_EQ(ops[0].record.tempo, 93.0f);
         EXPECT_FLOAT_EQ(ops[0].record.rate, ParamToLfoSpeed(0.46f));
     }},
    {"Osc1WidthNoiseAndAccord",
     hostSlotId(kSlot, kHostWidth),
     [](ParamSem& s, Orvana&) {
         ch1(s, kChWidth) = 0.0f;
         ch1(s, kChNoise) = 0.5f;
         ch1(s, kChAccord) = 0.75f;
     },
     {kCmdOsc1Shape},
     [](const auto& ops) {
         // A width word of 0 becomes 0.52, and the word 1 in the next row becomes 0.9.
         EXPECT_FLOAT_EQ(ops[0].record.pulseWidth, 0.52f);
         EXPECT_FLOAT_EQ(ops[0].record.level, 1.0f);
         // 24 * 0.75 - 12 = 6 semitones.
         EXPECT_EQ(ops[0].record.semitones, 6);
     }},
    {"Osc2AccordBelowTheMiddleTruncatesTowardZero",
     hostSlotId(kSlot, kHostAccord2),
     [](ParamSem& s, Orvana&) {
         ch2(s, kChWidth) = 1.0f;
         ch2(s, kChAccord) = 0.46f;  // 24 * 0.46 - 12 = -0.96
     },
     {kCmdOsc2Shape},
     [](const auto& ops) {
         EXPECT_FLOAT_EQ(ops[0].record.pulseWidth, 0.9f);
         // -0.96 cut toward zero is 0; rounding or flooring would give -1.
         EXPECT_EQ(ops[0].record.semitones, 0);
     }},
    {"Channel2FiltersSendHighPassThenLowPass",
     hostSlotId(kSlot, kHostHpResonance + kHostChannel2),
     [](ParamSem& s, Orvana&) {
         ch2(s, kChHpCutoff) = 0.05f;
         ch2(s, kChHpResonance) = 0.5f;
         ch2(s, kChLpCutoff) = 1.0f;
         ch2(s, kChLpResonance) = 1.0f;
     },
     {kCmdHighPass2, kCmdLowPass2},
     [](const auto& ops) {
         // Only the high-pass resonance was changed, yet both filters are sent with all four
         // words. The literals also pin the conversions at these points: 0.05 gives 27.5 and 1.0
         // gives 20000 for the cutoff.
         EXPECT_FLOAT_EQ(ops[0].record.cutoff, 27.5f);
         EXPECT_FLOAT_EQ(ops[0].record.resonance, 1.769f);
         EXPECT_FLOAT_EQ(ops[1].record.cutoff, 20000.0f);
         EXPECT_FLOAT_EQ(ops[1].record.resonance, 10.614f);
     }},
    {"LevelsMultiplyWhileTheSineSwitchIsOff",
     hostSlotId(kSlot, kHostVcaLevel),
     [](ParamSem& s, Orvana&) {
         // With the switch off, the two words leave as one product in a single amplifier command.
         // The next row shows them split.
         ch1(s, kChVcfLevel) = 0.5f;
         ch1(s, kChVcaLevel) = 0.8f;
     },
     {kCmdAmp1Level},
     [](const auto& ops) { EXPECT_FLOAT_EQ(ops[0].record.level, ParamToVolVcf(0.5f) * ParamToVolVca(0.8f)); }},
    {"WithTheSineSwitchOnTheFilterLevelGoesToTheMixer",
     hostSlotId(kSlot, kHostVcfLevel + kHostChannel2),
     [](ParamSem& s, Orvana& o) {
         ch2(s, kChVcfLevel) = 0.5f;
         ch2(s, kChVcaLevel) = 0.8f;
         // The switch is kept per channel and part, not per slot, so it is set for the part that
         // plays the slot. Channel index 1 is the second channel, matching kHostChannel2.
         OrvanaVoiceTestAccess::sine(o, 1, kPart) = 1;
     },
     {kCmdMixerLevel, kCmdAmp2Level},
     [](const auto& ops) {
         // Mixer input 2 takes channel 2's filter level. Its sine level goes to input 3 and the
         // mix to inputs 4 and 5, as later rows show.
         EXPECT_EQ(ops[0].record.index, 2);
         EXPECT_FLOAT_EQ(ops[0].record.level, ParamToVolVcf(0.5f));
         // The filter level is no longer a factor here; only the amplifier word remains.
         EXPECT_FLOAT_EQ(ops[1].record.level, ParamToVolVca(0.8f));
     }},
    {"SineLevelToItsMixerInput",
     hostSlotId(kSlot, kHostSineLevel + kHostChannel2),
     [](ParamSem& s, Orvana&) { ch2(s, kChSineLevel) = 0.3f; },
     {kCmdMixerLevel},
     [](const auto& ops) {
         EXPECT_EQ(ops[0].record.index, 3);
         EXPECT_FLOAT_EQ(ops[0].record.level, ParamToVolSinus(0.3f));
     }},
    {"FilterEnvelopeStartsBelowZeroAndEndsAtZero",
     hostSlotId(kSlot, kHostVcfDecay),
     [](ParamSem& s, Orvana&) {
         ch1(s, kChVcfAttack) = 0.1f;
         ch1(s, kChVcfDecay) = 0.0f;
         ch1(s, kChVcfRelease) = 0.2f;
         ch1(s, kChVcfInitialLevel) = 0.4f;
         ch1(s, kChVcfAttackLevel) = 0.9f;
         ch1(s, kChVcaSustain) = 0.7f;  // not the filter's
     },
     {kCmdEnvelope},
     [](const auto& ops) {
         const ParamOrvan& r = ops[0].record;
         EXPECT_EQ(r.index, 0);
         EXPECT_FLOAT_EQ(r.attack, ParamToMilliSecAttaque(0.1f));
         // A decay word of 0 still gives 4, not 0.
         EXPECT_FLOAT_EQ(r.decay, 4.0f);
         EXPECT_FLOAT_EQ(r.release, ParamToMilliSecRelease(0.2f));
         EXPECT_FLOAT_EQ(r.level1, -ParamToInitialLevel(0.4f));
         // The equality above would also hold if the conversion gave 0, so the sign is checked
         // separately.
         EXPECT_LT(r.level1, 0.0f);
         EXPECT_FLOAT_EQ(r.level2, ParamToAttaqueLevel(0.9f));
         // Stays 0 although the amplifier's sustain was set to 0.7 in the same channel.
         EXPECT_FLOAT_EQ(r.level3, 0.0f);
     }},
    {"AmplifierEnvelopeSendsItsSustainUnconverted",
     hostSlotId(kSlot, kHostVcaSustain + kHostChannel2),
     [](ParamSem& s, Orvana&) {
         ch2(s, kChVcaAttack) = 0.3f;
         ch2(s, kChVcaDecay) = 0.6f;
         ch2(s, kChVcaSustain) = 0.37f;
         ch2(s, kChVcaRelease) = 1.0f;
     },
     {kCmdEnvelope},
     [](const auto& ops) {
         const ParamOrvan& r = ops[0].record;
         // The filter envelope of channel 1 in the row above is index 0, and the amplifier
         // envelope of channel 2 is index 3.
         EXPECT_EQ(r.index, 3);
         EXPECT_FLOAT_EQ(r.attack, ParamToMilliSecAttaque(0.3f));
         EXPECT_FLOAT_EQ(r.decay, ParamToMilliSecDecay(0.6f));
         EXPECT_FLOAT_EQ(r.release, 30000.0f);
         // The first two levels are fixed at 0 and 1; of the three, only the last comes from a
         // slot word.
         EXPECT_FLOAT_EQ(r.level1, 0.0f);
         EXPECT_FLOAT_EQ(r.level2, 1.0f);
         EXPECT_FLOAT_EQ(r.level3, 0.37f);
     }},
    {"AnyBrillianceSendsAllFourFilterDepths",
     hostSlotId(kSlot, kHostAfterBrilliance + kHostChannel2),
     [](ParamSem& s, Orvana&) {
         ch1(s, kChInitialBrilliance) = 0.1f;
         ch1(s, kChAfterBrilliance) = 0.2f;
         ch2(s, kChInitialBrilliance) = 0.3f;
         ch2(s, kChAfterBrilliance) = 0.4f;
     },
     {kCmdHighPass1Depths, kCmdLowPass1Depths, kCmdHighPass2Depths, kCmdLowPass2Depths},
     [](const auto& ops) {
         // Rows follow the command order. The high-pass and low-pass of a channel share one pair,
         // with the initial brilliance in valueA and the after-touch word in valueB.
         const float expected[4][2] = {{0.1f, 0.2f}, {0.1f, 0.2f}, {0.3f, 0.4f}, {0.3f, 0.4f}};
         for (int i = 0; i < 4; ++i) {
             EXPECT_FLOAT_EQ(ops[i].record.valueA, expected[i][0]) << i;
             EXPECT_FLOAT_EQ(ops[i].record.valueB, expected[i][1]) << i;
         }
     }},
    {"AnyTouchLevelSendsBothAmplifiers",
     hostSlotId(kSlot, kHostInitialLevel),
     [](ParamSem& s, Orvana&) {
         ch1(s, kChInitialLevel) = 0.1f;
         ch1(s, kChAfterLevel) = 0.2f;
         ch2(s, kChInitialLevel) = 0.3f;
         ch2(s, kChAfterLevel) = 0.4f;
     },
     {kCmdAmp1Depths, kCmdAmp2Depths},
     [](const auto& ops) {
         // Although only channel 1's initial level was changed, channel 2's amplifier gets its own
         // pair too.
         EXPECT_FLOAT_EQ(ops[0].record.valueA, 0.1f);
         EXPECT_FLOAT_EQ(ops[0].record.valueB, 0.2f);
         EXPECT_FLOAT_EQ(ops[1].record.valueA, 0.3f);
         EXPECT_FLOAT_EQ(ops[1].record.valueB, 0.4f);
     }},
    {"DetuneIsReversed",
     hostSlotId(kSlot, kHostDetune),
     [](ParamSem& s, Orvana&) { common(s, kSemDetune) = 1.0f; },
     {kCmdOsc2Factor},
     [](const auto& ops) { EXPECT_FLOAT_EQ(ops[0].record.pitchFactor, 0.97f); }},
    {"MixIsTheChannelBalance",
     hostSlotId(kSlot, kHostMix),
     [](ParamSem& s, Orvana&) { common(s, kSemMix) = 0.3f; },
     {kCmdBalance},
     [](const auto& ops) { EXPECT_FLOAT_EQ(ops[0].record.level, 0.3f); }},
    {"WithTheDerivedSwitchMixSetsTheTwoMixerInputs",
     hostSlotId(kSlot, kHostMix),
     [](ParamSem& s, Orvana&) {
         common(s, kSemMix) = 0.3f;
         // 0.5 already counts as on. The second mixer input then gets the complement of the mix: 1
         // - 0.3 = 0.7.
         common(s, kSemDerivedOsc) = 0.5f;
     },
     {kCmdMixerLevel, kCmdMixerLevel},
     [](const auto& ops) {
         EXPECT_EQ(ops[0].record.index, 4);
         EXPECT_FLOAT_EQ(ops[0].record.level, 0.3f);
         EXPECT_EQ(ops[1].record.index, 5);
         EXPECT_FLOAT_EQ(ops[1].record.level, 0.7f);
     }},
    {"CordAmountToItsMatrixChannel",
     hostSlotId(kSlot, kHostCordAmount + 9),
     [](ParamSem& s, Orvana&) { s.modul[9].amount = 0.75f; },
     {kCmdMatrixAmount},
     [](const auto& ops) {
         // The cord's number is used unchanged as the matrix channel. An amount of 0.75 becomes
         // 0.0975, compared with a tolerance of 1e-6.
         EXPECT_EQ(ops[0].record.index, 9);
         EXPECT_NEAR(ops[0].record.level, 0.0975f, 1e-6);
     }},
    {"FilterSlopeOfChannel2",
     internalSlotId(kSlot, kIntFilterType + kIntChannel2),
     [](ParamSem& s, Orvana&) { ch2(s, kChFilterType) = 0.5f; },
     {kCmdSlope2},
     [](const auto& ops) { EXPECT_EQ(ops[0].record.on, 1); }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ValueCase's namespace.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoiceValues : public VoiceFixture, public ::testing::WithParamInterface<ValueCase> {};

// Each row stores its words, then sets the parameter to the value it already has. That must still
// send, so no command may be skipped because a value is unchanged.
TEST_P(VoiceValues, AChangeSendsItsCommandsWithTheConvertedWords)
{
    const ValueCase& c = GetParam();
    playSlot(kSlot, {kPart});
    c.prepare(sem(kSlot), *o);
    set(c.id, o->getParameter(c.id));

    const auto ops = wires->commandOps();
    std::vector<int> numbers;
    for (const VoiceOp& op : ops) {
        numbers.push_back(op.number);
        EXPECT_EQ(op.part, kPart);
    }
    // Stops the test when the count or order is off, before check indexes into ops.
    ASSERT_EQ(numbers, c.commands);
    // These rows only send values; none of them may connect or free an engine input.
    EXPECT_TRUE(wires->wiring().empty());
    c.check(ops);
}

INSTANTIATE_TEST_SUITE_P(Rows, VoiceValues, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Oscillator switches --------------------------------------------------------

struct OscCase {
    // The first line holds the words written to the slot, the second what the record must carry.
    // The initialisers below rely on this order.
    float sawTriangle, square, keyboard, range;
    int64_t switch1, switch2, switch3, fixedPitch, semitones;
};

TEST_F(VoiceParams, OscillatorSwitchesPickTheWavesAndTheRange)
{
    // The saw/triangle word has three positions: 0.2 sets neither switch, 0.5 sets switch3, and
    // 2/3 and above set switch1. Square sets switch2 and key tracking sets fixedPitch, both on at
    // 0.5 and off at 0.4. The range word picks the semitones, from 24 at 0 down to -12 at 1.
    const OscCase cases[] = {
        {0.2f, 0.4f, 0.4f, 0.0f, 0, 0, 0, 0, 24}, {0.5f, 0.5f, 0.5f, 0.2f, 0, 1, 1, 1, 19},
        {0.9f, 0.0f, 1.0f, 0.4f, 1, 0, 0, 1, 12}, {2.0f / 3.0f, 1.0f, 0.0f, 0.5f, 1, 1, 0, 0, 7},
        {1.0f, 0.0f, 0.0f, 0.7f, 1, 0, 0, 0, 0},  {1.0f, 0.0f, 0.0f, 1.0f, 1, 0, 0, 0, -12},
    };
    playSlot(0, {1});
    for (const OscCase& c : cases) {
        // Both channels get the same words, so one expected row serves whichever channel an id
        // belongs to.
        for (int channel = 0; channel < 2; ++channel) {
            float* ch = sem(0).channel[channel];
            ch[kChSawTriangle] = c.sawTriangle;
            ch[kChSquare] = c.square;
            ch[kChKeyTracking] = c.keyboard;
            ch[kChRange] = c.range;
        }
        // Every switch of a channel sends the same whole command; so do the
        // range ids and, for channel I, the synchro.
        const int ids[] = {internalSlotId(0, kIntSawTriangle), internalSlotId(0, kIntSquare),
                           internalSlotId(0, kIntKeyTracking), internalSlotId(0, kIntRange1),
                           internalSlotId(0, kIntSynchro),     internalSlotId(0, kIntSquare + kIntChannel2),
                           internalSlotId(0, kIntRange2)};
        for (int id : ids) {
            reset();
            set(id, o->getParameter(id));
            const auto ops = wires->commandOps();
            ASSERT_EQ(ops.size(), 1u) << id;
            // Entries 5 and 6 are channel 2's ids. The test goes by position, so an id inserted
            // before them shifts these indices.
            const bool second = id == ids[5] || id == ids[6];
            EXPECT_EQ(ops[0].number, second ? kCmdOsc2Wave : kCmdOsc1Wave) << id;
            const ParamOrvan& r = ops[0].record;
            SCOPED_TRACE(::testing::Message() << "saw/tri " << c.sawTriangle << " range " << c.range << " id " << id);
            EXPECT_EQ(r.switch1, c.switch1);
            EXPECT_EQ(r.switch2, c.switch2);
            EXPECT_EQ(r.switch3, c.switch3);
            EXPECT_EQ(r.fixedPitch, c.fixedPitch);
            EXPECT_EQ(r.semitones, c.semitones);
        }
    }
}

TEST_F(VoiceParams, OnlyChannelOneCarriesTheSynchro)
{
    playSlot(0, {1});
    // Stores the word first; the set below then makes the channel send it as switch4.
    common(sem(0), kSemSynchro) = 1.0f;
    set(internalSlotId(0, kIntSynchro), 1.0f);
    ASSERT_EQ(wires->commandOps().size(), 1u);
    EXPECT_EQ(wires->commandOps()[0].record.switch4, 1);

    // Changes the slot's word without sending anything, so that the old 1 in the record and the
    // new 0 in the slot can be told apart.
    common(sem(0), kSemSynchro) = 0.0f;
    set(internalSlotId(0, kIntSawTriangle + kIntChannel2), 1.0f);  // leaves the field alone
    EXPECT_EQ(wires->commandOps().back().number, kCmdOsc2Wave);
    // Still the 1 of the earlier channel 1 command: a channel 2 command does not write this field,
    // so its value there says nothing about the slot.
    EXPECT_EQ(wires->commandOps().back().record.switch4, 1);
    set(internalSlotId(0, kIntSawTriangle), 1.0f);
    EXPECT_EQ(wires->commandOps().back().record.switch4, 0);
}

// ---- Pulse-width and LFO trigger links --------------------------------------------

TEST_F(VoiceParams, PulseWidthDepthConnectsTheLfoOnceAndFreesItAtZero)
{
    // The connection is remembered per channel and part, so a depth change wires only when it
    // crosses between zero and non-zero. Two parts show that each is handled by itself.
    playSlot(4, {0, 7});
    const int depth1 = hostSlotId(4, kHostLfoPwmDepth);
    const int depth2 = hostSlotId(4, kHostLfoPwmDepth + kHostChannel2);

    set(depth1, 0.3f);
    // For each part the depth goes out before the LFO is connected, and one part is finished
    // before the next begins.
    EXPECT_EQ(wires->log(),
              (std::vector<std::string>{cmd(kCmdOsc1WidthDepth, 0), connected(kSrcVoiceLfo, kInOsc1 + kOscWidth, 0),
                                        cmd(kCmdOsc1WidthDepth, 7), connected(kSrcVoiceLfo, kInOsc1 + kOscWidth, 7)}));
    EXPECT_FLOAT_EQ(wires->commandOps()[0].record.valueA, ParamToAmountPwm(0.3f));
    reset();
    set(depth1, 0.2f);
    EXPECT_TRUE(wires->wiring().empty()) << "already connected";
    reset();
    set(depth1, 0.0f);
    // Zero is still sent as a depth; freeing the LFO comes on top of it.
    EXPECT_EQ(wires->log(),
              (std::vector<std::string>{cmd(kCmdOsc1WidthDepth, 0), freed(kSrcVoiceLfo, kInOsc1 + kOscWidth, 0),
                                        cmd(kCmdOsc1WidthDepth, 7), freed(kSrcVoiceLfo, kInOsc1 + kOscWidth, 7)}));
    reset();
    set(depth1, 0.0f);
    EXPECT_TRUE(wires->wiring().empty()) << "already free";

    reset();
    set(depth2, 0.2f);
    // Channel 2 has its own LFO source, oscillator input and link, so it connects although channel
    // 1 has just been freed.
    EXPECT_EQ(wires->log(), (std::vector<std::string>{
                                cmd(kCmdOsc2WidthDepth, 0), connected(kSrcVoiceLfo + 1, kInOsc2 + kOscWidth, 0),
                                cmd(kCmdOsc2WidthDepth, 7), connected(kSrcVoiceLfo + 1, kInOsc2 + kOscWidth, 7)}));
}

// The trigger word has three positions. Low values make the LFO follow the slot's first part,
// middle ones connect the gate to retrigger it, and high ones let it run free. The code sent is
// that part's number in the first case and -1 in the other two.
TEST_F(VoiceParams, LfoTriggerFollowsTheFirstPartRetriggersOrRunsFree)
{
    // The leading -1 makes the first real part 6, found by skipping negative entries and not by
    // taking entry 0.
    playSlot(5, {-1, 6, 3});
    const int trigger = internalSlotId(5, kIntLfoTrigger);
    // Collects the codes sent since the last reset. It also expects index 0, so it suits changes
    // of LFO 1 only.
    auto codes = [this] {
        std::vector<int64_t> found;
        for (const VoiceOp& op : wires->commandOps())
            if (op.number == kCmdLfoMonoMulti) {
                EXPECT_EQ(op.record.index, 0);
                found.push_back(op.record.code);
            }
        return found;
    };

    set(trigger, 0.5f);
    EXPECT_EQ(wires->log(),
              (std::vector<std::string>{cmd(kCmdVoiceLfo, 6), connected(kSrcGate, kInVoiceLfoTrigger, 6),
                                        cmd(kCmdLfoMonoMulti, 6), cmd(kCmdVoiceLfo, 3),
                                        connected(kSrcGate, kInVoiceLfoTrigger, 3), cmd(kCmdLfoMonoMulti, 3)}));
    EXPECT_EQ(codes(), (std::vector<int64_t>{-1, -1}));

    reset();
    set(trigger, 0.2f);
    // The wiring strings name no part here, so the two equal entries are one for each part.
    EXPECT_EQ(wires->wiring(),
              (std::vector<std::string>{freed(kSrcGate, kInVoiceLfoTrigger), freed(kSrcGate, kInVoiceLfoTrigger)}));
    EXPECT_EQ(codes(), (std::vector<int64_t>{6, 6})) << "both follow the slot's first part";

    reset();
    set(trigger, 0.9f);
    // The gate was already released at 0.2, so moving on to 0.9 frees nothing and only the code
    // changes.
    EXPECT_TRUE(wires->wiring().empty());
    EXPECT_EQ(codes(), (std::vector<int64_t>{-1, -1}));

    set(trigger, 0.5f);
    // The gate is connected again first, so that the step from retriggering straight to running
    // free has something to release.
    reset();
    set(trigger, 0.9f);
    EXPECT_EQ(wires->wiring(),
              (std::vector<std::string>{freed(kSrcGate, kInVoiceLfoTrigger), freed(kSrcGate, kInVoiceLfoTrigger)}));

    // LFO 2 has its own input and its own flag.
    reset();
    set(internalSlotId(5, kIntLfoTrigger + kIntChannel2), 0.4f);
    EXPECT_EQ(wires->wiring(), (std::vector<std::string>{connected(kSrcGate, kInVoiceLfoTrigger + 1),
                                                         connected(kSrcGate, kInVoiceLfoTrigger + 1)}));
    // The 0.9 before left LFO 1 unlinked, and connecting LFO 2 for the same part must not change
    // that.
    EXPECT_EQ(Access::triggerLink(*o, 0, 6), 0);
    EXPECT_EQ(Access::triggerLink(*o, 1, 6), 1);
}

// ---- Patch cords --------------------------------------------------------------------

TEST_F(VoiceParams, CordRoutesAreStoredOnlyWhileTheCordsAreDisabled)
{
    // enableCords() is not called here, which is the whole difference from the tests below. Output
    // and input selectors alternate, so cord 4 lies 2 * 4 ids after cord 0.
    playSlot(0, {0});
    set(internalSlotId(0, kIntCordOutput + 2 * 4), 3.0f);
    set(internalSlotId(0, kIntCordInput + 2 * 4), 40.0f);
    EXPECT_TRUE(wires->ops.empty());
    // With the cords enabled, an input selector of 40 would be replaced by 12.
    EXPECT_FLOAT_EQ(sem(0).modul[4].input, 40.0f) << "not reset while disabled";
    EXPECT_EQ(Access::cordDestination(*o, 0, 4), -1);
    EXPECT_EQ(Access::cordSource(*o, 0, 4), -1);
}

TEST_F(VoiceParams, CordOutputSelectorsChooseTheirEngineInputs)
{
    // The index is the selector and the value the engine input it leads to. The order is
    // irregular, so a selector cannot be computed from its input.
    const int64_t expected[38] = {2,  5,  6,  14, 10, 13, 17, 18, 33, 34, 25, 26, 41,  42, 63, 70, 54, 56, 72,
                                  74, 73, 75, 82, 86, 90, 94, 98, 84, 88, 92, 96, 100, 91, 95, 99, 93, 97, 101};
    enableCords();
    playSlot(1, {3});
    const int id = internalSlotId(1, kIntCordOutput + 2 * 2);
    // The part starts without a destination, and the first change still issues a free, naming -1.
    int64_t previous = -1;
    for (int v = 0; v < 38; ++v) {
        reset();
        set(id, static_cast<float>(v) + 0.5f);  // taken as an integer
        // The old input is freed before the new one is connected.
        const std::vector<std::string> wiring = {freed(kSrcMatrix + 2, previous),
                                                 connected(kSrcMatrix + 2, expected[v])};
        EXPECT_EQ(wires->wiring(), wiring) << "selector " << v;
        EXPECT_EQ(Access::cordDestination(*o, 3, 2), expected[v]);
        previous = expected[v];
    }

    // 38 is the first value past the table and a valid choice: it frees the last destination and
    // connects nothing.
    reset();
    set(id, 38.0f);  // none
    EXPECT_EQ(wires->wiring(), (std::vector<std::string>{freed(kSrcMatrix + 2, expected[37])}));
    EXPECT_EQ(Access::cordDestination(*o, 3, 2), -1);

    set(id, 5.0f);
    // 39 is just past "none", -1 lies below the range and 1e12 does not fit a 32-bit integer.
    // Unlike 38, these leave the route of selector 5, input 13, in place, while the slot still
    // stores the word.
    for (float ignored : {39.0f, -1.0f, 1.0e12f}) {
        reset();
        set(id, ignored);
        EXPECT_TRUE(wires->ops.empty()) << ignored;
        EXPECT_EQ(Access::cordDestination(*o, 3, 2), 13);
        EXPECT_FLOAT_EQ(sem(1).modul[2].output, ignored) << "stored as given";
    }
}

TEST_F(VoiceParams, CordInputSelectorsChooseTheirSourcesAndBadOnesResetTo12)
{
    const int64_t expected[13] = {29, 30, 31, 12, 13, 14, 15, 24, 25, 26, 23, 27, 19};
    enableCords();
    playSlot(6, {1, 4});
    const int id = internalSlotId(6, kIntCordInput + 2 * 7);
    for (int v = 0; v < 13; ++v) {
        // Read from part 1 alone, since both parts change together. Reading it also covers the
        // first pass without assuming a starting source.
        const int64_t before = Access::cordSource(*o, 1, 7);
        reset();
        set(id, static_cast<float>(v));
        const std::string from = freed(before, kInMatrix + 7);
        const std::string to = connected(expected[v], kInMatrix + 7);
        // Part 1 is freed and reconnected before part 4 is touched.
        EXPECT_EQ(wires->wiring(), (std::vector<std::string>{from, to, from, to})) << "selector " << v;
    }

    // 14.9 is cut to 14, so both values mean no source.
    for (float none : {13.0f, 14.9f}) {
        set(id, 0.0f);
        // Drops the wiring of selector 0, so that only the release of its source, 29, is left to
        // compare.
        reset();
        set(id, none);
        EXPECT_EQ(wires->wiring(),
                  (std::vector<std::string>{freed(expected[0], kInMatrix + 7), freed(expected[0], kInMatrix + 7)}));
        EXPECT_EQ(Access::cordSource(*o, 4, 7), -1);
        EXPECT_FLOAT_EQ(sem(6).modul[7].input, none) << "13 and 14 are kept";
    }

    set(id, 2.0f);
    reset();
    set(id, 20.0f);
    // 20 is out of range. The parts lose source 31, and the word falls back to 12 without
    // connecting source 19, which setting 12 explicitly does. After this the stored word and the
    // parts' routes differ.
    EXPECT_EQ(wires->wiring(),
              (std::vector<std::string>{freed(expected[2], kInMatrix + 7), freed(expected[2], kInMatrix + 7)}))
        << "no part gets the default";
    EXPECT_EQ(Access::cordSource(*o, 1, 7), -1);
    EXPECT_EQ(Access::cordSource(*o, 4, 7), -1);
    EXPECT_FLOAT_EQ(o->getParameter(id), 12.0f);
}

// Sending a fresh slot's own words back shows what they mean once the cords are enabled.
TEST_F(VoiceParams, TheDefaultCordHasNoDestinationAndNoAmount)
{
    enableCords();
    playSlot(0, {2});
    set(internalSlotId(0, kIntCordOutput), sem(0).modul[0].output);
    set(internalSlotId(0, kIntCordInput), sem(0).modul[0].input);
    set(hostSlotId(0, kHostCordAmount), sem(0).modul[0].amount);
    EXPECT_EQ(Access::cordDestination(*o, 2, 0), -1);
    // 19 is the source of input selector 12, the same value that out-of-range selectors fall back
    // to.
    EXPECT_EQ(Access::cordSource(*o, 2, 0), 19);
    // The amount was set last, so the newest command is the matrix amount.
    EXPECT_FLOAT_EQ(wires->commandOps().back().record.level, 0.0f);
}

}  // namespace
}  // namespace orvana::test
