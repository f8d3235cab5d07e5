// The event path on its own: offsets clamped on receipt, every message handed
// over at its offset in the order sent, markers holding what follows them,
// and a silent stretch that neither bursts nor leaves a note hanging.

#include "core/MidiEventPath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Records what it is handed and the position it was handed at; refuses
// messages while full, and passes markers only once allowed.
struct RecordingSink : MidiEventPath::Sink {
    struct Seen {
        int position;
        int status, data1, data2;
    };
    std::vector<Seen> seen;
    bool full = false;
    bool markersPass = true;
    int markerAsks = 0;

    bool deliver(const MidiEventPath::Event& e) override
    {
        if (full)
            return false;
        seen.push_back({position, e.status, e.data1, e.data2});
        return true;
    }
    bool passMarker(const MidiEventPath::Event&, int) override
    {
        ++markerAsks;
        return markersPass;
    }
    int position = 0;
};

// One block as the render loop walks it: a pass before each 44-frame slice
// and a last one at the block's end.
void renderBlock(MidiEventPath& path, RecordingSink& sink, int frames)
{
    path.beginBlock(frames);
    for (int position = 0;; position += 44) {
        if (position > frames)
            position = frames;
        sink.position = position;
        path.dispatchDue(position, sink);
        if (position == frames)
            break;
    }
    path.endBlock(frames);
}

TEST(MidiEventPath, OffsetsAreClampedIntoTheBlockOnReceipt)
{
    struct Case {
        std::int64_t offset;
        int expected;
    };
    const Case cases[] = {{INT_MIN, 0}, {-1, 0}, {0, 0}, {100, 100}, {255, 255}, {256, 255}, {INT_MAX, 255}};
    MidiEventPath path;
    path.setLongestBlock(256);
    for (const Case& c : cases) {
        path.clear();
        ASSERT_TRUE(path.push(0x90, 60, 100, c.offset));
        EXPECT_EQ(path.at(0).offset, c.expected) << c.offset;
        path.clear();
        ASSERT_TRUE(path.pushMarker(1, 0, c.offset));
        EXPECT_EQ(path.at(0).offset, c.expected) << "marker at " << c.offset;
    }
}

// A host's block shorter than the one it announced: what lies past it is
// played on its last frame, not dropped (a release lost there hangs a note).
TEST(MidiEventPath, AnEventPastAShortBlockPlaysOnItsLastFrame)
{
    MidiEventPath path;
    RecordingSink sink;
    path.setLongestBlock(1024);
    path.push(0x80, 60, 0, 900);
    renderBlock(path, sink, 64);
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(sink.seen[0].position, 64);
    EXPECT_EQ(path.size(), 0);
}

// Notes and controllers share one order: each is handed over at the first
// slice boundary at or after its offset, never before, and events at one
// offset (or behind a later one) keep the order they were sent in.
TEST(MidiEventPath, EveryMessageIsHandedOverAtItsOffsetInTheOrderSent)
{
    MidiEventPath path;
    RecordingSink sink;
    path.setLongestBlock(512);
    path.push(0x90, 60, 100, 10);   // note at 10: the slice at 44
    path.push(0xB0, 64, 127, 300);  // pedal at 300: 308
    path.push(0x80, 60, 0, 100);    // behind the pedal: waits for it
    path.push(0xE0, 0, 127, 300);   // bend at the pedal's offset, after it
    path.push(0xD0, 90, 0, 400);    // pressure at 400: 440
    renderBlock(path, sink, 512);
    ASSERT_EQ(sink.seen.size(), 5u);
    const int positions[] = {44, 308, 308, 308, 440};
    const int statuses[] = {0x90, 0xB0, 0x80, 0xE0, 0xD0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sink.seen[i].position, positions[i]) << i;
        EXPECT_EQ(sink.seen[i].status, statuses[i]) << i;
    }
}

