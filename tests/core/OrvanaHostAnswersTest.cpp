// What an instance answers that depends on the host's own answers (edit
// gestures, window size, host detection), the programme name, and the
// editor's interface onto the instance.

#include "OrvanaTestRig.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/ParamIds.h"
#include "common/VstInstInterface.h"

namespace orvana::test {
namespace {

// A host with a name and answers of its own; everything else goes to FakeHost.
struct AnsweringHost {
    // These are static because a host callback is a plain function with no object behind it. They
    // outlive a single test, so SetUp has to put them back each time.
    static inline std::string vendor;
    static inline std::string product;
    static inline VstIntPtr answer = 1;                       // to begin/end edit and window size
    static inline std::vector<std::vector<VstIntPtr>> asked;  // opcode, index, value

    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        switch (opcode) {
        case audioMasterGetVendorString:
        case audioMasterGetProductString: {
            const std::string& text = opcode == audioMasterGetVendorString ? vendor : product;
            // The terminating zero is copied as well, so the buffer behind ptr must hold size() +
            // 1 bytes. An empty text still writes its zero, while the return value of 0 tells the
            // caller that there is no name.
            std::memcpy(ptr, text.c_str(), text.size() + 1);
            asked.push_back({opcode, index, value});
            return text.empty() ? 0 : 1;
        }
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        case audioMasterSizeWindow:
            // The call is recorded before the answer is given, so a refused request still shows up
            // in asked.
            asked.push_back({opcode, index, value});
            return answer;
        default:
            // Opcodes handled here are not recorded in asked, which keeps its entry counts exact
            // for the tests.
            return FakeHost::callback(effect, opcode, index, value, ptr, opt);
        }
    }
};

class HostAnswers : public OrvanaFixture {
protected:
    // The names are set before a test creates its instance, because creation already runs under
    // this callback.
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        AnsweringHost::vendor = "Some Host Maker";
        AnsweringHost::product = "Some Host";
        AnsweringHost::answer = 1;
        AnsweringHost::asked.clear();
    }

    // Creates the instance under AnsweringHost and attaches a recording editor. The two lists are
    // cleared last, so whatever creation and attaching caused is dropped and a test counts only
    // its own calls. client points into the instance and is valid only as long as that lives.
    Orvana* createAnswered()
    {
        Orvana* o = createUnder(&AnsweringHost::callback);
        editor = new RecordingEditor(o);
        o->setEditor(editor);
        client = &o->getControlMapClient();
        host.automated.clear();
        AnsweringHost::asked.clear();
        return o;
    }
};

TEST_F(HostAnswers, ProgramNamesAreCutToTheFieldAndToTheHostsBuffer)
{
    Orvana* o = create();
    ParamProgramme& p = *o->getCurrentProgramme();

    // Of the 80 characters 49 are kept, followed by the terminating zero.
    std::string longName(80, 'n');
    o->setProgramName(longName.data());
    EXPECT_EQ(std::string(p.programmeName), std::string(49, 'n'));

    char text[64];
    // The buffer starts without any zero, so the comparison passes only if getProgramName writes
    // the terminator itself.
    std::memset(text, 'x', sizeof(text));
    o->getProgramName(text);
    EXPECT_EQ(std::string(text), std::string(kVstMaxProgNameLen - 1, 'n'));

    // A name field without its zero (from a chunk) is read no further than the field.
    std::memset(p.programmeName, 'z', sizeof(p.programmeName));
    // Filled again because the zero left by the previous call would hide a missing one.
    std::memset(text, 'x', sizeof(text));
    o->getProgramName(text);
    EXPECT_EQ(std::string(text), std::string(kVstMaxProgNameLen - 1, 'z'));

    char shortName[] = "Bell";
    o->setProgramName(shortName);
    std::memset(text, 'x', sizeof(text));
    EXPECT_TRUE(o->getProgramNameIndexed(7, 0, text)) << "the category is not looked at";
    EXPECT_STREQ(text, "Bell");
    std::memset(text, 'x', sizeof(text));
    // Index 0 was accepted above; its neighbours on both sides, 1 and -1, are refused.
    EXPECT_FALSE(o->getProgramNameIndexed(0, 1, text));
    EXPECT_FALSE(o->getProgramNameIndexed(0, -1, text));
}

