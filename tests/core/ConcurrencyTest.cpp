// An instance on the real engine rendering on one thread while another thread
// does everything a host's or the editor's thread may do at the same time.
// Run under ThreadSanitizer in CI; each storm lasts a fixed wall-clock time.

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "OrvanaTestRig.h"
#include "core/ParamIds.h"

namespace orvana::test {
namespace {

constexpr auto kStorm = std::chrono::milliseconds(1500);
constexpr int kBlock = 256;

class Concurrency : public OrvanaFixture, public ::testing::WithParamInterface<OrvanaOutputs> {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        setOrvanaEngineFactory(nullptr);
    }

    // The test thread plays the host's user-interface thread from here on.
    Orvana* createOffThread()
    {
        Orvana* o = create(GetParam());
        engineThread.reset();
        return o;
    }

    static std::vector<unsigned char> chunkOf(Orvana* o)
    {
        void* data = nullptr;
        const VstInt32 size = o->getChunk(&data);
        const auto* bytes = static_cast<const unsigned char*>(data);
        return std::vector<unsigned char>(bytes, bytes + size);
    }

    // Plays the same phrase into an instance: blocks of output, one vector each.
    std::vector<std::vector<float>> phrase(Orvana* o)
    {
        std::vector<std::vector<float>> blocks;
        for (int b = 0; b < 16; ++b) {
            if (b == 1)
                sendMidi(o, {{0x90, 60, 100, 10}, {0x90, 67, 90, 20}});
            if (b == 10)
                sendMidi(o, {{0x80, 60, 0, 0}, {0x80, 67, 0, 5}});
            auto out = renderBlock(o, kBlock, 0.0f);
            for (auto& channel : out)
                blocks.push_back(std::move(channel));
        }
        return blocks;
    }
};

double blockRms(const std::vector<float>& block)
{
    double sum = 0.0;
    for (float sample : block)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(block.size()));
}

float randomValue(std::mt19937& rng)
{
    static const float kHostile[] = {std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     1e30f,
                                     -1e30f,
                                     0.0f,
                                     1.0f};
    std::uniform_int_distribution<int> pick(0, 9);
    const int k = pick(rng);
    if (k < 7)
        return kHostile[k];
    return std::uniform_real_distribution<float>(-0.5f, 40.0f)(rng);
}

int randomId(std::mt19937& rng)
{
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
    case 0:
        return std::uniform_int_distribution<int>(0, kLastHostId)(rng);
    case 1:
        return std::uniform_int_distribution<int>(kFirstSlotInternalId, kLastSlotInternalId)(rng);
    default:
        return std::uniform_int_distribution<int>(kFirstGlobalInternalId, kLastGlobalInternalId)(rng);
    }
}

