#include "core/JuceGlue.h"
#include "core/PreferencesManager.h"
#include "support/TempHome.h"
#include "PreferencesTestTools.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using orvana::test::CapturingLogger;
using orvana::test::pumpUntil;
using orvana::test::readBytes;
using orvana::test::TempHome;
using orvana::test::writeBytes;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(PreferencesManagerImp& store)
{
    Pairs pairs;
    const auto& all = store.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        pairs.emplace_back(all.getAllKeys()[i].toStdString(), all.getAllValues()[i].toStdString());
    return pairs;
}

juce::File dataFolder(const TempHome& home)
{
    return juce::File(home.dataFolder());
}

// The store's timer needs JUCE's message loop.
class PreferencesStore : public ::testing::Test {
protected:
    void SetUp() override { juceInit(); }
    void TearDown() override { juceTerminate(); }
    TempHome home;
    juce::File prefsFile = dataFolder(home).getChildFile("ORVANA2.prefs");
};

}  // namespace

TEST_F(PreferencesStore, MissingFileIsCreatedEmptyWithItsFoldersAndKeysReadAsDefaults)
{
    PreferencesManagerImp store;
    store.setPreferenceFile(prefsFile);

    ASSERT_TRUE(prefsFile.existsAsFile());
    EXPECT_EQ(prefsFile.getSize(), 0);
    EXPECT_DOUBLE_EQ(store.getDoubleValue(OrvanaPrefs::kPrefMasterTune, 0.5), 0.5);
    EXPECT_TRUE(store.getBoolValue(OrvanaPrefs::kPrefFansOn, true));
}

