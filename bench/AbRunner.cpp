// Times the scenes of two builds in one process, interleaved: each round
// renders the same stretch of every scene on both sides (in alternating
// order), and the minimum over rounds is kept. On a shared machine only such
// ratios mean anything.
//
//   orvana_ab A.so B.so [rounds] [scene@rate/block ...]
// A and B are scene modules (orvana_scenes.so) of two builds; B/A below 1
// means B is faster. B's slowest block is given in % of a block's time, the
// least over rounds: "worst" while playing, "cold" in the first 20 ms of a
// round, which starts on caches the other side filled. scripts/bench-ab.sh
// builds the module of a revision and runs this against the working tree's.
//
//   orvana_ab --one X.so scene@rate/block blocks
// renders one scene of one build, for deterministic instruction counts:
//   valgrind --tool=callgrind --toggle-collect=orvana_scene_render orvana_ab --one ...

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Module {
    void* handle = nullptr;
    void* (*open)(const char*, float, int) = nullptr;
    int (*voices)(void*) = nullptr;
    void (*render)(void*) = nullptr;
    void (*close)(void*) = nullptr;

    bool Load(const char* path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "%s\n", dlerror());
            return false;
        }
        open = reinterpret_cast<decltype(open)>(dlsym(handle, "orvana_scene_open"));
        voices = reinterpret_cast<decltype(voices)>(dlsym(handle, "orvana_scene_voices"));
        render = reinterpret_cast<decltype(render)>(dlsym(handle, "orvana_scene_render"));
        close = reinterpret_cast<decltype(close)>(dlsym(handle, "orvana_scene_close"));
        return open && voices && render && close;
    }
};

struct SceneSpec {
    std::string name;
    float rate = 44100.0f;
    int block = 512;
};

// "full32@44100/32", or a bare name at 44.1 kHz in 512-sample blocks.
SceneSpec Parse(const std::string& text)
{
    SceneSpec s;
    const auto at = text.find('@');
    s.name = text.substr(0, at);
    if (at != std::string::npos) {
        const auto slash = text.find('/', at);
        s.rate = std::stof(text.substr(at + 1, slash - at - 1));
        if (slash != std::string::npos)
            s.block = std::stoi(text.substr(slash + 1));
    }
    return s;
}

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double WallSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

struct Side {
    const Module* module;
    void* scene = nullptr;
    int voices = 0;
    double best = 1e30;       // CPU seconds of the fastest round
    double bestWorst = 1e30;  // the slowest block of a round once playing, the least over rounds
    double bestCold = 1e30;   // the slowest of its first blocks, the least over rounds
};

// A round starts on caches the other side has filled: its first blocks (the
// first `cold` of them) are timed apart from the blocks of steady playing.
void Round(Side& side, int blocks, int cold)
{
    double worst = 0.0;
    double worstCold = 0.0;
    const double start = ThreadSeconds();
    for (int b = 0; b < blocks; ++b) {
        const double w = WallSeconds();
        side.module->render(side.scene);
        double& slowest = b < cold ? worstCold : worst;
        slowest = std::max(slowest, WallSeconds() - w);
    }
    side.best = std::min(side.best, ThreadSeconds() - start);
    side.bestWorst = std::min(side.bestWorst, worst);
    side.bestCold = std::min(side.bestCold, worstCold);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s A.so B.so [rounds] [scene@rate/block ...]\n", argv[0]);
        return 2;
    }
    char home[] = "/tmp/orvana-ab-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 1;
    setenv("HOME", home, 1);

    if (std::string(argv[1]) == "--one") {
        Module m;
        if (argc < 5 || !m.Load(argv[2]))
            return 1;
        const SceneSpec spec = Parse(argv[3]);
        void* scene = m.open(spec.name.c_str(), spec.rate, spec.block);
        if (scene == nullptr)
            return 1;
        const int blocks = std::atoi(argv[4]);
        for (int i = 0; i < blocks; ++i)
            m.render(scene);
        std::printf("%s: %d blocks, %d voices\n", argv[3], blocks, m.voices(scene));
        m.close(scene);
        return 0;
    }

    Module a, b;
    if (!a.Load(argv[1]) || !b.Load(argv[2]))
        return 1;
    int rounds = 9;
    int first = 3;
    if (argc > 3 && std::isdigit(static_cast<unsigned char>(argv[3][0]))) {
        rounds = std::atoi(argv[3]);
        first = 4;
    }
    std::vector<SceneSpec> specs;
    for (int i = first; i < argc; ++i)
        specs.push_back(Parse(argv[i]));
    if (specs.empty())
        for (const char* s : {"startup0", "startup1", "startup16", "startup32", "idle", "full32@44100/441",
                              "full32@44100/32", "pitchsweep@44100/441", "arpeggiator@44100/441", "tail@44100/441"})
            specs.push_back(Parse(s));

    std::printf("%-22s %6s %12s %12s %8s %10s %10s %10s\n", "scene", "voices", "A", "B", "B/A", "B rtf", "B worst",
                "B cold");
    for (const SceneSpec& spec : specs) {
        Side sides[2] = {{&a}, {&b}};
        // About half a second of audio a round.
        const int blocks = std::max(1, static_cast<int>(0.5 * spec.rate / spec.block));
        // The first 20 ms of a round.
        const int cold = std::min(blocks - 1, static_cast<int>(std::ceil(0.02 * spec.rate / spec.block)));
        // The instance opened first in the process plays the start-up sound
        // about a fifth slower than the one opened after it, whichever module
        // it is: half the rounds open A first, half B, and each side keeps its
        // best round.
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 2; ++i) {
                Side& s = sides[half == 0 ? i : 1 - i];
                s.scene = s.module->open(spec.name.c_str(), spec.rate, spec.block);
                if (s.scene == nullptr) {
                    std::fprintf(stderr, "%s: did not open\n", spec.name.c_str());
                    return 1;
                }
                s.voices = s.module->voices(s.scene);
            }
            for (int r = half; r < rounds; r += 2) {
                Round(sides[r % 2], blocks, cold);
                Round(sides[1 - r % 2], blocks, cold);
            }
            if (half == 0)
                for (Side& s : sides)
                    s.module->close(s.scene);
        }
        const double audio = blocks * spec.block / static_cast<double>(spec.rate);
        const double budget = spec.block / static_cast<double>(spec.rate);
        // Per sounding voice-second (ms) where keys are held, else per 512 samples (us).
        const int voices = sides[1].voices;
        auto cost = [&](const Side& s) {
            return voices > 0 ? s.best / (voices * audio) * 1e3 : s.best / (audio * spec.rate / 512.0) * 1e6;
        };
        char label[64];
        std::snprintf(label, sizeof label, "%s@%g/%d", spec.name.c_str(), spec.rate, spec.block);
        std::printf("%-22s %6d %9.3f %-2s %9.3f %-2s %8.3f %10.1f %9.1f%% %9.1f%%\n", label, voices, cost(sides[0]),
                    voices > 0 ? "ms" : "us", cost(sides[1]), voices > 0 ? "ms" : "us", sides[1].best / sides[0].best,
                    audio / sides[1].best, 100.0 * sides[1].bestWorst / budget, 100.0 * sides[1].bestCold / budget);
        if (sides[0].voices != sides[1].voices)
            std::printf("  (A holds %d voices)\n", sides[0].voices);
        for (Side& s : sides)
            s.module->close(s.scene);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
