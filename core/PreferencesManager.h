#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

// A process-wide object created on first use and deleted by the last plug-in
// instance (a module unloaded and loaded again must not leave one behind).
// Created without a lock: every user runs on the user-interface thread.
template <class T>
class Singleton {
public:
    static T& getInstance()
    {
        if (theInstance_ == nullptr)
            theInstance_ = new T();
        return *theInstance_;
    }
    static void deleteInstance()
    {
        delete theInstance_;
        theInstance_ = nullptr;
    }
    static T* theInstance_;
};

template <class T>
T* Singleton<T>::theInstance_ = nullptr;

// Key names of the preferences file.
class OrvanaPrefs {
public:
    static constexpr const char* kPrefMasterTune = "mastertune";  // double, default 0.5
    static constexpr const char* kPrefDetune1 = "detune1";        // double, default 0.5 (each detune)
    static constexpr const char* kPrefDetune2 = "detune2";
    static constexpr const char* kPrefDetune3 = "detune3";
    static constexpr const char* kPrefDetune4 = "detune4";
    static constexpr const char* kPrefDetune5 = "detune5";
    static constexpr const char* kPrefDetune6 = "detune6";
    static constexpr const char* kPrefDetune7 = "detune7";
    static constexpr const char* kPrefDetune8 = "detune8";
    static constexpr const char* kPrefPopupClic = "popupclic";  // double, default 0
    static constexpr const char* kPrefPopupOver = "popupover";  // double, default 0
    static constexpr const char* kPrefFansOn = "fanson";        // bool, default true
};

// The user's settings (tuning, pop-up behaviour, the editor's fan switch),
// mirrored in a "key:value" UTF-8 text file. Keys compare without case and keep
// the order in which they were first set. Read and write values with the
// property set's own getters and setValue; a change is saved 300 ms after the
// last one (on JUCE's message thread), or by ensureWrittenToFile.
class PreferencesManagerImp : public juce::PropertySet, public juce::ChangeBroadcaster, public juce::Timer {
public:
    PreferencesManagerImp();
    ~PreferencesManagerImp() override;

    // Remembers the file, creates it (and its folders) when missing, and reads
    // it on top of the values held: keys in the file replace those in memory.
    void setPreferenceFile(const juce::File& file);
    const juce::File& getPreferenceFile() const { return file_; }

    // Writes the file when a change is pending; true when nothing needed
    // writing or the write succeeded. A failure clears the pending state: the
    // next change schedules a new attempt.
    bool ensureWrittenToFile();

    // ensureWrittenToFile, logging "Cannot save preferences file" on failure.
    bool saveIfNeeded();

    bool needsWriting() const { return needsWriting_; }

    // Far above any file of ours (a few hundred bytes); a larger one is not
    // read, and a store that would write more is not saved.
    static constexpr juce::int64 kMaxFileBytes = 1 << 20;

    // The process-wide store, created on first use.
    static PreferencesManagerImp& getInstance() { return Singleton<PreferencesManagerImp>::getInstance(); }
    // The process-wide store if it exists yet, else null.
    static PreferencesManagerImp* getInstanceIfCreated() { return Singleton<PreferencesManagerImp>::theInstance_; }
    // Deletes the process-wide store (after saving what is pending); the next
    // getInstance makes a new one.
    static void deleteInstance() { Singleton<PreferencesManagerImp>::deleteInstance(); }

protected:
    void propertyChanged() override;
    void timerCallback() override;

private:
    void readFile();

    juce::File file_;
    static constexpr int kSaveDelayMs = 300;
    bool needsWriting_ = false;
};
