#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "OrvanRenderRig.h"
#include "support/AudioAnalysis.h"

// Command fields come from stored programmes and host tempo/rate reports, so
// every command must survive out-of-range and non-finite values without
// reading or writing outside the engine's arrays. Run under the sanitizers,
// these tests catch the index and conversion faults; the checks on the output
// catch a value that would leave the engine stuck on NaN.
namespace {

constexpr int kLastCommand = 120;

struct Extremes {
    const char* name;
    int64_t integer;
    float real;
};

const Extremes kExtremes[] = {
    {"huge positive", std::numeric_limits<int64_t>::max(), std::numeric_limits<float>::max()},
    {"huge negative", std::numeric_limits<int64_t>::min(), -std::numeric_limits<float>::max()},
    {"plus infinity", 1000000, std::numeric_limits<float>::infinity()},
    {"minus infinity", -1000000, -std::numeric_limits<float>::infinity()},
    {"not a number", -2, std::numeric_limits<float>::quiet_NaN()},
};

void FillRecord(ParamOrvan& r, int64_t i, float f, float rate)
{
    r = ParamOrvan{};
    r.sampleRate = rate;  // a broken rate is covered by its own test
    r.count = r.code = r.note = r.velocity = r.channel = i;
    r.part = r.fixedPitch = r.semitones = i;
    r.switch1 = r.switch2 = r.switch3 = r.switch4 = i;
    r.on = r.index = r.wave = r.sync = r.division = i;
    r.zone = r.zoneChannel = r.lowKey = r.highKey = r.zoneMode = i;
    r.arpeggiatorOn = r.hold = r.octaves = r.repeats = r.mode = i;
    r.attack = r.decay = r.release = r.level1 = r.level2 = r.level3 = f;
    r.pulseWidth = r.pitchFactor = r.resonance = r.cutoff = f;
    r.bend = r.controller = r.pressure = r.portamento = r.level = r.pan = f;
    r.valueA = r.valueB = r.valueC = r.valueD = f;
    r.rate = r.tempo = r.period = f;
}

// Notes sounding on every part in one omni zone, so commands meet live voices.
// Sent again after a damaged command, it is also the good setting that must
// sound as before.
void PlayChord(RenderRig& rig)
{
    rig.rec.level = 1.0f;
    rig.Send(kCmdMasterVolume);
    rig.rec.code = rig.rec.mode = 0;
    rig.Send(kCmdWah);
    rig.rec.zone = 0;  // omni over the whole keyboard, no arpeggio
    rig.rec.zoneChannel = 16;
    rig.rec.lowKey = 0;
    rig.rec.highKey = 127;
    rig.rec.zoneMode = 1;
    rig.Send(kCmdZone);
    for (int part = 0; part < kNbParts; ++part) {
        rig.PlainPart(part);
        // Glide, the ring bus and the effect bus run too.
        rig.PartFlag(kCmdPortamentoFlag, part, 1);
        rig.PartFlag(kCmdRingFlag, part, 1);
        rig.PartFlag(kCmdEffectsFlag, part, 1);
    }
    rig.rec.portamento = 5.0f;
    rig.rec.on = 0;
    rig.Send(kCmdGlide);
    rig.rec.on = 1;
    rig.rec.rate = 1.0f;
    rig.rec.valueA = 0.5f;
    rig.rec.wave = 1;
    rig.rec.attack = rig.rec.decay = 10.0f;
    rig.rec.level2 = 1.0f;
    rig.Send(kCmdRingMod);
    rig.Send(kCmdChorus);
    rig.rec.period = 100.0f;
    rig.rec.level = 0.5f;
    rig.rec.sync = 0;
    rig.Send(kCmdDelay);
    rig.rec.count = 4;
    rig.Send(kCmdVoicesPerPart);
    for (int n : {48, 55, 60, 64, 67})
        rig.NoteOn(n);
    rig.Skip(441);
}

}  // namespace

class OrvanHostileCommands : public ::testing::TestWithParam<Extremes> {};

bool AllFinite(const std::vector<std::vector<float>>& channels)
{
    for (const auto& c : channels)
        for (float s : c)
            if (!std::isfinite(s))
                return false;
    return true;
}

// The level of the chord's tones in the second half of a channel, from the
// sample-to-sample steps: a stuck bus turns into slow drift and DC, which
// would pass a plain level check.
double ToneLevel(const std::vector<float>& channel)
{
    double sum = 0.0;
    const size_t from = channel.size() / 2;
    for (size_t i = from + 1; i < channel.size(); ++i) {
        const double step = double(channel[i]) - channel[i - 1];
        sum += step * step;
    }
    return std::sqrt(sum / double(channel.size() - from - 1));
}

