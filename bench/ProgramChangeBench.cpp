// The host blocks of a phrase with MIDI program changes against the same
// phrase without them, on the real engine, paced at real time so that the
// preset loader's thread has the time it has in a host. The two phrases take
// turns on one instance, so a shared machine's load falls on both alike.
// Counters (processEvents and processReplacing of one block):
//   with_worst_us     the slowest block of the phrases with program changes, wall time
//   without_worst_us  the slowest block of the phrases without
//   worst_ratio       with_worst_us / without_worst_us (1 = the same)
//   with_worst_cpu_us, without_worst_cpu_us, worst_cpu_ratio
//                     the same in the thread's own CPU time, which a loaded
//                     machine's preemptions do not lengthen
//   with_mean_us, without_mean_us  the mean blocks, wall time
// Argument: 0 the stereo instrument, 1 the ten-output one.
// DenseControllers, below, compares dense controllers with plain notes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Orvana.h"
#include "plugin/OrvanaFrontEnd.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBlock = 256;
constexpr float kRate = 44100.0f;
constexpr int kPhraseBlocks = 64;
constexpr int kChord[4] = {48, 55, 60, 64};

VstTimeInfo gTimeInfo{};

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetTime:
        return reinterpret_cast<VstIntPtr>(&gTimeInfo);
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelRealtime;
    default:
        return 0;
    }
}

// A data folder of its own with one bank of four presets of different levels.
std::string makeHome()
{
    char pattern[] = "/tmp/orvana-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr)
        return {};
    const fs::path bank = fs::path(made) / ".config/Preferences/OrvanaV2/save/P0";
    const auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    };
    write(bank / "NomPreset", "Bench");
    write(bank / "B0" / "NomBanque", "Keys");
    for (int k = 0; k < 4; ++k) {
        const fs::path preset = bank / "B0" / ("I" + std::to_string(k));
        write(preset / "NomInstrument", "Tone" + std::to_string(k));
        std::string text = "VOLUME " + std::to_string(0.4 + 0.1 * k) + "\n";
        for (int part = 1; part <= 8; ++part)
            text += "NUM_PATCH_VOIE" + std::to_string(part) + " " + std::to_string(part - 1) + "\n";
        write(preset / "Parametres", text);
    }
    return made;
}

struct Events {
    static constexpr int kMost = 64;
    VstMidiEvent events[kMost];
    VstEvents* list = reinterpret_cast<VstEvents*>(storage);
    alignas(VstEvents) char storage[sizeof(VstEvents) + kMost * sizeof(VstEvent*)];
    int count = 0;

