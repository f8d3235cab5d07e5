/*
 * Multiplies modulation signals by per-voice amounts and hands the products on as new signals.
 * Init takes one storage block and shares it out among the channel and voice cells; connections
 * then give a cell its input and mark a channel as read. Parametrage moves targets and voice
 * states, and Gestion computes one block for the channels that have a reader. With empty storage
 * Gestion returns at once.
 */
#include "engine/CMatrice.h"
#include "engine/Generators.h"

#include <cmath>

CMatrice::CMatrice()
{
    // Nothing is allocated here: Init does the real set-up.
    mSampleRate = 44100.0f;
    mInvSampleRate = 1.0f / 44100.0f;
    mBlock = kBlockLength;
    mGuard = kDefaultGuardLength;
    mCoef = 1.0f;
    ResetChannels();
}

// No channel has a reader; every cell is idle at amount 1 with no input.
void CMatrice::ResetChannels()
{
    for (int v = 0; v < kNbVoices; ++v)
        mState[v] = kVoiceIdle;
    for (int c = 0; c < kNbChannels; ++c) {
        mUse[c].Reset();
        for (int v = 0; v < kNbVoices; ++v) {
            Cell& cell = mCell[c][v];
            cell.input = nullptr;
            cell.target = cell.amount = 1.0f;
        }
    }
}

int CMatrice::Init(const ParamMatrice& param, int mode, float sampleRate)
{
    Fin();
    if (mode == kInitMode) {
        mBlock = static_cast<int>(param.blockLength);
        mGuard = static_cast<int>(param.guardLength);
    } else {
        mBlock = kBlockLength;
        mGuard = kDefaultGuardLength;
    }
    // A block-rate output keeps its previous value in data[-1].
    if (mBlock <= 0 || mGuard < 1)
        return 1;
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    mCoef = OnePoleSampleCoef(0.03 * 0.0001 * sampleRate, mBlock);

    if (!mStorage.Allocate(kNbChannels * kNbVoices, mGuard, mBlock))
        return 1;
    ResetChannels();
    // Cells lie channel by channel: with 32 voices, channel 2 voice 3 gets slice 2 * 32 + 3 = 67.
    for (int c = 0; c < kNbChannels; ++c)
        for (int v = 0; v < kNbVoices; ++v)
            mStorage.Attach(mCell[c][v].output, c * kNbVoices + v);
    return 0;
}

// Inputs, amounts and reader marks stay until the next Init resets them. The data pointers go to
// null so that a holder of an output address does not find freed memory.
void CMatrice::Fin()
{
    mStorage.Release();
    for (int c = 0; c < kNbChannels; ++c)
        for (int v = 0; v < kNbVoices; ++v)
            mCell[c][v].output.data = nullptr;
}

int CMatrice::Parametrage(const ParamMatrice& param, int command)
{
    const int v = ClampVoice(param.voice);
    switch (command) {
    case kCmdAmount:
        mCell[ClampChannel(param.channel)][v].target = param.amount;
        break;
    case kCmdVoiceState:
        mState[v] = param.voiceState;
        break;
    default:
        break;
    }
    return 0;
}

void CMatrice::ChgtFreq(float sampleRate)
{
    // The smoothing coefficient stays as Init left it (1 at any usual rate).
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
}

// Readers are noted per channel, so a reader of voice 5 makes Gestion work on the whole channel.
// The returned address stays the same across Init and Fin; its data pointer does not.
BufferAudio* CMatrice::GetAdrOutput(int channel, int voice)
{
    const int c = ClampChannel(channel);
    mUse[c].Take();
    return &mCell[c][ClampVoice(voice)].output;
}

void CMatrice::LibereAdrOutput(int channel, int)
{
    mUse[ClampChannel(channel)].Release();
}

// The pointer itself is kept, so the buffer record has to live until LibereAdrInput or another
// buffer replaces it.
int CMatrice::SetAdrBufferInput(int channel, BufferAudio* buffer, int voice, long)
{
    mCell[ClampChannel(channel)][ClampVoice(voice)].input = buffer;
    return 0;
}

void CMatrice::LibereAdrInput(int channel, int voice, long)
{
    mCell[ClampChannel(channel)][ClampVoice(voice)].input = nullptr;
}

void CMatrice::Gestion()
{
    if (mStorage.Empty())
        return;
    for (int c = 0; c < kNbChannels; ++c) {
        if (!mUse[c].on) {
            if (mUse[c].ClearDue()) {
                for (int v = 0; v < kNbVoices; ++v)
                    mCell[c][v].output.Clear();
            }
            continue;
        }
        for (int v = 0; v < kNbVoices; ++v) {
            // Voice 0 always runs, so its amount follows its target even while idle.
            if (v != 0 && mState[v] != kVoiceSounding)
                continue;
            Cell& cell = mCell[c][v];
            // Done before the input test, so a cell without input follows its target too. With
            // mCoef at 1, amount 1 and target 0.25 give 1 - 0.75 = 0.25 in one block.
            cell.amount -= (cell.amount - cell.target) * mCoef;
            float* out = cell.output.data;
            const BufferAudio* in = cell.input;
            if (in == nullptr || in->data == nullptr) {
                out[0] = out[-1] = 0.0f;
                continue;
            }
            cell.output.blockRate = in->blockRate;
            if (in->blockRate == 1) {
                out[0] = out[-1] = in->data[0] * cell.amount;
            } else {
                // Has to come before the loop, which overwrites the last block's samples.
                cell.output.KeepHistory();
                for (int k = 0; k < mBlock; ++k)
                    out[k] = in->data[k] * cell.amount;
            }
        }
    }
}
