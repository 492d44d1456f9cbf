// The sweep report: every point at each size and the precision of each averaging, as a table
// and as JSON.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <utility>

#include "bench/harness/renderer.h"
#include "bench/patterns/pattern_search.h"
#include "bench/patterns/patterns.h"
#include "bench/report/report.h"
#include "bench/report/report_parts.h"
#include "bench/stats/statistics.h"
#include "bench/techniques/registry.h"

namespace {

std::string spaceCell(const SweepPoint& p)
{
    if (!p.space) {
        return "-";
    }
    return *p.space == AveragingSpace::LinearLight ? "linear" : "stored";
}

std::string cell(const ErrorSpread& e)
{
    char text[64];
    if (e.views > 1) {
        std::snprintf(text, sizeof text, "%.2f ± %.2f (%.2f-%.2f)", e.mean, e.sd, e.min, e.max);
        return text;
    }
    std::snprintf(text, sizeof text, "%.2f (one view)", e.mean);
    return text;
}

nlohmann::json json(const ErrorSpread& e)
{
    return {{"rmse_mean", e.mean}, {"rmse_sd", e.sd},  {"rmse_min", e.min},
            {"rmse_max", e.max},   {"worst", e.worst}, {"views", e.views}};
}

// The mean FLIP of each view, gathered: mean, sample standard deviation and range.
struct FlipSpread {
    double mean = 0.0, sd = 0.0, min = 0.0, max = 0.0;
};

FlipSpread flipSpread(const std::vector<double>& views)
{
    FlipSpread f;
    if (views.empty()) {
        return f;
    }
    const double n = static_cast<double>(views.size());
    f.mean = std::accumulate(views.begin(), views.end(), 0.0) / n;
    const auto [low, high] = std::minmax_element(views.begin(), views.end());
    f.min = *low;
    f.max = *high;
    double squares = 0.0;
    for (double v : views) {
        squares += (v - f.mean) * (v - f.mean);
    }
    f.sd = views.size() > 1 ? std::sqrt(squares / (n - 1.0)) : 0.0;
    return f;
}

nlohmann::json flipJson(const std::vector<double>& views)
{
    const FlipSpread f = flipSpread(views);
    return {{"mean", f.mean},        {"sd", f.sd},       {"min", f.min}, {"max", f.max},
            {"views", views.size()}, {"per_view", views}};
}

nlohmann::json sweepJson(const Timing& t)
{
    return {{"median", t.median},    {"q1", t.q1},   {"q3", t.q3},
            {"min", t.min},          {"max", t.max}, {"rounds", t.runs},
            {"rounds_ms", t.inOrder}};
}

nlohmann::json sweepJson(const std::optional<Timing>& t)
{
    return t ? sweepJson(*t) : nlohmann::json(nullptr);
}

nlohmann::json ratioJson(const std::optional<Timing>& t)
{
    return t ? nlohmann::json{{"median", t->median}, {"q1", t->q1}, {"q3", t->q3}}
             : nlohmann::json(nullptr);
}

const SweepPoint* measuredPoint(const SweepResult& r, Role role)
{
    for (const SweepPoint& p : r.points) {
        if (p.role == role && p.unavailable.empty()) {
            return &p;
        }
    }
    return nullptr;
}

nlohmann::json pairsJson(const std::vector<PointPair>& pairs)
{
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [a, b] : pairs) {
        out.push_back({a, b});
    }
    return out;
}

nlohmann::json costsJson(const std::vector<CostRanking>& rankings)
{
    nlohmann::json out = nlohmann::json::array();
    for (const CostRanking& k : rankings) {
        out.push_back({{"cheaper", k.cheaper},
                       {"dearer", k.dearer},
                       {"ratio", k.ratio},
                       {"ci_low", k.ciLow},
                       {"ci_high", k.ciHigh},
                       {"p", k.p},
                       {"level", k.level}});
    }
    return out;
}

nlohmann::json errorsJson(const std::vector<ErrorRanking>& rankings)
{
    nlohmann::json out = nlohmann::json::array();
    for (const ErrorRanking& k : rankings) {
        out.push_back({{"better", k.better},
                       {"worse", k.worse},
                       {"difference", k.difference},
                       {"p", k.p},
                       {"shift", k.shift},
                       {"ci_low", k.ciLow},
                       {"ci_high", k.ciHigh},
                       {"level", k.level}});
    }
    return out;
}

