/*
 * Lays out bank folders on disk, starts a preset tree over them and compares what is left in save,
 * or what the tree describes, with what should be there. Files must be in place before the tree
 * starts, since some tests rely on that start alone to repair the folders and sweep leftovers. One
 * table covers the repair level by level. The later tests cover an empty, missing or misplaced
 * save folder, a cache that no longer matches the disk, and hidden leftovers told apart by the
 * process id in their name.
 */
#include "TreeRig.h"
#include "presets/PresetTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orvana::test;

namespace {

using Layout = std::map<std::string, std::string>;

// A bank folder the repair has nothing to change in: its name, one sub-bank
// with one preset and that preset's three files.
Layout wholeBank(const std::string& folder, const std::string& name)
{
    // Paths are relative to save. Only the bytes of NomPreset differ between two such banks, so
    // after a renumbering the name shows which bank ended up under which number.
    return {{folder + "/NomPreset", name},
            {folder + "/B0/NomBanque", "Soft"},
            {folder + "/B0/I0/NomInstrument", "Air"},
            {folder + "/B0/I0/Parametres", "values"},
            {folder + "/B0/I0/Patch1", "patch"}};
}

Layout operator+(Layout a, const Layout& b)
{
    // insert skips a path that a already has, so on a clash the left operand wins. Taking a by
    // value lets a chain of + leave its operands unchanged.
    a.insert(b.begin(), b.end());
    return a;
}

class FolderRepair : public Tree {
protected:
    // The repair alone, on a tree built before it: the way an instance runs it.
    void repair()
    {
        // The tree dies when this returns, so callers read the folders with no tree alive. The
        // check on the result does not stop the test, and the comparison of files still runs after
        // a failure.
        auto tree = newTree();
        EXPECT_EQ(tree->CheckRootDir(), 0);
    }
};

// One row of the table. expected is a partial list: an entry that is in neither expected nor gone
// is not checked, so anything the repair must remove has to be named in gone.
struct RepairCase {
    const char* what;
    Layout before;
    Layout expected;  // entries that must hold these bytes afterwards
    // Files or folders; a folder counts as present even when it is empty, because saveContents
    // lists folders as entries of their own.
    std::vector<std::string> gone;
};

}  // namespace

