/*
 * Checks two memory rules on six audio modules: an Init that runs out of memory reports it and
 * leaks nothing, and block processing never allocates. Each module is described by a record of
 * callbacks, so the two tests can loop over very different interfaces. The order is init, then
 * wire, then block, with fin to release; the failure test uses only init and fin.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "SignalFixtures.h"
#include "engine/CAdsr.h"
#include "engine/CGestionFifo.h"
#include "engine/CMatrice.h"
#include "engine/CSuperMixe.h"
#include "engine/CVca.h"
#include "engine/EQBand.h"

namespace {

using orvana::test::CurrentAllocations;
using orvana::test::FailingAllocations;
using orvana::test::TestGate;
using orvana::test::TestSignal;

// Each module: a fresh instance, its Init, and one block of work with every
// voice sounding and its inputs wired.
struct ModuleCase {
    std::string name;
    std::function<int()> init;  // on the case's own instance
    // Must be harmless after a failed init as well, because the failure test calls it in both
    // cases.
    std::function<void()> fin;
    // Needs a successful init first. Work that is allowed to happen once, such as a change of
    // sampling rate, belongs here and not in block.
    std::function<void()> wire;
    std::function<void()> block;
};

// Holds the module instances together with the signals they read. The modules are given addresses
// of these signals, and the callbacks capture this object, so it must stay in place and outlive
// the cases.
struct Modules {
    CAdsr adsr;
    CVca vca;
    CSuperMixe mixer;
    CMatrice matrix;
    CGestionFifo fifo;
    EQBand band;
    TestSignal audio{0.5f};
    TestSignal mod{0.1f, 1};
    TestGate gate;
    unsigned char noteStart[kNbVoices] = {};
    std::vector<float> left = std::vector<float>(kBlockLength, 0.25f);
    std::vector<float> right = std::vector<float>(kBlockLength, 0.25f);

    // Builds the records afresh on each call, but they all act on the same instances, so state
    // left by one callback is seen by the next.
    std::vector<ModuleCase> Cases()
    {
        return {
            {"envelope",
             [this] {
                 ParamAdsr p;
                 return adsr.Init(p, CAdsr::kInitMode, 44100.0f);
             },
             [this] { adsr.Fin(); },
             [this] {
                 ParamAdsr p;
                 p.attackMs = 5.0f;
                 p.attackLevel = 1.0f;
                 p.sustainLevel = 0.5f;
                 // The record is reused with only the voice number changed, so the settings above
                 // apply to all voices.
                 for (int v = 0; v < kNbVoices; ++v) {
                     adsr.SetAdrBufferTrigg(1, gate.get(), v);
                     adsr.SetAdrModulation(CAdsr::kModAttackTime, mod.get(), v, 1);
                     adsr.GetAdrOutput(v);
                     p.voice = v;
                     adsr.Parametrage(p, CAdsr::kCmdSetEnvelope);
                 }
                 // The rate differs from the one given to Init, so the recalculation it calls for
                 // is done before allocations are counted.
                 adsr.ChgtFreq(48000.0f);
                 // Pressed last, once the trigger inputs are connected, so that the envelopes have
                 // a note to run during the counted blocks.
                 gate.Press();
             },
             [this] { adsr.GestionAdsr(); }},
            {"amplifier",
             [this] {
                 ParamVca p;
                 return vca.Init(p, CVca::kInitMode, 44100.0f);
             },
             [this] { vca.Fin(); },
             [this] {
                 ParamVca p;
                 p.voiceState = kVoiceSounding;
                 for (int v = 0; v < kNbVoices; ++v) {
                     vca.SetAdrBufferInput(CVca::kAudioInput, audio.get(), v);
                     vca.SetAdrModulation(CVca::kModKeyTracking, mod.get(), v, 21);
                     vca.GetAdrOutput(2, v);
                     p.voice = v;
                     vca.Parametrage(p, CVca::kCmdVoiceState);
                 }
                 vca.ChgtFreq(48000.0f);
             },
             [this] { vca.GestionVca(noteStart); }},
            {"mixer",
             [this] {
                 ParamSuperMixe p;
                 return mixer.Init(p, CSuperMixe::kInitMode, 44100.0f);
             },
             [this] { mixer.Fin(); },
             [this] {
                 ParamSuperMixe p;
                 p.voiceState = kVoiceSounding;
                 for (int v = 0; v < kNbVoices; ++v) {
                     for (int c = 0; c < 6; ++c) {
                         mixer.SetAdrBufferInput(c, audio.get(), v);
                         mixer.SetAdrBufferModulation(c, mod.get(), v, 23);
                     }
                     mixer.GetAdrOutput(0, v);
                     mixer.GetAdrOutput(2, v);
                     p.voice = v;
                     mixer.Parametrage(p, CSuperMixe::kCmdVoiceState);
                 }
                 // The record still carries the last voice number from the loop, so the flag is
                 // set for channel 1 of that voice.
                 p.channel = 1;
                 p.addFlag = 1;
                 mixer.Parametrage(p, CSuperMixe::kCmdAddFlag);
             },
             [this] { mixer.GestionSuperMixe(); }},
            {"matrix",
             [this] {
                 ParamMatrice p;
                 return matrix.Init(p, CMatrice::kInitMode, 44100.0f);
             },
             [this] { matrix.Fin(); },
             [this] {
                 ParamMatrice p;
                 p.voiceState = kVoiceSounding;
                 for (int v = 0; v < kNbVoices; ++v) {
                     for (int c = 0; c < 10; ++c) {
                         // Even channels get the block-rate signal and odd ones the other source,
                         // so both kinds of input are mixed within a single block.
                         matrix.SetAdrBufferInput(c, c % 2 ? audio.get() : mod.get(), v, 1);
                         matrix.GetAdrOutput(c, v);
                     }
                     p.voice = v;
                     matrix.Parametrage(p, CMatrice::kCmdVoiceState);
                 }
             },
             [this] { matrix.Gestion(); }},
            {"delay line", [this] { return fifo.Init(44100.0f, 100.0f); }, [this] { fifo.Fin(); }, [] {},
             [this] {
                 for (int k = 0; k < kBlockLength; ++k) {
                     // One sample goes in before one comes out, which keeps the fill level of the
                     // line steady. The output overwrites the input, so later blocks feed on
                     // earlier results.
                     fifo.EntreeFifo(left[k]);
                     left[k] = fifo.SortieFifo(12.5f);
                 }
             }},
            {"EQ band",
             [this] {
                 // Initialize gives no result to pass on, so the callback answers success itself.
                 band.Initialize(1.0f / 44100.0f);
                 return 0;
             },
             [] {},
             [this] {
                 band.SetType(EQBand::kHighPass);
                 band.SetFreq(10.0f);
             },
             [this] { band.Process(left.data(), right.data(), left.data(), right.data(), kBlockLength); }},
        };
    }
};

TEST(ModuleAllocation, AFailedInitAnswersOneAndReleasesWhatItTook)
{
    auto modules = std::make_unique<Modules>();
    for (ModuleCase& m : modules->Cases()) {
        SCOPED_TRACE(m.name);
        bool succeeded = false;
        int refusals = 0;
        // Permits one more allocation per round until nothing is refused. An Init with three
        // allocations fails at 0, 1 and 2 and succeeds at 3, giving three refusals. The limit of
        // 100 ends the loop if Init never succeeds.
        for (long allowed = 0; allowed < 100 && !succeeded; ++allowed) {
            const long live = CurrentAllocations().live;
            int result;
            bool refused;
            {
                FailingAllocations failing(allowed);
                result = m.init();
                // Read before the scope closes, since the probe object is gone afterwards.
                refused = failing.failed();
            }
            if (refused) {
                ++refusals;
                EXPECT_EQ(result, 1) << "allowed " << allowed;
                // Checked before fin is called, so Init itself has to give back what it had taken
                // when the refusal came.
                EXPECT_EQ(CurrentAllocations().live, live) << "allowed " << allowed;
            } else {
                EXPECT_EQ(result, 0);
                succeeded = true;
            }
            m.fin();
            EXPECT_EQ(CurrentAllocations().live, live);
        }
        EXPECT_TRUE(succeeded);
        // The EQ band is exempt because its callback can't report failure: with a refused
        // allocation it would still answer 0 and break the expectation above. It therefore has to
        // get by without allocating.
        if (m.name != "EQ band") {
            EXPECT_GT(refusals, 0);
        }
    }
}

TEST(ModuleAllocation, BlocksAllocateNothingAfterInit)
{
    auto modules = std::make_unique<Modules>();
    for (ModuleCase& m : modules->Cases()) {
        SCOPED_TRACE(m.name);
        ASSERT_EQ(m.init(), 0);
        m.wire();
        // Counts allocations made, not blocks still live, so a buffer taken and released within
        // one block is caught as well. The count is read after init and wire, which may allocate.
        const long before = CurrentAllocations().allocations;
        // Many blocks rather than one, so that work done only now and then, such as a later stage
        // of an envelope, gets a chance to run.
        for (int b = 0; b < 200; ++b)
            m.block();
        EXPECT_EQ(CurrentAllocations().allocations, before);
    }
}

}  // namespace
