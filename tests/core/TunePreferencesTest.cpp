/*
 * Checks how the tuning and pop-up values travel between a programme and the preferences file.
 * Reading fills the programme from a store attached to the file, with defaults for what is absent
 * or unusable; saving at destruction writes the values back as text, but only when told that they
 * changed. A store must be given its file before either call. The helpers turn a programme's
 * eleven values into one array, so a single comparison covers them all.
 */
#include "core/ParamProgramme.h"
#include "core/PreferencesManager.h"
#include "core/TunePreferences.h"
#include "support/TempHome.h"
#include "PreferencesTestTools.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

using orvana::test::readBytes;
using orvana::test::TempHome;
using orvana::test::writeBytes;

namespace {

// Master tune, detune 1..8, pop-up over, pop-up click: the file's key order.
using TuneWords = std::array<float, 11>;

// Must list the words in the same order as setTuneWords: master at 0, detunes 1 to 8 at their own
// numbers, pop-ups at 9 and 10.
TuneWords tuneWordsOf(const ParamProgramme& p)
{
    return {p.masterTune,  p.partTune[0], p.partTune[1], p.partTune[2], p.partTune[3], p.partTune[4],
            p.partTune[5], p.partTune[6], p.partTune[7], p.popupOver,   p.popupClic};
}

void setTuneWords(ParamProgramme& p, const TuneWords& w)
{
    p.masterTune = w[0];
    for (int i = 0; i < 8; ++i)
        p.partTune[i] = w[1 + i];
    p.popupOver = w[9];
    p.popupClic = w[10];
}

// Tunings rest at the middle of their 0 to 1 range, and pop-ups are off.
const TuneWords kDefaults = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f};

ParamProgramme programmeFilledWith(float value)
{
    ParamProgramme p;
    // Clears the whole programme first, because the tuning words are only part of it and the rest
    // would otherwise be indeterminate.
    std::memset(&p, 0, sizeof p);
    setTuneWords(p, TuneWords{value, value, value, value, value, value, value, value, value, value, value});
    // A marker outside the preferences: reading or range limiting that runs over a neighbouring
    // word would change it.
    p.ringModOn = 0.75f;
    return p;
}

class TunePreferencesTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the temporary home is in place before the
    // path of the preferences file is asked for; keep home first.
    TempHome home;
    juce::File prefsFile = TunePreferences::getFichierPreference();
};

}  // namespace

