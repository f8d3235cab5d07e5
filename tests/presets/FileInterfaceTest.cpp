/*
 * Checks the return codes, bytes and folder contents that a CCPFileIO object produces on a real
 * folder tree. A test places files with put() or the standard library, acts through an object from
 * newFile(), then looks at the disk with bytesOf(), exists() or a directory iterator, so a wrong
 * result cannot hide behind a good return code. The scanner is tested from a table of steps that
 * one function replays. Several tests run the object in a child process because it may block, be
 * killed or need a lower resource limit. Codes are plain numbers: 0 is success for most calls, and
 * GetStatus gives 2 while nothing is open.
 */
#include "LibraryRig.h"
#include "support/FileIODoubles.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace orvana::test;

namespace {

using FileInterface = LibraryRig;

// One scanner call and what it must give. For 's' and 'g' text is the text
// read; for 'f', 'i' and 'l' number is the value stored (checked only on 0).
struct Step {
    // Selects the branch in runScanCase; a letter without a branch there would check nothing.
    char op;  // s ScanString, f ScanFloat, i ScanInt, l ScanLong, g Gets
    int result;
    // Also compared when the call fails, so {'s', -27, ""} demands that a failed ScanString leaves
    // an empty string.
    std::string text = {};
    // A double holds INT_MAX and INT_MIN exactly, so one field serves the three number types;
    // runScanCase casts it to the type that was read.
    double number = 0;
};

// The steps run in order on one open file, so each starts where the one before stopped. A new step
// in the middle changes what the later ones see.
struct ScanCase {
    const char* name;
    // A std::string rather than a char pointer, because one case has a NUL among its bytes.
    std::string bytes;
    std::vector<Step> steps;
};

// Far longer than the 255 bytes ScanString keeps and than the 300-byte buffer in runScanCase, so a
// copy without a bound would overrun the buffer.
const std::string kLongToken(100000, 'x');

std::vector<ScanCase> scanCases()
{
    // "1,5" must give 1.0: a parser that followed a German locale would take the comma as the
    // decimal point and give 1.5. 1e300 fits a double but not a float, hence the infinity. In the
    // separator case the literal is cut after \x80 and \xff because a hex escape swallows
    // following hex digits, and d and e are such digits. Its explicit length keeps the bytes after
    // the embedded NUL. A float needs a byte after it ("2.5" alone gives -27), while a word or an
    // int may end with the file.
    return {
        {"word, number and line end", "word 1.5\n", {{'s', 0, "word"}, {'f', 0, "", 1.5}, {'s', -27, ""}}},
        {"no float after the last line end", "word 1.5\n", {{'s', 0, "word"}, {'f', 0, "", 1.5}, {'f', -27}}},
        {"last word without line end", "alone", {{'s', 0, "alone"}, {'s', -27, ""}}},
        {"last number without line end stores nothing", "2.5", {{'f', -27}}},
        {"token without digits is 0.0", "abc\n", {{'f', 0, "", 0.0}}},
        {"comma ends the number", "1,5\n", {{'f', 0, "", 1.0}}},
        {"atof forms",
         "+2.5e1 0x10 -.5 7\n",
         {{'f', 0, "", 25}, {'f', 0, "", 16}, {'f', 0, "", -0.5}, {'f', 0, "", 7}}},
        {"beyond the float range is an infinity",
         "1e300 -1e300 x\n",
         {{'f', 0, "", INFINITY}, {'f', 0, "", -INFINITY}}},
        {"bytes 123..255 and NUL separate",
         std::string("a{b~c\x80"
                     "d\xff"
                     "e\0f\n",
                     13),
         {{'s', 0, "a"}, {'s', 0, "b"}, {'s', 0, "c"}, {'s', 0, "d"}, {'s', 0, "e"}, {'s', 0, "f"}, {'s', -27, ""}}},
        {"tabs and control bytes separate", "\t\x01one\x7ftwo\r\n", {{'s', 0, "one"}, {'s', 0, "two"}}},
        {"a long token keeps 255 bytes, the next is right",
         kLongToken + " next\n",
         {{'s', 0, kLongToken.substr(0, 255)}, {'s', 0, "next"}, {'s', -27, ""}}},
        {"empty line is no int though more follow", "\n5\n", {{'i', -27}, {'i', 0, "", 5}}},
        {"int lines end at LF, CRLF, CR and the end",
         "  -42abc\r\n+7\r8",
         {{'i', 0, "", -42}, {'i', 0, "", 7}, {'i', 0, "", 8}, {'i', -27}}},
        {"int line without digits is 0", "abc\n", {{'i', 0, "", 0}}},
        {"ints saturate", "99999999999\n-99999999999\n", {{'i', 0, "", INT_MAX}, {'i', 0, "", INT_MIN}}},
        {"long is the int widened", "99999999999\n-12\n", {{'l', 0, "", INT_MAX}, {'l', 0, "", -12}}},
        {"Gets reads lines and gives 0 at the end",
         "a\r\nb\rc",
         {{'g', 0, "a"}, {'g', 0, "b"}, {'g', 0, "c"}, {'g', 0, ""}}},
        {"Gets then a scan continue on the next line", "skip me 1\n2.5\n", {{'g', 0, "skip me 1"}, {'f', 0, "", 2.5}}},
    };
}

// Replays one case on a file that is already open at its start. The targets are set anew for each
// step, so a value left by an earlier step cannot satisfy a later check.
void runScanCase(CCPFileIO& file, const ScanCase& c)
{
    for (size_t n = 0; n < c.steps.size(); ++n) {
        const Step& step = c.steps[n];
        SCOPED_TRACE("step " + std::to_string(n) + " '" + step.op + "'");
        // Room for the longest result, 255 bytes and the closing NUL.
        char text[300];
        std::memset(text, '#', sizeof text);
        // No case expects -99, so a changed value after a failed call shows that the call stored
        // something it should not have.
        float f = -99.0f;
        int i = -99;
        long l = -99;
        switch (step.op) {
        case 's':
            EXPECT_EQ(file.ScanString(text), step.result);
            EXPECT_EQ(std::string(text), step.text);
            break;
        case 'g':
            EXPECT_EQ(file.Gets(sizeof text, text), step.result);
            // At the end of the file Gets still gives 0, so the empty text is the only sign that
            // no line was left.
            EXPECT_EQ(std::string(text), step.text);
            break;
        case 'f':
            EXPECT_EQ(file.ScanFloat(&f), step.result);
            // Exact comparison works because the expected double is narrowed to float just as a
            // parsed value is; 1e300 aside, the numbers in the table are exact in binary.
            EXPECT_EQ(f, step.result == 0 ? static_cast<float>(step.number) : -99.0f);
            break;
        case 'i':
            EXPECT_EQ(file.ScanInt(&i), step.result);
            EXPECT_EQ(i, step.result == 0 ? static_cast<int>(step.number) : -99);
            break;
        case 'l':
            EXPECT_EQ(file.ScanLong(&l), step.result);
            // 99999999999 would fit a 64-bit long, yet the table expects INT_MAX: the value is cut
            // to the int range before it is widened.
            EXPECT_EQ(l, step.result == 0 ? static_cast<long>(step.number) : -99);
            break;
        }
    }
}

// Sets LC_NUMERIC for its lifetime.
class NumericLocale {
public:
    // A null name only asks for the current locale. The answer is copied into a string because a
    // later setlocale call may overwrite the memory it points to.
    explicit NumericLocale(const char* name) : mPrevious(std::setlocale(LC_NUMERIC, nullptr))
    {
        // setlocale gives null for a locale the system lacks and leaves the old one in force.
        // Without this flag a test would pass in the wrong locale unnoticed.
        mSet = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    // The locale belongs to the whole process, so it must be put back even when an ASSERT leaves
    // the test early; the destructor covers that path too.
    ~NumericLocale() { std::setlocale(LC_NUMERIC, mPrevious.c_str()); }
    bool set() const { return mSet; }

private:
    std::string mPrevious;
    bool mSet = false;
};

}  // namespace

// Runs the whole table twice with the same expected values. The German locale writes decimals with
// a comma, so number parsing that depends on the locale would fail on "1.5" or "1,5" there while
// passing under "C".
TEST_F(FileInterface, ScannerReadsTokensNumbersAndLinesInAnyNumericLocale)
{
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        NumericLocale numeric(locale);
        // Fails rather than skips, since without the second locale the test would prove nothing
        // about locales.
        ASSERT_TRUE(numeric.set()) << "locale missing: scripts/install-deps.sh generates it";
        for (const auto& c : scanCases()) {
            SCOPED_TRACE(c.name);
            put("scan.txt", c.bytes);
            // A new object for each case: the last one is destroyed at the end of its round, so
            // scan.txt is no longer held open when put writes the next bytes.
            auto file = newFile();
            ASSERT_EQ(file->Open("scan.txt", "r"), 0);
            runScanCase(*file, c);
        }
    }
}

