/*
 * Edits a loaded tree through its creation, rename and deletion calls and checks four things
 * together: the return code, the tree's text form, the files under "save", and the notices that
 * listeners hear. The recurring check compares a fresh scan of the folders with the edited tree,
 * as the two must never drift apart. Failures are provoked by foreign files, a read-only folder
 * and scripted rename errors. In those cases the tree either stays as it was or is loaded again
 * from the folders.
 */
#include "TreeRig.h"
#include "presets/CBank.h"
#include "presets/CCPFileIO.h"
#include "presets/CSubBank.h"
#include "presets/PresetTree.h"
#include "support/FileIODoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace orvana::test;

namespace {

// A name buffer as the plug-in holds one: 24 bytes, and a canary after them.
struct NameBuffer {
    // Copies at most 23 bytes into zeroed storage, so the text is always terminated. The creation
    // calls write the final name back into the caller's buffer, and the canary behind it shows
    // whether they went past 24 bytes.
    explicit NameBuffer(const std::string& text)
    {
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, text.c_str(), std::min(text.size(), sizeof bytes - 1));
        std::memset(canary, 0x5a, sizeof canary);
    }
    char bytes[24];
    char canary[8];
    bool canaryWhole() const
    {
        for (char c : canary)
            if (c != 0x5a)
                return false;
        return true;
    }
};

// Hears each notice with what the tree and the disk show at that moment.
class WatchingListener : public PresetTreeListener {
public:
    // The function is called anew for every notice, so the recorded text shows the state at that
    // moment and not the state when the edit returned.
    WatchingListener(std::function<std::string()> look) : mLook(std::move(look)) {}
    void BankListChanged() override { heard.push_back("bank " + mLook()); }
    void SubBankListChanged() override { heard.push_back("subbank " + mLook()); }
    void PresetListChanged() override { heard.push_back("preset " + mLook()); }
    std::vector<std::string> heard;

private:
    std::function<std::string()> mLook;
};

class Editing : public Tree {
protected:
    // The "All" part of describe.
    static std::string allBank(PresetTree& tree)
    {
        const std::string text = describe(tree);
        // Cuts from the start of the "All" entry to the end of the text, which works because that
        // bank is described last.
        return text.substr(text.find("All fixed"));
    }
};

using Edit = std::function<int(PresetTree&)>;

// Gives a pointer into the string itself. A shorter name written through it ends with a NUL but
// leaves the string's size as it was, so the result has to be read as C text.
char* writable(std::string& text)
{
    return text.data();
}

}  // namespace