TEST_F(FolderRepair, EachLevelKeepsWhatItShouldAndClosesItsNumbering)
{
    const std::string folder = kFolder;
    // New numbers are positions in the order of the old ones: -2 and 0 become 0 and 1. -2147483648
    // still fits an int and goes first, while 99999999999 does not and its folder is removed like
    // an unnumbered one. Where two names give the same number, the rows expect plain text order:
    // "P01" sorts before "P1" and takes 1, pushing P1 to 2, whereas "P0" sorts before "P00" and
    // stays. In the preset rows Patch1 is added beside a lone Parametres, but not beside Patch2
    // and Patch3.
    const RepairCase cases[] = {
        {"P0, P2 and P5 become P0, P1 and P2 in that order",
         wholeBank("P0", "Zero") + wholeBank("P2", "Two") + wholeBank("P5", "Five"),
         wholeBank("P0", "Zero") + wholeBank("P1", "Two") + wholeBank("P2", "Five"),
         {"P5"}},
        {"P3 alone becomes P0", wholeBank("P3", "Three"), wholeBank("P0", "Three"), {"P3"}},
        {"unnumbered folders go with their content",
         wholeBank("P0", "Zero") + wholeBank("Presets", "X") + wholeBank("P", "X") + wholeBank("P1a", "X") +
             wholeBank("Q1", "X") + Layout{{"P+1/NomPreset", "X"}, {"P-/NomPreset", "X"}, {"1/NomPreset", "X"}},
         wholeBank("P0", "Zero"),
         {"Presets", "P", "P1a", "Q1", "P+1", "P-", "1", "P1"}},
        {"P-2 counts as -2 and goes first",
         wholeBank("P0", "Zero") + wholeBank("P-2", "Minus"),
         wholeBank("P0", "Minus") + wholeBank("P1", "Zero"),
         {"P-2"}},
        {"a number an int cannot hold is no number",
         wholeBank("P0", "Zero") + wholeBank("P99999999999", "Huge") + wholeBank("P-2147483648", "Lowest"),
         wholeBank("P0", "Lowest") + wholeBank("P1", "Zero"),
         {"P99999999999", "P-2147483648", "P2"}},
        {"P01 beside P0 and P1: nothing lost, the canonical twin moves up",
         wholeBank("P0", "Zero") + wholeBank("P01", "LeadingZero") + wholeBank("P1", "One"),
         wholeBank("P0", "Zero") + wholeBank("P1", "LeadingZero") + wholeBank("P2", "One"),
         {"P01"}},
        {"P00 beside P0",
         wholeBank("P0", "Zero") + wholeBank("P00", "Twin"),
         wholeBank("P0", "Zero") + wholeBank("P1", "Twin"),
         {"P00"}},
        {"a bank without its name file gets the default one",
         Layout{{"P0/B0/NomBanque", "Soft"}, {"P0/B1/NomBanque", "Hard"}, {"P0/stray", "x"}},
         Layout{{"P0/NomPreset", "Default_Bank"}, {"P0/B0/NomBanque", "Soft"}, {"P0/B1/NomBanque", "Hard"}},
         {"P0/stray", "P0/B2"}},
        {"the last of P0..P3 repaired in the same run",
         wholeBank("P0", "A") + wholeBank("P1", "B") + wholeBank("P2", "C") + Layout{{"P3/B0/NomBanque", "Soft"}},
         wholeBank("P0", "A") + wholeBank("P1", "B") + wholeBank("P2", "C") +
             Layout{{"P3/NomPreset", "Default_Bank"}, {"P3/B0/I0/NomInstrument", "Default_Preset"}},
         {}},
        {"a folder where a name file belongs",
         wholeBank("P0", "A") + Layout{{"P1/NomPreset/x", "junk"}},
         wholeBank("P0", "A") + Layout{{"P1/NomPreset", "Default_Bank"}, {"P1/B0/NomBanque", "Default_SubBank"}},
         {}},
        {"sub-banks and presets renumber like banks",
         wholeBank("P0", "A") + Layout{{"P0/B2/NomBanque", "Two"},
                                       {"P0/B2/I4/NomInstrument", "Four"},
                                       {"P0/B2/I7/NomInstrument", "Seven"},
                                       {"P0/Bx/NomBanque", "junk"}},
         wholeBank("P0", "A") + Layout{{"P0/B1/NomBanque", "Two"},
                                       {"P0/B1/I0/NomInstrument", "Four"},
                                       {"P0/B1/I1/NomInstrument", "Seven"}},
         {"P0/B2", "P0/Bx", "P0/B1/I4", "P0/B1/I7"}},
        {"a preset holding only Parametres keeps it and gains a name and Patch1",
         Layout{{"P0/NomPreset", "A"}, {"P0/B0/NomBanque", "S"}, {"P0/B0/I0/Parametres", "values"}},
         Layout{
             {"P0/B0/I0/Parametres", "values"}, {"P0/B0/I0/NomInstrument", "Default_Preset"}, {"P0/B0/I0/Patch1", ""}},
         {}},
        {"a preset holding its name and Patch1 stays as it is",
         Layout{{"P0/NomPreset", "A"},
                {"P0/B0/NomBanque", "S"},
                {"P0/B0/I0/NomInstrument", "Air"},
                {"P0/B0/I0/Patch1", "patch"}},
         Layout{{"P0/B0/I0/NomInstrument", "Air"}, {"P0/B0/I0/Patch1", "patch"}},
         {"P0/B0/I0/Parametres"}},
        {"patch files in any case stay, other files and every folder go",
         wholeBank("P0", "A") + Layout{{"P0/B0/I0/patch12.txt", "p"},
                                       {"P0/B0/I0/PATCH", "p"},
                                       {"P0/B0/I0/Notes.txt", "n"},
                                       {"P0/B0/I0/I0/NomInstrument", "n"}},
         wholeBank("P0", "A") + Layout{{"P0/B0/I0/patch12.txt", "p"}, {"P0/B0/I0/PATCH", "p"}},
         {"P0/B0/I0/Notes.txt", "P0/B0/I0/I0"}},
        {"a preset of two patch files still gets its name file",
         Layout{{"P0/NomPreset", "A"}, {"P0/B0/NomBanque", "S"}, {"P0/B0/I0/Patch2", "2"}, {"P0/B0/I0/Patch3", "3"}},
         Layout{{"P0/B0/I0/NomInstrument", "Default_Preset"}, {"P0/B0/I0/Patch2", "2"}, {"P0/B0/I0/Patch3", "3"}},
         {"P0/B0/I0/Patch1"}},
        {"a bank whose only folder is junk gains a first sub-bank",
         Layout{{"P0/NomPreset", "A"}, {"P0/Old/NomBanque", "x"}},
         Layout{{"P0/NomPreset", "A"}, {"P0/B0/NomBanque", "Default_SubBank"}},
         {"P0/Old"}},
        {"the files of other parts stay in save, others go",
         wholeBank("P0", "A") + Layout{{"presetCache.dat", "c"}, {"mapBackground.png", "m"}, {"notes", "n"}},
         wholeBank("P0", "A") + Layout{{"presetCache.dat", "c"}, {"mapBackground.png", "m"}},
         {"notes", "controlMidi"}},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, folders of the previous row would be numbered along with the new ones.
        // Only save is cleared; whatever lies beside it in the data folder carries over to the
        // next row.
        fs::remove_all(at("save"));
        lay(c.before);
        repair();
        const Layout after = saveContents();
        // A missing file is reported apart from wrong bytes, because some rows expect an empty
        // file such as Patch1 and the two must not be confused.
        for (const auto& [path, bytes] : c.expected) {
            const auto found = after.find(path);
            if (found == after.end())
                ADD_FAILURE() << path << " is missing";
            else
                EXPECT_EQ(found->second, bytes) << path;
        }
        for (const std::string& path : c.gone)
            EXPECT_EQ(after.count(path), 0u) << path << " is still there";
    }
}