// How many comparisons of a kind the sweep makes over every size.
size_t comparisons(const SweepRun& sweep, bool costs)
{
    size_t m = 0;
    for (const SweepResult& r : sweep.sizes) {
        m += (costs ? r.costComparisons : r.errorComparisons).size();
    }
    return m;
}

nlohmann::json familyJson(const char* test, const char* why, size_t pairs, size_t m)
{
    return {{"test", test},
            {"why", why},
            {"pairs", pairs},
            {"smallest_p", smallestSignedRankP(pairs)},
            {"comparisons", m},
            {"first_threshold", m > 0 ? kRankingAlpha / static_cast<double>(m) : kRankingAlpha}};
}

// Which test ranks each kind of claim, why, and whether it can reach Holm's first step.
nlohmann::json rankingTestsJson(const SweepRun& sweep)
{
    return {
        {"alpha", kRankingAlpha},
        {"correction", "holm, one family for each kind of claim over every size"},
        {"interval", "hodges-lehmann, at the level holm held the pair to"},
        {"least_cost_difference", kLeastCostDifference},
        {"least_error_difference", kLeastErrorDifference},
        {"least_error_beyond", "each size's truth_error"},
        {"least_flip_beyond", "each size's truth_flip"},
        {"cost", familyJson("wilcoxon signed-rank, exact, on the logarithms of the within-round "
                            "ratios",
                            "the rounds are paired by their shared moment of the machine; exact, "
                            "so its p needs no resampling and no seed, and its smallest p lies "
                            "far below holm's first threshold",
                            static_cast<size_t>(sweep.rounds), comparisons(sweep, true))},
        {"error", familyJson("wilcoxon signed-rank, exact, on the per-view differences",
                             "the views are paired by the scene they show; exact, as the costs'",
                             static_cast<size_t>(kSweepViews), comparisons(sweep, false))},
        {"flip", familyJson("wilcoxon signed-rank, exact, on the per-view differences of mean "
                            "flip",
                            "the error's pairs and views, its own family, so neither measure's "
                            "claims weaken the other's",
                            static_cast<size_t>(kSweepViews), comparisons(sweep, false))}};
}

// What the sweep may claim at one size: the floor and each frame against it, the comparison
// families and the rankings they support.
void addRankings(nlohmann::json& size, const SweepResult& r)
{
    const SweepPoint* floor = measuredPoint(r, Role::Floor);
    size["floor"] = floor ? sweepJson(floor->time) : nlohmann::json(nullptr);
    size["frame_over_floor"] = {{"accumulation", ratioJson(r.accumulationOverFloor)},
                                {"framebuffer", ratioJson(r.framebufferOverFloor)}};
    size["cost_comparisons"] = pairsJson(r.costComparisons);
    size["error_comparisons"] = pairsJson(r.errorComparisons);
    size["rankings"] = costsJson(r.rankings);
    size["error_rankings"] = errorsJson(r.errorRankings);
    size["alike_costs"] = costsJson(r.alikeCosts);
    size["alike_errors"] = errorsJson(r.alikeErrors);
    size["truth_error"] = r.truthError;
    size["flip_rankings"] = errorsJson(r.flipRankings);
    size["alike_flips"] = errorsJson(r.alikeFlips);
    size["truth_flip"] = r.truthFlip;
}

}  // namespace

