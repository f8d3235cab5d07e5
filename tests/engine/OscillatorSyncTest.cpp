/*
 * Checks how one oscillator bank restarts its cycles on the rising edges of another. SyncPair
 * joins voice 0 of a master bank to one or two voices of a slave bank and renders both block by
 * block; the tests then judge the slaves by pitch or spectrum and read the master's sync record
 * directly. The slaves render first in each block, so they work from the record that the master's
 * preceding call left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OscillatorRig.h"
#include "SignalFixtures.h"
#include "engine/COscillateur.h"
#include "support/AudioAnalysis.h"

namespace {

using orvana::test::OscillatorRig;
namespace an = orvana::test;

// Bank I follows bank II's sync output, rendered in the engine's order.
struct SyncPair {
    OscillatorRig slave{44100.0f, 1};
    OscillatorRig master{44100.0f, 2};
    BufferAudio* masterSync;
    // Filled only up to the number of slaves given to the constructor, at most two; Render must
    // not be given more pitches than that.
    const BufferAudio* slaveOut[2];

    explicit SyncPair(int slaves = 1)
    {
        masterSync = master.osc.GetAdrOutput(COscillateur::kOutSync, 0);
        master.Levels(0, 1, 0, 0);
        for (int v = 0; v < slaves; ++v) {
            slaveOut[v] = slave.osc.GetAdrOutput(COscillateur::kOutMain, v);
            slave.Levels(v, 1, 0, 0);
            EXPECT_EQ(slave.osc.SetAdrBufferModulation(COscillateur::kInSync, masterSync, v, 5), 0);
        }
    }

    // Renders the slaves' outputs; voice v of the slave bank plays slaveHz[v].
    std::vector<std::vector<float>> Render(int blocks, float masterHz, const std::vector<float>& slaveHz, int64_t mode)
    {
        std::vector<std::vector<float>> out(slaveHz.size());
        for (int b = 0; b < blocks; ++b) {
            for (size_t v = 0; v < slaveHz.size(); ++v)
                slave.Note(static_cast<int>(v), slaveHz[v], 0.5f, mode);
            master.Note(0, masterHz);
            slave.osc.Synthese();
            master.osc.Synthese();
            for (size_t v = 0; v < slaveHz.size(); ++v)
                out[v].insert(out[v].end(), slaveOut[v]->data, slaveOut[v]->data + kBlockLength);
        }
        // The first 20 blocks, 880 samples, are dropped so the start-up stays out of the
        // measurements. Callers must ask for at least 20 blocks, or the erase would run past the
        // end.
        for (auto& x : out)
            x.erase(x.begin(), x.begin() + 20 * kBlockLength);
        return out;
    }
};

double Pitch(const std::vector<float>& x, double highestHz)
{
    return an::PitchByZeroCrossings(x.data(), x.size(), 44100.0, 0.5 * 44100.0 / highestHz);
}

TEST(OscillatorSync, TheSlaveFollowsTheMasterAsItsModeAllows)
{
    struct Case {
        const char* name;
        int64_t mode;
        float ratio;  // slave / master
        bool triangle;
        bool followsMaster;
    };
    // At a ratio of 0.8 a master period of 2 ms covers 0.8 of the slave's cycle, inside its last
    // quarter, so mode 2 accepts the edge. At 0.5 the edge comes at mid-cycle and the slave keeps
    // its own 250 Hz.
    const Case cases[] = {
        {"off", 0, 0.8f, false, false},
        {"hard sync, slower slave", 1, 0.8f, false, true},
        {"hard sync, half-speed slave", 1, 0.5f, false, true},
        {"last quarter, edge late in the cycle", 2, 0.8f, false, true},
        {"last quarter, edge at mid-cycle ignored", 2, 0.5f, false, false},
        {"triangle on", 1, 0.8f, true, false},
    };
    const float masterHz = 500.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncPair pair;
        if (c.triangle)
            pair.slave.Levels(0, 0, 0, 1);
        const float slaveHz = masterHz * c.ratio;
        const auto x = pair.Render(pair.slave.BlocksFor(0.5), masterHz, {slaveHz}, c.mode);
        const double expected = c.followsMaster ? masterHz : slaveHz;
        EXPECT_NEAR(Pitch(x[0], masterHz), expected, 0.05);
    }
}

TEST(OscillatorSync, AHardSyncedSawtoothCarriesOnlyTheMastersHarmonics)
{
    SyncPair pair;
    const float masterHz = 1000.0f;
    const auto x = pair.Render(pair.slave.BlocksFor(0.5), masterHz, {733.0f}, 1);
    size_t size = 0;
    const std::vector<double> spectrum = an::AmplitudeSpectrum(x[0].data(), x[0].size(), &size);
    const double fundamental = an::GoertzelAmplitude(x[0].data(), size, 44100.0, masterHz);
    EXPECT_GT(fundamental, 0.1);
    EXPECT_LT(an::ToDb(an::LargestNonHarmonic(spectrum, 44100.0, size, masterHz, 30.0) / fundamental), -40.0);
}

TEST(OscillatorSync, EachMasterEdgeIsTakenByOneSlaveOnly)
{
    SyncPair pair(2);
    const float masterHz = 500.0f;
    const auto x = pair.Render(pair.slave.BlocksFor(0.5), masterHz, {400.0f, 400.0f}, 1);
    // Both voices play 400 Hz from the same record; voice 0 uses up each edge, so voice 1 keeps
    // its own pitch.
    EXPECT_NEAR(Pitch(x[0], masterHz), masterHz, 0.05);
    EXPECT_NEAR(Pitch(x[1], masterHz), 400.0, 0.05);
}

TEST(OscillatorSync, TheSyncOutputCountsTableUnitsSinceEachRisingEdge)
{
    SyncPair pair;
    pair.Render(30, 441.0f, {300.0f}, 1);
    const BufferAudio* sync = pair.masterSync;
    EXPECT_EQ(sync->kind, kBufferWide);
    EXPECT_NEAR(sync->extra[0], 441.0f, 0.3f);
    EXPECT_NEAR(sync->extra[1], 1.0f / sync->extra[0], 1e-7f);
    const int64_t factor = 512;
    const int64_t period = static_cast<int64_t>(512.0 * 44100.0 / 441.0);
    int resets = 0;
    // Starts one past the oldest guard sample, so that gate[i - 1] stays inside the record's
    // history.
    for (int i = 1 - static_cast<int>(sync->guard); i < kBlockLength; ++i) {
        const int64_t step = sync->gate[i] - sync->gate[i - 1];
        if (step == factor)
            continue;
        // A rising edge: the count starts again from the edge's exact instant.
        EXPECT_LT(step, 0);
        EXPECT_GE(sync->gate[i], -factor);
        EXPECT_LE(sync->gate[i], factor);
        // The old count carried one sample on, less the new count, is the length of the finished
        // period: 51000 + 512 - 312 gives 51200 units, or 100 samples.
        EXPECT_NEAR(static_cast<double>(sync->gate[i - 1] + factor - sync->gate[i]), static_cast<double>(period),
                    0.01 * period);
        ++resets;
    }
    EXPECT_LE(resets, 1);
}

TEST(OscillatorSync, ARecordThatIsNotASyncOutputIsRefusedAndClearsTheInput)
{
    SyncPair pair;
    orvana::test::TestSignal notSync(0.0f);
    // The call returns 0 even for a record it refuses, so only the pitch shows that the earlier
    // sync connection is gone.
    EXPECT_EQ(pair.slave.osc.SetAdrBufferModulation(COscillateur::kInSync, notSync.get(), 0, 24), 0);
    const auto x = pair.Render(pair.slave.BlocksFor(0.5), 500.0f, {400.0f}, 1);
    EXPECT_NEAR(Pitch(x[0], 500.0), 400.0, 0.05);
}

}  // namespace