// Plays the chord, sends `command` with the given values and plays on; then,
// as a preset load does, silences the engine and sends the command with
// ordinary values for every part, index and zone, and the chord's settings,
// and answers the level of the chord that follows.
double LevelAfter(OrvanCommand command, int64_t integer, float real)
{
    RenderRig rig;
    EXPECT_TRUE(rig.engine);
    if (!rig.engine)
        return 0.0;
    PlayChord(rig);
    FillRecord(rig.rec, integer, real, rig.rate);
    rig.Send(command);
    EXPECT_TRUE(AllFinite(rig.Render(441)));  // ten blocks through every module
    for (int n : {21, 62, 127})               // new notes meet the setting too
        rig.NoteOn(n);
    EXPECT_TRUE(AllFinite(rig.Render(441)));
    rig.NoteOff(-1);
    EXPECT_TRUE(AllFinite(rig.Render(441)));

    rig.e().PanicReStart();  // as before a preset load: the echoes of the damaged sound go too
    for (int64_t k = 0; k < kNbParts; ++k) {
        FillRecord(rig.rec, 1, 0.5f, rig.rate);
        rig.rec.part = k;
        rig.rec.index = k % 4;
        rig.rec.zone = k % kNbZones;
        rig.Send(command);
    }
    PlayChord(rig);
    const auto out = rig.Render(rig.Samples(100.0));
    EXPECT_TRUE(AllFinite(out));
    return ToneLevel(out[0]) + ToneLevel(out[1]);
}

// A damaged value gives finite sound while it holds, and leaves nothing behind:
// once good values come back, the chord sounds as it does after ordinary ones.
TEST_P(OrvanHostileCommands, EveryCommandSurvivesTheValueWhilePlaying)
{
    const Extremes& x = GetParam();
    for (int command = 1; command <= kLastCommand; ++command) {
        if (command == kCmdSampleRate)
            continue;
        SCOPED_TRACE(command);
        const auto any = static_cast<OrvanCommand>(command);  // numbers without a command too
        const double ordinary = LevelAfter(any, 1, 0.5f);
        const double damaged = LevelAfter(any, x.integer, x.real);
        ASSERT_GT(ordinary, 0.005) << "the chord is heard";
        EXPECT_GT(damaged, 0.5 * ordinary);
        EXPECT_LT(damaged, 2.0 * ordinary);
    }
}

TEST_P(OrvanHostileCommands, EveryCommandSurvivesTheValueBeforeInitAndAfterFin)
{
    const Extremes& x = GetParam();
    COrvan fresh;
    ParamOrvan r;
    for (int command = 1; command <= kLastCommand; ++command) {
        FillRecord(r, x.integer, x.real, 48000.0f);
        fresh.Parametrage(&r, static_cast<OrvanCommand>(command));
    }
    COrvan finished;
    ParamOrvan init;
    init.count = 2;
    ASSERT_EQ(finished.Init(&init), 0);
    finished.Fin();
    for (int command = 1; command <= kLastCommand; ++command) {
        FillRecord(r, x.integer, x.real, 48000.0f);
        finished.Parametrage(&r, static_cast<OrvanCommand>(command));
    }
}

