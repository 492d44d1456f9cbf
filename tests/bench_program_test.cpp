// jitterscene-bench as a process: its JSON, its sweep with and without an accumulation buffer,
// its usage errors and its help.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/harness/renderer.h"
#include "bench/options.h"
#include "bench/stats/statistics.h"
#include "bench/sweep/sweep.h"
#include "support/files.h"
#include "support/private_display.h"
#include "support/process.h"
#include "support/renderer.h"
#include "support/scripts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A small run takes 10 to 25 s here; a loaded 2-core machine, or zink under load, takes
// several times that (past 300 s for zink on two cores whose neighbours are all busy).
constexpr auto kSmallRunDeadline = std::chrono::seconds(900);

// Runs `words` to their end. A crash the benchmark says came on one of the GL driver's threads
// (llvmpipe's and lavapipe's rasterizers, seen on loaded machines) is the driver's, not the
// run's: measured once more, the first run's lines kept in the test's output.
Finished measureToEnd(const std::vector<std::string>& words)
{
    Finished run = runToEnd(words, kSmallRunDeadline);
    const std::string last = lastLine(run.err);
    // Zink over lavapipe, in its first heavy work on a loaded two-core machine, has both crashed
    // and not come back within the watchdog's time inside the driver, though that step runs
    // clean under AddressSanitizer on zink: the driver's fault too.
    const bool zinkFailedFirstStep =
        programsRunOnZink() &&
        (last.rfind("jitterscene-bench: crashed (SIGSEGV) ", 0) == 0 ||
         last.rfind("jitterscene-bench: the GL did not come back within ", 0) == 0) &&
        last.find(" at codes 0-255") != std::string::npos;
    if (run.status == std::optional<int>(1) &&
        (last.find(" in a thread of the GL driver at ") != std::string::npos ||
         zinkFailedFirstStep)) {
        std::fprintf(stderr, "the GL driver failed on its own; measuring again:\n%s",
                     run.err.c_str());
        run = runToEnd(words, kSmallRunDeadline);
    }
    return run;
}

// Runs the benchmark in the test's display and collects what it prints.
Finished runBench(const std::vector<std::string>& args)
{
    usePrivateDisplay();
    std::vector<std::string> words{JITTERSCENE_BENCH};
    words.insert(words.end(), args.begin(), args.end());
    return measureToEnd(words);
}

// Every number anywhere in a JSON value.
void collectNumbers(const nlohmann::json& value, std::vector<double>& numbers)
{
    if (value.is_number()) {
        numbers.push_back(value.get<double>());
    }
    for (const nlohmann::json& child : value) {
        if (value.is_structured()) {
            collectNumbers(child, numbers);
        }
    }
}

// `value` without `key` at any depth.
void eraseEverywhere(nlohmann::json& value, const std::string& key)
{
    if (value.is_object()) {
        value.erase(key);
    }
    if (value.is_structured()) {
        for (nlohmann::json& child : value) {
            eraseEverywhere(child, key);
        }
    }
}

TEST(BenchProgramTest, SmokeRunPrintsJsonWithFinitePositiveNumbers)
{
    const Finished run = runBench({"--size", "64x48", "--frames", "3", "--json"});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << "not JSON:\n" << run.out;
    // An idle host's load may well be 0, and so may a round's CPU pressure and the count of
    // contended rounds on a quiet machine.
    EXPECT_EQ(json["load"]["before"].size(), 3u) << run.out;
    json.erase("load");
    json.erase("quiet");
    EXPECT_TRUE(json["sizes"][0].contains("round_load")) << run.out;
    eraseEverywhere(json, "round_load");
    std::vector<double> numbers;
    collectNumbers(json, numbers);
    EXPECT_GT(numbers.size(), 20u);
    for (const double number : numbers) {
        EXPECT_TRUE(std::isfinite(number) && number > 0.0) << number << " in\n" << run.out;
    }
    EXPECT_TRUE(json.contains("renderer"));
    // Measured where JITTERSCENE_AVERAGING=auto would average, and on the framebuffer path
    // beside it; without an accumulation buffer, glAccum's pieces are not available (null).
    const bool accumulation = offersAccumulationBuffer(usePrivateDisplay());
    EXPECT_EQ(json["frame_averaging"], accumulation ? "accumulation" : "framebuffer") << run.out;
    EXPECT_EQ(json["accumulation_buffer"], accumulation) << run.out;
    for (const nlohmann::json& size : json["sizes"]) {
        const nlohmann::json& cost = size["cost_ms"];
        EXPECT_TRUE(cost["render_frame"]["framebuffer"].is_object()) << size;
        EXPECT_TRUE(cost["floor"].is_object()) << size;
        EXPECT_TRUE(size["frame_over_floor"]["framebuffer"].is_object()) << size;
        EXPECT_EQ(size["frame_over_floor"]["accumulation"].is_object(), accumulation) << size;
        for (const char* piece : {"accum", "return"}) {
            EXPECT_EQ(cost[piece].is_object(), accumulation) << piece << " in " << size;
        }
        EXPECT_EQ(cost["render_frame"]["accumulation"].is_object(), accumulation) << size;
    }
}

