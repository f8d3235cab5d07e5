#pragma once
// The one door through which the plug-in reads files of its data folder. The
// folder is the user's: any name in it may turn out to be a FIFO, a device, a
// folder or a link to one of them, and JUCE's existsAsFile says yes to all of
// these. Opening one of them by path could block for good (a FIFO waits for a
// writer) or never end (/dev/zero). Here a file is opened without blocking,
// then used only when the opened object is a regular file (a link to a regular
// file counts) of at most the size its reader can take.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace RegularFile {

enum class Status {
    ok,
    missing,     // nothing at the path (a dangling link included)
    notRegular,  // a FIFO, device, socket, folder, or a link loop
    tooLarge,    // more bytes than the reader allows
    unreadable,  // no permission, or an error while reading
    badText,     // readText only: neither strict UTF-8 nor UTF-16 with a byte-order mark
};

// What lies at the path, following links: nothing, a regular file, or something else.
enum class Kind { nothing, regular, other };
Kind kindOf(const juce::File& file);

// True when nothing at all lies at the path, not even a dangling link.
bool isFree(const juce::File& file);

// Creates an empty regular file where nothing lies yet (never through a link);
// its folder and any missing parents are created first.
bool createEmpty(const juce::File& file);

// A stream over the opened regular file; null, with the reason in status, when
// it is anything else or larger than maxBytes.
std::unique_ptr<juce::InputStream> openForReading(const juce::File& file, std::int64_t maxBytes,
                                                  Status* status = nullptr);

// The whole file, at most maxBytes of it.
Status read(const juce::File& file, std::int64_t maxBytes, juce::MemoryBlock& bytes);

// The whole file as text: UTF-8 (a byte-order mark skipped) that passes
// isStrictUtf8, or UTF-16 behind its byte-order mark.
Status readText(const juce::File& file, std::int64_t maxBytes, juce::String& text);

// UTF-8 as its standard defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF, and no NUL byte. JUCE's strings assume every byte sequence
// they hold re-encodes to the same length; anything less strict breaks that.
bool isStrictUtf8(const void* data, std::size_t size);

}  // namespace RegularFile
