#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "core/ParamProgramme.h"
#include "platform/WakeSemaphore.h"

// MIDI program changes and bank selects name presets that live in files; the
// audio thread must not read them. It records each request here and goes on;
// a thread of the instance's own replays the requests in order, reads the
// preset the last of them names into a ready programme and hands it back.
// The audio thread takes that programme at the first selection it reaches in
// its event queue (or at a block's start when none is queued) and says so;
// the thread then tells the host and the editor.
//
// The audio thread never waits, allocates or locks here: requests go into a
// fixed ring, the ready programme lies in a fixed slot, and the thread is
// woken by a semaphore post.
class MidiPresetLoader {
public:
    enum Kind : std::int32_t { program, bank, subBank, reload };
    struct Request {
        std::int32_t kind = program;
        std::int32_t value = 0;
        std::uint32_t seq = 0;    // 0 = no marker in the event queue waits for it
        std::uint32_t stamp = 0;  // the audio thread's count of replaced programmes then
    };
    // As many as the event queue holds: a host's burst fits whole.
    static constexpr std::uint32_t kCapacity = 4096;

    // What the thread does with the requests it took (its own thread). The
    // loader is passed in: the owner's pointer to it may already be cleared
    // while its destructor stops the thread.
    class Client {
    public:
        virtual ~Client() = default;
        virtual void servePresetRequests(MidiPresetLoader& loader) = 0;
    };

    explicit MidiPresetLoader(Client& client);
    ~MidiPresetLoader();  // stops and joins the thread
    MidiPresetLoader(const MidiPresetLoader&) = delete;
    MidiPresetLoader& operator=(const MidiPresetLoader&) = delete;

    // ---- The audio thread ----
    // Records a request. A full ring keeps only the latest request of each
    // kind and answers false (no marker may wait for it).
    bool push(const Request& request);
    // Hands the requests pushed since the last commit over, all at once (the
    // thread never takes half a block's burst), and wakes the thread.
    void commit();
    // The last request whose work is done (loaded and taken, or nothing to load).
    std::uint32_t doneSeq() const { return mDoneSeq.load(std::memory_order_acquire); }
    bool readyPending() const { return mReadyState.load(std::memory_order_acquire) == kReady; }
    // The ready programme, while readyPending.
    const ParamProgramme& readyProgramme() const { return mReady; }
    bool readyOpened() const { return mReadyOpened; }
    std::uint32_t readyStamp() const { return mReadyStamp; }
    // Gives the slot back: applied, or dropped because the programme was replaced since.
    void takeReady(bool applied);
    // Waits for the thread's next hand-over, for hosts that render offline.
    void waitForProgress(int milliseconds);

    // ---- The loading thread ----
    // Takes every request recorded so far, oldest first; the latest of each
    // kind a full ring turned away come after them (value -1 = none).
    int take(Request* into, int capacity, std::int32_t latestOfKind[3]);
    // The programme to read into; the audio thread does not look at it until publish.
    ParamProgramme& staging() { return mReady; }
    // Hands the staged programme over with the requests up to seq done; then
    // awaitTaken waits until it was taken: true when it was applied, false
    // when dropped (or when stopping).
    void publish(bool opened, std::uint32_t stamp, std::uint32_t seq);
    bool awaitTaken();
    // The requests up to seq are done without a load.
    void finish(std::uint32_t seq);
    bool stopping() const { return mStop.load(std::memory_order_acquire); }

    // Nothing asked is left undone (tests and the instance's end).
    bool idle() const;

private:
    void run();

    enum : int { kEmpty, kReady, kApplied, kDropped };

    Client& mClient;
    Request mRing[kCapacity];
    std::uint32_t mPushed = 0;  // the audio thread's own
    std::atomic<std::uint32_t> mWritten{0};
    std::atomic<std::uint32_t> mRead{0};
    std::atomic<std::int32_t> mLatest[3] = {};  // value + 1 of a turned-away request; 0 = none
    std::atomic<std::uint32_t> mDoneSeq{0};
    std::atomic<std::uint32_t> mLastSeq{0};
    std::atomic<bool> mServing{false};

    ParamProgramme mReady{};
    bool mReadyOpened = false;
    std::uint32_t mReadyStamp = 0;
    std::atomic<int> mReadyState{kEmpty};

    WakeSemaphore mWake;      // requests came, or stop
    WakeSemaphore mTaken;     // the audio thread took the ready programme, or stop
    WakeSemaphore mProgress;  // the thread handed something over
    std::atomic<bool> mStop{false};
    std::thread mThread;
};
