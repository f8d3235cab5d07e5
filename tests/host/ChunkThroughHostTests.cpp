// The host chunk through the binary interface of both deliverables: a saved
// song comes back byte for byte and sounds the same, a chunk of the other byte
// order is repaired, a short one keeps the defaults, the host hears every
// host-visible value again, and no chunk, however damaged, takes the host down.

#include "core/ParamIds.h"
#include "host/PluginModules.h"
#include "host/TestHost.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using orvana::test::HostCall;
using orvana::test::midiNoteOff;
using orvana::test::midiNoteOn;
using orvana::test::TestHost;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kChunkBytes = 5396;
constexpr int kSlotBytes = 4544;  // the eight voice slots
constexpr int kGlobalsFirstWord = 1136;
constexpr int kGlobalsLastWord = 1280;
constexpr int kLastFloatWordBeforeNames = 1297;
constexpr int kFirstFloatWordAfterNames = 1335;
constexpr int kLastFloatWord = 1347;
constexpr int kMapWord = 1348;
constexpr int kChorusSpeedWord = 1253;
constexpr int kChorusOnWord = 1255;
constexpr int kPathByte = 5192;
constexpr int kNameByte = 5290;

struct Deliverable {
    const char* file;
    int outputs;
};

void PrintTo(const Deliverable& d, std::ostream* os)
{
    *os << d.file;
}

float wordOf(const Bytes& b, int word)
{
    float v;
    std::memcpy(&v, b.data() + 4 * word, 4);
    return v;
}

void setWord(Bytes& b, int word, float v)
{
    std::memcpy(b.data() + 4 * word, &v, 4);
}

void setBits(Bytes& b, int word, std::uint32_t bits)
{
    std::memcpy(b.data() + 4 * word, &bits, 4);
}

// The same record as a machine of the other byte order writes it.
Bytes otherByteOrder(Bytes b)
{
    auto reverseWord = [&b](int w) { std::reverse(b.begin() + 4 * w, b.begin() + 4 * w + 4); };
    for (int w = 0; w <= kLastFloatWordBeforeNames; ++w)
        reverseWord(w);
    for (int w = kFirstFloatWordAfterNames; w <= kLastFloatWord; ++w)
        reverseWord(w);
    return b;
}

std::vector<int> automatedIds(const TestHost& host)
{
    std::vector<int> ids;
    for (const HostCall& call : host.calls())
        if (call.opcode == audioMasterAutomate)
            ids.push_back(call.index);
    return ids;
}

class ChunkThroughHost : public ::testing::TestWithParam<Deliverable> {
protected:
    void SetUp() override
    {
        path = pluginModulePath(GetParam().file);
        if (path.empty())
            GTEST_SKIP() << GetParam().file << " is not part of this build";
    }

    std::unique_ptr<TestHost> startHost()
    {
        auto host = std::make_unique<TestHost>();
        EXPECT_TRUE(host->load(path)) << host->error();
        if (host->effect() != nullptr)
            host->start();
        return host;
    }

    // A song unlike the start-up sound: a brighter, slower voice, louder overall,
    // with names of its own.
    Bytes songChunk(TestHost& host)
    {
        for (int id :
             std::initializer_list<int>{hostSlotId(0, kHostLpCutoff), hostSlotId(0, kHostLpResonance),
                                        hostSlotId(0, kHostVcfAttack), hostSlotId(0, kHostVcaAttack),
                                        hostSlotId(0, kHostVcaRelease), hostSlotId(0, kHostLpCutoff + kHostChannel2),
                                        hostSlotId(0, kHostLpResonance + kHostChannel2), kIdGeneralLevel})
            host.effect()->setParameter(host.effect(), id, 0.2f + 0.07f * static_cast<float>(id % 9));
        char name[] = "Song pad";
        host.dispatch(effSetProgramName, 0, 0, name);
        Bytes chunk = host.getChunk();
        EXPECT_EQ(chunk.size(), static_cast<std::size_t>(kChunkBytes));
        if (chunk.size() == static_cast<std::size_t>(kChunkBytes)) {
            std::memset(chunk.data() + kPathByte, 0, kNameByte - kPathByte);
            std::strcpy(reinterpret_cast<char*>(chunk.data() + kPathByte), "Pads/Warm/Song");
        }
        return chunk;
    }

