#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/OrvanScenarios.h"

// Engine render speed. Counters:
//   rtf        audio seconds rendered per CPU second (real-time factor)
//   worst_us   the slowest host block, in microseconds of wall time
//   worst_load that block's time over its own duration (1 = the whole budget)
// Arguments: sample rate in Hz, host block in samples.

namespace {

using orvana::bench::EngineDriver;

enum class Scene { Idle, Full32, PitchSweep, ArpeggiatorChurn, SilentFullPatch, SilenceAfterLoudChord };

void Prepare(EngineDriver& d, Scene scene)
{
    switch (scene) {
    case Scene::Idle:
        d.RenderSeconds(0.5);
        break;
    case Scene::Full32:
        d.FullFeaturePatch();
        d.HoldChord32();
        d.RenderSeconds(0.5);  // past the attacks
        break;
    case Scene::PitchSweep:
        d.FullFeaturePatch();
        d.HoldChord32(36, 1);
        d.RenderSeconds(0.2);
        break;
    case Scene::ArpeggiatorChurn:
        d.FullFeaturePatch();
        d.Arpeggiate(4.0f);  // the shortest step
        for (int k = 0; k < 12; ++k)
            d.NoteOn(48 + 3 * k);
        d.RenderSeconds(0.2);
        break;
    case Scene::SilentFullPatch:  // the same patch as below, never played: the baseline
        d.FullFeaturePatch();
        d.Delay(2000.0f, 0.95f, 0.5f);
        d.RenderSeconds(1.0);
        break;
    case Scene::SilenceAfterLoudChord: {
        d.FullFeaturePatch();
        d.Delay(2000.0f, 0.95f, 0.5f);
        for (int k = 0; k < kNbVoices; ++k)
            d.NoteOn(36 + 2 * k, 126);
        d.RenderSeconds(1.0);
        ParamOrvan& r = d.Record();
        r.code = 0;
        d.Send(kCmdSustainPedal);
        r.code = 112;
        r.note = -1;
        d.Send(kCmdNote);
        d.RenderSeconds(60.0);  // the tail has long decayed into the smallest numbers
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

void RunScene(benchmark::State& state, Scene scene)
{
    const float rate = static_cast<float>(state.range(0));
    const int hostBlock = static_cast<int>(state.range(1));
    EngineDriver d(rate, hostBlock);
    if (!d.Started()) {
        state.SkipWithError("engine did not start");
        return;
    }
    Prepare(d, scene);
    Sweep sweep;

    double worst = 0.0;
    long blocks = 0;
    for (auto _ : state) {
        if (scene == Scene::PitchSweep)
            sweep.Step(d);
        const auto start = std::chrono::steady_clock::now();
        d.RenderHostBlock();
        const auto stop = std::chrono::steady_clock::now();
        worst = std::max(worst, std::chrono::duration<double>(stop - start).count());
        benchmark::DoNotOptimize(d.Output(0).data());
        ++blocks;
    }
    const double blockSeconds = hostBlock / static_cast<double>(rate);
    state.counters["rtf"] = benchmark::Counter(blocks * blockSeconds, benchmark::Counter::kIsRate);
    state.counters["worst_us"] = worst * 1e6;
    state.counters["worst_load"] = worst / blockSeconds;
}

void Idle(benchmark::State& s) { RunScene(s, Scene::Idle); }
void Full32(benchmark::State& s) { RunScene(s, Scene::Full32); }
void PitchSweep(benchmark::State& s) { RunScene(s, Scene::PitchSweep); }
void ArpeggiatorChurn(benchmark::State& s) { RunScene(s, Scene::ArpeggiatorChurn); }
void SilentFullPatch(benchmark::State& s) { RunScene(s, Scene::SilentFullPatch); }
void SilenceAfterLoudChord(benchmark::State& s) { RunScene(s, Scene::SilenceAfterLoudChord); }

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

BENCHMARK_MAIN();
