#pragma once
// A fresh data folder for each test, files written and read around the
// library, and child processes for what a test process must not do to itself
// (give up root, be killed, run into a file-size limit).

#include "common/PluginSpecific.h"
#include "presets/CCPFileIO.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvana::test {

namespace fs = std::filesystem;

class LibraryRig : public ::testing::Test {
protected:
    LibraryRig() : specific(kOrvanaProductFolder, kOrvanaProductCode)
    {
        specific.presetExtension = kOrvanaPresetExtension;
        fs::create_directories(data);
    }

    std::unique_ptr<CCPFileIO> newFile() { return std::unique_ptr<CCPFileIO>(CCPFileIO::GetFileIO(&specific)); }

    fs::path at(const std::string& relative) const { return data / relative; }

    void put(const std::string& relative, const std::string& bytes) const
    {
        fs::create_directories(at(relative).parent_path());
        std::ofstream(at(relative), std::ios::binary) << bytes;
    }

    std::string bytesOf(const std::string& relative) const { return bytesAt(at(relative)); }

    static std::string bytesAt(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool exists(const std::string& relative) const
    {
        std::error_code ec;
        return fs::symlink_status(at(relative), ec).type() != fs::file_type::not_found;
    }

    TempHome home;
    fs::path data{home.dataFolder()};
    PluginSpecific specific;
};

// The bytes of a record stream: each record's id, its length high byte
// first, and its payload.
inline std::string recordBytes(const std::vector<std::pair<std::string, std::string>>& records)
{
    std::string bytes;
    for (const auto& [id, payload] : records) {
        bytes += id.substr(0, 4);
        bytes += static_cast<char>((payload.size() >> 8) & 0xff);
        bytes += static_cast<char>(payload.size() & 0xff);
        bytes += payload;
    }
    return bytes;
}

// The bank file of bank Pads (or another name), sub-bank Soft and preset Air
// with three pairs and one patch file: 210 bytes for Pads.
inline std::vector<std::pair<std::string, std::string>> padsBankRecords(const std::string& bank = "Pads")
{
    return {{"ORVN", "0000"},       {"BANK", bank},          {"NBSB", "01"},           {"SBNK", "Soft"},
            {"NBPR", "01"},         {"PRST", "Air"},         {"NBPA", "03"},           {"PARA", "@ATTR"},
            {"PARV", "Type=Pad"},   {"PARA", "VIB_RATE"},    {"PARV", "5.000000e-01"}, {"PARA", "NUM_PATCH_VOIE1"},
            {"PARV", "0"},          {"NBPT", "01"},          {"PATC", "Patch1"},       {"NBPA", "01"},
            {"PARA", "LFO1_SPEED"}, {"PARV", "2.500000e-01"}};
}

// Runs body in a forked child and gives back what it reported: an empty text
// means every check in the child passed. With dropRoot a root parent's child
// becomes "nobody" first, so permissions bind it as they bind a user.
inline std::string inChild(const std::function<std::string()>& body, bool dropRoot = false)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        if (dropRoot && ::getuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            report = "cannot give up root";
        if (report.empty())
            report = body();
        (void)!::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        report += " (child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return report;
}

// Lets a child that gave up root reach the data folder: every folder of the
// temporary home traversable and every entry readable, as a user's home is.
inline void openToOthers(const fs::path& home)
{
    const auto readable = fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                          fs::perms::others_exec;
    fs::permissions(home, readable, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_directory() || entry.is_regular_file())
            fs::permissions(entry.path(), readable, fs::perm_options::add);
}

// A folder without write permission for the test's lifetime.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(fs::path folder) : mFolder(std::move(folder))
    {
        fs::permissions(mFolder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    ~ReadOnlyFolder() { fs::permissions(mFolder, fs::perms::owner_write, fs::perm_options::add); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    fs::path mFolder;
};

}  // namespace orvana::test