// A small sweep's JSON, in the test's display or in another.
nlohmann::json smallSweep(const std::vector<std::string>& extra, std::string& err)
{
    // 1 twice: measured once.
    std::vector<std::string> args{"--sweep", "--passes", "1,2,1", "--size",
                                  "40x30",   "--frames", "5",     "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> words{JITTERSCENE_BENCH};
    words.insert(words.end(), args.begin(), args.end());
    Finished run = measureToEnd(words);
    err = run.err;
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
    nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << "not JSON:\n" << run.out << run.err;
    return json;
}

// Whether a point needs `what` of the GL, as it says.
bool needs(const nlohmann::json& point, const std::string& what)
{
    const nlohmann::json& all = point["needs"];
    return std::find(all.begin(), all.end(), what) != all.end();
}

// The first point at a size whose fields are those given, or null.
const nlohmann::json* findPoint(const nlohmann::json& size,
                                const std::map<std::string, nlohmann::json>& fields)
{
    for (const nlohmann::json& point : size["points"]) {
        if (std::all_of(fields.begin(), fields.end(), [&point](const auto& field) {
                return point.value(field.first, nlohmann::json()) == field.second;
            })) {
            return &point;
        }
    }
    return nullptr;
}

// The name of the point at a size whose fields are those given; empty where there is none.
std::string nameOf(const nlohmann::json& size, const std::map<std::string, nlohmann::json>& fields)
{
    const nlohmann::json* point = findPoint(size, fields);
    return point ? (*point)["name"].get<std::string>() : "";
}

// The set of `passes` jitters of a pattern the results judge; empty where there is none.
nlohmann::json judgedSet(const nlohmann::json& json, const std::string& pattern, int passes)
{
    for (const nlohmann::json& set : json["patterns"]) {
        if (set["pattern"] == pattern && set["passes"] == passes) {
            return set;
        }
    }
    return nlohmann::json::object();
}

// The program's frame on each path, by role.
const std::map<std::string, std::string> kFrameRoles = {{"accumulation", "accumulation-frame"},
                                                        {"framebuffer", "framebuffer-frame"}};

// The median of the within-round ratios of two points' rounds, interpolated as the sweep does.
double medianRatio(const nlohmann::json& a, const nlohmann::json& b,
                   const std::string& figure = "time_ms")
{
    std::vector<double> ratios;
    for (size_t r = 0; r < a[figure]["rounds_ms"].size(); ++r) {
        ratios.push_back(a[figure]["rounds_ms"][r].get<double>() /
                         b[figure]["rounds_ms"][r].get<double>());
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t half = ratios.size() / 2;
    return ratios.size() % 2 ? ratios[half] : (ratios[half - 1] + ratios[half]) / 2.0;
}

// The logarithms of the within-round ratios of two points' rounds, which the rankings test.
std::vector<double> logRatios(const nlohmann::json& a, const nlohmann::json& b,
                              const std::string& figure)
{
    std::vector<double> d;
    for (size_t r = 0; r < a[figure]["rounds_ms"].size(); ++r) {
        d.push_back(std::log(a[figure]["rounds_ms"][r].get<double>()) -
                    std::log(b[figure]["rounds_ms"][r].get<double>()));
    }
    return d;
}

using Points = std::map<std::string, nlohmann::json>;

// A measured point's rounds and views, each figure as its parts make it.
void checkFigures(const nlohmann::json& point, size_t rounds)
{
    const nlohmann::json& time = point["time_ms"];
    ASSERT_EQ(time["rounds_ms"].size(), rounds) << point;
    EXPECT_EQ(time["min"], *std::min_element(time["rounds_ms"].begin(), time["rounds_ms"].end()));
    const nlohmann::json& gpu = point["gpu_time_ms"];
    EXPECT_TRUE(gpu.is_null() || gpu["rounds_ms"].size() == time["rounds_ms"].size()) << point;
    const nlohmann::json& views = point["error"]["rmse_views"];
    ASSERT_EQ(views.size(), point["error"]["views"].get<size_t>()) << point;
    double sum = 0.0;
    for (const nlohmann::json& v : views) {
        sum += v.get<double>();
    }
    EXPECT_NEAR(sum / views.size(), point["error"]["rmse_mean"].get<double>(), 1e-9) << point;
}

// Each pair of a family, both ways round.
std::set<std::pair<std::string, std::string>> familyOf(const nlohmann::json& pairs)
{
    std::set<std::pair<std::string, std::string>> both;
    for (const nlohmann::json& pair : pairs) {
        const std::string a = pair.at(0).get<std::string>();
        const std::string b = pair.at(1).get<std::string>();
        both.insert({a, b});
        both.insert({b, a});
    }
    return both;
}

// The families of claims and what the results say of the run.
void checkFamilies(const nlohmann::json& json)
{
    // One family for each kind of claim over every size, each of an exact test whose smallest
    // p the report can state.
    const nlohmann::json& tests = json["ranking_tests"];
    EXPECT_EQ(tests["cost"]["pairs"], json["rounds"]);
    EXPECT_EQ(tests["error"]["pairs"], kSweepViews);
    for (const char* kind : {"cost", "error"}) {
        const char* comparisons =
            std::string(kind) == "cost" ? "cost_comparisons" : "error_comparisons";
        size_t m = 0;
        for (const nlohmann::json& s : json["sizes"]) {
            m += s[comparisons].size();
        }
        EXPECT_EQ(tests[kind]["comparisons"], m) << kind;
        EXPECT_DOUBLE_EQ(tests[kind]["smallest_p"].get<double>(),
                         smallestSignedRankP(tests[kind]["pairs"].get<size_t>()))
            << kind;
    }
    // The rankings are recomputed from the figure it names; on a CPU rasterizer the wall clock
    // is ranked, and the reason says why.
    const bool onCpu = drawsOnCpu(rasterizerOf(json["renderer"].get<std::string>()));
    EXPECT_EQ(
        json["ranked_by_reason"].get<std::string>().find("draws on the CPU") != std::string::npos,
        onCpu)
        << json["ranked_by_reason"] << " on " << json["renderer"];
    EXPECT_GT(json["cores"].get<int>(), 0);
    // The allowed CPUs are a part of the machine's online ones, which are said beside them.
    EXPECT_GE(json["online_cpus"].get<int>(), json["cores"].get<int>());
    EXPECT_TRUE(json["cpu_model"].is_string());
    for (const char* when : {"before", "after"}) {
        EXPECT_EQ(json["load"][when].size(), 3u) << json["load"];
    }
    for (const nlohmann::json& set : json["patterns"]) {
        EXPECT_GT(set["coverage_error"].get<double>(), 0.0) << set;
        EXPECT_GT(set["near_axis_coverage_error"].get<double>(), 0.0) << set;
        EXPECT_EQ(set["sample_positions"].size(), set["passes"].get<size_t>()) << set;
    }
}

// The floor, and each frame over it round by round.
void checkFloor(const nlohmann::json& size, Points& points)
{
    const std::string floor = nameOf(size, {{"role", "floor"}});
    ASSERT_TRUE(points.count(floor)) << size;
    EXPECT_EQ(size["floor"], points[floor]["time_ms"]);
    for (const auto& [path, role] : kFrameRoles) {
        const std::string frame = nameOf(size, {{"role", role}});
        const nlohmann::json& ratio = size["frame_over_floor"][path];
        ASSERT_EQ(ratio.is_null(), !points.count(frame)) << path;
        if (!ratio.is_null()) {
            EXPECT_DOUBLE_EQ(ratio["median"].get<double>(),
                             medianRatio(points[frame], points[floor]));
            EXPECT_LE(ratio["q1"].get<double>(), ratio["median"].get<double>());
            EXPECT_LE(ratio["median"].get<double>(), ratio["q3"].get<double>());
        }
    }
}

// The cost comparisons, and the rankings and alike pairs the rounds support.
void checkCosts(const nlohmann::json& size, Points& points, const std::string& rankedBy)
{
    const auto cost = familyOf(size["cost_comparisons"]);
    for (const auto& [a, b] : cost) {
        EXPECT_TRUE(points.count(a) && points.count(b)) << a << " against " << b;
    }
    const std::string framebufferFrame = nameOf(size, {{"role", "framebuffer-frame"}});
    for (const auto& [name, point] : points) {
        if (name != framebufferFrame) {
            EXPECT_TRUE(cost.count({name, framebufferFrame})) << name;
        }
    }
    for (const nlohmann::json& k : size["rankings"]) {
        EXPECT_TRUE(cost.count({k["cheaper"].get<std::string>(), k["dearer"].get<std::string>()}))
            << k;
        EXPECT_LT(k["ci_high"].get<double>(), 1.0) << k;
        EXPECT_LE(k["ci_low"].get<double>(), k["ratio"].get<double>()) << k;
        EXPECT_LE(k["ratio"].get<double>(), k["ci_high"].get<double>()) << k;
        // Holm's adjusted p is never below the test's own, and the pair was held to a level
        // its p meets.
        const std::vector<double> d =
            logRatios(points[k["cheaper"]], points[k["dearer"]], rankedBy);
        EXPECT_GE(k["p"].get<double>(), signedRankP(d)) << k;
        EXPECT_LE(k["p"].get<double>(), kRankingAlpha) << k;
        EXPECT_LE(signedRankP(d), k["level"].get<double>()) << k;
        EXPECT_DOUBLE_EQ(k["ratio"].get<double>(),
                         std::exp(hodgesLehmann(d, k["level"].get<double>()).estimate))
            << k;
        // A difference that matters over the whole interval: the dearer more than the least
        // difference dearer even at the interval's end nearest 1.
        EXPECT_GT(1.0 / k["ci_high"].get<double>(), 1.0 + kLeastCostDifference) << k;
    }
    // Alike only where the equivalence test says so: its interval inside the bounds.
    for (const nlohmann::json& k : size["alike_costs"]) {
        EXPECT_TRUE(cost.count({k["cheaper"].get<std::string>(), k["dearer"].get<std::string>()}))
            << k;
        const std::vector<double> d =
            logRatios(points[k["cheaper"]], points[k["dearer"]], rankedBy);
        const double bound = std::log1p(kLeastCostDifference);
        EXPECT_LE(equivalenceP(d, -bound, bound), k["level"].get<double>()) << k;
        EXPECT_LE(k["p"].get<double>(), kRankingAlpha) << k;
        EXPECT_GT(k["ci_low"].get<double>(), 1.0 / (1.0 + kLeastCostDifference)) << k;
        EXPECT_LT(k["ci_high"].get<double>(), 1.0 + kLeastCostDifference) << k;
    }
}

// The least error difference of a pair, and the bound within which it is alike: a share of the
// higher of the two mean errors.
double errorBound(Points& points, const nlohmann::json& k, const char* figure, const char* mean)
{
    return kLeastErrorDifference * std::max(points[k["better"]][figure][mean].get<double>(),
                                            points[k["worse"]][figure][mean].get<double>());
}

// The error comparisons, and the rankings and alike pairs the views support.
void checkErrors(const nlohmann::json& size, Points& points)
{
    EXPECT_GT(size["truth_error"].get<double>(), 0.0) << "the truth has no error of its own";
    // Alike only where the equivalence test says so, over every still view; a motion's few
    // blocks of frames cannot reach it.
    for (const nlohmann::json& k : size["alike_errors"]) {
        const double bound = errorBound(points, k, "error", "rmse_mean");
        EXPECT_TRUE(points[k["better"]]["motion"].is_null()) << k;
        std::vector<double> d;
        for (size_t v = 0; v < points[k["better"]]["error"]["rmse_views"].size(); ++v) {
            d.push_back(points[k["better"]]["error"]["rmse_views"][v].get<double>() -
                        points[k["worse"]]["error"]["rmse_views"][v].get<double>());
        }
        EXPECT_LE(equivalenceP(d, -bound, bound), k["level"].get<double>()) << k;
        EXPECT_GT(k["ci_low"].get<double>(), -bound) << k;
        EXPECT_LT(k["ci_high"].get<double>(), bound) << k;
    }
    const auto errors = familyOf(size["error_comparisons"]);
    for (const auto& [a, b] : errors) {
        // A point drawn frame by frame along a motion pairs only with the same frames of it: no
        // static view pairs with one of its frames.
        EXPECT_EQ(points[a]["motion"], points[b]["motion"]) << a << " against " << b;
        if (!points[a]["motion"].is_null()) {
            EXPECT_EQ(points[a]["frames"], points[b]["frames"]) << a << " against " << b;
            EXPECT_EQ(points[a]["report_from"], points[b]["report_from"]) << a << " against " << b;
        }
    }
    for (const nlohmann::json& k : size["error_rankings"]) {
        EXPECT_TRUE(errors.count({k["better"].get<std::string>(), k["worse"].get<std::string>()}))
            << k;
        EXPECT_LE(k["p"].get<double>(), 0.05) << k;
        const nlohmann::json& better = points[k["better"]]["error"]["rmse_views"];
        const nlohmann::json& worse = points[k["worse"]]["error"]["rmse_views"];
        // Over every view of a still point, or every measured frame of a point along a motion.
        const nlohmann::json& one = points[k["better"]];
        const size_t views =
            one["motion"].is_null()
                ? static_cast<size_t>(kSweepViews)
                : static_cast<size_t>(one["frames"].get<int>() - one["report_from"].get<int>());
        ASSERT_EQ(better.size(), views) << k;
        ASSERT_EQ(worse.size(), views) << k;
        double difference = 0.0;
        for (size_t v = 0; v < better.size(); ++v) {
            difference += better[v].get<double>() - worse[v].get<double>();
        }
        EXPECT_LT(difference, 0.0) << k;
        EXPECT_NEAR(k["difference"].get<double>(), difference / static_cast<double>(views), 1e-9)
            << k;
        // The whole interval by more than the truth's own error and the least difference.
        EXPECT_GT(-k["ci_high"].get<double>(), size["truth_error"].get<double>()) << k;
        EXPECT_GT(-k["ci_high"].get<double>(), errorBound(points, k, "error", "rmse_mean")) << k;
        // Along a motion its frames are tested in blocks, too few to rank.
        EXPECT_TRUE(one["motion"].is_null()) << k;
    }
}

// Whether the report's first screen lists a point beside the program's frame: each path's frame,
// each alternative, one plain pass and the searched sets of more than one pass in the float
// framebuffer.
bool listedBesideFrame(const nlohmann::json& p)
{
    const std::string role = p["role"].is_null() ? "" : p["role"].get<std::string>();
    return p["alternative"].get<bool>() || role == "plain-pass" || role == "accumulation-frame" ||
           role == "framebuffer-frame" ||
           (role == "framebuffer-passes" && p["pattern"] == "searched" &&
            p["passes"].get<int>() > 1);
}

// Each technique the first screen lists against the program's frame, on cost and on both
// errors, its verdict the same as the families' lists: a row without a pair on a measure fails.
void checkAgainstFrame(const nlohmann::json& size, Points& points)
{
    const nlohmann::json& against = size["against_frame"];
    ASSERT_TRUE(against.is_object()) << size["against_frame"];
    const std::string frame = against["frame"].get<std::string>();
    const std::string accumulation = nameOf(size, {{"role", "accumulation-frame"}});
    EXPECT_EQ(frame, points.count(accumulation) ? accumulation
                                                : nameOf(size, {{"role", "framebuffer-frame"}}));
    EXPECT_EQ(points[against["errors_of"].get<std::string>()]["pattern"], "program");
    // Where each verdict other than "not separated" must also stand, by measure.
    const std::map<std::string, std::pair<const char*, const char*>> lists{
        {"cost", {"rankings", "alike_costs"}},
        {"rmse", {"error_rankings", "alike_errors"}},
        {"flip", {"flip_rankings", "alike_flips"}}};
    // A path's frame is drawn in one view: its errors are those of the program's passes there.
    const auto errorsOf = [&](const std::string& name) {
        const nlohmann::json& role = points[name]["role"];
        const char* passes = role == "accumulation-frame"  ? "accumulated-passes"
                             : role == "framebuffer-frame" ? "framebuffer-passes"
                                                           : nullptr;
        return passes == nullptr
                   ? name
                   : nameOf(size, {{"role", passes}, {"pattern", "program"}, {"passes", 8}});
    };
    // Along a motion, the errors are set against the frame's passes drawn on the same frames.
    const auto frameAlong = [&](const nlohmann::json& motion) {
        for (const auto& [name, p] : points) {
            if (p["role"] == points[frame]["role"] && p["motion"] == motion) {
                return name;
            }
        }
        return std::string();
    };
    std::set<std::string> alternatives;
    for (const nlohmann::json& c : against["alternatives"]) {
        const std::string name = c["point"].get<std::string>();
        alternatives.insert(name);
        ASSERT_TRUE(points.count(name)) << c;
        EXPECT_NE(name, frame) << c;
        EXPECT_FALSE(c["cost"].is_null()) << c;
        const nlohmann::json& motion = points[name]["motion"];
        const std::string reference =
            motion.is_null() ? against["errors_of"].get<std::string>() : frameAlong(motion);
        // Every row is compared on each error but the frame's own passes along a motion.
        EXPECT_FALSE(reference.empty()) << c;
        EXPECT_EQ(c["rmse"].is_null(), reference == name) << c;
        EXPECT_EQ(c["flip"].is_null(), c["rmse"].is_null()) << c;
        for (const auto& [measure, list] : lists) {
            const nlohmann::json& j = c[measure];
            if (j.is_null()) {
                continue;
            }
            const std::string verdict = j["verdict"].get<std::string>();
            // Null bounds where so few rounds give no interval at the pair's level.
            EXPECT_EQ(j["ci_low"].is_null(), j["ci_high"].is_null()) << c;
            if (!j["ci_low"].is_null()) {
                EXPECT_LE(j["ci_low"].get<double>(), j["estimate"].get<double>()) << c;
                EXPECT_LE(j["estimate"].get<double>(), j["ci_high"].get<double>()) << c;
            }
            const std::string other = measure == "cost" ? frame : reference;
            const std::string self = measure == "cost" ? name : errorsOf(name);
            const char* lesser = measure == "cost" ? "cheaper" : "better";
            const char* greater = measure == "cost" ? "dearer" : "worse";
            const auto names = [&](const nlohmann::json& k) {
                return std::set<std::string>{k[lesser], k[greater]};
            };
            const std::set<std::string> pair{self, other};
            const auto in = [&](const char* kind) {
                return std::any_of(size[kind].begin(), size[kind].end(),
                                   [&](const nlohmann::json& k) { return names(k) == pair; });
            };
            const bool ranked = in(list.first), alike = in(list.second);
            EXPECT_EQ(ranked, verdict == "better" || verdict == "worse") << measure << c;
            EXPECT_EQ(alike, verdict == "alike") << measure << c;
            EXPECT_TRUE(ranked || alike || verdict == "not separated") << measure << c;
        }
        EXPECT_DOUBLE_EQ(c["cost"]["point"].get<double>(),
                         points[name]["time_ms"]["median"].get<double>())
            << c;
    }
    for (const auto& [name, point] : points) {
        EXPECT_EQ(alternatives.count(name) > 0,
                  name != frame && point["available"].get<bool>() && listedBesideFrame(point))
            << name;
    }
}

// What a size may claim: the floor and each frame against it, and rankings only where the
// rounds (or views) support them, each of a pair in its family, each figure recomputable
// from the per-round times and per-view errors.
void checkClaims(const nlohmann::json& json)
{
    checkFamilies(json);
    const nlohmann::json& size = json["sizes"][0];
    std::map<std::string, nlohmann::json> points;
    for (const nlohmann::json& point : size["points"]) {
        if (point["available"].get<bool>()) {
            points[point["name"]] = point;
            checkFigures(point, json["rounds"].get<size_t>());
        }
    }
    checkFloor(size, points);
    checkCosts(size, points, json["ranked_by"].get<std::string>());
    checkErrors(size, points);
    checkAgainstFrame(size, points);
}

// The small sweep the cases below look at, in the test's display, with its stderr.
struct SmallSweep {
    nlohmann::json json;
    std::string err;
};

// The small sweep with no extra options, which several cases read. Under CTest the case
// SmallSweepFixture.Measures measures it once, first, into the files JITTERSCENE_SMALL_SWEEP
// names; elsewhere it is measured here, once a process.
SmallSweep smallSweepHere()
{
    static const SmallSweep sweep = [] {
        SmallSweep measured;
        if (const char* shared = std::getenv("JITTERSCENE_SMALL_SWEEP")) {
            const std::string path = shared;
            if (!fs::exists(path + ".json")) {
                ADD_FAILURE() << "SmallSweepFixture.Measures left no " << path << ".json";
                return measured;
            }
            measured.json = nlohmann::json::parse(readFile(path + ".json"), nullptr, false);
            measured.err = readFile(path + ".stderr");
            return measured;
        }
        usePrivateDisplay();
        measured.json = smallSweep({}, measured.err);
        return measured;
    }();
    return sweep;
}

TEST(SmallSweepFixture, Measures)
{
    const char* shared = std::getenv("JITTERSCENE_SMALL_SWEEP");
    if (shared == nullptr) {
        GTEST_SKIP() << "measures for the other cases under CTest only";
    }
    const std::string path = shared;
    fs::remove(path + ".json");
    fs::remove(path + ".stderr");
    usePrivateDisplay();
    std::string err;
    const nlohmann::json json = smallSweep({}, err);
    ASSERT_TRUE(json.is_object());
    std::ofstream(path + ".stderr") << err;
    std::ofstream(path + ".json") << json.dump();
}

// The program's own frame cannot be moved, nor needs its floor to be: one view. Everything
// else has all of them.
bool drawnInOneView(const nlohmann::json& point)
{
    return !point["many_views"].get<bool>();
}

TEST(BenchProgramTest, SweepListsEveryPointOnceAndSaysEachAsSoonAsItIsMeasured)
{
    const auto [json, err] = smallSweepHere();
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["ground_truth"]["averaging"], "linear light");
    EXPECT_EQ(json["ground_truth"]["samples_per_pixel"], 1024);
    EXPECT_GT(json["ground_truth"]["coverage_error"].get<double>(), 0.0);
    EXPECT_LT(json["ground_truth"]["coverage_error"].get<double>(),
              judgedSet(json, "hammersley", 16).value("coverage_error", 0.0));
    EXPECT_EQ(json["rounds"], 5);
    EXPECT_TRUE(json.contains("lp_num_threads"));
    ASSERT_EQ(json["program_offsets"].size(), 8u);
    ASSERT_EQ(json["sizes"].size(), 1u);
    std::set<std::string> names;
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        const std::string name = point["name"].get<std::string>();
        EXPECT_TRUE(names.insert(name).second) << name << " measured twice";
        if (!point["available"].get<bool>()) {
            continue;
        }
        // Its figures went to stderr as soon as they were measured.
        EXPECT_NE(err.find("jitterscene-bench: 40x30 (size 1 of 1): " + name + ": error "),
                  std::string::npos)
            << name << " not on stderr:\n"
            << err;
        EXPECT_EQ(point["samples_per_pixel"],
                  point["passes"].get<int>() * point["samples"].get<int>())
            << point;
    }
    // Where the window has no accumulation buffer, the points that need one are missing (a
    // case below looks at them); everything else is there.
    const bool accumulation = !json["accumulation_averages"].is_null();
    const nlohmann::json& size = json["sizes"][0];
    for (const nlohmann::json& point : size["points"]) {
        EXPECT_TRUE(point["available"].get<bool>() ||
                    (!accumulation && needs(point, "accumulation-buffer")))
            << point["name"] << " was not measured";
    }
    // A plain pass, the program's frame on both paths and its floor, the program's eight passes
    // blended as stored values, and jittered passes of the Hammersley and searched sets by each
    // averaging at every count: the program's eight too, though 8 is not among the passes, and
    // the searched 9 beside 3 x 3 supersampling.
    for (const char* role : {"plain-pass", "floor", "accumulation-frame", "framebuffer-frame"}) {
        EXPECT_NE(findPoint(size, {{"role", role}, {"motion", nullptr}}), nullptr) << role;
    }
    EXPECT_NE(findPoint(size, {{"role", "stored-passes"}, {"pattern", "program"}}), nullptr);
    for (const char* role : {"accumulated-passes", "framebuffer-passes"}) {
        for (const auto& [pattern, counts] : {std::pair{"hammersley", std::vector<int>{1, 2}},
                                              std::pair{"searched", std::vector<int>{1, 2, 9}},
                                              std::pair{"program", std::vector<int>{8}}}) {
            for (const int n : counts) {
                EXPECT_NE(findPoint(size, {{"role", role}, {"pattern", pattern}, {"passes", n}}),
                          nullptr)
                    << role << ", " << n << " " << pattern << " missing from\n"
                    << json.dump(1);
            }
        }
    }
    EXPECT_NE(err.find("view 1 of 16"), std::string::npos) << err;
    EXPECT_NE(err.find("round 5 of 5"), std::string::npos) << err;
}

