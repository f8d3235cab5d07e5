/*
 * Carries out the preset library's file operations inside one data folder, and on absolute paths
 * for the export and import dialogs. Relative paths are checked piece by piece before anything on
 * disk is touched. A write is gathered in a buffer, goes to an unnamed or hidden file beside the
 * target and replaces the target only in Close, while Abandon drops it. Reads, the token scanner
 * and the line reader share one buffered input stream and therefore its position. An object holds
 * one open file at a time, either mInput or mOutFd, with mState telling whether there is one.
 */
#include "presets/CJuceFileIO.h"

#include "common/PluginDataDirectory.h"
#include "common/PluginSpecific.h"
#include "platform/FileCalls.h"
#include "presets/FileDialogService.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t kOutputBufferSize = 32768;
constexpr int kInputBufferSize = 4096;
// What a line read keeps; the rest of a longer line is consumed unseen.
constexpr size_t kMaxKeptLine = 4096;

const char* const kOpenTitle = "Please select the file you want to import...";
const char* const kSaveTitle = "Please select the file you want to export...";
const char* const kReplaceQuestion = " already exists. Do you want to replace it ?";
const char* const kReplaceMessage = "A file or folder with the same name already exists. Replacing it will overwrite "
                                    "its contents.Cancel";
const char* const kReplaceButton = "Replace";

// The range runs from '!' to 'z', so '{', '|', '}', '~' and all bytes from 128 up separate tokens
// just as spaces do. The -1 of nextByte lies outside it too, which ends the loop in scanToken.
bool isTokenByte(int c)
{
    return c >= 33 && c <= 122;
}

bool isPlainName(const std::string& component)
{
    return !component.empty() && component != "." && component != "..";
}

bool isPlainName(const char* name)
{
    return name != nullptr && std::strchr(name, '/') == nullptr && isPlainName(std::string(name));
}

fs::path pathOf(const juce::File& file)
{
    return fs::path(file.getFullPathName().toStdString());
}

// Follows links, so a link to a regular file passes here; paths inside the data folder have had
// their links refused by resolveFrom before.
bool isRegularFile(const juce::File& file)
{
    std::error_code ec;
    return fs::is_regular_file(pathOf(file), ec);
}

bool isLink(const juce::File& file)
{
    std::error_code ec;
    return fs::symlink_status(pathOf(file), ec).type() == fs::file_type::symlink;
}

