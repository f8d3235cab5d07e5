/*
 * Takes an engine through construction, Init, note playing, restart and Fin, then checks how
 * rendered samples reach the host's buffers. The lifecycle tests compare allocation counters
 * around each step, which shows both what a step takes and whether it gives it back. Internal
 * state is read through P, and some tests also write it directly: planted queue samples and fill
 * counts make the copy, shift and block arithmetic exact. An engine that a test has initialised
 * keeps its buffers until Fin, so Init comes before any playing and Fin closes the cycle.
 */
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "AllocationProbe.h"
#include "OrvanProbe.h"
#include "OrvanRenderRig.h"
#include "support/AudioAnalysis.h"

namespace {

using P = OrvanProbe;
using orvana::test::CurrentAllocations;
using orvana::test::FailingAllocations;
using orvana::test::PeakAbs;
using orvana::test::Rms;

ParamOrvan InitRecord()
{
    ParamOrvan p;
    p.count = 2;  // the plug-in initialises with the rate field still 0
    return p;
}

TEST(OrvanLifecycle, ConstructionAllocatesNothing)
{
    // Raw storage is taken before the counter is read, so the memory for the object itself stays
    // out of the comparison and only allocations made by the constructor would show.
    void* storage = ::operator new(sizeof(COrvan));
    const long before = CurrentAllocations().allocations;
    COrvan* engine = new (storage) COrvan();
    EXPECT_EQ(CurrentAllocations().allocations, before);
    EXPECT_FALSE(engine->IsInitialised());
    EXPECT_TRUE(P::AllPointersNull(*engine));
    // An object made by placement new needs its destructor called by hand before the storage is
    // given back.
    engine->~COrvan();
    ::operator delete(storage);
}

TEST(OrvanLifecycle, InitFailingAtAnyAllocationAnswersOneAndFinFreesEverything)
{
    ParamOrvan rec = InitRecord();
    {
        // The oscillator step tables are built once per process by the first
        // Init: build them first so the count covers what every Init takes.
        COrvan warmUp;
        ASSERT_EQ(warmUp.Init(&rec), 0);
        warmUp.Fin();
    }
    auto engine = std::make_unique<COrvan>();
    const long before = CurrentAllocations().allocations;
    ASSERT_EQ(engine->Init(&rec), 0);
    // Read before Fin, and from the running total instead of the live count, so it is the number
    // of allocations one successful Init makes.
    const long needed = CurrentAllocations().allocations - before;
    engine->Fin();
    ASSERT_GT(needed, 0);

    // Each pass lets one more allocation through, so every allocation in Init is the failing one
    // once. If needed were 5, the passes would allow 0 to 4; allowing 5 would let Init succeed and
    // failed() would be false.
    for (long allowed = 0; allowed < needed; ++allowed) {
        SCOPED_TRACE(allowed);
        auto e = std::make_unique<COrvan>();
        // Taken after the engine object exists, so the balance checked below covers only what Init
        // took and Fin returned.
        const long live = CurrentAllocations().live;
        int result;
        {
            // The inner block confines the failing allocations to Init, and failed() confirms that
            // the limit was really met.
            FailingAllocations fail(allowed);
            result = e->Init(&rec);
            ASSERT_TRUE(fail.failed());
        }
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(e->IsInitialised());
        // The first Fin has to cope with a half-built engine, whichever allocation stopped it; the
        // second finds nothing left to free.
        e->Fin();
        e->Fin();
        EXPECT_TRUE(P::AllPointersNull(*e));
        EXPECT_EQ(CurrentAllocations().live, live) << "everything Init took is back";
        // With no modules to wire, a connection is refused with 1 instead of reaching null
        // pointers.
        EXPECT_EQ(e->ValideConnection(0, 57, 0), 1);
    }
}

TEST(OrvanLifecycle, FinIsSafeTwiceAndWithoutInit)
{
    auto never = std::make_unique<COrvan>();
    never->Fin();
    never->Fin();
    EXPECT_TRUE(P::AllPointersNull(*never));
    // What the plug-in may call on an engine that never started.
    never->PanicReStart();
    ParamOrvan rec;
    rec.sampleRate = 48000.0f;
    never->Parametrage(&rec, kCmdSampleRate);
    never->ChgtFreqEch(0.0f);
    EXPECT_EQ(never->ValideConnection(0, 57, 0), 1);

    auto engine = P::Started();
    ASSERT_NE(engine, nullptr);
    engine->Fin();
    engine->Fin();
    EXPECT_TRUE(P::AllPointersNull(*engine));
    EXPECT_FALSE(engine->IsInitialised()) << "connections and renders no longer reach freed buffers";
}

// The queue layout is fixed while the queues exist; a second Init releases
// what the first one took.
TEST(OrvanLifecycle, LayoutIsFixedFromInitToFinAndASecondInitLeaksNothing)
{
    for (bool partOutputs : {false, true}) {
        SCOPED_TRACE(partOutputs);
        auto engine = P::Started(partOutputs);
        ASSERT_NE(engine, nullptr);
        // While the queues exist a different layout is refused, but asking for the layout already
        // in use succeeds.
        EXPECT_FALSE(engine->SetPartOutputs(!partOutputs));
        EXPECT_TRUE(engine->SetPartOutputs(partOutputs));
        EXPECT_EQ(engine->HasPartOutputs(), partOutputs);
        ParamOrvan rec;
        rec.code = kNoteOnCode;
        rec.note = 60;
        rec.velocity = 100;
        rec.channel = 0;
        // A note and a few blocks put the engine in use, so the second Init below replaces a
        // running state and not a fresh one.
        engine->Parametrage(&rec, kCmdNote);
        std::vector<std::vector<float>> out(kMaxOutputQueues, std::vector<float>(64));
        float* outputs[kMaxOutputQueues];
        for (int q = 0; q < kMaxOutputQueues; ++q)
            outputs[q] = out[static_cast<size_t>(q)].data();
        for (int pull = 0; pull < 10; ++pull) {
            // Both values are reset on each pull because the call overwrites count with the number
            // served: an empty queue asked for 64 gives one block of 44.
            int count = 64, waiting = 0;
            engine->SortieEchantillons(outputs, 0, &count, &waiting);
        }

        // The first Init's buffers are included here, so a second Init that failed to release them
        // would leave the live count higher.
        const long live = CurrentAllocations().live;
        ParamOrvan init = InitRecord();
        ASSERT_EQ(engine->Init(&init), 0);
        EXPECT_EQ(CurrentAllocations().live, live) << "the second Init holds what the first one did";
        engine->Fin();
        EXPECT_TRUE(engine->SetPartOutputs(!partOutputs)) << "free to choose again once finished";
        EXPECT_EQ(engine->HasPartOutputs(), !partOutputs);
    }
}

TEST(OrvanLifecycle, InitBuildsSizesQueuesAndDefaults)
{
    auto engine = std::make_unique<COrvan>();
    ParamOrvan rec = InitRecord();
    ASSERT_EQ(engine->Init(&rec), 0);
    EXPECT_TRUE(engine->IsInitialised());
    EXPECT_EQ(engine->GetBlockLength(), 44);
    EXPECT_EQ(engine->GetVoicesPerPart(), 1);
    EXPECT_EQ(engine->GetSampleRate(), 44100.0f) << "no rate yet: the modules' start rate";
    EXPECT_NE(P::Queue(*engine, 0), nullptr);
    EXPECT_NE(P::Queue(*engine, 1), nullptr);
    EXPECT_EQ(P::Queue(*engine, 2), nullptr) << "stereo: no per-part queues";
    for (int v = 0; v < kNbVoices; ++v) {
        EXPECT_EQ(P::VoiceState(*engine, v), kVoiceIdle);
        // A note at or below 0 means that the voice holds no key, which is also how the panic test
        // reads it.
        EXPECT_EQ(P::VoiceNote(*engine, v), -72);
        EXPECT_FLOAT_EQ(P::Pan(*engine, v), 0.5f);
        EXPECT_EQ(P::Drift(*engine, v), 1.0f);
    }
    for (int z = 0; z < kNbZones; ++z) {
        EXPECT_EQ(P::Zone(*engine, z).channel, 16);
        EXPECT_EQ(P::Zone(*engine, z).highKey, 127);
        // Zones start open to the full key range but with no part in them; kCmdZonePart adds one,
        // as the restart test shows.
        EXPECT_EQ(P::Zone(*engine, z).partCount, 0);
        EXPECT_EQ(P::Arp(*engine, z).restart, 1);
    }
    EXPECT_EQ(P::ArpStepMs(*engine), 500.0f);
    engine->Fin();

    auto multi = P::Started(true);
    ASSERT_NE(multi, nullptr);
    for (int q = 0; q < kMaxOutputQueues; ++q)
        EXPECT_NE(P::Queue(*multi, q), nullptr) << "queue " << q;
    multi->Fin();
}

TEST(OrvanLifecycle, ReStartSilencesQueuedSamplesAndVoicesButKeepsNotesAndZones)
{
    auto engine = P::Started();
    COrvan& e = *engine;
    ParamOrvan rec;
    rec.part = 1;
    rec.zone = 0;
    e.Parametrage(&rec, kCmdZonePart);
    // Voice 1 is set by hand to sound key 60, so the state is known without rendering anything.
    P::VoiceNote(e, 1) = 60;
    P::VoiceState(e, 1) = kVoiceSounding;
    P::SetQueueFill(e, 30);
    // 88 samples are two blocks of 44, well past the 30 waiting, so the check after the restart
    // also covers the queue beyond the fill.
    for (int q = 0; q < 2; ++q)
        for (int k = 0; k < 88; ++k)
            P::MutableQueue(e, q)[k] = 0.5f;

    e.ReStart();
    EXPECT_EQ(P::VoiceState(e, 1), kVoiceIdle);
    EXPECT_EQ(P::VoiceNote(e, 1), 60);
    EXPECT_EQ(P::Zone(e, 0).partCount, 1);
    // Keeping the fill count means the host still receives the 30 samples it was due, only silent,
    // so its timing does not shift.
    EXPECT_EQ(P::QueueFill(e), 30) << "the waiting samples become silence";
    for (int q = 0; q < 2; ++q)
        for (int k = 0; k < 88; ++k)
            ASSERT_EQ(P::Queue(e, q)[k], 0.0f);
    e.Fin();
}

// ---- serving the host ------------------------------------------------------

struct HostBuffers {
    // The start value is chosen by each test so that samples the engine wrote can be told from
    // those it left alone.
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
    explicit HostBuffers(int n, int length = 256, float value = 0.25f)
        : channels(static_cast<size_t>(n), std::vector<float>(static_cast<size_t>(length), value))
    {
        // Pointers are taken once the channels have their final length; resizing a channel later,
        // or copying the struct, would leave them aimed at the wrong buffers.
        for (auto& c : channels)
            pointers.push_back(c.data());
    }
};

// The panic the plug-in sends before loads and restores: every held key is
// let go as by a note off (the notes end within their release and nothing
// comes back), and the next note plays as usual.
TEST(OrvanLifecycle, PanicReStartLetsEveryHeldNoteGoAndTheNextNotePlays)
{
    RenderRig rig;
    ASSERT_TRUE(rig.engine);
    for (int part = 0; part < 4; ++part)
        rig.PlainPart(part);
    rig.rec.count = 2;
    rig.Send(kCmdVoicesPerPart);
    for (int n : {48, 55, 60, 64, 67})
        rig.NoteOn(n);
    // Only the second half is measured, which leaves out the attack of the chord.
    const auto playing = rig.RenderLeft(2205);
    ASSERT_GT(Rms(playing.data() + 1102, 1103), 0.05);

    rig.e().PanicReStart();
    // The voices are idle as soon as the call returns, while notes, gates and held counts are
    // checked only after the next render.
    for (int v = 0; v < kNbVoices; ++v)
        EXPECT_EQ(P::VoiceState(rig.e(), v), kVoiceIdle) << "voice " << v;
    const auto after = rig.RenderLeft(4410);
    // The parts' release is 4 ms: silent 10 ms on, as after a note off.
    const size_t released = static_cast<size_t>(rig.Samples(10.0));
    EXPECT_LT(PeakAbs(after.data() + released, after.size() - released), 1e-3);
    for (int v = 0; v < kNbVoices; ++v) {
        EXPECT_LE(P::VoiceNote(rig.e(), v), 0) << "voice " << v << " is let go";
        EXPECT_EQ(P::Gate(rig.e(), v)[kGateWord], 0) << "voice " << v;
    }
    for (int z = 0; z < kNbZones; ++z)
        EXPECT_EQ(P::Zone(rig.e(), z).heldCount, 0) << "zone " << z;

    rig.NoteOn(72);
    const auto next = rig.RenderLeft(2205);
    EXPECT_GT(Rms(next.data() + 1102, 1103), 0.05);
}

TEST(OrvanOutput, AtMostOneBlockIsRenderedPerCall)
{
    auto engine = P::Started();
    COrvan& e = *engine;
    HostBuffers host(2);

    // Starting waiting at -1 shows that the call writes it. One sample asked from an empty queue
    // renders 44 and leaves 43, yet waiting is 1: it tells whether samples remain, not how many.
    int count = 1, waiting = -1;
    e.SortieEchantillons(host.pointers.data(), 0, &count, &waiting);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(P::QueueFill(e), 43);

    // The 43 left over cover this request exactly. Had another block been rendered, waiting would
    // not be 0. Offset 1 continues after the sample already delivered.
    count = 43;
    e.SortieEchantillons(host.pointers.data(), 1, &count, &waiting);
    EXPECT_EQ(count, 43);
    EXPECT_EQ(waiting, 0);

    // Asked for 100, the call serves 20 + 44 = 64 and reports that in count, so a host must call
    // again for the other 36.
    P::SetQueueFill(e, 20);
    count = 100;
    e.SortieEchantillons(host.pointers.data(), 0, &count, &waiting);
    EXPECT_EQ(count, 64) << "20 waiting plus one block";
    EXPECT_EQ(waiting, 0);
    e.Fin();
}

TEST(OrvanOutput, QueuedSamplesAreCopiedOrAddedAndShifted)
{
    auto engine = P::Started();
    COrvan& e = *engine;
    P::SetQueueFill(e, 10);
    for (int k = 0; k < 10; ++k) {
        // Rising values show the position of each sample, and the opposite sign on the second
        // queue would expose swapped channels.
        P::MutableQueue(e, 0)[k] = float(k);
        P::MutableQueue(e, 1)[k] = -float(k);
    }
    HostBuffers host(2, 16, 1.0f);
    int count = 4, waiting = 0;
    // Four samples go to host positions 2 to 5, so position 5 holds queue sample 3. Samples 4 to 9
    // move down, leaving six with 4 at the front.
    e.SortieEchantillons(host.pointers.data(), 2, &count, &waiting);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(host.channels[0][1], 1.0f) << "nothing before the offset";
    EXPECT_EQ(host.channels[0][2], 0.0f);
    EXPECT_EQ(host.channels[0][5], 3.0f);
    EXPECT_EQ(host.channels[1][5], -3.0f);
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(P::Queue(e, 0)[0], 4.0f) << "the rest moved to the front";

    count = 2;
    // The adding variant keeps what the host buffer holds: 1 + 4 = 5 on the left and 1 - 5 = -4 on
    // the right. Two of the six samples are used, so four remain.
    e.SortieEchantillonsAdd(host.pointers.data(), 0, &count, &waiting);
    EXPECT_EQ(host.channels[0][0], 1.0f + 4.0f);
    EXPECT_EQ(host.channels[1][1], 1.0f - 5.0f);
    EXPECT_EQ(P::QueueFill(e), 4);
    e.Fin();
}

TEST(OrvanOutput, TenOutputVariantServesPartQueuesWherePresent)
{
    auto engine = P::Started(true);
    COrvan& e = *engine;
    P::SetQueueFill(e, 8);
    // The value names its origin: 202 is queue 2, sample 2.
    for (int q = 0; q < kMaxOutputQueues; ++q)
        for (int k = 0; k < 8; ++k)
            P::MutableQueue(e, q)[k] = float(q * 100 + k);
    HostBuffers host(kMaxOutputQueues, 8, 0.0f);
    // The fill count is shared by the queues, so queue 5 must advance by three as well, or its
    // sound would lag behind the other outputs.
    host.pointers[5] = nullptr;  // the host left one output out
    int count = 3, waiting = 0;
    e.SortieEchantillons(host.pointers.data(), 0, &count, &waiting);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(host.channels[2][2], 202.0f);
    EXPECT_EQ(host.channels[9][0], 900.0f);
    EXPECT_EQ(P::Queue(e, 5)[0], 503.0f) << "a queue without a host buffer still moves on";
    e.Fin();
}

TEST(OrvanOutput, AnEngineWhoseInitFailedOutputsSilence)
{
    auto engine = std::make_unique<COrvan>();
    ParamOrvan rec = InitRecord();
    {
        // Three allocations succeed and the next one fails, so Init stops partway with some memory
        // already taken.
        FailingAllocations fail(3);
        ASSERT_EQ(engine->Init(&rec), 1);
    }
    engine->Fin();
    HostBuffers host(2, 64, 0.7f);
    int count = 50, waiting = -1;
    // The full count is reported although nothing is rendered, and silence covers exactly
    // positions 4 to 53; positions 3 and 54 keep the host's 0.7.
    EXPECT_EQ(engine->SortieEchantillons(host.pointers.data(), 4, &count, &waiting), 0);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(host.channels[0][3], 0.7f);
    EXPECT_EQ(host.channels[0][4], 0.0f);
    EXPECT_EQ(host.channels[1][53], 0.0f);
    EXPECT_EQ(host.channels[1][54], 0.7f);

    count = 10;
    // Ten samples from offset 54 end exactly at the last position of the 64-sample buffer.
    engine->SortieEchantillonsAdd(host.pointers.data(), 54, &count, &waiting);
    EXPECT_EQ(host.channels[1][54], 0.7f) << "adding silence leaves the host's samples";
}

}  // namespace
