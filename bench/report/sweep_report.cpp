// The sweep report: every point at each size and the precision of each averaging, as a table
// and as JSON.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "bench/harness/renderer.h"
#include "bench/patterns/pattern_search.h"
#include "bench/patterns/patterns.h"
#include "bench/report/report.h"
#include "bench/report/report_parts.h"
#include "bench/results/results.h"
#include "bench/stats/statistics.h"
#include "bench/techniques/registry.h"

namespace {

// The space is optional: a point that declares none gets a dash, so the column is never blank.
std::string spaceCell(const DeclaredPoint& p)
{
    if (!p.space) {
        return "-";
    }
    return *p.space == AveragingSpace::LinearLight ? "linear" : "stored";
}

// With a single view there is no spread to show, so the cell names that case instead of printing a
// deviation and a range: a mean of 1.5 gives "1.50 (one view)", while several views give something
// like "1.50 ± 0.20 (1.20-1.90)".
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

// Writes the quartiles, not the extremes that json(Timing) writes. A ratio that could not be
// formed is null, so its key stays in the results.
nlohmann::json ratioJson(const std::optional<Timing>& t)
{
    // Both arms are spelled as json because a conditional needs one type for its two results.
    return t ? nlohmann::json{{"median", t->median}, {"q1", t->q1}, {"q3", t->q3}}
             : nlohmann::json(nullptr);
}

// Gives the first point of that role that was measured, or null where there is none, so the caller
// has to check. The pointer leads into r.points and is good only while that vector lives
// unchanged.
const MeasuredPoint* measuredPoint(const SweepResult& r, Role role)
{
    for (const MeasuredPoint& p : r.points) {
        if (p.declared.role == role && p.measured()) {
            return &p;
        }
    }
    return nullptr;
}

nlohmann::json pairsJson(const std::vector<PointPair>& pairs)
{
    // Starts as an array and not as a default json, which is null: a size without pairs then
    // writes [], and a reader can loop over it without a special case. The other list builders
    // here do the same.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [a, b] : pairs) {
        // Becomes a two-element array, so two pairs read as [["a", "b"], ["a", "c"]].
        out.push_back({a, b});
    }
    return out;
}

// Serves both the ranked pairs and the pairs called alike, so in the alike list "cheaper" and
// "dearer" are just the names of the two sides, not a claim that the costs were separated.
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

// Used for RMSE and for FLIP, ranked and alike, so the unit of the difference and its interval
// depends on the key that addRankings stores the list under. The difference keeps its sign, while
// printRankings negates it for its text.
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

// A bound of an interval; null where so few rounds or views give none at its level.
nlohmann::json boundJson(double bound)
{
    // JSON has no infinity or NaN, so a bound that is not finite has to become null before it can
    // be read as a number.
    return std::isfinite(bound) ? nlohmann::json(bound) : nlohmann::json();
}

nlohmann::json judgementJson(const std::optional<FrameJudgement>& j)
{
    // An empty judgement means the pair was not compared on this measure. Null keeps that apart
    // from a comparison that was made and settled nothing, which has an object with its verdict.
    if (!j) {
        return nullptr;
    }
    return {{"point", j->pointFigure},
            {"frame", j->frameFigure},
            {"estimate", j->estimate},
            {"ci_low", boundJson(j->ciLow)},
            {"ci_high", boundJson(j->ciHigh)},
            {"confidence", j->confidence},
            {"p", j->p},
            {"equivalence_p", j->equivalenceP},
            {"verdict", verdictName(j->verdict)}};
}

// Each alternative against the program's frame, on cost and on both errors; null on a measure
// the families do not compare them on (along a motion, no still view pairs with its frames).
nlohmann::json againstFrameJson(const SweepResult& r)
{
    // Without a frame to compare against, the whole entry is null, not an object with an empty
    // list.
    if (r.frame.empty()) {
        return nullptr;
    }
    nlohmann::json alternatives = nlohmann::json::array();
    for (const FrameComparison& c : r.againstFrame) {
        alternatives.push_back({{"point", c.point},
                                {"cost", judgementJson(c.cost)},
                                {"rmse", judgementJson(c.rmse)},
                                {"flip", judgementJson(c.flip)}});
    }
    return {
        {"frame", r.frame},
        {"errors_of", r.frameErrorsOf.empty() ? nlohmann::json() : nlohmann::json(r.frameErrorsOf)},
        {"alternatives", alternatives}};
}

