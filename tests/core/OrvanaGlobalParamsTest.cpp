// Global parameters: the store-notify-apply frame, the engine commands each
// global id sends and in which order, the part links, single and multi mode,
// the cord switch and the preset selection.

#include <cmath>
#include <limits>

#include "OrvanaTestRig.h"

#include "core/ParamCurves.h"
#include "core/ParamIds.h"

namespace orvana::test {
namespace {

using Access = OrvanaGlobalsTestAccess;

// One thing the engine or the editor was told, in the order it happened.
struct Event {
    char kind;  // 'C' command, 'V' connect, 'L' free, 'N' editor notice
    // The meaning depends on the kind. A command has its number and part, a connect has source,
    // input and part, a free has input, source and part, and a notice has the id. Fields not given
    // are 0.
    int64_t a = 0, b = 0, c = 0;
    float value = 0.0f;
    // The value is left out, so a test can look up a notice by its id without knowing what was
    // sent with it.
    bool operator==(const Event& o) const { return kind == o.kind && a == o.a && b == o.b && c == o.c; }
};
// Lets GoogleTest print readable events when two logs differ.
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << e.kind << "(" << e.a << ", " << e.b << ", " << e.c << ")";
}

// The fixture's recording engine, which also records connections, and logs
// everything together with the editor's notices.
class LoggingEngine : public RecordingEngine {
public:
    using RecordingEngine::RecordingEngine;
    int Parametrage(ParamOrvan* param, OrvanCommand command) override
    {
        // Logged before the base class records it. The part is noted for every command, even those
        // to which it means nothing; modeCommands evens that out.
        log.push_back({'C', command, param->part, 0});
        return RecordingEngine::Parametrage(param, command);
    }
    int ValideConnection(int64_t source, int64_t input, int64_t part) override
    {
        // Only logged, not forwarded. The argument order is source first, while freeing takes the
        // input first, and the log keeps each call's own order.
        log.push_back({'V', source, input, part});
        return 0;
    }
    void LibereConnectionEntree(int64_t input, int64_t source, int64_t part) override
    {
        log.push_back({'L', input, source, part});
    }
    // The editor double writes here too, which is what makes the order between engine and editor
    // visible.
    std::vector<Event> log;
};

class LoggingEditor : public RecordingEditor {
public:
    // Keeps a reference to the engine's log, so the engine has to exist before the editor and
    // still be alive at its last notice.
    LoggingEditor(AudioEffect* effect, std::vector<Event>& log) : RecordingEditor(effect), log(log) {}
    void setParameter(VstInt32 index, float value) override
    {
        RecordingEditor::setParameter(index, value);
        log.push_back({'N', index, 0, 0, value});
    }
    std::vector<Event>& log;
};

// A free function, since the engine factory is set by its address.
std::unique_ptr<OrvanaEngine> makeLoggingEngine(bool partOutputs)
{
    return std::make_unique<LoggingEngine>(partOutputs);
}

// Global ids form two separate ranges, one seen by the host and one internal, with the slots' ids
// outside both.
bool isGlobalId(int64_t id)
{
    return (id >= kFirstGlobalHostId && id <= kLastHostId) ||
           (id >= kFirstGlobalInternalId && id <= kLastGlobalInternalId);
}

// start() wires an instance to an engine and editor that share one log. Tests then write words
// directly to prepare a state silently, call setParameter to trigger the sending, and read the
// commands, notices or log.
class Globals : public OrvanaFixture {
protected:
    void SetUp() override
    {
        // The factory is replaced after the base set-up and before start(), so the instance is
        // created with the logging engine.
        OrvanaFixture::SetUp();
        setOrvanaEngineFactory(&makeLoggingEngine);
    }

    Orvana* start()
    {
        o = createRecorded();
        // The cast is valid only because this fixture's own factory made the engine.
        logged = static_cast<LoggingEngine*>(engine);
        editor = new LoggingEditor(o, logged->log);
        o->setEditor(editor);
        // Drops everything sent during creation, so a test sees just its own traffic.
        reset();
        return o;
    }
    // Engine calls, editor notices and the common log are three separate records; all are cleared
    // together so they describe the same span.
    void reset()
    {
        engine->clear();
        editor->notices.clear();
        logged->log.clear();
    }
    // The stored word of a parameter id in the current programme.
    float& word(int id) { return *paramWord(*o->getCurrentProgramme(), id); }
    std::vector<int> commandNumbers() const
    {
        std::vector<int> numbers;
        for (const EngineCall& call : engine->calls)
            numbers.push_back(call.command);
        return numbers;
    }
    // The log restricted to what passes the filter.
    template <typename F>
    std::vector<Event> events(F keep) const
    {
        std::vector<Event> out;
        for (const Event& e : logged->log)
            if (keep(e))
                out.push_back(e);
        return out;
    }
    std::vector<Event> connections() const
    {
        return events([](const Event& e) { return e.kind == 'V' || e.kind == 'L'; });
    }
    // Drops the slot notices, which a change of mode or links sends by the hundred, and keeps the
    // order of the others.
    std::vector<long> globalNotices() const
    {
        std::vector<long> ids;
        for (long id : editor->noticedIds())
            if (isGlobalId(id))
                ids.push_back(id);
        return ids;
    }
    // The one command sent, checked to be the only one.
    ParamOrvan only(int command)
    {
        // Fails when there is no command, more than one, or a different one. As it returns a value
        // it cannot use ASSERT, so an empty record is returned when there was no call.
        EXPECT_EQ(commandNumbers(), std::vector<int>{command});
        return engine->calls.empty() ? ParamOrvan{} : engine->calls.back().record;
    }
    // Resets first, so what was sent before does not count towards the single command expected.
    ParamOrvan change(int id, float value, int command)
    {
        reset();
        o->setParameter(id, value);
        return only(command);
    }