// A size of 4 leaves room for "abc" and a NUL, and the rest of that line is dropped. The next two
// calls prove the drop: had "def" stayed, Gets(0) would consume it and the last call would return
// "xyz" instead of an empty string.
TEST_F(FileInterface, GetsCopiesAtMostSizeMinusOneBytes)
{
    put("lines", "abcdef\nxyz\n");
    auto file = newFile();
    ASSERT_EQ(file->Open("lines", "r"), 0);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(file->Gets(4, buffer), 0);
    EXPECT_STREQ(buffer, "abc");
    // The NUL sits at index 3, so index 4 is the first byte beyond the given size and must keep
    // its filler.
    EXPECT_EQ(buffer[4], '#');
    EXPECT_EQ(file->Gets(0, buffer), 0);  // consumes "xyz", copies nothing
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(file->Gets(sizeof buffer, buffer), 0);
    EXPECT_STREQ(buffer, "");
}

// Follows one object from never opened through reading to writing, then checks a second one. The
// order matters: later codes depend on the state left by earlier calls.
TEST_F(FileInterface, OpenStateAndWhatEachStateRefuses)
{
    auto file = newFile();
    char buffer[300];
    int i = 0;
    float f = 0;
    long position = 0;
    // With no file open, Read and Gets refuse with -14, the scanners, Write, GetPos and SetPos
    // with -21, and Close with -20. Callers may tell these apart, so they are pinned one by one.
    EXPECT_EQ(file->GetStatus(), 2);
    EXPECT_EQ(file->Close(), -20);
    EXPECT_EQ(file->Read(buffer, 1, 1), -14);
    EXPECT_EQ(file->Write("x", 1, 1), -21);
    EXPECT_EQ(file->Gets(10, buffer), -14);
    EXPECT_EQ(file->ScanInt(&i), -21);
    EXPECT_EQ(file->ScanFloat(&f), -21);
    EXPECT_EQ(file->ScanString(buffer), -21);
    EXPECT_EQ(file->GetPos(&position), -21);
    EXPECT_EQ(file->SetPos(0), -21);
    // A closed object reports the end of the file, so a loop that runs until IsEof stops.
    EXPECT_EQ(file->IsEof(), 1);

    EXPECT_EQ(file->Open("missing", "r"), -1);
    // A failed Open must leave the object closed and ready for another Open, as the next one
    // shows.
    EXPECT_EQ(file->GetStatus(), 2);

    put("abc", "abcdef");
    ASSERT_EQ(file->Open("abc", "rb"), 0);
    EXPECT_EQ(file->GetStatus(), 0);
    EXPECT_EQ(file->Open("abc", "rb"), -1) << "one stream per object";
    EXPECT_EQ(file->Write("x", 1, 1), -21);
    EXPECT_EQ(file->ScanInt(nullptr), -21);
    EXPECT_EQ(file->Read(nullptr, 1, 1), -14);
    // A complete Read gives 1, not the 0 of a complete Write. The position of 2 afterwards
    // confirms that two bytes were taken.
    EXPECT_EQ(file->Read(buffer, 2, 1), 1);
    EXPECT_EQ(file->GetPos(&position), 0);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(file->SetPos(4), 0);
    EXPECT_EQ(file->IsEof(), 0);
    std::memset(buffer, 0, sizeof buffer);
    // From position 4 of "abcdef" only "ef" remains. The call reports -27 but still delivers those
    // bytes; the zeroed buffer supplies the NUL that the string comparison needs.
    EXPECT_EQ(file->Read(buffer, 1, 3), -27) << "only two bytes are left";
    EXPECT_STREQ(buffer, "ef");
    EXPECT_EQ(file->IsEof(), 1);
    EXPECT_EQ(file->Read(buffer, 0, 1), 1) << "nothing asked, nothing short";
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(file->Close(), -20);

    ASSERT_EQ(file->Open("out", "w"), 0);
    // The file was opened with "w", so Read refuses it just as it refuses a closed object.
    EXPECT_EQ(file->Read(buffer, 1, 1), -14);
    EXPECT_EQ(file->Write("data", 4, 1), 0);
    EXPECT_EQ(file->Write("", 0, 1), 0);
    // Destroying the object keeps the written bytes, as Close does. Abandon is the way to drop
    // them.
    file.reset();  // deleting an open object closes it
    EXPECT_EQ(bytesOf("out"), "data");

    auto other = newFile();
    EXPECT_EQ(other->Copy("abc", "copy"), 0);
    EXPECT_EQ(other->CopyDir("save", "copy"), 0);
    EXPECT_FALSE(exists("copy"));
    std::string savePath;
    other->GetSavePath(savePath);
    EXPECT_EQ(savePath, data.string());
}

