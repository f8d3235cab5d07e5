#pragma once
// What a test puts where the data folder expects a regular file: the things a
// reader must skip at once (a FIFO, a link to /dev/zero, a folder, a link to
// itself, a link to nothing), and a record of a folder (every entry's kind and
// bytes, links by their target) to show that nothing else was touched.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace orvana::test {

enum class OddKind { fifo, linkToDevZero, folder, selfLink, danglingLink };

struct OddCase {
    const char* name;
    OddKind kind;
};

inline constexpr OddCase kOddFiles[] = {
    {"FIFO", OddKind::fifo},
    {"link to /dev/zero", OddKind::linkToDevZero},
    {"folder", OddKind::folder},
    {"link to itself", OddKind::selfLink},
    {"link to nothing", OddKind::danglingLink},
};

// The target a dangling link points at; the test checks it never appears.
inline std::string danglingTargetOf(const std::string& path)
{
    return path + ".absent-target";
}

// Makes the thing at path (its folder created first); true when it stands.
inline bool makeOdd(const std::string& path, OddKind kind)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    fs::remove_all(path, ec);
    switch (kind) {
    case OddKind::fifo:
        return ::mkfifo(path.c_str(), 0644) == 0;
    case OddKind::linkToDevZero:
        fs::create_symlink("/dev/zero", path, ec);
        return !ec;
    case OddKind::folder:
        return fs::create_directory(path, ec);
    case OddKind::selfLink:
        fs::create_symlink(fs::path(path).filename(), path, ec);
        return !ec;
    case OddKind::danglingLink:
        fs::create_symlink(danglingTargetOf(path), path, ec);
        return !ec;
    }
    return false;
}

// Every entry under folder by its path relative to it: "dir", "fifo",
// "link:" and the target, "file:" and the bytes, or "other".
inline std::map<std::string, std::string> recordFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> record;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path path = it->path();
        const std::string relative = path.lexically_relative(folder).string();
        const auto status = fs::symlink_status(path);
        if (fs::is_symlink(status)) {
            record[relative] = "link:" + fs::read_symlink(path).string();
        } else if (fs::is_directory(status)) {
            record[relative] = "dir";
        } else if (fs::is_fifo(status)) {
            record[relative] = "fifo";
        } else if (fs::is_regular_file(status)) {
            std::ifstream in(path, std::ios::binary);
            record[relative] = "file:" + std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            record[relative] = "other";
        }
    }
    return record;
}

// The entries in which two records differ, listed for a failure message.
inline std::string differences(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after)
{
    std::string text;
    for (const auto& [path, what] : before) {
        const auto found = after.find(path);
        if (found == after.end())
            text += "gone: " + path + "; ";
        else if (found->second != what)
            text += "changed: " + path + "; ";
    }
    for (const auto& [path, what] : after)
        if (before.count(path) == 0)
            text += "new: " + path + "; ";
    return text;
}

}  // namespace orvana::test
