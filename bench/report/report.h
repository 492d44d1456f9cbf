// What the benchmark found, and how it says so: tables for people, JSON for programs.
#ifndef JITTERSCENE_BENCH_REPORT_H
#define JITTERSCENE_BENCH_REPORT_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/experiments/cost.h"
#include "bench/experiments/precision.h"
#include "bench/experiments/thread_costs.h"
#include "bench/harness/run.h"
#include "bench/metrics/quality.h"
#include "bench/metrics/timing.h"
#include "bench/options.h"
#include "bench/patterns/pattern_search.h"
#include "bench/sweep/sweep.h"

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