TEST_F(Editing, CreatedNamesAreUniqueWithin23BytesAndWrittenBack)
{
    library({{"Strings", {{"Soft", {}}}}, {"Strings0", {{"Soft", {}}}}});
    auto tree = newTree();

    NameBuffer bank("Strings"), subBank("Soft"), preset("");
    ASSERT_EQ(tree->CreerRepertoireFichier(bank.bytes, subBank.bytes, preset.bytes), 0);
    // Strings and Strings0 both exist, so the first free number is 1. The chosen name is written
    // back into the buffer, while an empty name becomes Default with a number.
    EXPECT_STREQ(bank.bytes, "Strings1");
    EXPECT_STREQ(subBank.bytes, "Soft") << "free within its own bank";
    EXPECT_STREQ(preset.bytes, "Default0");
    EXPECT_EQ(bytesOf("save/P2/NomPreset"), "Strings1") << "a created name file holds the bare name";
    EXPECT_EQ(bytesOf("save/P2/B0/NomBanque"), "Soft");
    EXPECT_EQ(bytesOf("save/P2/B0/I0/NomInstrument"), "Default0");
    EXPECT_EQ(bytesOf("save/P2/B0/I0/Parametres"), "");

    const std::string a23(23, 'A');
    // Uniqueness has to fit into 23 bytes, so in a full name the digit takes the last place. The
    // second request for 23 A's gives 22 A's and 0, the third 22 A's and 1. Asking for 22 A's and
    // 0 directly finds 0 and 1 taken and gives 2. The rows depend on each other and must keep
    // their order.
    const struct {
        std::string requested;
        std::string given;
    } presets[] = {
        {"", "Default1"},
        {std::string(60, 'A'), a23},
        {a23, std::string(22, 'A') + "0"},
        {a23, std::string(22, 'A') + "1"},
        {std::string(22, 'A') + "0", std::string(22, 'A') + "2"},
    };
    // The index is looked up by name, as a new bank is sorted in and its place should not be
    // assumed.
    const int bankIndex = tree->SearchBankName("Strings1");
    for (const auto& c : presets) {
        SCOPED_TRACE(c.requested);
        std::string requested = c.requested;  // the 60-byte name needs a larger buffer of its own
        NameBuffer buffer(c.requested);
        char* name = c.requested.size() < 24 ? buffer.bytes : writable(requested);
        ASSERT_EQ(tree->CreerRepertoireInstrument(name, bankIndex, 0), 0);
        EXPECT_EQ(std::string(name), c.given);
        EXPECT_TRUE(buffer.canaryWhole());
        EXPECT_GE(tree->GetBankAt(bankIndex)->GetSubBankAt(0)->SearchPresetName(c.given.c_str()), 0);
    }
    EXPECT_EQ(scanned(), describe(*tree)) << "the folders say what the tree says";
}