// Looks at the entry itself, so a link whose target is gone still counts as a taken name. A lookup
// that fails for another reason gives false.
bool entryExists(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// atof in the "C" locale, whatever LC_NUMERIC the host set.
double parseLikeAtof(const char* text)
{
    // Created once and kept for the life of the process. Under a locale with a decimal comma,
    // plain strtod would stop at the point and read "0.5" as 0.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text, nullptr, cLocale);
}

// Converting a double beyond the float range is undefined in C++, so 1e39 is turned into infinity
// explicitly. NaN and infinities take the plain cast.
float toFloatSaturating(double value)
{
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
        return value > 0 ? INFINITY : -INFINITY;
    return static_cast<float>(value);
}

// Atomic because objects on different threads may draw names at the same moment, and each must get
// its own number.
std::atomic<unsigned> gTemporaryCounter{0};

// The hidden name a write goes to before it replaces target. It starts with
// "." so no listing rule of the library mistakes a leftover for one of its
// files, and carries the writer's process id so a leftover of a killed writer
// is known as such (see SweepStaleWrites).
juce::File temporaryNameFor(const juce::File& target)
{
    // For the target "NomPreset", process 812 and counter 3 this gives ".NomPreset.812-3.saving".
    const juce::String name = "." + target.getFileName() + "." + juce::String(currentProcessId()) + "-" +
                              juce::String(gTemporaryCounter++) + ".saving";
    return target.getParentDirectory().getChildFile(name);
}

// Opens a new, empty, hidden sibling of target for writing.
int createTemporarySibling(const juce::File& target, juce::File& created)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const juce::File candidate = temporaryNameFor(target);
        const int fd = createNewFile(candidate.getFullPathName().toRawUTF8());
        if (fd >= 0) {
            created = candidate;
            return fd;
        }
        // Only a taken name is worth another try with the next counter value; a missing folder or
        // a refused permission would fail the same way again.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// The descriptor's file under a new hidden name beside target; false when
// the file system refused.
bool linkTemporary(int fd, const juce::File& target, juce::File& linked)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const juce::File candidate = temporaryNameFor(target);
        if (linkOpenFile(fd, candidate.getFullPathName().toRawUTF8())) {
            linked = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// An unnamed file in target's folder: nothing of it is left when the writer
// is killed. Only where the file system has them and the descriptor can be
// given a name afterwards.
int createUnnamedSibling(const juce::File& target)
{
    return createUnnamedFile(target.getParentDirectory().getFullPathName().toRawUTF8());
}

}  // namespace

CJuceFileIO::CJuceFileIO(PluginSpecific* pluginSpecific)
    : CCPFileIO(pluginSpecific),
      mBase(PluginDataDirectory::locate(juce::String::fromUTF8(
          pluginSpecific != nullptr ? pluginSpecific->productFolder.c_str() : kOrvanaProductFolder)))
{
}

// A write still open is completed here, not dropped, and its result is lost. A caller that wants
// the old file kept has to call Abandon first.
CJuceFileIO::~CJuceFileIO()
{
    Close();
}

int CJuceFileIO::GetAbsolutePath(juce::File& file)
{
    file = mBase;
    return 0;
}

std::optional<juce::File> CJuceFileIO::resolve(const char* relativePath, bool emptyIsBase) const
{
    return resolveFrom(mBase, relativePath, emptyIsBase);
}

// Refuses bad paths instead of normalising them, and gives nullopt at the first component that
// fails. The result need not exist on disk, since Open for writing and Mkdir resolve names they
// are about to create.
std::optional<juce::File> CJuceFileIO::resolveFrom(const juce::File& root, const char* relativePath,
                                                   bool emptyIsRoot) const
{
    if (relativePath == nullptr)
        return std::nullopt;
    const std::string path(relativePath);
    if (path.empty())
        return emptyIsRoot ? std::optional<juce::File>(root) : std::nullopt;

    const std::string separator = mPluginSpecific != nullptr && !mPluginSpecific->separator.empty()
                                      ? mPluginSpecific->separator
                                      : "/";
    juce::File file = root;
    size_t start = 0;
    while (true) {
        const size_t end = path.find(separator, start);
        const std::string component = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A leading, doubled or trailing separator yields an empty component, so "/P1", "P1//B0"
        // and "P1/" all fail. The test for '/' matters when the configured separator is another
        // string: a component could otherwise hide several folder levels.
        if (!isPlainName(component) || component.find('/') != std::string::npos)
            return std::nullopt;
        file = file.getChildFile(juce::String::fromUTF8(component.c_str()));
        // A link inside the data folder is left alone: nothing is read, written
        // or deleted through it, so no operation reaches outside the folder.
        if (isLink(file))
            return std::nullopt;
        if (end == std::string::npos)
            return file;
        start = end + separator.size();
    }
}

// For callers that pass folder and name apart: the name must be a single component, while an empty
// folder means the data folder itself.
std::optional<juce::File> CJuceFileIO::resolveChild(const char* relativeFolder, const char* name) const
{
    if (!isPlainName(name))
        return std::nullopt;
    const auto folder = resolve(relativeFolder, true);
    if (!folder)
        return std::nullopt;
    const juce::File child = folder->getChildFile(juce::String::fromUTF8(name));
    if (isLink(child))
        return std::nullopt;
    return child;
}

// --- dialogs ---------------------------------------------------------------

juce::String CJuceFileIO::openPatternsFor(const std::string& extension)
{
    juce::String pattern = juce::String::fromUTF8(extension.c_str());
    if (pattern.startsWithChar('.'))
        pattern = "*" + pattern;
    // An extension ending in 2 also offers the one without it: ".xyz2" gives "*.xyz2;*.xyz".
    if (pattern.endsWithChar('2'))
        pattern += ";" + pattern.dropLastCharacters(1);
    return pattern;
}

int CJuceFileIO::OpenWithFileDialog(void*, char*, char*, char*)
{
    const std::string extension = mPluginSpecific != nullptr ? mPluginSpecific->presetExtension : std::string();
    const auto chosen = FileDialogService::current().chooseFileToOpen(
        kOpenTitle, juce::File::getSpecialLocation(juce::File::userHomeDirectory), openPatternsFor(extension));
    if (!chosen)
        return kFailed;
    // The user may choose a file anywhere, so the path goes straight to OpenAbsolute and not
    // through resolve.
    return OpenAbsolute(chosen->getFullPathName().toRawUTF8(), "r");
}

int CJuceFileIO::NewWithFileDialog(const char* proposedName, const char* extension, char*)
{
    const juce::String ext = juce::String::fromUTF8(
        extension != nullptr ? extension
                             : (mPluginSpecific != nullptr ? mPluginSpecific->presetExtension.c_str() : ""));
    const juce::String pattern = ext.startsWithChar('.') ? "*" + ext : ext;

    juce::File start = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // The proposed name is the exported item's name: make it one plain file name.
    const juce::String name = juce::String::fromUTF8(proposedName != nullptr ? proposedName : "")
                                  .replaceCharacter('/', '_')
                                  .replaceCharacter('\0', '_');
    // With the extension ".xyz", an item called "Bass/Lead" is proposed as "Bass_Lead.xyz". An
    // empty name, "." or ".." proposes no file, and the dialog starts at the home folder.
    if (name.isNotEmpty() && name != "." && name != "..")
        start = start.getChildFile(name + ext);

    auto chosen = FileDialogService::current().chooseFileToSave(kSaveTitle, start, pattern);
    if (!chosen)
        return kFailed;
    juce::File file = *chosen;
    // The extension is added before the existence check, so the replace question is about the file
    // that will really be written.
    if (ext.isNotEmpty() && !file.getFileName().endsWith(ext))
        file = file.getSiblingFile(file.getFileName() + ext);

    if (file.exists() && !FileDialogService::current().confirmReplace(file.getFileName() + kReplaceQuestion,
                                                                      kReplaceMessage, kReplaceButton))
        return kFailed;
    return OpenAbsolute(file.getFullPathName().toRawUTF8(), "wb");
}

// --- opening and closing -----------------------------------------------------

int CJuceFileIO::Open(const char* relativePath, const char* mode)
{
    const auto file = resolve(relativePath, false);
    if (!file)
        return kCannotOpen;
    return OpenAbsolute(file->getFullPathName().toRawUTF8(), mode);
}

int CJuceFileIO::OpenAbsolute(const char* path, const char* mode)
{
    // A second open on the same object is refused, because it would overwrite the descriptor or
    // stream of the file still in use.
    if (mState == kOpen || path == nullptr || mode == nullptr || !juce::File::isAbsolutePath(path))
        return kCannotOpen;
    const juce::File file(juce::String::fromUTF8(path));
    // Only the letter w matters, so "r+" and "a" open for reading.
    return std::strchr(mode, 'w') != nullptr ? openForWriting(file) : openForReading(file);
}

int CJuceFileIO::openForReading(const juce::File& file)
{
    // Only regular files: opening a FIFO named like a preset file would block
    // the thread, the audio thread among them.
    if (!isRegularFile(file))
        return kCannotOpen;
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (stream->failedToOpen())
        return kCannotOpen;
    // The final true hands the inner stream to the buffered one, which deletes it; hence the
    // release.
    mInput = std::make_unique<juce::BufferedInputStream>(stream.release(), kInputBufferSize, true);
    mState = kOpen;
    return 0;
}

int CJuceFileIO::openForWriting(const juce::File& target)
{
    std::error_code ec;
    // status follows links, so a link counts as what it points to. A missing target is fine, but a
    // folder, a device or a failed lookup is refused before any temporary file is made.
    const auto type = fs::status(pathOf(target), ec).type();
    if (type != fs::file_type::not_found && type != fs::file_type::regular)
        return kCannotOpen;
    // The file is written without a name and named only when complete, so a
    // writer killed on the way leaves nothing; where that is not possible a
    // hidden named file takes its place.
    juce::File temporary;
    // Both kinds of temporary file are made in the target's own folder, because rename cannot move
    // a file to another file system.
    int fd = createUnnamedSibling(target);
    if (fd < 0)
        fd = createTemporarySibling(target, temporary);
    if (fd < 0)
        return kCannotOpen;
    mOutFd = fd;
    mTarget = target;
    // Left empty for an unnamed file; finishWrite tells the two cases apart by this.
    mTemporary = temporary;
    mOutBuffer.assign(kOutputBufferSize, 0);
    mOutUsed = 0;
    mWriteFailed = false;
    mState = kOpen;
    return 0;
}

// Buffered bytes may reach the disk only here, so a write has succeeded only when Close returns 0,
// even if each Write before it did.
int CJuceFileIO::Close()
{
    if (mOutFd >= 0)
        return finishWrite();
    if (mInput != nullptr) {
        mInput.reset();
        mState = kClosed;
        return 0;
    }
    return kNothingOpen;
}

int CJuceFileIO::Abandon()
{
    if (mOutFd >= 0) {
        discardWrite();
        return 0;
    }
    return Close();
}

// The order is fixed: drain the buffer, give an unnamed file its hidden name, then rename that
// over the target. A failure at any step removes the temporary file and leaves the target as it
// was.
int CJuceFileIO::finishWrite()
{
    bool ok = drainOut();
    // Has to be taken before linkTemporary, which fills mTemporary and would make the file look
    // named from the start.
    const bool unnamed = mTemporary == juce::File();
    if (ok && unnamed)
        ok = linkTemporary(mOutFd, mTarget, mTemporary);
    if (!ok) {
        discardWrite();
        return kWriteRefused;
    }
    // The object counts as closed before the steps that can still fail, so whatever they return,
    // the destructor's Close finds nothing to finish a second time.
    const int fd = mOutFd;
    mOutFd = -1;
    mOutBuffer.clear();
    mOutBuffer.shrink_to_fit();
    mState = kClosed;
    // A named file is closed first, where a file system reports late write
    // errors; an unnamed one right after its rename, so its name lives only
    // between two calls.
    if (!unnamed && closeFile(fd) != 0) {
        mTemporary.deleteFile();
        return kWriteRefused;
    }
    // rename replaces the target in one step: it is either the old file or the new one.
    const bool renamed = std::rename(mTemporary.getFullPathName().toRawUTF8(), mTarget.getFullPathName().toRawUTF8()) ==
                         0;
    if (!renamed)
        mTemporary.deleteFile();
    if (unnamed)
        closeFile(fd);
    // kFailed means the finished file could not be renamed; kWriteRefused above means its bytes or
    // its hidden name could not be completed.
    return renamed ? 0 : kFailed;
}

// For an unnamed file closing the descriptor is enough to free it. A named one must also be
// deleted, or it would stay behind in the folder.
void CJuceFileIO::discardWrite()
{
    if (mOutFd >= 0)
        closeFile(mOutFd);
    mOutFd = -1;
    if (mTemporary != juce::File())
        mTemporary.deleteFile();
    mOutBuffer.clear();
    mOutBuffer.shrink_to_fit();
    mOutUsed = 0;
    mState = kClosed;
}

// --- bytes -------------------------------------------------------------------

bool CJuceFileIO::drainOut()
{
    // A failure sticks until the next open: once bytes are lost, later successful writes could not
    // make the file whole, so Close must not let it replace the target.
    if (mWriteFailed)
        return false;
    if (mOutUsed > 0 && !writeAll(mOutFd, mOutBuffer.data(), mOutUsed))
        mWriteFailed = true;
    mOutUsed = 0;
    return !mWriteFailed;
}

// Keeps the bytes in order by emptying the buffer before anything bypasses it. With 32000 bytes
// waiting, another 1000 do not fit into 32768, so the 32000 are written out and the 1000 start the
// buffer afresh. A block as large as the buffer or larger is then written directly.
bool CJuceFileIO::pushOut(const char* data, size_t count)
{
    if (mOutUsed + count <= mOutBuffer.size()) {
        std::memcpy(mOutBuffer.data() + mOutUsed, data, count);
        mOutUsed += count;
        return true;
    }
    if (!drainOut())
        return false;
    if (count < mOutBuffer.size()) {
        std::memcpy(mOutBuffer.data(), data, count);
        mOutUsed = count;
        return true;
    }
    if (!writeAll(mOutFd, data, count))
        mWriteFailed = true;
    return !mWriteFailed;
}

int CJuceFileIO::Write(const void* data, int size, int count)
{
    if (mOutFd < 0)
        return kFailed;
    if (size < 0 || count < 0 || mWriteFailed)
        return kWriteRefused;
    const size_t total = static_cast<size_t>(size) * static_cast<size_t>(count);
    // Tested before the null check, so an empty write succeeds with any pointer. CChunk::Write
    // relies on it for records without payload.
    if (total == 0)
        return 0;
    if (data == nullptr)
        return kWriteRefused;
    return pushOut(static_cast<const char*>(data), total) ? 0 : kWriteRefused;
}

// All or nothing in its result, not in the buffer: asking for 3 items of 2 bytes with 5 bytes left
// returns kEndOfData, though those 5 bytes have been copied and consumed. A request for zero bytes
// returns count without touching the stream.
int CJuceFileIO::Read(void* buffer, int size, int count)
{
    if (mInput == nullptr || buffer == nullptr || size < 0 || count < 0)
        return kNotOpenForReading;
    size_t remaining = static_cast<size_t>(size) * static_cast<size_t>(count);
    char* out = static_cast<char*>(buffer);
    while (remaining > 0) {
        // The stream takes an int length, so larger requests are split into pieces of at most 1
        // GiB.
        const int chunk = static_cast<int>(std::min<size_t>(remaining, 1 << 30));
        const int got = mInput->read(out, chunk);
        if (got <= 0)
            return kEndOfData;
        out += got;
        remaining -= static_cast<size_t>(got);
    }
    return count;
}

int CJuceFileIO::IsEof()
{
    // Without an open read the answer is 1, so a loop that waits for the end stops.
    return mInput == nullptr || mInput->isExhausted() ? 1 : 0;
}

void CJuceFileIO::Flush()
{
    // The result is not returned here, but a failure is remembered and comes back from the next
    // Write or from Close.
    if (mOutFd >= 0)
        drainOut();
}

int CJuceFileIO::GetPos(long* position)
{
    if (mInput == nullptr || position == nullptr)
        return kFailed;
    *position = static_cast<long>(mInput->getPosition());
    return 0;
}

int CJuceFileIO::SetPos(long position)
{
    if (mInput == nullptr || position < 0)
        return kFailed;
    return mInput->setPosition(position) ? 0 : kFailed;
}

int CJuceFileIO::GetStatus()
{
    return mState;
}

// --- the scanner ---------------------------------------------------------------

int CJuceFileIO::nextByte()
{
    unsigned char c = 0;
    // The byte is returned as 0 to 255, so that 255 is not mistaken for the -1 that marks the end.
    return mInput->read(&c, 1) == 1 ? c : -1;
}

// Skips separators, then collects one token and consumes the single byte after it. A zero byte
// stops the scan just like the end of the data, in both loops. The three results let callers
// decide whether a token cut off by the end counts.
CJuceFileIO::Token CJuceFileIO::scanToken(char* buffer)
{
    int c = nextByte();
    while (c > 0 && !isTokenByte(c))
        c = nextByte();
    if (c <= 0) {
        buffer[0] = '\0';
        return Token::none;
    }
    // A longer token keeps its first kMaxToken bytes; the rest is consumed.
    int length = 0;
    while (isTokenByte(c)) {
        if (length < kMaxToken)
            buffer[length++] = static_cast<char>(c);
        c = nextByte();
    }
    buffer[length] = '\0';
    return c <= 0 ? Token::endedByData : Token::complete;
}

int CJuceFileIO::ScanString(char* buffer)
{
    if (mInput == nullptr || buffer == nullptr)
        return kFailed;
    // A token that runs up to the end is accepted here, unlike in ScanFloat. If a zero byte
    // stopped the scan with more data behind it, the result is 0 with an empty string.
    if (scanToken(buffer) == Token::none)
        return mInput->isExhausted() ? kEndOfData : 0;
    return 0;
}

int CJuceFileIO::ScanFloat(float* value)
{
    if (mInput == nullptr || value == nullptr)
        return kFailed;
    char token[kMaxToken + 1];
    // A number needs a byte after it: "0.5" as the very last bytes gives kEndOfData and leaves
    // value alone, while "0.5" and a newline gives 0.5. A token that is no number reads as 0.
    if (scanToken(token) != Token::complete)
        return kEndOfData;
    *value = toFloatSaturating(parseLikeAtof(token));
    return 0;
}

// Accepts LF, CR LF and a lone CR as line ends and keeps none of them. The result is false only
// when no byte was left, so an empty line gives true with an empty string.
bool CJuceFileIO::readLine(std::string& line)
{
    line.clear();
    bool any = false;
    for (int c = nextByte(); c >= 0; c = nextByte()) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            // Only an LF directly after the CR belongs to the same line end; any other byte stays
            // in the stream for the next line.
            if (!mInput->isExhausted() && mInput->peekByte() == '\n')
                nextByte();
            break;
        }
        if (line.size() < kMaxKeptLine)
            line.push_back(static_cast<char>(c));
    }
    return any;
}

