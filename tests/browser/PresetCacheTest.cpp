/*
 * Checks the preset cache from a single text line up to a full build. Entries are formatted and
 * parsed as comma-separated lines, written to and read from a file in a temporary data folder, and
 * fed with missing, refused and randomly damaged files. The build tests load presets through a
 * recording sound map and check the feature vectors, the busy counter and the sound left behind. A
 * build comes before an update, because positions are given to the entries that the build made.
 * The last test covers the conversion of name bytes to text.
 */
#include "core/BusyCounterScope.h"
#include "browser/CPresetCache.h"
#include "browser/NameText.h"
#include "support/FileIODoubles.h"
#include "support/RecordingSoundMap.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>

namespace fs = std::filesystem;
using orvana::test::RecordingSoundMap;
using orvana::test::ScopedFileIODouble;
using orvana::test::TempHome;

namespace {

// Names longer than the fields are cut by snprintf, which also ends them with a zero byte. The
// flags keep the entry's own defaults.
CPresetCacheEntry entryOf(int id, int category, float x, float y, const char* name, const char* author)
{
    CPresetCacheEntry entry;
    entry.id = id;
    entry.category = category;
    entry.x = x;
    entry.y = y;
    std::snprintf(entry.name, sizeof(entry.name), "%s", name);
    std::snprintf(entry.author, sizeof(entry.author), "%s", author);
    return entry;
}

// Positions are compared exactly. This works for values that survive the seven digits a line
// holds, such as 77.5, but would fail for one that gets rounded on the way out.
bool sameEntry(const CPresetCacheEntry& a, const CPresetCacheEntry& b)
{
    return a.id == b.id && a.category == b.category && a.x == b.x && a.y == b.y && a.flagA == b.flagA &&
           a.flagB == b.flagB && std::strcmp(a.name, b.name) == 0 && std::strcmp(a.author, b.author) == 0;
}

// Reads the bytes as they are, without changing line ends. A file that cannot be opened gives an
// empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A global, because the sleep hook is a plain function pointer and cannot carry a counter of its
// own.
int sleeps = 0;
void countSleep(int)
{
    ++sleeps;
}

// Counts the busy counter's first-holder waits instead of sleeping.
struct CountedSleeps {
    // Starts from zero, so a test sees just its own waits. The destructor takes the hook out
    // again, also when a failed assertion leaves the test early.
    CountedSleeps()
    {
        sleeps = 0;
        BusyCounterScope::setSleep(&countSleep);
    }
    ~CountedSleeps() { BusyCounterScope::setSleep(nullptr); }
};

class CacheFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home.dataFolder() + "/save");
        path = home.dataFolder() + "/save/presetCache.dat";
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next load. Binary mode keeps the \r\n ends that some tests write.
    void writeText(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Starts from an empty cache each time. What comes back was therefore read from the file and
    // is not left over from the cache that wrote it.
    CPresetCache loaded()
    {
        CPresetCache cache;
        cache.loadCache("save/presetCache.dat", support.getPluginSpecific());
        return cache;
    }

    TempHome home;
    RecordingSoundMap support;
    fs::path path;
};

}  // namespace

TEST(PresetCacheLine, AnEntryWritesOneCommaSeparatedLineWhateverTheLocale)
{
    const CPresetCacheEntry entry = entryOf(1001001, 3, 512.0f, 0.0f, "Brass 1", "Factory");
    const std::string expected = "1001001,3,5.120000e+02,0.000000e+00,0,0,Brass 1,Factory\n";
    EXPECT_EQ(CPresetCache::formatLine(entry), expected);

    // Copied into a string, since the next setlocale call may overwrite the text the pointer
    // refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "scripts/install-deps.sh provides the locale";
    EXPECT_EQ(CPresetCache::formatLine(entry), expected);
    CPresetCacheEntry back;
    // The line break is cut off first, because parseLine takes the line without its end.
    ASSERT_TRUE(CPresetCache::parseLine(expected.substr(0, expected.size() - 1), back));
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_TRUE(sameEntry(back, entry));

    // Empty names still get their commas, so the line ends in two of them and keeps all eight
    // fields.
    CPresetCacheEntry flagged = entryOf(3006008, 11, 1023.0f, 0.25f, "", "");
    flagged.flagA = 1;
    EXPECT_EQ(CPresetCache::formatLine(flagged), "3006008,11,1.023000e+03,2.500000e-01,1,0,,\n");
}