TEST_F(Editing, EveryChangeRefreshesAllThenNotifiesThenAsksTheOtherSessions)
{
    struct Case {
        const char* what;
        Edit edit;
        std::vector<std::string> notices;
    };
    // A creation passes through the levels below it, so its notices come from the innermost
    // outwards: preset, then sub-bank, then bank. Renames and deletions touch one level and send
    // one notice.
    const Case cases[] = {
        {"create a bank",
         [](PresetTree& t) {
             NameBuffer bank("Zebra"), subBank("Leads"), preset("Saw");
             return t.CreerRepertoireFichier(bank.bytes, subBank.bytes, preset.bytes);
         },
         {"preset", "subbank", "bank"}},
        {"create a sub-bank",
         [](PresetTree& t) {
             NameBuffer subBank("Leads"), preset("Saw");
             return t.CreerRepertoireBanque(subBank.bytes, preset.bytes, 1);
         },
         {"preset", "subbank"}},
        {"create a preset",
         [](PresetTree& t) {
             NameBuffer preset("Saw");
             return t.CreerRepertoireInstrument(preset.bytes, 1, 0);
         },
         {"preset"}},
        {"rename a bank", [](PresetTree& t) { return t.EcritureNomFichier("Zebra", 0); }, {"bank"}},
        {"rename a sub-bank", [](PresetTree& t) { return t.EcritureNomBanque("Leads", 0, 0); }, {"subbank"}},
        {"rename a preset", [](PresetTree& t) { return t.EcritureNomInstrument("Saw", 0, 0, 0); }, {"preset"}},
        {"delete a bank", [](PresetTree& t) { return t.SuprimeRepertoireFichier(0); }, {"bank"}},
        {"delete a sub-bank", [](PresetTree& t) { return t.SuprimeRepertoireBanque(1, 0); }, {"subbank"}},
        {"delete a preset", [](PresetTree& t) { return t.SuprimeRepertoireInstrument(0, 0, 1); }, {"preset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole data folder is cleared, because modified markers left by the previous case
        // would make the first notice look marked.
        fs::remove_all(data);
        fs::create_directories(data);
        library({{"Alpha", {{"Soft", {"Air", "Glass"}}}}, {"Omega", {{"Warm", {"Pad"}}}}});
        runningFiles(2);
        auto tree = newTree();
        ASSERT_EQ(tree->GetSessionNumber(), 3);
        PresetTree* seen = tree.get();
        // Each notice records the "All" bank together with whether session 1 has its marker yet.
        // That puts the order of the three steps into plain text that can be compared.
        WatchingListener listener([&] { return allBank(*seen) + (exists("modified1") ? "marked" : "unmarked"); });
        tree->AddPresetTreeListener(&listener);

        ASSERT_EQ(c.edit(*tree), 0);
        ASSERT_EQ(listener.heard.size(), c.notices.size());
        const std::string allAfter = allBank(*tree);
        // Every notice finds "All" as the change leaves it; the other sessions hear of it only
        // after the first notice (a nested creation posts before its parent level notifies).
        for (size_t n = 0; n < c.notices.size(); ++n)
            EXPECT_EQ(listener.heard[n], c.notices[n] + " " + allAfter + (n == 0 ? "unmarked" : "marked"));
        EXPECT_TRUE(exists("modified1") && exists("modified2"));
        EXPECT_FALSE(exists("modified3")) << "not this session's own";
        EXPECT_EQ(scanned(), describe(*tree));
        // The listener lives on the stack and is destroyed before the tree, so its registration is
        // taken back first.
        tree->RemovePresetTreeListener(&listener);
    }
}

TEST_F(Editing, ABankCreatedAmongUserBanksTakesItsPlaceByName)
{
    library({{"Keys FACTORY", {{"Soft", {"Air"}}}}, {"Alpha", {{"Soft", {"Air"}}}}, {"Omega", {{"Soft", {"Air"}}}}});
    auto tree = newTree();
    NameBuffer bank("Zebra"), subBank("Leads"), preset("Saw");
    ASSERT_EQ(tree->CreerRepertoireFichier(bank.bytes, subBank.bytes, preset.bytes), 0);
    NameBuffer early("Beta"), subBank2("Leads"), preset2("Saw");
    ASSERT_EQ(tree->CreerRepertoireFichier(early.bytes, subBank2.bytes, preset2.bytes), 0);
    // Zebra first goes to P3, behind Omega. Beta then belongs between Alpha and Omega, so it takes
    // P2 and pushes Omega to P3 and Zebra to P4. The factory bank stays in front.
    EXPECT_EQ(bytesOf("save/P4/NomPreset"), "Zebra");
    EXPECT_EQ(bytesOf("save/P4/B0/NomBanque"), "Leads");
    EXPECT_EQ(bytesOf("save/P4/B0/I0/NomInstrument"), "Saw");
    EXPECT_EQ(bytesOf("save/P2/NomPreset"), "Beta");
    EXPECT_EQ(bytesOf("save/P3/NomPreset"), "Omega");
    // The sub-bank and preset folders move along with their bank, so a scan must find the same
    // tree.
    EXPECT_EQ(scanned(), describe(*tree));
}

TEST_F(Editing, NameFilesAndTheModesTheyAreWrittenWith)
{
    library({{"Keys FACTORY", {{"Soft", {"Air"}}}}, {"Bass", {{"Soft", {"Air"}}}}});
    auto tree = newTree();
    ScopedFileIODouble double_;

    ASSERT_EQ(tree->EcritureNomFichier("Pads", 0), 0);
    // A rename keeps the bank's type: the factory bank gets its FACTORY word back, the user bank
    // gets none. Renamed files end with a NUL, unlike created ones.
    EXPECT_EQ(bytesOf("save/P0/NomPreset"), std::string("Pads FACTORY") + '\0');
    // Bank 0 already has this name, yet the rename keeps it as given. Numbers are added to names
    // on creation only.
    ASSERT_EQ(tree->EcritureNomFichier("Pads", 1), 0);
    EXPECT_EQ(bytesOf("save/P1/NomPreset"), std::string("Pads") + '\0');
    ASSERT_EQ(tree->EcritureNomBanque("Warm", 1, 0), 0);
    EXPECT_EQ(bytesOf("save/P1/B0/NomBanque"), std::string("Warm") + '\0');
    ASSERT_EQ(tree->EcritureNomInstrument("Glass", 1, 0, 0), 0);
    EXPECT_EQ(bytesOf("save/P1/B0/I0/NomInstrument"), std::string("Glass") + '\0');
    const std::vector<std::string> renames = {"Open save/P0/NomPreset wb", "Open save/P1/NomPreset wb",
                                              "Open save/P1/B0/NomBanque wb", "Open save/P1/B0/I0/NomInstrument wb"};
    EXPECT_EQ(double_.script.logOf("Open"), renames);
    EXPECT_EQ(scanned(), describe(*tree)) << "a NUL ends the word the scan reads";

    // The log still holds the four renames, and front() below is meant to be the first open of the
    // creation.
    double_.script.log.clear();
    NameBuffer preset("Lead");
    ASSERT_EQ(tree->CreerRepertoireInstrument(preset.bytes, 1, 0), 0);
    EXPECT_EQ(double_.script.logOf("Open").front(), "Open save/P1/B0/I1/NomInstrument w");
    EXPECT_EQ(bytesOf("save/P1/B0/I1/NomInstrument"), "Lead");

    // Added records are appended as they are: no order, no notice.
    RecordingListener listener;
    tree->AddPresetTreeListener(&listener);
    // The tree takes over this pointer: the same object is found at index 2 afterwards, and the
    // test does not delete it.
    auto* added = new CBank(&specific);
    added->SetName("Aaa");
    ASSERT_EQ(tree->AddBank(added, true), 0);
    EXPECT_EQ(tree->GetBankAt(2), added);
    // By name Aaa would come before Bass, but AddBank only appends. A caller that wants order or
    // notices has to ask for them separately.
    EXPECT_EQ(added->GetIndex(), 2);
    EXPECT_EQ(bytesOf("save/P2/NomPreset"), "Aaa");
    // A null bank is accepted with 0 and adds nothing, so the count stays at 3.
    EXPECT_EQ(tree->AddBank(nullptr, true), 0);
    EXPECT_EQ(tree->GetNbBank(), 3);
    EXPECT_TRUE(listener.heard.empty());
    tree->RemovePresetTreeListener(&listener);
}

TEST_F(Editing, ThePresetFileOpenersUseTheirPathsAndModes)
{
    library({{"Keys", {{"Soft", {"Air"}}}}});
    put("save/P0/B0/I0/Parametres", "multi");
    put("save/P0/B0/I0/Patch3", "single");
    auto tree = newTree();
    {
        char word[CCPFileIO::kMaxToken + 1];
        // The openers return a bare pointer that the caller owns, so it goes straight into a
        // unique_ptr. This read comes before the table, because the write mode used there empties
        // the same file.
        std::unique_ptr<CCPFileIO> file(tree->OuvrirFichierMultiPatchLecture(0, 0, 0));
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->ScanString(word), 0);
        EXPECT_STREQ(word, "multi");
    }
    ScopedFileIODouble double_;
    const struct {
        std::function<CCPFileIO*()> open;
        const char* logged;
        bool opens;
    } cases[] = {
        {[&] { return tree->OuvrirFichierMultiPatchLecture(0, 0, 0); }, "Open save/P0/B0/I0/Parametres rt", true},
        {[&] { return tree->OuvrirFichierSinglePatchLecture(0, 0, 0, 3); }, "Open save/P0/B0/I0/Patch3 rb", true},
        {[&] { return tree->OuvrirFichierMultiPatchEcriture(0, 0, 0); }, "Open save/P0/B0/I0/Parametres wb", true},
        {[&] { return tree->OuvrirFichierSinglePatchEcriture(0, 0, 0, 8); }, "Open save/P0/B0/I0/Patch8 wb", true},
        {[&] { return tree->OuvrirFichierSinglePatchLecture(0, 0, 0, 2); }, "Open save/P0/B0/I0/Patch2 rb", false},
        {[&] { return tree->OuvrirFichierMultiPatchEcriture(0, 0, 5); }, "Open save/P0/B0/I5/Parametres wb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        double_.script.log.clear();
        std::unique_ptr<CCPFileIO> file(c.open());
        EXPECT_EQ(file != nullptr, c.opens);
        EXPECT_EQ(double_.script.logOf("Open"), std::vector<std::string>{c.logged});
        if (file) {
            EXPECT_EQ(file->Close(), 0);
        }
    }
    EXPECT_EQ(bytesOf("save/P0/B0/I0/Parametres"), "") << "written empty";
}

TEST_F(Editing, DeletionsCloseTheGapAndIgnoreWhatIsNotThere)
{
    library({{"A", {{"Soft", {"Air"}}}}, {"B", {{"Soft", {"Air"}}}}, {"C", {{"Soft", {"Air", "Glass"}}}}});
    auto tree = newTree();
    RecordingListener listener;
    tree->AddPresetTreeListener(&listener);

    const auto before = saveContents();
    // The "All" bank and a negative index are ignored with 0, while a missing parent, as in the
    // two calls that follow, gives -1. None of the four may send a notice or touch a file.
    EXPECT_EQ(tree->SuprimeRepertoireFichier(3), 0) << "the All bank";
    EXPECT_EQ(tree->SuprimeRepertoireFichier(-1), 0);
    EXPECT_EQ(tree->SuprimeRepertoireInstrument(0, 1, 0), -1) << "a sub-bank past the end";
    EXPECT_EQ(tree->SuprimeRepertoireBanque(4, 0), -1);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(saveContents(), before);

    ASSERT_EQ(tree->SuprimeRepertoireFichier(1), 0);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"bank"});
    EXPECT_EQ(bytesOf("save/P1/NomPreset"), "C");
    EXPECT_EQ(bytesOf("save/P1/B0/I1/NomInstrument"), "Glass");
    EXPECT_FALSE(exists("save/P2"));
    // Closing the gap renames folders, so this checks that only P0 and P1 remain and no folder was
    // left under a passing name.
    for (const auto& entry : fs::directory_iterator(at("save")))
        EXPECT_TRUE(entry.path().filename() == "P0" || entry.path().filename() == "P1") << entry.path();
    // Presets of the same name from different banks stay separate in "All", so Air appears twice
    // there.
    EXPECT_EQ(describe(*tree), "A user [Soft: Air; ] C user [Soft: Air Glass; ] All fixed [Soft: Air Air Glass; ] ");
    EXPECT_EQ(scanned(), describe(*tree));
}

