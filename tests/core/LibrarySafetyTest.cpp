// The data folder through an instance's whole life (start with its tree,
// repair and start-up save, playing, saving, closing) when the library holds
// links, FIFOs, damaged presets, an old cache or what killed writers left:
// nothing outside the library is touched, nothing intact is lost, saves land
// where the preset they show lives, and the instance plays.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OrvanaTestRig.h"
#include "common/PluginSpecific.h"
#include "core/ParamIds.h"

namespace orvana::test {
namespace {

namespace fs = std::filesystem;
using Entries = std::map<std::string, std::string>;

std::string bytesAt(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry under folder, links not followed: files with their bytes,
// folders, links with their targets, anything else by its kind. Every start
// raises the start counter in the start preset: that line is left out.
Entries entriesUnder(const fs::path& folder)
{
    Entries entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto type = it->symlink_status().type();
        const std::string name = fs::relative(it->path(), folder).string();
        if (type == fs::file_type::symlink) {
            entries[name] = "link to " + fs::read_symlink(it->path()).string();
        } else if (type == fs::file_type::regular) {
            std::string bytes = bytesAt(it->path());
            const size_t counter = bytes.find("PARAM_FREQ_ECOUT ");
            if (counter != std::string::npos)
                bytes.erase(counter, bytes.find('\n', counter) - counter);
            entries[name] = bytes;
        } else {
            entries[name] = type == fs::file_type::directory ? "<folder>" : "<other>";
        }
    }
    return entries;
}

// The entries of before that after lost or changed, but for those named in skip.
std::vector<std::string> lostOrChanged(const Entries& before, const Entries& after,
                                       const std::vector<std::string>& skip = {})
{
    std::vector<std::string> lost;
    for (const auto& [name, bytes] : before) {
        if (std::find(skip.begin(), skip.end(), name) != skip.end())
            continue;
        const auto found = after.find(name);
        if (found == after.end())
            lost.push_back(name + " (gone)");
        else if (found->second != bytes)
            lost.push_back(name + " (changed)");
    }
    return lost;
}

// The text files a save writes in a preset folder.
std::vector<std::string> presetFiles(const std::string& folder)
{
    std::vector<std::string> files = {folder + "/Parametres"};
    for (int j = 1; j <= 8; ++j)
        files.push_back(folder + "/Patch" + std::to_string(j));
    return files;
}

const std::vector<std::string> kStartPresetFiles = presetFiles("P0/B0/I0");

class LibrarySafety : public OrvanaFixture {
public:
    fs::path data() const { return home.dataFolder(); }
    fs::path save() const { return data() / "save"; }
    fs::path outside() const { return fs::path(home.path()) / "outside"; }

protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        setOrvanaEngineFactory(nullptr);  // the real engine: "plays" means a note takes a voice
        fs::create_directories(outside());
        std::ofstream(outside() / "precious") << "keep";
        std::ofstream(outside() / "NomPreset") << "Outside";
    }

    void put(const std::string& relative, const std::string& bytes) const
    {
        fs::create_directories((data() / relative).parent_path());
        std::ofstream(data() / relative, std::ios::binary) << bytes;
    }

    // One "running" marker: the repair runs at every instance start, and the
    // cache of a clean exit is read at the next.
    void oneRunningSession() const { put(std::string(kOrvanaProductFolder) + "/running0", ""); }

    static bool plays(Orvana* o)
    {
        renderBlock256(o);
        sendMidi(o, {{0x90, 60, 100, 0}});
        renderBlock256(o);
        long held = 0;
        for (long part = 0; part < 8; ++part)
            held += o->GetEtatNote(part);
        sendMidi(o, {{0x80, 60, 0, 0}});
        return held > 0;
    }
    static void renderBlock256(Orvana* o)
    {
        std::vector<std::vector<float>> buffers(10, std::vector<float>(256, 0.0f));
        float* outputs[10];
        for (int i = 0; i < 10; ++i)
            outputs[i] = buffers[i].data();
        o->processReplacing(nullptr, outputs, 256);
    }