TEST(BenchProgramTest, SweepTimesEveryPointOverItsRoundsAndSetsApartWhatItsFirstUseMakes)
{
    const nlohmann::json json = smallSweepHere().json;
    ASSERT_TRUE(json.is_object());
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        if (!point["available"].get<bool>()) {
            continue;
        }
        const nlohmann::json& time = point["time_ms"];
        EXPECT_EQ(time["rounds"], 5) << point;
        EXPECT_GT(time["min"].get<double>(), 0.0) << point;
        EXPECT_LE(time["min"].get<double>(), time["q1"].get<double>()) << point;
        EXPECT_LE(time["q1"].get<double>(), time["median"].get<double>()) << point;
        EXPECT_LE(time["median"].get<double>(), time["q3"].get<double>()) << point;
        EXPECT_LE(time["q3"].get<double>(), time["max"].get<double>()) << point;
        const double setup = point["first_use_ms"]["setup"].get<double>();
        // A point that makes buffers or shaders of its own, or prepares each frame untimed, says
        // so; the others draw into what the window and the first frame already have.
        if (point["makes_objects"].get<bool>()) {
            EXPECT_GT(setup, 0.0) << point["name"] << " made its objects in no time";
        } else {
            EXPECT_EQ(setup, 0.0) << point["name"] << " has nothing of its own to make";
        }
        EXPECT_GT(point["first_use_ms"]["first_frame"].get<double>(), 0.0) << point["name"];
    }
}