TEST_F(Editing, ANumberTakenOnDiskIsNeverReused)
{
    library({{"Keys", {{"Soft", {"Air", "Glass"}}}}});
    auto tree = newTree();
    RecordingListener listener;
    tree->AddPresetTreeListener(&listener);

    // Another process made I2 meanwhile.
    put("save/P0/B0/I2/NomInstrument", "Other");
    put("save/P0/B0/I2/Patch1", "theirs");
    NameBuffer first("Zed");
    // The taken folder stops the creation with -21, and the tree is loaded again, so it now knows
    // Other. That is why the same request succeeds afterwards as number 3.
    EXPECT_EQ(tree->CreerRepertoireInstrument(first.bytes, 0, 0), -21);
    EXPECT_EQ(bytesOf("save/P0/B0/I2/NomInstrument"), "Other");
    EXPECT_EQ(bytesOf("save/P0/B0/I2/Patch1"), "theirs");
    EXPECT_EQ(describe(*tree), "Keys user [Soft: Air Glass Other; ] All fixed [Soft: Air Glass Other; ] ");
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"bank", "subbank", "preset"})) << "the reload's notices";
    NameBuffer retry("Zed");
    ASSERT_EQ(tree->CreerRepertoireInstrument(retry.bytes, 0, 0), 0);
    EXPECT_EQ(bytesOf("save/P0/B0/I3/NomInstrument"), "Zed");

    // A stray file or a folder without name file where the next number goes.
    for (const bool file : {true, false}) {
        SCOPED_TRACE(file ? "file" : "folder");
        fs::remove_all(at("save/P0/B0/I4"));
        if (file)
            put("save/P0/B0/I4", "stray");
        else
            put("save/P0/B0/I4/Notes", "stray");
        const std::string stray = file ? "save/P0/B0/I4" : "save/P0/B0/I4/Notes";
        // A stray entry is no preset to the scan, so the reload cannot raise the count and the
        // next attempt meets number 4 again. Both attempts must fail alike and leave the foreign
        // content alone.
        for (int attempt = 0; attempt < 2; ++attempt) {
            NameBuffer name("Zoo");
            EXPECT_EQ(tree->CreerRepertoireInstrument(name.bytes, 0, 0), -21);
            EXPECT_EQ(bytesOf(stray), "stray");
            EXPECT_EQ(tree->GetNbrInstrument(0, 0), 4);
        }
    }
    fs::remove_all(at("save/P0/B0/I4"));

    // The same at the other levels.
    put("save/P1/NomPreset", "Theirs");
    NameBuffer bank("Mine"), subBank("S"), preset("P");
    EXPECT_EQ(tree->CreerRepertoireFichier(bank.bytes, subBank.bytes, preset.bytes), -21);
    EXPECT_EQ(bytesOf("save/P1/NomPreset"), "Theirs");
    // The foreign bank was taken in by the reload, although the creation itself failed.
    EXPECT_EQ(tree->GetNbBank(), 2);
    put("save/P0/B1/NomBanque", "Theirs");
    NameBuffer subBank2("Mine"), preset2("P");
    EXPECT_EQ(tree->CreerRepertoireBanque(subBank2.bytes, preset2.bytes, 0), -21);
    EXPECT_EQ(bytesOf("save/P0/B1/NomBanque"), "Theirs");
    EXPECT_EQ(tree->GetNbrBanque(0), 2);
    EXPECT_EQ(scanned(), describe(*tree));
}