    // A phrase that reaches past the effect bus's start-up settling.
    static std::vector<std::vector<float>> playPhrase(TestHost& host)
    {
        return host.render(
            8192, {midiNoteOn(1000, 57, 100), midiNoteOn(1500, 64, 90), midiNoteOff(5000, 57), midiNoteOff(5200, 64)});
    }

    orvana::test::TempHome home;
    std::string path;
};

TEST_P(ChunkThroughHost, ASavedSongComesBackByteForByteAndSoundsTheSame)
{
    auto original = startHost();
    ASSERT_NE(original->effect(), nullptr);
    const Bytes saved = songChunk(*original);
    ASSERT_EQ(saved.size(), static_cast<std::size_t>(kChunkBytes));
    original->setChunk(saved);

    auto restored = startHost();
    ASSERT_NE(restored->effect(), nullptr);
    restored->setChunk(saved);
    EXPECT_EQ(restored->getChunk(), saved);
    EXPECT_EQ(restored->getString(effGetProgramName), "Song pad");

    const auto expected = playPhrase(*original);
    const auto heard = playPhrase(*restored);
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t ch = 0; ch < heard.size(); ++ch)
        EXPECT_EQ(heard[ch], expected[ch]) << "output " << ch;
    EXPECT_GT(TestHost::rms(heard[0], 1500), 1e-3);

    // Not the start-up sound: the comparison above means something.
    auto fresh = startHost();
    ASSERT_NE(fresh->effect(), nullptr);
    EXPECT_NE(playPhrase(*fresh)[0], expected[0]);
}

TEST_P(ChunkThroughHost, AfterARestoreTheHostHearsEveryHostVisibleValueOnce)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);
    const Bytes chunk = songChunk(*host);
    host->clearCalls();
    host->setChunk(chunk);

    std::vector<int> expected(549);
    for (int id = 0; id < 549; ++id)
        expected[id] = id;
    EXPECT_EQ(automatedIds(*host), expected);
    for (const HostCall& call : host->calls()) {
        if (call.opcode == audioMasterAutomate) {
            EXPECT_EQ(call.opt, host->effect()->getParameter(host->effect(), call.index)) << call.index;
        }
    }
}

TEST_P(ChunkThroughHost, AChunkOfTheOtherByteOrderIsRepairedAndItsNamesAndMapWordKept)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);
    Bytes native = songChunk(*host);
    // The two first test words cannot decide (0.5 reads tiny when reversed);
    // slot 0's filter attack does.
    setWord(native, 1251, 0.5f);
    setWord(native, 1336, 0.5f);
    setWord(native, 20, 0.37725f);
    // A map id no repository knows; its bytes must not be reversed.
    setBits(native, kMapWord, 0x00000100u);

    auto other = startHost();
    ASSERT_NE(other->effect(), nullptr);
    other->setChunk(otherByteOrder(native));
    const Bytes restored = other->getChunk();
    EXPECT_EQ(restored, native);
    EXPECT_STREQ(reinterpret_cast<const char*>(restored.data() + kPathByte), "Pads/Warm/Song");
    EXPECT_EQ(other->getString(effGetProgramName), "Song pad");
}

TEST_P(ChunkThroughHost, AChunkOfTheVoiceSlotsOnlyLeavesTheGlobalsAtTheirDefaults)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);
    const Bytes song = songChunk(*host);

    // The defaults as a restore of a nearly empty chunk leaves them.
    host->setChunk(Bytes(song.begin(), song.begin() + 4));
    const Bytes defaults = host->getChunk();

    // Globals moved away from their defaults, then the slots alone restored.
    Bytes moved = defaults;
    for (int w = kGlobalsFirstWord; w <= kGlobalsLastWord; ++w)
        setWord(moved, w, wordOf(defaults, w) == 0.25f ? 0.5f : 0.25f);
    host->setChunk(moved);
    host->setChunk(Bytes(song.begin(), song.begin() + kSlotBytes));
    const Bytes restored = host->getChunk();

    EXPECT_TRUE(std::equal(song.begin(), song.begin() + kSlotBytes, restored.begin()));
    for (int w = kGlobalsFirstWord; w <= kGlobalsLastWord; ++w)
        EXPECT_EQ(wordOf(restored, w), wordOf(defaults, w)) << "word " << w;
}