INSTANTIATE_TEST_SUITE_P(Extremes, OrvanHostileCommands, ::testing::ValuesIn(kExtremes),
                         [](const ::testing::TestParamInfo<Extremes>& info) {
                             std::string name = info.param.name;
                             for (auto& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// Every arpeggio mode with stored extremes for octaves, repeats and the step
// timing: the transposition must stay an integer the note table can refuse.
TEST(OrvanHostileArpeggiator, ExtremeOctavesRepeatsAndTimingPlayNoStrayNote)
{
    for (int64_t mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        RenderRig rig;
        ASSERT_TRUE(rig.engine);
        rig.PlainPart(0);
        rig.rec.zone = 0;
        rig.rec.code = 1;
        rig.rec.zoneChannel = 16;
        rig.rec.lowKey = 0;
        rig.rec.highKey = 127;
        rig.rec.zoneMode = 1;
        rig.Send(kCmdZone);
        rig.rec.arpeggiatorOn = 1;
        rig.rec.mode = mode;
        rig.rec.octaves = std::numeric_limits<int64_t>::max();
        rig.rec.repeats = std::numeric_limits<int64_t>::max();
        rig.rec.hold = 0;
        rig.rec.sync = 1;
        rig.rec.tempo = 300.0f;
        rig.rec.division = std::numeric_limits<int64_t>::min();
        rig.Send(kCmdArpeggiator);
        rig.rec.sync = 0;
        rig.rec.period = std::numeric_limits<float>::quiet_NaN();
        rig.Send(kCmdArpeggiator);
        for (int n : {60, 64, 67})
            rig.NoteOn(n);
        const auto left = rig.RenderLeft(rig.Samples(200.0));
        bool sounded = false;
        for (float s : left) {
            ASSERT_TRUE(std::isfinite(s));
            sounded = sounded || s != left.front();
        }
        EXPECT_TRUE(sounded) << "a NaN step time must not stop the arpeggio";
    }
}

TEST(OrvanHostileSampleRate, ARateNoAudioRunsAtKeepsTheCurrentOne)
{
    for (float rate : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0f,
                       std::numeric_limits<float>::denorm_min(), -48000.0f}) {
        SCOPED_TRACE(rate);
        RenderRig rig(48000.0f);
        ASSERT_TRUE(rig.engine);
        rig.PlainPart(0);
        const float blockMs = OrvanProbe::BlockMs(rig.e());
        rig.rec.sampleRate = rate;
        rig.Send(kCmdSampleRate);
        EXPECT_FLOAT_EQ(OrvanProbe::BlockMs(rig.e()), blockMs);
        rig.NoteOn(60);
        const auto left = rig.RenderLeft(4410);
        for (float s : left)
            ASSERT_TRUE(std::isfinite(s));
        EXPECT_GT(orvana::test::Rms(left.data(), left.size()), 0.05) << "the note sounds at the rate kept";
    }
}

// Patch cords come from stored programmes: any source, input and part, in any
// order, with notes playing, must wire and unwire without touching memory the
// modules do not own, and a patch taken apart again must leave the engine
// rendering finite sound.
TEST(OrvanHostileConnections, RandomCordsWireAndUnwireSafelyWhilePlaying)
{
    RenderRig rig(44100.0f, true);  // part 0's own output is heard alone
    ASSERT_TRUE(rig.engine);
    for (int part = 0; part < kNbParts; ++part)
        rig.PlainPart(part, part == 0 ? 0 : 1);  // zone 0 plays part 0 only
    for (int n : {36, 60, 72, 84})
        rig.NoteOn(n);
    // The sync outputs carry edge records, not samples: a cord from them to any
    // other input must not make that module read samples. The amplifiers'
    // audio inputs are free first, so those cords are recorded too.
    for (int64_t part = 1; part < kNbParts; ++part) {
        rig.e().LibereConnectionEntree(57, -1, part);
        rig.e().LibereConnectionEntree(64, -1, part);
        for (int64_t syncSource : {2, 5})
            for (int64_t input = 0; input < kInputCount; ++input) {
                rig.e().ValideConnection(syncSource, input, part);
                rig.Render(44);
                rig.e().LibereConnectionEntree(input, syncSource, part);
            }
    }
    uint32_t state = 12345u;
    auto next = [&state](int64_t lo, int64_t hi) {
        state = state * 1664525u + 1013904223u;
        return lo + static_cast<int64_t>((state >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    // Part 0 keeps its patch: whatever the cords of the other parts did, the
    // modules it shares with them (amplifier I, the envelopes) still sound it.
    for (int round = 0; round < 400; ++round) {
        const int64_t source = next(-2, kSourceCount + 2);
        const int64_t input = next(-2, kInputCount + 2);
        int64_t part = next(-1, kNbParts);
        if (part == 0)
            part = -1;
        if (next(0, 2) == 0)
            rig.e().LibereConnectionEntree(input, next(0, 1) ? source : -1, part);
        else
            rig.e().ValideConnection(source, input, part);
        if (round % 20 == 0)
            rig.Render(88);
    }
    for (int64_t part = 1; part < kNbParts; ++part)
        for (int64_t input = 0; input < kInputCount; ++input)
            rig.e().LibereConnectionEntree(input, -1, part);
    rig.NoteOff(-1);
    rig.Render(4410);
    rig.NoteOn(60);
    const auto partZero = rig.Render(4410)[2];
    EXPECT_GT(orvana::test::Rms(partZero.data() + 2205, 2205), 0.05) << "part 0 is still wired to its amplifier";
    for (int64_t part = 0; part < kNbParts; ++part)
        for (int64_t input = 0; input < kInputCount; ++input)
            rig.e().LibereConnectionEntree(input, -1, part);
    rig.Render(4410);
    for (float s : rig.RenderLeft(441))
        ASSERT_TRUE(std::isfinite(s));
}