// Consumes a whole line for one number, so "12 abc" gives 12 and the next call starts on the
// following line. A line without digits gives 0, and an empty line is reported as kEndOfData even
// when more lines follow.
int CJuceFileIO::scanLineNumber(long long& value)
{
    std::string line;
    readLine(line);
    if (line.empty())
        return kEndOfData;
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        negative = line[i++] == '-';
    // Saturates at the int range instead of overflowing.
    long long magnitude = 0;
    // Capping after each digit keeps the product far below the long long limit however many digits
    // follow. The cap is INT_MAX + 1 so that -2147483648 stays reachable; a positive value is cut
    // to INT_MAX below.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        magnitude = std::min<long long>(magnitude * 10 + (line[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? std::max<long long>(-magnitude, INT_MIN) : std::min<long long>(magnitude, INT_MAX);
    return 0;
}

int CJuceFileIO::ScanInt(int* value)
{
    if (mInput == nullptr || value == nullptr)
        return kFailed;
    long long number = 0;
    const int result = scanLineNumber(number);
    if (result == 0)
        *value = static_cast<int>(number);
    return result;
}

// Shares the int limits of scanLineNumber, so 3000000000 gives 2147483647 even where long is
// wider.
int CJuceFileIO::ScanLong(long* value)
{
    if (mInput == nullptr || value == nullptr)
        return kFailed;
    long long number = 0;
    const int result = scanLineNumber(number);
    if (result == 0)
        *value = static_cast<long>(number);
    return result;
}

