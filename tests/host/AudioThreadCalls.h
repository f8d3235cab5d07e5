#pragma once
// Heap calls and file accesses of the threads a test marks as its audio
// thread. host_tests defines the C library's allocation, open and stat entry
// points itself and exports them, so a plug-in module it loads binds to them;
// each forwards to the C library and counts while the calling thread is
// marked (the host marks it inside effProcessEvents and processReplacing).
// Under the sanitizers, which bring allocators and interceptors of their
// own, nothing is interposed and counting() is false.

namespace orvana::test::audiothread {

bool counting();

// Marks or unmarks the calling thread.
void watch(bool on);

struct Counts {
    long heap = 0;   // malloc, calloc, realloc, free, memalign and the like
    long opens = 0;  // open, open64, openat, openat64, creat, creat64, fopen, fopen64, freopen, opendir
    long stats = 0;  // stat, lstat, fstatat and their 64-bit names, access
};
Counts counts();
void reset();

// Opens of a file named Parametres (any thread): how many preset files were read.
long parametresOpens();
void resetParametresOpens();

}  // namespace orvana::test::audiothread