// Whether this kernel gives CPU pressure where the benchmark reads it.
bool kernelHasCpuPressure()
{
    std::ifstream file("/proc/pressure/cpu");
    std::string word;
    return static_cast<bool>(file >> word) && word == "some";
}

// Each timed round's wall and CPU time, and its CPU pressure and mark exactly where the kernel
// gives pressure; the number of rounds marked contended.
int checkRoundLoads(const nlohmann::json& rounds, size_t expected, const std::string& at)
{
    EXPECT_EQ(rounds.size(), expected) << at;
    const bool pressure = kernelHasCpuPressure();
    int contended = 0;
    for (const nlohmann::json& r : rounds) {
        EXPECT_GT(r["wall_ms"].get<double>(), 0.0) << at << ": " << r;
        EXPECT_GT(r["cpu_ms"].get<double>(), 0.0) << at << ": " << r;
        EXPECT_EQ(r["cpu_pressure"].is_number(), pressure) << at << ": " << r;
        EXPECT_EQ(r["contended"].is_boolean(), pressure) << at << ": " << r;
        if (pressure) {
            EXPECT_GE(r["cpu_pressure"].get<double>(), 0.0) << at << ": " << r;
            EXPECT_LE(r["cpu_pressure"].get<double>(), 1.0) << at << ": " << r;
            contended += r["contended"].get<bool>() ? 1 : 0;
        }
    }
    return contended;
}

