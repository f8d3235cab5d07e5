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
        applyMarked,         // send the stored values of the marked ids (see forEachMarked)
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
//
// Values set one by one (a morph step sets hundreds, a fader sends one per
// mouse move) would fill the queue: an apply of an id below kMarkableIds only
// marks the id, and one applyMarked task stands for every id marked until the
// audio thread takes it. Each id is then sent once, with the value the
// programme record holds by then, at the place of that task: a value set
// after a later task goes ahead of it. Later work reads the same record (a
// full re-send sends every value again, a panic touches no value), so the
// engine ends on the same values.
class EngineHandOff {
public:
    static constexpr std::uint32_t kCapacity = 1024;
    static constexpr std::int32_t kMarkableIds = 4096;

    EngineHandOff();
    EngineHandOff(const EngineHandOff&) = delete;
    EngineHandOff& operator=(const EngineHandOff&) = delete;

    // Any thread. When the queue is full the task is dropped and the next
    // drain makes up for it (see drain).
    void post(const EngineTask& task);

    // The audio thread only. Performs what was posted, oldest first (at most
    // one queue's worth, so producers cannot keep the audio thread here).
    // Marked values never get lost to a full queue: a marker that found no
    // room is performed last. If other tasks were dropped since the last
    // drain, perform then gets a reapplyAll instead: the programme record
    // holds every value they carried. It silences first only when a dropped
    // task was a panic or asked for one, and it is a restore only when a
    // dropped task was one. So values set one by one never cut the notes
    // that sound (a full re-send re-assigns the parts to their zones, which
    // releases them).
    template <typename Perform>
    void drain(Perform&& perform)
    {
        EngineTask task;
        for (std::uint32_t n = 0; n < kCapacity && take(task); ++n)
            perform(static_cast<const EngineTask&>(task));
        const std::uint32_t dropped = mDropped.exchange(0, std::memory_order_acq_rel);
        if ((dropped & kDroppedMarker) != 0)
            takeMarks();
        if ((dropped & ~kDroppedMarker) != 0) {
            EngineTask everything;
            everything.kind = EngineTask::Kind::reapplyAll;
            everything.panicFirst = (dropped & kDroppedPanic) != 0;
            everything.restore = (dropped & kDroppedRestore) != 0;
            perform(static_cast<const EngineTask&>(everything));
        } else if (dropped != 0) {
            EngineTask marked;
            marked.kind = EngineTask::Kind::applyMarked;
            perform(static_cast<const EngineTask&>(marked));
        }
    }

    // The audio thread, performing an applyMarked task: apply(id) for every id
    // marked before that task was taken, in ascending order, each once. Ids
    // of a marker task that was never performed (folded into a later full
    // re-send) come with the next one.
    template <typename Apply>
    void forEachMarked(Apply&& apply)
    {
        for (std::int32_t word = 0; word < kMarkWords; ++word) {
            std::uint64_t bits = mTakenMarks[word];
            mTakenMarks[word] = 0;
            while (bits != 0) {
                const int bit = __builtin_ctzll(bits);
                bits &= bits - 1;
                apply(word * 64 + bit);
            }
        }
    }

    // Whether a drain would find anything (audio thread).
    bool pending() const;

private:
    static constexpr std::int32_t kMarkWords = kMarkableIds / 64;
    static constexpr std::uint32_t kDroppedValues = 1;
    static constexpr std::uint32_t kDroppedPanic = 2;
    static constexpr std::uint32_t kDroppedRestore = 4;
    static constexpr std::uint32_t kDroppedMarker = 8;

    bool take(EngineTask& task);
    bool enqueue(const EngineTask& task);
    void mark(std::int32_t id);
    // The audio thread: moves the marks posted so far to its own set.
    void takeMarks();

    struct Cell {
        std::atomic<std::uint32_t> sequence{0};
        EngineTask task;
    };
    Cell mCells[kCapacity];
    std::atomic<std::uint32_t> mPostPosition{0};
    std::uint32_t mTakePosition = 0;  // the audio thread's own
    std::atomic<std::uint32_t> mDropped{0};
    // Ids marked since the last take of an applyMarked task, and whether such
    // a task is queued for them.
    std::atomic<std::uint64_t> mMarks[kMarkWords];
    std::atomic<bool> mMarkerQueued{false};
    std::uint64_t mTakenMarks[kMarkWords] = {};  // the audio thread's own
};
