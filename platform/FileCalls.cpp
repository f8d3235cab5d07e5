/*
 * Thin wrappers over POSIX and Linux calls that report by return value, with which a file can be
 * created unnamed, filled, and only then linked to a path.
 */
#include "platform/FileCalls.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int currentProcessId()
{
    return static_cast<int>(::getpid());
}

bool processMayRun(int pid)
{
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

int createNewFile(const char* path)
{
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int createUnnamedFile(const char* folder)
{
    static const bool namable = ::access("/proc/self/fd", X_OK) == 0;
    if (!namable)
        return -1;
    return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool linkOpenFile(int fd, const char* path)
{
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the link itself would be the
    // source, not the open file.
    return ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

bool writeAll(int fd, const char* data, std::size_t count)
{
    while (count > 0) {
        // A write may be partial: if 4 of 10 bytes go out, the next round sends the remaining 6.
        const ssize_t written = ::write(fd, data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

int closeFile(int fd)
{
    // Not retried after EINTR, since Linux has already released the descriptor.
    return ::close(fd);
}

int renameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

bool removeFileEntry(const char* path)
{
    return ::unlink(path) == 0 || errno == ENOENT || errno == ENOTDIR;
}
