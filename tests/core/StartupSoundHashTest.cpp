// The plug-in's start-up sound, played at 0, 1, 16 and 32 keys, renders the
// samples it rendered when its hashes were recorded, on every instruction-set
// path this processor runs (see the engine's output-hash test for why and
// when they change).

#include "OrvanaTestRig.h"

#include <cinttypes>
#include <cstdio>

#include "bench/StartupScenario.h"
#include "engine/InstructionSets.h"
#include "support/EverySetRig.h"

namespace orvana::test {
namespace {

class StartupSound : public OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        setOrvanaEngineFactory(nullptr);
    }
};

TEST_F(StartupSound, RendersTheRecordedSamplesAtEveryNumberOfKeysOnEveryInstructionSet)
{
    struct Case {
        int keys;
        uint64_t expected;
    };
    const Case cases[] = {
        {0, 0x0723acc8edfda955}, {1, 0xea654a3d51e58e29}, {16, 0x9291a35a519b27cc}, {32, 0xb87e2c73bd02dc96}};
    ForEachInstructionSet([&](InstructionSet set) {
        for (const Case& c : cases) {
            orvana::bench::InstanceDriver d(256);
            ASSERT_TRUE(d.Started());
            d.StartHashing();
            d.RenderSeconds(0.05);
            d.Keys(c.keys);
            d.RenderSeconds(1.0);
            d.Keys(c.keys, 0x80, 0);
            d.RenderSeconds(1.0);  // the release to its end
            char got[32];
            std::snprintf(got, sizeof got, "0x%016" PRIx64, d.OutputHash());
            EXPECT_EQ(d.OutputHash(), c.expected)
                << c.keys << " keys, instruction set " << static_cast<int>(set) << ": renders " << got;
        }
    });
}

}  // namespace
}  // namespace orvana::test