    Orvana* o = nullptr;
    LoggingEngine* logged = nullptr;
};

// ---- The frame ----------------------------------------------------------------

TEST_F(Globals, AChangeToAnotherProgrammeRecordIsOnlyStored)
{
    start();
    ParamProgramme snapshot = *o->getCurrentProgramme();
    const float before = word(kIdGeneralLevel);
    // The snapshot has equal contents but another address, and it is the address that makes the
    // change store-only.
    o->setParameterEx(kIdGeneralLevel, 0.123f, &snapshot);
    EXPECT_FLOAT_EQ(*paramWord(snapshot, kIdGeneralLevel), 0.123f);
    EXPECT_EQ(word(kIdGeneralLevel), before);
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_TRUE(editor->notices.empty());

    // The current record given by address counts as the current one.
    o->setParameterEx(kIdGeneralLevel, 0.25f, o->getCurrentProgramme());
    EXPECT_FLOAT_EQ(word(kIdGeneralLevel), 0.25f);
    EXPECT_EQ(editor->notices, (std::vector<std::pair<long, float>>{{kIdGeneralLevel, 0.25f}}));
    // The earlier change sent nothing, so the single command seen here belongs to the second one.
    EXPECT_FLOAT_EQ(only(kCmdMasterVolume).level, ParamToVolGen(0.25f));
}

TEST_F(Globals, IdsWithoutAnEngineSideStoreWhatHasAWordAndOnlyNotifyTheEditor)
{
    struct Case {
        int id;
        bool stored;
    };
    start();
    // The ids include gaps, a negative one and some far above the ranges. Only the two popup ids
    // have a word and read back 0.75; the others give 0.
    for (const Case c :
         {Case{2144, false}, Case{700, false}, Case{100000, false}, Case{100537, false}, Case{kIdStartCounter, false},
          Case{-1, false}, Case{1500, false}, Case{kIdPopupOver, true}, Case{kIdPopupClic, true}}) {
        reset();
        o->setParameter(c.id, 0.75f);
        EXPECT_EQ(editor->notices, (std::vector<std::pair<long, float>>{{c.id, 0.75f}})) << c.id;
        // The log holds editor and engine events alike, so exactly one entry means the notice and
        // nothing else.
        EXPECT_TRUE(logged->log.size() == 1) << c.id << ": the engine was told something";
        EXPECT_EQ(o->getParameter(c.id), c.stored ? 0.75f : 0.0f) << c.id;
    }
}

TEST_F(Globals, TheEditorHearsOfAChangeBeforeTheEngine)
{
    start();
    o->setParameter(kIdPartPan + 3, 0.3f);
    // The common log is needed here, since separate records could not show which of the two came
    // first.
    EXPECT_EQ(logged->log, (std::vector<Event>{{'N', kIdPartPan + 3}, {'C', kCmdPan, 3}}));
}

// ---- Commands of each global id -----------------------------------------------

struct CommandRow {
    // Both ends are included, and every id in between must send the same list.
    int first, last;
    // In the order the engine must receive them; an empty list means the id sends nothing.
    std::vector<int> commands;
    bool perPart;  // the part field is id - first
};

// Every global id without a re-send of its own, with the commands it sends.
const std::vector<CommandRow> kCommandRows = {
    {kIdVibSpeed, kIdVibSpeed, {kCmdGlobalLfo}, false},
    {kIdVibToVco,
     kIdVibToVca,
     {kCmdOsc1PitchDepth, kCmdOsc2PitchDepth, kCmdLowPass1Lfo, kCmdLowPass2Lfo, kCmdHighPass1Lfo, kCmdHighPass2Lfo,
      kCmdAmp1LfoDepth, kCmdAmp2LfoDepth},
     false},
    {kIdRingAttack, kIdRingModulation, {kCmdRingMod}, false},
    {kIdBrilliance, kIdResonance, {kCmdFilterOffsets}, false},
    {kIdAfterPitch, kIdAfterPitch, {kCmdGlide}, false},
    {kIdAfterSubSpeed, kIdAfterSubSpeed, {kCmdGlobalLfoDepth}, false},
    {kIdAfterSubToVco,
     kIdAfterSubToVcf,
     {kCmdOsc1PitchDepth, kCmdOsc2PitchDepth, kCmdLowPass1Lfo, kCmdLowPass2Lfo, kCmdHighPass1Lfo, kCmdHighPass2Lfo,
      kCmdAmp1LfoDepth, kCmdAmp2LfoDepth},
     false},
    {kIdKbdLowBrilliance, kIdKbdHighLevel, {kCmdKeyTracking}, false},
    {kIdGeneralLevel, kIdGeneralLevel, {kCmdMasterVolume}, false},
    {kIdPortamentoTime, kIdPortamentoTime, {kCmdGlide}, false},
    {kIdChorusSpeed, kIdChorusDepth, {kCmdChorus}, false},
    {kIdDelayTime, kIdDelayWet, {kCmdDelay}, false},
    {kIdPartPan, kIdPartPan + 7, {kCmdPan}, true},
    {kIdPartLevel, kIdPartLevel + 7, {kCmdVolume}, true},
    {kIdPartDetune, kIdPartDetune + 7, {kCmdOsc1Detune, kCmdOsc2Detune}, true},
    {kIdPitchBend, kIdPitchBend, {kCmdPitchBend}, false},
    {kIdModWheel, kIdModWheel, {kCmdModWheel}, false},
    {kIdExpression, kIdExpression, {kCmdExpression}, false},
    {kIdPartZone, kIdPartZone + 7, {kCmdZonePart}, true},
    {kIdPartPortamento, kIdPartPortamento + 7, {kCmdPortamentoFlag}, true},
    {kIdPartRing, kIdPartRing + 7, {kCmdRingFlag}, true},
    {kIdPartEffects, kIdPartEffects + 7, {kCmdEffectsFlag}, true},
    {kIdVibWave, kIdVibWave, {kCmdGlobalLfo}, false},
    {kIdChorusOn, kIdChorusTremolo, {kCmdChorus}, false},
    {kIdDelayOn, kIdDelaySync, {kCmdDelay}, false},
    {kIdSustainPedal, kIdSustainMode, {kCmdSustainSettings, kCmdWah}, false},
    {kIdGlissando, kIdGlissando, {kCmdGlide}, false},
    {kIdExpressionPedal, kIdWahPedal, {kCmdSustainSettings, kCmdWah}, false},
    {kIdPartTranspose, kIdPartTranspose + 7, {kCmdOsc1Detune, kCmdOsc2Detune}, true},
    {kIdStartCounter, kIdStartCounter, {}, false},
    {kIdZone, kIdZone + kZoneWords * 3 + kZoneArpeggiator, {kCmdZone}, false},
    {kIdArpMode, kIdArpRepeat, {kCmdArpeggiator}, false},
    {kIdPitchBendRange, kIdModWheelToVib, {kCmdBendRange}, false},
    {kIdPolyphony, kIdPolyphony, {kCmdVoicesPerPart}, false},
    {kIdPartTune, kIdPartTune + 7, {kCmdDrift}, true},
    {kIdMasterTune, kIdMasterTune, {kCmdTuning}, false},
    {kIdRingModOn, kIdRingModOn, {kCmdRingMod}, false},
    {kIdPopupOver, kIdPopupClic, {}, false},
};

// Checks each row id by id for the exact command list, for the absence of cord connections, and
// for the part number where the row is per part.
TEST_F(Globals, EveryGlobalIdSendsItsGroupsCommandsInOrder)
{
    start();
    for (const CommandRow& row : kCommandRows)
        for (int id = row.first; id <= row.last; ++id) {
            reset();
            // Writes back the value already stored, so one id's check does not disturb the next.
            // It also shows that commands go out even when the value has not changed.
            o->setParameter(id, o->getParameter(id));
            EXPECT_EQ(commandNumbers(), row.commands) << "id " << id;
            EXPECT_TRUE(connections().empty()) << "id " << id;
            if (row.perPart) {
                // Every command of the id must carry the part. The fifth detune id, first + 4, has
                // part 4 in both of its oscillator commands.
                for (const EngineCall& call : engine->calls)
                    EXPECT_EQ(call.record.part, id - row.first) << "id " << id;
            }
        }
}

TEST_F(Globals, AGroupIsSentFromItsStoredWordsWhicheverMemberChanged)
{
    start();
    // Written straight into the record, so the engine has heard none of these values when the one
    // change below is made.
    word(kIdVibToVco) = 0.2f;       // vibrato to the oscillators
    word(kIdAfterSubToVco) = 0.3f;  // after-touch to the oscillators
    word(kIdVibToVcf) = 0.4f;       // vibrato to the filters
    word(kIdAfterSubToVcf) = 0.6f;  // after-touch to the filters
    word(kIdVibToVca) = 0.9f;       // vibrato to the amplifiers
    o->setParameter(kIdAfterSubToVcf, 0.7f);
    const auto& calls = engine->calls;
    // Two pitch commands, four filter commands and two amplifier commands, in that order; the
    // loops below pick them by index.
    ASSERT_EQ(calls.size(), 8u);
    for (int i : {0, 1}) {
        // Stored words run the opposite way to the amounts sent: 0.2 means 0.8, which then passes
        // through the vibrato curve.
        EXPECT_FLOAT_EQ(calls[i].record.valueA, ParamToVibAmount(1.0f - 0.2f));
        EXPECT_FLOAT_EQ(calls[i].record.valueB, ParamToVibAmount(1.0f - 0.3f));
    }
    for (int i : {2, 3, 4, 5}) {
        // The filters take 1 - 0.4 = 0.6 without a curve. The second amount is 1 - 0.7, from the
        // new value and not the 0.6 written before.
        EXPECT_FLOAT_EQ(calls[i].record.valueA, 0.6f);
        EXPECT_FLOAT_EQ(calls[i].record.valueB, 1.0f - 0.7f);
    }
    for (int i : {6, 7})
        EXPECT_NEAR(calls[i].record.valueA, 0.1f, 1e-6);
}

TEST_F(Globals, EffectAndPerformanceGroupsCarryTheirConvertedWords)
{
    start();
    word(kIdVibSpeed) = 0.3f;
    word(kIdVibWave) = 0.4f;  // vibrato wave: third sixth
    // 0.4 * 6 = 2.4 falls in the third sixth, which is wave 65. The speed is inverted before its
    // curve.
    ParamOrvan r = change(kIdVibSpeed, 0.3f, kCmdGlobalLfo);
    EXPECT_EQ(r.wave, 65);
    EXPECT_FLOAT_EQ(r.rate, ParamToFreqVib(1.0f - 0.3f));

    word(kIdRingAttack) = 0.1f;
    word(kIdRingDecay) = 0.2f;
    word(kIdRingDepth) = 0.3f;
    word(kIdRingSpeed) = 0.4f;
    word(kIdRingModulation) = 0.5f;
    // Switching the effect on sends the whole group. Attack, decay, depth and speed are inverted,
    // so a depth of 0.3 gives 0.7, while the modulation goes out as stored.
    r = change(kIdRingModOn, 1.0f, kCmdRingMod);
    EXPECT_EQ(r.on, 1);
    EXPECT_FLOAT_EQ(r.attack, ParamToMilliSecAttRing(1.0f - 0.1f));
    EXPECT_FLOAT_EQ(r.decay, ParamToMilliSecDecRing(1.0f - 0.2f));
    EXPECT_FLOAT_EQ(r.level2, 0.7f);
    EXPECT_FLOAT_EQ(r.rate, ParamToFreqRing(1.0f - 0.4f));
    EXPECT_FLOAT_EQ(r.valueA, 0.5f);
    // Just below one half counts as off.
    EXPECT_EQ(change(kIdRingModOn, 0.49f, kCmdRingMod).on, 0);

    r = change(kIdBrilliance, 0.8f, kCmdFilterOffsets);
    // Only the brilliance is halved after the curve; the resonance uses the same curve at full
    // size.
    EXPECT_FLOAT_EQ(r.valueA, 0.5f * ParamToBrillance(0.8f));
    EXPECT_FLOAT_EQ(r.valueB, ParamToBrillance(word(kIdResonance)));

    // The after-touch pitch depth is 1.5 times larger on the host's path.
    word(kIdAfterPitch) = 0.2f;
    word(kIdPortamentoTime) = 0.6f;
    word(kIdGlissando) = 1.0f;
    r = change(kIdAfterPitch, 0.2f, kCmdGlide);
    // 1.5 * (1 - 0.2) = 1.2. The factor depends on which id was changed, not on the stored words:
    // the glissando change below sends the same word as 0.8.
    EXPECT_FLOAT_EQ(r.valueA, 1.5f * 0.8f);
    EXPECT_FLOAT_EQ(r.portamento, ParamToMilliSecPort(0.6f));
    EXPECT_EQ(r.on, 1);
    r = change(kIdGlissando, 0.0f, kCmdGlide);
    EXPECT_FLOAT_EQ(r.valueA, 0.8f);
    EXPECT_EQ(r.on, 0);

    // Inverted as well: 1 - 0.25.
    EXPECT_FLOAT_EQ(change(kIdAfterSubSpeed, 0.25f, kCmdGlobalLfoDepth).valueA, 0.75f);

    word(kIdKbdLowBrilliance) = 0.1f;
    word(kIdKbdHighBrilliance) = 0.2f;
    word(kIdKbdLowLevel) = 0.3f;
    r = change(kIdKbdHighLevel, 0.4f, kCmdKeyTracking);
    // These four go out exactly as stored, neither inverted nor converted, so an exact comparison
    // is possible.
    EXPECT_EQ((std::vector<float>{r.valueA, r.valueB, r.valueC, r.valueD}),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

    word(kIdChorusSpeed) = 0.3f;
    word(kIdChorusOn) = 0.0f;
    r = change(kIdChorusDepth, 0.45f, kCmdChorus);
    EXPECT_FLOAT_EQ(r.rate, ParamToLowFreq(0.3f));
    EXPECT_FLOAT_EQ(r.valueA, 0.45f);
    EXPECT_EQ(r.on, 0);
    // The tremolo word works the other way round from the switches: below one half gives wave 1,
    // from one half on it gives 0.
    EXPECT_EQ(change(kIdChorusTremolo, 0.2f, kCmdChorus).wave, 1);
    EXPECT_EQ(change(kIdChorusTremolo, 0.5f, kCmdChorus).wave, 0);

    // The word 0..1 is spread over -1..1: 2 * 0.75 - 1 = 0.5, with the centre at 0.5.
    EXPECT_FLOAT_EQ(change(kIdPitchBend, 0.75f, kCmdPitchBend).bend, 0.5f);
    EXPECT_FLOAT_EQ(change(kIdModWheel, 0.4f, kCmdModWheel).controller, 0.4f);
    EXPECT_FLOAT_EQ(change(kIdExpression, 0.6f, kCmdExpression).controller, 0.6f);

    word(kIdPitchBendRange) = 0.5f;
    word(kIdModWheelToVib) = 1.0f;
    // The pitch bend switch travels in code and the modulation wheel switch in on, so setting them
    // to opposite values shows that they are not mixed up.
    r = change(kIdPitchBendOn, 0.0f, kCmdBendRange);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.on, 1);
    EXPECT_FLOAT_EQ(r.bend, 0.5f);
}

TEST_F(Globals, PedalSettingsSendTheSustainAndThenTheWahCommand)
{
    start();
    word(kIdSustainPedal) = 1.0f;     // sustain pedal enabled
    word(kIdPortamentoPedal) = 0.0f;  // pedal glide
    word(kIdSustainTime) = 0.4f;
    word(kIdSustainMode) = 0.7f;      // sustain mode
    word(kIdExpressionPedal) = 0.6f;  // expression pedal drives the wah
    // Any member of this group sends both commands. The values around 0.5 are chosen so that a
    // swapped field would give a wrong flag.
    o->setParameter(kIdWahPedal, 0.2f);
    ASSERT_EQ(commandNumbers(), (std::vector<int>{kCmdSustainSettings, kCmdWah}));
    const ParamOrvan& sustain = engine->calls[0].record;
    // Code follows the glide pedal word (0.0) and on follows the sustain pedal word (1.0); the
    // mode word 0.7 rounds up to 1.
    EXPECT_EQ(sustain.code, 0);
    EXPECT_EQ(sustain.on, 1);
    EXPECT_EQ(sustain.mode, 1);
    EXPECT_FLOAT_EQ(sustain.release, ParamToMilliSecSustain(0.4f));
    const ParamOrvan& wah = engine->calls[1].record;
    // The expression pedal word 0.6 gives code 1 and the new wah word 0.2 gives mode 0.
    EXPECT_EQ(wah.code, 1);
    EXPECT_EQ(wah.mode, 0);
}

TEST_F(Globals, PartLevelsAndTuningsUseTheMultiCurves)
{
    start();
    ParamOrvan r = change(kIdPartLevel, 1.0f, kCmdVolume);
    EXPECT_EQ(r.part, 0);
    EXPECT_FLOAT_EQ(r.level, ParamTodBVolMulti(1.0f));
    // Even a part level at its top stays below 1 on this curve.
    EXPECT_LT(r.level, 1.0f);

    // Set silently; a change of transpose alone must still send this detune, because both travel
    // in the same two commands.
    word(kIdPartDetune + 5) = 0.7f;
    reset();
    o->setParameter(kIdPartTranspose + 5, 1.0f);
    ASSERT_EQ(commandNumbers(), (std::vector<int>{kCmdOsc1Detune, kCmdOsc2Detune}));
    // Both oscillators get the same tuning, each by its own command.
    for (const EngineCall& call : engine->calls) {
        EXPECT_EQ(call.record.part, 5);
        EXPECT_FLOAT_EQ(call.record.pitchFactor, ParamToFineTune(0.7f));
        EXPECT_EQ(call.record.semitones, ParamToTransposeMulti(1.0f));
    }

    // Pan has no curve; the stored word is sent unchanged.
    EXPECT_FLOAT_EQ(change(kIdPartPan + 7, 0.2f, kCmdPan).pan, 0.2f);
}

TEST_F(Globals, PartSwitchesAndZoneAssignmentTakeTheirIntegerMeaning)
{
    start();
    struct Case {
        int id;
        float value;
        int command;
        int64_t code;
    };
    // One half itself counts as on, 0.49 as off.
    for (const Case c :
         {Case{kIdPartPortamento + 1, 0.5f, kCmdPortamentoFlag, 1}, Case{kIdPartRing + 2, 0.49f, kCmdRingFlag, 0},
          Case{kIdPartEffects + 7, 1.0f, kCmdEffectsFlag, 1}}) {
        const ParamOrvan r = change(c.id, c.value, c.command);
        EXPECT_EQ(r.code, c.code) << c.id;
    }
    struct ZoneCase {
        float word;
        int64_t zone;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The word loses its fraction and is held within 0..4: 3.9 gives 3, -0.5 gives 0, 1e30 gives
    // 4, and NaN gives 0. The limit has to come before the conversion, since turning an
    // out-of-range float into an integer is undefined in C++.
    for (const ZoneCase c : {ZoneCase{2.0f, 2}, ZoneCase{3.9f, 3}, ZoneCase{-0.5f, 0}, ZoneCase{4.0f, 4},
                             ZoneCase{1e30f, 4}, ZoneCase{-1e30f, 0}, ZoneCase{nan, 0}}) {
        const ParamOrvan r = change(kIdPartZone + 6, c.word, kCmdZonePart);
        EXPECT_EQ(r.part, 6);
        EXPECT_EQ(r.zone, c.zone) << c.word;
    }
}

TEST_F(Globals, ZoneModeAndBoundsFollowTheKeyboardZoneRule)
{
    start();
    struct Case {
        float mode;
        int64_t zoneMode;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int zone = 2;
    // Zones lie one after the other, kZoneWords apart, so this is the first id of the third zone.
    const int base = kIdZone + kZoneWords * zone;
    word(kIdZone + kZoneWords * zone + kZoneChannel) = 3.0f;      // channel
    word(kIdZone + kZoneWords * zone + kZoneLowNote) = 36.0f;     // low key
    // The fraction is dropped, not rounded: 96.5 reaches the engine as 96.
    word(kIdZone + kZoneWords * zone + kZoneHighNote) = 96.5f;    // high key
    word(kIdZone + kZoneWords * zone + kZoneArpeggiator) = 1.0f;  // arpeggiator
    // Mode 0 becomes 7, and the whole numbers tried from 1 to 5 stay as they are. Anything else,
    // such as 2.5, 6, -1 or NaN, becomes 6.
    for (const Case c : {Case{0.0f, 7}, Case{1.0f, 1}, Case{3.0f, 3}, Case{5.0f, 5}, Case{2.5f, 6}, Case{6.0f, 6},
                         Case{-1.0f, 6}, Case{nan, 6}}) {
        const ParamOrvan r = change(base + kZoneMode, c.mode, kCmdZone);
        EXPECT_EQ(r.zoneMode, c.zoneMode) << c.mode;
        // Each mode change carries the complete zone, so the silently written channel, keys and
        // arpeggiator switch must come with it.
        EXPECT_EQ(r.zone, zone);
        EXPECT_EQ(r.zoneChannel, 3);
        EXPECT_EQ(r.lowKey, 36);
        EXPECT_EQ(r.highKey, 96);
        EXPECT_EQ(r.code, 1);
    }
    // Damaged words reach the engine inside their ranges.
    word(kIdZone + kZoneWords * zone + kZoneChannel) = nan;
    word(kIdZone + kZoneWords * zone + kZoneLowNote) = -1e30f;
    // The new high key is the third damaged word: 1e30 is cut to 127, -1e30 to 0, and a NaN
    // channel becomes 0.
    const ParamOrvan r = change(base + kZoneHighNote, 1e30f, kCmdZone);
    EXPECT_EQ(r.zoneChannel, 0);
    EXPECT_EQ(r.lowKey, 0);
    EXPECT_EQ(r.highKey, 127);
}

TEST_F(Globals, ArpeggiatorSettingsFollowTheArpeggiatorRule)
{
    start();
    struct Case {
        float word;
        int64_t mode, steps;
    };
    // The mode counts fifths downwards, 4 - floor(5w), and the steps count quarters upwards, 1 +
    // floor(4w). For 0.7 that is 4 - 3 = 1 and 1 + 2 = 3. The last three cases sit on or near a
    // boundary, which belongs to the upper range.
    for (const Case c : {Case{0.1f, 4, 1}, Case{0.3f, 3, 2}, Case{0.5f, 2, 3}, Case{0.7f, 1, 3}, Case{0.85f, 0, 4},
                         Case{0.2f, 3, 1}, Case{0.25f, 3, 2}, Case{0.75f, 1, 4}}) {
        word(kIdArpMode) = c.word;
        // Octaves and repeats share one rule, so all three words get the same value and one
        // command checks them together.
        word(kIdArpOctave) = c.word;
        const ParamOrvan r = change(kIdArpRepeat, c.word, kCmdArpeggiator);
        EXPECT_EQ(r.mode, c.mode) << c.word;
        EXPECT_EQ(r.octaves, c.steps) << c.word;
        EXPECT_EQ(r.repeats, c.steps) << c.word;
    }

    // A tempo other than 120, the value sent without synchronisation, so the two cases can be told
    // apart.
    Access::setTempo(*o, 98.0);
    word(kIdArpSpeed) = 0.3f;
    word(kIdArpHold) = 0.6f;
    word(kIdArpPlay) = 1.0f;
    ParamOrvan r = change(kIdArpSync, 1.0f, kCmdArpeggiator);
    EXPECT_EQ(r.arpeggiatorOn, 1);
    // Hold is sent as 2 when on and 0 when off, not as 1.
    EXPECT_EQ(r.hold, 2);
    EXPECT_EQ(r.sync, 1);
    EXPECT_FLOAT_EQ(r.tempo, 98.0f);
    // The speed word is inverted to 0.7 for the division and the period alike.
    EXPECT_EQ(r.division, ParamToSyncArp(1.0f - 0.3f));
    EXPECT_FLOAT_EQ(r.period, ParamToMilliSecDelaiSte(1.0f - 0.3f));

    r = change(kIdArpSync, 0.0f, kCmdArpeggiator);
    EXPECT_EQ(r.sync, 0);
    // Without synchronisation the host's 98 is not passed on; fixed values of 120 and division 1
    // go out instead.
    EXPECT_FLOAT_EQ(r.tempo, 120.0f);
    EXPECT_EQ(r.division, 1);
    EXPECT_EQ(change(kIdArpHold, 0.4f, kCmdArpeggiator).hold, 0);
}

TEST_F(Globals, DelayFollowsTheHostTempoOnlyWhenSynchronised)
{
    start();
    Access::setTempo(*o, 140.0);
    word(kIdDelayTime) = 0.4f;
    word(kIdDelayFeedback) = 0.3f;
    word(kIdDelayWet) = 0.2f;
    word(kIdDelayOn) = 1.0f;
    // Switching the synchronisation on sends the whole group, with feedback as level and wet as
    // valueA, both unconverted.
    ParamOrvan r = change(kIdDelaySync, 1.0f, kCmdDelay);
    EXPECT_EQ(r.on, 1);
    EXPECT_EQ(r.sync, 1);
    EXPECT_FLOAT_EQ(r.tempo, 140.0f);
    // Unlike the arpeggiator's speed, the delay time is not inverted before the curves.
    EXPECT_EQ(r.division, ParamToSyncArp(0.4f));
    EXPECT_FLOAT_EQ(r.period, ParamToMilliSecDelaiSte(0.4f));
    EXPECT_FLOAT_EQ(r.level, 0.3f);
    EXPECT_FLOAT_EQ(r.valueA, 0.2f);

    r = change(kIdDelayOn, 0.0f, kCmdDelay);
    EXPECT_EQ(r.on, 0);
    // Turning the delay off leaves the synchronisation flag as it was; the two switches do not
    // affect each other.
    EXPECT_EQ(r.sync, 1);

    // A value below one half is off, and the fixed tempo and division return although the host
    // tempo is still 140.
    r = change(kIdDelaySync, 0.2f, kCmdDelay);
    EXPECT_EQ(r.sync, 0);
    EXPECT_FLOAT_EQ(r.tempo, 120.0f);
    EXPECT_EQ(r.division, 1);
}

TEST_F(Globals, VibratoWaveFollowsTheLfoWaveRule)
{
    start();
    struct Case {
        float word;
        int64_t wave;
    };
    // The range is cut into sixths with the waves 70, 69, 65, 66, 67, 64. 0.1666 is just below the
    // first boundary and 0.17 just above it; 1.0 would start a seventh part and stays in the last.
    for (const Case c : {Case{0.0f, 70}, Case{0.1666f, 70}, Case{0.17f, 69}, Case{0.34f, 65}, Case{0.5f, 66},
                         Case{0.7f, 67}, Case{0.84f, 64}, Case{1.0f, 64}})
        EXPECT_EQ(change(kIdVibWave, c.word, kCmdGlobalLfo).wave, c.wave) << c.word;
}

TEST_F(Globals, PolyphonyAndTunesReachTheEngineAndMarkTheTunesChanged)
{
    start();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float word;
        int64_t count;
    };
    // The count is one more than the word without its fraction, so 2.7 gives 3, and it is held at
    // 4 from above. -5 gives 0, and NaN counts as word 0, giving 1.
    for (const Case c :
         {Case{0.0f, 1}, Case{1.0f, 2}, Case{3.0f, 4}, Case{2.7f, 3}, Case{9.0f, 4}, Case{-5.0f, 0}, Case{nan, 1}})
        EXPECT_EQ(change(kIdPolyphony, c.word, kCmdVoicesPerPart).count, c.count) << c.word;

    // A reference into the instance, so every later read sees what the last change left. It is set
    // to 0 before each change, because otherwise an earlier mark would pass for a new one.
    int64_t& tuneChanged = OrvanaTestAccess::tuneChanged(*o);
    tuneChanged = 0;
    ParamOrvan r = change(kIdPartTune + 4, 1.013f, kCmdDrift);
    EXPECT_EQ(r.part, 4);
    // The part tune is already a pitch factor and is sent as it stands, while the master tune
    // below goes through a curve.
    EXPECT_FLOAT_EQ(r.pitchFactor, 1.013f);
    EXPECT_EQ(tuneChanged, 1);

    tuneChanged = 0;
    r = change(kIdMasterTune, 0.6f, kCmdTuning);
    EXPECT_FLOAT_EQ(r.pitchFactor, ParamToFineTune(0.6f));
    EXPECT_EQ(tuneChanged, 1);

    tuneChanged = 0;
    change(kIdPolyphony, 1.0f, kCmdVoicesPerPart);
    // The voice count does not touch the tunes, so it must not raise the mark.
    EXPECT_EQ(tuneChanged, 0);
}

// ---- Part links ------------------------------------------------------------------

TEST_F(Globals, PartLinksRebuildTheSlotListsAndReApplyEverySlot)
{
    start();
    // The fraction is dropped, so 0.9 and -0.5 both mean slot 0. 9 is brought down to the last
    // slot, 7, while -2 leaves part 4 in no list at all.
    const float links[8] = {0.0f, 0.0f, 3.0f, 9.0f, -2.0f, 7.0f, 0.9f, -0.5f};
    for (int part = 0; part < 8; ++part)
        word(kIdPartLink + part) = links[part];
    // Repeats the value already stored; the lists are rebuilt from all eight words, not only from
    // the one that was changed.
    o->setParameter(kIdPartLink + 3, 9.0f);

    EXPECT_EQ(Access::patchLength(*o, 0), 4);
    // Parts are listed in rising order and the free places hold -1.
    EXPECT_EQ(Access::patchList(*o, 0), (std::vector<int64_t>{0, 1, 6, 7, -1, -1, -1, -1}));
    EXPECT_EQ(Access::patchList(*o, 3), (std::vector<int64_t>{2, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(Access::patchList(*o, 7), (std::vector<int64_t>{3, 5, -1, -1, -1, -1, -1, -1}));
    for (int slot : {1, 2, 4, 5, 6})
        EXPECT_EQ(Access::patchLength(*o, slot), 0) << slot;

    // Every slot is then re-sent, and reaches the parts now playing it.
    const auto ids = editor->noticedIds();
    // At least 849 notices: the link itself, 496 host parameters and 352 internal ones of the
    // slots.
    ASSERT_GT(ids.size(), 1u + 496u + 352u - 1u);
    EXPECT_EQ(ids.front(), kIdPartLink + 3);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids.back(), kLastSlotInternalId);
    std::vector<int64_t> cutoffParts;
    reset();
    // Parts 3 and 5 were both linked to slot 7, so one change to that slot must reach each of
    // them, in list order.
    o->setParameter(hostSlotId(7, kHostLpCutoff), 0.5f);
    for (const EngineCall& call : engine->commands(kCmdLowPass1))
        cutoffParts.push_back(call.record.part);
    EXPECT_EQ(cutoffParts, (std::vector<int64_t>{3, 5}));
}

// ---- Single and multi mode --------------------------------------------------------

const std::vector<int> kModeCommands = {kCmdVoicesPerPart, kCmdPan,        kCmdVolume, kCmdOsc1Detune,
                                        kCmdOsc2Detune,    kCmdZonePart,   kCmdZone,   kCmdPortamentoFlag,
                                        kCmdRingFlag,      kCmdEffectsFlag};

// Slot values send many other commands in between; this filter leaves those that the single and
// multi mode switches are checked for.
bool isModeCommand(const Event& e)
{
    return e.kind == 'C' && std::find(kModeCommands.begin(), kModeCommands.end(), e.a) != kModeCommands.end();
}

// Command numbers with the part of the per-part ones (-1 for the others).
std::vector<std::pair<int64_t, int64_t>> modeCommands(const std::vector<Event>& log)
{
    std::vector<std::pair<int64_t, int64_t>> out;
    // For the voice count and the zone command the part field holds whatever was there before, so
    // it is replaced by -1 to keep the comparison free of chance.
    for (const Event& e : log)
        if (isModeCommand(e))
            out.emplace_back(e.a, e.a == kCmdVoicesPerPart || e.a == kCmdZone ? -1 : e.b);
    return out;
}

TEST_F(Globals, SingleModeMakesEveryPartPlayOneSlotAsOneInstrument)
{
    start();
    // In multi mode this would give three voices per part; single mode must send one regardless.
    word(kIdPolyphony) = 2.0f;
    // Mode values start at 1 for the first slot, so 3 selects slot 2.
    o->setParameter(kIdMultiMode, 3.0f);

    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(Access::patchLength(*o, slot), slot == 2 ? 8 : 0) << slot;
    EXPECT_EQ(Access::patchList(*o, 2), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    // The required order: voice count, all pans, all volumes, both detunes part by part, zone
    // assignments, the zone itself, then the portamento, effects and ring flags.
    std::vector<std::pair<int64_t, int64_t>> expected = {{kCmdVoicesPerPart, -1}};
    for (int command : {kCmdPan, kCmdVolume})
        for (int p = 0; p < 8; ++p)
            expected.emplace_back(command, p);
    // The two oscillators alternate within each part, whereas pan and volume run through all parts
    // before the next command.
    for (int p = 0; p < 8; ++p) {
        expected.emplace_back(kCmdOsc1Detune, p);
        expected.emplace_back(kCmdOsc2Detune, p);
    }
    for (int p = 0; p < 8; ++p)
        expected.emplace_back(kCmdZonePart, p);
    expected.emplace_back(kCmdZone, -1);
    for (int command : {kCmdPortamentoFlag, kCmdEffectsFlag, kCmdRingFlag})
        for (int p = 0; p < 8; ++p)
            expected.emplace_back(command, p);
    ASSERT_EQ(modeCommands(logged->log), expected);

    // The command record as each mode command left it.
    std::vector<ParamOrvan> records;
    for (const EngineCall& call : engine->calls)
        if (isModeCommand({'C', call.command}))
            records.push_back(call.record);
    // The positions follow from the order above: 0 is the voice count, 1 to 8 pan, 9 to 16 volume,
    // 17 to 32 detune pairs, 33 to 40 zone assignment, 41 the zone, and from 42 on the flags.
    EXPECT_EQ(records[0].count, 1);
    for (int p = 0; p < 8; ++p) {
        EXPECT_FLOAT_EQ(records[1 + p].pan, 0.5f);
        EXPECT_FLOAT_EQ(records[9 + p].level, ParamTodBVolMulti(1.0f));
        EXPECT_FLOAT_EQ(records[17 + 2 * p].pitchFactor, ParamToFineTune(0.5f));
        // The middle of the fine-tune curve is close to 1 but not exactly 1, so the number is
        // checked as well as the curve.
        EXPECT_NEAR(records[17 + 2 * p].pitchFactor, 0.9993177f, 1e-6);
        EXPECT_EQ(records[18 + 2 * p].semitones, 0);
        EXPECT_EQ(records[33 + p].zone, 0);
    }
    const ParamOrvan& zone = records[41];
    // One zone covering everything: zone 0, channel value 16, keys 0 to 127, zone mode 0,
    // arpeggiator switch on.
    EXPECT_EQ((std::vector<int64_t>{zone.zone, zone.zoneChannel, zone.lowKey, zone.highKey, zone.zoneMode, zone.code}),
              (std::vector<int64_t>{0, 16, 0, 127, 0, 1}));
    for (std::size_t i = 42; i < records.size(); ++i)
        EXPECT_EQ(records[i].code, 1);

    // The slot's sound is applied before the part settings and again after them.
    const auto& log = logged->log;
    // Gives an event's position in the log, or the log's size when it is not there, so a missing
    // pan command would pass the order check; the command list compared earlier rules that out.
    const auto at = [&](Event e) { return std::find(log.begin(), log.end(), e) - log.begin(); };
    const auto firstSlotNotice = at({'N', 0});
    // Entry 0 is the editor's notice of the mode change, so the voice count is the first thing the
    // engine hears.
    EXPECT_EQ(logged->log[1].a, kCmdVoicesPerPart);
    EXPECT_LT(firstSlotNotice, at({'C', kCmdPan, 0}));
    // Works because equality ignores the value; the count of 2 stands for one pass before the part
    // settings and one after.
    EXPECT_EQ(std::count(log.begin(), log.end(), Event{'N', 0}), 2);
    EXPECT_EQ(log.back(), (Event{'N', kLastSlotInternalId}));
}

TEST_F(Globals, MultiModeRelinksThePartsBeforeReSendingTheirSettings)
{
    start();
    // Single mode first, so that the slot lists are merged and going back really has to take them
    // apart.
    o->setParameter(kIdMultiMode, 3.0f);
    word(kIdPolyphony) = 2.0f;
    reset();
    o->setParameter(kIdMultiMode, 0.0f);

    ASSERT_FALSE(engine->calls.empty());
    EXPECT_EQ(engine->calls[0].command, kCmdVoicesPerPart);
    // The stored 2 comes into force again as 2 + 1 = 3 voices.
    EXPECT_EQ(engine->calls[0].record.count, 3);

    // The links go first, because the settings after them have to reach parts that are already on
    // their own slots.
    std::vector<long> expected = {kIdMultiMode};
    const auto range = [&](int first, int last) {
        for (int id = first; id <= last; ++id)
            expected.push_back(id);
    };
    range(kIdPartLink, kIdPartLink + 7);
    range(kIdPartPan, kIdPartDetune + 7);
    range(kIdPartTranspose, kIdPartTranspose + 7);
    range(kIdPartZone, kIdPartZone + 7);
    // Only the first zone is sent again, from its first word to its arpeggiator switch.
    range(kIdZone, kIdZone + kZoneArpeggiator);
    range(kIdPartPortamento, kIdPartPortamento + 7);
    range(kIdPartEffects, kIdPartEffects + 7);
    range(kIdPartRing, kIdPartRing + 7);
    EXPECT_EQ(globalNotices(), expected);
    EXPECT_EQ(logged->log.back(), (Event{'N', kLastSlotInternalId}));

    // The part links were never changed, so each part returns to the slot of its own number.
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(Access::patchList(*o, slot), (std::vector<int64_t>{slot, -1, -1, -1, -1, -1, -1, -1})) << slot;
}

TEST_F(Globals, AModeWordThatNamesNoSlotIsPlayedAsMultiMode)
{
    start();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only values from 1 to below 9 name a slot. 0.5 loses its fraction and becomes 0, 9 is
    // already past the end, and NaN and the huge values must not be converted to an integer
    // unchecked.
    for (float mode : {0.5f, 9.0f, -3.0f, nan, 1e30f, -1e30f}) {
        reset();
        o->setParameter(kIdMultiMode, mode);
        ASSERT_FALSE(engine->calls.empty());
        // Single mode would send a count of 1, so the stored polyphony shows here which mode was
        // taken.
        EXPECT_EQ(engine->calls[0].record.count, 1 + static_cast<int64_t>(word(kIdPolyphony))) << mode;
        EXPECT_TRUE(editor->noticed(kIdPartLink + 7)) << mode;
        for (int slot = 0; slot < 8; ++slot)
            EXPECT_EQ(Access::patchLength(*o, slot), 1) << mode;
    }
    // The top of the range is still single mode on the last slot.
    o->setParameter(kIdMultiMode, 8.9f);
    // 8.9 drops to 8, which is slot 7, and all eight parts play it.
    EXPECT_EQ(Access::patchLength(*o, 7), 8);
}

// ---- Cords ---------------------------------------------------------------------------

TEST_F(Globals, TurningTheCordsOffFreesBothEndsOfEveryCordOfEveryPart)
{
    start();
    // One cord is set up by hand, so the test sees both cases: a wired cord and cords with nothing
    // at either end.
    Access::cordDestination(*o, 2, 4) = 33;
    Access::cordSource(*o, 2, 4) = 25;
    o->setParameter(kIdCordsEnabled, 0.0f);

    std::vector<Event> expected;
    for (int p = 0; p < 8; ++p)
        for (int k = 0; k < 10; ++k) {
            const bool wired = p == 2 && k == 4;
            // A cord is freed at both ends, its destination before its source. For part 2, cord 4
            // that is input 33 from source 36, then input 106 from source 25. Unwired cords are
            // freed too, with -1 for the missing end.
            expected.push_back({'L', wired ? 33 : -1, 32 + k, p});
            expected.push_back({'L', 102 + k, wired ? 25 : -1, p});
        }
    EXPECT_EQ(connections(), expected);
    EXPECT_TRUE(engine->calls.empty());
    for (int p = 0; p < 8; ++p)
        for (int k = 0; k < 10; ++k) {
            // Both ends are forgotten afterwards, including those of the wired cord.
            EXPECT_EQ(Access::cordDestination(*o, p, k), -1);
            EXPECT_EQ(Access::cordSource(*o, p, k), -1);
        }
}

TEST_F(Globals, TurningTheCordsOnReSendsEveryCordRouteOfEverySlot)
{
    start();
    ParamSem& slot1 = o->getCurrentProgramme()->sem[1];
    // Written directly, so the cord is first connected when the switch re-sends the routes.
    slot1.modul[0].output = 0.0f;  // oscillator I pitch
    slot1.modul[0].input = 3.0f;   // envelope 1
    o->setParameter(kIdCordsEnabled, 1.0f);

    std::vector<long> expected = {kIdCordsEnabled};
    for (int s = 0; s < 8; ++s)
        for (int k = 0; k < 10; ++k) {
            // Output and input ids alternate, and the output goes first: 1 + 8 * 10 * 2 = 161
            // notices in all.
            expected.push_back(internalSlotId(s, kIntCordOutput + 2 * k));
            expected.push_back(internalSlotId(s, kIntCordInput + 2 * k));
        }
    EXPECT_EQ(editor->noticedIds(), expected);

    // Part 1 plays slot 1 by default: its first cord is wired again.
    const auto made = events([](const Event& e) { return e.kind == 'V' && e.c == 1; });
    // The first cord is source 32 and input 102, the bases used when freeing. Wiring it takes two
    // connections: the cord into input 2, and source 12 into the cord.
    EXPECT_NE(std::find(made.begin(), made.end(), Event{'V', 32, 2, 1}), made.end());
    EXPECT_NE(std::find(made.begin(), made.end(), Event{'V', 12, 102, 1}), made.end());
}

// ---- Preset selection ---------------------------------------------------------------

TEST_F(Globals, SelectionIdsPickTheNearestIndexClampedInsideTheLevel)
{
    start();
    // With no request pending, a selection change may only move the index, never load.
    OrvanaTestAccess::loadRequest(*o) = 0;
    const std::string pathBefore = o->getCurrentProgramme()->pathName;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int64_t count;
        float ratio;
        int64_t index;
    };
    // The ratio times the count is rounded and held between 0 and count - 1: 0.5 * 3 = 1.5 gives
    // 2, while 1.0 * 3 = 3 is brought back to 2. An empty level and NaN both give 0.
    for (const Case c : {Case{3, 0.5f, 2}, Case{3, 1.0f, 2}, Case{3, 0.1f, 0}, Case{3, 0.2f, 1}, Case{3, -0.4f, 0},
                         Case{3, -5.0f, 0}, Case{3, 50.0f, 2}, Case{3, nan, 0}, Case{0, 0.5f, 0}, Case{1, 0.9f, 0}}) {
        OrvanaTestAccess::setCounts(*o, 5, c.count, 7);
        o->setParameter(kIdSelectSubBank, c.ratio);
        EXPECT_EQ(OrvanaTestAccess::selectedSubBank(*o), c.index) << c.count << " " << c.ratio;
    }
    settle(o);  // a load would be applied by now
    EXPECT_EQ(o->getCurrentProgramme()->pathName, pathBefore) << "nothing was loaded";
}

TEST_F(Globals, ABankChangeRereadsTheLowerCountsAndOnlyARequestLoads)
{
    // Five banks and "All"; bank 3 holds 4 sub-banks of 10 presets.
    useLibrary({{1}, {1}, {1}, {10, 10, 10, 10}, {1}});
    start();
    // The 99s are deliberately wrong. Kept instead of reread, they would turn 0.5 into a sub-bank
    // near 50.
    OrvanaTestAccess::setCounts(*o, 6, 99, 99);
    OrvanaTestAccess::loadRequest(*o) = 0;
    // The lower ratios are only stored; the bank change has to apply them again with the new
    // counts.
    word(kIdSelectSubBank) = 0.5f;
    word(kIdSelectPreset) = 0.42f;
    const std::string pathBefore = o->getCurrentProgramme()->pathName;
    // 0.5 * 6 is bank 3. With its own counts, 0.5 * 4 gives sub-bank 2 and 0.42 * 10 = 4.2 gives
    // preset 4.
    o->setParameter(kIdSelectBank, 0.5f);
    EXPECT_EQ(OrvanaTestAccess::selectedBank(*o), 3);
    EXPECT_EQ(OrvanaTestAccess::selectedSubBank(*o), 2);
    EXPECT_EQ(OrvanaTestAccess::selectedPreset(*o), 4);
    settle(o);  // a load would be applied by now
    EXPECT_EQ(o->getCurrentProgramme()->pathName, pathBefore) << "nothing was loaded";

    // A pending program change loads the newly selected preset, once.
    OrvanaTestAccess::loadRequest(*o) = 1;
    o->setParameter(kIdSelectPreset, 0.9f);
    EXPECT_EQ(OrvanaTestAccess::selectedPreset(*o), 9);
    // The request is already used up when setParameter returns, before the preset has been read,
    // so a further selection change cannot start a second load.
    EXPECT_EQ(OrvanaTestAccess::loadRequest(*o), 0);
    // The preset is read on the loader's thread and applied at the next block.
    settle(o);
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, libraryPath(3, 2, 9).c_str());
    // The library gives each preset its own general level, which proves that the sound was applied
    // and not just the path.
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), presetMarker(3, 2, 9));
}

}  // namespace
}  // namespace orvana::test
