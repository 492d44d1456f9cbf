// What both reports start with, and the cells and JSON of the figures they share.
#include <cstdio>

#include "bench/harness/renderer.h"
#include "bench/patterns/pattern_search.h"
#include "bench/report/report.h"
#include "bench/report/report_parts.h"
#include "bench/sweep/sweep.h"

namespace {

// Where the ground truth samples a pixel: the centres of an n x n grid of cells.
JitterPattern truthGrid(int n)
{
    // Offsets are fractions of a pixel from its centre. For n = 4 the columns fall at -0.375,
    // -0.125, 0.125 and 0.375, so the grid is symmetric and no sample lies on the pixel's edge.
    // The 0.5 also keeps the division out of integers. An n of zero gives an empty pattern.
    JitterPattern grid;
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            grid.push_back({(column + 0.5) / n - 0.5, (row + 0.5) / n - 0.5});
        }
    }
    return grid;
}

}  // namespace

std::string cell(const Timing& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", t.median, t.min, t.max);
    return text;
}

std::string cell(const PictureError& e)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f / %d", e.rmse, e.worst);
    return text;
}

// Keeps the figures as unrounded numbers, where the cell of the same timing cuts them to two
// decimals for the eye.
nlohmann::json json(const Timing& t)
{
    return {{"median", t.median}, {"min", t.min}, {"max", t.max}};
}

nlohmann::json json(const PictureError& e)
{
    return {{"rmse", e.rmse}, {"worst", e.worst}};
}

nlohmann::json headerJson(const RunInfo& run)
{
    // Changes the reason given, not the ranking: ranked_by is time_ms on either kind of renderer.
    const bool software = drawsOnCpu(rasterizerOf(run.renderer));
    // A figure that is not known keeps its key and is written as null: an empty thread setting, an
    // online count of zero or less, the averaging space where there is no accumulation buffer.
    // Supersampling is the side of the grid, so the sample counts are its square: 16 would give
    // 256 samples a pixel, and 256 / kTruthSamplesPerJudged as the most a judged point may take.
    return {
        {"cpu_model", run.cpuModel},
        {"cores", run.cpus},
        {"load", {{"before", run.loadBefore}, {"after", run.loadAfter}}},
        {"ranked_by", "time_ms"},
        {"ranked_by_reason",
         software ? "this renderer draws on the CPU, where its timer queries see only part of a "
                    "frame's work; the wall clock bounded by glFinish is ranked"
                  : std::string("the wall clock bounded by glFinish is what a user waits for "
                                "and is measured on every GL; ") +
                        (run.timerQueries ? "the timer queries are reported beside it"
                                          : "this GL has no timer queries")},
        {"renderer", run.renderer},
        {"version", run.version},
        {"lp_num_threads", run.threads.empty() ? nlohmann::json() : nlohmann::json(run.threads)},
        {"cpus", run.cpus},
        {"online_cpus", run.onlineCpus > 0 ? nlohmann::json(run.onlineCpus) : nlohmann::json()},
        {"ground_truth",
         {{"samples_per_pixel", run.supersampling * run.supersampling},
          {"grid", sizeName({run.supersampling, run.supersampling})},
          {"coverage_error", coverageError(truthGrid(run.supersampling))},
          {"near_axis_coverage_error", nearAxisCoverageError(truthGrid(run.supersampling))},
          {"shimmer_grid", sizeName({kShimmerSupersampling, kShimmerSupersampling})},
          {"own_error_against", sizeName({kFinerSupersampling, kFinerSupersampling})},
          {"judges_up_to_samples_per_pixel",
           run.supersampling * run.supersampling / kTruthSamplesPerJudged},
          {"filter", "box, one pixel wide"},
          {"averaging", "linear light"},
          {"stored_error", "against the same samples averaged as stored values"}}},
        {"accumulation_buffer", run.accumulation},
        {"frame_averaging", averagingName(run.frameAveraging)},
        {"accumulation_averages",
         run.accumulation ? nlohmann::json(spaceName(run.accumulationSpace)) : nlohmann::json()},
        {"supersampling", run.supersampling},
        {"frames", run.frames}};
}

void printHeader(const RunInfo& run)
{
    // The joined LP_NUM_THREADS string is a temporary that lives until printf returns, so its
    // c_str() may be passed here but not kept for later.
    std::printf(
        "jitterscene-bench on %s, OpenGL %s; %s, %d of the machine's %d CPUs allowed\n",
        run.renderer.c_str(), run.version.c_str(),
        run.threads.empty() ? "LP_NUM_THREADS unset" : ("LP_NUM_THREADS=" + run.threads).c_str(),
        run.cpus, run.onlineCpus);
    auto load = [](const std::vector<double>& l) {
        char text[32] = "unknown";
        // A load average has three figures; a vector of another length, an empty one included,
        // prints as "unknown" instead of being read past its end.
        if (l.size() == 3) {
            std::snprintf(text, sizeof text, "%.2f %.2f %.2f", l[0], l[1], l[2]);
        }
        // The buffer ends with the call, so the text leaves as a string of its own.
        return std::string(text);
    };
    std::printf("Host: %s; load average before %s, after %s\n",
                run.cpuModel.empty() ? "CPU model unknown" : run.cpuModel.c_str(),
                load(run.loadBefore).c_str(), load(run.loadAfter).c_str());
    std::printf(
        "Ground truth: %dx%d samples a pixel, box-filtered over the pixel, averaged in "
        "linear light.\n",
        run.supersampling, run.supersampling);
    if (run.accumulation) {
        std::printf(
            "The accumulation buffer averages in %s; the program's frame is averaged "
            "there, as JITTERSCENE_AVERAGING=auto does here.\n",
            spaceName(run.accumulationSpace));
    } else {
        std::printf(
            "This GL's window has no accumulation buffer: the program's frame is averaged "
            "in a framebuffer object, in linear light, as JITTERSCENE_AVERAGING=auto "
            "does here.\n");
    }
}
