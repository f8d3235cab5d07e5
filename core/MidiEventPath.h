#pragma once
#include <chrono>
#include <cstdint>

// The instance's MIDI on its way from the host's event lists to the engine.
// Every channel message is queued with its sample offset, in the order sent,
// and handed to the sink when the render reaches that offset; events at one
// offset keep their order. A program change or a bank select leaves a marker:
// what follows it waits until the sink passes the marker (its programme in
// place), keeping its distances from it, so controllers sent after a change
// act on the new programme.
//
// The audio thread's own: nothing here waits, locks or allocates.
class MidiEventPath {
public:
    // A host's burst is kept whole; the last free entry takes an all-notes-off,
    // so a host that floods even this leaves no note sounding.
    static constexpr int kCapacity = 4096;

    struct Event {
        std::int32_t offset = 0;
        std::uint8_t status = 0, data1 = 0, data2 = 0;
        bool marker = false;
        // Kept from an earlier block behind a marker: its offset is relative
        // to the others and may lie before the block.
        bool carried = false;
        // Frames it was moved back by the markers it waited behind.
        std::int32_t lag = 0;
        std::uint32_t seq = 0, stamp = 0;  // a marker's request
    };

    class Sink {
    public:
        virtual ~Sink() = default;
        // A channel message at its time. False when it cannot be taken now:
        // it and everything behind it wait for the next slice.
        virtual bool deliver(const Event& event) = 0;
        // The marker at the head reached at position. False holds it.
        virtual bool passMarker(const Event& marker, int position) = 0;
    };

    // ---- Intake (processEvents) ----
    // Offsets are clamped here, so no later sum can overflow: a negative one
    // to 0, one past the longest block the host announced to its last frame.
    void setLongestBlock(int frames);
    // False when the event was dropped (the queue full). An all-notes-off
    // first takes the notes of its channel still queued out.
    bool push(int status, int data1, int data2, std::int64_t offset);
    // False when no room is left (the last entry is the all-notes-off's).
    bool pushMarker(std::uint32_t seq, std::uint32_t stamp, std::int64_t offset);

    // How far behind their time markers may move what they hold, in all;
    // unlimited at first.
    void setLagLimit(std::int64_t frames);

    // ---- Render ----
    // Fresh events past this block's last frame move onto it.
    void beginBlock(int frames);
    // Hands over, in queue order, every event due at position.
    void dispatchDue(int position, Sink& sink);
    // What the block could not hand over stays for the next one, in order:
    // ahead of a marker at the next block's start, behind one at its distance.
    void endBlock(int frames);
    // A block that renders nothing (the instance busy): time passes for the
    // queue all the same. Of what fell due meanwhile a note whose release also
    // fell due is dropped with it, and of each controller only the latest
    // value is kept; held notes and releases of notes sounding before stay,
    // at the next rendered block's start. Nothing behind a marker moves ahead.
    void passTime(int frames);
    void clear();

    // How long the marker at the head has held what follows it, counted from
    // the first time it was reached: in frames of audio, and on the clock.
    std::int64_t heldFrames(int position) const { return mFramesPassed + position - mHoldStartFrame; }
    // How late the marker at the head is at position, counting what earlier
    // markers held it back.
    std::int64_t lateFrames(const Event& marker, int position) const { return marker.lag + heldFrames(position); }
    double heldSeconds() const;

    int size() const { return mCount; }
    int markers() const { return mMarkers; }
    const Event& at(int n) const { return mEvents[(mFirst + n) % kCapacity]; }

private:
    Event& slot(int n) { return mEvents[(mFirst + n) % kCapacity]; }
    void pop();
    void append(const Event& event);
    void dropNotesOf(int channel);

    Event mEvents[kCapacity] = {};
    int mFirst = 0;
    int mCount = 0;
    int mMarkers = 0;
    int mLastFrame = (1 << 20) - 1;
    std::int64_t mLagLimit = std::int64_t{1} << 30;
    std::int64_t mFramesPassed = 0;
    bool mHolding = false;
    std::uint32_t mHoldSeq = 0;
    std::int64_t mHoldStartFrame = 0;
    std::chrono::steady_clock::time_point mHoldStart{};

    // passTime's lookups: per channel, the index of the kept entry (-1 none).
    std::int16_t mHeldNote[16][128] = {};
    std::int16_t mLatestController[16][128] = {};
    std::int16_t mLatestKeyPressure[16][128] = {};
    std::int16_t mLatestBend[16] = {};
    std::int16_t mLatestChannelPressure[16] = {};
    bool mDropped[kCapacity] = {};
};
