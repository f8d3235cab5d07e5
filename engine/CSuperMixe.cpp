/*
 * Mixes 16 channels for each voice. Once per block a channel scales its input by a smoothed level
 * into its own output and, when its add flag is 1, also adds the result to the output that
 * mCurrentSum holds for the voice. A channel that starts a sum stores its cell there, so the
 * channels must run in ascending order. The reader counts decide which channels GestionSuperMixe
 * computes. Init resets states, flags, wiring and counts, so all of these are set after it.
 */
#include "engine/CSuperMixe.h"
#include "engine/Generators.h"

#include <cmath>
#include <cstring>

CSuperMixe::CSuperMixe()
{
    // Nothing is allocated here: Init does the real set-up.
    mVoiceCount = 0;
    mBlock = kBlockLength;
    mGuard = kDefaultGuardLength;
    mSampleRate = 44100.0f;
    mCoef = 1.0f;
    ResetChannels();
    for (int v = 0; v < kNbVoices; ++v)
        mCurrentSum[v] = nullptr;
}

// Every channel starts a sum, has no reader, and every cell is idle at full
// level with nothing wired in.
void CSuperMixe::ResetChannels()
{
    for (int v = 0; v < kNbVoices; ++v)
        mState[v] = kVoiceIdle;
    for (int c = 0; c < kNbChannels; ++c) {
        mAddFlag[c] = 0;
        mOutputRefs[c] = 0;
        mResetRequested[c] = false;
        for (int v = 0; v < kNbVoices; ++v) {
            Cell& cell = mCell[c][v];
            cell.level = cell.smoothed = 1.0f;
            cell.input = nullptr;
            cell.mod.Clear();
            cell.zeroed = false;
        }
    }
}

int CSuperMixe::Init(const ParamSuperMixe& param, int mode, float sampleRate)
{
    // Fin nulls the output pointers before the sizes are checked, so a return of 1 leaves no cell
    // pointing into released storage.
    Fin();
    TakeSizes(param, mode == kInitMode, 1, mVoiceCount, mBlock, mGuard);
    if (mBlock <= 0 || mGuard < 0)
        return 1;
    ChgtFreq(sampleRate);

    if (!mStorage.Allocate(kNbChannels * kNbVoices, mGuard, mBlock))
        return 1;

    ResetChannels();
    for (int c = 0; c < kNbChannels; ++c)
        for (int v = 0; v < kNbVoices; ++v) {
            // One slot per cell, channel by channel: with 32 voices, channel 2 and voice 5 take
            // slot 2 * 32 + 5 = 69.
            mStorage.Attach(mCell[c][v].output, c * kNbVoices + v);
            mCurrentSum[v] = &mCell[c][v];  // ends as channel 15
        }
    return 0;
}

void CSuperMixe::Fin()
{
    // The cells only borrow their samples from mStorage, so their pointers are nulled together
    // with it.
    mStorage.Release();
    for (int c = 0; c < kNbChannels; ++c)
        for (int v = 0; v < kNbVoices; ++v)
            mCell[c][v].output.data = nullptr;
}

int CSuperMixe::Parametrage(const ParamSuperMixe& param, int command)
{
    const int v = ClampVoice(param.voice);
    switch (command) {
    case kCmdVoiceCount:
        mVoiceCount = ClampVoiceCount(param.voiceCount);
        break;
    case kCmdVoiceState:
        // Sent for every voice every block; only a voice falling silent has work.
        if (mState[v] == kVoiceSounding && param.voiceState == kVoiceIdle) {
            // GestionSuperMixe skips silent voices, so without this clear the readers would keep
            // getting the voice's last block.
            for (int c = 0; c < kNbChannels; ++c)
                mCell[c][v].output.Clear();
            mCurrentSum[v] = &mCell[kNbChannels - 1][v];
        }
        mState[v] = param.voiceState;
        break;
    // The level is stored as sent; GestionSuperMixe limits it to 0..1 after adding the modulation.
    case kCmdLevel:
        mCell[ClampChannel(param.channel)][v].level = param.level;
        break;
    // The test sees the channel before clamping: -3 is ignored instead of changing channel 0,
    // while 20 sets channel 15. Only the value 1 makes a channel add.
    case kCmdAddFlag:
        // Channel 0 always starts a sum.
        if (param.channel > 0)
            mAddFlag[ClampChannel(param.channel)] = param.addFlag;
        break;
    default:
        break;
    }
    return 0;
}

void CSuperMixe::ChgtFreq(float sampleRate)
{
    mSampleRate = sampleRate;
    // The glide length is 30 ms in samples, 1323 at 44100 Hz.
    mCoef = OnePoleSampleCoef(30.0 * sampleRate * 0.001);
}