void printSweepTable(const RunInfo& run, const SweepRun& sweep)
{
    printHeader(run);
    printThreadTable(sweep.threads);
    std::printf("\n");
    std::printf(
        "Errors: RMSE against the ground truth, 0-255 a channel: mean ± standard deviation "
        "(min-max) over %d views of the scene shifted by fixed sub-pixel offsets; worst: the "
        "largest "
        "channel error in any of them; stored: the mean RMSE against the same samples averaged as "
        "stored values; FLIP: the mean FLIP (Andersson et al., 2020) against the ground truth "
        "over the same views, 0-1, seen at %.0f pixels a degree.\n"
        "Times: ms a frame as %s draws it here, median (interquartile range) over %d rounds "
        "that each time every point of the size once, in a shuffled order, after %d warm-up "
        "rounds; first use: ms to set the point up + its first frame, before any warm-up.\n",
        kSweepViews, flipPixelsPerDegree(kFlipViewing), rasterizerName(rasterizerOf(run.renderer)),
        sweep.rounds, kWarmUpRounds);

    std::printf(
        "\nCodes 0-255 averaged over N passes of the same picture, weight 1/N: how many "
        "come back lower, and by at most how many steps\n");
    std::printf("%-8s", "passes");
    for (const PrecisionResult& p : sweep.precision) {
        std::printf(" %-24s", p.averaging == "accumulation" ? "accumulation buffer"
                                                            : "float framebuffer, linear");
    }
    std::printf("\n");
    const size_t rows = sweep.precision.empty() ? 0 : sweep.precision.back().shifts.size();
    for (size_t i = 0; i < rows; ++i) {
        std::printf("%-8d", sweep.precision.back().shifts[i].passes);
        for (const PrecisionResult& p : sweep.precision) {
            std::string text = "not available";
            if (i < p.shifts.size()) {
                const CodeShift& s = p.shifts[i];
                text =
                    std::to_string(s.fell) + (s.fell ? ", by " + std::to_string(s.mostFell) : "");
                if (s.rose) {
                    text += "; " + std::to_string(s.rose) + " higher";
                }
            }
            std::printf(" %-24s", text.c_str());
        }
        std::printf("\n");
    }

    for (const SweepResult& r : sweep.sizes) {
        std::printf("\n%s\n", sizeName(r.size).c_str());
        std::printf("%-40s %-6s %-7s %-24s %-14s %-30s %-6s %-7s %-8s %s\n", "technique", "space",
                    "samples", "ms a frame", "first use ms", "RMSE", "worst", "stored", "shimmer",
                    "FLIP");
        std::vector<const SweepPoint*> missing;
        for (const SweepPoint& p : r.points) {
            if (!p.unavailable.empty()) {
                missing.push_back(&p);
                continue;
            }
            char ms[64];
            std::snprintf(ms, sizeof ms, "%.2f (%.2f-%.2f)", p.time.median, p.time.q1, p.time.q3);
            char stored[16];
            std::snprintf(stored, sizeof stored, "%.2f", p.storedError.mean);
            char shimmer[16] = "-";
            if (p.manyViews) {
                std::snprintf(shimmer, sizeof shimmer, "%.2f", p.shimmer.rmse);
            }
            char firstUse[32];
            std::snprintf(firstUse, sizeof firstUse, "%.1f + %.1f", p.setupMs, p.firstFrameMs);
            std::printf("%-40s %-6s %-7d %-24s %-14s %-30s %-6d %-7s %-8s %.4f\n",
                        p.summary.c_str(), spaceCell(p).c_str(), p.passes * p.samples, ms, firstUse,
                        cell(p.error).c_str(), p.error.worst, stored, shimmer,
                        flipSpread(p.flipViews).mean);
        }
        for (const SweepComparison& c : r.comparisons) {
            std::printf("%s against %s, unshifted: %s\n", c.picture.c_str(), c.against.c_str(),
                        cell(c.error).c_str());
        }
        for (const auto& [path, ratio] : {std::pair{"accumulation", r.accumulationOverFloor},
                                          std::pair{"framebuffer", r.framebufferOverFloor}}) {
            if (ratio) {
                std::printf("renderFrame, %s / floor, within each round: %.2f (%.2f-%.2f)\n", path,
                            ratio->median, ratio->q1, ratio->q3);
            }
        }
        std::printf(
            "Cost rankings (Wilcoxon's signed-rank test of the within-round ratios, Holm "
            "over %zu comparisons of every size; Hodges-Lehmann ratio and its interval at "
            "Holm's level): %zu of this size's %zu\n",
            comparisons(sweep, true), r.rankings.size(), r.costComparisons.size());
        for (const CostRanking& k : r.rankings) {
            std::printf("  %s / %s: %.3f [%.3f-%.3f], adjusted p %.2g\n", k.cheaper.c_str(),
                        k.dearer.c_str(), k.ratio, k.ciLow, k.ciHigh, k.p);
        }
        std::printf(
            "Error rankings (Wilcoxon's signed-rank test of the views, Holm over %zu "
            "comparisons of every size): %zu of this size's %zu\n",
            comparisons(sweep, false), r.errorRankings.size(), r.errorComparisons.size());
        for (const ErrorRanking& k : r.errorRankings) {
            std::printf("  %s better than %s by %.3f, adjusted p %.2g\n", k.better.c_str(),
                        k.worse.c_str(), -k.difference, k.p);
        }
        std::printf(
            "FLIP rankings (the same test of the views' mean FLIP, Holm over its own %zu "
            "comparisons): %zu of this size's %zu\n",
            comparisons(sweep, false), r.flipRankings.size(), r.errorComparisons.size());
        for (const ErrorRanking& k : r.flipRankings) {
            std::printf("  %s better than %s by %.4f, adjusted p %.2g\n", k.better.c_str(),
                        k.worse.c_str(), -k.difference, k.p);
        }
        for (const SweepPoint* p : missing) {
            std::printf("not available here: %s (%s): %s\n", p->summary.c_str(), p->name.c_str(),
                        p->unavailable.c_str());
        }
    }
}

