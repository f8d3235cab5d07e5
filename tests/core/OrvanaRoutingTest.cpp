// Voice routing switches: the exact connection calls of each switch, and a
// model of the engine's connection table that must always hold the chain the
// stored switches describe.

#include "VoiceRig.h"

#include <functional>
#include <map>
#include <random>
#include <set>

namespace orvana::test {
namespace {

using Access = OrvanaVoiceTestAccess;
using Routing = VoiceFixture;

// A part number inside 0 to 7. The rows act on it, and the test compares the part of each recorded
// call with it.
constexpr long kP = 3;

// ---- Call sequences ------------------------------------------------------------

struct SequenceCase {
    // Becomes the suffix of the test's name, so it has to be unique in the table and hold nothing
    // but letters, digits and underscores.
    const char* name;
    // Brings the part into the starting state; the calls it makes are dropped before the
    // comparison.
    std::function<void(Orvana&)> before;
    std::function<void(Orvana&)> action;
    // The calls in the order they must happen. An empty list means the action must not touch the
    // connections at all.
    std::vector<std::string> wiring;
};

// The rows that put a stage in share one order: free the input downstream, connect the new stage's
// output there, then feed the new stage. Freeing first keeps an input from holding two sources,
// and feeding last completes the chain from its end backwards.
const SequenceCase kSequences[] = {
    {"LowPass1FromTheDefaultPatch",
     [](Orvana&) {},
     [](Orvana& o) { o.ConnectFiltreLow1(1, kP); },
     {freed(kSrcOsc1, kInAmp1 + kAmpAudio), connected(kSrcLowPass1, kInAmp1 + kAmpAudio),
      connected(kSrcOsc1, kInLowPass1 + kFilterAudio)}},
    {"HighPass1InFrontOfTheLowPass",
     [](Orvana& o) { o.ConnectFiltreLow1(1, kP); },
     [](Orvana& o) { o.ConnectFiltreHight1(1, kP); },
     {freed(kSrcOsc1, kInLowPass1 + kFilterAudio), connected(kSrcHighPass1, kInLowPass1 + kFilterAudio),
      connected(kSrcOsc1, kInHighPass1 + kFilterAudio)}},
    {"HighPass1StraightToTheAmplifier",
     [](Orvana&) {},
     [](Orvana& o) { o.ConnectFiltreHight1(1, kP); },
     {freed(kSrcOsc1, kInAmp1 + kAmpAudio), connected(kSrcHighPass1, kInAmp1 + kAmpAudio),
      connected(kSrcOsc1, kInHighPass1 + kFilterAudio)}},
    {"LowPass1OutBehindTheHighPass",
     [](Orvana& o) {
         // The high-pass goes in second and lands in front of the low-pass, so the chain is
         // oscillator, high-pass, low-pass, amplifier. Taking the low-pass out must therefore join
         // the high-pass, not the oscillator, to the amplifier.
         o.ConnectFiltreLow1(1, kP);
         o.ConnectFiltreHight1(1, kP);
     },
     [](Orvana& o) { o.ConnectFiltreLow1(0, kP); },
     {freed(kSrcHighPass1, kInLowPass1 + kFilterAudio), freed(kSrcLowPass1, kInAmp1 + kAmpAudio),
      connected(kSrcHighPass1, kInAmp1 + kAmpAudio)}},
    {"Sine1OnBehindBothFilters",
     [](Orvana& o) {
         // With both filters in, the low-pass is the tail of the chain. The sine switch moves that
         // tail from the amplifier to mixer input 0 and leaves the connections between oscillator
         // and filters alone.
         o.ConnectFiltreLow1(1, kP);
         o.ConnectFiltreHight1(1, kP);
     },
     [](Orvana& o) { o.ConnectSinus1(1, kP); },
     {freed(kSrcLowPass1, kInAmp1 + kAmpAudio), connected(kSrcLowPass1, kInMixerAudio + 0),
      connected(kSrcMixer, kInAmp1 + kAmpAudio), connected(kSrcOsc1 + kOscSine, kInMixerAudio + 1)}},
    {"Sine1OffUndoesExactlyThat",
     [](Orvana& o) {
         // The same state as in the row before, plus the sine. Switching it off must return the
         // low-pass to the amplifier and also free the sine output from mixer input 1, or the sine
         // would stay connected.
         o.ConnectFiltreLow1(1, kP);
         o.ConnectFiltreHight1(1, kP);
         o.ConnectSinus1(1, kP);
     },
     [](Orvana& o) { o.ConnectSinus1(0, kP); },
     {freed(kSrcLowPass1, kInMixerAudio + 0), freed(kSrcMixer, kInAmp1 + kAmpAudio),
      connected(kSrcLowPass1, kInAmp1 + kAmpAudio), freed(kSrcOsc1 + kOscSine, kInMixerAudio + 1)}},
    {"HighPass2OffWithTheSineOn",
     [](Orvana& o) {
         // With the sine on, channel II ends at mixer input 2 instead of the amplifier. Removing
         // the high-pass has to reconnect the oscillator to that mixer input; going to the
         // amplifier would bypass the mixer.
         o.ConnectFiltreHight2(1, kP);
         o.ConnectSinus2(1, kP);
     },
     [](Orvana& o) { o.ConnectFiltreHight2(0, kP); },
     {freed(kSrcOsc2, kInHighPass2 + kFilterAudio), freed(kSrcHighPass2, kInMixerAudio + 2),
      connected(kSrcOsc2, kInMixerAudio + 2)}},
    {"LowPass2OnFeedsTheSineTail",
     [](Orvana& o) { o.ConnectSinus2(1, kP); },
     [](Orvana& o) { o.ConnectFiltreLow2(1, kP); },
     {freed(kSrcOsc2, kInMixerAudio + 2), connected(kSrcLowPass2, kInMixerAudio + 2),
      connected(kSrcOsc2, kInLowPass2 + kFilterAudio)}},
    {"Sine2FromTheOscillator",
     [](Orvana&) {},
     [](Orvana& o) { o.ConnectSinus2(1, kP); },
     {freed(kSrcOsc2, kInAmp2 + kAmpAudio), connected(kSrcOsc2, kInMixerAudio + 2),
      connected(kSrcMixer + 1, kInAmp2 + kAmpAudio), connected(kSrcOsc2 + kOscSine, kInMixerAudio + 3)}},
    {"RepeatingASwitchConnectsOnce",
     [](Orvana& o) { o.ConnectFiltreHight2(1, kP); },
     [](Orvana& o) {
         // Each of these calls names the state the part already has: the high-pass was switched on
         // in the setup, and the other two are off in the default patch.
         o.ConnectFiltreHight2(1, kP);
         o.ConnectSinus1(0, kP);
         o.ConnectFiltreLow1(0, kP);
     },
     {}},
    {"AnyStateButOneIsOff",
     [](Orvana& o) { o.ConnectFiltreHight2(1, kP); },
     [](Orvana& o) {
         // The high-pass was on with state 1, so state 2 takes it out. The low-pass is already
         // off, so -1 changes nothing and adds no calls to the expected list.
         o.ConnectFiltreHight2(2, kP);
         o.ConnectFiltreLow2(-1, kP);
     },
     {freed(kSrcOsc2, kInHighPass2 + kFilterAudio), freed(kSrcHighPass2, kInAmp2 + kAmpAudio),
      connected(kSrcOsc2, kInAmp2 + kAmpAudio)}},
    {"PartsOutside0To7AreIgnored",
     [](Orvana&) {},
     [](Orvana& o) {
         // The values just past each end of the range, 8 and -1, and one far outside. The part
         // must be checked before it is used as an index.
         o.ConnectSinus1(1, 8);
         o.ConnectFiltreHight2(1, -1);
         o.ConnectFiltreLow1(1, 1000);
     },
     {}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SequenceCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoutingSequences : public VoiceFixture, public ::testing::WithParamInterface<SequenceCase> {};

// Comparing the whole vector makes an extra, a missing or a reordered call fail alike, even where
// the resulting connections would be the same.
TEST_P(RoutingSequences, ASwitchMakesExactlyTheseConnectionCalls)
{
    GetParam().before(*o);
    // Forgets the calls of the setup, so that the comparison sees the action's calls alone.
    reset();
    GetParam().action(*o);
    EXPECT_EQ(wires->wiring(), GetParam().wiring);
    // The expected rows carry no part number, so a call on the wrong part would pass the
    // comparison above and has to be caught here.
    for (const VoiceOp& op : wires->ops)
        EXPECT_EQ(op.part, kP);
}

// The lambda names each test after its row; otherwise the tests would be numbered and a failure
// would be harder to find.
INSTANTIATE_TEST_SUITE_P(Rows, RoutingSequences, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Routing, EachPartKeepsItsOwnSwitches)
{
    // Part 2 gets the high-pass first. If the switch state were shared, the same call for part 4
    // would count as a repeat and connect nothing.
    o->ConnectFiltreHight1(1, 2);
    reset();
    o->ConnectFiltreHight1(1, 4);
    EXPECT_EQ(wires->log(), (std::vector<std::string>{freed(kSrcOsc1, kInAmp1 + kAmpAudio, 4),
                                                      connected(kSrcHighPass1, kInAmp1 + kAmpAudio, 4),
                                                      connected(kSrcOsc1, kInHighPass1 + kFilterAudio, 4)}));
    // The second argument is the channel, counted from 0, and the third the part. Channel II of
    // part 2 must not pick up the switch of channel I.
    EXPECT_EQ(Access::highPass(*o, 0, 2), 1);
    EXPECT_EQ(Access::highPass(*o, 1, 2), 0);
}

// ---- Derived oscillator routing --------------------------------------------------

TEST_F(Routing, DerivedRoutingTakesChannelTwoDownAndBringsItBackFromTheStoredSwitches)
{
    // Slot 0 plays on part 1, so each change of the slot's parameters shows up as calls on that
    // one part.
    playSlot(0, {1});
    // The stored mix supplies two numbers checked below: 0.25 for mixer input 4 and 1 - 0.25 =
    // 0.75 for input 5. It is also the balance sent when derived routing ends.
    sem(0).common[kSemMix - kSemSynchro] = 0.25f;
    set(internalSlotId(0, kIntLpOn), 1.0f);
    set(internalSlotId(0, kIntHpOn), 1.0f);
    set(internalSlotId(0, kIntLpOn + kIntChannel2), 1.0f);
    reset();

    set(internalSlotId(0, kIntDerivedOsc), 1.0f);
    // Channel II is first reduced to its plain chain, which puts oscillator 2 on amplifier 2 for a
    // moment, and then freed from there. After that both oscillators go to mixer inputs 4 and 5,
    // and mixer output 2 takes the place of oscillator 1 in front of the high-pass.
    EXPECT_EQ(
        wires->log(),
        (std::vector<std::string>{
            cmd(kCmdBalance, 1), cmd(kCmdMixerLevel, 1), cmd(kCmdMixerLevel, 1),
            freed(kSrcOsc2, kInLowPass2 + kFilterAudio, 1), freed(kSrcLowPass2, kInAmp2 + kAmpAudio, 1),
            connected(kSrcOsc2, kInAmp2 + kAmpAudio, 1), freed(kSrcOsc2, kInAmp2 + kAmpAudio, 1),
            freed(kSrcOsc1, kInHighPass1 + kFilterAudio, 1), connected(kSrcOsc1, kInMixerAudio + 4, 1),
            connected(kSrcOsc2, kInMixerAudio + 5, 1), connected(kSrcMixer + 2, kInHighPass1 + kFilterAudio, 1)}));
    const auto ops = wires->commandOps();
    // During derived routing the balance is 1 whatever the stored mix says.
    EXPECT_FLOAT_EQ(ops[0].record.level, 1.0f);
    EXPECT_EQ(ops[1].record.index, 4);
    EXPECT_FLOAT_EQ(ops[1].record.level, 0.25f);
    EXPECT_EQ(ops[2].record.index, 5);
    EXPECT_FLOAT_EQ(ops[2].record.level, 0.75f);
    EXPECT_EQ(Access::derived(*o, 1), 1);
    // The part's own low-pass state is off now, while the slot's stored switch is still on. That
    // difference is what lets the filter come back later.
    EXPECT_EQ(Access::lowPass(*o, 1, 1), 0);

    reset();
    set(internalSlotId(0, kIntDerivedOsc), 1.0f);
    // Only the wiring is compared here, so commands may be sent again; a second round of
    // connection calls may not.
    EXPECT_TRUE(wires->wiring().empty()) << "already derived";

    reset();
    set(internalSlotId(0, kIntDerivedOsc), 0.0f);
    // The return runs in two stages. Oscillator 2 is first put straight on amplifier 2, then the
    // stored low-pass switch is applied as an ordinary change, which frees that connection and
    // inserts the filter.
    EXPECT_EQ(wires->log(),
              (std::vector<std::string>{
                  cmd(kCmdBalance, 1), freed(kSrcOsc1, kInMixerAudio + 4, 1), freed(kSrcOsc2, kInMixerAudio + 5, 1),
                  freed(kSrcMixer + 2, kInHighPass1 + kFilterAudio, 1),
                  connected(kSrcOsc1, kInHighPass1 + kFilterAudio, 1), connected(kSrcOsc2, kInAmp2 + kAmpAudio, 1),
                  freed(kSrcOsc2, kInAmp2 + kAmpAudio, 1), connected(kSrcLowPass2, kInAmp2 + kAmpAudio, 1),
                  connected(kSrcOsc2, kInLowPass2 + kFilterAudio, 1), cmd(kCmdAmp2Level, 1)}));
    EXPECT_FLOAT_EQ(wires->commandOps()[0].record.level, 0.25f);
    // Low-pass, high-pass and sine switch of channel II are re-sent in that
    // order; the sine switch brings the filter level along.
    EXPECT_EQ(
        editor->noticedIds(),
        (std::vector<long>{internalSlotId(0, kIntDerivedOsc), internalSlotId(0, kIntLpOn + kIntChannel2),
                           internalSlotId(0, kIntHpOn + kIntChannel2), internalSlotId(0, kIntSineOn + kIntChannel2),
                           hostSlotId(0, kHostVcfLevel + kHostChannel2)}));
}

TEST_F(Routing, ChannelTwoSwitchesSkipPartsInDerivedRouting)
{
    playSlot(0, {2, 5});
    // Sets the part's state directly, without any wiring, so that two parts of the same slot
    // differ: part 2 is in normal routing and part 5 in derived routing.
    Access::derived(*o, 5) = 1;
    set(internalSlotId(0, kIntHpOn + kIntChannel2), 1.0f);
    set(internalSlotId(0, kIntSineOn + kIntChannel2), 1.0f);
    // Commands may still go to part 5; the rule covers connect and free calls, so commands are
    // left out of the check.
    for (const VoiceOp& op : wires->ops) {
        if (op.kind != VoiceOp::command) {
            EXPECT_EQ(op.part, 2) << WiringEngine::describe(op);
        }
    }
    // A skipped part must not record the switch as on either, or its state would claim a stage
    // that was never connected.
    EXPECT_EQ(Access::highPass(*o, 1, 5), 0);
    EXPECT_EQ(Access::sine(*o, 1, 5), 0);

    // Channel I does not care.
    reset();
    set(internalSlotId(0, kIntHpOn), 1.0f);
    // Both parts get the high-pass, but the source differs: oscillator 1 for part 2, mixer output
    // 2 for part 5, where the two oscillators are already mixed.
    EXPECT_EQ(wires->log(), (std::vector<std::string>{freed(kSrcOsc1, kInAmp1 + kAmpAudio, 2),
                                                      connected(kSrcHighPass1, kInAmp1 + kAmpAudio, 2),
                                                      connected(kSrcOsc1, kInHighPass1 + kFilterAudio, 2),
                                                      freed(kSrcMixer + 2, kInAmp1 + kAmpAudio, 5),
                                                      connected(kSrcHighPass1, kInAmp1 + kAmpAudio, 5),
                                                      connected(kSrcMixer + 2, kInHighPass1 + kFilterAudio, 5)}));
}

// ---- The connection table always holds the chain the switches describe --------------

// Inputs of the audio chain and the derived mixer inputs take one source each.
const std::set<int64_t> kChainInputs = {
    kInHighPass1 + kFilterAudio, kInLowPass1 + kFilterAudio,  kInMixerAudio + 0,          kInMixerAudio + 1,
    kInAmp1 + kAmpAudio,         kInHighPass2 + kFilterAudio, kInLowPass2 + kFilterAudio, kInMixerAudio + 2,
    kInMixerAudio + 3,           kInAmp2 + kAmpAudio,         kInMixerAudio + 4,          kInMixerAudio + 5};

// Replays the recorded calls on sets of connections. It never replaces a source by itself, so a
// forgotten free call stays visible as a second source on the input.
class ConnectionModel {
public:
    ConnectionModel()
    {
        // Starts from the default patch: in each part the two oscillators go straight to their
        // amplifiers.
        for (int p = 0; p < 8; ++p) {
            edges[p].insert({kSrcOsc1, kInAmp1 + kAmpAudio});
            edges[p].insert({kSrcOsc2, kInAmp2 + kAmpAudio});
        }
    }

    void apply(const VoiceOp& op)
    {
        auto& part = edges[op.part];
        if (op.kind == VoiceOp::connect) {
            // The edge is added beside whatever the input holds; connecting the same pair twice
            // leaves a single edge.
            part.insert({op.source, op.input});
        } else if (op.kind == VoiceOp::free) {
            // A negative source frees the input from each source it holds, otherwise the one
            // matching edge goes. Freeing an edge that does not exist changes nothing. The
            // iterator continues from what erase returns, because the erased one is no longer
            // valid.
            for (auto it = part.begin(); it != part.end();)
                it = (it->second == op.input && (op.source < 0 || it->first == op.source)) ? part.erase(it)
                                                                                           : std::next(it);
        }
    }

    // Keyed by part; each pair is source first, then input.
    std::map<int64_t, std::set<std::pair<int64_t, int64_t>>> edges;
};

// The edges a part must have for its slot's stored switches.
std::set<std::pair<int64_t, int64_t>> expectedChain(const ParamSem& s)
{
    std::set<std::pair<int64_t, int64_t>> e;
    // The common block is indexed from kSemSynchro, hence the subtraction. A switch counts as on
    // from 0.5 upwards.
    const bool derived = s.common[kSemDerivedOsc - kSemSynchro] >= 0.5f;
    // The connection points of one channel, so that a single loop can build both chains.
    struct Stages {
        int64_t head, hpIn, hpOut, lpIn, lpOut, amp, mixIn, mixOut, sineOut, sineIn;
    };
    // Derived routing changes just the head of channel I, from oscillator 1 to mixer output 2; the
    // stages behind it stay as they are.
    const Stages st[2] = {
        {derived ? kSrcMixer + 2 : kSrcOsc1, kInHighPass1 + kFilterAudio, kSrcHighPass1, kInLowPass1 + kFilterAudio,
         kSrcLowPass1, kInAmp1 + kAmpAudio, kInMixerAudio + 0, kSrcMixer, kSrcOsc1 + kOscSine, kInMixerAudio + 1},
        {kSrcOsc2, kInHighPass2 + kFilterAudio, kSrcHighPass2, kInLowPass2 + kFilterAudio, kSrcLowPass2,
         kInAmp2 + kAmpAudio, kInMixerAudio + 2, kSrcMixer + 1, kSrcOsc2 + kOscSine, kInMixerAudio + 3}};
    for (int c = 0; c < 2; ++c) {
        // In derived routing channel II has no chain of its own, whatever its stored switches say,
        // and amplifier 2 has no source.
        if (c == 1 && derived)
            break;
        const float* ch = s.channel[c];
        int64_t from = st[c].head;
        if (ch[kChHpOn] >= 0.5f) {
            e.insert({from, st[c].hpIn});
            from = st[c].hpOut;
        }
        if (ch[kChLpOn] >= 0.5f) {
            e.insert({from, st[c].lpIn});
            from = st[c].lpOut;
        }
        if (ch[kChSineOn] >= 0.5f) {
            e.insert({from, st[c].mixIn});
            e.insert({st[c].mixOut, st[c].amp});
            e.insert({st[c].sineOut, st[c].sineIn});
        } else {
            e.insert({from, st[c].amp});
        }
    }
    if (derived) {
        e.insert({kSrcOsc1, kInMixerAudio + 4});
        e.insert({kSrcOsc2, kInMixerAudio + 5});
    }
    return e;
}

TEST_F(Routing, AnySequenceOfSwitchChangesLeavesTheChainTheStoredSwitchesDescribe)
{
    // Two parts play the same slot, so one change must leave both with the same chain.
    playSlot(4, {1, 6});
    // Stored switches that match the default patch the engine starts on.
    sem(4).channel[0][kChLpOn] = 0.0f;
    sem(4).channel[1][kChLpOn] = 0.0f;
    // Lives through the whole run while the recorded calls are reset at each step, so a connection
    // left over from an early change still shows later.
    ConnectionModel model;
    const int ids[] = {kIntHpOn,
                       kIntLpOn,
                       kIntSineOn,
                       kIntHpOn + kIntChannel2,
                       kIntLpOn + kIntChannel2,
                       kIntSineOn + kIntChannel2,
                       kIntDerivedOsc};
    // A fixed seed makes a failure repeatable. The generator's output is set by the C++ standard,
    // and taking remainders avoids the distributions, whose results differ between libraries.
    std::mt19937 random(1234);
    std::vector<std::string> history;
    for (int step = 0; step < 400; ++step) {
        const int id = internalSlotId(4, ids[random() % 7]);
        // One value on each side of the 0.5 threshold. A random pick often repeats the current
        // state, so changes that must do nothing are exercised too.
        const float value = (random() % 2) != 0 ? 0.75f : 0.25f;
        history.push_back(std::to_string(id) + "=" + std::to_string(value));
        reset();
        set(id, value);
        for (const VoiceOp& op : wires->ops) {
            // Checked before the call is applied: at that moment the input must be empty, so the
            // order of the calls counts and not only the final result. Inputs outside the set may
            // take several sources.
            if (op.kind == VoiceOp::connect && kChainInputs.count(op.input) != 0) {
                for (const auto& held : model.edges[op.part])
                    ASSERT_NE(held.second, op.input)
                        << "part " << op.part << ": input " << op.input << " still holds " << held.first << " when "
                        << op.source << " connects, after " << history.size() << " changes";
            }
            model.apply(op);
        }
        // The chain is compared after the whole change; the states between its calls have to keep
        // only the rule of one source per input.
        const auto expected = expectedChain(sem(4));
        for (int64_t part : {1, 6})
            ASSERT_EQ(model.edges[part], expected) << "part " << part << " after " << history.back();
    }
}

}  // namespace
}  // namespace orvana::test
