// A configuration: its file, its learn queue and its lock.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>

#include "ControlMapTestTools.h"
#include "controlmap/ControlMap.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace orvana::test;

// The example configuration: id 3, cc 7 drives 12 (0..1) and 40 (0.2..0.8).
ControlMap makeLive()
{
    ControlMap live(3, "Live");
    // Neither range is set for parameter 12, so it keeps the 0..1 that a new entry starts with.
    live.addEntry(Type::cc, 7, 12);
    live.addEntry(Type::cc, 7, 40);
    live.setMin(Type::cc, 7, 40, 0.2f);
    live.setMax(Type::cc, 7, 40, 0.8f);
    return live;
}

// A flat copy of an entry and its key, so that whole tables can be compared in one assertion.
// Floats are compared exactly, because a file must give back the same bits and not just a close
// value.
struct Mapping {
    Type type;
    int id;
    int parameter;
    float min, max;
    bool operator==(const Mapping& o) const
    {
        return type == o.type && id == o.id && parameter == o.parameter && min == o.min && max == o.max;
    }
};

// GoogleTest uses this to show the values of a mapping that does not match.
std::ostream& operator<<(std::ostream& os, const Mapping& m)
{
    return os << "{" << static_cast<int>(m.type) << "," << m.id << "," << m.parameter << "," << m.min << "," << m.max
              << "}";
}

// Entries come out in the table's order: by type (none, cc, nrpn), then by id, and in the order
// added under one key. Expected lists have to be written in that order.
std::vector<Mapping> mappingsOf(const ControlMap& map)
{
    std::vector<Mapping> out;
    for (const auto& [key, entry] : map.getTable().getEntries())
        out.push_back({key.first, key.second, entry.getParameter(), entry.getMin(), entry.getMax()});
    return out;
}

std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ConfigurationFile : public ::testing::Test {
protected:
    TempHome home;
    fs::path folder = fs::path(home.path());
    juce::File file(const char* name) const { return juce::File((folder / name).string()); }
};

TEST_F(ConfigurationFile, TheExampleIsWrittenElementByElementAsTheFixtureHoldsIt)
{
    makeLive().save(file("Live.xml"));

    const auto root = juce::XmlDocument::parse(file("Live.xml"));
    ASSERT_NE(root, nullptr);
    // Attributes are collected as a list and not as a map, so their order in the file is checked
    // too.
    auto attributes = [](const juce::XmlElement& e) {
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            out.emplace_back(e.getAttributeName(i).toStdString(), e.getAttributeValue(i).toStdString());
        return out;
    };
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(root->getTagName(), "map");
    EXPECT_EQ(attributes(*root), (Attributes{{"name", "Live"}, {"id", "3"}}));
    // The count is asserted before the child is dereferenced, since getChildElement returns null
    // for an index that does not exist.
    ASSERT_EQ(root->getNumChildElements(), 1);
    const juce::XmlElement& inner = *root->getChildElement(0);
    EXPECT_EQ(inner.getTagName(), "map");
    EXPECT_EQ(attributes(inner), (Attributes{{"name", "map"}}));
    ASSERT_EQ(inner.getNumChildElements(), 1);
    const juce::XmlElement& control = *inner.getChildElement(0);
    EXPECT_EQ(control.getTagName(), "control");
    EXPECT_EQ(attributes(control), (Attributes{{"type", "cc"}, {"id", "7"}}));
    // Both entries share a type and an id, so they are grouped in one control element instead of
    // repeating it.
    ASSERT_EQ(control.getNumChildElements(), 2);
    EXPECT_EQ(control.getChildElement(0)->getTagName(), "entry");
    EXPECT_EQ(attributes(*control.getChildElement(0)), (Attributes{{"param", "12"}, {"min", "0"}, {"max", "1"}}));
    // Nine significant digits are enough to restore any float exactly, which is why 0.2f is
    // written as 0.200000003.
    EXPECT_EQ(attributes(*control.getChildElement(1)),
              (Attributes{{"param", "40"}, {"min", "0.200000003"}, {"max", "0.800000012"}}));

    EXPECT_EQ(readBytes(folder / "Live.xml"), readBytes(fixturePath("Live.xml")));
}