nlohmann::ordered_json sweepJson(const RunInfo& run, const SweepRun& sweep)
{
    nlohmann::json out = headerJson(run);
    out["series"] = nlohmann::json::array();
    for (const PlotSeries& s : plotSeries()) {
        out["series"].push_back(
            {{"id", s.id},
             {"title", s.title},
             {"style", s.style},
             {"colour", s.colour},
             {"label_offset", s.labelOffset ? nlohmann::json(*s.labelOffset) : nlohmann::json()},
             {"shimmer_title",
              s.shimmerTitle ? nlohmann::json(*s.shimmerTitle) : nlohmann::json()}});
    }
    out["views"] = nlohmann::json::array();
    for (const Jitter& view : sweepViews(kSweepViews)) {
        out["views"].push_back({view.x, view.y});
    }
    out["flip_viewing"] = {{"distance_m", kFlipViewing.distanceMetres},
                           {"monitor_width_m", kFlipViewing.monitorWidthMetres},
                           {"monitor_pixels", kFlipViewing.monitorPixels},
                           {"pixels_per_degree", flipPixelsPerDegree(kFlipViewing)}};
    out["rounds"] = sweep.rounds;
    out["ranking_tests"] = rankingTestsJson(sweep);
    out["warm_up_rounds"] = kWarmUpRounds;
    out["program_offsets"] = nlohmann::json::array();
    for (const Jitter& jitter : programPattern()) {
        out["program_offsets"].push_back({jitter.x, jitter.y});
    }
    // Where each pass samples, from the pixel's centre: the jitter's opposite.
    out["sample_positions"] = nlohmann::json::object();
    for (const JudgedPattern& judged : sweep.patterns) {
        nlohmann::json positions = nlohmann::json::array();
        for (const Jitter& jitter : judged.pattern) {
            const Jitter at = samplePosition(jitter);
            positions.push_back({at.x, at.y});
        }
        out["sample_positions"][judged.name] = positions;
    }
    // Each set's RMS coverage error over random straight edges: the scene plays no part.
    out["coverage_edges"] = kCoverageEdges;
    out["coverage_error"] = nlohmann::json::object();
    for (const JudgedPattern& judged : sweep.patterns) {
        out["coverage_error"][judged.name] = judged.coverageError;
    }
    out["near_axis_degrees"] = kNearAxisDegrees;
    out["near_axis_coverage_error"] = nlohmann::json::object();
    for (const JudgedPattern& judged : sweep.patterns) {
        out["near_axis_coverage_error"][judged.name] = judged.nearAxisCoverageError;
    }
    out["shimmer_views"] = nlohmann::json::array();
    for (const Jitter& view : shimmerViews(kShimmerViews)) {
        out["shimmer_views"].push_back({view.x, view.y});
    }
    out["precision"] = nlohmann::json::array();
    for (const PrecisionResult& p : sweep.precision) {
        nlohmann::json rows = nlohmann::json::array();
        for (const CodeShift& s : p.shifts) {
            rows.push_back({{"passes", s.passes},
                            {"codes_lower", s.fell},
                            {"most_lower", s.mostFell},
                            {"codes_higher", s.rose},
                            {"most_higher", s.mostRose}});
        }
        out["precision"].push_back(
            {{"averaging", p.averaging},
             {"available", p.unavailable.empty()},
             {"unavailable",
              p.unavailable.empty() ? nlohmann::json() : nlohmann::json(p.unavailable)},
             {"codes", rows}});
    }
    out["sizes"] = nlohmann::json::array();
    for (const SweepResult& r : sweep.sizes) {
        nlohmann::json points = nlohmann::json::array();
        for (const SweepPoint& p : r.points) {
            nlohmann::json point = {
                {"name", p.name},
                {"label", p.label},
                {"technique", p.technique},
                {"series", p.series.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.series)},
                {"alternative", p.alternative},
                {"motion", p.motion == Motion::Pan         ? nlohmann::json("pan")
                           : p.motion == Motion::Orbit     ? nlohmann::json("orbit")
                           : p.motion == Motion::FastOrbit ? nlohmann::json("fast orbit")
                                                           : nlohmann::json(nullptr)},
                {"space", p.space ? spaceName(*p.space) : ""},
                {"pattern", p.pattern},
                {"passes", p.passes},
                {"samples", p.samples},
                {"samples_per_pixel", p.passes * p.samples},
                {"jitter_scale", p.jitterScale},
                {"available", p.unavailable.empty()}};
            // The program's frame says which path it takes, so no reader parses its name.
            if (p.role == Role::AccumulationFrame || p.role == Role::FramebufferFrame) {
                point["averaging"] =
                    p.role == Role::AccumulationFrame ? "accumulation" : "framebuffer";
            }
            if (p.frames > 0) {
                point["frames"] = p.frames;
            }
            if (!p.variantOf.empty()) {
                point["variant_of"] = p.variantOf;
            }
            if (p.resetUncovered) {
                point["history_reset_where_uncovered"] = true;
            }
            if (p.motion != Motion::Still) {
                point["report_from"] = p.reportFrom;
                if (p.blendWeight > 0.0) {
                    point["blend_weight"] = p.blendWeight;
                }
            }
            if (p.unavailable.empty()) {
                point["time_ms"] = sweepJson(p.time);
                point["gpu_time_ms"] = sweepJson(p.gpuTime);
                point["first_use_ms"] = {{"setup", p.setupMs}, {"first_frame", p.firstFrameMs}};
                point["error"] = json(p.error);
                point["error"]["rmse_views"] = p.rmseViews;
                point["stored_error"] = json(p.storedError);
                point["flip"] = flipJson(p.flipViews);
                if (p.manyViews) {
                    point["shimmer"] = json(p.shimmer);
                }
                // Along a motion that uncovers no pixel (a rigid pan), none, said as such.
                if (p.ghosting) {
                    point["ghosting"] = {{"rmse", *p.ghosting}, {"pixels", p.ghostingPixels}};
                } else if (p.motion != Motion::Still) {
                    point["ghosting"] = nullptr;
                }
            } else {
                point["unavailable"] = p.unavailable;
            }
            points.push_back(point);
        }
        nlohmann::json comparisons = nlohmann::json::array();
        for (const SweepComparison& c : r.comparisons) {
            comparisons.push_back({{"picture", c.picture},
                                   {"against", c.against},
                                   {"rmse", c.error.rmse},
                                   {"worst", c.error.worst}});
        }
        nlohmann::json size = {{"width", r.size.width},
                               {"height", r.size.height},
                               {"points", points},
                               {"comparisons", comparisons}};
        addRankings(size, r);
        out["sizes"].push_back(size);
    }
    out["thread_counts"] = threadCostsJson(sweep.threads);
    // The format first, so a reader knows what it holds before it reads the rest.
    nlohmann::ordered_json results;
    results["format"] = kResultsFormat;
    for (const auto& [key, value] : out.items()) {
        results[key] = value;
    }
    return results;
}
