/*
 * Stands in front of the C library's allocation, open and stat functions: a wrapper first reports
 * to a note function and then hands the call on with its arguments. The note function tests a
 * per-thread mark and, when it is set, raises a process-wide atomic counter, so calls from several
 * marked threads add up in one total. Allocation is forwarded through glibc's __libc_ names, the
 * rest through a symbol lookup made on first use. A measurement runs in the order reset(),
 * watch(true), the code under test, watch(false), counts(). Opens of Parametres have a separate
 * counter that ignores the mark.
 */
#include "host/AudioThreadCalls.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORVANA_INTERPOSE_AUDIO_THREAD 1
#endif

namespace {

// One flag per thread, not a depth: a single watch(false) ends the marking however many
// watch(true) calls came before.
thread_local bool tWatched = false;
// Atomic because marked threads may count at the same moment while another thread reads or resets.
std::atomic<long> gHeap{0};
std::atomic<long> gOpens{0};
std::atomic<long> gStats{0};
std::atomic<long> gParametresOpens{0};

#ifdef ORVANA_INTERPOSE_AUDIO_THREAD
// Runs inside malloc and free, so it must not allocate: an allocation here would enter malloc
// again and, on a marked thread, recurse without end.
void noteHeap()
{
    if (tWatched)
        ++gHeap;
}

void noteStat()
{
    if (tWatched)
        ++gStats;
}

void noteOpen(const char* path)
{
    if (tWatched)
        ++gOpens;
    // The last path component must be exactly this name. For "I0/Parametres" the length is 13 and
    // kLength is 10, so the tail matches and path[2] is '/': counted. "OldParametres" has the same
    // length, but path[2] is 'd': not counted. For the bare name the equal lengths settle it
    // first, which keeps the index from reaching -1. A null path gets length 0 and fails the first
    // test.
    static constexpr char kName[] = "Parametres";
    constexpr std::size_t kLength = sizeof kName - 1;
    const std::size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length >= kLength && std::strcmp(path + length - kLength, kName) == 0 &&
        (length == kLength || path[length - kLength - 1] == '/'))
        ++gParametresOpens;
}