TEST_F(ConfigurationFile, TheSameBytesComeOutUnderADecimalCommaLocale)
{
    // The name is copied into a string because a later setlocale call may overwrite the storage
    // the returned pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: scripts/install-deps.sh generates it";
    char comma[16];
    std::snprintf(comma, sizeof(comma), "%.1f", 0.5);
    // Both directions run under the comma locale: a save must not write "0,2", and a load must not
    // stop at the point in "0.2".
    makeLive().save(file("Live.xml"));
    ControlMap back(-1, "");
    back.load(file("Live.xml"));
    // The locale belongs to the whole process, so it is put back before the checks and later tests
    // do not inherit it.
    std::setlocale(LC_NUMERIC, previous.c_str());

    EXPECT_STREQ(comma, "0,5");  // the locale really was in force
    EXPECT_EQ(readBytes(folder / "Live.xml"), readBytes(fixturePath("Live.xml")));
    EXPECT_EQ(mappingsOf(back), mappingsOf(makeLive()));
}

TEST_F(ConfigurationFile, SaveThenLoadRestoresNameIdAndEveryEntry)
{
    ControlMap original = makeLive();
    original.addEntry(Type::nrpn, 16511, 2000);
    // One third has no finite binary form and -1e-7 needs an exponent, so both test the number
    // format. The range is also inverted, and it must come back without being put in order.
    original.setMin(Type::nrpn, 16511, 2000, 1.0f / 3.0f);
    original.setMax(Type::nrpn, 16511, 2000, -1e-7f);
    original.addEntry(Type::cc, 0, 5);
    original.save(file("Live.xml"));

    // The id and name given here differ from those in the file, so a load that skipped them would
    // be noticed.
    ControlMap back(-1, "");
    back.load(file("Live.xml"));
    EXPECT_EQ(back.getName(), "Live");
    EXPECT_EQ(back.getId(), 3);
    EXPECT_EQ(mappingsOf(back), mappingsOf(original));
    EXPECT_EQ(back.compare(original), 0);
}

TEST_F(ConfigurationFile, AnEmptyConfigurationWritesNoControls)
{
    ControlMap empty(0, "Empty");
    empty.save(file("Empty.xml"));
    const auto root = juce::XmlDocument::parse(file("Empty.xml"));
    ASSERT_NE(root, nullptr);
    // The inner map element is still written, just without children.
    EXPECT_EQ(root->getChildElement(0)->getNumChildElements(), 0);
}

// What reading a file of this text into a configuration (id 9, name "Before",
// cc 1 -> 77) leaves.
struct ReadCase {
    const char* name;
    std::string text;
    int id;
    const char* configName;
    std::vector<Mapping> mappings;
};

// Without this, a failing row could print its whole text, which in some rows is hundreds of
// thousands of characters.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every row expects this mapping, because a load adds to the entries already present and does not
// clear them first.
const Mapping kBefore{Type::cc, 1, 77, 0.0f, 1.0f};

// Two closing map tags are fixed at the end, so root and inner must both open a map element. The
// row with another root element therefore spells out its own text.
std::string document(const std::string& controls, const std::string& root = "<map name=\"F\" id=\"4\">",
                     const std::string& inner = "<map name=\"map\">")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + inner + controls + "</map></map>\n";
}

// The numbers are passed as text so that rows can hold what no number type would produce, such as
// "nan", "1e39" or " 12x".
std::string entry(const std::string& param, const std::string& min, const std::string& max)
{
    return "<entry param=\"" + param + "\" min=\"" + min + "\" max=\"" + max + "\"/>";
}

// The root counts as a level too, so nested(63) is 64 levels deep and is still read, while
// nested(64) is 65 and is refused.
std::string nested(int depth)
{
    std::string text = "<map name=\"Deep\" id=\"5\">";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</map>";
}

