#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchScenes.h"

// Engine render speed. Counters:
//   rtf             audio seconds rendered per CPU second (real-time factor)
//   ms_per_voice_s  CPU milliseconds per second of one sounding voice (scenes that hold keys)
//   us_per_512      CPU microseconds per 512 samples of audio (the idle engine's cost)
//   worst_us        the slowest host block, in microseconds of wall time
//   worst_load      that block's time over its own duration (1 = the whole budget)
// Arguments: sample rate in Hz, host block in samples.
// Absolute times on a shared machine move by tens of percent: compare two
// builds with the interleaved A/B runner (scripts/bench-ab.sh), not across runs.

namespace {

void RunScene(benchmark::State& state, const std::string& name)
{
    const float rate = static_cast<float>(state.range(0));
    const int hostBlock = static_cast<int>(state.range(1));
    auto run = orvana::bench::OpenScene(name, rate, hostBlock);
    if (!run || !run->Started()) {
        state.SkipWithError("engine did not start");
        return;
    }
    const int voices = run->SoundingVoices();

    double worst = 0.0;
    long blocks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run->RenderHostBlock();
        const auto stop = std::chrono::steady_clock::now();
        worst = std::max(worst, std::chrono::duration<double>(stop - start).count());
        ++blocks;
    }
    const double blockSeconds = hostBlock / static_cast<double>(rate);
    const double audioSeconds = blocks * blockSeconds;
    using C = benchmark::Counter;
    state.counters["rtf"] = C(audioSeconds, C::kIsRate);
    if (voices > 0)
        state.counters["ms_per_voice_s"] = C(voices * audioSeconds * 1e-3, C::kIsRate | C::kInvert);
    state.counters["us_per_512"] = C(audioSeconds * rate / 512.0 * 1e-6, C::kIsRate | C::kInvert);
    state.counters["worst_us"] = worst * 1e6;
    state.counters["worst_load"] = worst / blockSeconds;
}

void Idle(benchmark::State& s)
{
    RunScene(s, "idle");
}
void Full32(benchmark::State& s)
{
    RunScene(s, "full32");
}
void PitchSweep(benchmark::State& s)
{
    RunScene(s, "pitchsweep");
}
void ArpeggiatorChurn(benchmark::State& s)
{
    RunScene(s, "arpeggiator");
}
void SilentFullPatch(benchmark::State& s)
{
    RunScene(s, "silentpatch");
}
void SilenceAfterLoudChord(benchmark::State& s)
{
    RunScene(s, "tail");
}
void Startup0(benchmark::State& s)
{
    RunScene(s, "startup0");
}
void Startup1(benchmark::State& s)
{
    RunScene(s, "startup1");
}
void Startup16(benchmark::State& s)
{
    RunScene(s, "startup16");
}
void Startup32(benchmark::State& s)
{
    RunScene(s, "startup32");
}

void RatesAndBlocks(benchmark::internal::Benchmark* b)
{
    for (int rate : {44100, 48000, 96000})
        for (int block : {32, 64, 441, 1024})
            b->Args({rate, block});
}

}  // namespace

BENCHMARK(Idle)->Apply(RatesAndBlocks);
BENCHMARK(Full32)->Apply(RatesAndBlocks);
BENCHMARK(PitchSweep)->Args({44100, 441})->Args({96000, 441});
BENCHMARK(ArpeggiatorChurn)->Args({44100, 441})->Args({96000, 64});
// No denormal slowdown: 60 s into a long feedback tail renders as fast as
// the same patch that never played.
BENCHMARK(SilentFullPatch)->Args({44100, 441})->Args({96000, 441});
BENCHMARK(SilenceAfterLoudChord)->Args({44100, 441})->Args({96000, 441});
// The plug-in's start-up sound through its binary interface, at 0, 1, 16 and 32 keys.
BENCHMARK(Startup0)->Args({44100, 512});
BENCHMARK(Startup1)->Args({44100, 512});
BENCHMARK(Startup16)->Args({44100, 512});
BENCHMARK(Startup32)->Args({44100, 512});

int main(int argc, char** argv)
{
    // The instances keep their data folder under $HOME: a fresh one, removed after.
    char home[] = "/tmp/orvana-bench-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 1;
    setenv("HOME", home, 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
