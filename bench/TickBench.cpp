// The cost of one Timer1 tick while connected and polling: the sequencer, the link and the
// telemetry driven against the simulated board in one process. Only Timer1 itself is timed,
// not the board's turn. Prints "key value" lines for bench/table.sh.
//   tick_bench [ticks]   (default 300000 ticks, 50 minutes of the program's time)
#include "InProcessRig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const long ticks = argc > 1 ? std::max(1000L, std::atol(argv[1])) : 300000L;
    TInProcessRig bench;
    if (!bench.ConnectAndSettle()) {
        std::fprintf(stderr, "tick_bench: the in-process board did not connect\n");
        return 1;
    }
    // Warm-up: caches, branch predictors and the averaging window are filled.
    for (int i = 0; i < 10000; ++i)
        bench.Tick();

    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(ticks));
    const uint64_t pollsBefore = bench.Rig.Session.StatusReplies();
    for (long i = 0; i < ticks; ++i) {
        bench.RunBoard();
        const auto start = std::chrono::steady_clock::now();
        bench.RunTimer1();
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    const uint64_t polls = bench.Rig.Session.StatusReplies() - pollsBefore;
    if (!bench.Rig.Data.Connected || polls == 0) {
        std::fprintf(stderr, "tick_bench: the link did not stay up\n");
        return 1;
    }

    std::sort(micros.begin(), micros.end());
    auto at = [&](double fraction) {
        return micros[static_cast<size_t>(fraction * static_cast<double>(micros.size() - 1))];
    };
    std::printf("tick_median_us %.3f\n", at(0.5));
    std::printf("tick_p99_us %.3f\n", at(0.99));
    std::printf("tick_max_us %.3f\n", micros.back());
    std::printf("ticks %ld\n", ticks);
    std::printf("ticks_per_poll %.3f\n", static_cast<double>(ticks) / static_cast<double>(polls));
    std::printf("poll_cycle_ticks %d\n", PollCycleTicks(bench.Rig.Data.StatusRefreshRate));
    return 0;
}