// Returns 0 at the end of the data too, with an empty string, so a caller has to ask IsEof to tell
// that from an empty line. Unlike fgets it drops the line end, and what does not fit into size - 1
// bytes is gone, not left for the next call.
int CJuceFileIO::Gets(int size, char* buffer)
{
    if (mInput == nullptr || buffer == nullptr)
        return kNotOpenForReading;
    std::string line;
    readLine(line);
    mLastLine = juce::String::fromUTF8(line.data(), static_cast<int>(line.size()));
    if (size > 0) {
        const size_t copied = std::min(line.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, line.data(), copied);
        buffer[copied] = '\0';
    }
    return 0;
}

// --- folders -----------------------------------------------------------------

int CJuceFileIO::Delete(const char* relativePath)
{
    const auto file = resolve(relativePath, false);
    if (!file)
        return kFailed;
    if (removeFileEntry(file->getFullPathName().toRawUTF8()))
        return 0;
    return kFailed;
}

int CJuceFileIO::Mkdir(const char* relativeFolder, const char* name)
{
    const auto parent = resolve(relativeFolder, true);
    // The name is resolved below the parent and may itself have several components;
    // create_directories makes the levels that are missing.
    const auto folder = parent ? resolveFrom(*parent, name, false) : std::nullopt;
    if (!folder)
        return kFailed;
    std::error_code ec;
    fs::create_directories(pathOf(*folder), ec);
    // Judged by what is there afterwards, so a folder that existed already counts as success,
    // while a file of that name does not.
    return fs::is_directory(pathOf(*folder), ec) ? 0 : kFailed;
}

