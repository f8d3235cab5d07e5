#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/EnginePlayer.h"
#include "engine/COrvan.h"

// Engine set-ups shared by the benchmark and by the tests that check the
// render path of the same scenes (no allocation, no denormal build-up).
// The driver pulls host blocks the way the plug-in's render loop does: in
// slices, each ending where the engine's queue runs empty.
namespace orvana::bench {

// FNV-1a over the samples' bit patterns: any change of any bit changes it.
constexpr uint64_t kHashSeed = 14695981039346656037ull;
inline uint64_t HashSamples(uint64_t hash, const float* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

class EngineDriver {
public:
    EngineDriver(float sampleRate, int hostBlock, bool partOutputs = false)
        : mPlayer(sampleRate, partOutputs), mHostBlock(hostBlock)
    {
        mBuffers.assign(static_cast<size_t>(mPlayer.outputs), std::vector<float>(static_cast<size_t>(hostBlock)));
        for (auto& b : mBuffers)
            mPointers.push_back(b.data());
        mPointers.resize(kMaxOutputQueues, nullptr);
    }
    EngineDriver(const EngineDriver&) = delete;
    EngineDriver& operator=(const EngineDriver&) = delete;

    bool Started() const { return mPlayer.Started(); }
    COrvan& Engine() { return mPlayer.e(); }
    ParamOrvan& Record() { return mRec; }
    float Rate() const { return mPlayer.rate; }
    int HostBlock() const { return mHostBlock; }
    const std::vector<float>& Output(int channel) const { return mBuffers[static_cast<size_t>(channel)]; }
    void Send(OrvanCommand command) { mPlayer.Send(command); }

    // One host block, sliced as the render loop slices it.
    void RenderHostBlock()
    {
        mPlayer.Pull(mPointers.data(), 0, mHostBlock, mHostBlock);
        if (mHashing)
            for (const auto& b : mBuffers)
                mHash = HashSamples(mHash, b.data(), b.size());
    }
    // Voices holding a key, over all parts.
    int HeldVoices()
    {
        int held = 0;
        for (int part = 0; part < kNbParts; ++part)
            held += mPlayer.e().GetCarteActive(part);
        return held;
    }
    // From now on every rendered sample goes into OutputHash().
    void StartHashing() { mHashing = true; }
    uint64_t OutputHash() const { return mHash; }
    // Renders at least `seconds` of audio.
    void RenderSeconds(double seconds)
    {
        const long blocks = static_cast<long>(seconds * mPlayer.rate / mHostBlock) + 1;
        for (long b = 0; b < blocks; ++b)
            RenderHostBlock();
    }

    void NoteOn(int64_t note, int64_t velocity = 100) { mPlayer.NoteOn(note, velocity); }
    void NoteOff(int64_t note) { mPlayer.NoteOff(note); }

    // Every feature on: all eight parts in zone 0 with four voices each; both
    // channels through high-pass and low-pass at 24 dB with resonance; saw,
    // pulse and triangle on channel I, saw and noise on channel II, channel I
    // hard-synced to II, the sine output in use; per-voice and global LFOs on
    // pitch, width, cutoffs and levels; ten patch cords per part; the ring
    // bus (half of the parts), chorus, delay with feedback, wah and sustain.
    void FullFeaturePatch()
    {
        mRec.count = 4;
        Send(kCmdVoicesPerPart);
        for (int part = 0; part < kNbParts; ++part)
            FullFeaturePart(part);

        mRec.rate = 5.0f;
        mRec.wave = kLfoTriangle;
        Send(kCmdGlobalLfo);
        mRec.valueA = 0.3f;
        Send(kCmdGlobalLfoDepth);
        mRec.valueA = 0.1f;
        mRec.valueB = 0.5f;
        Send(kCmdOsc1PitchDepth);
        Send(kCmdOsc2PitchDepth);
        for (OrvanCommand command : {kCmdHighPass1Lfo, kCmdHighPass2Lfo, kCmdLowPass1Lfo, kCmdLowPass2Lfo})
            Send(command);
        mRec.valueA = 0.2f;
        mRec.valueB = 0.1f;
        Send(kCmdFilterOffsets);

        mRec.rate = 800.0f;
        mRec.valueA = 0.5f;
        mRec.attack = 5.0f;
        mRec.decay = 300.0f;
        mRec.level2 = 0.8f;
        mRec.on = 1;
        Send(kCmdRingMod);
        mRec.valueA = 0.7f;
        mRec.rate = 3.0f;
        mRec.wave = 1;
        mRec.on = 1;
        Send(kCmdChorus);
        Delay(350.0f, 0.6f, 0.4f);
        mRec.code = 1;
        mRec.mode = 1;
        Send(kCmdWah);  // expression and wah
        mRec.controller = 0.7f;
        Send(kCmdExpression);
        mRec.controller = 0.5f;
        Send(kCmdModWheel);
        mRec.code = 0;
        mRec.on = 1;
        mRec.mode = 0;
        mRec.release = 500.0f;
        Send(kCmdSustainSettings);
        mRec.code = 1;
        Send(kCmdSustainPedal);
    }

    void Delay(float ms, float feedback, float mix)
    {
        mRec.sync = 0;
        mRec.period = ms;
        mRec.level = feedback;
        mRec.valueA = mix;
        mRec.on = 1;
        Send(kCmdDelay);
    }

    // 32 keys held: every voice sounds.
    void HoldChord32(int lowest = 36, int spacing = 2)
    {
        for (int k = 0; k < kNbVoices; ++k)
            NoteOn(lowest + spacing * k, 90);
    }

    // The four arpeggiators' shared settings: steps of `stepMs`, up over three
    // octaves; zone 0's arpeggiator on.
    void Arpeggiate(float stepMs)
    {
        mRec.zone = 0;
        mRec.code = 1;
        mRec.zoneChannel = 16;
        mRec.lowKey = 0;
        mRec.highKey = 127;
        mRec.zoneMode = 1;
        Send(kCmdZone);
        mRec.arpeggiatorOn = 1;
        mRec.hold = 1;
        mRec.sync = 0;
        mRec.period = stepMs;
        mRec.octaves = 3;
        mRec.repeats = 1;
        mRec.mode = 2;
        Send(kCmdArpeggiator);
    }

private:
    void FullFeaturePart(int part)
    {
        mRec.part = part;
        mRec.pulseWidth = 0.3f;
        mRec.semitones = 0;
        mRec.level = 0.0f;
        Send(kCmdOsc1Shape);
        mRec.level = 0.3f;  // noise on channel II
        Send(kCmdOsc2Shape);
        mRec.pitchFactor = 1.003f;
        mRec.semitones = 0;
        Send(kCmdOsc1Detune);
        mRec.semitones = 7;
        Send(kCmdOsc2Detune);
        mRec.pitchFactor = 1.0f;
        Send(kCmdOsc2Factor);
        mRec.fixedPitch = 0;
        mRec.switch1 = 1;
        mRec.switch2 = 1;
        mRec.switch3 = 1;
        mRec.switch4 = 1;  // hard sync
        mRec.semitones = 0;
        Send(kCmdOsc1Wave);
        mRec.switch2 = 0;
        mRec.switch3 = 0;
        mRec.semitones = -12;
        Send(kCmdOsc2Wave);
        mRec.valueA = 0.3f;
        Send(kCmdOsc1WidthDepth);
        Send(kCmdOsc2WidthDepth);

        const float cutoffs[4] = {80.0f, 60.0f, 1800.0f, 2500.0f};
        const OrvanCommand filterCommands[4] = {kCmdHighPass1, kCmdHighPass2, kCmdLowPass1, kCmdLowPass2};
        for (int f = 0; f < 4; ++f) {
            mRec.cutoff = cutoffs[f];
            mRec.resonance = 3.0f;
            Send(filterCommands[f]);
        }
        mRec.valueA = 0.2f;
        mRec.valueB = 0.2f;
        for (OrvanCommand command : {kCmdHighPass1Depths, kCmdHighPass2Depths, kCmdLowPass1Depths, kCmdLowPass2Depths})
            Send(command);
        mRec.on = 1;
        Send(kCmdSlope1);
        Send(kCmdSlope2);

        const float envelope[4][6] = {
            {20.0f, 400.0f, 600.0f, 0.0f, 0.8f, 0.3f},
            {5.0f, 200.0f, 400.0f, 0.0f, 1.0f, 0.7f},
            {40.0f, 600.0f, 800.0f, 0.0f, 0.6f, 0.2f},
            {10.0f, 300.0f, 500.0f, 0.0f, 1.0f, 0.6f},
        };
        for (int e = 0; e < 4; ++e) {
            mRec.index = e;
            mRec.attack = envelope[e][0];
            mRec.decay = envelope[e][1];
            mRec.release = envelope[e][2];
            mRec.level1 = envelope[e][3];
            mRec.level2 = envelope[e][4];
            mRec.level3 = envelope[e][5];
            Send(kCmdEnvelope);
        }
        for (int index = 0; index < 2; ++index) {
            mRec.index = index;
            mRec.rate = 4.0f + index + 0.3f * part;
            mRec.wave = index == 0 ? kLfoSine : kLfoTriangle;
            mRec.sync = 0;
            mRec.division = 1;
            mRec.tempo = 120.0f;
            Send(kCmdVoiceLfo);
        }

        mRec.level = 0.8f;
        Send(kCmdAmp1Level);
        Send(kCmdAmp2Level);
        mRec.valueA = 0.1f;
        Send(kCmdAmp1LfoDepth);
        Send(kCmdAmp2LfoDepth);
        mRec.valueA = 0.3f;
        mRec.valueB = 0.2f;
        Send(kCmdAmp1Depths);
        Send(kCmdAmp2Depths);
        mRec.index = 0;
        mRec.level = 0.5f;
        Send(kCmdMatrixAmount);
        mRec.level = 0.4f;
        Send(kCmdVolume);
        mRec.level = 0.6f;
        Send(kCmdBalance);
        mRec.pan = 0.2f + 0.08f * part;
        Send(kCmdPan);
        mRec.code = 0;
        Send(kCmdPortamentoFlag);
        mRec.code = part % 2;  // half of the parts through the ring bus
        Send(kCmdRingFlag);
        mRec.code = 1;
        Send(kCmdEffectsFlag);
        mRec.pitchFactor = 0.5f;
        Send(kCmdDrift);

        // Audio chain: each oscillator through its high-pass and low-pass.
        COrvan& e = mPlayer.e();
        e.ValideConnection(kSrcOsc1 + kOscMain, kInHighPass1 + kFilterAudio, part);
        e.ValideConnection(kSrcHighPass1, kInLowPass1 + kFilterAudio, part);
        e.LibereConnectionEntree(kInAmp1 + kAmpAudio, kSrcOsc1 + kOscMain, part);
        e.ValideConnection(kSrcLowPass1, kInAmp1 + kAmpAudio, part);
        e.ValideConnection(kSrcOsc2 + kOscMain, kInHighPass2 + kFilterAudio, part);
        e.ValideConnection(kSrcHighPass2, kInLowPass2 + kFilterAudio, part);
        e.LibereConnectionEntree(kInAmp2 + kAmpAudio, kSrcOsc2 + kOscMain, part);
        e.ValideConnection(kSrcLowPass2, kInAmp2 + kAmpAudio, part);

        // Ten patch cords.
        e.ValideConnection(kSrcVoiceLfo + 0, kInOsc1 + kOscPitch, part);
        e.ValideConnection(kSrcVoiceLfo + 1, kInOsc2 + kOscWidthSum, part);
        e.ValideConnection(kSrcEnvelope + 0, kInLowPass1 + kFilterCutoff, part);
        e.ValideConnection(kSrcEnvelope + 2, kInLowPass2 + kFilterCutoff, part);
        e.ValideConnection(kSrcVelocity, kInHighPass1 + kFilterCutoff, part);
        e.ValideConnection(kSrcModWheel, kInVoiceLfoAmount + 0, part);
        e.ValideConnection(kSrcKeyPosition, kInLowPass2 + kFilterResonance, part);
        e.ValideConnection(kSrcGlobalLfo, kInVoiceLfoRate + 1, part);
        e.ValideConnection(kSrcPressure, kInMatrix + 0, part);
        e.ValideConnection(kSrcMatrix + 0, kInOsc2 + kOscPitch, part);
        e.ValideConnection(kSrcOsc1 + kOscSine, kInMixerAudio + 0, part);
        e.ValideConnection(kSrcMixer + 0, kInAmp2 + kAmpSummed, part);

        mRec.zone = 0;
        Send(kCmdZonePart);
    }

    EnginePlayer mPlayer;
    int mHostBlock;
    ParamOrvan& mRec = mPlayer.rec;
    std::vector<std::vector<float>> mBuffers;
    std::vector<float*> mPointers;
    bool mHashing = false;
    uint64_t mHash = kHashSeed;
};

// The scenes the benchmark times and the output-hash test renders.
enum class Scene { Idle, Full32, PitchSweep, ArpeggiatorChurn, SilentFullPatch, SilenceAfterLoudChord };

// Sets a scene up and renders into it; `warmUp` scales every stretch of
// rendering (the tests take shorter stretches than the benchmark).
inline void PrepareScene(EngineDriver& d, Scene scene, double warmUp = 1.0)
{
    switch (scene) {
    case Scene::Idle:
        d.RenderSeconds(0.5 * warmUp);
        break;
    case Scene::Full32:
        d.FullFeaturePatch();
        d.HoldChord32();
        d.RenderSeconds(0.5 * warmUp);  // past the attacks
        break;
    case Scene::PitchSweep:
        d.FullFeaturePatch();
        d.HoldChord32(36, 1);
        d.RenderSeconds(0.2 * warmUp);
        break;
    case Scene::ArpeggiatorChurn:
        d.FullFeaturePatch();
        d.Arpeggiate(4.0f);  // the shortest step
        for (int k = 0; k < 12; ++k)
            d.NoteOn(48 + 3 * k);
        d.RenderSeconds(0.2 * warmUp);
        break;
    case Scene::SilentFullPatch:  // the same patch as below, never played: the baseline
        d.FullFeaturePatch();
        d.Delay(2000.0f, 0.95f, 0.5f);
        d.RenderSeconds(1.0 * warmUp);
        break;
    case Scene::SilenceAfterLoudChord: {
        d.FullFeaturePatch();
        d.Delay(2000.0f, 0.95f, 0.5f);
        for (int k = 0; k < kNbVoices; ++k)
            d.NoteOn(36 + 2 * k, 126);
        d.RenderSeconds(1.0 * warmUp);
        ParamOrvan& r = d.Record();
        r.code = 0;
        d.Send(kCmdSustainPedal);
        r.code = kNoteOffCode;
        r.note = -1;
        d.Send(kCmdNote);
        d.RenderSeconds(60.0 * warmUp);  // the tail has long decayed into the smallest numbers
        break;
    }
    }
}

// Sweeps one held key at a time across notes 36..120: each host block
// releases the oldest key and plays the next one up.
struct Sweep {
    int next = 36 + kNbVoices;
    int oldest = 36;
    void Step(EngineDriver& d)
    {
        d.NoteOff(oldest);
        oldest = oldest >= 120 ? 36 : oldest + 1;
        d.NoteOn(next);
        next = next >= 120 ? 36 : next + 1;
    }
};

}  // namespace orvana::bench