// Covers the three ways a write can go on: flushed but still open, closed, and abandoned. Only
// Close may change what the name Parametres shows.
TEST_F(FileInterface, WriteReplacesTheFileOnlyAtCloseAndAbandonKeepsTheOld)
{
    put("save/Parametres", "old bytes");
    auto file = newFile();
    ASSERT_EQ(file->Open("save/Parametres", "w"), 0);
    ASSERT_EQ(file->Write("new", 3, 1), 0);
    file->Flush();
    // Flush must not bring the new bytes under the real name, or a reader could see a half-written
    // file.
    EXPECT_EQ(bytesOf("save/Parametres"), "old bytes");
    std::vector<std::string> siblings;
    // Taken while the file is still open for writing, the only time a temporary name could be
    // seen.
    for (const auto& entry : fs::directory_iterator(at("save")))
        siblings.push_back(entry.path().filename().string());
    // The bytes go to an unnamed file, or where the file system has none to a hidden one.
    ASSERT_LE(siblings.size(), 2u);
    for (const auto& name : siblings)
        if (name != "Parametres") {
            EXPECT_EQ(name[0], '.') << name;
            // rfind with position 0 looks only at the start of the name, so the result is 0
            // exactly when the name begins with "Patch".
            EXPECT_NE(name.rfind("Patch", 0), 0u) << name;
        }
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(bytesOf("save/Parametres"), "new");
    // One entry means that any temporary name is gone after Close.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("save")), {}), 1);

    ASSERT_EQ(file->Open("save/Parametres", "w"), 0);
    ASSERT_EQ(file->Write("half", 4, 1), 0);
    // Drops "half" and closes the object, so the bytes of the last finished write stay in place.
    EXPECT_EQ(file->Abandon(), 0);
    EXPECT_EQ(file->GetStatus(), 2);
    EXPECT_EQ(bytesOf("save/Parametres"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(at("save")), {}), 1);

    // Bigger than the write buffer, in pieces and in one.
    const std::string big(100000, 'b');
    ASSERT_EQ(file->Open("save/big", "w"), 0);
    // 100 writes of 1000 bytes followed by one of 100000 must give 200000 bytes, so neither the
    // pieces nor the large block may be lost where they meet the buffer.
    for (size_t n = 0; n < big.size(); n += 1000)
        ASSERT_EQ(file->Write(big.data() + n, 1, 1000), 0);
    ASSERT_EQ(file->Write(big.data(), 1, static_cast<int>(big.size())), 0);
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(bytesOf("save/big"), big + big);
}

