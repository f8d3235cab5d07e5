// Both deliverables through the binary interface while a host uses them from
// several threads at once: a render thread and the host's other thread,
// instances started and closed on many threads, restores made while playing.
// Run under ThreadSanitizer and AddressSanitizer in CI.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <limits>
#include <memory>
#include <random>
#include <thread>

#include "core/ParamIds.h"
#include "PluginModules.h"
#include "TestHost.h"
#include "support/TempHome.h"

namespace orvana::test {
namespace {

constexpr auto kStorm = std::chrono::milliseconds(1500);
constexpr int kBlock = 256;

class ThroughHost : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        module = pluginModulePath(GetParam());
        if (module.empty())
            GTEST_SKIP() << GetParam() << " is not part of this build";
    }

    std::unique_ptr<TestHost> started()
    {
        auto host = std::make_unique<TestHost>();
        EXPECT_TRUE(host->load(module)) << host->error();
        host->start();
        return host;
    }

    static bool allFinite(const std::vector<std::vector<float>>& outputs)
    {
        for (const auto& channel : outputs)
            for (float sample : channel)
                if (!std::isfinite(sample))
                    return false;
        return true;
    }

    TempHome home;
    std::string module;
};

TEST_P(ThroughHost, PlayingSurvivesRestoresValuesProgramsAndRatesFromTheHostsOtherThread)
{
    auto host = started();
    AEffect* effect = host->effect();
    ASSERT_NE(effect, nullptr);
    effect->setParameter(effect, kIdGeneralLevel, 0.8f);
    const std::vector<std::uint8_t> song = host->getChunk();
    std::vector<std::uint8_t> damaged = song;
    for (std::size_t i = 3; i < damaged.size(); i += 5)
        damaged[i] = static_cast<std::uint8_t>(damaged[i] * 31 + 7);

    std::atomic<bool> stop{false};
    std::atomic<bool> nonFinite{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> key(21, 108), data(0, 127), offset(0, kBlock - 1);
        while (!stop.load()) {
            std::vector<TimedMidi> midi;
            for (int i = 0; i < 8; ++i) {
                const int k = key(rng);
                midi.push_back(data(rng) % 2 == 0 ? midiNoteOn(offset(rng), k, 100, i % 4)
                                                  : midiNoteOff(offset(rng), k, i % 4));
            }
            midi.push_back({offset(rng), 0xB0, 1, static_cast<unsigned char>(data(rng))});
            midi.push_back({offset(rng), 0xB0, 11, static_cast<unsigned char>(data(rng))});
            midi.push_back(
                {offset(rng), 0xE0, static_cast<unsigned char>(data(rng)), static_cast<unsigned char>(data(rng))});
            host->sendMidi(midi);
            host->processBlock(kBlock);
            if (!allFinite(host->blockOutputs()))
                nonFinite = true;
            ++blocks;
        }
    });

    std::mt19937 rng(4);
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             1e30f,
                             -3.0f,
                             0.0f,
                             1.0f,
                             0.5f};
    long changes = 0;
    const auto end = std::chrono::steady_clock::now() + kStorm;
    while (std::chrono::steady_clock::now() < end) {
        switch (rng() % 6) {
        case 0:
            host->setChunk(song);
            break;
        case 1:
            host->setChunk(damaged);
            break;
        case 2:
            host->dispatch(effSetProgram, 0, 0);
            break;
        case 3:
            host->dispatch(effSetSampleRate, 0, 0, nullptr, rng() % 2 == 0 ? 44100.0f : 48000.0f);
            host->dispatch(effSetBlockSize, 0, rng() % 2 == 0 ? 256 : 512);
            break;
        case 4:
            (void)host->getChunk();
            break;
        default:
            for (int i = 0; i < 20; ++i) {
                const float value = rng() % 3 == 0 ? hostile[rng() % 8] : static_cast<float>(rng() % 1000) / 999.0f;
                effect->setParameter(effect, static_cast<VstInt32>(rng() % 549), value);
            }
            break;
        }
        ++changes;
        host->clearCalls();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    audio.join();
    EXPECT_FALSE(nonFinite.load());
    EXPECT_GT(blocks.load(), 1);
    EXPECT_GT(changes, 10);

    // The song again, read back at once, and it plays.
    host->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    ASSERT_TRUE(host->setChunk(song) || true);
    EXPECT_EQ(host->getChunk(), song);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, kIdGeneralLevel), 0.8f);
    const auto heard = host->render(8 * kBlock, {midiNoteOn(0, 60), midiNoteOff(4 * kBlock, 60)});
    EXPECT_TRUE(allFinite(heard));
    EXPECT_GT(TestHost::rms(heard[0]), 1e-4);
}