TEST_F(FolderRepair, AnEmptySaveFolderBecomesAFirstBankAndARepairedLibraryStaysAsItIs)
{
    // The folder exists but holds nothing, unlike the test further down that starts with no save
    // at all.
    fs::create_directories(at("save"));
    repair();
    // The whole map is compared, so one extra entry fails too. controlMidi appears here, where
    // save began empty, while the last row of the table expects none in a save that already holds
    // a bank.
    const Layout expected = {{"controlMidi", ""},
                             {"P0", kFolder},
                             {"P0/NomPreset", "Default_Bank"},
                             {"P0/B0", kFolder},
                             {"P0/B0/NomBanque", "Default_SubBank"},
                             {"P0/B0/I0", kFolder},
                             {"P0/B0/I0/NomInstrument", "Default_Preset"},
                             {"P0/B0/I0/Parametres", ""},
                             {"P0/B0/I0/Patch1", ""}};
    EXPECT_EQ(saveContents(), expected);
    // The second run starts from the result of the first and must neither add, rename nor rewrite
    // anything.
    repair();
    EXPECT_EQ(saveContents(), expected);
}

TEST_F(FolderRepair, ASaveThatIsAFileIsLeftAlone)
{
    put("save", "someone's file");
    // repair also expects the result 0, so a file in the place of the folder does not count as a
    // failure.
    repair();
    // bytesOf gives an empty text for a file that is gone, so this comparison also proves that the
    // file still exists.
    EXPECT_EQ(bytesOf("save"), "someone's file");
}

TEST_F(FolderRepair, TheFirstTreeOnAnEmptyDataFolderStartsOnTheDefaultBank)
{
    // The test only means something if the tree itself has to create the folder.
    ASSERT_FALSE(exists("save"));
    const std::string defaults = "Default_Bank user [Default_SubBank: Default_Preset; ] All fixed [Default_SubBank: "
                                 "Default_Preset; ] ";
    // This tree is destroyed at the end of the statement, so the one started below has to find its
    // banks again from what the first left on disk.
    EXPECT_EQ(describe(*newTree()), defaults);
    EXPECT_TRUE(exists("save/P0/B0/I0/Patch1"));
    EXPECT_EQ(describe(*newTree()), defaults) << "a second start finds the same";
}

TEST_F(FolderRepair, ATreeWhoseFirstBankLostItsNameIsRepairedBeforeItsBuild)
{
    // A cache from a clean exit that still lists the bank must not hide the repair.
    library({{"Keys", {{"Soft", {"Air"}}}}, {"Pads", {{"Warm", {"Glass"}}}}});
    runningFiles(1);
    // Starts a tree and destroys it at once, which leaves the cache file checked on the next line.
    newTree().reset();
    ASSERT_TRUE(exists("session.dat"));
    // Done after the cache was written, so the cache still knows the bank as Keys while the disk
    // has no name for it.
    fs::remove(at("save/P0/NomPreset"));
    put("save/P1/Notes.txt", "stray");
    // Only the lost name is replaced: Soft and Air survive under Default_Bank. All joins the
    // sub-banks of both banks in bank order.
    EXPECT_EQ(describe(*newTree()),
              "Default_Bank user [Soft: Air; ] Pads user [Warm: Glass; ] All fixed [Soft: Air; Warm: Glass; ] ");
    EXPECT_FALSE(exists("save/P1/Notes.txt"));
}