// How many comparisons of a kind the program's scene's family makes over every size; each other
// scene's pairs are a family of their own.
size_t comparisons(const SweepRun& sweep, bool costs)
{
    // Adds up over all sizes because Holm's correction is applied over the whole run, not size by
    // size. With 6 pairs of the program's scene at each of 3 sizes, m is 18.
    size_t m = 0;
    for (const SweepResult& r : sweep.sizes) {
        // Built anew for each size from the points that belong to the program's scene, so that
        // pairs of other scenes can be told apart by name.
        std::set<std::string> program;
        for (const MeasuredPoint& p : r.points) {
            if (p.declared.scene == kProgramScene) {
                program.insert(p.declared.name);
            }
        }
        for (const PointPair& pair : costs ? r.costComparisons : r.errorComparisons) {
            // The set holds a name once at most, so count adds 1 for a pair of the program's scene
            // and 0 for another. Looking at the first name is enough as long as no pair crosses
            // scenes, which is also what rankingTestsJson tells the reader.
            m += program.count(pair.first);
        }
    }
    return m;
}

nlohmann::json familyJson(const char* test, const char* why, size_t pairs, size_t m)
{
    // Holm holds the smallest p of m comparisons to alpha / m, so an alpha of 0.05 over 20
    // comparisons gives a first threshold of 0.0025. Set beside smallest_p, it shows whether the
    // test can reach that step with this many pairs. With no comparisons alpha stands undivided,
    // which avoids a division by zero.
    return {{"test", test},
            {"why", why},
            {"pairs", pairs},
            {"smallest_p", smallestSignedRankP(pairs)},
            {"comparisons", m},
            {"first_threshold", m > 0 ? kRankingAlpha / static_cast<double>(m) : kRankingAlpha}};
}

// A motion's blocks: the pan's and the orbit's measured frames are as many.
constexpr int kMotionBlocks = (kPanFrames - kPanReportFrom) / kMotionBlockFrames;
// kMotionBlocks is worked out from the pan's frames alone, yet the report states it for motions in
// general. If the orbit's measured frames came to differ in number, that figure would be wrong for
// the orbit, so the build stops instead.
static_assert(kOrbitFrames - kOrbitReportFrom == kPanFrames - kPanReportFrom);

// How a motion's frames are compared, in one sentence the report can quote.
std::string motionSentence()
{
    std::string said =
        "A motion's frames follow one another, so a pair drawn along a motion is "
        "tested on its per-frame differences averaged over non-overlapping blocks "
        "of " +
        std::to_string(kMotionBlockFrames) + " consecutive frames, " +
        std::to_string(kMotionBlocks) + " blocks a pair";
    // Compared with the whole of alpha, not with alpha / m, because alpha is the laxest threshold
    // that Holm's steps ever use. If the smallest p these blocks can give is above it, no pair
    // along a motion can be rejected at any step, and the sentence says so.
    if (smallestSignedRankP(static_cast<size_t>(kMotionBlocks)) > kRankingAlpha) {
        said +=
            ", too few for either test to reach Holm's threshold: no pair along a motion is "
            "ranked or called alike";
    }
    // The full stop comes last so that the sentence ends properly with or without the added
    // clause.
    return said + ".";
}

