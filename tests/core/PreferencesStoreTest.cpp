/*
 * Drives the preferences store against real files in a temporary home: how lines become key and
 * value pairs, when changes are saved, and what happens when the file cannot be read or written. A
 * store takes a file through setPreferenceFile, which reads it at once; setValue then changes
 * memory and starts a timer that saves later. Tests therefore pump the message loop to get a
 * delayed save, call ensureWrittenToFile for an immediate one, or let the store go out of scope.
 * The last test covers the case without a message loop, where setValue writes directly.
 */
#include "browser/CMapLookAndFeel.h"
#include "platform/JuceGlue.h"
#include "core/PreferencesManager.h"
#include "support/OddFiles.h"
#include "support/TempHome.h"
#include "support/Watchdog.h"
#include "PreferencesTestTools.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// Keys and values come as two parallel arrays, joined here by index, so a comparison with the
// result also checks the order.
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
    void SetUp() override { juceInit(&createOrvanaLookAndFeel); }
    // Stores are locals of the test bodies, so they are destroyed before this ends the framework.
    void TearDown() override { juceTerminate(); }
    // Must be declared before prefsFile, whose initialiser uses it.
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
        // Reading alone must not mark the store as changed, or starting up would rewrite the file.
        EXPECT_FALSE(store.needsWriting());
    }

    writeBytes(prefsFile, "DeTune3:0.75\n");
    PreferencesManagerImp store;
    store.setPreferenceFile(prefsFile);
    // The lookup ignores case. A failed lookup would return 0.5, so 0.75 can come only from the
    // file.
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
    // mastertune takes the file's value but keeps its first spelling and place, fanson is absent
    // from the file and survives, and detune1 is added at the end.
    EXPECT_EQ(pairsOf(store), (Pairs{{"mastertune", "0.75"}, {"fanson", "0"}, {"detune1", "0.5"}}));
}

TEST_F(PreferencesStore, FileIsWrittenAsKeyColonValueLinesInFirstSetOrder)
{
    PreferencesManagerImp store;
    store.setPreferenceFile(prefsFile);
    store.setValue("mastertune", 0.5);
    store.setValue("DeTune3", "0.75");
    store.setValue("fanson", true);
    // Matches DeTune3 despite the case, so the value changes in the second line and no fourth key
    // appears.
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

    // The save runs in the timer's callback, which needs the message loop; once the timer has
    // stopped, the save has been tried.
    ASSERT_TRUE(pumpUntil([&] { return !store.isTimerRunning(); }));
    EXPECT_FALSE(store.needsWriting());
    EXPECT_EQ(readBytes(prefsFile), "detune1:0.3\ndetune2:0.2\n");
}

TEST_F(PreferencesStore, SettingTheValueAlreadyHeldSchedulesNoSave)
{
    writeBytes(prefsFile, "mastertune:0.5\nfanson:1\n");
    PreferencesManagerImp store;
    store.setPreferenceFile(prefsFile);

    // Values are held as text, so 0.5 and true have to turn into the same 0.5 and 1 that the file
    // holds to count as unchanged.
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
        // The store of the previous round is already gone here, so anything it logged on
        // destruction is cleared too.
        log.messages.clear();
        PreferencesManagerImp store;
        store.setPreferenceFile(target);  // must neither hang nor throw
        store.setValue("fanson", false);
        ASSERT_TRUE(pumpUntil([&] { return !store.isTimerRunning(); }));

        EXPECT_EQ(log.messages, juce::StringArray("Cannot save preferences file"));
        // A failed save also drops the pending state, so the store does not try again by itself;
        // the next setValue starts the timer anew.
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
        // The message loop is not pumped inside this scope, so the timer cannot fire and the write
        // has to come from the destructor.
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

// Lines that are not UTF-8 text are skipped, the rest read and written back.
// JUCE's strings copied such bytes past their end at the next save.
TEST_F(PreferencesStore, LinesThatAreNotTextAreSkippedAndTheRestIsKept)
{
    struct Case {
        const char* name;
        std::string file;
        Pairs expected;
    };
    // The literals are split before a c because a hex escape takes in all hex digits that follow.
    // C1 81 is an overlong form and ED A0 80 a surrogate, both invalid UTF-8 although their bytes
    // have the usual lead and continuation pattern.
    const Case cases[] = {
        {"the file that overflowed at every close",
         "\xc5:\x95\x80\xc2\x04\xf0\xa2"
         "c\xb1k\x98\xd6\x9a",
         {}},
        {"damaged lines among good ones",
         "detune1:0.25\n\xc5:\x95\x80\nmaster\xf0\xa2"
         "c:1\r\nfanson:0\n\xc1\x81:overlong\nk:\xed\xa0\x80\n",
         {{"detune1", "0.25"}, {"fanson", "0"}}},
        {"a NUL byte", std::string("a:1\nb\0:2\nc:3\n", 14), {{"a", "1"}, {"c", "3"}}},
        {"text beyond ASCII", "name:\xc3\xa9t\xc3\xa9\n", {{"name", "\xc3\xa9t\xc3\xa9"}}},
    };
    prefsFile.getParentDirectory().createDirectory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written with an explicit size, since writeBytes measures with strlen and would stop at
        // the NUL.
        prefsFile.replaceWithData(c.file.data(), c.file.size());
        {
            PreferencesManagerImp store;
            store.setPreferenceFile(prefsFile);
            EXPECT_EQ(pairsOf(store), c.expected);
            // A new key makes the store write the whole file again, which is what removes the
            // skipped lines from it.
            store.setValue("popupover", "1");
            ASSERT_TRUE(pumpUntil([&] { return !store.needsWriting(); }));
        }
        std::string expected;
        for (const auto& [key, value] : c.expected)
            expected += key + ":" + value + "\n";
        EXPECT_EQ(readBytes(prefsFile).toStdString(), expected + "popupover:1\n");
    }
}