TEST_F(Editing, RefusedNamesChangeNothing)
{
    library({{"Keys", {{"Soft", {"Air"}}}}});
    auto tree = newTree();
    RecordingListener listener;
    tree->AddPresetTreeListener(&listener);
    const auto before = saveContents();
    const std::string described = describe(*tree);

    // A blank, a slash, a byte outside ASCII and a tab are refused with -1. Names with blanks are
    // read from existing files, but edits do not accept them.
    for (const std::string& bad :
         {std::string("a b"), std::string("a/b"), std::string("a") + static_cast<char>(200), std::string("tab\t")}) {
        SCOPED_TRACE(bad);
        NameBuffer name(bad), fine("Fine"), fine2("Fine");
        EXPECT_EQ(tree->CreerRepertoireInstrument(name.bytes, 0, 0), -1);
        // The bad name is the inner one here and in the next call. Names must be checked before
        // the first folder is made, or the refusal would leave a half-built sub-bank or bank
        // behind.
        EXPECT_EQ(tree->CreerRepertoireBanque(fine.bytes, name.bytes, 0), -1);
        EXPECT_EQ(tree->CreerRepertoireFichier(fine.bytes, fine2.bytes, name.bytes), -1);
        EXPECT_STREQ(name.bytes, bad.c_str());
        EXPECT_EQ(tree->EcritureNomFichier(bad.c_str(), 0), -1);
        EXPECT_EQ(tree->EcritureNomBanque(bad.c_str(), 0, 0), -1);
        EXPECT_EQ(tree->EcritureNomInstrument(bad.c_str(), 0, 0, 0), -1);
    }
    // An empty name is an error for a rename, while a creation replaces it with a default name.
    EXPECT_EQ(tree->EcritureNomFichier("", 0), -1);
    EXPECT_EQ(tree->EcritureNomBanque("", 0, 0), -1);
    EXPECT_EQ(tree->EcritureNomInstrument("", 0, 0, 0), -1);
    EXPECT_EQ(tree->EcritureNomInstrument("Fine", 0, 0, 1), -1) << "a preset past the end";
    EXPECT_EQ(tree->EcritureNomFichier("Fine", 1), -1) << "the All bank";
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(saveContents(), before);
    EXPECT_EQ(describe(*tree), described);
}

