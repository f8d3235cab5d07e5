// Stored words are never clamped: a chunk, a preset file or automation can put
// NaN, an infinity or a huge number into any of them. A normalised word so
// damaged must reach the engine as the nearest end of its range (NaN as 0):
// the same commands and connections, to the bit, as that end value sends.

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "VoiceRig.h"

namespace orvana::test {
namespace {

// Every field of a command record, for a comparison that also fails on NaN.
std::vector<double> fieldsOf(const ParamOrvan& r)
{
    return {r.sampleRate,
            double(r.count),
            double(r.code),
            double(r.note),
            double(r.velocity),
            double(r.channel),
            r.attack,
            r.decay,
            r.release,
            r.level1,
            r.level2,
            r.level3,
            double(r.part),
            double(r.fixedPitch),
            r.pulseWidth,
            r.pitchFactor,
            double(r.semitones),
            double(r.switch1),
            double(r.switch2),
            double(r.switch3),
            double(r.switch4),
            r.resonance,
            r.cutoff,
            double(r.on),
            r.bend,
            r.controller,
            r.pressure,
            r.portamento,
            double(r.index),
            r.level,
            r.pan,
            r.valueA,
            r.valueB,
            r.valueC,
            r.valueD,
            r.rate,
            double(r.wave),
            double(r.sync),
            r.tempo,
            double(r.division),
            double(r.zone),
            double(r.zoneChannel),
            double(r.lowKey),
            double(r.highKey),
            double(r.zoneMode),
            double(r.arpeggiatorOn),
            double(r.hold),
            r.period,
            double(r.octaves),
            double(r.repeats),
            double(r.mode)};
}

// A difference between two engine logs, or "" when they agree in every field.
std::string firstDifference(const std::vector<VoiceOp>& got, const std::vector<VoiceOp>& want)
{
    if (got.size() != want.size())
        return std::to_string(got.size()) + " engine calls instead of " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const VoiceOp& a = got[i];
        const VoiceOp& b = want[i];
        if (WiringEngine::describe(a) != WiringEngine::describe(b))
            return "call " + std::to_string(i) + ": " + WiringEngine::describe(a) + " instead of " +
                   WiringEngine::describe(b);
        if (a.kind != VoiceOp::command)
            continue;
        const std::vector<double> fa = fieldsOf(a.record);
        const std::vector<double> fb = fieldsOf(b.record);
        for (std::size_t f = 0; f < fa.size(); ++f)
            if (!(fa[f] == fb[f])) {
                std::ostringstream text;
                text << "call " << i << " (" << WiringEngine::describe(a) << ") field " << f << ": " << fa[f]
                     << " instead of " << fb[f];
                return text.str();
            }
    }
    return "";
}

bool isPartTune(int id)
{
    return id >= kIdPartTune && id < kIdPartTune + 8;
}

// Every id whose word is a normalised value: all host-visible ids, the slot
// switches and choices (not the cord selectors, which are plain numbers) and
// the internal globals other than links, zones, modes, selection and polyphony.
std::vector<int> normalisedIds()
{
    std::vector<int> ids;
    for (int id = 0; id <= kLastHostId; ++id)
        ids.push_back(id);
    for (int slot = 0; slot < kNumVoiceSlots; ++slot)
        for (int q = 0; q < kIntCordOutput; ++q)
            ids.push_back(internalSlotId(slot, q));
    for (int id = kIdPartPortamento; id < kIdStartCounter; ++id)
        ids.push_back(id);
    for (int id = kIdArpMode; id <= kIdCordsEnabled; ++id)
        ids.push_back(id);
    for (int id = kIdPitchBendRange; id <= kIdModWheelToVib; ++id)
        ids.push_back(id);
    for (int id = kIdPartTune; id <= kIdRingModOn; ++id)
        ids.push_back(id);
    return ids;
}

class AbsurdParamWords : public VoiceFixture {
protected:
    // Every slot played by one part, so that slot values reach the engine.
    void playEverySlot()
    {
        for (int slot = 0; slot < kNumVoiceSlots; ++slot)
            playSlot(slot, {slot});
    }
    std::vector<VoiceOp> send(int id, float value)
    {
        reset();
        set(id, value);
        return wires->ops;
    }
};

TEST_F(AbsurdParamWords, AnAbsurdNormalisedWordSendsExactlyWhatTheNearestEndOfItsRangeSends)
{
    playEverySlot();
    enableCords();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float big = std::numeric_limits<float>::max();
    const float absurd[] = {nan, -nan, inf, -inf, 3e8f, -3e8f, big, -big};

    for (int id : normalisedIds()) {
        for (float value : absurd) {
            // The part tunes are drift depths, held to 0..2.
            const float top = isPartTune(id) ? 2.0f : 1.0f;
            const float end = value > 0.0f ? top : 0.0f;
            // From the state the end value leaves, so that routing switches
            // compare like with like.
            send(id, end);
            const std::vector<VoiceOp> got = send(id, value);
            const std::vector<VoiceOp> want = send(id, end);
            const std::string difference = firstDifference(got, want);
            EXPECT_EQ(difference, "") << "id " << id << " at " << value;
            if (!difference.empty())
                break;
        }
    }
}

// The same damage in every word at once, applied through a whole programme
// change: every float the engine receives stays finite.
TEST_F(AbsurdParamWords, AProgrammeOfAbsurdWordsSendsOnlyFiniteValues)
{
    playEverySlot();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float big = std::numeric_limits<float>::max();
    for (float value : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e8f, big, -big}) {
        ParamProgramme& p = programme();
        for (int w = 0; w < kProgrammeWords; ++w)
            if (float* word = p.floatWord(w))
                *word = value;
        reset();
        o->setProgram(0);
        ASSERT_FALSE(wires->commandOps().empty());
        for (const VoiceOp& op : wires->commandOps()) {
            const ParamOrvan& r = op.record;
            for (float f :
                 {r.sampleRate,  r.attack,    r.decay,  r.release, r.level1,     r.level2,   r.level3,     r.pulseWidth,
                  r.pitchFactor, r.resonance, r.cutoff, r.bend,    r.controller, r.pressure, r.portamento, r.level,
                  r.pan,         r.valueA,    r.valueB, r.valueC,  r.valueD,     r.rate,     r.tempo,      r.period})
                ASSERT_TRUE(std::isfinite(f)) << WiringEngine::describe(op) << " with every word at " << value;
        }
    }
}

}  // namespace
}  // namespace orvana::test
