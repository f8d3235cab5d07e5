/*
 * Runs a worker thread that sleeps on mWake and lets the client serve each batch of requests.
 * Requests cross through a ring counted by mPushed, mWritten and mRead: push fills cells, commit
 * makes them visible, take frees them. Programmes come back through one slot whose state goes from
 * kEmpty to kReady in publish, to kApplied or kDropped in takeReady, and to kEmpty again in
 * awaitTaken.
 */
#include "core/MidiPresetLoader.h"

#include "platform/ThreadScheduling.h"

MidiPresetLoader::MidiPresetLoader(Client& client) : mClient(client)
{
    mThread = std::thread([this] { run(); });
}

MidiPresetLoader::~MidiPresetLoader()
{
    // Set before both posts, so the thread finds it whether it sleeps in run or in awaitTaken;
    // without the second post the join could hang.
    mStop.store(true, std::memory_order_release);
    mWake.post();
    mTaken.post();
    if (mThread.joinable())
        mThread.join();
}

void MidiPresetLoader::run()
{
    // The audio thread wakes this one at every program change.
    runCurrentThreadAsBatchWork();
    for (;;) {
        mWake.wait();
        if (mStop.load(std::memory_order_acquire))
            return;
        // Raised before the client can call take, which empties the ring: idle would otherwise see
        // no work in between.
        mServing.store(true, std::memory_order_release);
        mClient.servePresetRequests(*this);
        mServing.store(false, std::memory_order_release);
        mProgress.post();
    }
}

bool MidiPresetLoader::push(const Request& request)
{
    // Unsigned subtraction survives wrapping: mPushed 5 and mRead 4294967294 give 7 in use. 4096
    // in use means full.
    const bool room = mPushed - mRead.load(std::memory_order_acquire) < kCapacity;
    if (room) {
        if (request.seq != 0)
            mLastSeq.store(request.seq, std::memory_order_release);
        mRing[mPushed % kCapacity] = request;
        ++mPushed;
    } else if (request.kind >= program && request.kind <= subBank) {
        mLatest[request.kind].store(request.value + 1, std::memory_order_release);
    }
    return room;
}

void MidiPresetLoader::commit()
{
    mWritten.store(mPushed, std::memory_order_release);
    mWake.post();
}

int MidiPresetLoader::take(Request* into, int capacity, std::int32_t latestOfKind[3])
{
    const std::uint32_t written = mWritten.load(std::memory_order_acquire);
    std::uint32_t read = mRead.load(std::memory_order_relaxed);
    int count = 0;
    while (read != written && count < capacity)
        into[count++] = mRing[read++ % kCapacity];
    // Stored after the copies, since push may overwrite the cells once it sees this count.
    mRead.store(read, std::memory_order_release);
    // The exchange reads and clears in one step, so a value turned away meanwhile stays for the
    // next take.
    for (int kind = 0; kind < 3; ++kind)
        latestOfKind[kind] = mLatest[kind].exchange(0, std::memory_order_acq_rel) - 1;
    return count;
}

void MidiPresetLoader::publish(bool opened, std::uint32_t stamp, std::uint32_t seq)
{
    mReadyOpened = opened;
    mReadyStamp = stamp;
    // The release store makes the programme and both plain fields visible to whoever reads kReady.
    mReadyState.store(kReady, std::memory_order_release);
    // After the programme: a marker that sees its request done finds it.
    finish(seq);
}

bool MidiPresetLoader::awaitTaken()
{
    for (;;) {
        mTaken.wait();
        // Looked at before mStop, so an answer already given still counts while stopping.
        const int state = mReadyState.load(std::memory_order_acquire);
        if (state == kApplied || state == kDropped) {
            mReadyState.store(kEmpty, std::memory_order_release);
            return state == kApplied;
        }
        if (mStop.load(std::memory_order_acquire))
            return false;
    }
}

void MidiPresetLoader::takeReady(bool applied)
{
    // The state goes first: a thread woken while it still read kReady would wait again.
    mReadyState.store(applied ? kApplied : kDropped, std::memory_order_release);
    mTaken.post();
}

void MidiPresetLoader::finish(std::uint32_t seq)
{
    if (seq != 0)
        mDoneSeq.store(seq, std::memory_order_release);
    mProgress.post();
}

void MidiPresetLoader::waitForProgress(int milliseconds)
{
    mProgress.waitFor(milliseconds);
}

bool MidiPresetLoader::idle() const
{
    // The ring before the thread's state: a batch taken after that state was
    // read would otherwise look served (a reload has no sequence number to tell).
    if (mWritten.load(std::memory_order_acquire) != mRead.load(std::memory_order_acquire))
        return false;
    if (mServing.load(std::memory_order_acquire) || mReadyState.load(std::memory_order_acquire) != kEmpty)
        return false;
    for (const auto& latest : mLatest)
        if (latest.load(std::memory_order_acquire) != 0)
            return false;
    return mDoneSeq.load(std::memory_order_acquire) == mLastSeq.load(std::memory_order_acquire);
}