    Events() { list->numEvents = 0; }
    void add(int offset, int status, int data1, int data2)
    {
        VstMidiEvent& e = events[count];
        std::memset(&e, 0, sizeof e);
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = offset;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(data1);
        e.midiData[2] = static_cast<char>(data2);
        list->events[count] = reinterpret_cast<VstEvent*>(&e);
        list->numEvents = ++count;
    }
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Worst {
    double worst = 0.0, worstCpu = 0.0, total = 0.0;
    long blocks = 0;
    void add(double took, double cpu)
    {
        worst = std::max(worst, took);
        worstCpu = std::max(worstCpu, cpu);
        total += took;
        ++blocks;
    }
    double mean() const { return blocks > 0 ? total / blocks : 0.0; }
};

// One instrument instance in a data folder of its own (HOME points at it
// while the instance lives), opened at the benchmark's rate and block size,
// with its output buffers.
class BenchInstance {
public:
    explicit BenchInstance(int outputsArgument)
        : mHome(makeHome()), mKeptHome(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "")
    {
        setenv("HOME", mHome.c_str(), 1);
        gTimeInfo.sampleRate = kRate;
        gTimeInfo.tempo = 120.0;
        gTimeInfo.flags = kVstTempoValid;
        const auto outputs = outputsArgument != 0 ? OrvanaOutputs::tenOutputs : OrvanaOutputs::stereo;
        AudioEffect* plugin = createOrvanaInstance(&quietHost, outputs, orvanaFrontEnd());
        if (plugin == nullptr)
            return;
        mEffect = plugin->getAeffect();
        mEffect->dispatcher(mEffect, effOpen, 0, 0, nullptr, 0.0f);
        mEffect->dispatcher(mEffect, effSetSampleRate, 0, 0, nullptr, kRate);
        mEffect->dispatcher(mEffect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        mEffect->dispatcher(mEffect, effMainsChanged, 0, 1, nullptr, 0.0f);
        mBuffers.assign(static_cast<std::size_t>(mEffect->numOutputs), std::vector<float>(kBlock));
        for (auto& buffer : mBuffers)
            mPointers.push_back(buffer.data());
    }
    ~BenchInstance()
    {
        if (mEffect != nullptr) {
            mEffect->dispatcher(mEffect, effMainsChanged, 0, 0, nullptr, 0.0f);
            mEffect->dispatcher(mEffect, effClose, 0, 0, nullptr, 0.0f);
        }
        setenv("HOME", mKeptHome.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(mHome, ignored);
    }
    BenchInstance(const BenchInstance&) = delete;
    BenchInstance& operator=(const BenchInstance&) = delete;

    bool started() const { return mEffect != nullptr; }

    // One host block, its events then its render; what it took goes into the tally.
    void play(Events& events, Worst& into)
    {
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        mEffect->dispatcher(mEffect, effProcessEvents, 0, 0, events.list, 0.0f);
        mEffect->processReplacing(mEffect, nullptr, mPointers.data(), kBlock);
        into.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                 threadCpuSeconds() - cpuStart);
    }

private:
    std::string mHome;
    std::string mKeptHome;
    AEffect* mEffect = nullptr;
    std::vector<std::vector<float>> mBuffers;
    std::vector<float*> mPointers;
};

double ratio(double of, double to)
{
    return to > 0.0 ? of / to : 0.0;
}

void ProgramChanges(benchmark::State& state)
{
    BenchInstance instance(static_cast<int>(state.range(0)));
    if (!instance.started()) {
        state.SkipWithError("no instance");
        return;
    }
    const auto blockTime = std::chrono::duration<double>(kBlock / static_cast<double>(kRate));
    Worst with, without;
    int program = 0;
    auto deadline = std::chrono::steady_clock::now();
    const auto phrase = [&](bool withChanges, Worst& into) {
        for (int b = 0; b < kPhraseBlocks; ++b) {
            Events events;
            // The chord restarts twice a phrase, behind a program change or not.
            if (b % 32 == 0) {
                if (withChanges)
                    events.add(0, 0xC0, program++ % 4, 0);
                for (int key : kChord)
                    events.add(8, 0x90, key, 100);
            } else if (b % 32 == 28) {
                for (int key : kChord)
                    events.add(0, 0x80, key, 0);
            }
            instance.play(events, into);
            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime);
            std::this_thread::sleep_until(deadline);
        }
    };
    // The first blocks set up what the later ones reuse (the first
    // restart writes the delay line's pages for the first time).
    phrase(true, with);
    phrase(false, without);
    with = without = Worst{};
    deadline = std::chrono::steady_clock::now();
    for (auto _ : state) {
        phrase(true, with);
        phrase(false, without);
    }
    state.counters["with_worst_us"] = with.worst * 1e6;
    state.counters["without_worst_us"] = without.worst * 1e6;
    state.counters["worst_ratio"] = ratio(with.worst, without.worst);
    state.counters["with_worst_cpu_us"] = with.worstCpu * 1e6;
    state.counters["without_worst_cpu_us"] = without.worstCpu * 1e6;
    state.counters["worst_cpu_ratio"] = ratio(with.worstCpu, without.worstCpu);
    state.counters["with_mean_us"] = with.mean() * 1e6;
    state.counters["without_mean_us"] = without.mean() * 1e6;
}

// The phrases DenseControllers compares: the same notes in each.
enum class Phrase {
    plain,    // the notes alone
    dense,    // controllers at many offsets in every block, their values moving
    pathOnly  // the same controllers at the same offsets, each at the value it
              // already has: the event path's work without the sound's
};

// Controller values that change nothing: the wheel down, the bend centred,
// no pressure, expression full. Sent before every phrase, so that the path-only
// phrase starts where its values leave the instrument.
void addRestValues(Events& events, int offset)
{
    events.add(offset, 0xB0, 1, 0);
    events.add(offset, 0xE0, 0, 64);
    events.add(offset, 0xD0, 0, 0);
    events.add(offset, 0xB0, 11, 127);
}

}  // namespace

