#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "support/EverySetRig.h"
#include "bench/OrvanScenarios.h"
#include "engine/InstructionSets.h"

// The render path is tuned for speed under one promise: the same commands
// give the same samples, to the bit. Each scene of the benchmark renders here
// and its output hash is compared with the one the engine gave when the hash
// was recorded, on every instruction-set path this processor runs. A deliberate change of the sound records new hashes
// (the failure message prints them) and says why in its commit.

namespace {

using orvana::bench::EngineDriver;
using orvana::bench::Scene;

struct HashCase {
    const char* name;
    Scene scene;
    float rate;
    int hostBlock;
    bool partOutputs;
    double warmUp;    // scales the scene's own rendering
    int extraBlocks;  // host blocks rendered after it (a sweep steps before each)
    uint64_t expected;
};

const HashCase kCases[] = {
    {"idle", Scene::Idle, 44100.0f, 441, false, 1.0, 20, 0x15186c7210ca6b81},
    {"full scene", Scene::Full32, 44100.0f, 441, false, 2.0, 50, 0x59f84f0e5e7e3be2},
    {"full scene, ten outputs, 96 kHz in short blocks", Scene::Full32, 96000.0f, 64, true, 0.5, 200,
     0x4657f96ec00fc955},
    {"full scene at 48 kHz in long blocks", Scene::Full32, 48000.0f, 1024, false, 0.5, 10, 0x04c2ca338c648712},
    {"pitch sweep over the keyboard", Scene::PitchSweep, 44100.0f, 441, false, 1.0, 200, 0x3e22798bc49bc071},
    {"arpeggiator at its shortest step", Scene::ArpeggiatorChurn, 44100.0f, 441, false, 2.0, 20, 0x74bee141af630931},
    {"long release tail", Scene::SilenceAfterLoudChord, 44100.0f, 441, false, 0.05, 20, 0x0c5a02eb95247328},
};

TEST(OutputHash, EveryBenchmarkSceneRendersTheRecordedSamplesOnEveryInstructionSet)
{
    orvana::test::ForEachInstructionSet([](InstructionSet set) {
        for (const HashCase& c : kCases) {
            EngineDriver d(c.rate, c.hostBlock, c.partOutputs);
            ASSERT_TRUE(d.Started()) << c.name;
            d.StartHashing();
            orvana::bench::PrepareScene(d, c.scene, c.warmUp);
            orvana::bench::Sweep sweep;
            for (int b = 0; b < c.extraBlocks; ++b) {
                if (c.scene == Scene::PitchSweep)
                    sweep.Step(d);
                d.RenderHostBlock();
            }
            char got[32];
            std::snprintf(got, sizeof got, "0x%016" PRIx64, d.OutputHash());
            EXPECT_EQ(d.OutputHash(), c.expected)
                << c.name << ", instruction set " << static_cast<int>(set) << ": renders " << got;
        }
    });
}

}  // namespace
