/*
 * Helpers shared by the controller-map tests: a handler that records reported values, whole-file
 * binary reads and writes, test-data paths, and a guard that keeps a lock owned by a second
 * thread. The guard runs a two-step handshake over one mutex and one condition variable: its
 * constructor waits until the lock is taken, and its destructor asks for the release and joins the
 * thread.
 */
#pragma once
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "controlmap/ControlMapEntry.h"

namespace orvana::test {

// Records what a mapping pass hands out.
class RecordingHandler : public ControlMapHandler {
public:
    void handleControl(int parameterId, float value) override { reports.emplace_back(parameterId, value); }
    std::vector<std::pair<int, float>> reports;
};

inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::filesystem::path fixturePath(const char* name)
{
    return std::filesystem::path(ORVANA_CONTROLMAP_TEST_DATA) / name;
}

// Holds a lock on another thread from construction to destruction, as a busy
// user-interface thread would.
class LockHeldElsewhere {
public:
    // Must not be built by a thread that already owns the lock: the holder could not take it, and
    // the constructor would wait for ever.
    explicit LockHeldElsewhere(juce::CriticalSection& lock)
        : mHolder([this, &lock] {
              const juce::ScopedLock held(lock);
              std::unique_lock<std::mutex> guard(mMutex);
              mHeld = true;
              mChanged.notify_all();
              mChanged.wait(guard, [this] { return mRelease; });
          })
    {
        std::unique_lock<std::mutex> guard(mMutex);
        mChanged.wait(guard, [this] { return mHeld; });
    }
    ~LockHeldElsewhere()
    {
        {
            std::lock_guard<std::mutex> guard(mMutex);
            mRelease = true;
        }
        mChanged.notify_all();
        mHolder.join();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHeld = false;
    bool mRelease = false;
    // Stays the last member: its thread starts during construction and uses the members above,
    // which must exist by then.
    std::thread mHolder;
};

}  // namespace orvana::test
