// Folder repair: turns whatever "save" holds into a library the scan reads
// whole. Each level keeps its expected files and its numbered folders, closes
// the gaps in their numbers, and gains what it lacks: a default name file and
// at least one entry below it. Failures of single operations leave that item
// as it is and the repair goes on.

#include "common/PluginSpecific.h"
#include "presets/CCPFileIO.h"
#include "presets/LibraryFolders.h"
#include "presets/PresetTree.h"
#include "presets/SortOrders.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

std::unique_ptr<CCPFileIO> newFileIO(PluginSpecific* specific)
{
    return std::unique_ptr<CCPFileIO>(CCPFileIO::GetFileIO(specific));
}

// The prefix, an optional minus sign, then only digits, of a value an int holds.
bool numberedName(const std::string& name, const char* prefix, int& number)
{
    const size_t prefixLength = std::strlen(prefix);
    if (name.compare(0, prefixLength, prefix) != 0)
        return false;
    size_t at = prefixLength;
    const bool negative = at < name.size() && name[at] == '-';
    if (negative)
        ++at;
    if (at == name.size())
        return false;
    long long value = 0;
    for (; at < name.size(); ++at) {
        if (name[at] < '0' || name[at] > '9')
            return false;
        value = value * 10 + (name[at] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    number = static_cast<int>(value);
    return true;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Written whole with "wb"; a name file gets its bare text, no terminator.
bool writeFile(PluginSpecific* specific, const std::string& path, const std::string& bytes)
{
    auto io = newFileIO(specific);
    if (io->Open(path.c_str(), "wb") != 0)
        return false;
    if (!bytes.empty() && io->Write(bytes.data(), static_cast<int>(bytes.size()), 1) != 0) {
        io->Abandon();
        return false;
    }
    return io->Close() == 0;
}

std::string defaultName(const char* level)
{
    return std::string(CCPFileIO::DEFAULT_NAME) + "_" + level;
}

bool isPatchFile(const std::string& name)
{
    static const char kPatch[] = "PATCH";
    if (name.size() < sizeof kPatch - 1)
        return false;
    for (size_t c = 0; c < sizeof kPatch - 1; ++c)
        if (std::toupper(static_cast<unsigned char>(name[c])) != kPatch[c])
            return false;
    return true;
}

}  // namespace

bool PresetTree::repaired(bool changed)
{
    if (changed)
        ++mRepairChanges;
    return changed;
}

// Listings give real files and folders only: a link, FIFO or device in the
// library is never repaired, renumbered or removed, nor anything behind it.
std::vector<std::string> PresetTree::listNames(const std::string& folder, bool folders)
{
    auto io = newFileIO(mPluginSpecific);
    const int max = static_cast<int>(mNames.size());
    const int found = folders ? io->GetDirList(folder.c_str(), max, mNames.data())
                              : io->GetFileList(folder.c_str(), max, mNames.data());
    const int listed = std::clamp(found, 0, max);
    // Copied out: the repair of the level below lists into the same buffers.
    return std::vector<std::string>(mNames.begin(), mNames.begin() + listed);
}

std::vector<std::string> PresetTree::keepNumberedFolders(const std::string& folder, const char* prefix)
{
    auto io = newFileIO(mPluginSpecific);
    std::vector<std::pair<int, std::string>> numbered;
    for (const std::string& name : listNames(folder, true)) {
        int number = 0;
        if (numberedName(name, prefix, number))
            numbered.emplace_back(number, name);
        else
            repaired(io->Rmdir(JoinPath(mPluginSpecific, folder, name).c_str()) == 0);
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return CompareInt()(a.first, b.first); });
    std::vector<std::string> names;
    for (const auto& entry : numbered)
        names.push_back(entry.second);
    const std::vector<std::string> before = names;
    RenumberNamedFolders(mPluginSpecific, folder, prefix, names);
    repaired(names != before);
    // Each level holds at least one entry.
    if (names.empty() && repaired(io->Mkdir(folder.c_str(), NumberedName(prefix, 0).c_str()) == 0))
        names.push_back(NumberedName(prefix, 0));
    return names;
}

int PresetTree::CheckRootDir()
{
    const Hold hold(mLock);
    const std::string& save = mPluginSpecific->saveFolder;
    auto io = newFileIO(mPluginSpecific);
    // A file where the library belongs is someone's data: it stays, and there is no library.
    if (io->Open(save.c_str(), "rb") == 0) {
        io->Close();
        return 0;
    }
    mRepairChanges = 0;
    if (!HasEntry(*io, std::string(), save))
        repaired(io->Mkdir("", save.c_str()) == 0);

    for (const std::string& file : listNames(save, false))
        if (file != CCPFileIO::MIDICONTROL && file != CCPFileIO::PRESETMAPCACHE && file != CCPFileIO::PRESETMAPIMAGE)
            repaired(io->Delete(JoinPath(mPluginSpecific, save, file).c_str()) == 0);
    if (listNames(save, false).empty())
        repaired(writeFile(mPluginSpecific, JoinPath(mPluginSpecific, save, CCPFileIO::MIDICONTROL), std::string()));

    const auto banks = keepNumberedFolders(save, CCPFileIO::FICHIER_STRING);
    for (size_t n = 0; n < banks.size(); ++n)
        if (banks[n] == NumberedName(CCPFileIO::FICHIER_STRING, static_cast<int>(n)))
            CheckBankDir(static_cast<int>(n));
    // The tree still holds the folder numbers of before: instances would load
    // and save other presets than they show.
    if (mRepairChanges > 0 && mBuilt)
        ReloadTree();
    return 0;
}

std::vector<std::string> PresetTree::repairLevel(const std::string& folder, const char* nameFile, const char* level,
                                                 const char* childPrefix)
{
    auto io = newFileIO(mPluginSpecific);
    for (const std::string& file : listNames(folder, false))
        if (file != nameFile)
            repaired(io->Delete(JoinPath(mPluginSpecific, folder, file).c_str()) == 0);
    // Folders first: a folder where the name file belongs goes before the file is written.
    auto children = keepNumberedFolders(folder, childPrefix);
    if (listNames(folder, false).empty())
        repaired(writeFile(mPluginSpecific, JoinPath(mPluginSpecific, folder, nameFile), defaultName(level)));
    return children;
}

int PresetTree::CheckBankDir(int n)
{
    const Hold hold(mLock);
    const auto subBanks = repairLevel(bankPath(n), CCPFileIO::PRESET_NAME, "Bank", CCPFileIO::BANQUE_STRING);
    for (size_t m = 0; m < subBanks.size(); ++m)
        if (subBanks[m] == NumberedName(CCPFileIO::BANQUE_STRING, static_cast<int>(m)))
            CheckSubBankDir(n, static_cast<int>(m));
    return 0;
}

int PresetTree::CheckSubBankDir(int n, int m)
{
    const Hold hold(mLock);
    const auto presets = repairLevel(SubBankPath(mPluginSpecific, n, m), CCPFileIO::BANQUE_NAME, "SubBank",
                                     CCPFileIO::INSTRUMENT_STRING);
    for (size_t k = 0; k < presets.size(); ++k)
        if (presets[k] == NumberedName(CCPFileIO::INSTRUMENT_STRING, static_cast<int>(k)))
            CheckPresetDir(n, m, static_cast<int>(k));
    return 0;
}

int PresetTree::CheckPresetDir(int n, int m, int k)
{
    const Hold hold(mLock);
    const std::string folder = PresetPath(mPluginSpecific, n, m, k);
    auto io = newFileIO(mPluginSpecific);
    for (const std::string& inner : listNames(folder, true))
        repaired(io->Rmdir(JoinPath(mPluginSpecific, folder, inner).c_str()) == 0);
    for (const std::string& file : listNames(folder, false))
        if (file != CCPFileIO::INSTRUMENT_NAME && file != CCPFileIO::PARAMETERS_NAME && !isPatchFile(file))
            repaired(io->Delete(JoinPath(mPluginSpecific, folder, file).c_str()) == 0);

    auto files = listNames(folder, false);
    const std::string nameFile = JoinPath(mPluginSpecific, folder, CCPFileIO::INSTRUMENT_NAME);
    // Without its name file the preset would hide itself and every preset after it.
    if (!contains(files, CCPFileIO::INSTRUMENT_NAME))
        repaired(writeFile(mPluginSpecific, nameFile, defaultName("Preset")));
    if (files.size() < 2 && !contains(files, CCPFileIO::PARAMETERS_NAME))
        repaired(
            writeFile(mPluginSpecific, JoinPath(mPluginSpecific, folder, CCPFileIO::PARAMETERS_NAME), std::string()));

    files = listNames(folder, false);
    const std::string firstPatch = CCPFileIO::SINGLE_NAME + std::to_string(1);
    if (files.size() == 2 && !contains(files, firstPatch))
        repaired(writeFile(mPluginSpecific, JoinPath(mPluginSpecific, folder, firstPatch), std::string()));
    return 0;
}