TEST_F(TunePreferencesTest, ProgrammeTakesTheStoredTuningOrTheDefaults)
{
    struct Case {
        const char* name;
        // Null means that no file exists at all.
        const char* file;
        TuneWords expected;
    };
    // Size decides between default and limit: 1e300 and -1e39 do not fit a float, so they count as
    // not finite and give 0.5, while 12.07 fits and is held to 1. Trailing letters spoil a number,
    // as in 0.25x, but spaces around it do not.
    const Case cases[] = {
        {"no preferences yet", nullptr, kDefaults},
        {"one detune saved", "detune3:0.75\n", {0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f}},
        {"every value, keys in any case and order",
         "popupclic:1\nPOPUPOVER:1\nDetune8:0.125\ndetune1:0\nMasterTune:0.3\nfanson:0\n",
         {0.3f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.125f, 1.0f, 1.0f}},
        {"values that are not finite numbers give the defaults",
         "mastertune:abc\ndetune1:nan\ndetune2:\ndetune3\ndetune4:1e999\ndetune5:0.25x\npopupover: 1 \n"
         "detune6:1e300\ndetune7:-1e39\n",
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.0f}},
        {"numbers outside the tuning's range are held to its ends",
         "mastertune:12.07\ndetune1:-3\npopupclic:2\n",
         {1.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file, so that a case with no file really finds none.
        prefsFile.deleteFile();
        if (c.file != nullptr)
            writeBytes(prefsFile, c.file);
        // A new store for each case, so no value read for an earlier one can linger.
        PreferencesManagerImp store;
        store.setPreferenceFile(prefsFile);
        // No case expects 0.9, so a value that reading failed to set shows up.
        ParamProgramme programme = programmeFilledWith(0.9f);

        EXPECT_EQ(TunePreferences::ReadModularControlMidi(programme, store), 0);
        EXPECT_EQ(tuneWordsOf(programme), c.expected);
        EXPECT_EQ(programme.ringModOn, 0.75f);  // the word between them is not a preference
    }
}

TEST_F(TunePreferencesTest, TuningChangedByAnInstanceReachesTheDiskAtItsDestructionAndTheNextInstanceReadsIt)
{
    PreferencesManagerImp store;  // the process-wide store of a host that never idles an editor
    store.setPreferenceFile(prefsFile);

    ParamProgramme first = programmeFilledWith(0.0f);
    TunePreferences::ReadModularControlMidi(first, store);
    // 0.123456789f and 1e-7f need many digits or an exponent, which tests that the text gives back
    // the same float.
    const TuneWords changed = {0.3f, 0.1f, 0.123456789f, 0.75f, 1.0f, 0.0f, 0.5f, 1e-7f, 0.999999f, 1.0f, 0.0f};
    setTuneWords(first, changed);

    // A second instance made meanwhile sees the saved values, not the first one's live ones.
    ParamProgramme second = programmeFilledWith(0.0f);
    TunePreferences::ReadModularControlMidi(second, store);
    EXPECT_EQ(tuneWordsOf(second), kDefaults);

    // The second goes without having touched its tuning: nothing is saved.
    TunePreferences::saveAtDestruction(second, false, store);
    EXPECT_EQ(readBytes(prefsFile), "");

    TunePreferences::saveAtDestruction(first, true, store);
    // The save itself must reach the disk, as nothing else here writes the store out. Numbers are
    // short but exact: 0.12345679 reads back as the float made from 0.123456789.
    EXPECT_EQ(readBytes(prefsFile),
              "mastertune:0.3\ndetune1:0.1\ndetune2:0.12345679\ndetune3:0.75\ndetune4:1\ndetune5:0\n"
              "detune6:0.5\ndetune7:1e-07\ndetune8:0.999999\npopupover:1\npopupclic:0\n");

    // Another process reads exactly the floats the first instance held.
    PreferencesManagerImp otherProcess;
    otherProcess.setPreferenceFile(prefsFile);
    ParamProgramme third = programmeFilledWith(0.0f);
    TunePreferences::ReadModularControlMidi(third, otherProcess);
    EXPECT_EQ(tuneWordsOf(third), changed);
}

// A damaged programme (from a chunk) must not carry its tuning into the file
// every later instance starts from.
TEST_F(TunePreferencesTest, TheFileNeverReceivesAValueTheTuningCannotTake)
{
    PreferencesManagerImp store;
    store.setPreferenceFile(prefsFile);
    ParamProgramme damaged = programmeFilledWith(0.25f);
    damaged.masterTune = 12.07f;
    damaged.partTune[0] = -1e30f;
    damaged.partTune[1] = std::numeric_limits<float>::quiet_NaN();
    damaged.popupOver = std::numeric_limits<float>::infinity();
    // Finite values go to the nearer end, 12.07 to 1 and -1e30 to 0. Infinity also goes to the
    // top, but NaN has no nearer end and becomes the default 0.5.
    TunePreferences::saveAtDestruction(damaged, true, store);
    EXPECT_EQ(readBytes(prefsFile), "mastertune:1\ndetune1:0\ndetune2:0.5\ndetune3:0.25\ndetune4:0.25\ndetune5:0.25\n"
                                    "detune6:0.25\ndetune7:0.25\ndetune8:0.25\npopupover:1\npopupclic:0.25\n");

    // The same limits applied to the programme itself, with the words outside the tuning left
    // alone.
    TunePreferences::holdToRange(damaged);
    EXPECT_EQ(tuneWordsOf(damaged),
              (TuneWords{1.0f, 0.0f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 1.0f, 0.25f}));
    EXPECT_EQ(damaged.ringModOn, 0.75f);
}

TEST_F(TunePreferencesTest, ProcessWideStoreIsAttachedToThePreferencesFileOfTheDataFolder)
{
    // Must come first: it leaves the process-wide store created and attached, and the check below
    // uses that instance without testing for null.
    TunePreferences::attachStore();
    EXPECT_TRUE(juce::File(home.dataFolder()).getChildFile("ORVANA2.prefs").existsAsFile());
    EXPECT_EQ(PreferencesManagerImp::getInstanceIfCreated()->getPreferenceFile(), prefsFile);

    ParamProgramme programme = programmeFilledWith(0.0f);
    // Without a store argument, reading and saving go through the process-wide store.
    TunePreferences::ReadModularControlMidi(programme);
    // Index 4 is detune5 in the file, since the array counts from 0 and the keys from 1.
    programme.partTune[4] = 0.625f;
    TunePreferences::saveAtDestruction(programme, true);
    EXPECT_TRUE(readBytes(prefsFile).contains("detune5:0.625\n"));
}
