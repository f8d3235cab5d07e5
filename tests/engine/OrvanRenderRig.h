#pragma once
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "OrvanProbe.h"
#include "bench/EnginePlayer.h"

// The engine player with the set-ups the audio tests share. A "plain part" is
// a known starting point for audio checks: channel I plays a sawtooth at the
// key's pitch straight into its amplifier, channel II is silent, flat envelopes,
// full levels, centre pan, dry to the output, no glide.
struct RenderRig : orvana::EnginePlayer {
    using P = OrvanProbe;

    explicit RenderRig(float sampleRate = 44100.0f, bool partOutputs = false)
        : orvana::EnginePlayer(sampleRate, partOutputs)
    {
    }

    int Samples(double ms) const { return static_cast<int>(std::lround(ms * rate / 1000.0)); }

    // Waveform levels of a channel: saw, pulse, triangle; semitones above the key.
    void Waves(int part, int channel, int saw, int pulse, int triangle, int semitones = 0)
    {
        rec.part = part;
        rec.fixedPitch = 0;
        rec.switch1 = saw;
        rec.switch2 = pulse;
        rec.switch3 = triangle;
        rec.switch4 = 0;
        rec.semitones = semitones;
        Send(channel == 0 ? kCmdOsc1Wave : kCmdOsc2Wave);
    }
    // Envelope 0..3 (filter I, amplifier I, filter II, amplifier II).
    void Envelope(int part, int index, float attack, float decay, float release, float il, float al, float s)
    {
        rec.part = part;
        rec.index = index;
        rec.attack = attack;
        rec.decay = decay;
        rec.release = release;
        rec.level1 = il;
        rec.level2 = al;
        rec.level3 = s;
        Send(kCmdEnvelope);
    }
    void PartValue(OrvanCommand command, int part, float level)
    {
        rec.part = part;
        rec.level = level;
        Send(command);
    }
    void PartFlag(OrvanCommand command, int part, int64_t code)
    {
        rec.part = part;
        rec.code = code;
        Send(command);
    }
    void Pan(int part, float pan)
    {
        rec.part = part;
        rec.pan = pan;
        Send(kCmdPan);
    }
    void Zone(int part, int zone = 0)
    {
        rec.part = part;
        rec.zone = zone;
        Send(kCmdZonePart);
    }

    void PlainPart(int part, int zone = 0)
    {
        rec.part = part;
        rec.pulseWidth = 0.5f;
        rec.semitones = 0;
        rec.level = 0.0f;  // no noise
        Send(kCmdOsc1Shape);
        Send(kCmdOsc2Shape);
        rec.pitchFactor = 1.0f;
        Send(kCmdOsc1Detune);
        Send(kCmdOsc2Detune);
        Send(kCmdOsc2Factor);
        Waves(part, 0, 1, 0, 0);
        Waves(part, 1, 0, 0, 0);
        for (int env : {0, 2})  // filter envelopes at rest: they would move the cutoffs
            Envelope(part, env, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        for (int env : {1, 3})
            Envelope(part, env, 0.0f, 1.0f, 4.0f, 0.0f, 1.0f, 1.0f);
        PartValue(kCmdAmp1Level, part, 1.0f);
        PartValue(kCmdAmp2Level, part, 1.0f);
        PartValue(kCmdVolume, part, 1.0f);
        PartValue(kCmdBalance, part, 1.0f);
        Pan(part, 0.5f);
        PartFlag(kCmdPortamentoFlag, part, 0);
        PartFlag(kCmdRingFlag, part, 0);
        PartFlag(kCmdEffectsFlag, part, 0);
        Zone(part, zone);
    }

    // Pulls n samples in host slices of at most `slice`, as the render loop does.
    std::vector<std::vector<float>> Render(int n, int slice = 64)
    {
        std::vector<std::vector<float>> out(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(n)));
        std::vector<float*> pointers;
        for (auto& c : out)
            pointers.push_back(c.data());
        Pull(pointers.data(), 0, n, slice);
        return out;
    }
    std::vector<float> RenderLeft(int n, int slice = 64) { return Render(n, slice)[0]; }
    void Skip(int n) { Render(n, 1024); }
};
