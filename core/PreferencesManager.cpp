#include "core/PreferencesManager.h"

#include "platform/JuceGlue.h"
#include "platform/RegularFile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

const char* const kSaveFailedMessage = "Cannot save preferences file";

// Keys compare as JUCE compares them without case: character by character in
// upper case.
std::string foldedKey(const juce::String& key)
{
    return key.toUpperCase().toStdString();
}

// The store's save timer must not survive the framework: JUCE's timer
// thread is rebuilt by the next juceInit and would not know it. Saving now
// also puts the last changes on disk.
void closeStoreBeforeShutdown()
{
    if (auto* store = PreferencesManagerImp::getInstanceIfCreated()) {
        store->saveIfNeeded();
        store->stopTimer();
        store->dispatchPendingMessages();
        // The next first instance reads the file into a new store; kept, this
        // one would be lost when a host unloads the module.
        PreferencesManagerImp::deleteInstance();
    }
}

}  // namespace

PreferencesManagerImp::PreferencesManagerImp() : juce::PropertySet(true)
{
    // The framework's shutdown closes whichever store exists by then.
    juceSetShutdownHook(&closeStoreBeforeShutdown);
}

PreferencesManagerImp::~PreferencesManagerImp()
{
    try {
        saveIfNeeded();
    } catch (...) {
        // Nothing to report to from a destructor beyond the log line.
    }
}

void PreferencesManagerImp::setPreferenceFile(const juce::File& file)
{
    file_ = file;
    // Created only where nothing lies: never through a dangling link, never in
    // place of a FIFO or a folder, which stay as they are and go unread.
    if (RegularFile::isFree(file_))
        RegularFile::createEmpty(file_);
    readFile();
}

void PreferencesManagerImp::readFile()
{
    juce::MemoryBlock bytes;
    if (RegularFile::read(file_, kMaxFileBytes, bytes) != RegularFile::Status::ok)
        return;
    const char* const text = static_cast<const char*>(bytes.getData());
    const std::size_t size = bytes.getSize();

    const juce::ScopedLock sl(getLock());
    auto& pairs = getAllProperties();
    // Where each key already stands, by the key's case-folded form: a lookup
    // per line instead of a walk through every key.
    std::unordered_map<std::string, int> index;
    index.reserve(static_cast<std::size_t>(pairs.size()) + size / 16);
    for (int i = 0; i < pairs.size(); ++i)
        index.emplace(foldedKey(pairs.getAllKeys()[i]), i);
    // The property set's own arrays. StringPairArray::set would search all
    // keys again for every line; a key found new here is simply appended.
    auto& keys = const_cast<juce::StringArray&>(pairs.getAllKeys());
    auto& values = const_cast<juce::StringArray&>(pairs.getAllValues());

    std::size_t start = 0;
    while (start < size) {
        std::size_t end = start;
        while (end < size && text[end] != '\n' && text[end] != '\r')
            ++end;
        const std::size_t next = end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n' ? end + 2
                                                                                                            : end + 1;
        const char* const line = text + start;
        const std::size_t length = end - start;
        start = next;
        // Not text (JUCE's strings would misjudge its length when copied): skipped.
        if (length == 0 || !RegularFile::isStrictUtf8(line, length))
            continue;
        const auto* colon = static_cast<const char*>(std::memchr(line, ':', length));
        const std::size_t keyLength = colon != nullptr ? static_cast<std::size_t>(colon - line) : length;
        if (keyLength == 0)
            continue;
        const juce::String key = juce::String::fromUTF8(line, static_cast<int>(keyLength));
        const juce::String value = colon != nullptr
                                       ? juce::String::fromUTF8(colon + 1, static_cast<int>(length - keyLength - 1))
                                       : juce::String();
        // Straight into the set: reading is not a change to save.
        const auto [at, isNew] = index.emplace(foldedKey(key), keys.size());
        if (isNew) {
            keys.add(key);
            values.add(value);
        } else {
            values.set(at->second, value);
        }
    }
}

void PreferencesManagerImp::propertyChanged()
{
    sendChangeMessage();
    needsWriting_ = true;
    // Without JUCE's message loop no timer would ever fire: write now.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        saveIfNeeded();
    else
        startTimer(kSaveDelayMs);
}

void PreferencesManagerImp::timerCallback()
{
    saveIfNeeded();
}

bool PreferencesManagerImp::saveIfNeeded()
{
    const bool saved = ensureWrittenToFile();
    if (!saved)
        juce::Logger::writeToLog(kSaveFailedMessage);
    return saved;
}

bool PreferencesManagerImp::ensureWrittenToFile()
{
    const juce::ScopedLock sl(getLock());
    if (!needsWriting_)
        return true;
    needsWriting_ = false;
    stopTimer();

    if (file_ == juce::File())
        return false;

    // Only a regular file is replaced: a FIFO, a folder or a dangling link
    // found at the name was never read, and stays as it is.
    const auto kind = RegularFile::kindOf(file_);
    if (kind == RegularFile::Kind::other || (kind == RegularFile::Kind::nothing && !RegularFile::isFree(file_)))
        return false;

    // Written beside the file and moved over it, so a failed write never
    // leaves a half-written preferences file.
    const auto temp = file_.getSiblingFile(file_.getFileName() + ".tmp").getNonexistentSibling(false);
    bool written = false;
    {
        juce::FileOutputStream out(temp, 32768);
        if (out.failedToOpen())
            return false;

        // Each pair goes straight to the stream's buffer; never more than
        // the reader takes back.
        const auto& pairs = getAllProperties();
        const auto& keys = pairs.getAllKeys();
        const auto& values = pairs.getAllValues();
        written = true;
        for (int i = 0; i < keys.size() && written; ++i) {
            written = out.write(keys[i].toRawUTF8(), keys[i].getNumBytesAsUTF8()) && out.writeByte(':') &&
                      out.write(values[i].toRawUTF8(), values[i].getNumBytesAsUTF8()) && out.writeByte('\n') &&
                      out.getPosition() <= kMaxFileBytes;
        }
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    // rename() replaces the old file in one step: a failure keeps it whole.
    if (written && std::rename(temp.getFullPathName().toRawUTF8(), file_.getFullPathName().toRawUTF8()) == 0)
        return true;
    temp.deleteFile();
    return false;
}
