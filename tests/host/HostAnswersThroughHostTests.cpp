// What each deliverable answers to a host's questions through the dispatcher:
// names, vendor, version, capabilities, output pins, parameter texts, program
// names and the MIDI program queries it declines.

#include "host/PluginModules.h"
#include "host/TestHost.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

using orvana::test::TestHost;

namespace {

// One row per plug-in module under test. The flag picks the pin table and the test name suffix.
struct Deliverable {
    const char* file;
    const char* name;
    bool tenOutputs;
};

// googletest finds this by argument lookup and prints the file name in messages instead of the
// struct's raw bytes.
void PrintTo(const Deliverable& d, std::ostream* os)
{
    *os << d.file;
}

class HostAnswersThroughHost : public ::testing::TestWithParam<Deliverable> {
protected:
    void SetUp() override
    {
        // An empty path means the module was not built, which skips the test instead of failing
        // it. Either exit from SetUp keeps the test body from running, so the bodies can use host
        // unchecked.
        const std::string path = pluginModulePath(GetParam().file);
        if (path.empty())
            GTEST_SKIP() << GetParam().file << " is not part of this build";
        host = std::make_unique<TestHost>();
        ASSERT_TRUE(host->load(path)) << host->error();
        host->start();
    }

    // Declared before host so that it is set up first and destroyed last: the plug-in is gone
    // before its temporary home is.
    orvana::test::TempHome home;
    std::unique_ptr<TestHost> host;
};

TEST_P(HostAnswersThroughHost, NamesVendorVersionAndCapabilities)
{
    EXPECT_EQ(host->getString(effGetEffectName), GetParam().name);
    EXPECT_EQ(host->getString(effGetProductString), GetParam().name);
    EXPECT_EQ(host->getString(effGetVendorString), "Morvane");
    EXPECT_EQ(host->dispatch(effGetVendorVersion), 2500);

    // 1 means yes and -1 means no. The last row differs from the first by a trailing space alone,
    // so a prefix match in the plug-in would fail here.
    const std::pair<const char*, VstInt32> capabilities[] = {
        {"receiveVstEvents", 1},   {"receiveVstMidiEvent", 1}, {"midiProgramNames", 1}, {"sendVstMidiEvent", -1},
        {"sendVstEvents", -1},     {"receiveVstTimeInfo", -1}, {"offline", -1},         {"", -1},
        {"receiveVstEvents ", -1},
    };
    for (const auto& [text, answer] : capabilities)
        EXPECT_EQ(host->canDo(text), answer) << '"' << text << '"';
}

TEST_P(HostAnswersThroughHost, OutputPinsNameTheMasterPairAndEachPartsOutput)
{
    struct Pin {
        VstInt32 index;
        bool exists;
        const char* label;
        VstInt32 flags;
    };
    const VstInt32 stereo = kVstPinIsActive | kVstPinIsStereo;
    // Index -1 is expected to answer like the master pair, and 2 is the first index refused.
    const Pin stereoPins[] = {
        {-1, true, "ORVN-V2", stereo},
        {0, true, "ORVN-V2", stereo},
        {1, true, "ORVN-V2", stereo},
        {2, false, "", 0},
        {9, false, "", 0},
    };
    // A sample of the ten pins: the master pair takes 0 and 1, then each part has one mono pin,
    // with its number one below the index. So 5 is V4, 9 is V8, and 10 is past the end.
    const Pin tenPins[] = {
        {0, true, "ORVANA Master", stereo},  {1, true, "ORVANA Master", stereo},  {2, true, "OV V1", kVstPinIsActive},
        {5, true, "OV V4", kVstPinIsActive}, {9, true, "OV V8", kVstPinIsActive}, {10, false, "", 0},
    };
    const Pin* pins = GetParam().tenOutputs ? tenPins : stereoPins;
    const std::size_t count = GetParam().tenOutputs ? std::size(tenPins) : std::size(stereoPins);
    for (std::size_t i = 0; i < count; ++i) {
        const Pin& pin = pins[i];
        SCOPED_TRACE(pin.index);
        VstPinProperties properties{};
        // Marks two fields the plug-in is not meant to fill, so that an answer which clears or
        // overwrites the whole struct is caught below.
        properties.arrangementType = 77;
        std::strcpy(properties.shortLabel, "host");
        EXPECT_EQ(host->dispatch(effGetOutputProperties, pin.index, 0, &properties), pin.exists ? 1 : 0);
        // For a missing pin only the return value counts; what is left in the struct is not
        // checked.
        if (!pin.exists)
            continue;
        EXPECT_STREQ(properties.label, pin.label);
        EXPECT_EQ(properties.flags, pin.flags);
        // What the host put there stays.
        EXPECT_EQ(properties.arrangementType, 77);
        EXPECT_STREQ(properties.shortLabel, "host");
    }
}

TEST_P(HostAnswersThroughHost, ParameterTextsAndProgramNames)
{
    // The label is a single space, not an empty text, while the display of the same parameter is
    // empty.
    EXPECT_EQ(host->getString(effGetParamLabel, 12), " ");
    EXPECT_EQ(host->getString(effGetParamDisplay, 12), "");
    EXPECT_EQ(host->getString(effGetParamName, 0), "s1lf1Sp");
    EXPECT_EQ(host->getString(effGetParamName, 522), "panv1");

    char name[] = "A name longer than any program name a host will show";
    host->dispatch(effSetProgramName, 0, 0, name);
    // The long name must come back cut to the limit less one, which leaves room for the
    // terminating zero.
    EXPECT_EQ(host->getString(effGetProgramName), std::string(name, kVstMaxProgNameLen - 1));
    char text[256];
    // Filled with non-zero bytes so that the comparison holds only if the plug-in writes the
    // terminating zero itself.
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, 0, 3, text), 1);
    EXPECT_EQ(std::string(text), std::string(name, kVstMaxProgNameLen - 1));
    // Index 1 is refused both here and for the copy below, while index 0 is accepted.
    EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, 1, 0, text), 0);

    EXPECT_EQ(host->dispatch(effCopyProgram, 0), 1);
    EXPECT_EQ(host->dispatch(effCopyProgram, 1), 0);
    // The cast truncates: 0.5 times 32767 is 16383.5, so 16383 is expected.
    EXPECT_EQ(host->dispatch(effGetVu), static_cast<VstIntPtr>(0.5f * 32767.0f));
}