std::vector<ReadCase> readCases()
{
    std::string many;
    std::vector<Mapping> manyMappings{kBefore};
    // Parameters start at 100 to stay clear of 77, which would otherwise be mapped anew and vanish
    // from cc 1. That mapping leads the expected list because cc 1 sorts before cc 2.
    for (int p = 100; p < 10100; ++p) {
        many += entry(std::to_string(p), "0", "1");
        manyMappings.push_back({Type::cc, 2, p, 0.0f, 1.0f});
    }
    const std::string live = readBytes(fixturePath("Live.xml"));
    // Some rows turn on exact limits. 1e39 is finite as a double but beyond the largest float,
    // about 3.4e38, so it reads as 0. The id 4294967299 is 2^32 + 3 and must give 0, not the 3
    // that wrapping would leave, and 2147483648 is one past the largest int. " 12x" gives 12,
    // since leading space and trailing text are tolerated. A text that does not parse changes
    // neither the id nor the name.
    return {
        {"TypesOtherThanLowerCaseCcOrNrpnAreNone",
         document("<control type=\"CC\" id=\"7\">" + entry("12", "0", "1") +
                  "</control>"
                  "<control id=\"8\">" +
                  entry("13", "0", "1") +
                  "</control>"
                  "<control type=\"nrpn\" id=\"258\">" +
                  entry("14", "0", "1") + "</control>"),
         4,
         "F",
         {{Type::none, 7, 12, 0, 1}, {Type::none, 8, 13, 0, 1}, kBefore, {Type::nrpn, 258, 14, 0, 1}}},
        {"MissingAttributesReadAsZero",
         document("<control type=\"cc\"><entry/><entry param=\"3\" min=\"0.5\"/></control>"),
         4,
         "F",
         {{Type::cc, 0, 0, 0, 0}, {Type::cc, 0, 3, 0.5f, 0}, kBefore}},
        {"TagsAreCaseSensitiveAndOtherChildrenIgnored",
         document("<Control type=\"cc\" id=\"7\">" + entry("12", "0", "1") +
                  "</Control><other/>"
                  "<control type=\"cc\" id=\"9\"><Entry param=\"5\"/><x/>" +
                  entry("6", "0", "1") + "</control>"),
         4,
         "F",
         {kBefore, {Type::cc, 9, 6, 0, 1}}},
        {"AParameterListedTwiceEndsUnderItsLastListing",
         document("<control type=\"cc\" id=\"7\">" + entry("12", "0", "1") +
                  "</control>"
                  "<control type=\"cc\" id=\"8\">" +
                  entry("12", "0.25", "1") + "</control>"),
         4,
         "F",
         {kBefore, {Type::cc, 8, 12, 0.25f, 1}}},
        {"InnerCcmapGivesNoEntries",
         document(entry("1", "0", "1"), "<map name=\"F\" id=\"4\">", "<map name=\"ccmap\">"),
         4,
         "F",
         {kBefore}},
        {"NoIdKeepsTheIdItHad", document("", "<map name=\"F\">"), 9, "F", {kBefore}},
        {"AnotherRootGivesNameAndIdButNoEntries",
         "<other name=\"X\" id=\"2\"><map name=\"map\"><control type=\"cc\" id=\"1\">" + entry("3", "0", "1") +
             "</control></map></other>",
         2,
         "X",
         {kBefore}},
        {"NonFiniteOrHugeRangesReadAsZero",
         document("<control type=\"cc\" id=\"7\">" + entry("1", "nan", "inf") + entry("2", "1e39", "-1e39") +
                  entry("3", "-inf", "0.5") + "</control>"),
         4,
         "F",
         {kBefore, {Type::cc, 7, 1, 0, 0}, {Type::cc, 7, 2, 0, 0}, {Type::cc, 7, 3, 0, 0.5f}}},
        {"IntegersOutsideTheIntRangeOrWithoutDigitsReadAsZero",
         document("<control type=\"cc\" id=\"-2147483648\">" + entry(" 12x", "0", "1") +
                  "</control>"
                  "<control type=\"cc\" id=\"4294967299\">" +
                  entry("x", "0", "1") +
                  "</control>"
                  "<control type=\"nrpn\" id=\"2147483648\">" +
                  entry("+13", "0", "1") + "</control>"),
         4,
         "F",
         {{Type::cc, -2147483647 - 1, 12, 0, 1}, {Type::cc, 0, 0, 0, 1}, kBefore, {Type::nrpn, 0, 13, 0, 1}}},
        {"TenThousandEntriesAllLoad", document("<control type=\"cc\" id=\"2\">" + many + "</control>"), 4, "F",
         manyMappings},
        {"NestedAHundredThousandDeepChangesNothing", nested(100000), 9, "Before", {kBefore}},
        {"NestedSixtyFiveDeepChangesNothing", nested(64), 9, "Before", {kBefore}},
        {"NestedSixtyFourDeepIsRead", nested(63), 5, "Deep", {kBefore}},
        {"CutInTheMiddleChangesNothing", live.substr(0, live.size() / 2), 9, "Before", {kBefore}},
        {"NotXmlChangesNothing", "name=Live id=3", 9, "Before", {kBefore}},
        {"EmptyChangesNothing", "", 9, "Before", {kBefore}},
    };
}