TEST(BenchProgramTest, SweepRecordsEachRoundsCpuPressureAndCpuTimeAndMarksTheRun)
{
    const nlohmann::json json = smallSweepHere().json;
    ASSERT_TRUE(json.is_object());
    const size_t rounds = json["rounds"].get<size_t>();
    size_t total = 0;
    int contended = 0;
    for (const nlohmann::json& size : json["sizes"]) {
        contended += checkRoundLoads(size["round_load"], rounds, "the sweep");
        total += rounds;
    }
    // The thread counts' rounds, in each of their processes.
    const nlohmann::json& threads = json["thread_counts"];
    const size_t childRounds = threads["rounds"].get<size_t>() * threads["processes"].get<size_t>();
    for (const nlohmann::json& count : threads["counts"]) {
        for (const nlohmann::json& size : count["sizes"]) {
            contended += checkRoundLoads(size["round_load"], childRounds, "a thread count");
            total += childRounds;
        }
    }
    const nlohmann::json& quiet = json["quiet"];
    EXPECT_EQ(quiet["rounds"], total) << quiet;
    EXPECT_EQ(quiet["contended_rounds"], contended) << quiet;
    EXPECT_EQ(quiet["cpu_pressure_recorded"], kernelHasCpuPressure()) << quiet;
    EXPECT_EQ(quiet["quiet"].is_boolean(), kernelHasCpuPressure()) << quiet;
}

// A busy loop on every CPU this process may run on, until it goes out of scope.
class EveryCoreBusy {
  public:
    EveryCoreBusy()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int cpus =
            sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        for (int i = 0; i < cpus; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spins = 0;
                for (;;) {
                    spins = spins + 1;
                }
            }
            if (pid > 0) {
                loops_.push_back(pid);
            }
        }
    }
    EveryCoreBusy(const EveryCoreBusy&) = delete;
    EveryCoreBusy& operator=(const EveryCoreBusy&) = delete;
    ~EveryCoreBusy()
    {
        for (const pid_t pid : loops_) {
            kill(pid, SIGKILL);
        }
        for (const pid_t pid : loops_) {
            waitpid(pid, nullptr, 0);
        }
    }

  private:
    std::vector<pid_t> loops_;
};

// A run made with every core busy is marked not quiet, and docs/make-pictures will not make a
// report of it unless told to; told to, the report says so.
TEST(BenchProgramTest, ARunWithEveryCoreBusyIsMarkedNotQuietAndRefusedByMakePictures)
{
    if (!kernelHasCpuPressure()) {
        GTEST_SKIP() << "this kernel gives no CPU pressure (/proc/pressure/cpu)";
    }
    usePrivateDisplay();
    std::string err;
    nlohmann::json json;
    {
        const EveryCoreBusy busy;
        json = smallSweep({}, err);
    }
    ASSERT_TRUE(json.is_object()) << err;
    EXPECT_EQ(json["quiet"]["quiet"], false) << json["quiet"];

    useThisBuild();
    const fs::path results = freshFolder("-busy-results") / "sweep.json";
    std::ofstream(results) << json.dump();
    const fs::path into = freshFolder("-busy-docs");
    std::ofstream(into / "benchmark.md") << "the committed benchmark.md\n";
    const std::vector<std::string> words{sourceDir() + "/docs/make-pictures", "--from",
                                         results.string(), "--into", into.string()};
    const Finished refused = runToEnd(words, std::chrono::seconds(120));
    EXPECT_EQ(refused.status, std::optional<int>(1)) << refused.err;
    const std::string line = lastLine(refused.err);
    EXPECT_EQ(line.rfind("make-pictures: the run was not quiet: ", 0), 0u) << refused.err;
    EXPECT_NE(line.find("; " + into.string() + " is unchanged (--allow-busy keeps such a run)"),
              std::string::npos)
        << line;
    EXPECT_EQ(entries(into), std::vector<std::string>{"benchmark.md"});
    EXPECT_EQ(readFile((into / "benchmark.md").string()), "the committed benchmark.md\n");

    std::vector<std::string> allowed = words;
    allowed.push_back("--allow-busy");
    const Finished kept = runToEnd(allowed, std::chrono::seconds(120));
    EXPECT_EQ(kept.status, std::optional<int>(0)) << kept.err;
    EXPECT_NE(readFile((into / "benchmark.md").string()).find("**The machine was not quiet**"),
              std::string::npos);
}

TEST(BenchProgramTest, SweepTakesEachErrorOverEveryViewItsPointCanBeDrawnIn)
{
    const nlohmann::json json = smallSweepHere().json;
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["views"].size(), static_cast<size_t>(kSweepViews));
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        if (!point["available"].get<bool>()) {
            continue;
        }
        for (const char* error : {"error", "stored_error"}) {
            const nlohmann::json& e = point[error];
            EXPECT_EQ(e["views"], drawnInOneView(point) ? 1 : kSweepViews) << point;
            EXPECT_LE(e["rmse_min"].get<double>(), e["rmse_mean"].get<double>()) << point;
            EXPECT_LE(e["rmse_mean"].get<double>(), e["rmse_max"].get<double>()) << point;
            // The standard deviation lies within the range, and is none only where there is
            // no spread.
            const double sd = e["rmse_sd"].get<double>();
            const double range = e["rmse_max"].get<double>() - e["rmse_min"].get<double>();
            EXPECT_LE(sd, range) << point;
            EXPECT_EQ(sd > 0.0, range > 0.0) << point;
        }
    }
}

TEST(BenchProgramTest, SweepMeasuresShimmerForEveryPointThatCanBeMoved)
{
    const nlohmann::json json = smallSweepHere().json;
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["shimmer_views"].size(), static_cast<size_t>(kShimmerViews));
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        if (!point["available"].get<bool>()) {
            continue;
        }
        if (drawnInOneView(point)) {
            EXPECT_FALSE(point.contains("shimmer")) << point;
            continue;
        }
        ASSERT_TRUE(point.contains("shimmer")) << point;
        // No technique follows the truth's change exactly at 40 x 30, and no pixel's change
        // lies below the root mean square of them all.
        const double rmse = point["shimmer"]["rmse"].get<double>();
        EXPECT_GT(rmse, 0.0) << point["name"];
        EXPECT_GE(point["shimmer"]["worst"].get<double>(), rmse) << point["name"];
    }
    // One plain pass crawls more than 4x4 supersampling does.
    const nlohmann::json& size = json["sizes"][0];
    const auto shimmerOf = [](const nlohmann::json* point) {
        return point ? (*point)["shimmer"].value("rmse", -1.0) : -1.0;
    };
    EXPECT_GT(shimmerOf(findPoint(size, {{"role", "plain-pass"}, {"motion", nullptr}})),
              1.5 * shimmerOf(findPoint(size, {{"technique", "supersampling"}, {"samples", 16}})));
}

TEST(BenchProgramTest, SweepJudgesTheSampleSetsAndThePrecisionOfEachAveraging)
{
    const nlohmann::json json = smallSweepHere().json;
    ASSERT_TRUE(json.is_object());
    for (const char* pattern : {"program", "hammersley", "searched"}) {
        EXPECT_GT(judgedSet(json, pattern, 8).value("coverage_error", 0.0), 0.0) << pattern;
    }
    EXPECT_LT(judgedSet(json, "searched", 8).value("coverage_error", 1.0),
              judgedSet(json, "hammersley", 8).value("coverage_error", 0.0));
    ASSERT_EQ(json["precision"].size(), 2u);
    const bool accumulation = !json["accumulation_averages"].is_null();
    // Every count --passes may take, whichever the sweep was given.
    for (const nlohmann::json& averaging : json["precision"]) {
        if (!averaging["available"].get<bool>()) {
            EXPECT_FALSE(accumulation) << averaging;
            continue;
        }
        ASSERT_EQ(averaging["codes"].size(), 8u) << averaging;
        EXPECT_EQ(averaging["codes"][7]["passes"], kMaxPasses) << averaging;
    }
}

