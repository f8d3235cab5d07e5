// The configuration repository: loading the folder, ids, names, the default,
// writing everything back, and the reference-counted singleton.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "ControlMapTestTools.h"
#include "controlmap/ControlMapClient.h"
#include "controlmap/ControlMapRepository.h"
#include "support/OddFiles.h"
#include "support/TempHome.h"
#include "support/Watchdog.h"

namespace {

namespace fs = std::filesystem;
using namespace orvana::test;

// The %s takes the name of the default configuration. The second value is one the repository has
// no use for, there to show that a save keeps it.
const char* const
    kPropsWithDefault = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"Default\" val=\"%s\"/>"
                        "<VALUE name=\"other\" val=\"kept\"/></PROPERTIES>\n";

class Repository : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }

    juce::File dir() const { return juce::File(folder.string()); }
    // The map's own name is "ignored" so that a test sees at once whether a name came from the
    // file name or from the contents. Parameter 12 on cc 7 is the mark by which tests recognise a
    // map loaded from such a file.
    void writeConfiguration(const char* file, int id)
    {
        ControlMap map(id, "ignored");
        map.addEntry(Type::cc, 7, 12);
        map.save(dir().getChildFile(file));
    }
    void writeProps(const std::string& defaultName)
    {
        char text[512];
        std::snprintf(text, sizeof(text), kPropsWithDefault, defaultName.c_str());
        writeBytes(folder / "configurations.props", text);
    }
    std::vector<std::string> xmlFiles() const
    {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder))
            if (item.path().extension() == ".xml")
                names.push_back(item.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The folder's path is built from home.path(), and members are initialised in declaration
    // order, so home must stay above folder.
    TempHome home;
    fs::path folder = fs::path(home.path()) / "control";
};

TEST_F(Repository, BusyIdsAreReplacedAndNamesComeFromTheFiles)
{
    // Two files claim id 0 and two carry no usable id, so both kinds of collision occur in one
    // load.
    writeConfiguration("Bass.xml", 0);
    writeConfiguration("Lead.xml", 0);
    writeConfiguration("Pads.xml", -1);
    // The root names itself "Other" and has no id; the repository must still list it as "Keys",
    // after its file.
    writeBytes(folder / "Keys.xml", "<?xml version=\"1.0\"?><map name=\"Other\"><map name=\"map\"/></map>");
    writeBytes(folder / "notes.txt", "not a configuration");

    ControlMapRepository repository;
    repository.init(dir());
    ASSERT_TRUE(repository.isInitialised());
    EXPECT_EQ(repository.getConfigNames(), juce::StringArray({"Bass", "Keys", "Lead", "Pads"}));
    // Comparing sets leaves open which file of a pair keeps the id it came with, since that
    // depends on the order in which the folder is read.
    EXPECT_EQ((std::set<int>{repository.get("Bass")->getId(), repository.get("Lead")->getId()}), (std::set<int>{0, 1}));
    // Pads and Keys have no id: the first in folder order keeps -1, the second gets a fresh one.
    EXPECT_EQ((std::set<int>{repository.get("Pads")->getId(), repository.get("Keys")->getId()}),
              (std::set<int>{-1, 2}));
    EXPECT_EQ(repository.get("Keys")->getName(), "Keys");
    EXPECT_EQ(repository.get("Bass")->getControlId(12), 7);
    // 0, 1 and 2 were given out during the load, so the next free id is 3.
    EXPECT_EQ(repository.takeAvailableId(), 3);
    EXPECT_EQ(repository.getConfigName(repository.get("Lead")->getId()), "Lead");
    // The argument is a position in the sorted list of names, not an id: 0 is Bass, and 4 lies
    // just past the four entries and gives -1.
    EXPECT_EQ(repository.getConfigId(0), repository.get("Bass")->getId());
    EXPECT_EQ(repository.getConfigId(4), -1);
    EXPECT_EQ(repository.getDefault(), nullptr);
}