TEST_F(HostAnswers, EditGesturesOfHostAutomatedIdsAreTheHostsAndOthersAnswerTrue)
{
    struct Case {
        int id;
        VstIntPtr hostAnswer;
        bool told;
        bool result;
    };
    // Id 12 appears with both host answers to show that the result follows the host. 548 and 549
    // sit on either side of the upper limit. Ids that are not passed on get a host answer of 0, so
    // their true result cannot have come from the host.
    const Case cases[] = {
        {12, 1, true, true},    {12, 0, true, false},   {0, 1, true, true},
        {495, 0, true, false},  {548, 1, true, true},   {549, 0, false, true},
        {1009, 0, false, true}, {2044, 0, false, true}, {-1, 0, false, true},
    };
    Orvana* o = createAnswered();
    for (const Case& c : cases) {
        for (bool begin : {true, false}) {
            SCOPED_TRACE(std::to_string(c.id) + (begin ? " begin" : " end"));
            AnsweringHost::answer = c.hostAnswer;
            AnsweringHost::asked.clear();
            EXPECT_EQ(begin ? o->beginEdit(c.id) : o->endEdit(c.id), c.result);
            if (c.told) {
                // ASSERT stops the test here if nothing was recorded, since the next lines index
                // the first entry.
                ASSERT_EQ(AnsweringHost::asked.size(), 1u);
                EXPECT_EQ(AnsweringHost::asked[0][0], begin ? audioMasterBeginEdit : audioMasterEndEdit);
                EXPECT_EQ(AnsweringHost::asked[0][1], c.id);
            } else {
                EXPECT_TRUE(AnsweringHost::asked.empty());
            }
        }
    }
}

TEST_F(HostAnswers, HostTestsCompareTheHostsCurrentStrings)
{
    struct Case {
        const char* vendor;
        const char* product;
        bool dxi, rtas, mas, logic, audioUnit;
    };
    // Near misses matter as much as matches: a vendor with a trailing space or with only the
    // beginning of the expected text is not recognised. The Logic rows need the vendor and the
    // product together, and an empty product also counts as a match.
    const Case cases[] = {
        {"Some Host Maker", "Some Host", false, false, false, false, false},
        {"FXpansion Audio", "Some Host", true, false, false, false, false},
        {"ProTools", "Some Host", false, true, false, false, false},
        {"DigitalPerformer", "Some Host", false, false, true, false, false},
        {"MorvaneAudioUnit", "Some Host", false, false, false, false, true},
        {"Morvane", "Some Host", false, false, false, false, false},
        {"Apple", "Logic Pro", false, false, false, true, false},
        {"Apple", "", false, false, false, true, false},
        {"Apple", "Not Logic", false, false, false, false, false},
        {"ProTools ", "Some Host", false, false, false, false, false},
    };
    Orvana* o = createAnswered();
    // The strings are asked for again at every call, not kept from the start.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + " / " + c.product);
        // The same instance serves all rows, so an answer remembered from an earlier row would
        // fail a later one.
        AnsweringHost::vendor = c.vendor;
        AnsweringHost::product = c.product;
        EXPECT_EQ(o->isRunningDXI(), c.dxi);
        EXPECT_EQ(o->isRunningRTAS(), c.rtas);
        EXPECT_EQ(o->isRunningMAS(), c.mas);
        EXPECT_EQ(o->isRunningLogic(), c.logic);
        EXPECT_EQ(o->isRunningAudioUnit(), c.audioUnit);
        EXPECT_FALSE(o->isRunningFL4());
    }
}

