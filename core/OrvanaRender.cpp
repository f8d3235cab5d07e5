#include "core/Orvana.h"

#include <cstring>

#include "core/ParamIds.h"

namespace {

// Tempo-synced values, re-sent when the host's tempo changes: per slot the
// sync switches of LFO 1 and LFO 2, then the arpeggiator's and the delay's.
constexpr int lfoSyncId(int slot, int lfo)
{
    return internalSlotId(slot, lfo * kIntChannel2 + kIntLfoSync);
}

constexpr int kTempoSyncIds[18] = {
    lfoSyncId(0, 0), lfoSyncId(0, 1), lfoSyncId(1, 0), lfoSyncId(1, 1), lfoSyncId(2, 0), lfoSyncId(2, 1),
    lfoSyncId(3, 0), lfoSyncId(3, 1), lfoSyncId(4, 0), lfoSyncId(4, 1), lfoSyncId(5, 0), lfoSyncId(5, 1),
    lfoSyncId(6, 0), lfoSyncId(6, 1), lfoSyncId(7, 0), lfoSyncId(7, 1), kIdArpSync,      kIdDelaySync,
};

}  // namespace

void Orvana::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    render(outputs, sampleFrames, false);
}

void Orvana::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    render(outputs, sampleFrames, true);
}

void Orvana::writeSilence(float** outputs, VstInt32 sampleFrames)
{
    if (outputs == nullptr || sampleFrames <= 0)
        return;
    for (int i = 0; i < getNumOutputs(); ++i)
        if (outputs[i] != nullptr)
            std::memset(outputs[i], 0, sizeof(float) * static_cast<std::size_t>(sampleFrames));
}

void Orvana::followHostTempo()
{
    const VstTimeInfo* info = getTimeInfo(kVstTempoValid);
    if (info == nullptr || (info->flags & kVstTempoValid) == 0 || info->tempo == mTempo)
        return;
    // A tempo no musician plays (NaN, infinite, negative, beyond any float
    // division) is a host fault: keep following the last good one. A NaN would
    // otherwise never equal the stored tempo and re-send every block.
    if (!(info->tempo >= 0.0 && info->tempo <= 10000.0))
        return;
    // A stored 0 would never equal a later 0 either way; it only must not
    // reach the tempo divisions as 0.
    mTempo = info->tempo == 0.0 ? static_cast<double>(0.0001f) : info->tempo;

    const ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr)
        return;
    for (int id : kTempoSyncIds) {
        const float value = readParam(*programme, id);
        if (value != 0.0f)
            setParameter(id, value);
    }
}

void Orvana::render(float** outputs, VstInt32 sampleFrames, bool add)
{
    const EngineThreadScope engineThread;
    // A call that found the previous one unfinished (or silent) starts from
    // silent voices.
    if (mReentrant != 0)
        mEngine->PanicReStart();
    mReentrant = 1;
    // A loop that ended in an exception must not leave changes outside it
    // storing into a view that is not brought up to date.
    mLoopView = LoopView::outside;

    // The host's buffers must not keep stale samples while nothing renders.
    // Posted engine work and queued events wait for the next rendered block.
    if (mSampleRateChanging.load() != 0 || isBusy() || !mEngine->IsInitialised()) {
        if (!add)
            writeSilence(outputs, sampleFrames);
        // The MIDI of a silent block is not saved up for a burst afterwards.
        mMidiPath.passTime(sampleFrames);
        return;
    }
    if (outputs == nullptr)
        return;

    mBlockFrames = sampleFrames;
    mSpreadEndedThisBlock = false;
    performHandOff();
    continueSpreadSend();
    // A programme the loader read for requests whose markers are gone (a
    // full event queue, or a real-time wait that ran out) is applied before
    // the block's notes; the notes already let through keep sounding.
    if (mPresetLoader != nullptr && mMidiPath.markers() == 0 && mPresetLoader->readyPending())
        applyReadyPreset(false);
    playKeyboardNotes();
    followHostTempo();

    float* engineOutputs[kMaxOutputs] = {};
    for (int i = 0; i < getNumOutputs(); ++i)
        engineOutputs[i] = outputs[i];

    int position = 0;
    mMidiPath.beginBlock(sampleFrames);
    mLoopView = LoopView::stale;
    if (sampleFrames > 0) {
        for (;;) {
            const int remaining = sampleFrames - position;
            mMidiPath.dispatchDue(position, mMidiDelivery);
            // What the engine rendered before this block is served on its own
            // first, so that events past the block's start reach the engine
            // block that holds their offset, not the one after it. The control
            // map's pass comes before the pull that renders, as many passes
            // as ever.
            const int queued = mEngine->QueuedSamples();
            const bool leftoverOnly = queued > 0 && remaining > queued;
            if (!leftoverOnly) {
                try {
                    getControlMapClient().processMapping(this);
                } catch (...) {
                }
            }
            int count = leftoverOnly ? queued : remaining;
            int waiting = 0;
            if (add)
                mEngine->SortieEchantillonsAdd(engineOutputs, position, &count, &waiting);
            else
                mEngine->SortieEchantillons(engineOutputs, position, &count, &waiting);
            if (count <= 0)
                break;
            position += count;
        }
    }

    mLoopView = LoopView::outside;
    mMidiPath.endBlock(sampleFrames);
    for (int part = 0; part < 8; ++part)
        mKeyLamps[part].store(mEngine->GetCarteActive(part), std::memory_order_relaxed);
    mReentrant = 0;
}