TEST_F(Repository, AddingATakenNameThrowsAndReleasesTheReservedId)
{
    ControlMapRepository repository;
    const int id = repository.takeAvailableId();
    repository.add("A", ControlMap(id, "A"));
    // This id is reserved before the add that fails. If the failing add did not give it back, the
    // call after the catch would return a higher number and the id would be lost.
    const int next = repository.takeAvailableId();
    try {
        repository.add("A", ControlMap(next, "A"));
        FAIL() << "no exception";
    } catch (const ControlMapAlreadyExists& e) {
        EXPECT_STREQ(e.what(), "could not add configuration, already exists");
    }
    EXPECT_EQ(repository.takeAvailableId(), next);
    // The refused add must leave the first A in place, with the id it had.
    EXPECT_EQ(repository.get("A")->getId(), id);

    try {
        repository.update("B", ControlMap(0, "B"));
        FAIL() << "no exception";
    } catch (const ControlMapNotFound& e) {
        EXPECT_STREQ(e.what(), "could not save configuration, does not exists");
    }
    try {
        repository.remove("B");
        FAIL() << "no exception";
    } catch (const ControlMapNotFound& e) {
        EXPECT_STREQ(e.what(), "could not remove configuration, does not exists");
    }
}

TEST_F(Repository, RemovingTheDefaultMovesItToTheNextOrTheFirstOrNone)
{
    ControlMapRepository repository;
    for (const char* name : {"A", "B", "C"})
        repository.add(name, ControlMap(repository.takeAvailableId(), name));
    // The default sits in the middle of A, B, C, so removing it moves the default on to C. C is
    // then the last, so its removal wraps round to the first name, A. Once A goes too there is
    // nothing left and the default is null.
    repository.setDefault("B");
    repository.remove("B");
    EXPECT_EQ(repository.getDefault()->getName(), "C");
    repository.remove("C");  // the last in name order
    EXPECT_EQ(repository.getDefault()->getName(), "A");
    // Naming an unknown configuration neither throws nor clears the default.
    repository.setDefault("Missing");
    EXPECT_EQ(repository.getDefault()->getName(), "A");
    repository.remove("A");
    EXPECT_EQ(repository.getDefault(), nullptr);
}

TEST_F(Repository, AnUnknownNameGivesTheSameEmptyConfigurationEveryTime)
{
    ControlMapRepository repository;
    // A lookup that fails does not return null but one shared map with id -1 and no name. Callers
    // can therefore use the result without a check, or compare the pointer with getEmptyMap() to
    // learn that nothing was found. The lookup does not create the name either.
    ControlMap* empty = repository.get("Nothing");
    EXPECT_EQ(empty->getId(), -1);
    EXPECT_EQ(empty->getName(), "");
    EXPECT_EQ(repository.get("Else"), empty);
    EXPECT_EQ(ControlMapRepository::getEmptyMap(), empty);
    EXPECT_FALSE(repository.exists("Nothing"));
}

TEST_F(Repository, SavingDeletesBeforeWritingAndKeepsOtherKeysOfTheProperties)
{
    writeConfiguration("A.xml", 0);
    writeConfiguration("B.xml", 1);
    writeProps("B");
    {
        // The inner scope matters: the repository writes the folder when it is destroyed, so the
        // files can be looked at only after the closing brace.
        ControlMapRepository repository;
        repository.init(dir());
        EXPECT_EQ(repository.getDefault()->getName(), "B");
        repository.remove("A");
        // A is now both a removed name and a live one. If the save wrote first and deleted
        // afterwards, it would delete the file of the new A.
        repository.add("A", ControlMap(repository.takeAvailableId(), "A"));  // re-created, empty
        // B was the default and the last name, so the default wraps to A. The name .a is added
        // afterwards and plays no part in that choice, although it sorts before A.
        repository.remove("B");
        repository.add(".a", ControlMap(repository.takeAvailableId(), ".a"));
    }
    EXPECT_EQ(xmlFiles(), (std::vector<std::string>{".a.xml", "A.xml"}));

    ControlMapRepository again;
    again.init(dir());
    EXPECT_EQ(again.getConfigNames(), juce::StringArray({".a", "A"}));
    // The old file mapped parameter 12 to cc 7; the re-created map is empty, so -1 shows that the
    // old contents are gone.
    EXPECT_EQ(again.get("A")->getControlId(12), -1) << "the new A, not the old file";
    ASSERT_NE(again.getDefault(), nullptr);
    EXPECT_EQ(again.getDefault()->getName(), "A");
    const auto props = juce::parseXML(dir().getChildFile("configurations.props"));
    ASSERT_NE(props, nullptr);
    ASSERT_NE(props->getChildByAttribute("name", "other"), nullptr);
    EXPECT_EQ(props->getChildByAttribute("name", "other")->getStringAttribute("val"), "kept");
}

