// JUCE's ChildProcess on Linux reads its child's output through a stream it
// opens with fdopen on the pipe's descriptor, and when it is destroyed it
// fcloses that stream and then closes the descriptor as well: the second close
// hits whatever file another thread opened in between, which gets the freed
// number. JUCE runs one (gsettings) as it starts under a display, on the host's
// thread, while other instances read and write preset files. Every target that
// links the system library links with --wrap=fdopen (CMakeLists.txt), so the
// stream gets a copy of the descriptor: fclose closes the copy, JUCE's own
// close the original, each exactly once. JUCE's ChildProcess is the only caller.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern "C" FILE* __real_fdopen(int fd, const char* mode);

extern "C" FILE* __wrap_fdopen(int fd, const char* mode)
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0)
        return nullptr;
    const int copy = ::fcntl(fd, (flags & FD_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    if (copy < 0)
        return nullptr;
    FILE* const stream = __real_fdopen(copy, mode);
    if (stream == nullptr) {
        const int error = errno;
        ::close(copy);
        errno = error;
    }
    return stream;
}
