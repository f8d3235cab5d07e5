/*
 * Holds MIDI events in a ring whose offsets count from the start of the current block, and rebases
 * them each time a block ends. Intake appends at the tail; a rendered block then runs beginBlock,
 * dispatchDue at rising positions and endBlock, while passTime takes the place of all three when
 * nothing is rendered. Delivery works from the head only, so an entry the sink refuses holds up
 * everything behind it. The running frame count advances in endBlock and passTime alone, and the
 * hold times of markers are measured against it.
 */
#include "core/MidiEventPath.h"

#include <algorithm>
#include <cstring>

namespace {

// Offsets of events held behind a marker stay in this range however long it
// holds them, so moving them back by the marker's delay cannot overflow.
constexpr std::int64_t kOffsetLimit = std::int64_t{1} << 30;

std::int32_t boundedOffset(std::int64_t offset)
{
    return static_cast<std::int32_t>(std::clamp(offset, -kOffsetLimit, kOffsetLimit));
}

bool isNoteOn(const MidiEventPath::Event& e)
{
    // A note-on with velocity 0 is a release in MIDI, so isNoteOff takes that case.
    return (e.status & 0xF0) == 0x90 && e.data2 != 0;
}

bool isNoteOff(const MidiEventPath::Event& e)
{
    return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0);
}

bool isAllNotesOff(const MidiEventPath::Event& e)
{
    // Controllers 124 to 127 are mode changes that also imply all notes off, so they count like
    // 123.
    return (e.status & 0xF0) == 0xB0 && e.data1 >= 123 && e.data1 <= 127;
}

// The RPN and NRPN numbers and data entry are read as sequences by the
// decoder: each of them counts, not only the latest.
bool isParameterNumberOrData(int controller)
{
    // After 101, 100, 6 a later 101, 100, 6 may address another parameter; keeping just the last 6
    // would lose the first one's value.
    return controller == 6 || controller == 38 || (controller >= 96 && controller <= 101);
}

}  // namespace

void MidiEventPath::setLagLimit(std::int64_t frames)
{
    mLagLimit = std::clamp<std::int64_t>(frames, 0, kOffsetLimit);
}

void MidiEventPath::setLongestBlock(int frames)
{
    // A block of 512 gives 511; a length of 0 or less falls back to the initial bound.
    mLastFrame = frames > 0 ? frames - 1 : (1 << 20) - 1;
}

bool MidiEventPath::push(int status, int data1, int data2, std::int64_t offset)
{
    // An all-notes-off reaches every note of its channel still waiting (held
    // behind a marker, say): none of them is to sound after it. Their room
    // lets it in even when the queue is full.
    if ((status & 0xF0) == 0xB0 && (data1 & 0x7F) >= 123 && (data1 & 0x7F) <= 127)
        dropNotesOf(status & 0x0F);
    if (mCount >= kCapacity)
        return false;
    Event event;
    event.offset = static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, mLastFrame));
    event.status = static_cast<std::uint8_t>(status);
    event.data1 = static_cast<std::uint8_t>(data1 & 0x7F);
    event.data2 = static_cast<std::uint8_t>(data2 & 0x7F);
    // With 4095 entries queued the incoming message gives way: status 0x92 is stored as 0xB2 123
    // 0, and the call still returns true.
    if (mCount == kCapacity - 1) {
        // The last entry releases every note of the channel.
        event.status = static_cast<std::uint8_t>(0xB0 | (status & 0x0F));
        event.data1 = 123;
        event.data2 = 0;
    }
    append(event);
    return true;
}

bool MidiEventPath::pushMarker(std::uint32_t seq, std::uint32_t stamp, std::int64_t offset)
{
    // Refuses one entry earlier than push does, so a marker can never take the slot reserved for
    // the all-notes-off.
    if (mCount >= kCapacity - 1)
        return false;
    Event event;
    event.offset = static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, mLastFrame));
    event.marker = true;
    event.seq = seq;
    event.stamp = stamp;
    append(event);
    ++mMarkers;
    return true;
}

// Compacts in place: kept never runs ahead of n, so no unread entry is overwritten and the order
// holds. Markers stay, which keeps mMarkers right.
void MidiEventPath::dropNotesOf(int channel)
{
    int kept = 0;
    for (int n = 0; n < mCount; ++n) {
        const Event& event = slot(n);
        const bool note = !event.marker && (event.status & 0x0F) == channel &&
                          ((event.status & 0xF0) == 0x80 || (event.status & 0xF0) == 0x90);
        if (!note)
            slot(kept++) = slot(n);
    }
    mCount = kept;
}

// Callers check for room first; on a full ring this slot would wrap onto the head.
void MidiEventPath::append(const Event& event)
{
    slot(mCount) = event;
    ++mCount;
}

void MidiEventPath::pop()
{
    if (slot(0).marker)
        --mMarkers;
    mFirst = (mFirst + 1) % kCapacity;
    --mCount;
}

void MidiEventPath::beginBlock(int frames)
{
    const std::int32_t last = frames > 0 ? frames - 1 : 0;
    for (int n = 0; n < mCount; ++n) {
        Event& event = slot(n);
        // Carried entries are exempt because clamping them would destroy their distances from the
        // marker they waited behind.
        if (!event.carried && event.offset > last)
            event.offset = last;
    }
}

