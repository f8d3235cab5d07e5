// The text of a tempo-synchronised rate names the division the engine is sent
// for it: the delay and the arpeggiator read the arpeggiator's table (the
// arpeggiator backwards), the per-voice LFOs the LFOs' table.

#include "OrvanaTestRig.h"

#include "core/ParamIds.h"

#include <string>

namespace orvana::test {
namespace {

std::string divisionText(int64_t division)
{
    return division < 0 ? "Tempo/" + std::to_string(-division) : "Tempo*" + std::to_string(division);
}

class SyncDivisionText : public OrvanaFixture {
protected:
    // The division of the last command of that number the change sent.
    int64_t divisionSent(Orvana* o, int id, float value, int command)
    {
        engine->clear();
        o->setParameter(id, value);
        for (auto call = engine->calls.rbegin(); call != engine->calls.rend(); ++call)
            if (call->command == command)
                return call->record.division;
        ADD_FAILURE() << "no command " << command << " for id " << id;
        return 0;
    }
};

TEST_F(SyncDivisionText, EverySynchronisedRateShowsTheDivisionItPlays)
{
    Orvana* o = createRecorded();
    const struct {
        const char* what;
        int id;
        int syncId;
        int command;
    } rates[] = {
        {"delay", kIdDelayTime, kIdDelaySync, 97},
        {"arpeggiator", kIdArpSpeed, kIdArpSync, 96},
        {"LFO 1 of slot 0", 0, internalSlotId(0, kIntLfoSync), 53},
    };
    for (const auto& rate : rates) {
        o->setParameter(rate.syncId, 1.0f);
        // Every interval, its edges included, and values past both ends.
        for (int step = -2; step <= 34; ++step) {
            const float value = static_cast<float>(step) / 32.0f;
            const int64_t division = divisionSent(o, rate.id, value, rate.command);
            EXPECT_EQ(std::string(o->ParamToValue(rate.id)), divisionText(division)) << rate.what << " at " << value;
        }
    }
    // The two that differed everywhere but the middle: the delay at its ends.
    o->setParameter(kIdDelayTime, 0.0f);
    EXPECT_STREQ(o->ParamToValue(kIdDelayTime), "Tempo*8");
    o->setParameter(kIdDelayTime, 1.0f);
    EXPECT_STREQ(o->ParamToValue(kIdDelayTime), "Tempo/9");
}

}  // namespace
}  // namespace orvana::test