    // Starts an instance, plays a note and closes it: the start, the play and
    // the close all went through.
    void startPlayAndClose()
    {
        Orvana* o = createUnder(&FakeHost::callback);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(plays(o));
        destroy(o);
    }

    // A library of banks Bank0 (two presets) and Bank1 (one), whose start
    // preset was saved with its eight slots all different from the defaults,
    // as a user's preset is: "Parametres" and Patch1 .. Patch8.
    void savedLibrary()
    {
        useLibrary({{2}, {1}});
        Orvana* o = create();
        ASSERT_NE(o, nullptr);
        OrvanaPresetsTestAccess::select(*o, 0, 0, 0);
        ASSERT_EQ(o->ReadModularParameter(), 0);
        for (int slot = 0; slot < 8; ++slot)
            o->AffecteParametre("OSC1_WIDTH", 0.05f * static_cast<float>(slot + 1), slot);
        o->AffecteParametre("VOLUME", 0.625f, -1);
        ASSERT_EQ(o->WriteModularParameter(), 0);
        destroy(o);
        ASSERT_TRUE(fs::exists(save() / "P0/B0/I0/Patch8"));
    }
};

// ---- Links, FIFOs and devices in the library -----------------------------------

struct LinkCase {
    const char* name;
    std::function<void(LibrarySafety&)> lay;
    std::vector<std::string> damaged;  // what the case broke or the repair may write, relative to "save"
};

class LibraryLinks : public LibrarySafety, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LibraryLinks, AreLeftAloneAndNothingBehindThemIsTouched)
{
    useLibrary({{2}, {1}, {1}});
    GetParam().lay(*this);
    oneRunningSession();
    const Entries outsideBefore = entriesUnder(outside());
    const Entries libraryBefore = entriesUnder(save());

    startPlayAndClose();
    startPlayAndClose();

    EXPECT_EQ(entriesUnder(outside()), outsideBefore);
    std::vector<std::string> skip = GetParam().damaged;
    skip.insert(skip.end(), kStartPresetFiles.begin(), kStartPresetFiles.end());
    EXPECT_EQ(lostOrChanged(libraryBefore, entriesUnder(save()), skip), std::vector<std::string>{});
}

