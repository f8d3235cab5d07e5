// MIDI program changes and bank selects. The audio thread records them and
// queues a marker where they came; the preset loader's thread moves the
// selection, reads the preset into a ready programme and, once the audio
// thread applied it at the marker, tells the host and the editor. A burst is
// replayed in order and loads once.

#include "core/Orvana.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ParamIds.h"
#include "core/PresetSelectionTools.h"
#include "presets/PresetTree.h"

using namespace PresetSelection;

namespace {

// Sequence numbers wrap: a is at or past b.
bool reached(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) >= 0;
}

// How long a render that has no clock to keep (offline, or running ahead of
// the clock) waits at a marker for its preset.
constexpr int kOfflineWaitMs = 10000;
constexpr int kOfflineWaitStepMs = 50;
// In real time the notes behind markers are held at most this late (in
// audio), then play with the programme in place: late, but never lost. A
// programme still being sent holds them no later than this, offline too.
constexpr double kRealTimeHoldSeconds = 0.1;
// A render this far ahead of the clock while it holds a marker is a bounce
// whatever the host says: nobody hears it wait.
constexpr double kAheadOfClockSeconds = 0.05;

}  // namespace

// ---- The audio thread -------------------------------------------------------------

void Orvana::requestSelection(MidiPresetLoader::Kind kind, int value, int offset)
{
    if (mPresetLoader == nullptr)
        return;
    MidiPresetLoader::Request request;
    request.kind = kind;
    request.value = value;
    request.stamp = mRestoreCount.load(std::memory_order_relaxed);
    // A load asked by parameter application has no place among the notes.
    if (kind == MidiPresetLoader::reload) {
        mPresetLoader->push(request);
        mPresetLoader->commit();
        return;
    }
    request.seq = ++mSelectionSeq;
    if (request.seq == 0)
        request.seq = ++mSelectionSeq;  // 0 names no request
    mSelectionsPushed = true;
    if (mPresetLoader->push(request))
        mMidiPath.pushMarker(request.seq, request.stamp, offset);
}

// The loader may have handed a programme over for any request so far: it is
// applied at the first marker reached, so no note behind that marker sounds
// with the old one. A marker is passed once its own request is done, or when
// a restore replaced the programme after it.
bool Orvana::resolveMarker(const MidiEventPath::Event& marker, int position)
{
    MidiPresetLoader* loader = mPresetLoader.get();
    bool offline = false;
    bool asked = false;
    for (int waited = 0;;) {
        if (loader == nullptr)
            break;
        // The done count first: a programme handed over for this request
        // was put in place before it.
        const bool done = reached(loader->doneSeq(), marker.seq);
        // Offline, nobody hears the wait; holding the notes instead would move them.
        if (!asked) {
            offline = getCurrentProcessLevel() == kVstProcessLevelOffline;
            asked = true;
        }
        const double rate = std::max(1.0f, mSampleRate.load());
        // Events already this late are not moved later when the marker goes.
        mMidiPath.setLagLimit(static_cast<std::int64_t>(kRealTimeHoldSeconds * rate));
        const double heldAudio = static_cast<double>(mMidiPath.heldFrames(position)) / rate;
        if (!offline && heldAudio - mMidiPath.heldSeconds() > kAheadOfClockSeconds)
            offline = true;
        // The bound is on how late the events are, not on this marker's
        // wait alone: behind a row of program changes the waits would add up
        // to a backlog that a reset and the next note wait behind.
        const bool late = static_cast<double>(mMidiPath.lateFrames(marker, position)) / rate >= kRealTimeHoldSeconds;
        if (loader->readyPending() && !applyReadyPreset(true)) {
            // The loader still holds the record it just handed over from.
            // Without a clock the programme goes in at this marker all the
            // same, so that a render's result does not depend on the timing.
            if (!offline && late)
                break;
            if (!offline || waited >= kOfflineWaitMs)
                return false;
            loader->waitForProgress(1);
            ++waited;
            continue;
        }
        // The new programme is still on its way to the engine; its blocks
        // pass even offline.
        if (spreadSendPending())
            return late;
        if (done || marker.stamp != mRestoreCount.load(std::memory_order_relaxed))
            break;
        if (!offline) {
            if (late)
                break;
            return false;
        }
        if (waited >= kOfflineWaitMs)
            return false;
        loader->waitForProgress(kOfflineWaitStepMs);
        waited += kOfflineWaitStepMs;
    }
    return true;
}

