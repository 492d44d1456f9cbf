// What the benchmark found, and how it says so: tables for people, JSON for programs.
#ifndef JITTERSCENE_BENCH_REPORT_H
#define JITTERSCENE_BENCH_REPORT_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/measure/precision.h"
#include "bench/measure/quality.h"
#include "bench/measure/sweep.h"
#include "bench/measure/thread_costs.h"
#include "bench/measure/timing.h"
#include "bench/options.h"
#include "bench/patterns/pattern_search.h"

// What every report starts with.
struct RunInfo {
    std::string renderer;
    std::string version;
    std::string threads;   // LP_NUM_THREADS as set, empty when unset
    int cpus = 0;          // the CPUs this process may run on
    std::string cpuModel;  // /proc/cpuinfo's "model name"; empty where it has none
    // /proc/loadavg's 1-, 5- and 15-minute load before the first measurement and after the
    // last; empty where it cannot be read.
    std::vector<double> loadBefore, loadAfter;
    bool timerQueries = false;  // whether gpu_time_ms could be measured
    bool accumulation = false;  // whether the window has the buffer
    AveragingSpace averaging = AveragingSpace::StoredValues;  // the accumulation buffer's
    // The program's frame is measured where JITTERSCENE_AVERAGING=auto would average it: in
    // the accumulation buffer where the window has one, else in a framebuffer object.
    FrameAveraging framePath = FrameAveraging::Accumulation;
    std::string noFramebufferPath;  // why the framebuffer path cannot run too; empty: it can
    int supersampling = 0;          // of the ground truth, each way, which averages in linear light
    int frames = 0;
};

// The program's frame at one size, piece by piece, beside one plain pass and multisampling.
struct CostResult {
    WindowSize size;
    // The program's eight passes without averaging, timed in the same rounds as the frames,
    // and each path's within-round ratio to it.
    Timing floor;
    std::optional<Timing> accumulationOverFloor, framebufferOverFloor;
    // renderFrame on each averaging path, and the accumulation buffer's two calls; none where
    // they cannot run.
    std::optional<Timing> accumulationFrame, framebufferFrame, accumulate, accumReturn;
    Timing plainPass;
    PictureError plainError, frameError;  // the frame on RunInfo::framePath
    int multisamples = 0;                 // 0: the implementation offers no multisampling
    PictureError multisampleError;
    Timing multisamplePass;
};

// What the sweep adds to the header: the GL's part, the precision of each averaging, and the
// sample sets it shows with their coverage error.
struct SweepRun {
    SweepGl gl;
    int rounds = 0;
    std::vector<PrecisionResult> precision;
    std::vector<JudgedPattern> patterns;
    std::vector<SweepResult> sizes;
    ThreadCosts threads;  // the program's frames at each thread count, beside the sweep's one
};

std::string sizeName(WindowSize size);

// "accumulation" or "framebuffer".
const char* pathName(FrameAveraging path);

// One size's figures in a line, for stderr as soon as they are measured.
std::string costLine(const CostResult& result);

void printCostTable(const RunInfo& run, const std::vector<CostResult>& results,
                    const ThreadCosts& threads);
nlohmann::json costJson(const RunInfo& run, const std::vector<CostResult>& results,
                        const ThreadCosts& threads);

// The frames at each thread count, as both reports write them.
nlohmann::json threadCostsJson(const ThreadCosts& threads);

void printSweepTable(const RunInfo& run, const SweepRun& sweep);
// The results of --sweep --json: format kResultsFormat, its number the first key.
nlohmann::ordered_json sweepJson(const RunInfo& run, const SweepRun& sweep);

#endif