// The counts include names that begin with a dot but not the "." and ".." entries. A missing
// folder counts as empty with 0, unlike a refused path, which gives -21.
TEST_F(FileInterface, ListingsAreSortedCutToMaxAndCountEverything)
{
    for (const char* name : {"c", "a", ".hidden", "B", "b"})
        put(std::string("folder/") + name, "x");
    fs::create_directories(at("folder/sub"));
    fs::create_directories(at("folder/.hiddensub"));

    auto file = newFile();
    EXPECT_EQ(file->GetNbFiles("folder"), 5);
    EXPECT_EQ(file->GetNbDir("folder"), 2);
    EXPECT_EQ(file->GetNbFiles("missing"), 0);
    EXPECT_EQ(file->GetNbDir("missing"), 0);

    // The caller owns the rows and passes an array of pointers to them; the listing only fills
    // them in.
    char storage[8][256];
    char* names[8];
    for (int n = 0; n < 8; ++n) {
        names[n] = storage[n];
        std::strcpy(storage[n], "untouched");
    }
    // Returns all 5 although only 2 names fit, so a caller can detect a cut list. Sorting is by
    // byte value: '.' comes before 'B', and 'B' before 'a'. The third row must stay as it was.
    EXPECT_EQ(file->GetFileList("folder", 2, names), 5);
    EXPECT_STREQ(names[0], ".hidden");
    EXPECT_STREQ(names[1], "B");
    EXPECT_STREQ(names[2], "untouched");

    // Files and folders are merged into one sorted list, not listed one kind after the other.
    EXPECT_EQ(file->GetAllList("folder", 8, names), 7);
    const std::vector<std::string> all(names, names + 7);
    EXPECT_EQ(all, (std::vector<std::string>{".hidden", ".hiddensub", "B", "a", "b", "c", "sub"}));
    EXPECT_EQ(file->GetDirList("folder", 8, names), 2);
    EXPECT_STREQ(names[0], ".hiddensub");
    EXPECT_STREQ(names[1], "sub");
    EXPECT_EQ(file->GetDirList("missing", 8, names), 0);
    // A null list gives -14 even though the folder is valid.
    EXPECT_EQ(file->GetFileList("folder", 2, nullptr), -14);
    EXPECT_EQ(file->GetNbDir(""), 1) << "an empty path lists the data folder itself";
}

TEST_F(FileInterface, FolderOperations)
{
    auto file = newFile();
    // Creates the missing levels on the way as well: P0 did not exist before B0 was made inside
    // it.
    EXPECT_EQ(file->Mkdir("save", "P0/B0"), 0);
    EXPECT_TRUE(fs::is_directory(at("save/P0/B0")));
    EXPECT_EQ(file->Mkdir("save", "P0"), 0) << "exists afterwards";

    put("save/P0/B0/I0/NomInstrument", "Air");
    put("save/P0/B0/NomBanque", "Soft");
    // Removes the folder with all it holds, here a file and a subfolder with its own file.
    EXPECT_EQ(file->Rmdir("save/P0/B0"), 0);
    EXPECT_FALSE(exists("save/P0/B0"));
    EXPECT_EQ(file->Rmdir("save/P0/B0"), 0) << "a missing folder is gone already";

    EXPECT_EQ(file->Delete("save/none"), 0);
    put("save/file", "x");
    EXPECT_EQ(file->Delete("save/file"), 0);
    EXPECT_FALSE(exists("save/file"));
    // Delete and Rmdir each refuse the other's kind, so a mistaken call cannot remove a whole
    // preset folder.
    EXPECT_EQ(file->Delete("save/P0"), -21) << "a folder is no file";
    EXPECT_TRUE(exists("save/P0"));

    put("save/P1/NomPreset", "one");
    put("save/P2/NomPreset", "two");
    // Both contents are checked afterwards, because an error code alone would not show that
    // neither side was touched.
    EXPECT_EQ(file->Rename("save", "P1", "P2"), -21) << "never replaces";
    EXPECT_EQ(bytesOf("save/P1/NomPreset"), "one");
    EXPECT_EQ(bytesOf("save/P2/NomPreset"), "two");
    EXPECT_EQ(file->Rename("save", "P1", "1"), 0);
    EXPECT_EQ(bytesOf("save/1/NomPreset"), "one");
    // P1 became "1" two steps earlier, so the source is missing. Unlike Delete and Rmdir, Rename
    // does not take a missing entry as success.
    EXPECT_EQ(file->Rename("save", "P1", "P5"), -21) << "nothing to move";
    EXPECT_EQ(file->Rename("save/P2", "NomPreset", "other"), 0);
    EXPECT_EQ(bytesOf("save/P2/other"), "two");

    put("save/plain", "keep");
    // An existing folder satisfies Mkdir, but an existing file of that name does not, and its
    // bytes must survive.
    EXPECT_EQ(file->Mkdir("save", "plain"), -21);
    EXPECT_EQ(bytesOf("save/plain"), "keep");
    EXPECT_EQ(file->Rmdir("save/plain"), -21) << "a file is no folder";
    EXPECT_EQ(bytesOf("save/plain"), "keep");
}