TEST(PresetCacheLine, LinesAreReadOnlyWhenTheyHoldSixNumbersASaneCategoryAndAPlace)
{
    struct Case {
        const char* line;
        bool read;
        CPresetCacheEntry expected;
    };
    // The first comma after the six numbers parts name and author, and later commas belong to the
    // author. Finite places are pulled into 0 to 1023, so -40 becomes 0 and 5000 becomes 1023,
    // while nan, inf and 1e99 reject the line. Names are cut to 23 bytes. Categories run from 0 to
    // 11, and numbers must fill their field: a leading space, a hex prefix or an id too large for
    // an int is refused.
    const Case cases[] = {
        {"1001001,3,5.120000e+02,0.000000e+00,0,0,Brass 1,Factory", true,
         entryOf(1001001, 3, 512, 0, "Brass 1", "Factory")},
        {"7,1,1,2,0,0,a,b,F", true, entryOf(7, 1, 1, 2, "a", "b,F")},
        {"7,1,1,2,0,0,,", true, entryOf(7, 1, 1, 2, "", "")},
        {"7,1,1,2,0,0,alone", true, entryOf(7, 1, 1, 2, "alone", "")},
        {"7,1,+3.5,2e1,0,0,x,y", true, entryOf(7, 1, 3.5f, 20, "x", "y")},
        {"7,1,-40,5000,0,0,x,y", true, entryOf(7, 1, 0, 1023, "x", "y")},
        {"7,1,1,2,0,0,abcdefghijklmnopqrstuvwxyz,ABCDEFGHIJKLMNOPQRSTUVWXYZ", true,
         entryOf(7, 1, 1, 2, "abcdefghijklmnopqrstuvw", "ABCDEFGHIJKLMNOPQRSTUVW")},
        {"7,1,1,2,0,0", false, {}},
        {"7,1,1,2,0", false, {}},
        {"7,1,1,2,0,0x,a,b", false, {}},
        {"7,12,1,2,0,0,a,b", false, {}},
        {"7,-1,1,2,0,0,a,b", false, {}},
        {"7,1,nan,2,0,0,a,b", false, {}},
        {"7,1,1,inf,0,0,a,b", false, {}},
        {"7,1,1,1e99,0,0,a,b", false, {}},
        {"7,1,1,2,0,0x1,a,b", false, {}},
        {"99999999999,1,1,2,0,0,a,b", false, {}},
        {" 7,1,1,2,0,0,a,b", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CPresetCacheEntry entry;
        ASSERT_EQ(CPresetCache::parseLine(c.line, entry), c.read);
        if (c.read) {
            EXPECT_TRUE(sameEntry(entry, c.expected)) << entry.name << "|" << entry.author << "|" << entry.x;
        }
    }
    CPresetCacheEntry entry;
    // A flag other than zero is read as 1, whatever its size or sign.
    ASSERT_TRUE(CPresetCache::parseLine("7,1,1,2,3,-1,a,b", entry));
    EXPECT_EQ(entry.flagA, 1);
    EXPECT_EQ(entry.flagB, 1);
}

TEST_F(CacheFile, EntriesGoOutAndComeBackAndBadLinesLeaveTheirNeighbours)
{
    CPresetCache cache;
    // The last name holds a byte that is not valid UTF-8 by itself. It must come back unchanged,
    // so the file carries raw bytes and no conversion.
    cache.entries() = {entryOf(1001001, 3, 512, 0, "Brass 1", "Factory"), entryOf(1001002, 0, 1, 2, "", ""),
                       entryOf(2001001, 11, 1023, 77.5f, "Caf\xe9", "User")};
    ASSERT_TRUE(cache.saveCache("save/presetCache.dat", support.getPluginSpecific()));
    const CPresetCache back = loaded();
    ASSERT_EQ(back.entries().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(sameEntry(back.entries()[i], cache.entries()[i])) << i;

    // Of these lines the second has too few numbers, the next has category 12, one has nan and one
    // is blank. The three good ones remain, including one that ends in \r\n, whose author is "c"
    // without the \r, and the last, which has no line end at all.
    writeText("1,1,1,1,0,0,first,a\n1,2,3,4,5\n2,12,1,1,0,0,x,y\r\n3,2,2,2,0,0,third,c\r\n4,1,nan,1,0,0,x,y\n\n5,4,4,4,"
              "0,0,last,z");
    const CPresetCache mixed = loaded();
    ASSERT_EQ(mixed.entries().size(), 3u);
    EXPECT_STREQ(mixed.entries()[0].name, "first");
    EXPECT_STREQ(mixed.entries()[1].author, "c");
    EXPECT_STREQ(mixed.entries()[2].name, "last");
}

TEST_F(CacheFile, AMissingFileKeepsTheEntriesAndAFailedWriteKeepsTheOldFile)
{
    CPresetCache cache;
    cache.entries() = {entryOf(5, 1, 1, 1, "kept", "")};
    cache.loadCache("save/none.dat", support.getPluginSpecific());
    ASSERT_EQ(cache.entries().size(), 1u);
    EXPECT_STREQ(cache.entries()[0].name, "kept");

    writeText("the old cache\n");
    // The save has to be long enough to get as far as a 2000th write, so that it fails in the
    // middle and not at the start.
    for (int i = 0; i < 5000; ++i)
        cache.entries().push_back(entryOf(1001001 + i, i % 12, 3, 4, "a rather long name here", "and an author"));
    for (const char* operation : {"Open", "Write"}) {
        SCOPED_TRACE(operation);
        ScopedFileIODouble files;
        files.script.failNth(operation, operation == std::string("Open") ? 1 : 2000, CCPFileIO::kWriteRefused);
        EXPECT_FALSE(cache.saveCache("save/presetCache.dat", support.getPluginSpecific()));
        // The old text is still whole even after a failure partway, so the new contents must not
        // go straight into the existing file.
        EXPECT_EQ(readFile(path), "the old cache\n");
    }
    // One file in the folder means that neither failed save left a partial file beside the cache.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CacheFile, MutatedFilesLoadWithoutAFault)
{
    CPresetCache cache;
    for (int i = 0; i < 40; ++i)
        cache.entries().push_back(
            entryOf(1001001 + i, i % 12, i * 25.5f, 1000 - i * 3.25f, "Name, with comma", "Author"));
    ASSERT_TRUE(cache.saveCache("save/presetCache.dat", support.getPluginSpecific()));
    const std::string original = readFile(path);
    // A fixed seed gives the same numbers on each run, so a failing round can be repeated.
    std::mt19937 random(41);
    // Separators, line ends, number characters, a zero byte and a byte that is not ASCII. The
    // array is built from a list, so sizeof counts just these eleven and no terminator.
    const char interesting[] = {',', '\n', '\r', '\0', '-', '+', 'e', '.', '9', '\xff', ' '};
    for (int round = 0; round < 300; ++round) {
        std::string text = original;
        const int mutations = 1 + static_cast<int>(random() % 20);
        for (int m = 0; m < mutations; ++m) {
            const size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text[at] = interesting[random() % sizeof(interesting)];
                break;
            case 1:
                text.erase(at, random() % 30);
                break;
            case 2:
                text.insert(at, std::string(random() % 3000, interesting[random() % sizeof(interesting)]));
                break;
            default:
                text[at] = static_cast<char>(random());
                break;
            }
            // An erase can take everything, and the next position is drawn modulo the size. One
            // character keeps that from dividing by zero.
            if (text.empty())
                text = ",";
        }
        writeText(text);
        const CPresetCache back = loaded();
        // Damage may lose entries or change their values, so neither is compared. What must hold
        // for each entry that is read: a category from 0 to 11, a place from 0 to 1023, and names
        // that end within their 24 bytes.
        for (const CPresetCacheEntry& e : back.entries()) {
            ASSERT_TRUE(e.category >= 0 && e.category < 12);
            ASSERT_TRUE(e.x >= 0 && e.x <= 1023 && e.y >= 0 && e.y <= 1023);
            ASSERT_LT(std::strlen(e.name), 24u);
            ASSERT_LT(std::strlen(e.author), 24u);
        }
    }
}

TEST(PresetCache, LookupAnswersTheFirstEntryOfAnIdOrNone)
{
    CPresetCache cache;
    cache.entries() = {entryOf(4, 1, 0, 0, "first", ""), entryOf(9, 1, 0, 0, "", ""),
                       entryOf(4, 2, 0, 0, "second", "")};
    ASSERT_NE(cache.lookupEntry(4), nullptr);
    EXPECT_STREQ(cache.lookupEntry(4)->name, "first");
    // The answer points into the vector itself and is not a copy, so it holds only until the
    // entries are moved or cleared.
    EXPECT_EQ(cache.lookupEntry(9), &cache.entries()[1]);
    EXPECT_EQ(cache.lookupEntry(5), nullptr);
}

TEST(PresetCache, AnEntryTakesTheNamesOfTheContractCutTo23Bytes)
{
    RecordingSoundMap support;
    // The preset has category 4 but makeEntry is given 9, which shows that the entry takes its
    // category from the argument.
    const int id = support.addPreset("A name of more than twenty-three", "Author with a long long name", 4).id;
    const CPresetCacheEntry entry = CPresetCache::makeEntry(&support, id, 9);
    EXPECT_EQ(entry.id, id);
    EXPECT_EQ(entry.category, 9);
    EXPECT_STREQ(entry.name, "A name of more than twe");
    EXPECT_STREQ(entry.author, "Author with a long long");
    EXPECT_EQ(entry.x, 0.0f);
    EXPECT_EQ(entry.flagA, 0);
}

TEST(PresetCache, TheCategoryPartsAndTheRandomFill)
{
    std::vector<float> vector = {5.0f};
    CPresetCache::buildInstContrib(3, 2.5f, vector);
    // Twelve numbers are appended behind what the vector already holds. Category 3 is the fourth
    // of them, so 2.5 lands at index 1 + 3 = 4.
    EXPECT_EQ(vector, (std::vector<float>{5, 0, 0, 0, 2.5f, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CPresetCache::buildInstHeader(),
              "\"InstDim00\", \"InstDim01\", \"InstDim02\", \"InstDim03\", \"InstDim04\", \"InstDim05\", "
              "\"InstDim06\", \"InstDim07\", \"InstDim08\", \"InstDim09\", \"InstDim10\", \"InstDim11\"");
    CPresetCache cache;
    cache.entries().push_back({});
    cache.testRandomFill();
    // One entry was there before the fill and 100 are there after it, so the fill replaces the
    // entries and does not add to them.
    ASSERT_EQ(cache.entries().size(), 100u);
    for (const auto& e : cache.entries())
        EXPECT_TRUE(e.x >= 0 && e.x < 1023 && e.category >= 0 && e.category < 11 && e.id == 0);
}

TEST(PresetCacheBuild, EveryPresetIsLoadedUnderTheCounterAndMeasured)
{
    CountedSleeps counted;
    RecordingSoundMap support;
    support.addPreset("One", "Factory", 2, 0.01f);
    support.addPreset("Two", "Factory", 11, 0.02f);
    support.addPreset("Three", "User", 0, 0.03f);
    support.weights[4] = 3.0f;
    // The musician's sound before the build: the second preset selected, edited.
    support.selectedId = support.presets[1].id;
    support.live = support.presets[1].programme;
    *support.live.floatWord(3) = 0.625f;
    std::strcpy(support.live.pathName, "Factory/Edited/Two");
    const ParamProgramme before = support.live;

    CPresetCache cache;
    cache.entries().push_back({});
    FeatureVectors features;
    ASSERT_TRUE(cache.buildCache(&support, features));

    // The walk, then the selected preset loaded again.
    EXPECT_EQ(support.loadedIds, (std::vector<int>{1001001, 1001002, 1001003, 1001002}));
    EXPECT_EQ(support.busyAtLoad, (std::vector<int>{2, 2, 2, 2})) << "held by the build, raised again by the load";
    // After that load the sound before the build is put back whole, still under the counter.
    EXPECT_EQ(support.busyAtSetChunk, (std::vector<int>{1}));
    EXPECT_EQ(std::memcmp(&support.live, &before, sizeof(ParamProgramme)), 0)
        << "after the walk the live programme is the one the musician had, edits included";
    EXPECT_EQ(support.getProcessLock()->load(), 0);
    // Four loads raise the counter again while the build holds it, yet there is a single wait,
    // made when the count first leaves zero.
    EXPECT_EQ(sleeps, 1);
    ASSERT_EQ(features.size(), 3u);
    ASSERT_EQ(cache.entries().size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const auto& preset = support.presets[k];
        const auto& v = features[k];
        // Twelve category numbers come first, then thirteen from the parameters. For the second
        // preset, category 11, index 11 holds 7 and the other eleven are 0.
        ASSERT_EQ(v.size(), 12u + 13u);
        for (int c = 0; c < 12; ++c)
            EXPECT_EQ(v[c], c == preset.category ? 7.0f : 0.0f);
        // Parameter part: value x its weight x the parameters' weight 7.
        EXPECT_FLOAT_EQ(v[12], *preset.programme.floatWord(0) * 7.0f);
        // The weight of 3 set above makes the factor for this parameter 3 x 7 = 21. The next check
        // takes component 10 from word 20, so components and programme words do not match one to
        // one.
        EXPECT_FLOAT_EQ(v[12 + 4], *preset.programme.floatWord(4) * 3.0f * 7.0f);
        EXPECT_FLOAT_EQ(v[12 + 10], *preset.programme.floatWord(20) * 7.0f);
        EXPECT_EQ(cache.entries()[k].id, preset.id);
        EXPECT_EQ(cache.entries()[k].category, preset.category);
        EXPECT_EQ(cache.entries()[k].name, preset.name);
    }
}

TEST(PresetCacheBuild, TheWeightsScaleTheirParts)
{
    CountedSleeps counted;
    RecordingSoundMap support;
    support.addPreset("One", "Factory", 5, 0.5f);
    const float saved[4] = {CPresetCache::sWeights[0], CPresetCache::sWeights[1], CPresetCache::sWeights[2],
                            CPresetCache::sWeights[3]};
    CPresetCache::sWeights[0] = 2.0f;
    CPresetCache::sWeights[2] = 0.5f;
    CPresetCache cache;
    FeatureVectors features;
    cache.buildCache(&support, features);
    // Put back before the first assertion, because a failed ASSERT would return and leave the
    // changed weights to later tests.
    std::copy(std::begin(saved), std::end(saved), CPresetCache::sWeights);
    ASSERT_EQ(features.size(), 1u);
    // Weight 0 scales the category part, whose 7 becomes 14 when the weight is 2. Weight 2 scales
    // the parameters, which start at index 12, so index 13 is the second of them.
    EXPECT_EQ(features[0][5], 14.0f);
    EXPECT_FLOAT_EQ(features[0][13], 1.0f * 0.5f);
}

TEST(PresetCacheBuild, ANestedBuildDoesNotWaitAndEveryWayOutLowersTheCounter)
{
    CountedSleeps counted;
    RecordingSoundMap support;
    support.addPreset("One", "Factory", 2);
    support.addPreset("Two", "Factory", 3);
    CPresetCache cache;
    FeatureVectors features;

    // As if someone else already held the counter. The build is then not the first holder and
    // skips the wait, and afterwards it must leave the count at 1, not 0.
    support.getProcessLock()->store(1);
    cache.buildCache(&support, features);
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(support.getProcessLock()->load(), 1);
    support.getProcessLock()->store(0);

    // Out of memory in the middle of a load.
    support.onLoad = [](int id) {
        if (id == 1001002)
            throw std::bad_alloc();
    };
    EXPECT_THROW(cache.buildCache(&support, features), std::bad_alloc);
    // The exception passes through both the load and the build, and each has to give back its own
    // raise of the counter on the way.
    EXPECT_EQ(support.getProcessLock()->load(), 0);
    support.onLoad = nullptr;

    // A cancel after the first preset.
    features.clear();
    support.loadedIds.clear();
    int asked = 0;
    // The first question is answered no and the second yes, so one preset is loaded and measured
    // before the build stops. It reports false but keeps that one entry and its vector.
    EXPECT_FALSE(cache.buildCache(&support, features, [&] { return ++asked > 1; }));
    EXPECT_EQ(support.loadedIds, std::vector<int>{1001001});
    EXPECT_EQ(cache.entries().size(), 1u);
    EXPECT_EQ(features.size(), 1u);
    EXPECT_EQ(support.getProcessLock()->load(), 0);
}

TEST_F(CacheFile, PositionsGoToTheEntriesTheyReachAndTheFileIsWrittenAnyway)
{
    CountedSleeps counted;
    for (const char* name : {"a", "b", "c"})
        support.addPreset(name, "F", 1);
    CPresetCache cache;
    FeatureVectors features;
    cache.buildCache(&support, features);
    // Two positions for three entries: the third keeps its 0, 0 from the build, and the update
    // still succeeds and writes all three lines.
    ASSERT_TRUE(cache.updateCache(&support, {{10.0f, 20.0f}, {30.0f, 40.0f}}));
    EXPECT_EQ(cache.entries()[1].x, 30.0f);
    EXPECT_EQ(cache.entries()[1].y, 40.0f);
    EXPECT_EQ(cache.entries()[2].x, 0.0f);
    EXPECT_EQ(readFile(path), "1001001,1,1.000000e+01,2.000000e+01,0,0,a,F\n"
                              "1001002,1,3.000000e+01,4.000000e+01,0,0,b,F\n"
                              "1001003,1,0.000000e+00,0.000000e+00,0,0,c,F\n");
}

TEST(NameText, NamesAreUtf8WhenTheyCanBeAndLatin1Otherwise)
{
    EXPECT_EQ(nameToString("Plain"), juce::String("Plain"));
    EXPECT_EQ(nameToString("Caf\xc3\xa9"), juce::String(juce::CharPointer_UTF8("Caf\xc3\xa9")));
    // A lone e9 byte is not valid UTF-8, so the bytes are read as Latin-1, where it is the same
    // letter as c3 a9 in UTF-8.
    EXPECT_EQ(nameToString("Caf\xe9"), juce::String(juce::CharPointer_UTF8("Caf\xc3\xa9")));
    EXPECT_EQ(nameToString(std::string("\xff\xfe")), juce::String(juce::CharPointer_UTF8("\xc3\xbf\xc3\xbe")));
    EXPECT_EQ(nameToString(static_cast<const char*>(nullptr)), juce::String());
    // The length of 5 is needed to get the zero byte into the string at all. The conversion then
    // stops there, so "cd" is lost.
    EXPECT_EQ(nameToString(std::string("ab\0cd", 5)), juce::String("ab"));
}
