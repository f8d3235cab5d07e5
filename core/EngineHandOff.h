#pragma once
#include <atomic>
#include <cstdint>

// One piece of engine work asked for off the audio thread.
struct EngineTask {
    enum class Kind : std::int32_t {
        apply,               // send the stored value of id to the engine
        reapplyAll,          // send the whole programme again (what setProgram sends)
        reapplySinglePatch,  // send the voice-slot values again (what setSinglePatch sends)
        panic,               // silence every voice, clear every held note
    };
    Kind kind = Kind::apply;
    std::int32_t id = 0;
    bool panicFirst = false;  // reapplyAll: silence the old sound first
    bool restore = false;     // reapplyAll: the programme was replaced (chunk or preset)
};

// The engine has one user, the thread that renders. Any other thread (the
// host's user-interface or loading thread, the editor, the browser) posts its
// engine work here; the audio thread performs it at the start of its next
// render, in the order it was posted. Posting never waits and never
// allocates; several threads may post at once (a bounded multi-producer,
// single-consumer queue).
class EngineHandOff {
public:
    static constexpr std::uint32_t kCapacity = 1024;

    EngineHandOff();
    EngineHandOff(const EngineHandOff&) = delete;
    EngineHandOff& operator=(const EngineHandOff&) = delete;

    // Any thread. When the queue is full the task is dropped and the next
    // drain re-applies everything instead (see drain).
    void post(const EngineTask& task);

    // The audio thread only. Performs what was posted, oldest first (at most
    // one queue's worth, so producers cannot keep the audio thread here). If
    // tasks were dropped since the last drain, perform then gets a reapplyAll
    // with panicFirst: the programme record holds every value they carried,
    // and the panic stands in for any panic among them.
    template <typename Perform>
    void drain(Perform&& perform)
    {
        EngineTask task;
        for (std::uint32_t n = 0; n < kCapacity && take(task); ++n)
            perform(static_cast<const EngineTask&>(task));
        if (mOverflowed.exchange(false, std::memory_order_acq_rel)) {
            EngineTask everything;
            everything.kind = EngineTask::Kind::reapplyAll;
            everything.panicFirst = true;
            perform(static_cast<const EngineTask&>(everything));
        }
    }

    // Whether a drain would find anything (audio thread).
    bool pending() const;

private:
    bool take(EngineTask& task);

    struct Cell {
        std::atomic<std::uint32_t> sequence{0};
        EngineTask task;
    };
    Cell mCells[kCapacity];
    std::atomic<std::uint32_t> mPostPosition{0};
    std::uint32_t mTakePosition = 0;  // the audio thread's own
    std::atomic<bool> mOverflowed{false};
};