// An empty chunk is refused, not taken as "reset to the defaults": the song
// the musician has stays.
TEST_P(ChunkThroughHost, AnEmptyChunkIsRefusedAndTheSongStays)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);
    Bytes song = songChunk(*host);
    host->setChunk(song);
    const Bytes before = host->getChunk();
    EXPECT_EQ(host->dispatch(effSetChunk, 0, 0, song.data()), 0);
    EXPECT_EQ(host->dispatch(effSetChunk, 1, 0, song.data()), 0);
    EXPECT_EQ(host->getChunk(), before);
}

// The tuning travels to the installation's preferences when an instance
// closes: a damaged chunk's tuning must not become every later instance's.
TEST_P(ChunkThroughHost, ADamagedTuningInAChunkDoesNotReachLaterInstances)
{
    constexpr int kMasterTuneWord = 1336;
    constexpr int kFirstPartTuneWord = 1337;
    {
        auto host = startHost();
        ASSERT_NE(host->effect(), nullptr);
        Bytes chunk = host->getChunk();
        ASSERT_EQ(chunk.size(), static_cast<std::size_t>(kChunkBytes));
        setWord(chunk, kMasterTuneWord, 12.07f);
        setWord(chunk, kFirstPartTuneWord, -5.0f);
        host->setChunk(chunk);
        const Bytes restored = host->getChunk();
        EXPECT_EQ(wordOf(restored, kMasterTuneWord), 1.0f);
        EXPECT_EQ(wordOf(restored, kFirstPartTuneWord), 0.0f);
        host->close();
    }
    auto fresh = startHost();
    ASSERT_NE(fresh->effect(), nullptr);
    const Bytes chunk = fresh->getChunk();
    for (int w = kMasterTuneWord; w <= kLastFloatWord; ++w) {
        EXPECT_GE(wordOf(chunk, w), 0.0f) << "word " << w;
        EXPECT_LE(wordOf(chunk, w), 1.0f) << "word " << w;
    }
}

// Damaged chunks of every kind, each followed by a block with notes. Random
// but reproducible: a fixed seed.
TEST_P(ChunkThroughHost, DamagedChunksOfAnySizeAndContentNeverTakeTheHostDown)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);
    const Bytes valid = songChunk(*host);
    ASSERT_EQ(valid.size(), static_cast<std::size_t>(kChunkBytes));

    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min(),
                              1e10f,
                              -1e10f,
                              -1.0f,
                              2.0f,
                              8.0f,
                              9.0f,
                              38.0f,
                              39.0f,
                              127.0f,
                              128.0f,
                              255.0f,
                              1e6f,
                              -0.0f,
                              2147483648.0f,
                              -2147483904.0f};
    std::mt19937 random(20261216);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto special = [&] { return specials[pick(static_cast<int>(std::size(specials)))]; };

    constexpr int kChunks = 1000;
    for (int i = 0; i < kChunks; ++i) {
        Bytes chunk;
        switch (i % 5) {
        case 0: {  // noise of any length
            chunk.resize(1 + pick(kChunkBytes + 200));
            for (auto& byte : chunk)
                byte = static_cast<std::uint8_t>(random());
            break;
        }
        case 1: {  // a good chunk with some words made absurd
            chunk = valid;
            for (int k = 1 + pick(60); k > 0; --k)
                setWord(chunk, pick(kMapWord), special());
            break;
        }
        case 2: {  // every float word the same absurd value
            chunk = valid;
            const float value = special();
            for (int w = 0; w < kMapWord; ++w)
                if (w <= kLastFloatWordBeforeNames || w >= kFirstFloatWordAfterNames)
                    setWord(chunk, w, value);
            break;
        }
        case 3: {  // cut short anywhere, or the other byte order
            chunk = pick(2) == 0 ? Bytes(valid.begin(), valid.begin() + 1 + pick(kChunkBytes)) : otherByteOrder(valid);
            for (int k = chunk.size() < 4 ? 0 : pick(10); k > 0; --k)
                setWord(chunk, pick(static_cast<int>(chunk.size()) / 4), special());
            break;
        }
        default: {  // names without their zeros, random map word, random bytes in the words
            chunk = valid;
            std::fill(chunk.begin() + kPathByte, chunk.begin() + 4 * kFirstFloatWordAfterNames,
                      static_cast<std::uint8_t>('a' + pick(26)));
            setBits(chunk, kMapWord, static_cast<std::uint32_t>(random()));
            for (int k = pick(200); k > 0; --k)
                chunk[pick(kChunkBytes)] = static_cast<std::uint8_t>(random());
            break;
        }
        }
        host->setChunk(chunk);
        if (i % 4 == 0)
            host->sendMidi({midiNoteOn(3, 36 + pick(60), 1 + pick(127)), midiNoteOn(10, 60, 100)});
        host->processBlock(64);
        ASSERT_EQ(host->getChunk().size(), static_cast<std::size_t>(kChunkBytes)) << "chunk " << i;
    }

    // A good song afterwards plays as it should: nothing of the damage stays.
    host->setChunk(valid);
    EXPECT_EQ(host->getChunk(), valid);
    const auto out = playPhrase(*host);
    for (const auto& channel : out)
        for (float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
    EXPECT_GT(TestHost::rms(out[0], 1500), 1e-3);
}

