// An instance on the real engine: notes played through the MIDI intake reach
// the engine's voices and leave them again.

#include <cmath>

#include "OrvanaTestRig.h"

namespace orvana::test {
namespace {

class RealEngine : public OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        setOrvanaEngineFactory(nullptr);
    }

    static long heldVoices(Orvana* o)
    {
        long held = 0;
        for (long part = 0; part < 8; ++part)
            held += o->GetEtatNote(part);
        return held;
    }
};

TEST_F(RealEngine, ANotePlayedThroughTheIntakeHoldsAVoiceUntilItsNoteOff)
{
    for (OrvanaOutputs outputs : {OrvanaOutputs::stereo, OrvanaOutputs::tenOutputs}) {
        Orvana* o = create(outputs);
        ASSERT_NE(o, nullptr);
        renderBlock(o, 256);
        EXPECT_EQ(heldVoices(o), 0);
        sendMidi(o, {{0x90, 60, 100, 100}});
        renderBlock(o, 256);
        // Every part of the zone takes the key.
        EXPECT_GT(heldVoices(o), 0);
        sendMidi(o, {{0x80, 60, 0, 0}});
        renderBlock(o, 256);
        EXPECT_EQ(heldVoices(o), 0);
        destroy(o);
    }
}

}  // namespace
}  // namespace orvana::test

namespace orvana::test {
namespace {

// 32 voices: every part four copies, all eight parts in zone 1, which takes
// every channel and key and allocates by rotation.
class Bursts : public RealEngine {
protected:
    Orvana* createFullyPolyphonic()
    {
        Orvana* o = create();
        ParamProgramme* p = o->getCurrentProgramme();
        std::vector<unsigned char> chunk(reinterpret_cast<unsigned char*>(p),
                                         reinterpret_cast<unsigned char*>(p) + kProgrammeBytes);
        auto setWord = [&chunk](int word, float value) { std::memcpy(chunk.data() + 4 * word, &value, 4); };
        setWord(kWordPolyphony, 3.0f);  // four voices per part
        setWord(1211, 16.0f);           // zone 1: every channel
        setWord(1212, 0.0f);
        setWord(1213, 127.0f);
        setWord(1214, 1.0f);  // rotating
        for (int part = 0; part < 8; ++part)
            setWord(1144 + part, 0.0f);  // every part in zone 1
        o->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()));
        renderBlock(o, 256);
        return o;
    }

    // Renders until every release has ended: the last block is silent.
    float peakAfterRelease(Orvana* o)
    {
        float peak = 0.0f;
        for (int b = 0; b < 400; ++b) {
            peak = 0.0f;
            for (const auto& channel : renderBlock(o, 256, 0.0f))
                for (float sample : channel)
                    peak = std::max(peak, std::fabs(sample));
        }
        return peak;
    }
};

struct BurstCase {
    const char* name;
    std::vector<std::vector<int>> before;  // played (and rendered) first
    std::vector<std::vector<int>> burst;   // all in one block
    long heldAfter;                        // voices whose key is held after the burst
};

std::vector<std::vector<int>> noteOns(int firstKey, int count, int offset)
{
    std::vector<std::vector<int>> events;
    for (int i = 0; i < count; ++i)
        events.push_back({0x90 | (i % 16), firstKey + i, 100, offset});
    return events;
}

std::vector<std::vector<int>> noteOffs(int firstKey, int count, int offset)
{
    std::vector<std::vector<int>> events;
    for (int i = 0; i < count; ++i)
        events.push_back({0x80 | (i % 16), firstKey + i, 0, offset});
    return events;
}

std::vector<BurstCase> burstCases()
{
    std::vector<BurstCase> cases;
    cases.push_back({"SixtyFourNoteOnsAtOneOffset", {}, noteOns(30, 64, 10), 32});

    auto swap = noteOffs(30, 32, 10);
    for (auto& on : noteOns(70, 32, 10))
        swap.push_back(on);
    cases.push_back({"ThirtyTwoOffsAndThirtyTwoOnsAtOneOffset", noteOns(30, 32, 0), swap, 32});

    std::vector<std::vector<int>> panic;
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key)
            panic.push_back({0x80 | channel, key, 0, 5});
    cases.push_back({"AHostsPanicOfEveryKeyOnEveryChannel", noteOns(30, 32, 0), panic, 0});

    std::vector<std::vector<int>> crowd;
    for (int i = 0; i < 150; ++i) {
        crowd.push_back({0x90 | (i % 16), 21 + i % 80, 100, i});
        crowd.push_back({0x80 | (i % 16), 21 + i % 80, 0, i + 1});
    }
    cases.push_back({"ThreeHundredEventsInOneBlock", {}, crowd, 0});
    return cases;
}

TEST_F(Bursts, EveryNoteThatGetsAVoiceSoundsAndEveryReleasedOneEnds)
{
    for (const BurstCase& c : burstCases()) {
        SCOPED_TRACE(c.name);
        Orvana* o = createFullyPolyphonic();
        if (!c.before.empty()) {
            sendMidi(o, c.before);
            renderBlock(o, 256);
        }
        sendMidi(o, c.burst);
        renderBlock(o, 256);
        renderBlock(o, 256);  // the engine's queue lags a block
        EXPECT_EQ(heldVoices(o), c.heldAfter);

        // Then every key is let go: all of it ends.
        std::vector<std::vector<int>> allOff;
        for (int key = 0; key < 128; ++key)
            allOff.push_back({0x80, key, 0, 0});
        sendMidi(o, allOff);
        EXPECT_LT(peakAfterRelease(o), 1e-6f) << "only the effects' dither is left";
        EXPECT_EQ(heldVoices(o), 0);
        destroy(o);
    }
}

}  // namespace
}  // namespace orvana::test