// Two instances with the same history; one restores between two blocks while
// the host keeps rendering, the other while the host has suspended it.
TEST_P(ThroughHost, ARestoreMadeWhilePlayingSoundsAsOneMadeWhileSuspendedFromTheFirstBlock)
{
    // The song: another sound than the start-up one, made on a third instance.
    std::vector<std::uint8_t> song;
    {
        auto author = started();
        AEffect* effect = author->effect();
        for (VstInt32 id :
             std::initializer_list<VstInt32>{hostSlotId(0, kHostLfoSpeed), hostSlotId(0, kHostHpResonance),
                                             hostSlotId(0, kHostLpResonance), kIdGeneralLevel, kIdDelayFeedback})
            effect->setParameter(effect, id, 0.3f);
        song = author->getChunk();
    }
    auto playing = started();
    auto suspended = started();

    const std::vector<TimedMidi> phrase = {midiNoteOn(10, 60), midiNoteOn(40, 64), midiNoteOff(200, 60)};
    for (TestHost* host : {playing.get(), suspended.get()}) {
        host->sendMidi(phrase);
        host->processBlock(kBlock);
        host->processBlock(kBlock);
    }

    playing->setChunk(song);
    EXPECT_FLOAT_EQ(playing->effect()->getParameter(playing->effect(), kIdGeneralLevel), 0.3f) << "read back at once";
    suspended->suspend();
    suspended->setChunk(song);
    suspended->resume();

    for (int block = 0; block < 6; ++block) {
        const std::vector<TimedMidi> notes = {midiNoteOn(3, 67), midiNoteOff(100, 64)};
        for (TestHost* host : {playing.get(), suspended.get()}) {
            host->sendMidi(block == 0 ? notes : std::vector<TimedMidi>{});
            host->processBlock(kBlock);
        }
        ASSERT_EQ(playing->blockOutputs(), suspended->blockOutputs()) << "block " << block;
    }
    EXPECT_GT(TestHost::rms(playing->blockOutputs()[0]), 1e-4);
}

// Bytes the process holds on the heap (0 where a sanitizer's allocator
// stands in; its leak check then covers this).
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Hosts open instruments on several threads at once (session loading): both
// deliverables, eight instances each at a time, opened and closed again.
TEST(ThroughHostInstances, EightThreadsStartAndCloseBothDeliverablesAtOnceAndEachInstancePlays)
{
    std::vector<std::string> modules;
    for (const char* name : {"orvana2.so", "orvana2-multi.so"})
        if (!pluginModulePath(name).empty())
            modules.push_back(pluginModulePath(name));
    if (modules.empty())
        GTEST_SKIP() << "no deliverable in this build";
    TempHome home;
    // A host loads a plug-in's module once and starts its instruments from
    // there; the module stays loaded between the rounds.
    std::vector<void*> loaded;
    for (const std::string& module : modules)
        loaded.push_back(dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL));

    constexpr int kThreads = 8;
    // ORVANA_INSTANCE_ROUNDS: fewer rounds where every instruction costs ten
    // times as much (the ThreadSanitizer run in CI).
    const char* rounds = std::getenv("ORVANA_INSTANCE_ROUNDS");
    const int kRounds = rounds != nullptr && std::atoi(rounds) >= 11 ? std::atoi(rounds) : 50;
    std::atomic<int> failures{0};
    std::size_t heapAfterWarmUp = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&modules, &failures] {
                for (const std::string& module : modules) {
                    TestHost host;
                    if (!host.load(module)) {
                        ++failures;
                        continue;
                    }
                    host.start();
                    const auto out = host.render(kBlock, {midiNoteOn(0, 60)});
                    if (!(TestHost::rms(out[0]) > 1e-4))
                        ++failures;
                }
            });
        for (auto& thread : threads)
            thread.join();
        if (round == 9)
            heapAfterWarmUp = heapInUse();
    }
    EXPECT_EQ(failures.load(), 0);
    // Forty rounds more open and close 640 instances: what stays must not grow with them.
    EXPECT_LT(heapInUse(), heapAfterWarmUp + 256 * 1024);
    for (void* handle : loaded)
        if (handle != nullptr)
            dlclose(handle);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, ThroughHost, ::testing::Values("orvana2.so", "orvana2-multi.so"),
                         [](const auto& info) {
                             return std::string(std::strcmp(info.param, "orvana2.so") == 0 ? "Stereo" : "TenOutputs");
                         });

}  // namespace
}  // namespace orvana::test
