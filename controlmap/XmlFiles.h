#pragma once
#include <memory>

#include <juce_core/juce_core.h>

// Reading and writing the control folder's XML files, which are outside input.
namespace XmlFiles {

// Deeper nesting than any file of ours has; JUCE's parser recurses once per
// level and overflows the stack long before a file runs out.
inline constexpr int kMaxDepth = 64;

// True when the elements of the text nest deeper than maxDepth. Counts the way
// JUCE's parser nests (comments, CDATA, declarations and quoted attribute
// values skipped) and never less deep than it.
bool isNestedDeeperThan(const juce::String& text, int maxDepth);

// Far above any file of ours (a configuration of every parameter is some 30 kB).
inline constexpr juce::int64 kMaxFileBytes = 4 << 20;

enum class Read {
    parsed,
    missing,     // nothing at the path
    unreadable,  // not a regular file (a FIFO, a device, a folder, a link loop), too large, or no access
    malformed,   // not UTF-8 or UTF-16 text, nested deeper than kMaxDepth, or not XML
};

// The document element of the file, read through the data folder's checked
// door (platform/RegularFile.h); root is null unless the result is parsed.
Read read(const juce::File& file, std::unique_ptr<juce::XmlElement>& root);

// The document element of the file; null unless read() parsed it.
std::unique_ptr<juce::XmlElement> parse(const juce::File& file);

// An integer attribute: leading white space, an optional sign and digits, as
// JUCE reads it; 0 when missing, without digits or outside the int range.
int readInt(const juce::XmlElement& element, const char* name);

// A number attribute read by JUCE's locale-independent reader; 0 when missing
// or when it is not a finite float.
float readFloat(const juce::XmlElement& element, const char* name);

// Writes the document (UTF-8 header, no DTD, JUCE's line wrap and line ends)
// to a temporary sibling not ending in ".xml", then renames it over the file.
// False, with the old file untouched and nothing left behind, on failure;
// also when something other than a regular file (or nothing) lies at the name.
bool write(const juce::XmlElement& element, const juce::File& file);

}  // namespace XmlFiles
