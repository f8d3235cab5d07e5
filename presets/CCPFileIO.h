#pragma once

#include <functional>
#include <string>

class PluginSpecific;

// The one door of the preset library to files and folders. Paths are relative
// to the data folder unless an operation says otherwise. Each use makes a fresh
// object with GetFileIO, opens at most one file in it, closes it and deletes it.
class CCPFileIO {
public:
    // Folder prefixes and names of the preset tree.
    static const char* const FICHIER_STRING;     // "P": a bank folder, then its number
    static const char* const BANQUE_STRING;      // "B": a sub-bank folder
    static const char* const INSTRUMENT_STRING;  // "I": a preset folder
    static const char* const PRESET_NAME;        // "NomPreset": a bank's name file
    static const char* const BANQUE_NAME;        // "NomBanque": a sub-bank's name file
    static const char* const INSTRUMENT_NAME;    // "NomInstrument": a preset's name file
    static const char* const PARAMETERS_NAME;    // "Parametres": a preset's multi-patch text
    static const char* const SINGLE_NAME;        // "Patch": prefix of the single-patch texts
    static const char* const DEFAULT_NAME;       // "Default": stem of default names
    static const char* const MIDICONTROL;        // "controlMidi"
    static const char* const PRESETMAPCACHE;     // "presetCache.dat": the browser's cache
    static const char* const PRESETMAPIMAGE;     // "mapBackground.png": the browser's map

    // Results besides 0.
    enum {
        kCannotOpen = -1,
        kNotOpenForReading = -14,  // also: a required buffer or array is null
        kNothingOpen = -20,        // Close
        kFailed = -21,             // not open, null out-pointer, file system or dialog failure
        kEndOfData = -27,
        kWriteRefused = -29,
    };

    // The open state: a new object is closed.
    enum { kOpen = 0, kClosed = 2 };

    // Longest token of the scanner and longest listed name, in bytes.
    static constexpr int kMaxToken = 255;
    static constexpr int kMaxListedName = 255;

    explicit CCPFileIO(PluginSpecific* pluginSpecific) : mPluginSpecific(pluginSpecific) {}
    virtual ~CCPFileIO() = default;
    CCPFileIO(const CCPFileIO&) = delete;
    CCPFileIO& operator=(const CCPFileIO&) = delete;

    // A new file object rooted at the data folder; the caller deletes it.
    static CCPFileIO* GetFileIO(PluginSpecific* pluginSpecific);

    // Replaces what GetFileIO makes (an empty function restores the real one);
    // tests hand out doubles that record or fail operations through it.
    using Factory = std::function<CCPFileIO*(PluginSpecific*)>;
    static void SetFactory(Factory factory);

    // Dialogs for bank export and import; the arguments marked unused are kept
    // for the callers' sake.
    virtual int OpenWithFileDialog(void* unusedOwner, char* unusedTitle, char* unusedFilter, char* unusedStart) = 0;
    // proposedName: the dialog's suggested file name; extension: the one the
    // chosen file takes (the record's when null).
    virtual int NewWithFileDialog(const char* proposedName, const char* extension, char* unusedBuffer) = 0;

    // A mode containing "w" opens for writing, any other for reading.
    virtual int Open(const char* relativePath, const char* mode) = 0;
    virtual int OpenAbsolute(const char* path, const char* mode) = 0;
    virtual int Close() = 0;

    virtual int Write(const void* data, int size, int count) = 0;
    // count when all size x count bytes arrived.
    virtual int Read(void* buffer, int size, int count) = 0;
    virtual int IsEof() = 0;

    virtual int Delete(const char* relativePath) = 0;
    virtual int Mkdir(const char* relativeFolder, const char* name) = 0;
    virtual int Rmdir(const char* relativePath) = 0;
    // Never replaces: fails when the new name exists.
    virtual int Rename(const char* relativeFolder, const char* oldName, const char* newName) = 0;
    virtual int Copy(const char* from, const char* to) = 0;
    virtual int CopyDir(const char* from, const char* to) = 0;

    // Line and token reads of the text files.
    virtual int Gets(int size, char* buffer) = 0;
    virtual int ScanInt(int* value) = 0;
    virtual int ScanFloat(float* value) = 0;
    virtual int ScanLong(long* value) = 0;
    // buffer holds at least kMaxToken + 1 bytes.
    virtual int ScanString(char* buffer) = 0;

    virtual int GetPos(long* position) = 0;
    virtual int SetPos(long position) = 0;
    virtual int GetStatus() = 0;
    virtual void Flush() = 0;

    // Entries directly inside a folder, hidden ones included. The lists fill at
    // most max buffers of kMaxListedName + 1 bytes, in byte order of the names,
    // and return the full count.
    virtual int GetNbFiles(const char* relativeFolder) = 0;
    virtual int GetNbDir(const char* relativeFolder) = 0;
    virtual int GetFileList(const char* relativeFolder, int max, char** names) = 0;
    virtual int GetDirList(const char* relativeFolder, int max, char** names) = 0;
    virtual int GetAllList(const char* relativeFolder, int max, char** names) = 0;

    // The data folder's full path, UTF-8.
    virtual void GetSavePath(std::string& path) = 0;

    // Discards what an open write has written so far: the target keeps its old
    // bytes. Closes a read. 0, or kNothingOpen.
    virtual int Abandon() = 0;

protected:
    PluginSpecific* mPluginSpecific;
};