// Which test ranks each kind of claim, why, and whether it can reach Holm's first step.
nlohmann::json rankingTestsJson(const SweepRun& sweep)
{
    // The sentences describe rules that are carried out elsewhere, so a change of test, correction
    // or bound has to be made in this text too. The numbers beside them come from the constants
    // and the sweep itself. Costs are paired by round and errors by view, which is why
    // sweep.rounds and kSweepViews are the pair counts. Error and FLIP show the same number of
    // comparisons because they test the same pairs, though each is corrected as its own family.
    return {
        {"alpha", kRankingAlpha},
        {"correction", "holm, one family for each kind of claim over every size"},
        {"interval", "hodges-lehmann, at the level holm held the pair to"},
        {"ranked",
         "where holm rejects the pair and its whole interval clears the least "
         "difference"},
        {"equivalence",
         {{"test",
           "two one-sided wilcoxon signed-rank tests, exact, that the centre of the "
           "paired differences lies within the least difference either way"},
          {"cost_bounds", "the logarithm of 1 + least_cost_difference either way"},
          {"error_bounds",
           "least_error_difference of the higher of the two mean errors either "
           "way, not widened by the truth's own error"},
          {"correction",
           "holm over the equivalence p of each family, each pair's two one-sided "
           "tests one intersection-union test needing no correction of its own"},
          {"interval",
           "hodges-lehmann, at 1 - 2 x the level holm held the pair to, inside the "
           "bounds"},
          {"otherwise", "not separated"}}},
        {"motion",
         {{"method", "blocks"},
          {"block_frames", kMotionBlockFrames},
          {"blocks", kMotionBlocks},
          {"smallest_p", smallestSignedRankP(static_cast<size_t>(kMotionBlocks))},
          {"said", motionSentence()}}},
        {"least_cost_difference", kLeastCostDifference},
        {"least_error_difference", kLeastErrorDifference},
        {"least_error_beyond", "each size's truth_error"},
        {"least_flip_beyond", "each size's truth_flip"},
        {"scenes",
         "each scene's pairs are families of their own, over every size, and no pair crosses "
         "scenes; the families' comparisons here are the program's scene's, and another scene's "
         "least differences are beyond its own truth's figures (scene_truths)"},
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
    // The floor may not have been measured at this size; its timing is then null, and the frame's
    // ratios to it are written separately, each null where it is missing.
    const MeasuredPoint* floor = measuredPoint(r, Role::Floor);
    size["floor"] = floor ? timingJson(floor->figures.time) : nlohmann::json(nullptr);
    size["frame_over_floor"] = {{"accumulation", ratioJson(r.accumulationOverFloor)},
                                {"framebuffer", ratioJson(r.framebufferOverFloor)}};
    size["cost_comparisons"] = pairsJson(r.costComparisons);
    size["error_comparisons"] = pairsJson(r.errorComparisons);
    size["rankings"] = costsJson(r.rankings);
    size["error_rankings"] = errorsJson(r.errorRankings);
    // Pairs found to be equivalent, in the same shape as the rankings. A compared pair that is in
    // neither list was not separated, so the lists together need not add up to the comparisons
    // above.
    size["alike_costs"] = costsJson(r.alikeCosts);
    size["alike_errors"] = errorsJson(r.alikeErrors);
    size["truth_error"] = r.truthError;
    size["flip_rankings"] = errorsJson(r.flipRankings);
    size["alike_flips"] = errorsJson(r.alikeFlips);
    size["truth_flip"] = r.truthFlip;
    // Each other scene's truth's own figures, which its rankings clear as the program's do theirs.
    nlohmann::json truths = nlohmann::json::array();
    for (const SceneTruth& truth : r.sceneTruths) {
        truths.push_back(
            {{"scene", truth.scene}, {"truth_error", truth.error}, {"truth_flip", truth.flip}});
    }
    size["scene_truths"] = truths;
    size["against_frame"] = againstFrameJson(r);
}

void printLegend(const RunInfo& run, const SweepRun& sweep)
{
    // The arguments fill the placeholders in the order of the text: views, pixels a degree,
    // rasterizer, timed rounds, warm-up rounds. Rewording the legend must keep that order, or the
    // numbers land in the wrong sentence.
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
}

// How many codes each averaging brings back lower, and by how much, at each count of passes.
void printPrecision(const SweepRun& sweep)
{
    std::printf(
        "\nCodes 0-255 averaged over N passes of the same picture, weight 1/N: how many "
        "come back lower, and by at most how many steps\n");
    std::printf("%-8s", "passes");
    for (const PrecisionResult& p : sweep.precision) {
        // Two titles serve all columns: an averaging named "accumulation" gets the first and any
        // other name the second, so a third kind would need a title of its own here.
        std::printf(" %-24s", p.averaging == "accumulation" ? "accumulation buffer"
                                                            : "float framebuffer, linear");
    }
    std::printf("\n");
    // The last averaging sets the number of rows and the pass counts in the first column, so it
    // has to be the one with the full list. The check for an empty vector comes first because
    // back() on one is undefined.
    const size_t rows = sweep.precision.empty() ? 0 : sweep.precision.back().shifts.size();
    for (size_t i = 0; i < rows; ++i) {
        std::printf("%-8d", sweep.precision.back().shifts[i].passes);
        for (const PrecisionResult& p : sweep.precision) {
            std::string text = "not available";
            // Stands where this averaging has no entry for the row, as when its list of shifts is
            // empty.
            if (i < p.shifts.size()) {
                // Found by its index and not by its count of passes, so the averagings must list
                // their passes in the same order for a row to compare like with like.
                const CodeShift& s = p.shifts[i];
                // 12 codes lower by at most 1 step read "12, by 1". With none lower the step is
                // left out, so 3 codes that only rose read "0; 3 higher".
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
}

// A measured point's row of its size's table.
void printPointRow(const MeasuredPoint& point)
{
    // Expects a point that was measured; printSize checks that before the call.
    const DeclaredPoint& p = point.declared;
    const PointFigures& f = point.figures;
    char ms[64];
    // Formatted here and not by the timing's cell, since the legend promises the interquartile
    // range and that cell gives the minimum and maximum.
    std::snprintf(ms, sizeof ms, "%.2f (%.2f-%.2f)", f.time.median, f.time.q1, f.time.q3);
    char stored[16];
    std::snprintf(stored, sizeof stored, "%.2f", f.storedError.mean);
    // The dash stays where the point has no shimmer figure.
    char shimmer[16] = "-";
    if (f.shimmer) {
        std::snprintf(shimmer, sizeof shimmer, "%.2f", f.shimmer->rmse);
    }
    char firstUse[32];
    std::snprintf(firstUse, sizeof firstUse, "%.1f + %.1f", f.setupMs, f.firstFrameMs);
    // The widths are those of the heading in printSize and must change together with it. The
    // samples column is the product of both kinds: 4 passes of a 2-sample picture show as 8.
    std::printf("%-40s %-6s %-7d %-24s %-14s %-30s %-6d %-7s %-8s %.4f\n", p.summary.c_str(),
                spaceCell(p).c_str(), p.passes * p.samples, ms, firstUse, cell(f.error).c_str(),
                f.error.worst, stored, shimmer, flipSpread(f.flipViews).mean);
}

// The rankings of one size, each kind with the test and the family it was corrected over.
void printRankings(const SweepRun& sweep, const SweepResult& r)
{
    // The two counts differ in scope: the first is the program's scene's family over all sizes,
    // the last is the number of pairs compared at this size, whatever their scene.
    std::printf(
        "Cost rankings (Wilcoxon's signed-rank test of the within-round ratios, Holm "
        "over %zu comparisons of every size; Hodges-Lehmann ratio and its interval at "
        "Holm's level): %zu of this size's %zu\n",
        comparisons(sweep, true), r.rankings.size(), r.costComparisons.size());
    for (const CostRanking& k : r.rankings) {
        // The ratio reads as the names are printed, cheaper over dearer: 0.800 means that the
        // first takes four fifths of the second's time.
        std::printf("  %s / %s: %.3f [%.3f-%.3f], adjusted p %.2g\n", k.cheaper.c_str(),
                    k.dearer.c_str(), k.ratio, k.ciLow, k.ciHigh, k.p);
    }
    std::printf(
        "Error rankings (Wilcoxon's signed-rank test of the views, Holm over %zu "
        "comparisons of every size): %zu of this size's %zu\n",
        comparisons(sweep, false), r.errorRankings.size(), r.errorComparisons.size());
    for (const ErrorRanking& k : r.errorRankings) {
        // The stored difference is better minus worse and so below zero for a ranked pair;
        // negated, -0.25 reads as better "by 0.250".
        std::printf("  %s better than %s by %.3f, adjusted p %.2g\n", k.better.c_str(),
                    k.worse.c_str(), -k.difference, k.p);
    }
    std::printf(
        "FLIP rankings (the same test of the views' mean FLIP, Holm over its own %zu "
        "comparisons): %zu of this size's %zu\n",
        comparisons(sweep, false), r.flipRankings.size(), r.errorComparisons.size());
    // Four decimals where RMSE has three, because FLIP runs from 0 to 1 and RMSE from 0 to 255.
    for (const ErrorRanking& k : r.flipRankings) {
        std::printf("  %s better than %s by %.4f, adjusted p %.2g\n", k.better.c_str(),
                    k.worse.c_str(), -k.difference, k.p);
    }
}

// One size's table: every measured point, the pictures compared, each frame against the floor,
// the rankings, and the points this GL could not draw.
void printSize(const SweepRun& sweep, const SweepResult& r)
{
    std::printf("\n%s\n", sizeName(r.size).c_str());
    std::printf("%-40s %-6s %-7s %-24s %-14s %-30s %-6s %-7s %-8s %s\n", "technique", "space",
                "samples", "ms a frame", "first use ms", "RMSE", "worst", "stored", "shimmer",
                "FLIP");
    // Points that were not measured have no figures for a row, so they are passed over here and
    // listed at the end with the reason.
    for (const MeasuredPoint& p : r.points) {
        if (p.measured()) {
            printPointRow(p);
        }
    }
    for (const SweepComparison& c : r.comparisons) {
        std::printf("%s against %s, unshifted: %s\n", c.picture.c_str(), c.against.c_str(),
                    cell(c.error).c_str());
    }
    // std::pair deduces const char* for both literals although their lengths differ, which gives
    // the two elements one type and lets them share a braced list. A frame path without a ratio
    // prints no line.
    for (const auto& [path, ratio] : {std::pair{"accumulation", r.accumulationOverFloor},
                                      std::pair{"framebuffer", r.framebufferOverFloor}}) {
        if (ratio) {
            std::printf("renderFrame, %s / floor, within each round: %.2f (%.2f-%.2f)\n", path,
                        ratio->median, ratio->q1, ratio->q3);
        }
    }
    printRankings(sweep, r);
    for (const MeasuredPoint& p : r.points) {
        if (!p.measured()) {
            std::printf("not available here: %s (%s): %s\n", p.declared.summary.c_str(),
                        p.declared.name.c_str(), p.declared.unavailable.c_str());
        }
    }
}

nlohmann::json seriesJson()
{
    // The order of plotSeries() is kept, as the array is filled in that order. A series without a
    // label offset or a shimmer title has null under that key.
    nlohmann::json out = nlohmann::json::array();
    for (const PlotSeries& s : plotSeries()) {
        out.push_back(
            {{"id", s.id},
             {"title", s.title},
             {"style", s.style},
             {"colour", s.colour},
             {"label_offset", s.labelOffset ? nlohmann::json(*s.labelOffset) : nlohmann::json()},
             {"shimmer_title",
              s.shimmerTitle ? nlohmann::json(*s.shimmerTitle) : nlohmann::json()}});
    }
    return out;
}

// Writes the offsets as they are held, with no change of sign, whereas patternsJson turns a jitter
// into the place it samples. The two kinds of coordinates in the results must not be mixed.
nlohmann::json viewsJson(const JitterPattern& views)
{
    nlohmann::json out = nlohmann::json::array();
    for (const Jitter& view : views) {
        out.push_back({view.x, view.y});
    }
    return out;
}

// Each set the report shows, by its pattern and passes: where each pass samples, from the
// pixel's centre (the jitter's opposite), and its RMS coverage error over random straight
// edges, all of them and those near an axis. The scene plays no part.
nlohmann::json patternsJson(const SweepRun& sweep)
{
    nlohmann::json out = nlohmann::json::array();
    for (const JudgedPattern& judged : sweep.patterns) {
        nlohmann::json positions = nlohmann::json::array();
        for (const Jitter& jitter : judged.pattern) {
            // Moving the picture one way moves the sample the other way within the pixel: a jitter
            // of (0.25, -0.125) samples at (-0.25, 0.125).
            const Jitter at = samplePosition(jitter);
            positions.push_back({at.x, at.y});
        }
        out.push_back({{"pattern", judged.set},
                       {"passes", judged.pattern.size()},
                       {"sample_positions", positions},
                       {"coverage_error", judged.coverageError},
                       {"near_axis_coverage_error", judged.nearAxisCoverageError}});
    }
    return out;
}

nlohmann::json precisionJson(const SweepRun& sweep)
{
    nlohmann::json out = nlohmann::json::array();
    for (const PrecisionResult& p : sweep.precision) {
        nlohmann::json rows = nlohmann::json::array();
        for (const CodeShift& s : p.shifts) {
            // Records the largest rise as well, which the printed table leaves out.
            rows.push_back({{"passes", s.passes},
                            {"codes_lower", s.fell},
                            {"most_lower", s.mostFell},
                            {"codes_higher", s.rose},
                            {"most_higher", s.mostRose}});
        }
        // Availability is read from the reason: an empty reason means available, and then
        // "unavailable" is null.
        out.push_back({{"averaging", p.averaging},
                       {"available", p.unavailable.empty()},
                       {"unavailable",
                        p.unavailable.empty() ? nlohmann::json() : nlohmann::json(p.unavailable)},
                       {"codes", rows}});
    }
    return out;
}

// One size: its points, the pictures compared, and what the sweep may claim there.
nlohmann::json sizeJson(const SweepResult& r)
{
    // Takes in the points that were not measured too, so pointJson has to cope with both kinds.
    nlohmann::json points = nlohmann::json::array();
    for (const MeasuredPoint& p : r.points) {
        points.push_back(pointJson(p));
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
                           {"comparisons", comparisons},
                           {"round_load", roundLoadsJson(r.roundLoads)}};
    // Adds its keys to the object in place, so it has to run before the object is returned.
    addRankings(size, r);
    return size;
}

// Every timed round of the run: the sweep's at each size, then the thread counts'.
Quietness sweepQuietness(const SweepRun& sweep)
{
    // The rounds are pooled first and judged once, so the result covers the whole run and is not
    // an average of verdicts for single sizes. The table and the JSON both call this and so report
    // the same figure.
    std::vector<RoundLoad> rounds;
    for (const SweepResult& r : sweep.sizes) {
        rounds.insert(rounds.end(), r.roundLoads.begin(), r.roundLoads.end());
    }
    const std::vector<RoundLoad> threads = threadRounds(sweep.threads);
    rounds.insert(rounds.end(), threads.begin(), threads.end());
    return quietnessOf(rounds);
}

}  // namespace

void printSweepTable(const RunInfo& run, const SweepRun& sweep)
{
    // The state of the machine and the legend come before the figures, because the tables by size
    // use units and column names that the legend explains.
    printHeader(run);
    printThreadTable(sweep.threads);
    printQuietness(sweepQuietness(sweep));
    std::printf("\n");
    printLegend(run, sweep);
    printPrecision(sweep);
    for (const SweepResult& r : sweep.sizes) {
        printSize(sweep, r);
    }
}

nlohmann::ordered_json sweepJson(const RunInfo& run, const SweepRun& sweep)
{
    // A plain json object keeps its keys sorted by name, so the order of the assignments below has
    // no effect on what is written.
    nlohmann::json out = headerJson(run);
    out["series"] = seriesJson();
    out["views"] = viewsJson(sweepViews(kSweepViews));
    out["flip_viewing"] = {{"distance_m", kFlipViewing.distanceMetres},
                           {"monitor_width_m", kFlipViewing.monitorWidthMetres},
                           {"monitor_pixels", kFlipViewing.monitorPixels},
                           {"pixels_per_degree", flipPixelsPerDegree(kFlipViewing)}};
    out["rounds"] = sweep.rounds;
    out["ranking_tests"] = rankingTestsJson(sweep);
    out["warm_up_rounds"] = kWarmUpRounds;
    out["program_offsets"] = viewsJson(programPattern());
    out["patterns"] = patternsJson(sweep);
    out["coverage_edges"] = kCoverageEdges;
    out["near_axis_degrees"] = kNearAxisDegrees;
    out["shimmer_views"] = viewsJson(shimmerViews(kShimmerViews));
    // How a motion's ghosting finds its pixels, so that a reader tells these figures from
    // those of results that took the nearest texel's depth alone.
    out["uncovered_pixels"] =
        "a pixel whose solid and depth no texel of its bilinear footprint held in one of the " +
        std::to_string(kUncoveredFrames) +
        " frames before, the background included; a rigid pan uncovers none";
    out["precision"] = precisionJson(sweep);
    // Set to an array before the loop, so that a sweep without sizes writes [] and not a missing
    // key.
    out["sizes"] = nlohmann::json::array();
    for (const SweepResult& r : sweep.sizes) {
        out["sizes"].push_back(sizeJson(r));
    }
    out["thread_counts"] = threadCostsJson(sweep.threads);
    out["quiet"] = quietnessJson(sweepQuietness(sweep));
    // The format first, so a reader knows what it holds before it reads the rest.
    nlohmann::ordered_json results;
    // An ordered_json keeps the order of insertion, so this must come before the loop. The other
    // keys follow in the sorted order that out hands them over in. No key of out may be called
    // "format", or the loop would overwrite this number.
    results["format"] = kResultsFormat;
    for (const auto& [key, value] : out.items()) {
        results[key] = value;
    }
    return results;
}
