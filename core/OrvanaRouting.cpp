#include "core/Orvana.h"

#include "core/ParamIds.h"
#include "engine/ConnectionTables.h"

// Each part's two channels run oscillator -> [high-pass] -> [low-pass] -> tail,
// where the tail is the amplifier input, or a mixer input when the sine switch
// detours the channel through the mixer. The engine's chain inputs take one
// source only, so every change frees an input before it feeds it again. The
// flags say how the part is wired now; they and the engine's table start
// together on the default patch (oscillator straight into the amplifier).

namespace {

// Engine sources and inputs of the audio chain, per channel.
struct ChannelWiring {
    int64_t oscillator;  // head source
    int64_t highPassIn, highPassOut;
    int64_t lowPassIn, lowPassOut;
    int64_t amplifierIn;      // tail while the sine switch is off
    int64_t mixerIn;          // tail while the sine switch is on
    int64_t mixerOut;         // mixer output that then feeds the amplifier
    int64_t sineOut, sineIn;  // the oscillator's sine into its own mixer input
};

constexpr ChannelWiring kWiring[2] = {
    {kSrcOsc1 + kOscMain, kInHighPass1 + kFilterAudio, kSrcHighPass1, kInLowPass1 + kFilterAudio, kSrcLowPass1,
     kInAmp1 + kAmpAudio, kInMixerAudio + 0, kSrcMixer + 0, kSrcOsc1 + kOscSine, kInMixerAudio + 1},
    {kSrcOsc2 + kOscMain, kInHighPass2 + kFilterAudio, kSrcHighPass2, kInLowPass2 + kFilterAudio, kSrcLowPass2,
     kInAmp2 + kAmpAudio, kInMixerAudio + 2, kSrcMixer + 1, kSrcOsc2 + kOscSine, kInMixerAudio + 3},
};

// With the derived switch both oscillators go through the mixer into channel I.
constexpr int64_t kDerivedHead = kSrcMixer + 2;
constexpr int64_t kDerivedOsc1In = kInMixerAudio + 4;
constexpr int64_t kDerivedOsc2In = kInMixerAudio + 5;

bool validPart(long part)
{
    return part >= 0 && part < 8;
}

}  // namespace

void Orvana::connectFilterStage(int channel, bool lowPass, long state, long part)
{
    if (!validPart(part))
        return;
    const ChannelWiring& w = kWiring[channel];
    const int64_t p = part;
    int64_t& flag = lowPass ? mLowPassSwitch[channel][p] : mHighPassSwitch[channel][p];
    const int64_t wanted = state == 1 ? 1 : 0;
    if (flag == wanted)
        return;

    const int64_t head = (channel == 0 && mDerivedFlag[p] == 1) ? kDerivedHead : w.oscillator;
    const int64_t tail = mSineSwitch[channel][p] == 1 ? w.mixerIn : w.amplifierIn;
    int64_t before, after, stageIn, stageOut;
    if (lowPass) {
        before = mHighPassSwitch[channel][p] == 1 ? w.highPassOut : head;
        after = tail;
        stageIn = w.lowPassIn;
        stageOut = w.lowPassOut;
    } else {
        before = head;
        after = mLowPassSwitch[channel][p] == 1 ? w.lowPassIn : tail;
        stageIn = w.highPassIn;
        stageOut = w.highPassOut;
    }

    flag = wanted;
    if (wanted == 1) {
        mEngine->LibereConnectionEntree(after, before, p);
        mEngine->ValideConnection(stageOut, after, p);
        mEngine->ValideConnection(before, stageIn, p);
    } else {
        mEngine->LibereConnectionEntree(stageIn, before, p);
        mEngine->LibereConnectionEntree(after, stageOut, p);
        mEngine->ValideConnection(before, after, p);
    }
}