TEST_F(Editing, AReadOnlySubBankRefusesEveryChangeAndTheTreeKeepsToTheDisk)
{
    library({{"Keys", {{"Soft", {"Air", "Glass"}}}}});
    auto tree = newTree();
    const std::string described = describe(*tree);
    openToOthers(home.path());
    // Only the sub-bank's own folder is read-only. That is enough to stop new folders in it and
    // the renaming or removal of its entries.
    ReadOnlyFolder readOnly(at("save/P0/B0"));
    const std::string report = inChild(
        [&] {
            // Failures are collected as text, because an expectation that fails in a child process
            // would not reach the parent's result. An empty text means success.
            std::string failures;
            RecordingListener listener;
            tree->AddPresetTreeListener(&listener);
            NameBuffer preset("Lead");
            if (tree->CreerRepertoireInstrument(preset.bytes, 0, 0) != -21)
                failures += "creation did not give -21; ";
            // On failure the caller's buffer must still hold the requested name, without a number
            // or any other change.
            if (std::string(preset.bytes) != "Lead")
                failures += "the name was changed; ";
            if (tree->EcritureNomBanque("Hard", 0, 0) != -21)
                failures += "rename did not give -21; ";
            if (tree->SuprimeRepertoireInstrument(0, 0, 1) != -21)
                failures += "deletion did not give -21; ";
            if (describe(*tree) != described)
                failures += "the tree shows " + describe(*tree) + "; ";
            if (!listener.heard.empty())
                failures += "listeners were told of a change; ";
            return failures;
        },
        true);
    EXPECT_EQ(report, "");
    EXPECT_EQ(bytesOf("save/P0/B0/NomBanque"), "Soft");
    EXPECT_EQ(bytesOf("save/P0/B0/I1/NomInstrument"), "Glass");
    EXPECT_FALSE(exists("save/P0/B0/I2"));
}

