#include "core/PreferencesManager.h"

#include <cstdio>

namespace {

const char* const kSaveFailedMessage = "Cannot save preferences file";

}  // namespace

PreferencesManagerImp::PreferencesManagerImp() : juce::PropertySet(true)
{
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
    if (!file_.existsAsFile())
        file_.create();
    readFile();
}

void PreferencesManagerImp::readFile()
{
    if (!file_.existsAsFile())
        return;
    juce::FileInputStream in(file_);
    if (in.failedToOpen())
        return;
    juce::BufferedInputStream buffered(in, 2048);

    const juce::ScopedLock sl(getLock());
    auto& pairs = getAllProperties();
    while (!buffered.isExhausted()) {
        const auto before = buffered.getPosition();
        const auto line = buffered.readNextLine();
        // A read error leaves the position where it was: stop rather than spin.
        if (buffered.getPosition() == before)
            break;
        const int colon = line.indexOfChar(':');
        const auto key = colon < 0 ? line : line.substring(0, colon);
        if (key.isEmpty())
            continue;
        // Straight into the set: reading is not a change to save.
        pairs.set(key, colon < 0 ? juce::String() : line.substring(colon + 1));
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

    // Written beside the file and moved over it, so a failed write never
    // leaves a half-written preferences file.
    const auto temp = file_.getSiblingFile(file_.getFileName() + ".tmp").getNonexistentSibling(false);
    bool written = false;
    {
        juce::FileOutputStream out(temp, 32768);
        if (out.failedToOpen())
            return false;

        const auto& pairs = getAllProperties();
        const auto& keys = pairs.getAllKeys();
        const auto& values = pairs.getAllValues();
        juce::String text;
        for (int i = 0; i < keys.size(); ++i)
            text << keys[i] << ":" << values[i] << "\n";
        written = out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    // rename() replaces the old file in one step: a failure keeps it whole.
    if (written && std::rename(temp.getFullPathName().toRawUTF8(), file_.getFullPathName().toRawUTF8()) == 0)
        return true;
    temp.deleteFile();
    return false;
}