TEST_F(PreferencesStore, FileLinesBecomeKeyValuePairsInFileOrder)
{
    struct Case {
        const char* name;
        const char* file;
        Pairs expected;
    };
    const Case cases[] = {
        {"mixed-case key", "DeTune3:0.75\n", {{"DeTune3", "0.75"}}},
        {"value keeps later colons", "a:b:c\n", {{"a", "b:c"}}},
        {"line without colon is a key with empty value", "fanson\n", {{"fanson", ""}}},
        {"empty lines and lines starting with a colon are ignored", "\n:orphan\nx:1\n\n", {{"x", "1"}}},
        {"CR, CRLF and a missing last line end", "x:1\r\ny:2\rz:3", {{"x", "1"}, {"y", "2"}, {"z", "3"}}},
        {"same key in another case replaces the value, keeps first spelling",
         "Key:1\nother:2\nKEY:3\n",
         {{"Key", "3"}, {"other", "2"}}},
        {"blanks belong to key and value", " k : v \n", {{" k ", " v "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(prefsFile, c.file);
        PreferencesManagerImp store;
        store.setPreferenceFile(prefsFile);
        EXPECT_EQ(pairsOf(store), c.expected);
        EXPECT_FALSE(store.needsWriting());
    }

    writeBytes(prefsFile, "DeTune3:0.75\n");
    PreferencesManagerImp store;
    store.setPreferenceFile(prefsFile);
    EXPECT_DOUBLE_EQ(store.getDoubleValue("detune3", 0.5), 0.75);
}

TEST_F(PreferencesStore, ReReadingReplacesHeldValuesAndKeepsTheOthers)
{
    PreferencesManagerImp store;
    store.setPreferenceFile(prefsFile);
    store.setValue("mastertune", "0.25");
    store.setValue("fanson", "0");
    ASSERT_TRUE(store.ensureWrittenToFile());

    // Another instance or process saved since.
    writeBytes(prefsFile, "MasterTune:0.75\ndetune1:0.5\n");
    store.setPreferenceFile(prefsFile);
    EXPECT_EQ(pairsOf(store), (Pairs{{"mastertune", "0.75"}, {"fanson", "0"}, {"detune1", "0.5"}}));
}

TEST_F(PreferencesStore, FileIsWrittenAsKeyColonValueLinesInFirstSetOrder)
{
    PreferencesManagerImp store;
    store.setPreferenceFile(prefsFile);
    store.setValue("mastertune", 0.5);
    store.setValue("DeTune3", "0.75");
    store.setValue("fanson", true);
    store.setValue("detune3", "0.25");
    ASSERT_TRUE(store.ensureWrittenToFile());

    EXPECT_EQ(readBytes(prefsFile), "mastertune:0.5\nDeTune3:0.25\nfanson:1\n");
    // The sibling used for writing is gone.
    EXPECT_EQ(dataFolder(home).getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);

    PreferencesManagerImp reader;
    reader.setPreferenceFile(prefsFile);
    EXPECT_EQ(pairsOf(reader), pairsOf(store));
}

TEST_F(PreferencesStore, QuickChangesAreSavedTogetherOnceTheDelayHasPassed)
{
    PreferencesManagerImp store;
    store.setPreferenceFile(prefsFile);
    store.setValue("detune1", "0.1");
    store.setValue("detune2", "0.2");
    store.setValue("detune1", "0.3");

    // Nothing is written while changes keep coming.
    EXPECT_EQ(readBytes(prefsFile), "");
    EXPECT_TRUE(store.isTimerRunning());

    ASSERT_TRUE(pumpUntil([&] { return !store.isTimerRunning(); }));
    EXPECT_FALSE(store.needsWriting());
    EXPECT_EQ(readBytes(prefsFile), "detune1:0.3\ndetune2:0.2\n");
}

TEST_F(PreferencesStore, SettingTheValueAlreadyHeldSchedulesNoSave)
{
    writeBytes(prefsFile, "mastertune:0.5\nfanson:1\n");
    PreferencesManagerImp store;
    store.setPreferenceFile(prefsFile);

    store.setValue("MasterTune", 0.5);
    store.setValue("fanson", true);
    EXPECT_FALSE(store.isTimerRunning());
    EXPECT_FALSE(store.needsWriting());

    store.setValue("fanson", false);
    EXPECT_TRUE(store.isTimerRunning());
}

TEST_F(PreferencesStore, FailedSaveLogsTheMessageKeepsTheOldFileAndRetriesOnTheNextChange)
{
    CapturingLogger log;

    // The preferences "file" is a folder with something in it: the new file
    // cannot replace it.
    const auto blocked = dataFolder(home).getChildFile("blocked.prefs");
    writeBytes(blocked.getChildFile("keep"), "x");
    // A folder below a plain file: not even the sibling can be created.
    const auto plainFile = dataFolder(home).getChildFile("plain");
    writeBytes(plainFile, "x");
    const auto underPlainFile = plainFile.getChildFile("ORVANA2.prefs");

    for (const auto& target : {blocked, underPlainFile}) {
        SCOPED_TRACE(target.getFullPathName().toStdString());
        log.messages.clear();
        PreferencesManagerImp store;
        store.setPreferenceFile(target);  // must neither hang nor throw
        store.setValue("fanson", false);
        ASSERT_TRUE(pumpUntil([&] { return !store.isTimerRunning(); }));

        EXPECT_EQ(log.messages, juce::StringArray("Cannot save preferences file"));
        EXPECT_FALSE(store.needsWriting());
        EXPECT_TRUE(blocked.getChildFile("keep").existsAsFile());

        store.setValue("fanson", true);
        EXPECT_TRUE(store.isTimerRunning());
        ASSERT_TRUE(pumpUntil([&] { return !store.isTimerRunning(); }));
        EXPECT_EQ(log.messages.size(), 2);
    }
    // No half-written siblings left behind.
    EXPECT_EQ(dataFolder(home).getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2);
}

TEST_F(PreferencesStore, DestroyingTheStoreSavesAPendingChangeAndLogsAFailure)
{
    {
        PreferencesManagerImp store;
        store.setPreferenceFile(prefsFile);
        store.setValue("popupclic", "1");
    }
    EXPECT_EQ(readBytes(prefsFile), "popupclic:1\n");

    CapturingLogger log;
    const auto blocked = dataFolder(home).getChildFile("blocked.prefs");
    writeBytes(blocked.getChildFile("keep"), "x");
    {
        PreferencesManagerImp store;
        store.setPreferenceFile(blocked);
        store.setValue("popupclic", "1");
    }
    EXPECT_EQ(log.messages, juce::StringArray("Cannot save preferences file"));
}

TEST(PreferencesStoreWithoutFramework, ChangesAreWrittenAtOnceWhenNoMessageLoopRuns)
{
    ASSERT_FALSE(juceIsRunning());
    TempHome home;
    const auto file = juce::File(home.dataFolder()).getChildFile("ORVANA2.prefs");
    PreferencesManagerImp store;
    store.setPreferenceFile(file);
    store.setValue("detune8", "0.125");
    EXPECT_FALSE(store.isTimerRunning());
    EXPECT_EQ(readBytes(file), "detune8:0.125\n");
}
