// Timing for the benchmark programs. The machines they run on are shared, so a figure is only worth
// what its reference measured alongside it is worth: the pieces of work compared run in turns, one after
// the other within each round, and each keeps its best time, so that a neighbour's load falls on all of
// them alike and the least disturbed run decides.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <limits>
#include <vector>

#if __has_include("cudacpu/cudacpu.h")
#include "cudacpu/cudacpu.h"
#endif

namespace bench {

struct Contender {
    std::function<void()> run;
    std::function<void()> prepare;  // before each run, not timed; may be empty
    unsigned int threads = 0;       // worker threads of the CPU device layer for the run; 0 leaves them
    double bestSeconds = std::numeric_limits<double>::infinity();     // wall clock
    double bestCpuSeconds = std::numeric_limits<double>::infinity();  // CPU time of the process

    double perSecond(double amount) const { return amount / bestSeconds; }
};

// At least minRounds rounds, then more while the rounds so far took less than budgetSeconds, at most
// maxRounds.
struct Rounds {
    int minRounds = 3;
    int maxRounds = 7;
    double budgetSeconds = 10.0;
};

// Sets the device layer's worker count, replacing the pool only when the count changes.
inline void useThreads(unsigned int threads) {
#if __has_include("cudacpu/cudacpu.h")
    static unsigned int current = 0;
    if (threads != 0 && threads != current) {
        cudacpu::setThreadCount(threads);
        current = threads;
    }
#else
    static_cast<void>(threads);
#endif
}

inline void runInTurns(const std::vector<Contender*>& contenders, const Rounds& rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds.maxRounds; ++round) {
        for (Contender* c : contenders) {
            if (c->prepare) {
                c->prepare();
            }
            useThreads(c->threads);
            const std::clock_t cpuStart = std::clock();
            const auto wallStart = std::chrono::steady_clock::now();
            c->run();
            const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
            const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            c->bestSeconds = std::min(c->bestSeconds, wall.count());
            c->bestCpuSeconds = std::min(c->bestCpuSeconds, cpu);
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        if (round + 1 >= rounds.minRounds && spent.count() >= rounds.budgetSeconds) {
            break;
        }
    }
}

}  // namespace bench