// A sink that cannot take a message now (the engine's note ring full) holds
// it and everything behind it; the next block starts with them, in order.
TEST(MidiEventPath, WhatTheSinkRefusesWaitsInOrderForTheNextBlock)
{
    MidiEventPath path;
    RecordingSink sink;
    path.setLongestBlock(256);
    for (int i = 0; i < 4; ++i)
        path.push(i % 2 == 0 ? 0x90 : 0xB0, 40 + i, 100, 20 * i);
    sink.full = true;
    renderBlock(path, sink, 256);
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_EQ(path.size(), 4);
    sink.full = false;
    renderBlock(path, sink, 256);
    ASSERT_EQ(sink.seen.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sink.seen[i].data1, 40 + i);
        EXPECT_EQ(sink.seen[i].position, 0) << "overdue: at the block's start";
    }
}

// A marker holds what follows it over blocks; once passed, the events behind
// it keep their distances from it, and controllers behind it stay behind it.
TEST(MidiEventPath, AMarkerHoldsWhatFollowsItKeepingTheirDistances)
{
    MidiEventPath path;
    RecordingSink sink;
    path.setLongestBlock(256);
    path.push(0xB0, 7, 1, 0);  // before the change: not held
    path.pushMarker(5, 0, 50);
    path.push(0xE0, 0, 127, 50);  // a bend right after the change
    path.push(0x90, 60, 100, 150);
    path.push(0x80, 60, 0, 250);
    sink.markersPass = false;
    renderBlock(path, sink, 256);
    renderBlock(path, sink, 256);
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(sink.seen[0].status, 0xB0);
    EXPECT_EQ(path.markers(), 1);

    sink.seen.clear();
    sink.markersPass = true;
    renderBlock(path, sink, 256);
    renderBlock(path, sink, 256);
    ASSERT_EQ(sink.seen.size(), 3u);
    EXPECT_EQ(sink.seen[0].status, 0xE0);
    EXPECT_EQ(sink.seen[0].position, 0) << "passed at the block's start";
    EXPECT_EQ(sink.seen[1].position, 132) << "100 frames after the marker, at its slice";
    EXPECT_EQ(sink.seen[2].position, 220) << "the note's length kept";
    EXPECT_EQ(path.markers(), 0);
    EXPECT_EQ(path.size(), 0);
}

TEST(MidiEventPath, AFullQueueEndsWithAnAllNotesOffAndTakesNoMarkerInItsPlace)
{
    MidiEventPath path;
    for (int i = 0; i < MidiEventPath::kCapacity - 1; ++i)
        ASSERT_TRUE(path.push(0x90, i % 128, 100, 0));
    EXPECT_FALSE(path.pushMarker(1, 0, 0));
    EXPECT_TRUE(path.push(0x93, 10, 100, 0));
    EXPECT_FALSE(path.push(0x90, 11, 100, 0));
    const MidiEventPath::Event& last = path.at(MidiEventPath::kCapacity - 1);
    EXPECT_EQ(last.status, 0xB3);
    EXPECT_EQ(last.data1, 123);
}

// A reset behind a marker: the notes of its channel waiting there never
// sound after it, other channels' and the controllers stay, and it gets in
// even when the queue is full.
TEST(MidiEventPath, AnAllNotesOffTakesOutTheWaitingNotesOfItsChannelAndAlwaysGetsIn)
{
    MidiEventPath path;
    RecordingSink sink;
    path.pushMarker(1, 0, 0);
    path.push(0x90, 60, 100, 10);
    path.push(0x91, 62, 100, 10);
    path.push(0xB0, 1, 64, 10);
    while (path.push(0x90, 64, 100, 20)) {
    }
    ASSERT_EQ(path.size(), MidiEventPath::kCapacity);
    EXPECT_TRUE(path.push(0xB0, 123, 0, 30));
    renderBlock(path, sink, 256);
    std::vector<std::vector<int>> got;
    for (const auto& s : sink.seen)
        got.push_back({s.status, s.data1});
    // The full queue's own last entry, then the one sent.
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{0x91, 62}, {0xB0, 1}, {0xB0, 123}, {0xB0, 123}}));
}