namespace {

// The id of a process that has ended.
pid_t endedProcessId()
{
    // The child leaves through _exit, which skips the exit handlers it inherited from the test
    // process. Waiting for it matters: until it is reaped, an ended child still occupies its id as
    // a zombie and would look like a running process.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

// A writer killed in an earlier process leaves a hidden file, a removal a
// hidden folder; the first tree of a process removes those whose process has
// ended, and keeps those of running processes, links and every other name.
TEST_F(FolderRepair, TheFirstTreeSweepsWhatKilledWritersLeft)
{
    library(kPads);
    // Beside the library's own files, as the target of links that the sweep must not follow.
    const fs::path outside = fs::path(home.path()) / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precious") << "keep";
    // This child sleeps until it is killed, so its id belongs to a running process for the whole
    // test.
    const pid_t running = ::fork();
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    // A scope guard that ends the child however the test is left. The pointer value 1 is never
    // dereferenced; it is there because unique_ptr skips its deleter for null. The kill must come
    // before the wait, which would otherwise block on a child that does not end by itself.
    const std::unique_ptr<void, std::function<void(void*)>> endRunning(reinterpret_cast<void*>(1), [running](void*) {
        ::kill(running, SIGKILL);
        ::waitpid(running, nullptr, 0);
    });
    const std::string ended = std::to_string(endedProcessId());
    const std::string own = std::to_string(::getpid());
    const std::string other = std::to_string(running);

    struct Case {
        std::string path;
        // A folder gets a file inside, so sweeping it means removing its content as well.
        bool folder;
        bool swept;
    };
    const std::string preset = "save/P0/B0/I0/";
    // With an ended id of 4321, ".NomPreset.4321-3.saving" is swept: a dot, a name, the id, a
    // dash, a number and the ending. A folder reads ".P1.deleting.4321.0". The kept rows each
    // break one condition: the process still runs, the id is absent or 0, the number is absent or
    // not a number, the leading dot is missing, or the name is empty.
    const std::vector<Case> cases = {
        {".ambt.dat." + ended + "-0.saving", false, true},
        {"save/P0/.NomPreset." + ended + "-3.saving", false, true},
        {preset + ".Parametres." + ended + "-12.saving", false, true},
        {"save/.P1.deleting." + ended + ".0", true, true},
        {preset + ".Patch1." + own + "-4.saving", false, false},
        {preset + ".Patch2." + other + "-4.saving", false, false},
        {"save/P0/.B1.deleting." + other + ".2", true, false},
        {preset + ".notes.saving", false, false},
        {preset + ".Patch3." + ended + "-x.saving", false, false},
        {preset + "Patch4." + ended + "-1.saving", false, false},
        {preset + ".." + ended + "-1.saving", false, false},
        {preset + ".Patch5.0-1.saving", false, false},
        {preset + ".Patch6." + ended + ".saving", false, false},
    };
    for (const Case& c : cases) {
        if (c.folder)
            put(c.path + "/inner", "x");
        else
            put(c.path, "partial");
    }
    // A link named like a leftover stays, and so does what it points to.
    fs::create_symlink(outside / "precious", at(preset + ".Patch7." + ended + "-1.saving"));
    // This folder itself is to be swept, but it holds a link to a folder elsewhere: the removal
    // has to delete the link and not descend through it.
    fs::create_directories(at("save/.P2.deleting." + ended + ".1"));
    fs::create_directory_symlink(outside, at("save/.P2.deleting." + ended + ".1/outside"));

    const std::string shown = describe(*newTree());

    for (const Case& c : cases)
        EXPECT_EQ(exists(c.path), !c.swept) << c.path;
    // exists looks at the link itself and not at its target, so the target's bytes are checked
    // separately below.
    EXPECT_TRUE(exists(preset + ".Patch7." + ended + "-1.saving"));
    EXPECT_FALSE(exists("save/.P2.deleting." + ended + ".1"));
    EXPECT_EQ(bytesAt(outside / "precious"), "keep");
    // The leftovers that stay on disk must not show up as banks, sub-banks or presets.
    EXPECT_EQ(shown, "Pads fixed [Soft: Air Glass; ] All fixed [Soft: Air Glass; ] ");
}