void MidiEventPath::dispatchDue(int position, Sink& sink)
{
    while (mCount > 0 && slot(0).offset <= position) {
        const Event head = slot(0);
        if (head.marker) {
            // A marker refused earlier comes back here with the same seq, so its hold keeps the
            // first start and heldFrames goes on growing across blocks.
            if (!mHolding || mHoldSeq != head.seq) {
                mHolding = true;
                mHoldSeq = head.seq;
                mHoldStartFrame = mFramesPassed + position;
                mHoldStart = std::chrono::steady_clock::now();
            }
            if (!sink.passMarker(head, position))
                return;
            mHolding = false;
            // What a marker of an earlier block held keeps its distance from
            // it: it moves with it to where it was passed, but no later than
            // the lag limit (behind a row of markers the delays add up).
            if (head.carried) {
                // A marker at -100 passed at 64 gives a delay of 164, so a follower at -40 lands
                // on 124, still 60 behind it. With a lag limit of 100 the follower would land on
                // 60 and be due at once.
                const std::int64_t delay = std::clamp<std::int64_t>(std::int64_t{position} - head.offset, 0,
                                                                    std::max<std::int64_t>(0, mLagLimit - head.lag));
                for (int n = 1; n < mCount; ++n) {
                    Event& event = slot(n);
                    event.offset = boundedOffset(event.offset + delay);
                    // Later markers in the queue collect this lag too, and it shortens the delay
                    // they may add when they are passed.
                    event.lag = boundedOffset(event.lag + delay);
                    event.carried = true;
                }
            }
            pop();
            continue;
        }
        if (!sink.deliver(head))
            return;
        pop();
    }
}

double MidiEventPath::heldSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - mHoldStart).count();
}

// With 256 frames, a marker at 200 goes to -56 and a follower at 230 to -26, keeping their 30
// frames. Ahead of any marker, a carried entry at 300 is still to come and goes to 44, while a
// fresh one is overdue and goes to 0.
void MidiEventPath::endBlock(int frames)
{
    mFramesPassed += frames;
    bool held = false;
    for (int n = 0; n < mCount; ++n) {
        Event& event = slot(n);
        held = held || event.marker;
        if (held) {
            event.offset = boundedOffset(std::int64_t{event.offset} - frames);
            event.carried = true;
        } else if (event.carried) {
            event.offset = event.offset > frames ? event.offset - frames : 0;
        } else {
            event.offset = 0;
        }
    }
}

void MidiEventPath::passTime(int frames)
{
    if (frames <= 0)
        return;
    mFramesPassed += frames;
    if (mCount == 0)
        return;
    // Filling with 0xFF bytes makes every 16-bit entry -1, which means no index.
    std::memset(mHeldNote, 0xFF, sizeof mHeldNote);
    std::memset(mLatestController, 0xFF, sizeof mLatestController);
    std::memset(mLatestKeyPressure, 0xFF, sizeof mLatestKeyPressure);
    std::memset(mLatestBend, 0xFF, sizeof mLatestBend);
    std::memset(mLatestChannelPressure, 0xFF, sizeof mLatestChannelPressure);
    std::fill(mDropped, mDropped + mCount, false);

    bool held = false;
    for (int n = 0; n < mCount; ++n) {
        Event& event = slot(n);
        held = held || event.marker;
        if (held) {
            event.offset = boundedOffset(std::int64_t{event.offset} - frames);
            event.carried = true;
            continue;
        }
        // Not due yet, so it is left out of the lookups: a release still to come cannot cancel a
        // note that is already due.
        if (event.offset >= frames) {
            event.offset -= frames;
            continue;
        }
        // Due while nothing rendered: it waits at the next rendered block's start.
        event.offset = 0;
        event.carried = false;
        const int channel = event.status & 0x0F;
        const auto index = static_cast<std::int16_t>(n);
        if (isNoteOn(event)) {
            mHeldNote[channel][event.data1] = index;
            continue;
        }
        if (isNoteOff(event)) {
            std::int16_t& on = mHeldNote[channel][event.data1];
            // With no waiting note-on the release is kept, since it may end a note delivered
            // earlier.
            if (on >= 0) {
                mDropped[on] = true;
                mDropped[n] = true;
                on = -1;
            }
            continue;
        }
        // The waiting notes go, but the message itself stays to silence those already sounding.
        if (isAllNotesOff(event)) {
            for (std::int16_t& on : mHeldNote[channel]) {
                if (on >= 0)
                    mDropped[on] = true;
                on = -1;
            }
            continue;
        }
        std::int16_t* latest = nullptr;
        switch (event.status & 0xF0) {
        case 0xA0:
            latest = &mLatestKeyPressure[channel][event.data1];
            break;
        case 0xB0:
            if (!isParameterNumberOrData(event.data1))
                latest = &mLatestController[channel][event.data1];
            break;
        case 0xD0:
            latest = &mLatestChannelPressure[channel];
            break;
        case 0xE0:
            latest = &mLatestBend[channel];
            break;
        default:
            break;
        }
        // Of controller 7 at 20, 64 and 100, only the 100 survives, at its own place in the order.
        if (latest != nullptr) {
            if (*latest >= 0)
                mDropped[*latest] = true;
            *latest = index;
        }
    }

    // Markers were skipped above and never flagged, so mMarkers needs no correction here.
    int kept = 0;
    for (int n = 0; n < mCount; ++n)
        if (!mDropped[n])
            slot(kept++) = slot(n);
    mCount = kept;
}

// The lag limit, the longest block and the running frame count survive a clear.
void MidiEventPath::clear()
{
    mFirst = 0;
    mCount = 0;
    mMarkers = 0;
    mHolding = false;
    for (Event& event : mEvents)
        event = Event{};
}