// Decided under the record lock, where every other way a programme comes in
// (an editor or map load, a morph, a restore) replaces it and counts so: a
// programme read for a request made before that is dropped.
bool Orvana::applyReadyPreset(bool panic)
{
    MidiPresetLoader& loader = *mPresetLoader;
    ParamProgramme* live = getCurrentProgramme();
    std::unique_lock<std::recursive_mutex> lock;
    if (!lockRecord(lock))
        return false;
    if (!loader.readyPending())
        return true;  // a save took it on its own thread
    if (loader.readyStamp() != mRestoreCount.load(std::memory_order_relaxed) || live == nullptr) {
        loader.takeReady(false);
        return true;
    }
    if (!loader.readyOpened()) {
        // A preset that cannot be read: the restart as ever, and the sound
        // and the record stay as they were.
        lock.unlock();
        mEngine->PanicReStart();
        loader.takeReady(true);
        return true;
    }
    storeProgramme(*live, loader.readyProgramme());
    lock.unlock();
    if (panic)
        mEngine->PanicReStart();
    startSpreadSend();
    loader.takeReady(true);
    return true;
}

void Orvana::takeReadyPresetHere()
{
    if (mPresetLoader == nullptr)
        return;
    MidiPresetLoader& loader = *mPresetLoader;
    std::unique_lock<std::recursive_mutex> lock;
    ParamProgramme* live = getCurrentProgramme();
    if (!lockRecord(lock) || !loader.readyPending())
        return;
    if (loader.readyStamp() != mRestoreCount.load(std::memory_order_relaxed) || live == nullptr) {
        loader.takeReady(false);
        return;
    }
    if (loader.readyOpened()) {
        storeProgramme(*live, loader.readyProgramme());
        reapplyProgramme(true, false);
    }
    loader.takeReady(true);
}

void Orvana::markProgrammeReplaced()
{
    mLoadRequest = 0;
    mRestoreCount.fetch_add(1, std::memory_order_relaxed);
}

// ---- The loader's thread ----------------------------------------------------------

void Orvana::servePresetRequests(MidiPresetLoader& loader)
{
    int32_t latest[3];
    const int count = loader.take(mPresetBatch, static_cast<int>(MidiPresetLoader::kCapacity), latest);
    const bool turnedAway = latest[0] >= 0 || latest[1] >= 0 || latest[2] >= 0;
    if (count == 0 && !turnedAway)
        return;
    uint32_t lastSeq = 0;
    for (int i = 0; i < count; ++i)
        if (mPresetBatch[i].seq != 0)
            lastSeq = mPresetBatch[i].seq;

    bool load = false;
    int notices = 0;
    bool opened = false;
    {
        // The tree, then the record, as every load and save takes them: the
        // selection moves, the read and the hand-over are one step for an
        // editor load, a restore or a save on another thread.
        const TreeHold tree(ptree, true);
        std::unique_lock<std::recursive_mutex> record;
        ParamProgramme* live = getCurrentProgramme();
        if (!tree.held() || live == nullptr || !lockRecord(record)) {
            loader.finish(lastSeq);
            return;
        }
        // Requests made before the programme was last replaced lost to it.
        const uint32_t stamp = mRestoreCount.load(std::memory_order_relaxed);
        int64_t point[3] = {};
        {
            // The selection values are stored and shown here; the engine needs none of them.
            const ResendScope quiet;
            for (int i = 0; i < count; ++i)
                if (mPresetBatch[i].kind == MidiPresetLoader::reload || mPresetBatch[i].stamp == stamp)
                    replaySelection(mPresetBatch[i].kind, mPresetBatch[i].value, load, point, notices);
            // What a full ring turned away came last, in the order hosts send them.
            for (int kind : {MidiPresetLoader::bank, MidiPresetLoader::subBank, MidiPresetLoader::program})
                if (latest[kind] >= 0)
                    replaySelection(kind, latest[kind], load, point, notices);
        }
        if (load) {
            // Loaded where the last load was asked; a selection moved after
            // that (a bank select behind the program change) stays moved.
            const int64_t finalIndex[3] = {mSelBank, mSelSubBank, mSelPreset};
            const int64_t finalCount[3] = {mNbBank, mNbSubBank, mNbPreset};
            const float finalWords[3] = {getParameter(kIdSelectBank), getParameter(kIdSelectSubBank),
                                         getParameter(kIdSelectPreset)};
            mSelBank = point[0];
            mSelSubBank = point[1];
            mSelPreset = point[2];
            ParamProgramme& staged = loader.staging();
            loadProgramme(*live, staged);
            if (mCopyFlag == 0)
                resetToDefaults(staged);
            opened = readSelectedPreset(staged);
            if (finalIndex[0] != point[0] || finalIndex[1] != point[1] || finalIndex[2] != point[2]) {
                mSelBank = finalIndex[0];
                mSelSubBank = finalIndex[1];
                mSelPreset = finalIndex[2];
                mNbBank = finalCount[0];
                mNbSubBank = finalCount[1];
                mNbPreset = finalCount[2];
                for (int level = 0; level < 3; ++level)
                    staged.selection[level] = finalWords[level];
            }
            // Ready before the locks go: whoever takes them next sees the
            // selection and the sound it names together.
            loader.publish(opened, stamp, lastSeq);
        } else {
            loader.finish(lastSeq);
        }
    }
    if (load && loader.awaitTaken() && opened) {
        {
            const ResendScope quiet;
            resendProgramme();
        }
        updateDisplay();
    }
    // One notice per request that moved the selection, after the load as ever.
    for (int n = 0; n < notices && !loader.stopping(); ++n)
        notifyProgramChanged();
}