void Orvana::connectSine(int channel, long state, long part)
{
    if (!validPart(part))
        return;
    const ChannelWiring& w = kWiring[channel];
    const int64_t p = part;
    const int64_t wanted = state == 1 ? 1 : 0;
    if (mSineSwitch[channel][p] == wanted)
        return;

    int64_t last = (channel == 0 && mDerivedFlag[p] == 1) ? kDerivedHead : w.oscillator;
    if (mLowPassSwitch[channel][p] == 1)
        last = w.lowPassOut;
    else if (mHighPassSwitch[channel][p] == 1)
        last = w.highPassOut;

    mSineSwitch[channel][p] = wanted;
    if (wanted == 1) {
        mEngine->LibereConnectionEntree(w.amplifierIn, last, p);
        mEngine->ValideConnection(last, w.mixerIn, p);
        mEngine->ValideConnection(w.mixerOut, w.amplifierIn, p);
        mEngine->ValideConnection(w.sineOut, w.sineIn, p);
    } else {
        mEngine->LibereConnectionEntree(w.mixerIn, last, p);
        mEngine->LibereConnectionEntree(w.amplifierIn, w.mixerOut, p);
        mEngine->ValideConnection(last, w.amplifierIn, p);
        mEngine->LibereConnectionEntree(w.sineIn, w.sineOut, p);
    }
}

void Orvana::ConnectSinus1(long state, long part)
{
    connectSine(0, state, part);
}

void Orvana::ConnectSinus2(long state, long part)
{
    connectSine(1, state, part);
}

void Orvana::ConnectFiltreHight1(long state, long part)
{
    connectFilterStage(0, false, state, part);
}

void Orvana::ConnectFiltreHight2(long state, long part)
{
    connectFilterStage(1, false, state, part);
}

void Orvana::ConnectFiltreLow1(long state, long part)
{
    connectFilterStage(0, true, state, part);
}

void Orvana::ConnectFiltreLow2(long state, long part)
{
    connectFilterStage(1, true, state, part);
}

// Derived routing: channel II's chain is taken down and both oscillators feed
// the mixer, whose output heads channel I. Going back rebuilds channel II from
// the slot's stored switches by re-sending them.
void Orvana::switchDerived(int slot, int64_t part, bool on)
{
    if (!validPart(static_cast<long>(part)))
        return;
    const int64_t p = part;
    if ((mDerivedFlag[p] == 1) == on)
        return;

    const ChannelWiring& one = kWiring[0];
    const ChannelWiring& two = kWiring[1];
    auto firstInputOfChannel1 = [&]() {
        if (mHighPassSwitch[0][p] == 1)
            return one.highPassIn;
        if (mLowPassSwitch[0][p] == 1)
            return one.lowPassIn;
        if (mSineSwitch[0][p] == 1)
            return one.mixerIn;
        return one.amplifierIn;
    };

    if (on) {
        mDerivedFlag[p] = 1;
        ConnectFiltreHight2(0, static_cast<long>(p));
        ConnectFiltreLow2(0, static_cast<long>(p));
        ConnectSinus2(0, static_cast<long>(p));
        mEngine->LibereConnectionEntree(two.amplifierIn, two.oscillator, p);
        const int64_t first = firstInputOfChannel1();
        mEngine->LibereConnectionEntree(first, one.oscillator, p);
        mEngine->ValideConnection(one.oscillator, kDerivedOsc1In, p);
        mEngine->ValideConnection(two.oscillator, kDerivedOsc2In, p);
        mEngine->ValideConnection(kDerivedHead, first, p);
        return;
    }

    mDerivedFlag[p] = 0;
    const int64_t first = firstInputOfChannel1();
    mEngine->LibereConnectionEntree(kDerivedOsc1In, one.oscillator, p);
    mEngine->LibereConnectionEntree(kDerivedOsc2In, two.oscillator, p);
    mEngine->LibereConnectionEntree(first, kDerivedHead, p);
    mEngine->ValideConnection(one.oscillator, first, p);
    mEngine->ValideConnection(two.oscillator, two.amplifierIn, p);
    for (int position : {kIntLpOn + kIntChannel2, kIntHpOn + kIntChannel2, kIntSineOn + kIntChannel2}) {
        const int id = internalSlotId(slot, position);
        resendParameter(id);
    }
}
