#pragma once

#include "presets/CCPFileIO.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The file interface on JUCE files and streams, rooted at the data folder the
// core names. A write goes to an unnamed (or else hidden) sibling of the
// target and replaces the target only when everything was written, so a
// failed or interrupted save leaves the old file whole. Relative paths never
// pass through a link: a link inside the data folder is left alone.
class CJuceFileIO : public CCPFileIO {
public:
    explicit CJuceFileIO(PluginSpecific* pluginSpecific);
    ~CJuceFileIO() override;

    int OpenWithFileDialog(void* unusedOwner, char* unusedTitle, char* unusedFilter, char* unusedStart) override;
    int NewWithFileDialog(const char* proposedName, const char* extension, char* unusedBuffer) override;
    int Open(const char* relativePath, const char* mode) override;
    int OpenAbsolute(const char* path, const char* mode) override;
    int Close() override;
    int Write(const void* data, int size, int count) override;
    int Read(void* buffer, int size, int count) override;
    int IsEof() override;
    int Delete(const char* relativePath) override;
    int Mkdir(const char* relativeFolder, const char* name) override;
    int Rmdir(const char* relativePath) override;
    int Rename(const char* relativeFolder, const char* oldName, const char* newName) override;
    int Copy(const char* from, const char* to) override;
    int CopyDir(const char* from, const char* to) override;
    int Gets(int size, char* buffer) override;
    int ScanInt(int* value) override;
    int ScanFloat(float* value) override;
    int ScanLong(long* value) override;
    int ScanString(char* buffer) override;
    int GetPos(long* position) override;
    int SetPos(long position) override;
    int GetStatus() override;
    void Flush() override;
    int GetNbFiles(const char* relativeFolder) override;
    int GetNbDir(const char* relativeFolder) override;
    int GetFileList(const char* relativeFolder, int max, char** names) override;
    int GetDirList(const char* relativeFolder, int max, char** names) override;
    int GetAllList(const char* relativeFolder, int max, char** names) override;
    void GetSavePath(std::string& path) override;
    int Abandon() override;

    // Sets file to the data folder; 0.
    int GetAbsolutePath(juce::File& file);

    // The pattern text of the import dialog for an extension: ".kvt2" gives
    // "*.kvt2;*.kvt".
    static juce::String openPatternsFor(const std::string& extension);

private:
    enum class Entries { files, folders, all };
    enum class Token { none, complete, endedByData };

    // The data folder's child at a relative path whose every component is a
    // plain name; nothing for anything that could leave the folder. An empty
    // path names the data folder itself when allowed.
    std::optional<juce::File> resolve(const char* relativePath, bool emptyIsBase) const;
    std::optional<juce::File> resolveFrom(const juce::File& root, const char* relativePath, bool emptyIsRoot) const;
    std::optional<juce::File> resolveChild(const char* relativeFolder, const char* name) const;

    int openForReading(const juce::File& file);
    int openForWriting(const juce::File& target);
    int finishWrite();
    void discardWrite();
    bool pushOut(const char* data, size_t count);
    bool drainOut();

    int nextByte();
    Token scanToken(char* buffer);
    bool readLine(std::string& line);
    int scanLineNumber(long long& value);

    std::optional<std::vector<std::string>> listNames(const char* relativeFolder, Entries kind) const;
    int fillList(const char* relativeFolder, Entries kind, int max, char** names) const;

    juce::File mBase;
    std::unique_ptr<juce::BufferedInputStream> mInput;
    int mState = kClosed;
    juce::String mLastLine;

    // The file being written: an unnamed file, or the hidden named one
    // (mTemporary) where the file system has no unnamed files.
    int mOutFd = -1;
    juce::File mTarget;
    juce::File mTemporary;
    std::vector<char> mOutBuffer;
    size_t mOutUsed = 0;
    bool mWriteFailed = false;
};