int CJuceFileIO::Rmdir(const char* relativePath)
{
    const auto folder = resolve(relativePath, false);
    if (!folder)
        return kFailed;
    const fs::path path = pathOf(*folder);
    std::error_code ec;
    const auto type = fs::symlink_status(path, ec).type();
    // A folder that is already gone is a success, so a removal can be repeated.
    if (type == fs::file_type::not_found)
        return 0;
    if (type != fs::file_type::directory)
        return kFailed;
    // remove_all deletes a symbolic link inside the folder, never what it points to.
    fs::remove_all(path, ec);
    return ec ? kFailed : 0;
}

int CJuceFileIO::Rename(const char* relativeFolder, const char* oldName, const char* newName)
{
    const auto from = resolveChild(relativeFolder, oldName);
    const auto to = resolveChild(relativeFolder, newName);
    if (!from || !to)
        return kFailed;
    const std::string fromPath = from->getFullPathName().toStdString();
    const std::string toPath = to->getFullPathName().toStdString();
    if (!entryExists(fromPath))
        return kFailed;
    // Never replaces: a renumbering must not overwrite a folder.
    if (renameNoReplace(fromPath.c_str(), toPath.c_str()) == 0)
        return 0;
    // These two codes say that the system or file system does not offer the non-replacing rename.
    // Any other error, such as a taken name, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return kFailed;
    // Checked by hand for the fallback, because std::rename would replace an existing file or an
    // empty folder.
    if (entryExists(toPath))
        return kFailed;
    return std::rename(fromPath.c_str(), toPath.c_str()) == 0 ? 0 : kFailed;
}