void CSuperMixe::SetAdrBufferInput(int channel, BufferAudio* buffer, int voice)
{
    mCell[ClampChannel(channel)][ClampVoice(voice)].input = buffer;
}

void CSuperMixe::LibereAdrInput(int channel, int voice)
{
    mCell[ClampChannel(channel)][ClampVoice(voice)].input = nullptr;
}

int CSuperMixe::SetAdrBufferModulation(int channel, BufferAudio* buffer, int voice, long sourceId)
{
    return mCell[ClampChannel(channel)][ClampVoice(voice)].mod.Add(buffer, sourceId) ? 0 : 1;
}

void CSuperMixe::LibereAdrMod(int channel, int voice, long sourceId)
{
    mCell[ClampChannel(channel)][ClampVoice(voice)].mod.Remove(sourceId);
}

BufferAudio* CSuperMixe::GetAdrOutput(int channel, int voice)
{
    const int c = ClampChannel(channel);
    // Readers are counted per channel, whatever their voice, so each call needs its own
    // LibereAdrOutput. The returned address lies inside this object and outlasts a new Init; only
    // its data pointer changes.
    ++mOutputRefs[c];
    mResetRequested[c] = true;
    return &mCell[c][ClampVoice(voice)].output;
}

void CSuperMixe::LibereAdrOutput(int channel, int)
{
    const int c = ClampChannel(channel);
    if (mOutputRefs[c] > 0)
        --mOutputRefs[c];
}

void CSuperMixe::GestionSuperMixe()
{
    if (mStorage.Empty())
        return;
    for (int c = 0; c < kNbChannels; ++c) {
        // An adding channel without readers still runs when the channel just before it is read:
        // with readers on channel 0 alone, an adding channel 1 is computed for that sum.
        const bool processed = mOutputRefs[c] > 0 || (mAddFlag[c] == 1 && c > 0 && mOutputRefs[c - 1] > 0);
        if (!processed) {
            // Armed by GetAdrOutput, this clears the channel once after its last reader has left;
            // later blocks skip it at no cost.
            if (mResetRequested[c]) {
                mResetRequested[c] = false;
                for (int v = 0; v < kNbVoices; ++v) {
                    mCell[c][v].output.Clear();
                    mCurrentSum[v] = &mCell[c][v];
                }
            }
            continue;
        }
        const bool adds = mAddFlag[c] == 1;
        for (int v = 0; v < mVoiceCount; ++v) {
            if (mState[v] != kVoiceSounding)
                continue;
            Cell& cell = mCell[c][v];
            BufferAudio& out = cell.output;
            const BufferAudio* in = cell.input;
            if (in == nullptr || in->data == nullptr) {
                // Zeros over zeros change nothing: such a cell is left untouched.
                if (!cell.zeroed) {
                    out.KeepHistory();
                    std::memset(out.data, 0, static_cast<size_t>(mBlock) * sizeof(float));
                    // Set only when the history is zero too, so a cell may need more than one
                    // silent block before it can be skipped.
                    cell.zeroed = AllPositiveZeros(out.Storage(), out.Length());
                }
                if (!adds)
                    mCurrentSum[v] = &cell;
                continue;
            }
            cell.zeroed = false;
            out.KeepHistory();
            float* o = out.data;
            out.blockRate = in->blockRate;
            // Level modulation is read once per block.
            float mod = 0.0f;
            cell.mod.AddFirstSamples(mod);
            // A modulation sum of 1 moves the level by a quarter: 0.5 becomes 0.75, and 0.9 would
            // give 1.15 and is held at 1.
            float target = cell.level + 0.25f * mod;
            target = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
            const float* x = in->data;
            // Beyond 0.0001 the gain moves at every sample to avoid clicks; closer than that it
            // snaps to the target, which ends the glide and leaves a constant gain.
            if (std::fabs(cell.smoothed - target) > 0.0001f) {
                float g = cell.smoothed;
                for (int i = 0; i < mBlock; ++i) {
                    g += (target - g) * mCoef;
                    o[i] = g * x[i];
                }
                cell.smoothed = g;
            } else {
                cell.smoothed = target;
                for (int i = 0; i < mBlock; ++i)
                    o[i] = target * x[i];
            }
            if (!adds) {
                mCurrentSum[v] = &cell;
            } else {
                Cell* target = mCurrentSum[v];
                float* sum = target->output.data;
                // The sum can be this very cell, for example channel 15 after Init when no channel
                // has started a sum yet; adding it to itself would double the signal.
                if (sum != nullptr && sum != o) {
                    // The sum cell may have been marked as all zeros earlier in this pass. Without
                    // dropping the mark, its next silent block would leave these samples in place.
                    target->zeroed = false;
                    for (int i = 0; i < mBlock; ++i)
                        sum[i] += o[i];
                }
            }
        }
    }
}
