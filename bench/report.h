// What the benchmark found, and how it says so: tables for people, JSON for programs.
#ifndef JITTERSCENE_BENCH_REPORT_H
#define JITTERSCENE_BENCH_REPORT_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "bench/options.h"
#include "bench/quality.h"
#include "bench/timing.h"

// What every report starts with.
struct RunInfo {
    std::string renderer;
    std::string version;
    Averaging averaging = Averaging::StoredValues;  // the accumulation buffer's
    int supersampling = 0;                          // of the ground truth, each way
    int frames = 0;
};

// The program's frame at one size, piece by piece, beside one plain pass and multisampling.
struct CostResult {
    WindowSize size;
    Timing frame, plainPass, accumulate, accumReturn;
    PictureError plainError, frameError;
    int multisamples = 0;  // 0: the implementation offers no multisampling
    PictureError multisampleError;
    Timing multisamplePass;
};

// One point of the sweep: a technique at a number of samples per pixel.
struct SweepPoint {
    std::string name;  // unique at its size, and its picture's file name
    std::string
        technique;  // "accumulation", "multisampling", "multisampling+accumulation", "blending"
    std::string pattern;  // "program", "hammersley"; empty for one multisampled pass
    int passes = 1;
    int samples = 1;  // multisamples in each pass
    Timing time;
    PictureError error;       // against the ground truth averaged as the accumulation buffer does
    PictureError otherError;  // against one averaged the other way
};

struct SweepResult {
    WindowSize size;
    std::vector<SweepPoint> points;
    // The blend-averaged picture against the accumulation buffer's, for the same eight passes.
    PictureError blendingAgainstAccumulation;
};

std::string sizeName(WindowSize size);

void printCostTable(const RunInfo& run, const std::vector<CostResult>& results);
nlohmann::json costJson(const RunInfo& run, const std::vector<CostResult>& results);

void printSweepTable(const RunInfo& run, const std::vector<SweepResult>& results);
nlohmann::json sweepJson(const RunInfo& run, const std::vector<SweepResult>& results);

#endif