// One request as the audio thread once handled it (store the selection value,
// move the selection, load when a program change asked), except that the
// load is only noted: the last one noted is made once the burst is replayed.
// A program change that names the preset already loaded does nothing, and
// leaves no request behind for a later re-send of the programme to act on.
void Orvana::replaySelection(int kind, int value, bool& load, int64_t point[3], int& notices)
{
    int id = kIdSelectPreset;
    int64_t index = value;
    int64_t count = mNbPreset;
    switch (kind) {
    case MidiPresetLoader::program:
        break;
    case MidiPresetLoader::bank:
        id = kIdSelectBank;
        index = value - 1;
        count = mNbBank;
        break;
    case MidiPresetLoader::subBank:
        id = kIdSelectSubBank;
        index = value - 1;
        count = mNbSubBank;
        break;
    default:  // a load the audio thread's parameter application asked for
        load = true;
        point[0] = mSelBank;
        point[1] = mSelSubBank;
        point[2] = mSelPreset;
        return;
    }
    mLoadRequest = 0;
    if (count <= 0) {
        // An empty level has no ratio to compare: store 0.
        setParameter(id, 0.0f);
    } else {
        const float ratio = static_cast<float>(index) / static_cast<float>(count);
        // Naming the selected preset again changes nothing, unless a bank
        // select moved the selection away from the preset loaded last.
        if (getParameter(id) == ratio && !(kind == MidiPresetLoader::program && selectionLeftLoadedPreset()))
            return;
        setParameter(id, index < count ? ratio : static_cast<float>(count - 1) / static_cast<float>(count));
    }
    ++notices;
    moveSelectionFromWords(id);
    // A level without presets has nothing to load.
    if (kind == MidiPresetLoader::program && mNbPreset > 0) {
        load = true;
        point[0] = mSelBank;
        point[1] = mSelSubBank;
        point[2] = mSelPreset;
    }
}

void Orvana::moveSelectionFromWords(int id)
{
    if (id == kIdSelectBank) {
        mSelBank = selectionIndex(mNbBank, getParameter(kIdSelectBank));
        mNbSubBank = ptree->GetNbrBanque(static_cast<int>(mSelBank));
    }
    if (id == kIdSelectBank || id == kIdSelectSubBank) {
        mSelSubBank = selectionIndex(mNbSubBank, getParameter(kIdSelectSubBank));
        mNbPreset = ptree->GetNbrInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank));
    }
    mSelPreset = selectionIndex(mNbPreset, getParameter(kIdSelectPreset));
}

bool Orvana::selectionLeftLoadedPreset() const
{
    const int bank = static_cast<int>(mSelBank);
    const int subBank = static_cast<int>(mSelSubBank);
    return std::strcmp(ptree->lectureNomFichier(bank), mSelBankName) != 0 ||
           std::strcmp(ptree->lectureNomBanque(bank, subBank), mSelSubBankName) != 0 ||
           std::strcmp(ptree->lectureNomInstrument(bank, subBank, static_cast<int>(mSelPreset)), mSelPresetName) != 0;
}