// The C library's own definition of name.
template <typename F>
F next(const char* name)
{
    // RTLD_NEXT searches the objects after this one, so the wrapper finds the library's function
    // and not itself.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// open's third argument is only there when the flags create a file.
bool takesMode(int flags)
{
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared; testing for any
    // common bit would take a plain directory open for one that carries a mode.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}
#endif

}  // namespace

namespace orvana::test::audiothread {

// When this is false the counters stay at zero whatever the code does, so a zero count proves
// something only after checking it.
bool counting()
{
#ifdef ORVANA_INTERPOSE_AUDIO_THREAD
    return true;
#else
    return false;
#endif
}

void watch(bool on)
{
    tWatched = on;
}

Counts counts()
{
    // Three separate loads, not one snapshot: calls still running on marked threads may fall
    // between them.
    Counts c;
    c.heap = gHeap.load();
    c.opens = gOpens.load();
    c.stats = gStats.load();
    return c;
}

void reset()
{
    // Leaves the Parametres counter and the thread marks as they are.
    gHeap = 0;
    gOpens = 0;
    gStats = 0;
}

long parametresOpens()
{
    return gParametresOpens.load();
}

void resetParametresOpens()
{
    gParametresOpens = 0;
}

}  // namespace orvana::test::audiothread

#ifdef ORVANA_INTERPOSE_AUDIO_THREAD
// Exported from host_tests (see CMakeLists.txt): a module's calls to these
// names bind here. glibc's fopen and opendir open through internal names, so
// they are counted themselves. The project builds with hidden symbols.
#pragma GCC visibility push(default)
extern "C" {
// Called directly instead of through next(), because dlsym may itself allocate and would come back
// into malloc before the lookup had finished.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n)
{
    noteHeap();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size)
{
    noteHeap();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n)
{
    // Counts once per call, whether the block is new, grows, shrinks or moves.
    noteHeap();
    return __libc_realloc(p, n);
}
void free(void* p)
{
    // Freeing null does no heap work, so it is not counted.
    if (p != nullptr)
        noteHeap();
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n)
{
    noteHeap();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n)
{
    // Counted inside memalign; a note here as well would count the call twice.
    return memalign(alignment, n);
}
int posix_memalign(void** p, size_t alignment, size_t n)
{
    *p = memalign(alignment, n);
    // Failure is reported through the return value, nonzero when memalign gave null.
    return *p != nullptr ? 0 : 12;
}

// The mode is read only when the flags promise one, since reading an absent variadic argument is
// undefined; otherwise 0 is passed on, which the real function ignores. Counting comes before the
// call, so an open that fails counts too. The lookup runs once per wrapper, under the wrapper's
// own name.
#define ORVANA_OPEN_LIKE(name)                                                                                         \
    int name(const char* path, int flags, ...)                                                                         \
    {                                                                                                                  \
        mode_t mode = 0;                                                                                               \
        if (takesMode(flags)) {                                                                                        \
            va_list ap;                                                                                                \
            va_start(ap, flags);                                                                                       \
            mode = va_arg(ap, mode_t);                                                                                 \
            va_end(ap);                                                                                                \
        }                                                                                                              \
        noteOpen(path);                                                                                                \
        static const auto real = next<int (*)(const char*, int, ...)>(#name);                                          \
        return real(path, flags, mode);                                                                                \
    }
// The directory descriptor plays no part in the count: a path of just "Parametres" relative to dir
// is still recognised by its name.
#define ORVANA_OPENAT_LIKE(name)                                                                                       \
    int name(int dir, const char* path, int flags, ...)                                                                \
    {                                                                                                                  \
        mode_t mode = 0;                                                                                               \
        if (takesMode(flags)) {                                                                                        \
            va_list ap;                                                                                                \
            va_start(ap, flags);                                                                                       \
            mode = va_arg(ap, mode_t);                                                                                 \
            va_end(ap);                                                                                                \
        }                                                                                                              \
        noteOpen(path);                                                                                                \
        static const auto real = next<int (*)(int, const char*, int, ...)>(#name);                                     \
        return real(dir, path, flags, mode);                                                                           \
    }
// The 64-bit names are separate symbols, so a caller built for large files would pass by a wrapper
// for open alone.
ORVANA_OPEN_LIKE(open)
ORVANA_OPEN_LIKE(open64)
ORVANA_OPENAT_LIKE(openat)
ORVANA_OPENAT_LIKE(openat64)

// A call counted by note and passed on to the C library's own definition.
#define ORVANA_COUNTED(note, Ret, name, Params, Args)                                                                  \
    Ret name Params                                                                                                    \
    {                                                                                                                  \
        note;                                                                                                          \
        static const auto real = next<Ret(*) Params>(#name);                                                           \
        return real Args;                                                                                              \
    }

// What fortified callers reach for open without a mode.
ORVANA_COUNTED(noteOpen(path), int, __open_2, (const char* path, int flags), (path, flags))
ORVANA_COUNTED(noteOpen(path), int, __open64_2, (const char* path, int flags), (path, flags))
ORVANA_COUNTED(noteOpen(path), int, creat, (const char* path, mode_t mode), (path, mode))
ORVANA_COUNTED(noteOpen(path), int, creat64, (const char* path, mode_t mode), (path, mode))
ORVANA_COUNTED(noteOpen(path), FILE*, fopen, (const char* path, const char* mode), (path, mode))
ORVANA_COUNTED(noteOpen(path), FILE*, fopen64, (const char* path, const char* mode), (path, mode))
ORVANA_COUNTED(noteOpen(path), FILE*, freopen, (const char* path, const char* mode, FILE* stream), (path, mode, stream))
ORVANA_COUNTED(noteOpen(path), DIR*, opendir, (const char* path), (path))

ORVANA_COUNTED(noteStat(), int, stat, (const char* path, struct stat* info), (path, info))
ORVANA_COUNTED(noteStat(), int, stat64, (const char* path, struct stat64* info), (path, info))
ORVANA_COUNTED(noteStat(), int, lstat, (const char* path, struct stat* info), (path, info))
ORVANA_COUNTED(noteStat(), int, lstat64, (const char* path, struct stat64* info), (path, info))
ORVANA_COUNTED(noteStat(), int, fstatat, (int dir, const char* path, struct stat* info, int flags),
               (dir, path, info, flags))
ORVANA_COUNTED(noteStat(), int, fstatat64, (int dir, const char* path, struct stat64* info, int flags),
               (dir, path, info, flags))
ORVANA_COUNTED(noteStat(), int, access, (const char* path, int how), (path, how))
}
#pragma GCC visibility pop
#endif