const LinkCase kLinkCases[] = {
    // The first bank without its name makes the first tree repair the
    // folders; a link to "save" itself beside the banks.
    {"SelfLinkBesideABankWithoutItsName",
     [](LibrarySafety& t) {
         fs::remove(t.save() / "P0/NomPreset");
         fs::create_directory_symlink(".", t.save() / "P3");
     },
     {"P0/NomPreset"}},
    {"BankFolderLinkedOutside",
     [](LibrarySafety& t) {
         fs::remove(t.save() / "P0/NomPreset");
         fs::remove_all(t.save() / "P1");
         fs::create_directory_symlink(t.outside(), t.save() / "P1");
     },
     {"P0/NomPreset"}},
    {"PresetFolderAndFilesLinkedOutside",
     [](LibrarySafety& t) {
         fs::remove_all(t.save() / "P0/B0/I1");
         fs::create_directory_symlink(t.outside(), t.save() / "P0/B0/I1");
         fs::create_symlink(t.outside() / "precious", t.save() / "P1/B0/I0/Patch1");
         fs::create_symlink(t.outside() / "precious", t.save() / "P2/B0/NomBanque.txt");
     },
     {}},
    {"FifoAndDevicesWhereFoldersAndFilesBelong",
     [](LibrarySafety& t) {
         ASSERT_EQ(::mkfifo((t.save() / "P4").c_str(), 0644), 0);
         ASSERT_EQ(::mkfifo((t.save() / "P1/B0/I0/Patch2").c_str(), 0644), 0);
         ASSERT_EQ(::mkfifo((t.save() / "P2/stray").c_str(), 0644), 0);
         fs::create_symlink("/dev/zero", t.save() / "P1/B0/I0/Parametres.bak");
         fs::remove(t.save() / "P2/B0/I0/NomInstrument");
         fs::create_symlink("/dev/zero", t.save() / "P2/B0/I0/NomInstrument");
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(LibrarySafety, LibraryLinks, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A damaged start preset -------------------------------------------------------

struct DamageCase {
    const char* name;
    const char* file;                                       // in the start preset's folder
    std::function<std::string(const std::string&)> damage;  // the bytes it then holds
    bool removed;
};

class DamagedStartPreset : public LibrarySafety, public ::testing::WithParamInterface<DamageCase> {};

// The start-up save writes the start counter back; it must not write the
// defaults a damaged preset loaded over the files that preset still has whole.
TEST_P(DamagedStartPreset, KeepsEveryIntactFileAndStillPlays)
{
    savedLibrary();
    const DamageCase& c = GetParam();
    const fs::path damaged = save() / "P0/B0/I0" / c.file;
    const std::string bytes = c.damage(bytesAt(damaged));
    if (c.removed)
        fs::remove(damaged);
    else
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
    const Entries before = entriesUnder(save());

    startPlayAndClose();

    const std::string own = std::string("P0/B0/I0/") + c.file;
    EXPECT_EQ(lostOrChanged(before, entriesUnder(save()), {own}), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(damaged)) << "a missing file is written back";
}

std::string firstLines(const std::string& text, int lines)
{
    size_t at = 0;
    for (int n = 0; n < lines && at != std::string::npos; ++n)
        at = text.find('\n', at + 1);
    return text.substr(0, at);
}

const DamageCase kDamageCases[] = {
    {"ParametresEmptied", "Parametres", [](const std::string&) { return std::string(); }, false},
    {"ParametresCutBeforeItsLinks", "Parametres", [](const std::string& t) { return firstLines(t, 12); }, false},
    {"ParametresGone", "Parametres", [](const std::string&) { return std::string(); }, true},
    {"Patch3Emptied", "Patch3", [](const std::string&) { return std::string(); }, false},
};

INSTANTIATE_TEST_SUITE_P(LibrarySafety, DamagedStartPreset, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Saves on a tree older than the folders ------------------------------------------

// A cache from a clean exit that lists the banks in another order than the
// folders now have: the start-up save writes nothing, and a save of the
// preset shown goes into the folder that preset has on disk.
TEST_F(LibrarySafety, ASaveOnAnOldCacheGoesWhereThePresetItShowsLivesOnDisk)
{
    useLibrary({{1}, {1}});
    oneRunningSession();
    startPlayAndClose();
    ASSERT_TRUE(fs::exists(data() / "session.dat"));
    fs::rename(save() / "P0", save() / "swap");
    fs::rename(save() / "P1", save() / "P0");
    fs::rename(save() / "swap", save() / "P1");
    const Entries before = entriesUnder(save());

    Orvana* o = createUnder(&FakeHost::callback);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(lostOrChanged(before, entriesUnder(save())), std::vector<std::string>{})
        << "the start-up save wrote into another preset's folder";

    ASSERT_STREQ(o->LectureNomFichier(0), libraryBankName(1).c_str())
        << "the start's load found the cache older than the folders and read the tree again";
    o->SetIndicePreset(1, 0, 0);
    o->AffecteParametre("VOLUME", 0.5f, -1);
    ASSERT_EQ(o->WriteModularParameter(), 0);
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, libraryPath(0, 0, 0).c_str());

    // Bank0 lives in P1 now: its preset took the save, Bank1's in P0 is as it was.
    const std::string written = bytesAt(save() / "P1/B0/I0/Parametres");
    EXPECT_NE(written.find("Nom du fichier      : " + libraryBankName(0) + "\n"), std::string::npos);
    EXPECT_NE(written.find("\nVOLUME 5.000000e-01\n"), std::string::npos);
    EXPECT_EQ(lostOrChanged(before, entriesUnder(save()), presetFiles("P1/B0/I0")), std::vector<std::string>{});
    EXPECT_TRUE(plays(o));
    destroy(o);
}

// Entries of after that before did not have, but for those named in allowed.
std::vector<std::string> added(const Entries& before, const Entries& after, const std::vector<std::string>& allowed)
{
    std::vector<std::string> extra;
    for (const auto& [name, bytes] : after)
        if (before.count(name) == 0 && std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            extra.push_back(name);
    return extra;
}

// The preset folder whose name file holds the name; empty when none does.
std::string folderOfPreset(const Entries& entries, const std::string& name)
{
    const std::string nameFile = "/NomInstrument";
    for (const auto& [path, bytes] : entries)
        if (bytes == name && path.size() > nameFile.size() &&
            path.compare(path.size() - nameFile.size(), nameFile.size(), nameFile) == 0)
            return path.substr(0, path.size() - nameFile.size());
    return {};
}

struct StaleCacheCase {
    const char* name;
    const char* swapped[2];  // folders under "save" that trade places after the cache was written
    long select[3];
};

class StaleCache : public LibrarySafety, public ::testing::WithParamInterface<StaleCacheCase> {};

// A cache from a clean exit, then two folders trade places, so the cache shows
// a bank or preset at the position of another. Whatever the selection, the
// sound that plays is the one of the preset whose name is shown, and the
// save writes it into that preset's own folder; no other file changes.
TEST_P(StaleCache, LoadsAndSavesFollowTheNameShownToItsFolder)
{
    // Bank0 holds the start preset; every preset's VOLUME is its own marker.
    const LibraryTable library = {{1}, {2}, {1}};
    useLibrary(library);
    oneRunningSession();
    startPlayAndClose();
    ASSERT_TRUE(fs::exists(data() / "session.dat"));
    const StaleCacheCase& c = GetParam();
    fs::rename(save() / c.swapped[0], save() / "swap");
    fs::rename(save() / c.swapped[1], save() / c.swapped[0]);
    fs::rename(save() / "swap", save() / c.swapped[1]);
    const Entries before = entriesUnder(save());

    Orvana* o = createUnder(&FakeHost::callback);
    ASSERT_NE(o, nullptr);
    o->SetIndicePreset(c.select[0], c.select[1], c.select[2]);
    char names[3][24] = {};
    o->GetNouveauxNoms(names[0], names[1], names[2]);
    float marker = -1.0f;
    for (int i = 0; i < static_cast<int>(library.size()); ++i)
        for (int k = 0; k < library[i][0]; ++k)
            if (libraryPresetName(i, 0, k) == names[2])
                marker = presetMarker(i, 0, k);
    ASSERT_GE(marker, 0.0f) << "shown: " << names[2];
    EXPECT_FLOAT_EQ(o->getParameter(kIdGeneralLevel), marker) << "another preset's sound plays under " << names[2];
    ASSERT_EQ(o->WriteModularParameter(), 0);
    destroy(o);

    const Entries after = entriesUnder(save());
    const std::string folder = folderOfPreset(after, names[2]);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(lostOrChanged(before, after, presetFiles(folder)), std::vector<std::string>{});
    EXPECT_EQ(added(before, after, presetFiles(folder)), std::vector<std::string>{});
    char volume[40];
    std::snprintf(volume, sizeof volume, "\nVOLUME %.6e\n", static_cast<double>(marker));
    EXPECT_NE(after.at(folder + "/Parametres").find(volume), std::string::npos)
        << "the save wrote another sound into " << folder;
}

// Bank folders trading places take the start preset's bank along (the start
// finds the disagreement) or not (the selection does); presets trading places
// inside a sub-bank are found by the selection, directly or through "All".
const StaleCacheCase kStaleCacheCases[] = {
    {"FirstBanksSelectFirst", {"P0", "P1"}, {0, 0, 0}},
    {"FirstBanksSelectSecond", {"P0", "P1"}, {1, 0, 1}},
    {"LaterBanksSelectSecond", {"P1", "P2"}, {1, 0, 1}},
    {"LaterBanksSelectThird", {"P1", "P2"}, {2, 0, 0}},
    {"PresetsSelectFirst", {"P1/B0/I0", "P1/B0/I1"}, {1, 0, 0}},
    {"PresetsSelectSecond", {"P1/B0/I0", "P1/B0/I1"}, {1, 0, 1}},
    {"PresetsThroughAllSelectFirst", {"P1/B0/I0", "P1/B0/I1"}, {3, 1, 0}},
    {"PresetsThroughAllSelectSecond", {"P1/B0/I0", "P1/B0/I1"}, {3, 1, 1}},
};

INSTANTIATE_TEST_SUITE_P(LibrarySafety, StaleCache, ::testing::ValuesIn(kStaleCacheCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stray folder P-1 is renumbered by the repair an instance start runs after
// the tree was built: the tree follows, so saves still land where they show.
TEST_F(LibrarySafety, ARenumberingRepairAfterTheTreeWasBuiltLeavesSavesWhereTheyShow)
{
    useLibrary({{1}, {1}});
    put("save/P-1/NomPreset", "Stray FACTORY");
    put("save/P-1/B0/NomBanque", "Lost");
    put("save/P-1/B0/I0/NomInstrument", "Found");
    put("save/P-1/B0/I0/Parametres", "VOLUME 2.500000e-01\n");
    oneRunningSession();

    Orvana* o = createUnder(&FakeHost::callback);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(fs::exists(save() / "P2")) << "the repair renumbered the banks";
    const Entries before = entriesUnder(save());
    ASSERT_EQ(before.at("P1/NomPreset"), libraryBankName(0));

    long bank = -1;
    for (long i = 0; i < o->GetNbrFichiers(); ++i)
        if (libraryBankName(0) == o->LectureNomFichier(i))
            bank = i;
    ASSERT_GE(bank, 0);
    o->SetIndicePreset(bank, 0, 0);
    o->AffecteParametre("VOLUME", 0.5f, -1);
    ASSERT_EQ(o->WriteModularParameter(), 0);

    EXPECT_NE(bytesAt(save() / "P1/B0/I0/Parametres").find("\nVOLUME 5.000000e-01\n"), std::string::npos);
    EXPECT_EQ(lostOrChanged(before, entriesUnder(save()), presetFiles("P1/B0/I0")), std::vector<std::string>{});
    EXPECT_TRUE(plays(o));
    destroy(o);
}

// ---- What killed writers left --------------------------------------------------------

// Hidden files of unfinished saves and folders of unfinished removals whose
// process has ended are removed when the first instance starts; a running
// process's stay, and so does everything else.
TEST_F(LibrarySafety, TheFirstInstanceSweepsWhatKilledSavesLeft)
{
    useLibrary({{1}});
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const pid_t running = ::fork();
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::unique_ptr<void, std::function<void(void*)>> endRunning(reinterpret_cast<void*>(1), [running](void*) {
        ::kill(running, SIGKILL);
        ::waitpid(running, nullptr, 0);
    });
    const std::string gone = std::to_string(ended);
    const std::vector<std::string> swept = {
        "save/P0/B0/I0/.Parametres." + gone + "-3.saving", "save/P0/B0/I0/.Patch4." + gone + "-4.saving",
        ".ambt.dat." + gone + "-0.saving", "save/.P1.deleting." + gone + ".0/NomPreset"};
    const std::string kept = "save/P0/B0/I0/.Patch2." + std::to_string(running) + "-1.saving";
    for (const std::string& path : swept)
        put(path, std::string(20000, 'x'));
    put(kept, "in progress");
    const Entries outsideBefore = entriesUnder(outside());

    startPlayAndClose();

    for (const std::string& path : swept)
        EXPECT_FALSE(fs::exists(data() / path)) << path;
    EXPECT_FALSE(fs::exists(save() / (".P1.deleting." + gone + ".0")));
    EXPECT_EQ(bytesAt(data() / kept), "in progress");
    EXPECT_EQ(entriesUnder(outside()), outsideBefore);
    for (const auto& [name, bytes] : entriesUnder(data())) {
        if (name.find(".saving") != std::string::npos) {
            EXPECT_EQ(name, kept) << "a save of this process left a file behind";
        }
    }
}

}  // namespace
}  // namespace orvana::test
