#include "presets/LibraryFolders.h"

#include "core/PluginSpecific.h"
#include "presets/CCPFileIO.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <unistd.h>

namespace {

// Listing more than this is no library folder; existence checks look no further.
constexpr int kMaxListed = 4096;

std::unique_ptr<CCPFileIO> newFileIO(PluginSpecific* specific)
{
    return std::unique_ptr<CCPFileIO>(CCPFileIO::GetFileIO(specific));
}

bool isBareNumber(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int writeNameFile(CCPFileIO& io, const std::string& path, const std::string& text)
{
    int result = io.Open(path.c_str(), "w");
    if (result != 0)
        return result;
    if (!text.empty() && (result = io.Write(text.data(), static_cast<int>(text.size()), 1)) != 0) {
        io.Abandon();
        return result;
    }
    return io.Close();
}

}  // namespace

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
    int result = io->Mkdir(parent.c_str(), name.c_str());
    if (result != 0)
        return result;
    const std::string folder = JoinPath(specific, parent, name);
    result = writeNameFile(*io, JoinPath(specific, folder, nameFile), text);
    if (result == 0 && emptyFile != nullptr)
        result = writeNameFile(*io, JoinPath(specific, folder, emptyFile), std::string());
    if (result != 0)
        io->Rmdir(folder.c_str());
    return result;
}

int RemoveFolderWhole(PluginSpecific* specific, const std::string& parent, const std::string& name)
{
    static std::atomic<unsigned> counter{0};
    auto io = newFileIO(specific);
    const std::string hidden = "." + name + ".deleting." + std::to_string(::getpid()) + "." + std::to_string(counter++);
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
    for (size_t j = 0; j < numbers.size(); ++j)
        if (names[j] == NumberedName(prefix, static_cast<int>(j)))
            numbers[j] = static_cast<int>(j);
    return result;
}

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
    std::vector<Move> done;
    auto undo = [&] {
        for (auto move = done.rbegin(); move != done.rend(); ++move)
            if (io->Rename(parent.c_str(), move->to.c_str(), move->from.c_str()) == 0)
                names[move->element] = move->from;
    };
    auto rename = [&](size_t element, const std::string& to) {
        const std::string from = names[element];
        if (io->Rename(parent.c_str(), from.c_str(), to.c_str()) != 0)
            return false;
        done.push_back({element, from, to});
        names[element] = to;
        return true;
    };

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