// Notes with controllers arriving densely (every block, a wheel, a bend,
// pressure and expression every 20 frames between the notes) against the same
// notes alone, and against the same controllers at values that change nothing
// (what the event path costs by itself). One instance, the phrases taking
// turns, each after a few unmeasured blocks that bring the controllers back to
// rest. Not paced: no other thread takes part. Counters:
//   plain_mean_us, dense_mean_us, path_mean_us           the mean block, wall time
//   plain_worst_us, dense_worst_us, path_worst_us        the slowest block, wall time
//   plain_worst_cpu_us, dense_worst_cpu_us, path_worst_cpu_us
//                                                        the slowest block in the thread's CPU time
//   dense_mean_ratio, path_mean_ratio                    against plain (1 = the same)
//   dense_worst_cpu_ratio, path_worst_cpu_ratio          against plain's, CPU time
//   noise_mean_ratio, noise_worst_cpu_ratio              the plain phrase played a second time
//                                                        against the first: how far the benchmark
//                                                        strays where nothing differs
// Judge them as medians of interleaved repetitions, the machine being shared:
//   --benchmark_filter=DenseControllers --benchmark_repetitions=9
//   --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// Argument: 0 the stereo instrument, 1 the ten-output one.
void DenseControllers(benchmark::State& state)
{
    BenchInstance instance(static_cast<int>(state.range(0)));
    if (!instance.started()) {
        state.SkipWithError("no instance");
        return;
    }
    Worst plain, dense, pathOnly, plainAgain;
    int step = 0;
    const auto phrase = [&](Phrase kind, Worst& into) {
        Worst unmeasured;
        for (int b = 0; b < 4; ++b) {
            Events events;
            if (b == 0)
                addRestValues(events, 0);
            instance.play(events, unmeasured);
        }
        for (int b = 0; b < kPhraseBlocks; ++b) {
            Events events;
            // Notes: the chord's keys start and stop in turn, two a block.
            const int key = kChord[b % 4];
            events.add(16, 0x80, key, 0);
            events.add(130, 0x90, key, 100);
            for (int offset = 0; kind != Phrase::plain && offset < kBlock && events.count + 4 <= Events::kMost;
                 offset += 20) {
                if (kind == Phrase::pathOnly) {
                    addRestValues(events, offset);
                    continue;
                }
                const int value = (step++ * 7) % 128;
                events.add(offset, 0xB0, 1, value);
                events.add(offset + 3, 0xE0, 0, value);
                events.add(offset + 7, 0xD0, value, 0);
                events.add(offset + 11, 0xB0, 11, 64 + value / 2);
            }
            instance.play(events, into);
        }
    };
    phrase(Phrase::dense, dense);
    phrase(Phrase::pathOnly, pathOnly);
    phrase(Phrase::plain, plain);
    plain = dense = pathOnly = Worst{};
    for (auto _ : state) {
        phrase(Phrase::dense, dense);
        phrase(Phrase::pathOnly, pathOnly);
        phrase(Phrase::plain, plain);
        phrase(Phrase::plain, plainAgain);
    }
    const std::pair<const char*, const Worst*> tallies[] = {
        {"plain", &plain}, {"dense", &dense}, {"path", &pathOnly}, {"noise", &plainAgain}};
    for (const auto& [name, tally] : tallies) {
        const std::string prefix = name;
        if (tally != &plainAgain) {
            state.counters[prefix + "_mean_us"] = tally->mean() * 1e6;
            state.counters[prefix + "_worst_us"] = tally->worst * 1e6;
            state.counters[prefix + "_worst_cpu_us"] = tally->worstCpu * 1e6;
        }
        if (tally != &plain) {
            state.counters[prefix + "_mean_ratio"] = ratio(tally->mean(), plain.mean());
            state.counters[prefix + "_worst_cpu_ratio"] = ratio(tally->worstCpu, plain.worstCpu);
        }
    }
}

BENCHMARK(ProgramChanges)->Arg(0)->Arg(1)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DenseControllers)->Arg(0)->Arg(1)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);
