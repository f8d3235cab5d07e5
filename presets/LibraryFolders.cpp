/*
 * Turns bank, sub-bank and preset numbers into paths, and lists, creates, removes and renumbers
 * the folders behind them. Disk work goes through a CCPFileIO object; functions that get only the
 * plugin record make their own for the length of the call. Nothing read from disk is kept, so each
 * answer is as fresh as its call. RemoveFolderWhole hides a folder under a name holding the
 * process id, and SweepStaleWrites reads that id back, so the two must agree on the pattern.
 * RenumberFolders only translates numbers to names and back around RenumberNamedFolders, which
 * does the renames.
 */
#include "presets/LibraryFolders.h"

#include "common/PluginSpecific.h"
#include "platform/FileCalls.h"
#include "presets/CCPFileIO.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <climits>

namespace {

// Listing more than this is no library folder; existence checks look no further.
constexpr int kMaxListed = 4096;

std::unique_ptr<CCPFileIO> newFileIO(PluginSpecific* specific)
{
    return std::unique_ptr<CCPFileIO>(CCPFileIO::GetFileIO(specific));
}

// The empty test matters because all_of is true for an empty range. "12" passes, "P12" and "-2" do
// not.
bool isBareNumber(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives 0 or the first non-zero result of open, write or close, so a failing Close also counts as
// a failed write. Empty text skips Write and just leaves an empty file, which CreateNamedFolder
// relies on for emptyFile.
int writeNameFile(CCPFileIO& io, const std::string& path, const std::string& text)
{
    int result = io.Open(path.c_str(), "w");
    if (result != 0)
        return result;
    if (!text.empty() && (result = io.Write(text.data(), static_cast<int>(text.size()), 1)) != 0) {
        // After a failed write the file is given up with Abandon, not Close, and the write's own
        // error is what the caller sees.
        io.Abandon();
        return result;
    }
    return io.Close();
}

// Folders below the data folder that a leftover can lie in: save/P/B/I and
// the markers' folder are at most four deep.
constexpr int kSweepDepth = 5;

// Where the run of digits that ends text at end starts; end when there is none.
size_t digitsBefore(const std::string& text, size_t end)
{
    size_t start = end;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    return start;
}

// The process that left a hidden write (".NAME.PID-N.saving") or removal
// (".NAME.deleting.PID.N"); 0 for any other name.
int leftoverOwner(const std::string& name, bool folder)
{
    // The file and folder patterns differ only in these three strings, so one parse serves both.
    // It runs from the end because NAME may itself hold dots and digits.
    const std::string tail = folder ? "" : ".saving";
    const std::string beforeCounter = folder ? "." : "-";
    const std::string beforePid = folder ? ".deleting." : ".";
    if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    // For the file ".A.12-7.saving" the tail starts at 7, the counter "7" at 6 with "-" before it,
    // and the process id "12" spans 3 to 5, so the result is 12.
    const size_t counterEnd = name.size() - tail.size();
    const size_t counterStart = digitsBefore(name, counterEnd);
    if (counterStart == counterEnd || counterStart < 1 || name[counterStart - 1] != beforeCounter[0])
        return 0;
    const size_t pidEnd = counterStart - 1;
    const size_t pidStart = digitsBefore(name, pidEnd);
    // ".", a name of at least one byte, then the marker before the process id.
    if (pidStart == pidEnd || pidEnd - pidStart > 9 || pidStart < beforePid.size() + 2 || name[0] != '.' ||
        name.compare(pidStart - beforePid.size(), beforePid.size(), beforePid) != 0)
        return 0;
    // At most nine digits get here, so the value (up to 999999999) fits an int and stol cannot
    // throw for range.
    const long pid = std::stol(name.substr(pidStart, pidEnd - pidStart));
    return pid > 0 ? static_cast<int>(pid) : 0;
}

bool processRuns(int pid)
{
    return processMayRun(pid);
}

// Asks twice: first with no buffers for the count, then with buffers for the names. The folder can
// change in between, so the second result is held between 0 and the number of buffers. A negative
// count gives an empty list, like an empty folder.
std::vector<std::string> listed(CCPFileIO& io, const std::string& folder, bool folders)
{
    char* none = nullptr;
    const int count = std::min(
        folders ? io.GetDirList(folder.c_str(), 0, &none) : io.GetFileList(folder.c_str(), 0, &none), kMaxListed);
    if (count <= 0)
        return {};
    // One byte more than the longest name leaves room for the terminator. storage must not be
    // resized after names has taken its pointers.
    std::vector<std::vector<char>> storage(static_cast<size_t>(count),
                                           std::vector<char>(CCPFileIO::kMaxListedName + 1));
    std::vector<char*> names;
    for (auto& buffer : storage)
        names.push_back(buffer.data());
    const int found = std::min(folders ? io.GetDirList(folder.c_str(), count, names.data())
                                       : io.GetFileList(folder.c_str(), count, names.data()),
                               count);
    return std::vector<std::string>(names.begin(), names.begin() + std::max(found, 0));
}

// Works on lists taken before anything is deleted, so removals do not disturb the loops. The data
// folder is depth 0 and the deepest folder searched is depth 4. An entry that cannot be removed is
// simply not counted.
int sweepFolder(PluginSpecific* specific, CCPFileIO& io, const std::string& folder, int depth)
{
    int removed = 0;
    for (const std::string& file : listed(io, folder, false)) {
        const int owner = leftoverOwner(file, false);
        if (owner != 0 && !processRuns(owner) && io.Delete(JoinPath(specific, folder, file).c_str()) == 0)
            ++removed;
    }
    for (const std::string& child : listed(io, folder, true)) {
        const int owner = leftoverOwner(child, true);
        if (owner != 0) {
            // A hidden folder is either removed as a whole or left alone; the sweep does not
            // descend into it.
            if (!processRuns(owner) && io.Rmdir(JoinPath(specific, folder, child).c_str()) == 0)
                ++removed;
        } else if (depth + 1 < kSweepDepth) {
            removed += sweepFolder(specific, io, JoinPath(specific, folder, child), depth + 1);
        }
    }
    return removed;
}

}  // namespace

int SweepStaleWrites(PluginSpecific* specific)
{
    auto io = newFileIO(specific);
    return io != nullptr ? sweepFolder(specific, *io, std::string(), 0) : 0;
}

// An empty parent gives the child alone, without a leading separator. Without a record the
// separator is "/".
std::string JoinPath(const PluginSpecific* specific, const std::string& parent, const std::string& child)
{
    if (parent.empty())
        return child;
    return parent + (specific != nullptr ? specific->separator : std::string("/")) + child;
}

std::string NumberedName(const char* prefix, int number)
{
    return std::string(prefix) + std::to_string(number);
}

std::string BankPath(const PluginSpecific* specific, int bank)
{
    return JoinPath(specific, specific != nullptr ? specific->saveFolder : std::string("save"),
                    NumberedName(CCPFileIO::FICHIER_STRING, bank));
}

std::string SubBankPath(const PluginSpecific* specific, int bank, int subBank)
{
    return JoinPath(specific, BankPath(specific, bank), NumberedName(CCPFileIO::BANQUE_STRING, subBank));
}

std::string PresetPath(const PluginSpecific* specific, int bank, int subBank, int preset)
{
    return JoinPath(specific, SubBankPath(specific, bank, subBank), NumberedName(CCPFileIO::INSTRUMENT_STRING, preset));
}

// Nothing is sorted here: the byte order comes from GetAllList, and the binary search in HasEntry
// depends on it.
std::vector<std::string> ListEntries(CCPFileIO& io, const std::string& folder)
{
    char* none = nullptr;
    const int count = std::min(io.GetAllList(folder.c_str(), 0, &none), kMaxListed);
    if (count <= 0)
        return {};
    std::vector<std::vector<char>> storage(static_cast<size_t>(count),
                                           std::vector<char>(CCPFileIO::kMaxListedName + 1));
    std::vector<char*> names;
    for (auto& buffer : storage)
        names.push_back(buffer.data());
    const int listed = std::min(io.GetAllList(folder.c_str(), count, names.data()), count);
    return std::vector<std::string>(names.begin(), names.begin() + std::max(listed, 0));
}

bool HasEntry(CCPFileIO& io, const std::string& folder, const std::string& name)
{
    const auto entries = ListEntries(io, folder);
    return std::binary_search(entries.begin(), entries.end(), name);
}

// The test is on the name file, so a numbered folder without one counts as absent.
int NumberedEntryExists(PluginSpecific* specific, const std::string& parent, const char* prefix, int number,
                        const char* nameFile)
{
    auto io = newFileIO(specific);
    const std::string path = JoinPath(specific, JoinPath(specific, parent, NumberedName(prefix, number)), nameFile);
    if (io->Open(path.c_str(), "rb") != 0)
        return -1;
    io->Close();
    return 0;
}

int CountNumberedEntries(PluginSpecific* specific, const std::string& parent, const char* prefix, const char* nameFile)
{
    int count = 0;
    // The first gap ends the count: with 0, 1 and 3 present the result is 2.
    while (count < kMaxLevelEntries && NumberedEntryExists(specific, parent, prefix, count, nameFile) == 0)
        ++count;
    return count;
}

int CreateNamedFolder(PluginSpecific* specific, const std::string& parent, const std::string& name,
                      const char* nameFile, const std::string& text, const char* emptyFile)
{
    auto io = newFileIO(specific);
    // Never reuse a number that is taken on disk, by another session's folder or by a stray file.
    if (HasEntry(*io, parent, name))
        return CCPFileIO::kFailed;
    // When Mkdir fails, this call has made nothing, so it returns without the Rmdir below.
    int result = io->Mkdir(parent.c_str(), name.c_str());
    if (result != 0)
        return result;
    const std::string folder = JoinPath(specific, parent, name);
    result = writeNameFile(*io, JoinPath(specific, folder, nameFile), text);
    if (result == 0 && emptyFile != nullptr)
        result = writeNameFile(*io, JoinPath(specific, folder, emptyFile), std::string());
    // The result of this cleanup is dropped so that the caller gets the error of the write that
    // failed.
    if (result != 0)
        io->Rmdir(folder.c_str());
    return result;
}

int RemoveFolderWhole(PluginSpecific* specific, const std::string& parent, const std::string& name)
{
    // Keeps two removals of the same name in this process apart; the process id does so between
    // processes.
    static std::atomic<unsigned> counter{0};
    auto io = newFileIO(specific);
    // Gives for example ".P3.deleting.1234.0", the folder form leftoverOwner takes apart.
    const std::string hidden = "." + name + ".deleting." + std::to_string(currentProcessId()) + "." +
                               std::to_string(counter++);
    // The rename decides the outcome. When it fails, an entry no longer listed counts as removed.
    if (io->Rename(parent.c_str(), name.c_str(), hidden.c_str()) != 0)
        return HasEntry(*io, parent, name) ? CCPFileIO::kFailed : 0;
    // Whatever the removal leaves stays under the hidden name, outside every numbering.
    io->Rmdir(JoinPath(specific, parent, hidden).c_str());
    return 0;
}

int RenameInFolder(PluginSpecific* specific, const std::string& parent, const std::string& from, const std::string& to)
{
    auto io = newFileIO(specific);
    return io->Rename(parent.c_str(), from.c_str(), to.c_str());
}

int RenumberFolders(PluginSpecific* specific, const std::string& parent, const char* prefix, std::vector<int>& numbers)
{
    std::vector<std::string> names;
    for (const int number : numbers)
        names.push_back(NumberedName(prefix, number));
    const int result = RenumberNamedFolders(specific, parent, prefix, names);
    // A folder that was moved back still has its old name here, so its number stays as it was.
    for (size_t j = 0; j < numbers.size(); ++j)
        if (names[j] == NumberedName(prefix, static_cast<int>(j)))
            numbers[j] = static_cast<int>(j);
    return result;
}

// With {"P2", "P0", "P1"}, phase 1 renames P2 to 0, P0 to 1 and P1 to 2; phase 2 makes them P0, P1
// and P2. Renaming P2 straight to P0 would meet the folder still holding that name.
int RenumberNamedFolders(PluginSpecific* specific, const std::string& parent, const char* prefix,
                         std::vector<std::string>& names)
{
    const size_t size = names.size();
    auto inPlace = [&](size_t j) { return names[j] == NumberedName(prefix, static_cast<int>(j)); };
    bool anyMove = false;
    for (size_t j = 0; j < size; ++j)
        anyMove = anyMove || !inPlace(j);
    if (!anyMove)
        return 0;

    auto io = newFileIO(specific);
    // A bare number left by an interrupted run would be taken for one of ours.
    for (const auto& entry : ListEntries(*io, parent))
        if (isBareNumber(entry))
            return CCPFileIO::kFailed;

    struct Move {
        size_t element;
        std::string from;
        std::string to;
    };
    // The renames made so far, in order. undo walks them backwards, so each old name is free again
    // when its folder returns to it.
    std::vector<Move> done;
    auto undo = [&] {
        for (auto move = done.rbegin(); move != done.rend(); ++move)
            if (io->Rename(parent.c_str(), move->to.c_str(), move->from.c_str()) == 0)
                names[move->element] = move->from;
    };
    // names changes only after a rename succeeded, so it follows the disk at each step, also
    // between the phases and during undo.
    auto rename = [&](size_t element, const std::string& to) {
        const std::string from = names[element];
        if (io->Rename(parent.c_str(), from.c_str(), to.c_str()) != 0)
            return false;
        done.push_back({element, from, to});
        names[element] = to;
        return true;
    };

    // Positions that now hold a bare number; phase 2 touches these alone and leaves folders that
    // were in place.
    std::vector<size_t> moved;
    for (size_t j = 0; j < size; ++j) {
        if (inPlace(j))
            continue;
        if (!rename(j, std::to_string(j))) {
            undo();
            return CCPFileIO::kFailed;
        }
        moved.push_back(j);
    }
    for (const size_t j : moved) {
        if (!rename(j, NumberedName(prefix, static_cast<int>(j)))) {
            undo();
            return CCPFileIO::kFailed;
        }
    }
    return 0;
}
