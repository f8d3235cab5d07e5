// An instance on the real engine: notes played through the MIDI intake reach
// the engine's voices and leave them again.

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