TEST_F(Repository, PropertiesNamingAMissingConfigurationGiveNoDefault)
{
    writeConfiguration("A.xml", 0);
    writeProps("Gone");
    ControlMapRepository repository;
    // A default that names nothing stays null; the load does not fall back to the first
    // configuration, as a removal would.
    repository.init(dir());
    EXPECT_EQ(repository.getDefault(), nullptr);
}

TEST_F(Repository, NothingIsWrittenWithoutInitialisationOrIntoAMissingFolder)
{
    {
        ControlMapRepository repository;
        repository.add("A", ControlMap(0, "A"));
        // A folder that does not exist leaves the repository uninitialised, and the destructor
        // then neither writes A nor creates the folder.
        repository.init(dir().getChildFile("missing"));
        EXPECT_FALSE(repository.isInitialised());
    }
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(Repository, NamesThatAreNotPlainFileNamesNeverBecomePaths)
{
    // This file lies where "../outside" plus ".xml" would lead from the control folder, so a name
    // used as a path would overwrite or delete it.
    writeBytes(fs::path(home.path()) / "outside.xml", "keep");
    fs::create_directories(folder / "sub");
    {
        ControlMapRepository repository;
        repository.init(dir());
        // Such names are accepted in memory and the adds do not throw; it is the save that passes
        // them over.
        for (const char* name : {"../outside", "sub/inner", ".", "..", ""})
            repository.add(name, ControlMap(repository.takeAvailableId(), name));
        // The two lengths stand on either side of the limit: 200 characters are written, 201 are
        // not.
        repository.add(juce::String::repeatedString("n", 201), ControlMap(repository.takeAvailableId(), "n"));
        repository.add(juce::String::repeatedString("n", 200), ControlMap(repository.takeAvailableId(), "n"));
        // Removal is tried as well, because deleting the files of removed names is the other way a
        // name could reach the disk.
        repository.remove("../outside");
    }
    EXPECT_EQ(readBytes(fs::path(home.path()) / "outside.xml"), "keep");
    EXPECT_TRUE(fs::is_empty(folder / "sub"));
    EXPECT_EQ(xmlFiles(), std::vector<std::string>{std::string(200, 'n') + ".xml"});
    for (const char* name : {"a/b", "a\\b", ".", "..", ""})
        EXPECT_FALSE(ControlMapRepository::isPlainName(name)) << name;
    EXPECT_TRUE(ControlMapRepository::isPlainName(".a"));
}

// Files that are not configurations of ours are listed, and left as they are
// until a client changes them.
TEST_F(Repository, FilesThatAreNotOursAreListedEmptyAndKeptByteForByte)
{
    // The elements are never closed, so the text is malformed as well as a hundred thousand levels
    // deep, and a parser recursing once per level could run out of stack.
    std::string deep = "<map name=\"Deep\" id=\"8\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const std::string live = readBytes(fixturePath("Live.xml"));
    const std::map<std::string, std::string> files = {
        {"Cut.xml", live.substr(0, live.size() / 2)},
        {"Deep.xml", deep},
        {"Foreign.xml", "<?xml version=\"1.0\"?>\n<html id=\"4\"><map name=\"map\"/></html>\n"},
    };
    for (const auto& [name, bytes] : files)
        writeBytes(folder / name, bytes);
    std::string deepProps = "<PROPERTIES>";
    for (int i = 0; i < 1000; ++i)
        deepProps += "<VALUE>";
    writeBytes(folder / "configurations.props", deepProps);
    {
        // The client works on the singleton, so the test has to hold that same instance rather
        // than a local repository. The client is destroyed first at the end of the scope, and this
        // reference is then the last one, whose release saves.
        const auto repository = ControlMapRepositorySingleton::getInstance();
        repository->init(dir());
        EXPECT_EQ(repository->getConfigNames(), juce::StringArray({"Cut", "Deep", "Foreign"}));
        for (const char* name : {"Cut", "Deep", "Foreign"})
            EXPECT_TRUE(repository->get(name)->getTable().getEntries().empty()) << name;
        EXPECT_EQ(repository->getDefault(), nullptr);
        ControlMapClient client;
        client.load(juce::String("Foreign"));
        // The assignment changes Foreign, the one configuration touched here, so its file is
        // rewritten while the other two and the properties keep their bytes.
        client.assign(Type::cc, 7, 12);
    }
    EXPECT_EQ(readBytes(folder / "Cut.xml"), files.at("Cut.xml"));
    EXPECT_EQ(readBytes(folder / "Deep.xml"), files.at("Deep.xml"));
    EXPECT_EQ(readBytes(folder / "configurations.props"), deepProps);
    // A fresh map reads the file back, which shows that the foreign document was replaced by one
    // that loads, with the assignment in it.
    ControlMap foreign(-1, "");
    foreign.load(dir().getChildFile("Foreign.xml"));
    EXPECT_EQ(foreign.getName(), "Foreign");
    EXPECT_EQ(foreign.getControlId(12), 7);
}

TEST_F(Repository, TheSingletonLivesWhileReferencedAndItsLastReleaseWritesTheFolder)
{
    {
        // This reference keeps the count above zero while the threads take and drop theirs, so the
        // repository they reach must be the same one, still holding Kept.
        auto held = ControlMapRepositorySingleton::getInstance();
        held->init(dir());
        held->add("Kept", ControlMap(held->takeAvailableId(), "Kept"));
        auto churn = [] {
            for (int i = 0; i < 10000; ++i) {
                auto reference = ControlMapRepositorySingleton::getInstance();
                ASSERT_TRUE(reference);
                ASSERT_TRUE(reference->exists("Kept"));
            }
        };
        std::thread a(churn), b(churn);
        a.join();
        b.join();
        EXPECT_EQ(xmlFiles(), std::vector<std::string>{}) << "nothing written while referenced";
    }
    EXPECT_EQ(xmlFiles(), std::vector<std::string>{"Kept.xml"});
    EXPECT_EQ(ControlMapRepositorySingleton::getInstanceWithoutReference(), nullptr);

    {
        // After the last release, the next reference makes a new repository. It starts
        // uninitialised and empty; nothing is carried over, and the folder is not read again until
        // init is called.
        const auto next = ControlMapRepositorySingleton::getInstance();
        EXPECT_FALSE(next->isInitialised());
        EXPECT_TRUE(next->getConfigNames().isEmpty());
    }

    // Threads that create and destroy it over and over: each reference is to
    // a live, fresh repository.
    auto cycle = [] {
        // The temporary reference is released at the end of this statement, so with no lasting
        // holder the count can fall to zero in each round, while the other thread may be asking
        // for an instance at that moment.
        for (int i = 0; i < 10000; ++i)
            ASSERT_FALSE(ControlMapRepositorySingleton::getInstance()->isInitialised());
    };
    std::thread c(cycle), d(cycle);
    c.join();
    d.join();
    EXPECT_EQ(ControlMapRepositorySingleton::getInstanceWithoutReference(), nullptr);
}

// The last client's release saves the folder and frees the shared empty
// configuration. A client starting meanwhile (an instance restoring a chunk
// whose configuration id no longer exists) must not be handed that map, nor a
// new repository before the old one has written everything. The map lock,
// held here, keeps the save waiting where it writes a configuration.
TEST_F(Repository, AClientStartingWhileTheLastReleaseSavesWaitsAndKeepsALiveEmptyConfiguration)
{
    writeConfiguration("Live.xml", 3);
    ASSERT_EQ(ControlMapRepositorySingleton::getInstanceWithoutReference(), nullptr);
    auto last = std::make_unique<ControlMapClient>();
    // The client's constructor has already created the repository. It is reached here without
    // taking a reference, so that the client stays the sole owner and its reset is the last
    // release.
    ControlMapRepositorySingleton::getInstanceWithoutReference()->init(dir());
    // The folder holds only id 3, so 4242 is not found and the client falls back to the shared
    // empty configuration.
    last->load(4242);
    ASSERT_EQ(last->getCurrentId(), -1);

    // The lock is held through a pointer so that it can be let go in the middle of the test, once
    // both threads have been observed.
    auto mapLock = std::make_unique<juce::ScopedLock>(gControlMapMutex);
    std::atomic<bool> saved{false};
    std::thread releasing([&] {
        last.reset();
        saved = true;
    });
    // The release holds the singleton's lock from its last decrement to the
    // end of the save.
    auto& singletonLock = ControlMapRepositorySingleton::_singletonLock;
    bool underway = false;
    for (int i = 0; i < 10000 && !underway && !saved; ++i) {
        // A failed tryEnter means the releasing thread is inside the lock, which is the moment the
        // test waits for. A successful one came too early and has to be undone by exit, or the
        // release could never begin. The loop gives up after about ten seconds.
        underway = !singletonLock.tryEnter();
        if (!underway) {
            singletonLock.exit();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(underway) << "the release never began its save";
    EXPECT_FALSE(saved) << "the save did not wait for the map lock";

    std::unique_ptr<ControlMapClient> next;
    std::atomic<bool> started{false};
    std::thread starting([&] {
        next = std::make_unique<ControlMapClient>();
        next->load(4242);
        started = true;
    });
    // That something does not happen can be watched only for a limited time: up to 200 short
    // sleeps, ended early if the client gets through.
    for (int i = 0; i < 200 && !started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(started) << "a client started on a new repository while the old one was still saving";

    // The map lock must be released before the joins: the release waits for it, and the new client
    // waits for the release, so joining first would deadlock.
    mapLock.reset();
    releasing.join();
    starting.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(next->getCurrentId(), -1);
    // The pointer is the new repository's live empty map, not one that the old repository freed.
    EXPECT_EQ(next->getCurrent(), ControlMapRepository::getEmptyMap());
}

// A FIFO, a device, a folder or a link among the configurations or in place
// of "configurations.props" is never opened by path (a FIFO would hold the
// first instance's start, /dev/zero would fill the memory): a configuration
// file that cannot be read is listed empty, as an unreadable file is, and the
// save at the end leaves every one of them as it is.
TEST_F(Repository, WhatIsNoRegularFileIsSkippedAtOnceAndLeftAsItIs)
{
    for (const auto& odd : kOddFiles) {
        for (const char* name : {"Odd.xml", "configurations.props"}) {
            SCOPED_TRACE(std::string(odd.name) + " as " + name);
            fs::remove_all(folder);
            fs::create_directories(folder);
            writeConfiguration("Live.xml", 3);
            // The properties are written only when their name is not the one the odd file is about
            // to take.
            if (std::string(name) == "Odd.xml")
                writeProps("Live");
            {
                // The folder as the repository writes it, before the odd file comes.
                ControlMapRepository repository;
                // Loading and saving once brings the ordinary files into the form a save produces,
                // so that the second save leaves the same bytes and a difference found later comes
                // from the odd file.
                repository.init(dir());
            }
            ASSERT_TRUE(makeOdd((folder / name).string(), odd.kind));
            const auto before = recordFolder(home.path());
            {
                // Declared before the repository, so it is destroyed after it, and the one-second
                // limit covers the save in the destructor as well as the load.
                const Watchdog watchdog(std::string(odd.name) + " as " + name, std::chrono::seconds(1));
                ControlMapRepository repository;
                repository.init(dir());
                ASSERT_TRUE(repository.isInitialised());
                // A folder named Odd.xml is not listed at all; the other kinds appear as an empty
                // configuration with id -1.
                const bool listed = std::string(name) == "Odd.xml" && odd.kind != OddKind::folder;
                EXPECT_EQ(repository.getConfigNames(),
                          listed ? juce::StringArray({"Live", "Odd"}) : juce::StringArray({"Live"}));
                if (listed) {
                    EXPECT_EQ(repository.get("Odd")->getId(), -1);
                }
                // When the odd file stands in for the properties, no default can be read from it.
                // In the other case the ordinary properties name Live.
                EXPECT_EQ(repository.getDefault() != nullptr, std::string(name) == "Odd.xml");
                EXPECT_EQ(repository.get("Live")->getControlId(12), 7);
            }
            // The snapshot is compared after the inner scope has closed, so it includes what the
            // repository did while saving.
            EXPECT_EQ(differences(before, recordFolder(home.path())), "");
        }
    }
}

}  // namespace
