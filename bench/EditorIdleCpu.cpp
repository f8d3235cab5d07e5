// What an open editor costs its host while nobody touches it: the CPU time of
// the whole host process (every thread) over the same stretch of wall time,
// with the editor closed and with it open and idled as a host does, the two
// alternated in rounds so that a change in the machine's load falls on both
// alike; and whether the fans kept turning meanwhile. Needs a display (Xvfb
// will do):
//   DISPLAY=:1 build/bench/orvana_editor_idle_cpu [--seconds 10] [--rounds 5] [--idle-ms 20] [plugin.so]
// Prints both figures in percent of one core, per round and in all, and their
// difference; exits 1 when the difference is above 2 % of a core or the fans
// stood still.

#include "host/HostScreen.h"
#include "host/TestHost.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using orvana::test::Capture;
using orvana::test::HostScreen;
using orvana::test::TestHost;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs for seconds of wall time, calling tick every period; the share of one
// core the process used meanwhile, in percent.
template <typename Tick>
double cpuPercentOver(double seconds, std::chrono::milliseconds period, Tick tick)
{
    const double cpuBefore = processCpuSeconds();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start +
                                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point next = start;
    while (Clock::now() < end) {
        tick();
        next += period;
        std::this_thread::sleep_until(next < end ? next : end);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * (processCpuSeconds() - cpuBefore) / wall;
}

// The square of the left fan (panel (20, 46), 63 x 63, below the 21-pixel toolbar).
Capture fanSquare(HostScreen& screen, unsigned long window)
{
    const Capture whole = screen.capture(window);
    Capture square;
    if (whole.width < 83 || whole.height < 130)
        return square;
    square.width = 63;
    square.height = 63;
    for (int y = 0; y < 63; ++y)
        for (int x = 0; x < 63; ++x)
            square.pixels.push_back(whole.at(20 + x, 21 + 46 + y));
    return square;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 10.0;
    int rounds = 5;
    int idleMs = 20;
    std::string module = ORVANA_PLUGIN_MODULE;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--idle-ms") == 0 && i + 1 < argc)
            idleMs = std::atoi(argv[++i]);
        else
            module = argv[i];
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "needs a display (for instance xvfb-run -a %s)\n", argv[0]);
        return 2;
    }
    // The plug-in keeps its preferences under HOME: a fresh one, fans on.
    char home[] = "/tmp/orvana-idle-bench-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 2;
    setenv("HOME", home, 1);

    HostScreen screen;
    TestHost host;
    if (!screen.connected() || !host.load(module)) {
        std::fprintf(stderr, "cannot load %s: %s\n", module.c_str(), host.error().c_str());
        return 2;
    }
    host.start();
    const auto period = std::chrono::milliseconds(idleMs);
    const double slice = seconds / rounds;

    std::printf("host process CPU, %d rounds of %.1f s each way, idle every %d ms (percent of one core)\n", rounds,
                slice, idleMs);
    std::printf("  round   closed     open\n");
    double closedSum = 0.0, openSum = 0.0;
    bool fansTurn = true;
    for (int round = 0; round < rounds; ++round) {
        // The host with the editor closed: its loop runs, nothing is idled.
        const double closed = cpuPercentOver(slice, period, [] {});

        if (!host.openEditor()) {
            std::fprintf(stderr, "the editor does not open\n");
            return 2;
        }
        // Bitmaps loaded, everything drawn once, the pointer elsewhere.
        screen.moveTo(0, 0);
        cpuPercentOver(1.0, period, [&] { host.idleEditor(); });
        const double open = cpuPercentOver(slice, period, [&] { host.idleEditor(); });
        // Turning, the fan shows another of its twelve frames within a few passes.
        const Capture fanBefore = fanSquare(screen, host.editorWindow());
        bool turned = false;
        for (int i = 0; i < 50 && !turned && !fanBefore.empty(); ++i) {
            host.idleEditor();
            std::this_thread::sleep_for(period);
            turned = fanSquare(screen, host.editorWindow()).pixels != fanBefore.pixels;
        }
        fansTurn = fansTurn && turned;
        host.closeEditor();
        // What closing leaves to settle is not the closed host's.
        cpuPercentOver(0.5, period, [] {});

        std::printf("  %5d  %7.2f  %7.2f\n", round + 1, closed, open);
        closedSum += closed;
        openSum += open;
    }
    host.close();

    const double closed = closedSum / rounds, open = openSum / rounds;
    const double difference = open - closed;
    std::printf("  editor closed    %6.2f\n", closed);
    std::printf("  editor open      %6.2f\n", open);
    std::printf("  difference       %6.2f  (budget 2.00)\n", difference);
    std::printf("  fans turning     %s\n", fansTurn ? "yes" : "NO");
    return difference <= 2.0 && fansTurn ? 0 : 1;
}