class ReadingAFile : public ConfigurationFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadingAFile, KeepsEntriesAndTakesWhatTheFileHolds)
{
    writeBytes(folder / "F.xml", GetParam().text);
    ControlMap map(9, "Before");
    // The map has an id, a name and an entry before the load, so each row can tell a value that
    // was kept from one that was read.
    map.addEntry(Type::cc, 1, 77);
    map.load(file("F.xml"));
    EXPECT_EQ(map.getId(), GetParam().id);
    EXPECT_EQ(map.getName(), GetParam().configName);
    EXPECT_EQ(mappingsOf(map), GetParam().mappings);
}

// Each row's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, ReadingAFile, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigurationFile, AMissingFileChangesNothing)
{
    ControlMap map(9, "Before");
    map.addEntry(Type::cc, 1, 77);
    map.load(file("Missing.xml"));
    EXPECT_EQ(map.getId(), 9);
    EXPECT_EQ(map.getName(), "Before");
    EXPECT_EQ(mappingsOf(map), std::vector<Mapping>{kBefore});
}

TEST_F(ConfigurationFile, TypeNoneIsWrittenBackAsNone)
{
    writeBytes(folder / "F.xml", document("<control type=\"CC\" id=\"7\">" + entry("12", "0", "1") + "</control>"));
    ControlMap map(-1, "");
    map.load(file("F.xml"));
    map.save(file("F.xml"));
    const auto root = juce::XmlDocument::parse(file("F.xml"));
    ASSERT_NE(root, nullptr);
    // The spelling "CC" is lost in the load, and the save writes the name of the type it was read
    // as.
    EXPECT_EQ(root->getChildElement(0)->getChildElement(0)->getStringAttribute("type"), "none");
}

TEST_F(ConfigurationFile, ASaveLeavesNoOtherXmlFileBehind)
{
    // The first save replaces a file that is not XML, and the later ones replace the save before
    // them.
    writeBytes(folder / "Live.xml", "old");
    for (int i = 0; i < 3; ++i)
        makeLive().save(file("Live.xml"));
    // The list takes in files of any extension, so a leftover working file would show up as well.
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"Live.xml"});
}

TEST_F(ConfigurationFile, ASaveIntoAFolderThatCannotBeWrittenLeavesTheOldFileAlone)
{
    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    writeBytes(locked / "Live.xml", "old bytes");
    // Without write permission on the folder no file can be created or renamed in it, while
    // reading and listing still work for the checks below.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The child may run as another user, who needs execute permission on the folders above to
    // reach the locked one at all.
    fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(fs::path(home.path()), fs::perms::others_exec, fs::perm_options::add);

    // Root may write anywhere: the save runs in a child that gives that up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A failure to give up root gets its own exit code, so it cannot pass for a save that was
        // properly refused.
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(2);
        makeLive().save(juce::File((locked / "Live.xml").string()));
        // Ends the child without running destructors or exit handlers, so it does not remove the
        // parent's temporary folder or print its buffered output again.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Permissions are restored before the first assertion that could leave the test, so that the
    // temporary folder can still be deleted.
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readBytes(locked / "Live.xml"), "old bytes");
    EXPECT_EQ(filesIn(locked), std::vector<std::string>{"Live.xml"});
}

// ---- Learn queue ------------------------------------------------------------------