TEST_F(Editing, ARenumberingTheDiskRefusesReloadsTheTreeFromTheFolders)
{
    library({{"Keys", {{"Soft", {"Air", "Glass"}}}}});
    runningFiles(2);
    auto tree = newTree();
    RecordingListener listener;
    tree->AddPresetTreeListener(&listener);
    ScopedFileIODouble double_;
    // Lets the first folder rename fail. Zed sorts behind Glass, so the rename of Air needs the
    // two preset folders to change places, and that is the step that is refused.
    double_.script.failNth("Rename", 1, -21);

    // The new name is on disk; the folders could not follow the new order.
    EXPECT_EQ(tree->EcritureNomInstrument("Zed", 0, 0, 0), -21);
    EXPECT_EQ(bytesOf("save/P0/B0/I0/NomInstrument"), std::string("Zed") + '\0');
    // The reload follows the folder numbers, so Zed stays in front of Glass, out of order but
    // equal to the disk. Keeping the sorted order in memory would make index 0 point to the wrong
    // folder.
    EXPECT_EQ(describe(*tree), "Keys user [Soft: Zed Glass; ] All fixed [Soft: Zed Glass; ] ");
    // These are the three notices of a reload, where a rename that succeeds sends "preset" alone.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"bank", "subbank", "preset"}));
    EXPECT_TRUE(exists("modified1")) << "the other sessions still hear of the change";
    tree->RemovePresetTreeListener(&listener);
}
