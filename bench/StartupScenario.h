#pragma once
#include <cstring>
#include <memory>
#include <vector>

#include "bench/OrvanScenarios.h"
#include "core/Orvana.h"
#include "plugin/OrvanaFrontEnd.h"

// The plug-in as a host plays it: an instance started through the entry path
// with the sound it starts with, keys played through its MIDI intake and audio
// pulled through processReplacing. Shared by the benchmark and the output-hash
// test. The instance keeps its data folder under $HOME: the caller chooses it.
namespace orvana::bench {

class InstanceDriver {
public:
    explicit InstanceDriver(int hostBlock, float sampleRate = 44100.0f)
        : mHostBlock(hostBlock),
          mEffect(static_cast<Orvana*>(createOrvanaInstance(&HostCallback, OrvanaOutputs::stereo, orvanaFrontEnd()))),
          mBuffers(2, std::vector<float>(static_cast<size_t>(hostBlock)))
    {
        if (mEffect) {
            mEffect->setSampleRate(sampleRate);
            mEffect->setBlockSize(hostBlock);
            mEffect->resume();
        }
        for (auto& b : mBuffers)
            mPointers.push_back(b.data());
    }

    bool Started() const { return mEffect != nullptr; }
    int HostBlock() const { return mHostBlock; }
    const std::vector<float>& Output(int channel) const { return mBuffers[static_cast<size_t>(channel)]; }

    // `count` keys from C2 up in whole tones, on channel 1; 0x80 releases them.
    void Keys(int count, int status = 0x90, int velocity = 100)
    {
        mEvents.assign(static_cast<size_t>(count), VstMidiEvent{});
        mList.assign(sizeof(VstEvents) + sizeof(VstEvent*) * static_cast<size_t>(count), 0);
        auto* header = reinterpret_cast<VstEvents*>(mList.data());
        header->numEvents = count;
        for (int k = 0; k < count; ++k) {
            VstMidiEvent& e = mEvents[static_cast<size_t>(k)];
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.midiData[0] = static_cast<char>(status);
            e.midiData[1] = static_cast<char>(36 + 2 * k);
            e.midiData[2] = static_cast<char>(velocity);
            header->events[k] = reinterpret_cast<VstEvent*>(&e);
        }
        mEffect->processEvents(header);
    }

    void RenderHostBlock()
    {
        mEffect->processReplacing(nullptr, mPointers.data(), mHostBlock);
        if (mHashing)
            for (const auto& b : mBuffers)
                mHash = HashSamples(mHash, b.data(), b.size());
    }
    void RenderSeconds(double seconds, float sampleRate = 44100.0f)
    {
        const long blocks = static_cast<long>(seconds * sampleRate / mHostBlock) + 1;
        for (long b = 0; b < blocks; ++b)
            RenderHostBlock();
    }

    // Voices holding a key, over all parts.
    int HeldVoices()
    {
        long held = 0;
        for (long part = 0; part < kNbParts; ++part)
            held += mEffect->GetEtatNote(part);
        return static_cast<int>(held);
    }

    void StartHashing() { mHashing = true; }
    uint64_t OutputHash() const { return mHash; }

private:
    static VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
    {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
    struct Deleter {
        void operator()(AudioEffect* effect) const { delete effect; }
    };

    int mHostBlock;
    std::unique_ptr<Orvana, Deleter> mEffect;
    std::vector<std::vector<float>> mBuffers;
    std::vector<float*> mPointers;
    std::vector<VstMidiEvent> mEvents;
    std::vector<char> mList;
    bool mHashing = false;
    uint64_t mHash = kHashSeed;
};

}  // namespace orvana::bench