TEST_F(HostAnswers, TheEditorsInterfaceReachesTheInstancesOperations)
{
    Orvana* o = createAnswered();
    // Calls go through the base pointer, so they test what the editor can reach rather than the
    // methods of Orvana directly.
    VstInstInterface* instrument = o;

    // Both calls change the value and notify the editor, but only the automated one is reported to
    // the host, hence a single entry.
    instrument->setParameterAutomated(hostSlotId(0, kHostVcfAttack), 0.25f);
    instrument->setParameter(hostSlotId(0, kHostVcfDecay), 0.75f);
    ASSERT_EQ(host.automated.size(), 1u);
    // The outer parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(host.automated[0], (std::pair<int, float>{hostSlotId(0, kHostVcfAttack), 0.25f}));
    EXPECT_EQ(instrument->getParameter(hostSlotId(0, kHostVcfAttack)), 0.25f);
    EXPECT_EQ(instrument->getParameter(hostSlotId(0, kHostVcfDecay)), 0.75f);
    EXPECT_TRUE(editor->noticed(hostSlotId(0, kHostVcfAttack)) && editor->noticed(hostSlotId(0, kHostVcfDecay)));

    // The integer setter has no effect here: 5 goes in, 0 comes back, and the float value stays at
    // 0.25.
    instrument->setIntParameter(hostSlotId(0, kHostVcfAttack), 5);
    EXPECT_EQ(instrument->getIntParameter(hostSlotId(0, kHostVcfAttack)), 0);
    EXPECT_EQ(instrument->getParameter(hostSlotId(0, kHostVcfAttack)), 0.25f);
    EXPECT_EQ(instrument->getEtatLed(3), 0);

    // Names and value texts share one buffer that each call overwrites.
    const char* name = instrument->ParamName(hostSlotId(1, kHostCordAmount));
    // The name must be checked before the next text call replaces it.
    EXPECT_STREQ(name, "Amount Mod0");
    instrument->setParameter(hostSlotId(0, kHostHpCutoff), 0.5f);
    const char* value = instrument->ParamToValue(hostSlotId(0, kHostHpCutoff));
    EXPECT_STREQ(value, "350.00 Hz");
    // This compares the two pointers, not the texts, and so proves that the buffer is shared.
    EXPECT_EQ(name, value);
    EXPECT_STREQ(instrument->ParamName(kIdPitchBend), "");
    EXPECT_STREQ(instrument->ParamToValue(kIdExpression), "");

    instrument->TraitEvenement(60, 100, 0);
    EXPECT_EQ(editor->notes, std::vector<int>{60});
    client->create("Live");
    instrument->startMidiLearn(hostSlotId(1, kHostVcaAttack));
    EXPECT_EQ(client->getLearntParameter(), hostSlotId(1, kHostVcaAttack));
    EXPECT_EQ(instrument->TestParametreMidi(kIdModWheel), 0);
    EXPECT_EQ(instrument->TestParametreMidi(kIdExpression), 1);

    AnsweringHost::answer = 0;
    EXPECT_FALSE(instrument->sizeWindow(640, 480));
    // One entry also shows that none of the calls above asked for a host name, an edit gesture or
    // a window size. The width travels as index and the height as value.
    ASSERT_EQ(AnsweringHost::asked.size(), 1u);
    EXPECT_EQ(AnsweringHost::asked[0], (std::vector<VstIntPtr>{audioMasterSizeWindow, 640, 480}));

    // The host name query adds to asked, so it comes after the count above.
    char text[128] = {};
    EXPECT_TRUE(instrument->getVendorString(text));
    EXPECT_STREQ(text, "Morvane");
    EXPECT_TRUE(instrument->getHostVendorString(text));
    EXPECT_STREQ(text, "Some Host Maker");
    EXPECT_EQ(instrument->getPluginSpecific(), Orvana::mPluginSpecific);
    // Equality alone would also hold if both pointers were null.
    EXPECT_NE(instrument->getPluginSpecific(), nullptr);
}

}  // namespace
}  // namespace orvana::test
