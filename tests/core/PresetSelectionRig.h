#pragma once
// Instances on a small library for the preset operations of the editor and the
// browser: where the selection stands, which preset was loaded, and a load
// that can be held half-way on another thread.

#include "core/OrvanaTestRig.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/ParamIds.h"
#include "core/BusyCounterScope.h"
#include "presets/PresetTree.h"

namespace orvana::test {

using Triple = std::array<int64_t, 3>;

// Each test's library: three user banks and "All" (count 4).
//   Bank0: Sub0_00 (2 presets), Sub0_01 (4), Sub0_02 (5)
//   Bank1: Sub1_00 (3), Sub1_01 (1)
//   Bank2: Sub2_00 (1)
inline const LibraryTable kSelectionLibrary = {{2, 4, 5}, {3, 1}, {1}};

class PresetSelectionFixture : public OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        sleeps = 0;
        BusyCounterScope::setSleep(&countSleep);
        useLibrary(kSelectionLibrary);
    }
    void TearDown() override
    {
        OrvanaFixture::TearDown();
        BusyCounterScope::setSleep(nullptr);
    }

    // The library as written, without the cache or the changes of the
    // instances before: for the rows of a table that each start afresh.
    void freshLibrary()
    {
        juce::File(home.dataFolder()).deleteRecursively();
        useLibrary(kSelectionLibrary);
    }

    static Triple selection(Orvana* o) { return OrvanaSelectionTestAccess::selection(*o); }
    static Triple counts(Orvana* o) { return OrvanaSelectionTestAccess::counts(*o); }
    static std::array<float, 3> values(Orvana* o)
    {
        return {o->getParameter(kIdSelectBank), o->getParameter(kIdSelectSubBank), o->getParameter(kIdSelectPreset)};
    }
    static std::string pathName(Orvana* o) { return o->getCurrentProgramme()->pathName; }
    // The marker of the preset whose values the programme holds.
    static float volume(Orvana* o)
    {
        int64_t id = 0;
        o->GetTypeParametre("VOLUME", &id, -1);
        return o->getParameter(static_cast<VstInt32>(id));
    }
    bool presetFolderExists(int i, int m, int k) const
    {
        return juce::File(presetFolderPath(home.dataFolder(), i, m, k)).isDirectory();
    }
    // Every file and folder of the library with its bytes, to see that nothing changed.
    std::string libraryListing() const
    {
        std::string listing;
        const juce::File save(home.dataFolder() + "/save");
        for (const auto& entry : juce::RangedDirectoryIterator(save, true, "*", juce::File::findFilesAndDirectories)) {
            const juce::File& file = entry.getFile();
            listing += file.getRelativePathFrom(save).toStdString();
            if (!file.isDirectory())
                listing += "=" + file.loadFileAsString().toStdString();
            listing += "\n";
        }
        return listing;
    }

    static void countSleep(int) { ++sleeps; }
    static inline std::atomic<int> sleeps{0};
};

// An editor that holds the first value notice it gets off the engine thread
// (a load's re-send on the user-interface thread) until the test lets it go,
// so the test can render while the load is under way.
class PausingEditor : public RecordingEditor {
public:
    using RecordingEditor::RecordingEditor;

    void setParameter(VstInt32 index, float value) override
    {
        if (!Orvana::isEngineThread()) {
            std::unique_lock<std::mutex> lock(mutex);
            if (!paused) {
                paused = true;
                changed.notify_all();
                changed.wait(lock, [this] { return released; });
            }
            return;
        }
        RecordingEditor::setParameter(index, value);
    }
    void waitUntilPaused()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return paused; });
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    bool released = false;
};

}  // namespace orvana::test