// A recursive delete must remove the link as an entry and not enter it. If it followed the link,
// it would empty the folder outside. Here the link lies within the removed folder; Rmdir called on
// a link itself is refused, as a later test shows.
TEST_F(FileInterface, RmdirNeverFollowsALinkOutOfTheFolder)
{
    const fs::path outside = fs::path(home.path()) / "outside";
    fs::create_directories(outside);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the object runs.
    std::ofstream(outside / "precious") << "keep";
    fs::create_directories(at("save/P0"));
    fs::create_directory_symlink(outside, at("save/P0/link"));

    auto file = newFile();
    EXPECT_EQ(file->Rmdir("save/P0"), 0);
    EXPECT_FALSE(exists("save/P0"));
    EXPECT_EQ(bytesAt(outside / "precious"), "keep");
}

TEST_F(FileInterface, PathsThatCouldLeaveTheDataFolderAreRefused)
{
    // Targets a broken check would reach: the data folder's parent and an
    // absolute path inside the temporary home.
    const fs::path parent = data.parent_path();
    std::ofstream(parent / "x") << "outside";
    const std::string absolute = (fs::path(home.path()) / "abs").string();
    std::ofstream(absolute) << "outside";
    // To the system, "a//b" and "./a/b" name this existing file, so their refusal must come from
    // how the path is spelled and not from a missing target.
    put("a/b", "inside");

    auto file = newFile();
    char storage[256];
    char* names[1] = {storage};
    // c_str() keeps every element of the list a char pointer, which lets its type be deduced; each
    // is then copied into bad.
    for (const std::string bad : {"../x", "save/../../x", absolute.c_str(), "a//b", "./a/b", "a/b/", "", "..", "."}) {
        SCOPED_TRACE("'" + bad + "'");
        EXPECT_EQ(file->Open(bad.c_str(), "r"), -1);
        EXPECT_EQ(file->Open(bad.c_str(), "w"), -1);
        EXPECT_EQ(file->GetStatus(), 2);
        EXPECT_EQ(file->Delete(bad.c_str()), -21);
        EXPECT_EQ(file->Rmdir(bad.c_str()), -21);
        EXPECT_EQ(file->Mkdir("save", bad.c_str()), -21);
        EXPECT_EQ(file->Rename("a", bad.c_str(), "y"), -21);
        EXPECT_EQ(file->Rename("a", "b", bad.c_str()), -21);
        // As a folder argument the empty string means the data folder itself, as the listing test
        // shows, so it is left out of these refusals.
        if (!bad.empty()) {
            EXPECT_EQ(file->Mkdir(bad.c_str(), "new"), -21);
            EXPECT_EQ(file->Rename(bad.c_str(), "b", "c"), -21);
            EXPECT_EQ(file->GetNbFiles(bad.c_str()), -21);
            EXPECT_EQ(file->GetFileList(bad.c_str(), 1, names), -21);
        }
    }
    // This file normally exists and is readable, so only the path rule can refuse it.
    EXPECT_EQ(file->Open("/etc/passwd", "r"), -1);
    EXPECT_EQ(file->Rename("a", "b", "c/d"), -21) << "a new name is one name in the same folder";

    EXPECT_EQ(bytesAt(parent / "x"), "outside");
    EXPECT_EQ(bytesAt(absolute), "outside");
    EXPECT_EQ(bytesOf("a/b"), "inside");
    EXPECT_EQ(std::distance(fs::directory_iterator(parent), {}), 2) << "the data folder and x, nothing new";
}