TEST_P(HostAnswersThroughHost, MidiProgramQueriesAreDeclined)
{
    MidiProgramName program{};
    MidiProgramCategory category{};
    MidiKeyName key{};
    // Declining is not one value: these two queries expect -1 and the three after them 0.
    EXPECT_EQ(host->dispatch(effGetMidiProgramName, 0, 0, &program), -1);
    EXPECT_EQ(host->dispatch(effGetCurrentMidiProgram, 0, 0, &program), -1);
    EXPECT_EQ(host->dispatch(effGetMidiProgramCategory, 0, 0, &category), 0);
    EXPECT_EQ(host->dispatch(effHasMidiProgramsChanged, 0), 0);
    EXPECT_EQ(host->dispatch(effGetMidiKeyName, 0, 0, &key), 0);
}

// Test name suffixes may hold only letters, digits and underscores, and must differ, so the file
// names with their dots cannot serve.
INSTANTIATE_TEST_SUITE_P(BothDeliverables, HostAnswersThroughHost,
                         ::testing::Values(Deliverable{"orvana2.so", "ORVANA2", false},
                                           Deliverable{"orvana2-multi.so", "ORVANA2 (10 Voices)", true}),
                         [](const auto& info) { return info.param.tenOutputs ? "TenOutputs" : "Stereo"; });

}  // namespace
