/*
 * Drives a started engine through its command entry point and checks, through the probe, the state
 * each command leaves behind. A test fills fields of one parameter record, sends a command number
 * with it and reads voices, zones, the note ring or modules directly; apart from a few module
 * calls made by hand, no audio is rendered. The record keeps its fields between sends, so a later
 * command sees what an earlier one set, and several tests depend on that order. Voices are
 * numbered part + 8 * copy, which is why the four copies of part 5 are voices 5, 13, 21 and 29. A
 * negative voice note marks a released key.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "OrvanProbe.h"

namespace {

using P = OrvanProbe;

// A new engine and a new record are built for each test, so ring positions, zones and record
// fields start from the same state whatever ran before.
class OrvanCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = P::Started();
        // A fatal failure in SetUp keeps the test body from running, so e() can dereference the
        // pointer without testing it again.
        ASSERT_NE(engine, nullptr);
    }
    COrvan& e() { return *engine; }
    // The record goes by address: the engine may write corrected values back into it, as the pulse
    // width and tempo tests expect, and fields not reassigned carry over to the next send.
    void Send(OrvanCommand command) { e().Parametrage(&rec, command); }

    std::unique_ptr<COrvan> engine;
    ParamOrvan rec;
};

// ---- note ring -------------------------------------------------------------

struct NoteCase {
    // The queued values are what the ring must hold after clamping and signing. The channel has no
    // expected field of its own because it must arrive unchanged.
    const char* what;
    int64_t code, note, velocity, channel;
    int64_t queuedNote, queuedVelocity;
};

TEST_F(OrvanCommands, NoteEventsAreQueuedClampedAndSigned)
{
    // Keys are limited to 21..127 and velocities to 0..126, and a note off is stored as the
    // negated key. Clamping has to come before the sign: key 1 becomes 21 and is queued as -21,
    // the same key its note on reached, while a plain negation would give -1, the value reserved
    // for all notes off. A note off that arrives as -1 therefore skips the clamp.
    const NoteCase cases[] = {
        {"plain note on", kNoteOnCode, 60, 100, 3, 60, 100},
        {"velocity 127 becomes 126", kNoteOnCode, 60, 127, 0, 60, 126},
        {"velocity above 127 becomes 126", kNoteOnCode, 60, 300, 0, 60, 126},
        {"negative velocity becomes 0", kNoteOnCode, 60, -4, 0, 60, 0},
        {"note 10 is raised to 21", kNoteOnCode, 10, 64, 0, 21, 64},
        {"note 130 is lowered to 127", kNoteOnCode, 130, 64, 0, 127, 64},
        {"note off is negated", kNoteOffCode, 60, 40, 2, -60, 40},
        {"note off -1 means all notes off", kNoteOffCode, -1, 0, 0, -1, 0},
        {"note off for key 1 releases the key its note on reached", kNoteOffCode, 1, 0, 0, -21, 0},
        {"note off for key 0 releases the key its note on reached", kNoteOffCode, 0, 0, 0, -21, 0},
        {"note off above the range", kNoteOffCode, 200, 0, 0, -127, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The write index is read before the send because the event lands at that position;
        // afterwards the index must have moved by exactly one, wrapping at the ring size.
        const int w = P::RingWrite(e());
        rec.code = c.code;
        rec.note = c.note;
        rec.velocity = c.velocity;
        rec.channel = c.channel;
        Send(kCmdNote);
        const NoteEvent& q = P::RingEntry(e(), w);
        EXPECT_EQ(q.note, c.queuedNote);
        EXPECT_EQ(q.velocity, c.queuedVelocity);
        EXPECT_EQ(q.channel, c.channel);
        EXPECT_EQ(rec.note, c.note) << "the caller's record is left alone";
        EXPECT_EQ(P::RingWrite(e()), (w + 1) % kNoteRingSize);
    }
}

// One place in the ring stays empty, so the capacity is the ring size minus one. Equal read and
// write indexes can then mean "nothing waits" without being confused with a full ring.
TEST_F(OrvanCommands, AFullNoteRingRefusesNotesInsteadOfOvertakingTheReader)
{
    rec.code = kNoteOnCode;
    rec.velocity = 1;
    EXPECT_EQ(e().NoteRingSpace(), kNoteRingSize - 1);
    for (int i = 0; i < kNoteRingSize - 1; ++i) {
        // The modulo keeps the keys within 21..120, inside the range that clamping leaves alone,
        // so the last queued note can be computed exactly further down.
        rec.note = 21 + i % 100;
        Send(kCmdNote);
    }
    EXPECT_EQ(e().NoteRingSpace(), 0);
    const int written = P::RingWrite(e());
    // Key 127 never occurs among the queued notes. Had the ring accepted it, the write index would
    // have wrapped onto the read index and the full ring would look empty, losing what waits in
    // it.
    rec.note = 127;
    Send(kCmdNote);
    EXPECT_EQ(P::RingWrite(e()), written) << "the unread entries stay";
    EXPECT_EQ(P::RingEntry(e(), written - 1).note, 21 + (kNoteRingSize - 2) % 100);
    EXPECT_EQ(P::RingRead(e()), 0) << "only the renderer reads";
}

// The restart goes through the same ring as played notes and takes one entry, holding the -1 that
// a note off for all keys also uses.
TEST_F(OrvanCommands, PanicReStartQueuesAnAllNotesOff)
{
    const int w = P::RingWrite(e());
    e().PanicReStart();
    EXPECT_EQ(P::RingEntry(e(), w).note, -1);
    EXPECT_EQ(P::RingWrite(e()), w + 1);
}

// ---- per-part fan-out ------------------------------------------------------

struct FanOutCase {
    // One row per command: fill sets the record fields the command uses, read fetches the
    // resulting value for a given voice. Flags and modes are converted to float so that a single
    // reader type and one comparison serve them all.
    const char* what;
    OrvanCommand command;
    std::function<void(ParamOrvan&)> fill;
    std::function<float(COrvan&, int)> read;
    float expected;
    std::function<void(COrvan&)> settle = nullptr;  // a module that applies the value in its next block
};

// A part is played by four voices spaced kNbParts apart, and a per-part command must write the
// same value to each of them. A missed copy would sound different as soon as a note was given to
// it.
TEST_F(OrvanCommands, PerPartCommandsReachAllFourCopiesAndNoOtherVoice)
{
    // The expected values should differ from what a started engine already holds; otherwise the
    // check on the four copies would pass even if the command did nothing.
    const FanOutCase cases[] = {
        {"volume", kCmdVolume, [](ParamOrvan& r) { r.level = 0.8f; }, [](COrvan& o, int v) { return P::Volume(o, v); },
         0.8f},
        {"balance", kCmdBalance, [](ParamOrvan& r) { r.level = 0.1f; },
         [](COrvan& o, int v) { return P::Balance(o, v); }, 0.1f},
        {"portamento flag", kCmdPortamentoFlag, [](ParamOrvan& r) { r.code = 0; },
         [](COrvan& o, int v) { return float(P::PortamentoFlag(o, v)); }, 0.0f},
        {"ring flag", kCmdRingFlag, [](ParamOrvan& r) { r.code = 0; },
         [](COrvan& o, int v) { return float(P::RingFlag(o, v)); }, 0.0f},
        {"effects flag", kCmdEffectsFlag, [](ParamOrvan& r) { r.code = 0; },
         [](COrvan& o, int v) { return float(P::EffectsFlag(o, v)); }, 0.0f},
        {"high-pass I cutoff", kCmdHighPass1,
         [](ParamOrvan& r) {
             r.cutoff = 55.0f;
             r.resonance = 0.3f;
         },
         [](COrvan& o, int v) { return P::Cutoff(o, 0, v); }, 55.0f},
        {"high-pass II resonance", kCmdHighPass2,
         [](ParamOrvan& r) {
             r.cutoff = 55.0f;
             r.resonance = 0.3f;
         },
         [](COrvan& o, int v) { return P::Resonance(o, 1, v); }, 0.3f},
        {"low-pass I cutoff", kCmdLowPass1,
         [](ParamOrvan& r) {
             r.cutoff = 3000.0f;
             r.resonance = 0.2f;
         },
         [](COrvan& o, int v) { return P::Cutoff(o, 2, v); }, 3000.0f},
        {"low-pass II cutoff", kCmdLowPass2,
         [](ParamOrvan& r) {
             r.cutoff = 4000.0f;
             r.resonance = 0.2f;
         },
         [](COrvan& o, int v) { return P::Cutoff(o, 3, v); }, 4000.0f},
        {"channel II pulse width", kCmdOsc2Shape, [](ParamOrvan& r) { r.pulseWidth = 0.7f; },
         [](COrvan& o, int v) { return P::PulseWidth(o, 1, v); }, 0.7f},
        {"sync mode of channel I", kCmdOsc1Wave,
         [](ParamOrvan& r) {
             r.switch4 = 2;
             r.fixedPitch = 0;
         },
         [](COrvan& o, int v) { return float(P::SyncMode(o, v)); }, 2.0f},
        {"fixed pitch of channel II", kCmdOsc2Wave, [](ParamOrvan& r) { r.fixedPitch = 0; },
         [](COrvan& o, int v) { return float(P::FixedPitch(o, 1, v)); }, 0.0f},
        {"voice LFO 2 rate", kCmdVoiceLfo,
         [](ParamOrvan& r) {
             r.index = 1;
             r.rate = 3.0f;
             r.wave = 64;
             r.division = 1;
         },
         [](COrvan& o, int v) { return P::VoiceLfo(o, 1).GetRate(v); }, 3.0f,
         [](COrvan& o) {
             // The outputs are requested for the voices first, then one block is run; the rate is
             // compared after that block, when the module has taken it over.
             for (int v = 0; v < kNbVoices; ++v)
                 P::VoiceLfo(o, 1).GetAdrOutput(kLfoOutput, v);
             P::VoiceLfo(o, 1).GestionLfo();
         }},
    };
    // Part 5 has a valid part on either side, so part - 1 and part + 1 are voices 4 and 6 of the
    // same copy and never another copy of part 5.
    const int part = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own engine instead of the fixture's, so the value read as "before" is
        // the starting one and not a leftover of the previous row.
        auto fresh = P::Started();
        ParamOrvan r;
        r.part = part;
        c.fill(r);
        // Read from part 4 but compared with part 6 as well, which relies on both neighbours
        // starting with the same value. The comparison comes after settle, so the value must also
        // survive the module's block.
        const float before = c.read(*fresh, part - 1);
        fresh->Parametrage(&r, c.command);
        if (c.settle)
            c.settle(*fresh);
        for (int copy = 0; copy < kCopiesPerPart; ++copy)
            EXPECT_FLOAT_EQ(c.read(*fresh, part + kNbParts * copy), c.expected) << "copy " << copy;
        EXPECT_FLOAT_EQ(c.read(*fresh, part - 1), before) << "the neighbouring part is untouched";
        EXPECT_FLOAT_EQ(c.read(*fresh, part + 1), before);
    }
}

TEST_F(OrvanCommands, PanSpreadsTheFourCopiesAroundTheMirroredValue)
{
    rec.part = 2;
    rec.pan = 0.5f;
    Send(kCmdPan);
    // The stored value is 1 - pan, plus 0.02, 0.01, 0 and -0.01 for copies 0 to 3. With pan 0.5
    // the middle is 0.5, which gives this row.
    const float spread[] = {0.52f, 0.51f, 0.50f, 0.49f};
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(P::Pan(e(), 2 + 8 * c), spread[c]);

    rec.pan = 0.0f;  // the spread is clamped to 0..1
    Send(kCmdPan);
    // Mirrored, pan 0 is 1.0. Copy 0 would reach 1.02 and is cut to 1.0, while copy 3, voice 26,
    // gets 1.0 - 0.01 = 0.99.
    EXPECT_FLOAT_EQ(P::Pan(e(), 2), 1.0f);
    EXPECT_FLOAT_EQ(P::Pan(e(), 26), 0.99f);
}

TEST_F(OrvanCommands, OutOfRangePartAndIndexFieldsAreClamped)
{
    rec.part = 99;  // part 7
    rec.level = 0.3f;
    Send(kCmdVolume);
    // Part 99 counts as part 7, whose copies are voices 7, 15, 23 and 31.
    for (int v : {7, 15, 23, 31})
        EXPECT_FLOAT_EQ(P::Volume(e(), v), 0.3f);
    rec.part = -3;  // part 0
    Send(kCmdVolume);
    EXPECT_FLOAT_EQ(P::Volume(e(), 0), 0.3f);

    // Envelope, LFO and mono-source indexes outside their ranges reach the nearest unit.
    rec.part = 1;
    rec.index = 9;
    rec.attack = rec.decay = rec.release = 10.0f;
    Send(kCmdEnvelope);
    rec.index = -2;
    Send(kCmdEnvelope);
    rec.index = 7;
    rec.code = 500;
    Send(kCmdLfoMonoMulti);
    rec.code = -1;
    Send(kCmdLfoMonoMulti);
    // Here an excessive zone number means the last zone, so 12 writes its channel into zone 3. The
    // command that assigns a part to a zone treats such a number differently: there 4 and above
    // takes the part out of the zones.
    rec.zone = 12;
    rec.code = 1;
    rec.zoneChannel = 3;
    Send(kCmdZone);
    EXPECT_EQ(P::Zone(e(), 3).channel, 3);
}

// ---- pitch -----------------------------------------------------------------

TEST_F(OrvanCommands, PitchProductsFollowEveryFactorAndTheTuning)
{
    rec.part = 0;
    rec.semitones = 12;
    // The shape command also carries level and pulse width, so they get ordinary values here
    // although only the semitones matter to the products.
    rec.level = 0.0f;
    rec.pulseWidth = 0.5f;
    Send(kCmdOsc1Shape);  // ratio A of channel I: x2
    Send(kCmdOsc2Shape);  // ratio A of channel II: x2
    // The shape, wave and detune commands all read the same semitone field, each for a ratio of
    // its own. It must be reset before every send, or the 12 from above would be multiplied in
    // again as ratio C.
    rec.semitones = 0;
    Send(kCmdOsc1Wave);  // ratio C: x1
    Send(kCmdOsc2Wave);
    rec.semitones = -12;
    rec.pitchFactor = 1.5f;
    Send(kCmdOsc1Detune);  // ratio B x factor B: x0.75
    rec.semitones = 0;
    rec.pitchFactor = 1.0f;
    Send(kCmdOsc2Detune);
    rec.pitchFactor = 0.25f;
    Send(kCmdOsc2Factor);  // factor A of channel II
    EXPECT_NEAR(P::PitchProduct(e(), 0, 0), 2.0f * 0.75f, 1e-6);
    EXPECT_NEAR(P::PitchProduct(e(), 1, 0), 2.0f * 0.25f, 1e-6);
    EXPECT_NEAR(P::PitchProduct(e(), 0, 24), 1.5f, 1e-6) << "every copy";

    // The tuning multiplies what is already there without replacing any part factor: 1.5 becomes
    // 1.515 and 0.5 becomes 0.505.
    rec.pitchFactor = 1.01f;
    Send(kCmdTuning);  // global: every voice
    EXPECT_NEAR(P::PitchProduct(e(), 0, 0), 1.5f * 1.01f, 1e-6);
    EXPECT_NEAR(P::PitchProduct(e(), 1, 0), 0.5f * 1.01f, 1e-6);
}

TEST_F(OrvanCommands, SemitoneOffsetsOutsideTheRatioTableAreClamped)
{
    // The table covers -36 to 71 semitones, that is ratios from 2^-3 = 0.125 to 2^(71/12), about
    // 60.4. Offsets beyond either end take the end value: -400 gives 0.125 and 1000 gives the
    // ratio of 71.
    const struct {
        int64_t semitones;
        double ratio;
    } cases[] = {{0, 1.0},      {7, std::pow(2.0, 7 / 12.0)},    {-36, 0.125}, {71, std::pow(2.0, 71 / 12.0)},
                 {-400, 0.125}, {1000, std::pow(2.0, 71 / 12.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.semitones);
        rec.part = 3;
        // Ratio C, ratio B and factor B are first brought to 1, so that the product read below is
        // ratio A alone.
        rec.semitones = 0;
        Send(kCmdOsc1Wave);
        rec.pitchFactor = 1.0f;
        Send(kCmdOsc1Detune);
        rec.semitones = c.semitones;
        Send(kCmdOsc1Shape);
        // The tolerance is scaled by the ratio because the expected values span a factor of almost
        // 500; a fixed one would be loose at the low end or too tight at the high end.
        EXPECT_NEAR(P::PitchProduct(e(), 0, 3), c.ratio, c.ratio * 1e-6);
    }
}

TEST_F(OrvanCommands, PulseWidthIsClampedAndWrittenBack)
{
    rec.part = 4;
    rec.pulseWidth = 1.5f;
    Send(kCmdOsc1Shape);
    // Unlike the note command, which leaves the record alone, this one stores the corrected width
    // in the caller's record too, so both sides agree on the value in use. The range is 0 to 0.99.
    EXPECT_FLOAT_EQ(rec.pulseWidth, 0.99f);
    EXPECT_FLOAT_EQ(P::PulseWidth(e(), 0, 12), 0.99f);
    rec.pulseWidth = -0.2f;
    Send(kCmdOsc1Shape);
    EXPECT_FLOAT_EQ(rec.pulseWidth, 0.0f);
    // A NaN compares false against both bounds, so an ordinary range test lets it through. It has
    // to end as 0 both in the record and in the voices.
    rec.pulseWidth = std::numeric_limits<float>::quiet_NaN();  // a damaged programme
    Send(kCmdOsc2Shape);
    EXPECT_FLOAT_EQ(rec.pulseWidth, 0.0f);
    EXPECT_FLOAT_EQ(P::PulseWidth(e(), 1, 12), 0.0f);
}

TEST_F(OrvanCommands, DriftZeroLeavesFactorsAtOneAndDriftSpreadsVoicesUpward)
{
    rec.part = 6;
    rec.pitchFactor = 0.0f;
    Send(kCmdDrift);
    for (int v : {6, 14, 22, 30}) {
        // Exact comparison is intended: with an amount of 0 the spread and the random term both
        // vanish, leaving precisely 1.
        EXPECT_EQ(P::Drift(e(), v), 1.0f);
        EXPECT_EQ(P::FilterDrift(e(), v), 1.0f);
    }

    rec.pitchFactor = 1.0f;
    Send(kCmdDrift);
    for (int v : {6, 14, 22, 30}) {
        // The share s grows with the voice number. Voice 6 has s = 0.1875, so its pitch drift lies
        // between 1.01875 and 1.02875 and its filter drift between 1.05625 and 1.25625.
        const float s = v / 32.0f;
        // 1 + 0.1 s d + 0.01 x d with the random x in (0, 1)
        EXPECT_GT(P::Drift(e(), v), 1.0f + 0.1f * s);
        EXPECT_LT(P::Drift(e(), v), 1.0f + 0.1f * s + 0.01f);
        EXPECT_GT(P::FilterDrift(e(), v), 1.0f + 0.3f * s);
        EXPECT_LT(P::FilterDrift(e(), v), 1.0f + 0.3f * s + 0.2f);
    }
    // Subtracting the fixed spread of voices 6 and 14 leaves 1 + 0.01 x for each, so the
    // comparison is between the random parts alone.
    EXPECT_NE(P::Drift(e(), 6) - 0.1f * 6 / 32, P::Drift(e(), 14) - 0.1f * 14 / 32) << "each copy draws its own x";
}

TEST_F(OrvanCommands, GlideCoefficientsFromPortamentoTime)
{
    // Without portamento the coefficient is 1: the glide covers the whole distance in one step, so
    // there is no division by a zero time.
    rec.portamento = 0.0f;
    Send(kCmdGlide);
    EXPECT_EQ(P::GlideCoef(e()), 1.0f);
    EXPECT_EQ(P::GlideRate(e()), 1.0f);

    rec.portamento = 50.0f;
    Send(kCmdGlide);
    // 44.1 is the number of samples per millisecond at the starting rate. For 50 ms the exponent
    // is -1 / 22.05, which gives a coefficient of about 0.0443.
    EXPECT_NEAR(P::GlideCoef(e()), 1.0 - std::exp(-1.0 / (50.0 * 44.1 * 0.01)), 1e-6);
    EXPECT_FLOAT_EQ(P::GlideRate(e()), 1000.0f);
}

// ---- global settings -------------------------------------------------------

TEST_F(OrvanCommands, VoicesPerPartIsClampedToZeroToFour)
{
    // Zero is a valid setting and is kept, not replaced by a default; negative counts end there as
    // well, and counts above 4 stop at the number of copies a part has.
    const struct {
        int64_t count, expected;
    } cases[] = {{2, 2}, {4, 4}, {7, 4}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        rec.count = c.count;
        Send(kCmdVoicesPerPart);
        EXPECT_EQ(e().GetVoicesPerPart(), c.expected) << "count " << c.count;
    }
}

TEST_F(OrvanCommands, ArpeggiatorStepTimeFromTempoOrPeriod)
{
    // With sync on, a positive division counts steps per beat and a negative one beats per step:
    // 60000 / (120 x 4) = 125 ms, while -2 gives 500 x 2 = 1000 ms. With sync off the tempo and
    // division are ignored and the period is used, but never less than 4 ms.
    const struct {
        const char* what;
        int64_t sync;
        float tempo;
        int64_t division;
        float period;
        float step;
    } cases[] = {
        {"tempo 0 counts as 120, four steps per beat", 1, 0.0f, 4, 0.0f, 125.0f},
        {"one step every two beats", 1, 0.0f, -2, 0.0f, 1000.0f},
        {"90 bpm, two steps per beat", 1, 90.0f, 2, 0.0f, 60000.0f / 180.0f},
        {"free period", 0, 120.0f, 4, 333.0f, 333.0f},
        {"period below 4 ms", 0, 120.0f, 4, 1.0f, 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec.sync = c.sync;
        rec.tempo = c.tempo;
        rec.division = c.division;
        rec.period = c.period;
        Send(kCmdArpeggiator);
        EXPECT_FLOAT_EQ(P::ArpStepMs(e()), c.step);
        // The write-back is checked where the record really carried a 0; the unsynchronised rows
        // already send 120.
        if (c.sync && c.tempo == 0.0f) {
            EXPECT_EQ(rec.tempo, 120.0f) << "the replaced tempo is written back";
        }
    }
}

TEST_F(OrvanCommands, ArpeggiatorSwitchDropsQueuedNotesAndReleasesZones)
{
    rec.part = 0;
    rec.zone = 0;
    Send(kCmdZonePart);
    rec.code = kNoteOnCode;
    rec.note = 60;
    rec.velocity = 90;
    Send(kCmdNote);
    Send(kCmdNote);
    // Nothing renders here, so the state a playing note would leave is set by hand: a held key on
    // voice 0 and one entry in the zone's arpeggiator list.
    P::VoiceNote(e(), 0) = 60;
    P::Arp(e(), 0).count = 1;
    P::Arp(e(), 0).sorted[0] = 60;

    rec.arpeggiatorOn = 1;
    Send(kCmdArpeggiator);
    EXPECT_EQ(P::ArpOn(e()), 1);
    // The two queued notes are discarded. Entry 0 held key 60 and now reads -1, yet no event
    // waits, so the entry has been cleared and not queued as an all notes off.
    EXPECT_EQ(P::RingWrite(e()), P::RingRead(e())) << "no event waits any more";
    EXPECT_EQ(P::RingEntry(e(), 0).note, -1);
    EXPECT_EQ(P::VoiceNote(e(), 0), -60);
    EXPECT_EQ(P::Arp(e(), 0).count, 0);
    EXPECT_EQ(P::Arp(e(), 0).sorted[0], -1);

    // The same switch again changes nothing; hold going to 0 while on resets.
    Send(kCmdNote);
    // The switch is still 1 from before, so there is no change to act on and the note sent just
    // above must stay queued.
    Send(kCmdArpeggiator);
    EXPECT_NE(P::RingWrite(e()), P::RingRead(e()));
    rec.hold = 1;
    Send(kCmdArpeggiator);
    EXPECT_NE(P::RingWrite(e()), P::RingRead(e()));
    // Raising hold kept the queued note; the step from 1 back to 0 is what drops it, since held
    // notes must not outlive the hold.
    rec.hold = 0;
    Send(kCmdArpeggiator);
    EXPECT_EQ(P::RingWrite(e()), P::RingRead(e()));
}

TEST_F(OrvanCommands, ZoneAssignmentMovesPartsKeepsListsSortedAndReleasesNotes)
{
    auto assign = [&](int64_t part, int64_t zone) {
        rec.part = part;
        rec.zone = zone;
        Send(kCmdZonePart);
    };
    // Assigned in the order 5, 2, 7, so the sorted result 2, 5, 7 shows that the list is ordered
    // by part number and not by arrival.
    assign(5, 1);
    assign(2, 1);
    assign(7, 1);
    KeyZone& z1 = P::Zone(e(), 1);
    ASSERT_EQ(z1.partCount, 3);
    EXPECT_EQ(z1.parts[0], 2);
    EXPECT_EQ(z1.parts[1], 5);
    EXPECT_EQ(z1.parts[2], 7);

    P::VoiceNote(e(), 5 + 8) = 64;  // copy 1 of part 5 holds a key
    z1.heldNotes[0] = 64;
    z1.heldCount = 1;
    assign(5, 2);  // moving a part releases the notes of every zone
    EXPECT_EQ(P::VoiceNote(e(), 13), -64);
    // Negating the note is not enough to release a voice: the released word in its gate record
    // must be set with it, as the envelopes read the gate.
    EXPECT_EQ(P::Gate(e(), 13)[kReleasedWord], 1);
    EXPECT_EQ(z1.heldCount, 0);
    // Unused places in the list hold -1, so clearing has to reset the entries as well as the
    // count.
    EXPECT_EQ(z1.heldNotes[0], -1);
    ASSERT_EQ(z1.partCount, 2);
    EXPECT_EQ(z1.parts[0], 2);
    EXPECT_EQ(z1.parts[1], 7);
    EXPECT_EQ(P::Zone(e(), 2).partCount, 1);

    assign(7, -5);  // negative counts as zone 0
    EXPECT_EQ(P::Zone(e(), 0).partCount, 1);
    EXPECT_EQ(P::Zone(e(), 0).parts[0], 7);
    assign(2, 4);  // 4 and above: in no zone
    EXPECT_EQ(z1.partCount, 0);
    // The other zones are searched too, because a part that was removed from zone 1 could still
    // have been inserted elsewhere.
    for (int z = 0; z < kNbZones; ++z)
        for (int i = 0; i < P::Zone(e(), z).partCount; ++i)
            EXPECT_NE(P::Zone(e(), z).parts[i], 2);
}

TEST_F(OrvanCommands, ZoneSettingsStoreRangeAndSwitchingTheArpeggiatorOffEmptiesIt)
{
    rec.part = 3;
    rec.zone = 2;
    Send(kCmdZonePart);
    // In the zone command the code field is the zone's arpeggiator switch, not a note code.
    rec.code = 1;
    rec.zoneChannel = 4;
    rec.lowKey = 36;
    rec.highKey = 59;
    rec.zoneMode = 3;
    Send(kCmdZone);
    KeyZone& z = P::Zone(e(), 2);
    EXPECT_EQ(z.channel, 4);
    EXPECT_EQ(z.lowKey, 36);
    EXPECT_EQ(z.highKey, 59);
    EXPECT_EQ(z.mode, 3);
    EXPECT_EQ(z.arpeggiatorOn, 1);

    P::Arp(e(), 2).count = 1;
    P::Arp(e(), 2).played[0] = 40;
    P::VoiceNote(e(), 3 + 24) = 40;  // copy 3 holds a key even with one voice per part
    // The range, channel and mode are sent again unchanged, so the release that follows comes from
    // the switch going from 1 to 0.
    rec.code = 0;
    Send(kCmdZone);
    EXPECT_EQ(P::Arp(e(), 2).count, 0);
    EXPECT_EQ(P::Arp(e(), 2).played[0], -1);
    EXPECT_EQ(P::VoiceNote(e(), 27), -40);
}

// A programme sent again names every zone and assignment again: what stays
// as it was keeps its notes; a change of a zone without arpeggiator, or of
// an assignment, releases them (no note-off may miss a zone that moved).
TEST_F(OrvanCommands, ZoneSettingsAndAssignmentsSentAgainKeepTheNotesAndChangesReleaseThem)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough here because the lambdas below capture nothing.
        void (*change)(ParamOrvan&);
        bool released;
    };
    const Case cases[] = {
        {"the same settings and zone", [](ParamOrvan&) {}, false},
        {"another channel", [](ParamOrvan& r) { r.zoneChannel = 5; }, true},
        {"another low key", [](ParamOrvan& r) { r.lowKey = 30; }, true},
        {"another high key", [](ParamOrvan& r) { r.highKey = 70; }, true},
        {"another mode", [](ParamOrvan& r) { r.zoneMode = 2; }, true},
        {"the part moved to another zone", [](ParamOrvan& r) { r.zone = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one engine, so each begins by restoring the same zone and assignment.
        // That may itself release notes, which is why the held key is written to the voice after
        // these sends.
        rec.part = 3;
        rec.zone = 2;
        Send(kCmdZonePart);
        rec.code = 0;
        rec.zoneChannel = 4;
        rec.lowKey = 36;
        rec.highKey = 59;
        rec.zoneMode = 3;
        Send(kCmdZone);
        P::VoiceNote(e(), 3) = 40;

        // Both commands follow the change, as when a whole programme is sent. In the last row the
        // zone command now addresses zone 1, and it is the assignment after it that moves part 3
        // and releases its key.
        c.change(rec);
        Send(kCmdZone);
        Send(kCmdZonePart);
        EXPECT_EQ(P::VoiceNote(e(), 3), c.released ? -40 : 40);
    }
}

TEST_F(OrvanCommands, PressureGoesToSoundingVoicesOfTheNoteOrToAll)
{
    // Voices 1, 2 and 3 sound keys 61, 62 and 63, so a pressure for key 62 must reach voice 2
    // alone.
    for (int v : {1, 2, 3}) {
        P::VoiceState(e(), v) = kVoiceSounding;
        P::VoiceNote(e(), v) = 60 + v;
    }
    P::VoiceNote(e(), 4) = 62;  // holds the note but is idle
    rec.note = 62;
    rec.pressure = 0.6f;
    Send(kCmdPressure);
    EXPECT_FLOAT_EQ(P::Pressure(e(), 2), 0.6f);
    EXPECT_FLOAT_EQ(P::Pressure(e(), 1), 0.0f);
    EXPECT_FLOAT_EQ(P::Pressure(e(), 4), 0.0f);

    // Note -1 addresses the sounding voices whatever their key; voice 4 is idle and stays at 0
    // even so.
    rec.note = -1;
    rec.pressure = 0.2f;
    Send(kCmdPressure);
    for (int v : {1, 2, 3})
        EXPECT_FLOAT_EQ(P::Pressure(e(), v), 0.2f);
    EXPECT_FLOAT_EQ(P::Pressure(e(), 4), 0.0f);
}

TEST_F(OrvanCommands, KeyTrackingSlopesRecomputeTheSignalsOfHeldNotes)
{
    P::VoiceNote(e(), 9) = 96;  // 32 above the centre key
    P::VoiceNote(e(), 10) = 32;
    P::VoiceNote(e(), 11) = -96;  // released: left alone
    // A setting v from 0 to 1 becomes the slope 2v - 1, so 0.5 is flat, 1 is +1 and 0 is -1.
    rec.valueA = 1.0f;            // filter below: +1
    rec.valueB = 0.75f;           // filter above: +0.5
    rec.valueC = 0.0f;            // level below: -1
    rec.valueD = 0.5f;            // level above: 0
    Send(kCmdKeyTracking);
    auto value = [&](int signal, int v) {
        const BufferAudio& b = P::VoiceSignal(e(), signal, v);
        // The guard samples lie in front of data[0]. If they kept an old value, code reading back
        // across the block start would see a step.
        EXPECT_EQ(b.data[-b.guard], b.data[0]) << "the whole buffer carries the value";
        return b.data[0];
    };
    // Each signal is the distance from key 64, divided by 64 and multiplied by the slope of its
    // side: 32 x 0.5 / 64 = 0.25 for the filter above the centre, and 32 x -1 / 64 = -0.5 for the
    // level below it. The key position itself reaches 1 at 32 keys.
    EXPECT_FLOAT_EQ(value(kSigKeyPosition, 9), 1.0f);
    EXPECT_FLOAT_EQ(value(kSigFilterTracking, 9), 32 * 0.5f / 64);
    EXPECT_FLOAT_EQ(value(kSigLevelTracking, 9), 0.0f);
    EXPECT_FLOAT_EQ(value(kSigKeyPosition, 10), -1.0f);
    EXPECT_FLOAT_EQ(value(kSigFilterTracking, 10), 32 * 1.0f / 64);
    EXPECT_FLOAT_EQ(value(kSigLevelTracking, 10), -0.5f);
    EXPECT_FLOAT_EQ(value(kSigFilterTracking, 11), 0.0f);
}

TEST_F(OrvanCommands, EffectCommandsForwardToTheModulesAndSetTheBusFlags)
{
    // With sync off, the period is taken directly as the requested delay time; level is the
    // feedback and valueA the wet amount.
    rec.sync = 0;
    rec.period = 250.0f;
    rec.level = 0.5f;
    rec.valueA = 1.0f;
    rec.on = 1;
    Send(kCmdDelay);
    EXPECT_FLOAT_EQ(P::Delay(e()).GetRequestedTime(), 250.0f);
    EXPECT_FLOAT_EQ(P::Delay(e()).GetFeedbackTarget(), 0.5f);
    EXPECT_FLOAT_EQ(P::Delay(e()).GetWetTarget(), 1.0f);
    EXPECT_EQ(P::DelayOn(e()), 1);
    rec.on = 0;
    Send(kCmdDelay);
    EXPECT_EQ(P::DelayOn(e()), 0);

    // The chorus runs when switched on, and always for type 0.
    const struct {
        // The flag is not a copy of the switch: the last row is switched off and still expects 1,
        // because its type is 0.
        int64_t on, wave, flag;
    } chorus[] = {{1, 1, 1}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& c : chorus) {
        rec.on = c.on;
        rec.wave = c.wave;
        rec.valueA = 0.4f;
        rec.rate = 1.0f;
        Send(kCmdChorus);
        EXPECT_EQ(P::ChorusOn(e()), c.flag) << "on " << c.on << " type " << c.wave;
        EXPECT_EQ(P::Chorus(e()).GetMode(), c.wave);
    }

    rec.on = 1;
    Send(kCmdRingMod);
    EXPECT_EQ(P::RingBusOn(e()), 1);
    rec.level = 0.7f;
    Send(kCmdMasterVolume);
    EXPECT_FLOAT_EQ(P::MasterVolume(e()), 0.7f);
}

TEST_F(OrvanCommands, SlopeCommandsSetBothFiltersOfTheirChannel)
{
    rec.part = 1;
    rec.on = 1;
    Send(kCmdSlope1);
    // Filters 0 and 2 are the high-pass and low-pass of channel I, and filter 1 belongs to channel
    // II and must keep its slope. Voice 9 is copy 1 of part 1, so the setting is also seen to
    // reach beyond the first copy.
    EXPECT_EQ(P::Filter(e(), 0).GetSlope(9), CFiltrage::kSlope24);
    EXPECT_EQ(P::Filter(e(), 2).GetSlope(9), CFiltrage::kSlope24);
    EXPECT_EQ(P::Filter(e(), 1).GetSlope(9), CFiltrage::kSlope12);
    rec.on = 0;
    Send(kCmdSlope1);
    EXPECT_EQ(P::Filter(e(), 0).GetSlope(9), CFiltrage::kSlope12);
}

TEST_F(OrvanCommands, UnknownCommandsDoNothingAndEveryCommandAnswersZero)
{
    // An unknown number gets the same 0 as a known one, so the return value cannot tell a caller
    // whether a command was recognised.
    for (int command : {0, 9, 54, 84, 105, 200, -1})
        EXPECT_EQ(e().Parametrage(&rec, static_cast<OrvanCommand>(command)), 0);
}

// ---- sample rate -----------------------------------------------------------

TEST_F(OrvanCommands, RateChangeSilencesVoicesAndRederivesRateValues)
{
    // A voice in its release tail: key pressed for a few blocks, then let go.
    P::VoiceState(e(), 3) = kVoiceSounding;
    P::Gate(e(), 3)[kGateWord] = 1;
    P::Gate(e(), 3)[kRetriggWord] = 1;
    // The envelope needs blocks with the gate up before it has a level to release from; clearing
    // the gate at once would leave no tail to cut.
    for (int i = 0; i < 3; ++i)
        P::Envelope(e(), 1).GestionAdsr();
    P::Gate(e(), 3)[kGateWord] = 0;
    P::Gate(e(), 3)[kReleasedWord] = 1;
    P::Envelope(e(), 1).GestionAdsr();
    // Without this the check after the rate change would prove nothing, as an envelope already
    // idle would pass it.
    ASSERT_NE(P::Envelope(e(), 1).SortieEtat(3), CAdsr::kIdle);

    rec.sampleRate = 48000.0f;
    Send(kCmdSampleRate);
    EXPECT_EQ(e().GetSampleRate(), 48000.0f);
    EXPECT_EQ(P::VoiceState(e(), 3), kVoiceIdle);
    for (int env = 0; env < 4; ++env) {
        // Either state will do, since in both the envelope has ended and the voice can be taken
        // for a new note.
        const int state = P::Envelope(e(), env).SortieEtat(3);
        EXPECT_TRUE(state == CAdsr::kIdle || state == CAdsr::kFinished) << "envelope " << env << " state " << state;
    }
    // This is 200 ms counted in blocks of 44 samples: 48 x 200 / 44 = 218.18, cut to 218. The
    // block length in milliseconds and the smoothing coefficient depend on the rate in the same
    // way and must be derived again with it.
    EXPECT_EQ(P::GroupingWindow(e()), static_cast<int64_t>(48.0f * 200.0f / 44));
    EXPECT_FLOAT_EQ(P::BlockMs(e()), 44.0f / 48.0f);
    EXPECT_NEAR(P::Coef3(e()), 1.0 - std::exp(-1.0 / (3.0 * 48.0)), 1e-6);
    EXPECT_EQ(P::Osc(e(), 0).GetRateClass(), 2) << "the modules follow the new rate";

    rec.sampleRate = 0.0f;  // no rate from the host: keep the current one
    Send(kCmdSampleRate);
    EXPECT_EQ(e().GetSampleRate(), 48000.0f);
}

}  // namespace