// A plain open of a FIFO for reading waits until some writer appears, so the object has to
// recognise the kind of file without blocking.
TEST_F(FileInterface, OnlyRegularFilesOpen)
{
    ASSERT_EQ(::mkfifo(at("Parametres").c_str(), 0644), 0);
    fs::create_directories(at("save/P0"));
    put("save/P0/NomPreset", "Pads");

    // The child returns its findings as text, which the parent compares with an empty string. A
    // failed EXPECT inside the child would be recorded only in the child's own copy of the test
    // state.
    const std::string report = inChild([&] {
        ::alarm(10);  // a blocking open ends the child instead of hanging the suite
        auto file = newFile();
        std::string failures;
        if (file->Open("Parametres", "r") != -1)
            failures += "FIFO opened for reading; ";
        if (file->Open("Parametres", "w") != -1)
            failures += "FIFO opened for writing; ";
        if (file->Open("save/P0", "r") != -1)
            failures += "folder opened for reading; ";
        if (file->Open("save/P0", "w") != -1)
            failures += "folder opened for writing; ";
        if (file->GetStatus() != 2)
            failures += "object left open; ";
        return failures;
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(bytesOf("save/P0/NomPreset"), "Pads");
    // Only NomPreset may remain: the refused open for writing must not leave a temporary file in
    // the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("save/P0")), {}), 1);
}

TEST_F(FileInterface, ReadOnlyFolderRefusesEveryChangeAndKeepsItsFiles)
{
    put("save/P0/NomPreset", "Pads");
    put("save/P0/B0/NomBanque", "Soft");
    openToOthers(home.path());
    ReadOnlyFolder readOnly(at("save/P0"));

    const std::string report = inChild(
        [&] {
            std::string failures;
            auto file = newFile();
            // A control check: it shows the folder can be reached and read, so the refusals below
            // are about writing. Close runs only if Open succeeded.
            if (file->Open("save/P0/NomPreset", "r") != 0 || file->Close() != 0)
                failures += "the folder is not even readable; ";
            // The failure may come at the open, the write or the close.
            if (file->Open("save/P0/NomPreset", "w") == 0) {
                // The result is kept instead of ending the test because Close has to run either
                // way. Only a write and a Close that both report success count as a failure.
                const bool wrote = file->Write("Other", 5, 1) == 0;
                if (file->Close() == 0 && wrote)
                    failures += "write committed; ";
            }
            if (file->GetStatus() != 2)
                failures += "object left open; ";
            if (file->Mkdir("save/P0", "B1") != -21)
                failures += "Mkdir; ";
            if (file->Rename("save/P0", "B0", "B1") != -21)
                failures += "Rename; ";
            if (file->Delete("save/P0/NomPreset") != -21)
                failures += "Delete; ";
            // The bytes of NomBanque are checked after the child ends, because a delete that
            // emptied B0 and then failed on B0 itself would return an error too.
            if (file->Rmdir("save/P0/B0") != -21)
                failures += "Rmdir; ";
            return failures;
        },
        true);
    EXPECT_EQ(report, "");
    EXPECT_EQ(bytesOf("save/P0/NomPreset"), "Pads");
    EXPECT_EQ(bytesOf("save/P0/B0/NomBanque"), "Soft");
    EXPECT_FALSE(exists("save/P0/B1"));
}

// SIGKILL runs no destructor or handler, so nothing can tidy up: the old bytes survive only if the
// new ones never took the name save/big before Close.
TEST_F(FileInterface, AKilledWriterLeavesTheOldFile)
{
    put("save/big", "old bytes");
    // The child writes one byte once its chunks are done, and the parent waits for it, so the kill
    // lands after the writes and before any Close.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    // The child stays in this block and ends by the kill or by _exit, so it never returns into the
    // test runner.
    if (pid == 0) {
        auto file = newFile();
        // 256 chunks of 4096 bytes make 1 MiB.
        const std::string chunk(4096, 'n');
        if (file->Open("save/big", "w") == 0)
            for (int n = 0; n < 256; ++n)
                file->Write(chunk.data(), 1, static_cast<int>(chunk.size()));
        (void)!::write(ready[1], "w", 1);
        ::pause();
        ::_exit(0);
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(bytesOf("save/big"), "old bytes");
}

TEST_F(FileInterface, AWritePastTheFileSizeLimitFailsAndLeavesTheOldFile)
{
    put("save/big", "old bytes");
    const std::string report = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit of 64 kB, set in the child so that the rest of the suite is not
        // bound by it. With SIGXFSZ ignored, a write past the limit returns an error instead of
        // ending the process.
        const rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto file = newFile();
        if (file->Open("save/big", "w") != 0)
            return std::string("open failed");
        const std::string chunk(4096, 'n');
        bool writeFailed = false;
        // 16 chunks of 4096 bytes fill the limit exactly. Buffering may delay the error beyond the
        // 17th, so the loop goes on up to 256 chunks until a write fails.
        for (int n = 0; n < 256 && !writeFailed; ++n)
            writeFailed = file->Write(chunk.data(), 1, static_cast<int>(chunk.size())) != 0;
        const int closed = file->Close();
        // If the buffer hid the error from every Write, Close is the last chance to report it, and
        // any nonzero code will do.
        if (!writeFailed && closed == 0)
            return std::string("1 MB written past a 64 kB limit");
        // After a failed write, Close must give -29 and not 0, so a caller that looks only at
        // Close still learns that the file was not replaced.
        if (writeFailed && closed != -29)
            return "Close after a failed write gave " + std::to_string(closed);
        return std::string();
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(bytesOf("save/big"), "old bytes");
    EXPECT_EQ(std::distance(fs::directory_iterator(at("save")), {}), 1) << "no temporary file left";
}

// The chosen file lies in the home folder, outside the data folder, and still opens: the path
// rules of the other calls do not bind a file picked by the user.
TEST_F(FileInterface, OpenDialogOffersBothExtensionsAndOpensTheChoice)
{
    ScriptedDialogs dialogs;
    const fs::path chosen = fs::path(home.path()) / "bank.kvt";
    std::ofstream(chosen) << "bank";

    auto file = newFile();
    // No choice has been set yet, which counts as a cancelled dialog.
    EXPECT_EQ(file->OpenWithFileDialog(nullptr, nullptr, nullptr, nullptr), -21) << "cancelled";
    EXPECT_EQ(file->GetStatus(), 2);

    dialogs.openChoice = juce::File(chosen.string());
    ASSERT_EQ(file->OpenWithFileDialog(nullptr, nullptr, nullptr, nullptr), 0);
    // Five zeroed bytes, so the four that are read end in a NUL.
    char bytes[5] = {};
    EXPECT_EQ(file->Read(bytes, 4, 1), 1);
    EXPECT_STREQ(bytes, "bank");

    // The cancelled call also showed its dialog, so the second call is at index 1.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, "Please select the file you want to import...");
    EXPECT_EQ(dialogs.shown[1].start, home.path());
    EXPECT_EQ(dialogs.shown[1].patterns, "*.kvt2;*.kvt");
}

// The library opens no window of its own: until the user interface installs
// its windows (an instance does, with the ones the plug-in hands it) every
// choice is cancelled.
TEST_F(FileInterface, WithoutTheUserInterfacesWindowsEveryChoiceIsCancelled)
{
    auto file = newFile();
    EXPECT_EQ(file->OpenWithFileDialog(nullptr, nullptr, nullptr, nullptr), -21);
    EXPECT_EQ(file->NewWithFileDialog("Pads", nullptr, nullptr), -21);
    EXPECT_EQ(file->GetStatus(), 2);
}

// Walks through cancel, new file, declined replacement and accepted replacement. The index into
// dialogs.shown grows with each window, so inserting a step shifts the later ones.
TEST_F(FileInterface, SaveDialogProposesAPlainNameAndAsksBeforeReplacing)
{
    ScriptedDialogs dialogs;
    const fs::path homePath(home.path());
    auto file = newFile();
    EXPECT_EQ(file->NewWithFileDialog("Pads/Soft", nullptr, nullptr), -21) << "cancelled";
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Please select the file you want to export...");
    // The slash of "Pads/Soft" would make the proposal point into a folder, so it becomes an
    // underscore before the extension is added.
    EXPECT_EQ(dialogs.shown[0].start, (homePath / "Pads_Soft.kvt2").string());
    EXPECT_EQ(dialogs.shown[0].patterns, "*.kvt2");

    // A new file takes the extension.
    dialogs.saveChoice = juce::File((homePath / "mine").string());
    // The choice "mine" has no extension, and the file written is mine.kvt2.
    ASSERT_EQ(file->NewWithFileDialog("Pads", nullptr, nullptr), 0);
    ASSERT_EQ(file->Write("new", 3, 1), 0);
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(bytesAt(homePath / "mine.kvt2"), "new");
    EXPECT_EQ(dialogs.shown.size(), 2u) << "no question for a new file";

    // An existing one: declined, then replaced.
    dialogs.saveChoice = juce::File((homePath / "mine.kvt2").string());
    // replaceAnswer has not been set, so the question is declined. That gives the same -21 as a
    // cancelled dialog and leaves the object closed.
    EXPECT_EQ(file->NewWithFileDialog("Pads", ".kvt2", nullptr), -21);
    EXPECT_EQ(file->GetStatus(), 2);
    EXPECT_EQ(bytesAt(homePath / "mine.kvt2"), "new");
    // Two windows so far, then one save dialog and one question, which is therefore at index 3.
    ASSERT_EQ(dialogs.shown.size(), 4u);
    EXPECT_EQ(dialogs.shown[3].title, "mine.kvt2 already exists. Do you want to replace it ?");
    // For a question this field holds the message with the label of the second button joined
    // straight on, hence "contents.Cancel".
    EXPECT_EQ(dialogs.shown[3].patterns,
              "A file or folder with the same name already exists. Replacing it will overwrite its contents.Cancel");
    EXPECT_EQ(dialogs.shown[3].button, "Replace");

    dialogs.replaceAnswer = true;
    ASSERT_EQ(file->NewWithFileDialog("Pads", ".kvt2", nullptr), 0);
    ASSERT_EQ(file->Write("newer", 5, 1), 0);
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(bytesAt(homePath / "mine.kvt2"), "newer");
}

// Objects made under different homes must keep their own folder. first is made before the second
// home exists and second while it is in force, and each must name the folder that was current when
// it was made.
TEST_F(FileInterface, BaseFolderIsResolvedWhenTheObjectIsMadeAndNeverCreated)
{
    auto first = newFile();
    {
        TempHome other;
        auto second = newFile();
        std::string path;
        second->GetSavePath(path);
        EXPECT_EQ(path, other.dataFolder());
        // Opening for writing must fail instead of creating the missing data folder, which the
        // next check confirms on disk.
        EXPECT_EQ(second->Open("x", "w"), -1) << "the data folder does not exist";
        EXPECT_FALSE(fs::exists(other.dataFolder()));
    }
    std::string path;
    first->GetSavePath(path);
    EXPECT_EQ(path, data.string());
}

namespace {

// Every entry under a folder, links not followed: files with their bytes,
// folders, links with their targets, anything else by its kind.
std::map<std::string, std::string> entriesUnder(const fs::path& folder)
{
    // The map sorts by name, so two snapshots compare equal whatever order the file system lists
    // entries in.
    std::map<std::string, std::string> entries;
    // With an error code the iterator does not throw; a folder that cannot be opened gives an
    // empty map.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // symlink_status describes the link itself, where status would describe its target and
        // make a link look like a plain file or folder.
        const auto type = it->symlink_status().type();
        const std::string name = fs::relative(it->path(), folder).string();
        if (type == fs::file_type::symlink) {
            entries[name] = "link to " + fs::read_symlink(it->path()).string();
        } else if (type == fs::file_type::regular) {
            std::ifstream in(it->path(), std::ios::binary);
            entries[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            // A FIFO ends up here and is never opened, since reading one without a writer would
            // block the test.
            entries[name] = type == fs::file_type::directory ? "<folder>" : "<other>";
        }
    }
    return entries;
}

}  // namespace

// Links inside the data folder, wherever a folder or file is expected: no
// operation reads, writes, deletes or lists anything through one, and the
// link itself stays.
TEST_F(FileInterface, LinksInsideTheDataFolderAreLeftAloneAndNeverFollowed)
{
    const fs::path outside = fs::path(home.path()) / "outside";
    fs::create_directories(outside / "B0");
    std::ofstream(outside / "NomPreset") << "Outside";
    std::ofstream(outside / "B0" / "NomBanque") << "Far";
    put("save/P0/NomPreset", "Pads");
    fs::create_directory_symlink(outside, at("save/P1"));
    fs::create_symlink(outside / "NomPreset", at("save/P0/Linked"));
    // The target "." is the save folder itself, so paths through P3 stay inside the data folder.
    // They must be refused all the same: the rule is about links, not about where they lead.
    fs::create_directory_symlink(".", at("save/P3"));
    // An open for writing that followed this dangling link would create "missing" in the outside
    // folder, which the final comparison would reveal.
    fs::create_symlink(outside / "missing", at("save/P4"));
    ASSERT_EQ(::mkfifo(at("save/P5").c_str(), 0644), 0);
    // Both trees are recorded before the first operation and compared after the last, so a side
    // effect of any call shows up.
    const auto outsideBefore = entriesUnder(outside);
    const auto libraryBefore = entriesUnder(at("save"));

    struct Case {
        const char* path;    // a path through or at the link
        const char* folder;  // its folder and last name, for the operations that take them
        const char* name;
    };
    const Case cases[] = {
        {"save/P1/NomPreset", "save/P1", "NomPreset"},  // through a link to a folder outside
        {"save/P1/B0", "save/P1", "B0"},
        {"save/P1", "save", "P1"},                            // the link itself
        {"save/P0/Linked", "save/P0", "Linked"},              // a link to a file outside
        {"save/P3/P0/NomPreset", "save/P3/P0", "NomPreset"},  // a link to its own folder
        {"save/P3", "save", "P3"},
        {"save/P4", "save", "P4"},  // dangling
        {"save/P4/x", "save/P4", "x"},
    };
    auto file = newFile();
    char storage[4][256];
    char* names[4] = {storage[0], storage[1], storage[2], storage[3]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file->Open(c.path, "r"), -1);
        EXPECT_EQ(file->Open(c.path, "w"), -1);
        EXPECT_EQ(file->GetStatus(), 2);
        EXPECT_EQ(file->Delete(c.path), -21);
        EXPECT_EQ(file->Rmdir(c.path), -21);
        EXPECT_EQ(file->Mkdir(c.path, "new"), -21);
        // For a real folder Mkdir gives 0 when the name exists already; a link with that name has
        // to be refused, even one that leads to a folder.
        EXPECT_EQ(file->Mkdir(c.folder, c.name), -21);
        EXPECT_EQ(file->Rename(c.folder, c.name, "renamed"), -21);
        // Both 0 and a negative code are accepted: a listing may refuse the link or find nothing,
        // but it must not count entries behind it.
        EXPECT_LE(file->GetNbFiles(c.path), 0);
        EXPECT_LE(file->GetAllList(c.path, 4, names), 0);
    }

    // A link or FIFO is neither a file nor a folder of the library, but its name is taken.
    EXPECT_EQ(file->GetDirList("save", 4, names), 1);
    EXPECT_STREQ(names[0], "P0");
    EXPECT_EQ(file->GetFileList("save/P0", 4, names), 1);
    EXPECT_STREQ(names[0], "NomPreset");
    EXPECT_EQ(file->GetFileList("save", 4, names), 0);
    // The count goes beyond the four rows handed over, which are all the call may fill.
    EXPECT_EQ(file->GetAllList("save", 4, names), 5) << "P0, P1, P3, P4 and P5 are taken";
    EXPECT_EQ(file->GetNbDir("save"), 1);

    EXPECT_EQ(entriesUnder(outside), outsideBefore);
    EXPECT_EQ(entriesUnder(at("save")), libraryBefore);
}

// Writes are named only when complete: a writer killed at any point leaves
// no file behind, in the library or in a folder chosen for an export.
TEST_F(FileInterface, AKilledWriterLeavesNothingButTheOldFile)
{
    const fs::path exportFolder = fs::path(home.path()) / "exports";
    fs::create_directories(exportFolder);
    std::ofstream(exportFolder / "Pads.kvt2") << "old export";
    put("save/big", "old bytes");
    // The first round replaces a file in the data folder, the second one at an absolute path, as
    // an export does. Both must leave the same kind of clean folder.
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "export" : "library");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            auto file = newFile();
            const std::string chunk(4096, 'n');
            const int opened = absolute ? file->OpenAbsolute((exportFolder / "Pads.kvt2").c_str(), "wb")
                                        : file->Open("save/big", "w");
            if (opened == 0)
                for (int n = 0; n < 64; ++n)
                    file->Write(chunk.data(), 1, static_cast<int>(chunk.size()));
            // Pushes buffered bytes out before the parent is told to kill, so the new data is as
            // far along as it can be without a Close.
            file->Flush();
            (void)!::write(ready[1], "w", 1);
            ::pause();
            ::_exit(0);
        }
        char signal = 0;
        ASSERT_EQ(::read(ready[0], &signal, 1), 1);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // Comparing the whole folder, not just the old file's bytes, also catches a leftover temporary
    // file, even one with a hidden name.
    EXPECT_EQ(entriesUnder(exportFolder), (std::map<std::string, std::string>{{"Pads.kvt2", "old export"}}));
    EXPECT_EQ(entriesUnder(at("save")), (std::map<std::string, std::string>{{"big", "old bytes"}}));
}