int CJuceFileIO::Copy(const char*, const char*)
{
    return 0;
}

int CJuceFileIO::CopyDir(const char*, const char*)
{
    return 0;
}

// Gives nullopt only for a refused path. A folder that is missing or cannot be read yields an
// empty list, and an error partway ends the walk with the names found so far.
std::optional<std::vector<std::string>> CJuceFileIO::listNames(const char* relativeFolder, Entries kind) const
{
    const auto folder = resolve(relativeFolder, true);
    if (!folder)
        return std::nullopt;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(pathOf(*folder), ec), end; !ec && it != end; it.increment(ec)) {
        // Links are never followed; a link, FIFO or device is neither a file
        // nor a folder of the library, only a name that is taken.
        std::error_code typeError;
        const auto type = it->symlink_status(typeError).type();
        const bool listed = kind == Entries::all || (kind == Entries::folders && type == fs::file_type::directory) ||
                            (kind == Entries::files && type == fs::file_type::regular);
        if (listed)
            names.push_back(it->path().filename().native());
    }
    // Byte order of the names, so nothing depends on the file system's order.
    std::sort(names.begin(), names.end());
    return names;
}

// With 14 entries and max 10, ten buffers are filled and 14 is returned, so a caller can see that
// its array was too short. A max of zero or less fills nothing and just counts, but names must
// still not be null.
int CJuceFileIO::fillList(const char* relativeFolder, Entries kind, int max, char** names) const
{
    if (names == nullptr)
        return kNotOpenForReading;
    const auto found = listNames(relativeFolder, kind);
    if (!found)
        return kFailed;
    const int filled = std::min(std::max(max, 0), static_cast<int>(found->size()));
    for (int i = 0; i < filled; ++i) {
        const std::string& name = (*found)[static_cast<size_t>(i)];
        // Longer names are cut at 255 bytes, which leaves room for the NUL in a buffer of 256. The
        // cut counts bytes, so it can fall inside a UTF-8 character.
        const size_t length = std::min(name.size(), static_cast<size_t>(kMaxListedName));
        std::memcpy(names[i], name.data(), length);
        names[i][length] = '\0';
    }
    return static_cast<int>(std::min<size_t>(found->size(), INT_MAX));
}

int CJuceFileIO::GetNbFiles(const char* relativeFolder)
{
    const auto found = listNames(relativeFolder, Entries::files);
    // A refused path gives the negative kFailed, whereas a missing folder counts as 0.
    return found ? static_cast<int>(found->size()) : kFailed;
}

int CJuceFileIO::GetNbDir(const char* relativeFolder)
{
    const auto found = listNames(relativeFolder, Entries::folders);
    return found ? static_cast<int>(found->size()) : kFailed;
}

int CJuceFileIO::GetFileList(const char* relativeFolder, int max, char** names)
{
    return fillList(relativeFolder, Entries::files, max, names);
}

int CJuceFileIO::GetDirList(const char* relativeFolder, int max, char** names)
{
    return fillList(relativeFolder, Entries::folders, max, names);
}

int CJuceFileIO::GetAllList(const char* relativeFolder, int max, char** names)
{
    return fillList(relativeFolder, Entries::all, max, names);
}

void CJuceFileIO::GetSavePath(std::string& path)
{
    path = mBase.getFullPathName().toStdString();
}
