#pragma once
// The POSIX calls of the preset library, behind small functions: above the
// platform layer no file includes a system header of its own.

#include <cstddef>

// This process's id.
int currentProcessId();
// False only when the system says no process has the id (one that cannot be
// signalled still runs).
bool processMayRun(int pid);

// A new file at path, opened for writing (exclusive, close-on-exec): its
// descriptor, or -1 with errno set (EEXIST when something is there).
int createNewFile(const char* path);
// An unnamed file in folder, opened for writing: -1 where the file system has
// none or the descriptor could not be given a name later.
int createUnnamedFile(const char* folder);
// Gives the file behind fd a new name (a hard link): false with errno set.
bool linkOpenFile(int fd, const char* path);
// Writes all of data, again after an interruption: false on an error.
bool writeAll(int fd, const char* data, std::size_t count);
// 0, or -1 when the system reports an error (late write errors come here).
int closeFile(int fd);
// Renames without replacing what is at to: 0, or -1 with errno set (EINVAL or
// ENOSYS where the file system cannot refuse to replace).
int renameNoReplace(const char* from, const char* to);
// The entry at path is removed, or there was none: true.
bool removeFileEntry(const char* path);