// The chorus's LFO once stepped through a huge rate one table length at a time:
// with the speed word at the largest float the render never returned.
TEST_P(ChunkThroughHost, AHugeChorusSpeedInAChunkDoesNotStallTheAudio)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);
    Bytes chunk = host->getChunk();
    ASSERT_EQ(chunk.size(), static_cast<std::size_t>(kChunkBytes));
    setWord(chunk, kChorusOnWord, 1.0f);
    setWord(chunk, kChorusSpeedWord, std::numeric_limits<float>::max());
    host->setChunk(chunk);
    // A stall shows as a render that does not come back: a generous budget
    // (thousands of times what the block needs) ends the test with a failure
    // instead of leaving it to the test runner's timeout.
    auto rendered = std::make_shared<std::promise<std::vector<std::vector<float>>>>();
    auto result = rendered->get_future();
    TestHost* player = host.get();
    std::thread([rendered, player] { rendered->set_value(player->render(256, {midiNoteOn(0, 60)})); }).detach();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "one 256-sample block took more than 20 s";
        std::fflush(nullptr);
        std::_Exit(1);  // the render thread still holds the plug-in
    }
    const auto out = result.get();
    ASSERT_EQ(out.size(), static_cast<std::size_t>(GetParam().outputs));
    for (const auto& channel : out)
        for (float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
    EXPECT_GT(TestHost::rms(out[0]), 1e-4) << "the note sounds";
}

// A voice level far outside 0..1 was once applied as it stood: the output
// turned non-finite (slot 7's channel II initial level at 3e8, a note held),
// and the damage stayed in the effect buses after a good chunk.
TEST_P(ChunkThroughHost, AnAbsurdVoiceLevelInAChunkStillGivesFiniteSound)
{
    auto host = startHost();
    ASSERT_NE(host->effect(), nullptr);
    const Bytes valid = host->getChunk();
    ASSERT_EQ(valid.size(), static_cast<std::size_t>(kChunkBytes));
    host->render(1000, {midiNoteOn(0, 60)});
    Bytes damaged = valid;
    setWord(damaged, 7 * 142 + 51, 3e8f);
    host->setChunk(damaged);
    auto finite = [](const std::vector<std::vector<float>>& out) {
        for (const auto& channel : out)
            for (float sample : channel)
                if (!std::isfinite(sample))
                    return false;
        return true;
    };
    EXPECT_TRUE(finite(host->render(4096)));
    host->setChunk(valid);
    EXPECT_TRUE(finite(playPhrase(*host)));
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, ChunkThroughHost,
                         ::testing::Values(Deliverable{"orvana2.so", 2}, Deliverable{"orvana2-multi.so", 10}),
                         [](const auto& info) { return info.param.outputs == 2 ? "Stereo" : "TenOutputs"; });

}  // namespace