// A silent stretch (the instance busy): nothing plays meanwhile, and when it
// ends no backlog bursts out.
TEST(MidiEventPath, TimePassingSilentlyDropsEndedNotesAndKeepsHeldNotesAndLatestValues)
{
    MidiEventPath path;
    RecordingSink sink;
    path.setLongestBlock(256);
    // Over the first silent block: a short note, a held one, a wheel moving,
    // an RPN sequence, a release of a note that sounded before.
    path.push(0x90, 60, 100, 10);
    path.push(0x90, 64, 100, 20);
    path.push(0xB0, 1, 10, 30);
    path.push(0x80, 60, 0, 40);
    path.push(0xB0, 101, 0, 50);
    path.push(0xB0, 100, 0, 51);
    path.push(0xB0, 6, 12, 52);
    path.push(0xB0, 1, 90, 60);
    path.push(0x80, 72, 0, 70);
    path.passTime(256);
    // The second silent block: another short note whose release comes later,
    // and the wheel once more.
    path.push(0x90, 67, 100, 0);
    path.push(0xB0, 1, 127, 5);
    path.passTime(256);
    path.push(0x80, 67, 0, 10);
    path.push(0x90, 69, 100, 100);  // not yet due: keeps its time
    path.passTime(64);

    renderBlock(path, sink, 256);
    std::vector<std::vector<int>> got;
    for (const auto& s : sink.seen)
        got.push_back({s.position, s.status, s.data1, s.data2});
    const std::vector<std::vector<int>> expected = {
        {0, 0x90, 64, 100}, {0, 0xB0, 101, 0}, {0, 0xB0, 100, 0},   {0, 0xB0, 6, 12},
        {0, 0x80, 72, 0},   {0, 0xB0, 1, 127}, {44, 0x90, 69, 100},
    };
    EXPECT_EQ(got, expected);
}

TEST(MidiEventPath, TimePassingSilentlyMovesNothingAheadOfAMarker)
{
    MidiEventPath path;
    RecordingSink sink;
    path.setLongestBlock(256);
    path.pushMarker(1, 0, 10);
    path.push(0x90, 60, 100, 20);
    path.push(0x80, 60, 0, 120);
    path.passTime(256);
    EXPECT_EQ(path.size(), 3) << "the note behind the marker is not due while it holds";
    renderBlock(path, sink, 256);
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_EQ(sink.seen[0].position, 44) << "10 frames after the marker, at its slice";
    EXPECT_EQ(sink.seen[1].position, 132) << "its length kept";
}

// Random lists with offsets anywhere in the int range, markers that hold for
// a while, silent blocks: the queue drains, every offset stays in range (the
// sanitizer tree checks the arithmetic), and nothing is handed over that was
// not pushed.
TEST(MidiEventPath, RandomListsWithWildOffsetsDrainWithoutOverflow)
{
    std::mt19937 random(1234);
    MidiEventPath path;
    RecordingSink sink;
    path.setLongestBlock(256);
    int pushed = 0;
    for (int block = 0; block < 400; ++block) {
        const int events = static_cast<int>(random() % 40);
        for (int i = 0; i < events; ++i) {
            std::int64_t offset = static_cast<std::int32_t>(random());
            if (random() % 2 == 0)
                offset = static_cast<std::int64_t>(random() % 300);
            if (random() % 8 == 0)
                path.pushMarker(static_cast<std::uint32_t>(block), 0, offset);
            else if (path.push(0x80 | static_cast<int>(random() % 0x70), static_cast<int>(random() % 128),
                               static_cast<int>(random() % 128), offset))
                ++pushed;
        }
        sink.markersPass = random() % 3 != 0;
        if (random() % 10 == 0)
            path.passTime(256);
        else
            renderBlock(path, sink, 256);
        for (int n = 0; n < path.size(); ++n) {
            ASSERT_GE(path.at(n).offset, -(1 << 30));
            ASSERT_LE(path.at(n).offset, 1 << 30);
        }
    }
    // What markers held keeps its spacing: it drains over about the time it spanned.
    sink.markersPass = true;
    for (int block = 0; block < 2000 && path.size() > 0; ++block)
        renderBlock(path, sink, 256);
    EXPECT_EQ(path.size(), 0);
    EXPECT_LE(static_cast<int>(sink.seen.size()), pushed);
}

}  // namespace
