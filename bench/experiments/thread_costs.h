// The program's frame against the floor at the rasterizer thread counts a reader may have, and the
// time to its first frame: llvmpipe reads LP_NUM_THREADS once, when its screen is made, so each
// count is measured by this program re-run as a child with the variable set.
#ifndef JITTERSCENE_BENCH_THREAD_COSTS_H
#define JITTERSCENE_BENCH_THREAD_COSTS_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "bench/metrics/timing.h"
#include "bench/options.h"

struct RunInfo;

// Each path's renderFrame and the floor, timed in the same shuffled rounds, and each path's
// within-round ratio to the floor; a path that cannot run here has none.
struct FrameCosts {
    Timing floor;
    std::optional<Timing> accumulationFrame, framebufferFrame;
    std::optional<Timing> accumulationOverFloor, framebufferOverFloor;
    // Each timed round's wall and CPU time and CPU pressure, in round order.
    std::vector<RoundLoad> rounds;
};

// Times the frames at the window's current size over `rounds` rounds after the warm-up.
FrameCosts measureFrameCosts(const RunInfo& run, int rounds, WindowSize size);

// One path's first use in a fresh process: making its objects, and its first frame.
struct FirstUse {
    Timing setupMs, firstFrameMs;
    Timing overFloor;  // (setup + first frame) / the floor's first draw, within each round
};

struct ThreadSizeCosts {
    WindowSize size;
    // Every process's rounds together; the ratios within each round, as in one process.
    FrameCosts frames;
    // Each process's median frame / floor, in the order they ran: how far processes of the same
    // count differ; empty where the path cannot run.
    std::vector<double> accumulationByProcess, framebufferByProcess;
    // Empty where first use was not measured (the sweep) or the path cannot run.
    std::optional<FirstUse> accumulationFirst, framebufferFirst;
    std::optional<Timing> floorFirstMs;
};

// One thread count: "1", "4", or empty for llvmpipe's default (one thread a CPU).
struct ThreadCount {
    std::string threads;
    std::vector<ThreadSizeCosts> sizes;
};

// The cost report's rounds of first use: each round starts a process for every contender.
inline constexpr int kFirstUseRounds = 5;

// The sweep's rounds at each count: enough for a median and quartiles of the ratio.
inline constexpr int kSweepThreadRounds = 10;

// The processes each count's frames are measured in, one after another: a process's threads
// land on cores as the scheduler puts them, so one process alone can be unlucky throughout.
inline constexpr int kThreadProcesses = 3;

struct ThreadCosts {
    // Whether the counts mean anything to this GL; where they do not, one count, the
    // environment's as it is.
    bool counted = false;
    int rounds = 0;          // of each count's frames, in each process
    int processes = 0;       // of each count's frames
    int firstUseRounds = 0;  // of first use, each contender a process of its own; 0: not measured
    std::vector<ThreadCount> counts;
};

// The figures at each count, each measured by this program re-run in the same display (DISPLAY)
// with `--part`. Throws BenchError where a child fails, saying at which count and why.
ThreadCosts measureThreadCosts(const RunInfo& run, const std::vector<WindowSize>& sizes, int rounds,
                               int firstUseRounds);

// The child's side: the part `options.part` names, measured in this process once its window is
// open, as the JSON its parent reads. Throws BenchError.
nlohmann::json measurePart(const Options& options);

#endif