// Reading looks each key up once and writing streams the pairs: a file of
// 40,000 keys takes one pass each way (it took minutes when every line
// searched every key). The watchdog only catches a read that never ends.
TEST_F(PreferencesStore, ALargeFileIsReadAndWrittenBackWholeAndOneBeyondTheLimitIsNotRead)
{
    std::string file;
    for (int i = 0; i < 40000; ++i)
        file += "key" + std::to_string(i) + ":" + std::to_string(i * 7) + "\n";
    // Matches key7 from near the start, so the count stays 40000 and the new value goes to the old
    // place.
    file += "KEY7:changed\n";
    ASSERT_LT(static_cast<juce::int64>(file.size()), PreferencesManagerImp::kMaxFileBytes);
    prefsFile.getParentDirectory().createDirectory();
    prefsFile.replaceWithData(file.data(), file.size());
    {
        const orvana::test::Watchdog watchdog("reading and writing 40,000 keys", std::chrono::seconds(60));
        PreferencesManagerImp store;
        store.setPreferenceFile(prefsFile);
        const auto& keys = store.getAllProperties().getAllKeys();
        ASSERT_EQ(keys.size(), 40000);
        EXPECT_EQ(keys[0], "key0");
        EXPECT_EQ(keys[39999], "key39999");
        EXPECT_EQ(store.getValue("key7"), "changed") << "a later line in another case replaces the value";
        EXPECT_EQ(store.getValue("key39999"), "279993");
        store.setValue("key0", "first");
        ASSERT_TRUE(store.ensureWrittenToFile());
    }
    std::string expected = file.substr(0, file.size() - std::string("KEY7:changed\n").size());
    expected.replace(0, std::string("key0:0").size(), "key0:first");
    // The old value is 7 * 7 = 49. The two replacements mirror key0 being set to first and KEY7
    // overriding key7.
    expected.replace(expected.find("key7:49\n"), std::string("key7:49").size(), "key7:changed");
    EXPECT_EQ(readBytes(prefsFile).toStdString(), expected);

    std::string tooLarge = "fanson:0\n";
    // One byte over the limit, but starting with a valid line: had that line been read, fanson
    // would be 0 rather than 1.
    tooLarge.resize(static_cast<std::size_t>(PreferencesManagerImp::kMaxFileBytes) + 1, 'x');
    prefsFile.replaceWithData(tooLarge.data(), tooLarge.size());
    PreferencesManagerImp store;
    store.setValue("fanson", "1");
    store.setPreferenceFile(prefsFile);
    EXPECT_EQ(pairsOf(store), (Pairs{{"fanson", "1"}})) << "an unreadable file leaves the values as they are";
}

// A FIFO, a device, a folder or a link where the file should be is neither
// read (a FIFO would block the instance's start for good), nor created
// through, nor replaced: the values stay, a save fails with its log line.
TEST_F(PreferencesStore, WhatIsNoRegularFileIsLeftAloneAtOnceAndASaveFailsWithTheLogLine)
{
    CapturingLogger log;
    for (const auto& odd : orvana::test::kOddFiles) {
        SCOPED_TRACE(odd.name);
        const std::string path = prefsFile.getFullPathName().toStdString();
        ASSERT_TRUE(orvana::test::makeOdd(path, odd.kind));
        const auto before = orvana::test::recordFolder(home.dataFolder());
        log.messages.clear();
        {
            const orvana::test::Watchdog watchdog(std::string("preferences as ") + odd.name, std::chrono::seconds(1));
            PreferencesManagerImp store;
            // Set before the file is assigned, so there is a value that a refused read could lose.
            store.setValue("mastertune", "0.25");
            store.setPreferenceFile(prefsFile);
            EXPECT_EQ(pairsOf(store), (Pairs{{"mastertune", "0.25"}}));
            store.setValue("mastertune", "0.75");
            ASSERT_TRUE(pumpUntil([&] { return !store.needsWriting(); }));
        }
        // Exactly one line: the refused read logs nothing, and the failed save is not repeated
        // when the store is destroyed.
        EXPECT_EQ(log.messages, juce::StringArray("Cannot save preferences file"));
        EXPECT_EQ(orvana::test::differences(before, orvana::test::recordFolder(home.dataFolder())), "");
        std::error_code ec;
        // Clears the path for the next kind. On a link it removes the link and not its target, and
        // the error code keeps it from throwing.
        std::filesystem::remove_all(path, ec);
    }
}

TEST(PreferencesStoreWithoutFramework, ChangesAreWrittenAtOnceWhenNoMessageLoopRuns)
{
    // A plain TEST without the fixture's juceInit; a running framework left by an earlier test
    // would hide the direct write.
    ASSERT_FALSE(juceIsRunning());
    TempHome home;
    const auto file = juce::File(home.dataFolder()).getChildFile("ORVANA2.prefs");
    PreferencesManagerImp store;
    store.setPreferenceFile(file);
    store.setValue("detune8", "0.125");
    EXPECT_FALSE(store.isTimerRunning());
    EXPECT_EQ(readBytes(file), "detune8:0.125\n");
}