TEST(BenchProgramTest, SweepClaimsOnlyWhatItsRoundsAndViewsSupport)
{
    const nlohmann::json json = smallSweepHere().json;
    ASSERT_TRUE(json.is_object());
    checkClaims(json);
}

// What the readers under docs/ read: the format's number first, the plot's lines, and each
// point whole as its technique declared it: its label, line, role, scene, motion, what it
// needs of the GL, and whether it is an alternative.
// Along the orbit, the pixels just uncovered are judged on the same frames for every point
// drawn there: the temporal points' ghosting beside a plain pass's on the same pixels.
// Along each motion, the pixels just uncovered are judged on the same frames for every point
// drawn there: the temporal points' ghosting beside a plain pass's on the same pixels. The pan,
// a rigid shift, uncovers none and says so; the fast orbit uncovers some. Temporal anti-aliasing
// along the fast orbit is set beside its perfect rejection, on the same frames: the same with
// its history reset where uncovered.
void checkGhosting(const nlohmann::json& size, Points& points)
{
    for (const std::string motion : {"pan", "orbit", "fast orbit"}) {
        const std::string plainName = nameOf(size, {{"role", "plain-pass"}, {"motion", motion}});
        ASSERT_TRUE(points.count(plainName)) << motion;
        const nlohmann::json& plain = points[plainName];
        ASSERT_TRUE(plain.contains("ghosting")) << plain;
        if (motion == "pan") {
            EXPECT_TRUE(plain["ghosting"].is_null()) << plain;
        }
        if (motion == "fast orbit") {
            EXPECT_FALSE(plain["ghosting"].is_null()) << plain;
        }
        for (const auto& [name, point] : points) {
            if (point["motion"] != motion || !point["available"].get<bool>()) {
                continue;
            }
            ASSERT_TRUE(point.contains("ghosting")) << point;
            ASSERT_EQ(point["ghosting"].is_null(), plain["ghosting"].is_null()) << point;
            if (!plain["ghosting"].is_null()) {
                EXPECT_GE(point["ghosting"]["rmse"].get<double>(), 0.0) << point;
                EXPECT_EQ(point["ghosting"]["pixels"], plain["ghosting"]["pixels"]) << point;
            }
        }
    }
    const std::string reset = nameOf(size, {{"technique", "temporal"},
                                            {"motion", "fast orbit"},
                                            {"history_reset_where_uncovered", true}});
    ASSERT_TRUE(points.count(reset));
    const std::string chosen =
        nameOf(size, {{"technique", "temporal"}, {"motion", "fast orbit"}, {"alternative", true}});
    EXPECT_EQ(points[reset]["variant_of"], chosen) << points[reset];
}

