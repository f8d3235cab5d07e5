#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "OrvanRenderRig.h"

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
void PlayChord(RenderRig& rig)
{
    for (int part = 0; part < kNbParts; ++part)
        rig.PlainPart(part);
    rig.rec.count = 4;
    rig.Send(kCmdVoicesPerPart);
    for (int n : {48, 55, 60, 64, 67})
        rig.NoteOn(n);
    rig.Skip(441);
}

}  // namespace

class OrvanHostileCommands : public ::testing::TestWithParam<Extremes> {};

TEST_P(OrvanHostileCommands, EveryCommandSurvivesTheValueWhilePlaying)
{
    const Extremes& x = GetParam();
    for (int command = 1; command <= kLastCommand; ++command) {
        if (command == kCmdSampleRate)
            continue;
        SCOPED_TRACE(command);
        RenderRig rig;
        ASSERT_TRUE(rig.engine);
        PlayChord(rig);
        FillRecord(rig.rec, x.integer, x.real, rig.rate);
        rig.Send(command);
        rig.Render(441);  // ten blocks through every module
    }
}

TEST_P(OrvanHostileCommands, EveryCommandSurvivesTheValueBeforeInitAndAfterFin)
{
    const Extremes& x = GetParam();
    COrvan fresh;
    ParamOrvan r;
    for (int command = 1; command <= kLastCommand; ++command) {
        FillRecord(r, x.integer, x.real, 48000.0f);
        fresh.Parametrage(&r, command);
    }
    COrvan finished;
    ParamOrvan init;
    init.count = 2;
    ASSERT_EQ(finished.Init(&init), 0);
    finished.Fin();
    for (int command = 1; command <= kLastCommand; ++command) {
        FillRecord(r, x.integer, x.real, 48000.0f);
        finished.Parametrage(&r, command);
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
        for (float s : rig.RenderLeft(4410))
            ASSERT_TRUE(std::isfinite(s));
    }
}
