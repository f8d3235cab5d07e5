#pragma once
#include <atomic>
#include <cstdint>

// Notes played off the audio thread (the editor's on-screen keyboard) on their
// way to the next render, which plays them in order. One thread posts, the
// audio thread takes; neither waits or allocates. The room is counted: every
// note on taken keeps a place for its note off, so a full queue refuses note
// ons and never the release of one it took, and no key is left sounding. A
// note off whose note on it did not take (refused, or never posted here) is
// refused too.
class NoteHandOff {
public:
    static constexpr std::uint32_t kCapacity = 256;
    static constexpr int kNotes = 128;

    struct Note {
        std::int32_t note = 0, velocity = 0, channel = 0;
    };

    NoteHandOff() = default;
    NoteHandOff(const NoteHandOff&) = delete;
    NoteHandOff& operator=(const NoteHandOff&) = delete;

    // The posting thread only. Velocity 0 is a note off. False when the note
    // was refused; notes outside 0..127 always are.
    bool post(int note, int velocity, int channel);

    // The audio thread only: at most limit notes, oldest first.
    template <typename Play>
    int drain(int limit, Play&& play)
    {
        const std::uint32_t written = mWritten.load(std::memory_order_acquire);
        std::uint32_t read = mRead.load(std::memory_order_relaxed);
        int played = 0;
        while (played < limit && read != written) {
            const Note note = mNotes[read % kCapacity];
            mRead.store(++read, std::memory_order_release);
            play(note);
            ++played;
        }
        return played;
    }

    bool pending() const { return mWritten.load(std::memory_order_acquire) != mRead.load(std::memory_order_relaxed); }

private:
    Note mNotes[kCapacity];
    // Counts of notes posted and taken; they wrap together.
    std::atomic<std::uint32_t> mWritten{0};
    std::atomic<std::uint32_t> mRead{0};
    // The posting thread's own: per note, note ons taken whose note off was
    // not posted yet, and their sum (the places kept for releases).
    std::int32_t mOpen[kNotes] = {};
    std::int32_t mKept = 0;
};
