/*
 * Puts a recording layer between the code under test and the real file and dialog calls. While a
 * ScopedFileIODouble stands, the factory makes ScriptedFileIO objects, each owning its own real
 * file object but sharing the scope's one script, so counts and log lines run on from object to
 * object. A call is logged if it is of a logged kind, then counted, then answered from the plan or
 * passed on. ScriptedDialogs notes what a window was asked and returns the answer the test set
 * beforehand. Plans and answers must therefore be in place before the code runs.
 */
#pragma once
// Doubles for the preset library's two seams: the file interface handed out by
// CCPFileIO::GetFileIO and the export/import windows of FileDialogService.

#include "presets/CJuceFileIO.h"
#include "presets/FileDialogService.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvana::test {

// What every file object handed out while a ScopedFileIODouble is installed
// shares: a log of the operations that change or open something, the count of
// every operation, and planned failures.
struct FileIOScript {
    // "Open save/P0/NomPreset rb", "Rename save/P0/B0 I1 0", "Close", ...
    std::vector<std::string> log;
    // Logged and unlogged operations both count here; an operation has no entry until its first
    // call creates one.
    std::map<std::string, int> calls;
    // operation -> (call number counted from 1, result to give instead).
    std::map<std::string, std::pair<int, int>> failures;

    // The n-th call of op (all objects together) returns result and does nothing.
    void failNth(const std::string& op, int n, int result) { failures[op] = {n, result}; }

    // Only the log lines of one operation, e.g. every "Rename".
    std::vector<std::string> logOf(const std::string& op) const
    {
        // The space after op belongs to the match: "Open" is compared as "Open " and so does not
        // pick up "OpenAbsolute ...". A call logged without arguments, such as "Close", has no
        // space and is caught by the equality test instead.
        std::vector<std::string> lines;
        for (const auto& line : log)
            if (line.compare(0, op.size() + 1, op + " ") == 0 || line == op)
                lines.push_back(line);
        return lines;
    }
};

// Wraps the real file interface: records, counts and fails as scripted.
class ScriptedFileIO : public CCPFileIO {
public:
    // The real object is constructed directly, because the installed factory would only make
    // another ScriptedFileIO. Both the base and the real object get the same specific.
    ScriptedFileIO(PluginSpecific* specific, FileIOScript& script)
        : CCPFileIO(specific), mReal(std::make_unique<CJuceFileIO>(specific)), mScript(script)
    {
    }

    int OpenWithFileDialog(void* a, char* b, char* c, char* d) override
    {
        return call("OpenWithFileDialog", "", [&] { return mReal->OpenWithFileDialog(a, b, c, d); });
    }
    int NewWithFileDialog(const char* name, const char* ext, char* buffer) override
    {
        return call("NewWithFileDialog", text(name), [&] { return mReal->NewWithFileDialog(name, ext, buffer); });
    }
    int Open(const char* path, const char* mode) override
    {
        return call("Open", text(path) + " " + text(mode), [&] { return mReal->Open(path, mode); });
    }
    int OpenAbsolute(const char* path, const char* mode) override
    {
        return call("OpenAbsolute", text(path) + " " + text(mode), [&] { return mReal->OpenAbsolute(path, mode); });
    }
    int Close() override
    {
        return call("Close", "", [&] { return mReal->Close(); });
    }
    // Counted and open to planned failures, but kept out of the log, which would otherwise fill
    // with data transfers.
    int Write(const void* data, int size, int count) override
    {
        return quiet("Write", [&] { return mReal->Write(data, size, count); });
    }
    int Read(void* buffer, int size, int count) override
    {
        return quiet("Read", [&] { return mReal->Read(buffer, size, count); });
    }
    // Goes straight to the real object: no count, no log line and no planned result.
    int IsEof() override { return mReal->IsEof(); }
    int Delete(const char* path) override
    {
        return call("Delete", text(path), [&] { return mReal->Delete(path); });
    }
    int Mkdir(const char* folder, const char* name) override
    {
        return call("Mkdir", text(folder) + " " + text(name), [&] { return mReal->Mkdir(folder, name); });
    }
    int Rmdir(const char* path) override
    {
        return call("Rmdir", text(path), [&] { return mReal->Rmdir(path); });
    }
    int Rename(const char* folder, const char* from, const char* to) override
    {
        return call("Rename", text(folder) + " " + text(from) + " " + text(to),
                    [&] { return mReal->Rename(folder, from, to); });
    }
    // Copy and CopyDir pass straight through as well, so they leave no trace in the script.
    int Copy(const char* from, const char* to) override { return mReal->Copy(from, to); }
    int CopyDir(const char* from, const char* to) override { return mReal->CopyDir(from, to); }
    int Gets(int size, char* buffer) override
    {
        return quiet("Gets", [&] { return mReal->Gets(size, buffer); });
    }
    int ScanInt(int* value) override
    {
        return quiet("ScanInt", [&] { return mReal->ScanInt(value); });
    }
    int ScanFloat(float* value) override
    {
        return quiet("ScanFloat", [&] { return mReal->ScanFloat(value); });
    }
    int ScanLong(long* value) override
    {
        return quiet("ScanLong", [&] { return mReal->ScanLong(value); });
    }
    int ScanString(char* buffer) override
    {
        return quiet("ScanString", [&] { return mReal->ScanString(buffer); });
    }
    int GetPos(long* position) override { return mReal->GetPos(position); }
    int SetPos(long position) override { return mReal->SetPos(position); }
    int GetStatus() override { return mReal->GetStatus(); }
    void Flush() override { mReal->Flush(); }
    int GetNbFiles(const char* folder) override
    {
        return quiet("GetNbFiles", [&] { return mReal->GetNbFiles(folder); });
    }
    int GetNbDir(const char* folder) override
    {
        return quiet("GetNbDir", [&] { return mReal->GetNbDir(folder); });
    }
    int GetFileList(const char* folder, int max, char** names) override
    {
        return quiet("GetFileList", [&] { return mReal->GetFileList(folder, max, names); });
    }
    int GetDirList(const char* folder, int max, char** names) override
    {
        return quiet("GetDirList", [&] { return mReal->GetDirList(folder, max, names); });
    }
    int GetAllList(const char* folder, int max, char** names) override
    {
        return quiet("GetAllList", [&] { return mReal->GetAllList(folder, max, names); });
    }
    void GetSavePath(std::string& path) override { mReal->GetSavePath(path); }
    int Abandon() override
    {
        return call("Abandon", "", [&] { return mReal->Abandon(); });
    }

private:
    // Building a std::string from a null pointer is undefined, so a null argument is logged as
    // "(null)".
    static std::string text(const char* s) { return s != nullptr ? s : "(null)"; }

