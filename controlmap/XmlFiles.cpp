/*
 * Loads XML in stages, each of which can stop it: a size-limited text read, a scan of the nesting
 * depth, and only then JUCE's recursive parser. The attribute readers turn a number that does not
 * fit its type into 0 instead of clamping it. Saving goes through a temporary sibling, so the
 * target is replaced only once the whole document was written without a stream error.
 */
#include "controlmap/XmlFiles.h"

#include "platform/RegularFile.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace XmlFiles {

namespace {

// Index just past the first occurrence of end at or after from; npos-like
// length when there is none.
size_t skipPast(const char* text, size_t length, size_t from, const char* end)
{
    const size_t endLength = std::strlen(end);
    // The bound keeps memcmp inside the text; an end marker cut off by the end of the text does
    // not match.
    for (size_t i = from; i + endLength <= length; ++i)
        if (std::memcmp(text + i, end, endLength) == 0)
            return i + endLength;
    // An unclosed construct swallows the rest, which ends the caller's loop.
    return length;
}

bool startsWith(const char* text, size_t length, size_t at, const char* prefix)
{
    const size_t prefixLength = std::strlen(prefix);
    return at + prefixLength <= length && std::memcmp(text + at, prefix, prefixLength) == 0;
}

}  // namespace

bool isNestedDeeperThan(const juce::String& xml, int maxDepth)
{
    const char* text = xml.toRawUTF8();
    const size_t length = std::strlen(text);
    int depth = 0;
    size_t i = 0;
    while (i < length) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        // The longer openers are tested before the plain "<!", which would otherwise end a comment
        // or CDATA section at its first ">".
        if (startsWith(text, length, i, "<!--")) {
            // Searching from past the opener keeps its own two dashes from counting as part of the
            // closing "-->".
            i = skipPast(text, length, i + 4, "-->");
        } else if (startsWith(text, length, i, "<![CDATA[")) {
            i = skipPast(text, length, i + 9, "]]>");
        } else if (startsWith(text, length, i, "<?")) {
            i = skipPast(text, length, i + 2, "?>");
        } else if (startsWith(text, length, i, "<!")) {
            i = skipPast(text, length, i + 2, ">");
        } else if (startsWith(text, length, i, "</")) {
            // Never below zero: a stray closing tag must not hide later openings.
            depth = depth > 0 ? depth - 1 : 0;
            i = skipPast(text, length, i + 2, ">");
        } else {
            // An opening tag: find its end outside quoted attribute values.
            ++i;
            bool selfClosing = false;
            while (i < length && text[i] != '>') {
                if (text[i] == '"' || text[i] == '\'') {
                    const char quote = text[i];
                    ++i;
                    while (i < length && text[i] != quote)
                        ++i;
                }
                // Overwritten at every step, so it tells whether the last character before ">" was
                // a slash. After a quoted value it sees the closing quote, so a slash inside
                // quotes does not count.
                selfClosing = i < length && text[i] == '/';
                if (i < length)
                    ++i;
            }
            if (i < length)
                ++i;
            // With maxDepth 2, the third element left open returns true at once, without scanning
            // the rest.
            if (!selfClosing && ++depth > maxDepth)
                return true;
        }
    }
    return false;
}

Read read(const juce::File& file, std::unique_ptr<juce::XmlElement>& root)
{
    // Cleared first, so every early return leaves the caller with null, not an older document.
    root.reset();
    juce::String text;
    switch (RegularFile::readText(file, kMaxFileBytes, text)) {
    case RegularFile::Status::ok:
        break;
    case RegularFile::Status::missing:
        return Read::missing;
    case RegularFile::Status::badText:
        return Read::malformed;
    default:
        return Read::unreadable;
    }
    if (text.isEmpty() || isNestedDeeperThan(text, kMaxDepth))
        return Read::malformed;
    root = juce::XmlDocument::parse(text);
    return root != nullptr ? Read::parsed : Read::malformed;
}

std::unique_ptr<juce::XmlElement> parse(const juce::File& file)
{
    std::unique_ptr<juce::XmlElement> root;
    read(file, root);
    return root;
}

int readInt(const juce::XmlElement& element, const char* name)
{
    if (!element.hasAttribute(name))
        return 0;
    const juce::String text = element.getStringAttribute(name);
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (!juce::CharacterFunctions::isDigit(*p))
        return 0;
    // Worked out in long long because the magnitude of the lowest int, 2147483648, does not fit an
    // int.
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                     : std::numeric_limits<int>::max();
    long long magnitude = 0;
    while (juce::CharacterFunctions::isDigit(*p)) {
        magnitude = magnitude * 10 + (*p - '0');
        // Tested after each digit, so magnitude never passes ten times the limit plus 9 and cannot
        // overflow, however long the number. Text after the digits is ignored: "12px" gives 12.
        if (magnitude > limit)
            return 0;
        ++p;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

float readFloat(const juce::XmlElement& element, const char* name)
{
    if (!element.hasAttribute(name))
        return 0.0f;
    const double value = element.getDoubleAttribute(name);
    // Checked before the cast, since converting a double beyond float's range is undefined; 1e39
    // gives 0.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return 0.0f;
    return static_cast<float>(value);
}

bool write(const juce::XmlElement& element, const juce::File& file)
{
    // A FIFO, a folder or a link to nothing at the name was never read: it stays.
    const auto kind = RegularFile::kindOf(file);
    if (kind == RegularFile::Kind::other || (kind == RegularFile::Kind::nothing && !RegularFile::isFree(file)))
        return false;
    // JUCE's own temporary name ends in ".xml" and would be listed as a
    // configuration if a crash left it behind.
    const juce::File temporary = file.getSiblingFile(
        file.getFileName() + ".tmp" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt()));
    // Its destructor deletes the temporary file on the failure returns below.
    juce::TemporaryFile temp(file, temporary);
    {
        // The inner scope closes the stream before the rename.
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return false;
        element.writeTo(out, juce::XmlElement::TextFormat());
        // Flushed before the status is read, so a failed write of buffered bytes is noticed.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

}  // namespace XmlFiles