void Orvana::performHandOff()
{
    if (!mHandOff.pending() && !mRateChanged.load(std::memory_order_acquire) && !mPresetLoadDeferred &&
        mPendingSelection == 0)
        return;
    // Taken before the view is read: every value a task stands for is in it.
    int count = 0;
    mHandOff.drain([this, &count](const EngineTask& task) { mDrained[count++] = task; });
    if (ParamProgramme* live = getCurrentProgramme())
        loadProgramme(*live, mEngineView);
    const EngineViewCurrent current;
    if (mRateChanged.exchange(false, std::memory_order_acq_rel)) {
        mParam.sampleRate = mPendingRate.load(std::memory_order_acquire);
        mEngine->Parametrage(&mParam, kCmdSampleRate);
    }

    // The last full re-apply sends every value the earlier tasks carried: they
    // are folded into it, so a thread that restores many times between two
    // blocks costs the audio thread one re-send. Their panics keep their place
    // among the other tasks (one panic for a row of them).
    int last = -1;
    for (int i = 0; i < count; ++i)
        if (mDrained[i].kind == EngineTask::Kind::reapplyAll)
            last = i;
    bool panicPending = false;
    bool restore = false;
    for (int i = 0; i < count; ++i) {
        EngineTask& task = mDrained[i];
        if (i < last) {
            if (task.kind == EngineTask::Kind::reapplyAll) {
                panicPending = panicPending || task.panicFirst;
                restore = restore || task.restore;
                continue;
            }
            if (task.kind == EngineTask::Kind::apply || task.kind == EngineTask::Kind::reapplySinglePatch ||
                task.kind == EngineTask::Kind::applyMarked)
                continue;
        } else if (i == last) {
            task.restore = task.restore || restore;
        }
        if (panicPending) {
            panicPending = false;
            if (task.kind == EngineTask::Kind::reapplyAll)
                task.panicFirst = true;
            else
                mEngine->PanicReStart();
        }
        performEngineTask(task);
    }

    if (mPendingSelection != 0) {
        const int id = mPendingSelection;
        mPendingSelection = 0;
        applyPresetSelection(id);
    }
    if (mPresetLoadDeferred) {
        mPresetLoadDeferred = false;
        requestSelection(MidiPresetLoader::reload, 0, 0);
    }
}

void Orvana::performEngineTask(const EngineTask& task)
{
    switch (task.kind) {
    case EngineTask::Kind::apply:
        applyParameter(task.id);
        return;
    case EngineTask::Kind::reapplyAll:
        // The restore was counted on its own thread (markProgrammeReplaced).
        if (task.restore)
            mLoadRequest = 0;
        if (task.panicFirst)
            mEngine->PanicReStart();
        applyProgramme(false);
        return;
    case EngineTask::Kind::reapplySinglePatch:
        applyProgramme(true);
        return;
    case EngineTask::Kind::panic:
        mEngine->PanicReStart();
        return;
    case EngineTask::Kind::applyMarked:
        mHandOff.forEachMarked([this](int id) { applyParameter(id); });
        return;
    }
}

void Orvana::postEngineTask(const EngineTask& task)
{
    mHandOff.post(task);
}

void Orvana::Panic()
{
    if (isEngineThread()) {
        mEngine->PanicReStart();
        return;
    }
    EngineTask task;
    task.kind = EngineTask::Kind::panic;
    postEngineTask(task);
}

void Orvana::initProcess()
{
    mSampleRate = 44100.0f;
    mParam.count = kMasterOutputs;
    mEngine->Init(&mParam);

    mParam.sampleRate = mSampleRate;
    mEngine->Parametrage(&mParam, kCmdSampleRate);

    mMidiPath.clear();
    mLoadRequest = 0;

    mTempo = 120.0;

    for (int part = 0; part < 8; ++part) {
        for (int cord = 0; cord < kNumModulsWithIds; ++cord)
            mCordSource[part][cord] = mCordDestination[part][cord] = -1;
        for (int channel = 0; channel < 2; ++channel) {
            mPulseWidthLink[channel][part] = 0;
            mLfoTriggerLink[channel][part] = 0;
            mSineSwitch[channel][part] = 0;
            mHighPassSwitch[channel][part] = 0;
            mLowPassSwitch[channel][part] = 0;
        }
        mDerivedFlag[part] = 0;
    }

    mMidiActivity = 0;
    mReentrant = 0;
}

// Hosts may set the rate while the audio thread renders: the engine takes it
// between two blocks.
void Orvana::setSampleRate(float rate)
{
    mSampleRateChanging = 1;
    AudioEffectX::setSampleRate(rate);
    mSampleRate = rate;
    if (isEngineThread()) {
        mParam.sampleRate = rate;
        mEngine->Parametrage(&mParam, kCmdSampleRate);
    } else {
        mPendingRate.store(rate, std::memory_order_release);
        mRateChanged.store(true, std::memory_order_release);
    }
    mSampleRateChanging = 0;
}

void Orvana::setBlockSize(VstInt32 size)
{
    // Slices come from the engine's queue; the block size is only recorded.
    AudioEffectX::setBlockSize(size);
    mAnnouncedBlockSize.store(size, std::memory_order_relaxed);
}

void Orvana::resume()
{
    wantEvents(1);
}