// Each alternative is set beside jittered passes of as many samples a pixel, where the sweep
// drew them; along a motion, beside a plain pass along the same motion, on the same frames, and
// beside nothing drawn in the still views.
void checkPairings(const nlohmann::json& size, Points& points)
{
    std::set<std::pair<std::string, std::string>> compared;
    for (const nlohmann::json& pair : size["cost_comparisons"]) {
        compared.insert({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
    for (const auto& [name, point] : points) {
        const bool moving = !point["motion"].is_null();
        const std::string passes =
            moving ? nameOf(size, {{"role", "plain-pass"}, {"motion", point["motion"]}})
                   : nameOf(size, {{"role", "framebuffer-passes"},
                                   {"pattern", "hammersley"},
                                   {"passes", point["samples_per_pixel"]}});
        if (moving) {
            const std::string still = nameOf(
                size, {{"role", "framebuffer-passes"}, {"pattern", "hammersley"}, {"passes", 1}});
            EXPECT_FALSE(compared.count({name, still}) || compared.count({still, name}))
                << name << " is set beside still views";
        }
        if (!point["alternative"].get<bool>() || !point["available"].get<bool>() ||
            !points.count(passes)) {
            continue;
        }
        EXPECT_TRUE(compared.count({name, passes}) || compared.count({passes, name}))
            << name << " is not set beside " << passes;
    }
}

// FLIP beside every measured point's RMSE, over the same views, and ranked on the RMSE's pairs
// alone.
void checkFlip(const nlohmann::json& json, Points& points)
{
    const nlohmann::json& size = json["sizes"][0];
    EXPECT_NEAR(json["flip_viewing"]["pixels_per_degree"].get<double>(), 67.0, 0.05);
    for (const auto& [name, point] : points) {
        if (!point["available"].get<bool>()) {
            continue;
        }
        const nlohmann::json& flip = point["flip"];
        EXPECT_EQ(flip["per_view"].size(), point["error"]["views"].get<size_t>()) << name;
        for (const nlohmann::json& view : flip["per_view"]) {
            EXPECT_TRUE(view.get<double>() > 0.0 && view.get<double>() <= 1.0) << name << flip;
        }
    }
    EXPECT_GT(
        points[nameOf(size, {{"role", "plain-pass"}, {"motion", nullptr}})]["flip"]["mean"]
            .get<double>(),
        2.0 * points[nameOf(size, {{"role", "framebuffer-frame"}})]["flip"]["mean"].get<double>());
    std::set<std::set<std::string>> errorPairs;
    for (const nlohmann::json& pair : json["sizes"][0]["error_comparisons"]) {
        errorPairs.insert({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
    EXPECT_FALSE(json["sizes"][0]["flip_rankings"].empty());
    for (const char* kind : {"flip_rankings", "alike_flips"}) {
        for (const nlohmann::json& ranking : json["sizes"][0][kind]) {
            EXPECT_TRUE(errorPairs.count({ranking["better"], ranking["worse"]})) << ranking;
            const double bound = errorBound(points, ranking, "flip", "mean");
            if (std::string(kind) == "flip_rankings") {
                EXPECT_GT(-ranking["ci_high"].get<double>(), bound) << ranking;
            } else {
                EXPECT_GT(ranking["ci_low"].get<double>(), -bound) << ranking;
                EXPECT_LT(ranking["ci_high"].get<double>(), bound) << ranking;
            }
        }
    }
}

// Limited to two of the benchmark's scenes, the sweep measures their still points beside the
// program's, each scene against its own truth, and pairs points only within a scene; the
// program's points are those of the sweep without scenes, figure for figure.
TEST(BenchProgramTest, SweepOnTwoScenesJudgesEachAgainstItsOwnTruthAndPairsWithinIt)
{
    const auto [plain, plainErr] = smallSweepHere();
    ASSERT_TRUE(plain.is_object());
    usePrivateDisplay();
    const fs::path images = freshFolder("-images");
    std::string err;
    const nlohmann::json json =
        smallSweep({"--scenes", "wires,fence", "--images", images.string()}, err);
    ASSERT_TRUE(json.is_object());
    const nlohmann::json& size = json["sizes"][0];

    std::map<std::string, std::string> sceneOf;
    std::map<std::string, nlohmann::json> points;
    std::vector<nlohmann::json> program;
    for (const nlohmann::json& point : size["points"]) {
        const std::string name = point["name"], scene = point["scene"];
        EXPECT_TRUE(sceneOf.emplace(name, scene).second) << name << " is not unique";
        points[name] = point;
        if (scene == "program") {
            program.push_back(point);
            continue;
        }
        EXPECT_TRUE(scene == "wires" || scene == "fence") << point;
        EXPECT_EQ(name.substr(name.size() - scene.size() - 1), "@" + scene) << point;
        EXPECT_TRUE(point["motion"].is_null()) << point;
        // A point this GL cannot draw (the accumulation buffer's, on a GL without one) is listed
        // with no figures and no picture.
        if (!point.value("error", nlohmann::json()).is_null()) {
            EXPECT_TRUE(fs::exists(images / ("40x30-" + name + ".png"))) << name;
        }
    }
    // The program's points as without scenes, in the same order, with the same errors.
    ASSERT_EQ(program.size(), plain["sizes"][0]["points"].size());
    for (size_t i = 0; i < program.size(); ++i) {
        const nlohmann::json& alone = plain["sizes"][0]["points"][i];
        EXPECT_EQ(program[i]["name"], alone["name"]);
        for (const char* figure : {"error", "flip"}) {
            EXPECT_EQ(program[i].value(figure, nlohmann::json()),
                      alone.value(figure, nlohmann::json()))
                << figure << " of " << alone["name"];
        }
    }
    EXPECT_EQ(size["truth_error"], plain["sizes"][0]["truth_error"]);

    // A truth of each scene's own: its pictures, and its own error, which the scene's rankings
    // clear.
    std::map<std::string, double> truthError;
    for (const nlohmann::json& truth : size["scene_truths"]) {
        truthError[truth["scene"]] = truth["truth_error"].get<double>();
    }
    const std::string programTruth = readFile((images / "40x30-ground-truth.png").string());
    for (const std::string scene : {"wires", "fence"}) {
        ASSERT_TRUE(truthError.count(scene)) << scene;
        EXPECT_GT(truthError[scene], 0.0) << scene;
        const fs::path truth = images / ("40x30-ground-truth@" + scene + ".png");
        ASSERT_TRUE(fs::exists(truth)) << truth;
        EXPECT_NE(readFile(truth.string()), programTruth) << scene;
        // Against the scene's own truth, 3 x 3 supersampling is nearer it than a plain pass.
        const nlohmann::json& plainPass = points["plain-pass@" + scene];
        const nlohmann::json& supersampled = points["supersampling-3x3@" + scene];
        ASSERT_TRUE(plainPass.is_object() && supersampled.is_object()) << scene;
        EXPECT_LT(supersampled["error"]["rmse_mean"].get<double>(),
                  plainPass["error"]["rmse_mean"].get<double>())
            << scene;
        for (const char* passes :
             {"accumulation-program-8-passes@", "framebuffer-linear-program-8-passes@"}) {
            EXPECT_TRUE(points.count(passes + scene)) << passes << scene;
        }
    }
    // Alpha to coverage only on the fence, set against the fence's own multisampling.
    for (const auto& [name, point] : points) {
        if (name.find("alpha-to-coverage") != std::string::npos) {
            EXPECT_EQ(point["scene"], "fence") << name;
            EXPECT_EQ(sceneOf[point["variant_of"].get<std::string>()], "fence") << name;
        }
    }

    // No pair the sweep makes or ranks crosses scenes.
    for (const char* key : {"cost_comparisons", "error_comparisons"}) {
        for (const nlohmann::json& pair : size[key]) {
            EXPECT_EQ(sceneOf.at(pair[0]), sceneOf.at(pair[1])) << key << " " << pair;
        }
    }
    std::set<std::string> rankedScenes;
    for (const auto& [key, lesser, greater] : {std::tuple{"rankings", "cheaper", "dearer"},
                                               std::tuple{"alike_costs", "cheaper", "dearer"},
                                               std::tuple{"error_rankings", "better", "worse"},
                                               std::tuple{"alike_errors", "better", "worse"},
                                               std::tuple{"flip_rankings", "better", "worse"},
                                               std::tuple{"alike_flips", "better", "worse"}}) {
        for (const nlohmann::json& k : size[key]) {
            EXPECT_EQ(sceneOf.at(k[lesser]), sceneOf.at(k[greater])) << key << " " << k;
            rankedScenes.insert(sceneOf.at(k[lesser]));
            if (std::string(key) == "error_rankings" && sceneOf.at(k[lesser]) != "program") {
                EXPECT_GT(-k["ci_high"].get<double>(), truthError[sceneOf.at(k[lesser])]) << k;
            }
        }
    }
    EXPECT_TRUE(rankedScenes.count("wires") && rankedScenes.count("fence"))
        << "no ranking on the scenes";
    for (const nlohmann::json& c : size["against_frame"]["alternatives"]) {
        EXPECT_EQ(sceneOf.at(c["point"]), "program") << c;
    }
}

TEST(BenchProgramTest, SweepJsonIsResultsFormatThree)
{
    const Finished run =
        runBench({"--sweep", "--passes", "1,2,4,8", "--size", "40x30", "--frames", "5", "--json"});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(run.out, nullptr, false);
    ASSERT_FALSE(ordered.is_discarded()) << run.out;
    EXPECT_EQ(ordered.begin().key(), "format");
    EXPECT_EQ(ordered["format"], 3);
    const nlohmann::json json = nlohmann::json::parse(run.out);

    std::set<std::string> ids;
    for (const nlohmann::json& series : json["series"]) {
        EXPECT_TRUE(ids.insert(series["id"].get<std::string>()).second) << series;
        for (const char* text : {"title", "style", "colour"}) {
            EXPECT_TRUE(series[text].is_string()) << series;
        }
        EXPECT_TRUE(series["label_offset"].is_null() || series["label_offset"].is_number())
            << series;
        EXPECT_TRUE(series["shimmer_title"].is_null() || series["shimmer_title"].is_string())
            << series;
    }
    std::set<std::string> plotted, labels, roles;
    std::map<std::string, nlohmann::json> points;
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        points[point["name"]] = point;
        EXPECT_TRUE(labels.insert(point["label"].get<std::string>()).second) << point;
        EXPECT_EQ(point["label"].get<std::string>().find('`'), std::string::npos) << point;
        EXPECT_TRUE(point["alternative"].is_boolean()) << point;
        if (!point["series"].is_null()) {
            EXPECT_TRUE(ids.count(point["series"].get<std::string>())) << point;
            plotted.insert(point["series"].get<std::string>());
        }
        // Only a point drawn frame by frame along a motion reports from a frame of it.
        EXPECT_EQ(!point["motion"].is_null(), !point["report_from"].is_null()) << point;
        // Every declared field is there, null where the point has none.
        for (const char* field : {"frames", "blend_weight", "variant_of"}) {
            EXPECT_TRUE(point.contains(field)) << field << " missing from " << point;
        }
        EXPECT_EQ(point["scene"], "program") << point;
        EXPECT_TRUE(point["needs"].is_array()) << point;
        EXPECT_TRUE(point["makes_objects"].is_boolean() && point["many_views"].is_boolean())
            << point;
        roles.insert(point["role"].get<std::string>());
        EXPECT_TRUE(point["motion"].is_null() || point["motion"] == "pan" ||
                    point["motion"] == "orbit" || point["motion"] == "fast orbit")
            << point;
    }
    // Each point says what the comparisons take it for, so a reader never parses a name.
    EXPECT_EQ(roles, (std::set<std::string>{"other", "plain-pass", "floor", "accumulation-frame",
                                            "framebuffer-frame", "accumulated-passes",
                                            "framebuffer-passes", "stored-passes"}));
    const nlohmann::json& size = json["sizes"][0];
    for (const std::string& id : ids) {
        EXPECT_TRUE(plotted.count(id)) << "no point on the plot line " << id;
    }
    checkGhosting(size, points);
    checkPairings(size, points);
    checkFlip(json, points);
}

// A label as the report writes it: plain text, markdown's own characters escaped.
std::string asMarkdown(const std::string& label)
{
    std::string out;
    for (const char c : label) {
        if (std::string("\\`*_[]#|~").find(c) != std::string::npos) {
            out += '\\';
        }
        out += c == '&'   ? std::string("&amp;")
               : c == '<' ? std::string("&lt;")
               : c == '>' ? std::string("&gt;")
                          : std::string(1, c);
    }
    return out;
}

// Whatever the technique, what it planned reaches every reader: each of its points is in the
// JSON, measured or saying why not; a line of the plot it is on is drawn; and the report's
// tables name one of its measured points. No technique is named here, so one added to the
// table in bench/techniques/registry.cpp is held to the same.
TEST(BenchProgramTest, EveryTechniqueWithPointsIsInTheJsonThePlotAndTheReportsTables)
{
    const nlohmann::json json = smallSweepHere().json;
    ASSERT_TRUE(json.is_object());
    const fs::path folder = freshFolder("-every-technique");
    const std::string results = (folder / "sweep.json").string();
    std::ofstream(results) << json.dump();
    const Finished report = runToEnd({sourceDir() + "/docs/write-benchmark", results}, 120s);
    ASSERT_EQ(report.status, std::optional<int>(0)) << report.err;
    std::string tables;
    std::istringstream lines(report.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("|", 0) == 0) {
            tables += line + "\n";
        }
    }
    const Finished plot =
        runToEnd({"env", "PYTHONDONTWRITEBYTECODE=1", "PYTHONPATH=" + sourceDir() + "/docs",
                  "python3", "-m", "benchmark.plot", results, folder.string()},
                 120s);
    ASSERT_EQ(plot.status, std::optional<int>(0)) << plot.err;
    // The error against time, sweep.png: the commands before the shimmer's plot, which takes
    // the same titles for some lines.
    std::string commands = readFile((folder / "plot.gp").string());
    commands = commands.substr(0, commands.find("/shimmer.png'"));
    // Each line's title as the plot gives it, which names only the paths this GL has.
    const Finished titled = runToEnd(
        {"env", "PYTHONDONTWRITEBYTECODE=1", "PYTHONPATH=" + sourceDir() + "/docs", "python3", "-c",
         "import json, sys\n"
         "from benchmark.plot import titled\n"
         "data = json.load(open(sys.argv[1]))\n"
         "print(json.dumps({line['id']: line['title'] for line in titled(data, data['series'])}))",
         results},
        120s);
    ASSERT_EQ(titled.status, std::optional<int>(0)) << titled.err;
    auto titles = nlohmann::json::parse(titled.out).get<std::map<std::string, std::string>>();

    std::map<std::string, std::vector<nlohmann::json>> byTechnique;
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        byTechnique[point["technique"].get<std::string>()].push_back(point);
    }
    EXPECT_GT(byTechnique.size(), 1u);
    for (const auto& [technique, points] : byTechnique) {
        bool measured = false, tabled = false;
        for (const nlohmann::json& point : points) {
            if (!point["available"].get<bool>()) {
                EXPECT_FALSE(point.value("unavailable", "").empty()) << point;
                continue;
            }
            measured = true;
            tabled = tabled || tables.find(asMarkdown(point["label"])) != std::string::npos;
            // Every line its measured points are on is drawn.
            if (!point["series"].is_null()) {
                const std::string& line = point["series"].get<std::string>();
                EXPECT_NE(commands.find("title \"" + titles[line] + "\""), std::string::npos)
                    << technique << ": " << point["name"] << " is on the line " << line
                    << ", which the plot does not draw";
            }
        }
        EXPECT_TRUE(tabled || !measured)
            << technique << ": no table of the report names a point of it";
    }
}

TEST(BenchProgramTest, SweepWithoutAnAccumulationBufferListsWhatNeedsItAndMeasuresTheRest)
{
    // Where the GL offers no accumulation buffer to a window of 8 bits a channel (Mesa 25). A
    // 15-bit display has none either, but the benchmark refuses its 5-5-5 colour.
    if (offersAccumulationBuffer(usePrivateDisplay())) {
        GTEST_SKIP() << "this GL offers an accumulation buffer";
    }
    const nlohmann::json json = smallSweepHere().json;
    ASSERT_TRUE(json.is_object());
    EXPECT_TRUE(json["accumulation_averages"].is_null());
    // What needs the accumulation buffer says so, and why it was not measured; the rest of
    // the program's frames and passes were.
    std::vector<std::string> needing, inTheTable;
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        if (needs(point, "accumulation-buffer")) {
            needing.push_back(point["name"]);
            // The table's run below plans these too: one pass, and the program's own eight.
            if (point["passes"] == 1 || point["pattern"] == "program") {
                inTheTable.push_back(point["name"]);
            }
            EXPECT_FALSE(point["available"].get<bool>()) << point;
            EXPECT_NE(point.value("unavailable", "").find("accumulation buffer"), std::string::npos)
                << point;
        } else if (point["role"] != "other") {
            EXPECT_TRUE(point["available"].get<bool>()) << point;
        }
    }
    for (const char* role : {"accumulation-frame", "accumulated-passes"}) {
        const auto ofRole = [&](const std::string& name) {
            return nameOf(json["sizes"][0], {{"name", name}, {"role", role}}) == name;
        };
        EXPECT_TRUE(std::any_of(needing.begin(), needing.end(), ofRole))
            << "no point of role " << role << " needs the accumulation buffer";
    }
    EXPECT_FALSE(json["precision"][0]["available"].get<bool>());
    EXPECT_TRUE(json["precision"][1]["available"].get<bool>());

    // The table says so too, one line for each, with the reason.
    const Finished table = runToEnd(
        {JITTERSCENE_BENCH, "--sweep", "--passes", "1", "--size", "40x30", "--frames", "5"},
        kSmallRunDeadline);
    ASSERT_EQ(table.status, std::optional<int>(0)) << table.err;
    // Each on a line of its own that says it is not available here.
    EXPECT_FALSE(inTheTable.empty());
    for (const std::string& planned : inTheTable) {
        const std::string name = "(" + planned + "): needs glAccum";
        const size_t at = table.out.find(name);
        ASSERT_NE(at, std::string::npos) << name << " not in\n" << table.out;
        const size_t lineStart = table.out.rfind('\n', at) + 1;
        EXPECT_EQ(table.out.compare(lineStart, 20, "not available here: "), 0)
            << name << " not on a line of its own in\n"
            << table.out;
    }
    EXPECT_NE(table.out.find("one plain pass "), std::string::npos) << table.out;
}

TEST(BenchProgramTest, BadArgumentsGiveOneLineUsageAndStatusTwo)
{
    const struct {
        std::vector<std::string> args;
        const char* named;
        bool needsGl;  // refused once GL has said how large a viewport may be
    } cases[] = {
        {{"--frobnicate"}, "--frobnicate", false},
        {{"--frames", "0"}, "--frames: 0", false},
        {{"--size", "0x1"}, "--size: 0x1", false},
        {{"--size", "0x0"}, "--size: 0x0", false},
        {{"--sweep", "--passes", "0"}, "--passes: 0", false},
        {{"--sweep", "--passes", "-2"}, "--passes: -2", false},
        {{"--sweep", "--passes", "two"}, "--passes: two", false},
        {{"--sweep", "--passes", "129"}, "--passes: 129", false},
        {{"--sweep", "--passes", "3"}, "--passes: 3 is not a power of two", false},
        {{"--sweep", "--passes", "1,,2"}, "--passes: 1,,2", false},
        {{"--images", ""}, "--images", false},
        {{"-display"}, "-display", false},
        {{"--part", "everything"}, "--part: everything", false},
        {{"--part", "rounds", "--sweep"}, "--part: rounds is one part of the cost report", false},
        {{"--sweep", "--scenes", "wires,forest"}, "--scenes: forest", false},
        {{"--size", "99999x99999"}, "--size: 99999x99999", true},
    };
    for (const auto& [args, named, needsGl] : cases) {
        // Without a display, the command line is all there is to answer.
        if (needsGl) {
            usePrivateDisplay();
        } else {
            unsetenv("DISPLAY");
        }
        std::vector<std::string> words{JITTERSCENE_BENCH};
        words.insert(words.end(), args.begin(), args.end());
        const Finished run = runToEnd(words, kSmallRunDeadline);
        EXPECT_EQ(run.status, std::optional<int>(2)) << named;
        const std::string firstLine = run.err.substr(0, run.err.find('\n'));
        EXPECT_EQ(firstLine.rfind("jitterscene-bench: ", 0), 0u) << run.err;
        EXPECT_NE(firstLine.find(named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\nUsage: jitterscene-bench"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(BenchProgramTest, HelpNeedsNoDisplay)
{
    unsetenv("DISPLAY");
    const Finished run = runToEnd({JITTERSCENE_BENCH, "--help"}, std::chrono::seconds(10));
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
    EXPECT_EQ(run.out.rfind("Usage: jitterscene-bench", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--images DIR"), std::string::npos) << run.out;
    // What the sweep's second error is, and where it is from.
    EXPECT_NE(run.out.find("\"FLIP: A Difference Evaluator for Alternating Images\""),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
}

}  // namespace