TEST_P(Concurrency, RenderingSurvivesEveryChangeFromAnotherThreadAndARestoreSoundsAsOnAFreshInstance)
{
    Orvana* o = createOffThread();
    o->setParameter(kIdGeneralLevel, 0.8f);
    o->setParameter(kIdCordsEnabled, 1.0f);
    const std::vector<unsigned char> song = chunkOf(o);
    std::vector<unsigned char> damaged = song;
    for (std::size_t i = 0; i < damaged.size(); i += 7)
        damaged[i] ^= 0x5A;

    std::atomic<bool> stop{false};
    std::atomic<bool> nonFinite{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> key(21, 108), data(0, 127), offset(0, kBlock - 1);
        while (!stop.load()) {
            std::vector<std::vector<int>> midi;
            for (int i = 0; i < 6; ++i)
                midi.push_back({0x90 | (i % 3), key(rng), data(rng) % 2 == 0 ? 0 : 100, offset(rng)});
            midi.push_back({0xB0, 1, data(rng), offset(rng)});
            midi.push_back({0xB0, 64, data(rng), offset(rng)});
            midi.push_back({0xE0, data(rng), data(rng), offset(rng)});
            sendMidi(o, midi);
            for (const auto& channel : renderBlock(o, kBlock, 0.0f))
                for (float sample : channel)
                    if (!std::isfinite(sample))
                        nonFinite = true;
            ++blocks;
        }
    });

    std::mt19937 rng(2);
    const auto end = std::chrono::steady_clock::now() + kStorm;
    long changes = 0;
    const int switchPositions[] = {
        kIntSineOn,    kIntHpOn, kIntLpOn, kIntChannel2 + kIntSineOn, kIntChannel2 + kIntHpOn, kIntChannel2 + kIntLpOn,
        kIntDerivedOsc};
    while (std::chrono::steady_clock::now() < end) {
        const int slot = std::uniform_int_distribution<int>(0, 7)(rng);
        switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
        case 0:
            o->setChunk(const_cast<unsigned char*>(song.data()), static_cast<VstInt32>(song.size()));
            break;
        case 1:
            o->setChunk(damaged.data(), static_cast<VstInt32>(damaged.size()));
            break;
        case 2:
            for (int position : switchPositions)
                o->setParameter(internalSlotId(slot, position), static_cast<float>(rng() % 2));
            break;
        case 3:
            o->setParameter(randomId(rng), randomValue(rng));
            break;
        case 4:
            o->setProgram(0);
            break;
        case 5:
            o->SetPreselection(static_cast<long>(rng() % 2), static_cast<long>(rng() % 14) - 1, slot);
            break;
        case 6:
            o->Panic();
            o->TraitEvenement(60 + slot, static_cast<int>(rng() % 2) * 100, -1);
            break;
        default:
            o->setSampleRate(rng() % 2 == 0 ? 44100.0f : 48000.0f);
            break;
        }
        ++changes;
        host.automated.clear();
        // A busy host, not a spinning one: the audio thread must get to render.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    audio.join();
    // The pedal is the player's, not the song's: lift it as the host does on stop.
    sendMidi(o, {{0xB0, 64, 0, 0}});
    EXPECT_FALSE(nonFinite.load());
    // Each block may carry a whole re-send of the programme, which under a
    // sanitizer takes long: only progress is asked for.
    EXPECT_GT(blocks.load(), 1);
    EXPECT_GT(changes, 10);

    // After the storm, the song restored (while nothing renders) is the song,
    // word for word, and plays as on an instance that never saw the storm.
    // Voice history and free-running state (LFO phases, the parts' copy
    // rotation, filter and chorus memories) outlive a restore by design, even
    // without a storm (levels then differ by a tenth and more). The voices'
    // copies of a note also start at phases the storm has moved on, and their
    // sum can come out several times quieter than the fresh instance's (a fifth
    // was seen, about once in a hundred runs). So this only asks for the same
    // sound within a generous factor: audible, not silenced or blown up by a
    // half-applied restore.
    o->setSampleRate(44100.0f);
    o->setChunk(const_cast<unsigned char*>(song.data()), static_cast<VstInt32>(song.size()));
    EXPECT_EQ(chunkOf(o), song);
    Orvana* fresh = create(GetParam());
    fresh->setSampleRate(44100.0f);
    fresh->setChunk(const_cast<unsigned char*>(song.data()), static_cast<VstInt32>(song.size()));
    double stormed = 0.0, reference = 0.0;
    for (const auto& block : phrase(o))
        stormed += blockRms(block);
    for (const auto& block : phrase(fresh))
        reference += blockRms(block);
    EXPECT_GT(reference, 0.0) << "the phrase is heard";
    EXPECT_GT(stormed / reference, 0.1);
    EXPECT_LT(stormed / reference, 4.0);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Concurrency,
                         ::testing::Values(OrvanaOutputs::stereo, OrvanaOutputs::tenOutputs), [](const auto& info) {
                             return std::string(info.param == OrvanaOutputs::stereo ? "Stereo" : "TenOutputs");
                         });

}  // namespace
}  // namespace orvana::test