TEST(AssignmentQueue, HoldsSixteenDropsTheSeventeenthAndWrapsAfterADrain)
{
    ControlMap map(0, "Q");
    for (int i = 0; i < 17; ++i)
        map.requestForAssignment(Type::cc, 10 + i, i, 1.0f);
    EXPECT_TRUE(map.getQueue().isFull());
    // The ring has 17 slots for 16 requests: one stays free, so that a full ring can be told from
    // an empty one. After sixteen writes into slots 0 to 15 the index is 16, and the seventeenth
    // request leaves it there.
    EXPECT_EQ(map.getQueue().writeIndex(), 16u);
    map.handleAssignmentRequest();
    EXPECT_TRUE(map.getQueue().isEmpty());
    EXPECT_EQ(map.getTable().getEntries().size(), 16u);
    EXPECT_FALSE(map.getTable().isMapped(16));  // the seventeenth was dropped

    map.requestForAssignment(Type::cc, 50, 100, 1.0f);
    EXPECT_EQ(map.getQueue().writeIndex(), 0u);  // slot 16, then 0
    map.requestForAssignment(Type::cc, 51, 101, 1.0f);
    // The copy is taken with two requests waiting, on either side of the wrap. Draining the
    // original must not empty the copy, which then resolves parameter 101 by itself.
    ControlMap copy = map;  // the ring travels with the configuration
    map.handleAssignmentRequest();
    EXPECT_EQ(map.getControlId(100), 50);
    EXPECT_EQ(map.getControlId(101), 51);
    copy.handleAssignmentRequest();
    EXPECT_EQ(copy.getControlId(101), 51);
}

TEST(AssignmentQueue, ADrainedRequestReMapsItsParameterAndSetsItsControllersTargets)
{
    ControlMap map(0, "Q");
    map.addEntry(Type::cc, 1, 5);
    map.setMin(Type::cc, 1, 5, 0.2f);
    map.addEntry(Type::cc, 2, 6);
    map.setMax(Type::cc, 2, 6, 0.5f);
    // Parameter 5 moves from cc 1 to cc 2. The old entry goes, and its minimum of 0.2 is not
    // carried over: the new entry starts at 0..1.
    map.requestForAssignment(Type::cc, 2, 5, 1.0f);
    map.handleAssignmentRequest();

    EXPECT_EQ(map.getControlId(5), 2);
    EXPECT_EQ(map.getMin(Type::cc, 2, 5), 0.0f);
    EXPECT_EQ(map.getMax(Type::cc, 2, 5), 1.0f);
    EXPECT_FALSE(map.hasEntry(Type::cc, 1, 5));
    RecordingHandler handler;
    map.processMapping(&handler);
    const float fast = ControlSmoothing::sSmoothingCoeffFast;
    // The request's value 1.0 goes to everything cc 2 drives: parameter 6 gets the target 0.5
    // through its maximum, and parameter 5 gets 1.0. Both start at 0 and are further than 0.05
    // away, so the first pass takes the fast coefficient. Parameter 6 comes first because it was
    // added under cc 2 earlier.
    EXPECT_EQ(handler.reports, (std::vector<std::pair<int, float>>{{6, 0.5f * fast}, {5, fast}}));
}

// ---- Map lock ---------------------------------------------------------------------

TEST(MapLock, TheAudioPassesDoNotWaitForItNorLoseTheirValueWhileAnotherThreadHoldsIt)
{
    ControlMap map(0, "L");
    map.addEntry(Type::cc, 7, 1);
    RecordingHandler handler;
    {
        // The lock has to be held by another thread, because it is re-entrant: held by this one,
        // it would let the calls below in and prove nothing.
        const LockHeldElsewhere busy(gControlMapMutex);
        map.processControl(Type::cc, 7, 1.0f);
        map.processMapping(&handler);
    }
    // A single report of one fast step towards 1.0 shows that the value sent while the lock was
    // busy was neither dropped nor put off to a later pass.
    EXPECT_EQ(handler.reports, (std::vector<std::pair<int, float>>{{1, ControlSmoothing::sSmoothingCoeffFast}}));
}

}  // namespace