    // Counts the call before looking for a plan, so the first call is number 1. After
    // failNth("Rename", 2, 0) the first Rename reaches the disk, the second returns 0 without
    // running body, and the third runs again because the count has passed 2. A plan added after
    // three calls has to name 4 or more to take effect, unless the test resets calls.
    template <typename Body>
    int quiet(const std::string& op, Body body)
    {
        const int n = ++mScript.calls[op];
        const auto planned = mScript.failures.find(op);
        if (planned != mScript.failures.end() && planned->second.first == n)
            return planned->second.second;
        return body();
    }

    // The log line is written before the outcome is known, so a call that fails by plan appears in
    // the log like one that succeeds. The body runs before this returns, which is why the callers'
    // lambdas may capture their arguments by reference.
    template <typename Body>
    int call(const std::string& op, const std::string& arguments, Body body)
    {
        mScript.log.push_back(arguments.empty() ? op : op + " " + arguments);
        return quiet(op, body);
    }

    std::unique_ptr<CJuceFileIO> mReal;
    // Refers to the installing scope's script, so no file object may be used after that
    // ScopedFileIODouble is gone.
    FileIOScript& mScript;
};

// Installs the scripted file interface for its lifetime.
class ScopedFileIODouble {
public:
    ScopedFileIODouble()
    {
        // The factory keeps this pointer, so the scope must stay at one address; copying is
        // deleted for that reason.
        CCPFileIO::SetFactory([this](PluginSpecific* specific) { return new ScriptedFileIO(specific, script); });
    }
    // Clears the factory and does not bring back an earlier one, so these scopes must not be
    // nested.
    ~ScopedFileIODouble() { CCPFileIO::SetFactory({}); }
    ScopedFileIODouble(const ScopedFileIODouble&) = delete;
    ScopedFileIODouble& operator=(const ScopedFileIODouble&) = delete;

    // Lives in the scope and not in the file objects, so a test can still read it after the code
    // under test has deleted them.
    FileIOScript script;
};

// The export and import windows answered from a script; installed for its
// lifetime. Records what the windows would have shown.
class ScriptedDialogs : public FileDialogService {
public:
    // Registers this object itself, so it must outlive every dialog request; the destructor resets
    // the service to null and not to an earlier instance.
    ScriptedDialogs() { FileDialogService::setCurrent(this); }
    ~ScriptedDialogs() override { FileDialogService::setCurrent(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    struct Shown {
        std::string title;
        std::string start;     // the start folder or proposed file
        std::string patterns;  // for the replace question: its message
        std::string button;    // for the replace question: its first button
    };

    // Answers are not used up: each request gets the same file until the test changes it.
    std::optional<juce::File> openChoice;  // nothing: the user cancels
    std::optional<juce::File> saveChoice;
    // Unless a test sets this, the replace question is answered with a refusal.
    bool replaceAnswer = false;
    std::vector<Shown> shown;

    std::optional<juce::File> chooseFileToOpen(const juce::String& title, const juce::File& start,
                                               const juce::String& patterns) override
    {
        // Recorded before the answer is given, so a cancelled window counts as shown too.
        shown.push_back({title.toStdString(), start.getFullPathName().toStdString(), patterns.toStdString(), {}});
        return openChoice;
    }
    std::optional<juce::File> chooseFileToSave(const juce::String& title, const juce::File& start,
                                               const juce::String& patterns) override
    {
        shown.push_back({title.toStdString(), start.getFullPathName().toStdString(), patterns.toStdString(), {}});
        return saveChoice;
    }
    bool confirmReplace(const juce::String& title, const juce::String& message,
                        const juce::String& replaceButton) override
    {
        // The fields are filled by position: start stays empty and the message takes the place of
        // patterns.
        shown.push_back({title.toStdString(), {}, message.toStdString(), replaceButton.toStdString()});
        return replaceAnswer;
    }
};

}  // namespace orvana::test
