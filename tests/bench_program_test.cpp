// jitterscene-bench as a process: its JSON, its sweep with and without an accumulation buffer,
// its usage errors and its help.
#include <gtest/gtest.h>
#include <stdlib.h>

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
#include <string>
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

namespace {

namespace fs = std::filesystem;

// A small run takes 10 to 25 s here; a loaded 2-core machine, or zink under load, takes
// several times that (past 300 s for zink on two cores whose neighbours are all busy).
constexpr auto kSmallRunDeadline = std::chrono::seconds(900);

// A motion as the JSON names it ("fast orbit") as the points' names end ("fast-orbit").
std::string nameOfMotion(std::string motion)
{
    std::replace(motion.begin(), motion.end(), ' ', '-');
    return motion;
}

// Runs the benchmark in the test's display and collects what it prints.
Finished runBench(const std::vector<std::string>& args)
{
    usePrivateDisplay();
    std::vector<std::string> words{JITTERSCENE_BENCH};
    words.insert(words.end(), args.begin(), args.end());
    return runToEnd(words, kSmallRunDeadline);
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

TEST(BenchProgramTest, SmokeRunPrintsJsonWithFinitePositiveNumbers)
{
    const Finished run = runBench({"--size", "64x48", "--frames", "3", "--json"});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << "not JSON:\n" << run.out;
    // An idle host's load may well be 0.
    EXPECT_EQ(json["load"]["before"].size(), 3u) << run.out;
    json.erase("load");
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
    Finished run = runToEnd(words, kSmallRunDeadline);
    // Zink over lavapipe crashed once inside the driver here on a loaded machine, though this
    // step runs clean under AddressSanitizer on zink: the driver's fault, so measured once more.
    if (programsRunOnZink() && run.status == std::optional<int>(1) &&
        lastLine(run.err).rfind("jitterscene-bench: crashed (SIGSEGV) at codes 0-255", 0) == 0) {
        std::fprintf(stderr, "zink crashed in the precision experiment; measuring again:\n%s",
                     run.err.c_str());
        run = runToEnd(words, kSmallRunDeadline);
    }
    err = run.err;
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
    nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << "not JSON:\n" << run.out << run.err;
    return json;
}

// The points that average in the accumulation buffer.
bool needsAccumulation(const std::string& name)
{
    return name.rfind("accumulation-", 0) == 0 || name == "program-frame-accumulation";
}

// Names of the points at the first size, the available and the rest.
std::pair<std::set<std::string>, std::set<std::string>> pointNames(const nlohmann::json& json)
{
    std::set<std::string> available, missing;
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        (point["available"].get<bool>() ? available : missing).insert(point["name"]);
    }
    return {available, missing};
}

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

// What a size may claim: the floor and each frame against it, and rankings only where the
// rounds (or views) support them, each of a pair in its family, each figure recomputable
// from the per-round times and per-view errors.
void checkClaims(const nlohmann::json& json)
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
    // The rankings below are recomputed from the figure it names; a CPU rasterizer's timer
    // queries time the same work as the wall clock, and the reason says so.
    const std::string rankedBy = json["ranked_by"].get<std::string>();
    const bool onCpu = drawsOnCpu(rasterizerOf(json["renderer"].get<std::string>()));
    EXPECT_EQ(
        json["ranked_by_reason"].get<std::string>().find("draws on the CPU") != std::string::npos,
        onCpu)
        << json["ranked_by_reason"] << " on " << json["renderer"];
    EXPECT_GT(json["cores"].get<int>(), 0);
    EXPECT_TRUE(json["cpu_model"].is_string());
    for (const char* when : {"before", "after"}) {
        EXPECT_EQ(json["load"][when].size(), 3u) << json["load"];
    }
    for (const auto& [name, error] : json["coverage_error"].items()) {
        EXPECT_GT(json["near_axis_coverage_error"][name].get<double>(), 0.0) << name;
    }
    EXPECT_EQ(json["near_axis_coverage_error"].size(), json["coverage_error"].size());
    const nlohmann::json& size = json["sizes"][0];
    std::map<std::string, nlohmann::json> points;
    for (const nlohmann::json& point : size["points"]) {
        if (!point["available"].get<bool>()) {
            continue;
        }
        points[point["name"]] = point;
        const nlohmann::json& time = point["time_ms"];
        ASSERT_EQ(time["rounds_ms"].size(), json["rounds"].get<size_t>()) << point;
        EXPECT_EQ(time["min"],
                  *std::min_element(time["rounds_ms"].begin(), time["rounds_ms"].end()));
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
    ASSERT_TRUE(points.count("floor")) << size;
    EXPECT_EQ(size["floor"], points["floor"]["time_ms"]);
    for (const char* path : {"accumulation", "framebuffer"}) {
        const std::string frame = std::string("program-frame-") + path;
        const nlohmann::json& ratio = size["frame_over_floor"][path];
        ASSERT_EQ(ratio.is_null(), !points.count(frame)) << path;
        if (!ratio.is_null()) {
            EXPECT_DOUBLE_EQ(ratio["median"].get<double>(),
                             medianRatio(points[frame], points["floor"]));
            EXPECT_LE(ratio["q1"].get<double>(), ratio["median"].get<double>());
            EXPECT_LE(ratio["median"].get<double>(), ratio["q3"].get<double>());
        }
    }
    auto family = [](const nlohmann::json& pairs) {
        std::set<std::pair<std::string, std::string>> both;
        for (const nlohmann::json& pair : pairs) {
            const std::string a = pair.at(0).get<std::string>();
            const std::string b = pair.at(1).get<std::string>();
            both.insert({a, b});
            both.insert({b, a});
        }
        return both;
    };
    const auto cost = family(size["cost_comparisons"]);
    for (const auto& [a, b] : cost) {
        EXPECT_TRUE(points.count(a) && points.count(b)) << a << " against " << b;
    }
    for (const auto& [name, point] : points) {
        if (name != "program-frame-framebuffer") {
            EXPECT_TRUE(cost.count({name, "program-frame-framebuffer"})) << name;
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
        // A difference that matters: the dearer at least the least difference dearer.
        EXPECT_GE(1.0 / k["ratio"].get<double>(), 1.0 + kLeastCostDifference) << k;
    }
    for (const nlohmann::json& k : size["alike_costs"]) {
        EXPECT_TRUE(cost.count({k["cheaper"].get<std::string>(), k["dearer"].get<std::string>()}))
            << k;
        EXPECT_LT(1.0 / k["ratio"].get<double>(), 1.0 + kLeastCostDifference) << k;
    }
    EXPECT_GT(size["truth_error"].get<double>(), 0.0) << "the truth has no error of its own";
    for (const nlohmann::json& k : size["alike_errors"]) {
        const double by = -k["difference"].get<double>();
        EXPECT_TRUE(by <= size["truth_error"].get<double>() ||
                    by < kLeastErrorDifference *
                             points[k["worse"]]["error"]["rmse_mean"].get<double>())
            << k;
    }
    const auto errors = family(size["error_comparisons"]);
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
        // By more than the truth's own error, and by at least the least difference.
        EXPECT_GT(-k["difference"].get<double>(), size["truth_error"].get<double>()) << k;
        EXPECT_GE(-k["difference"].get<double>(),
                  kLeastErrorDifference * points[k["worse"]]["error"]["rmse_mean"].get<double>())
            << k;
    }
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
    return point["technique"] == "program-frame" || point["technique"] == "floor";
}

TEST(BenchProgramTest, SweepListsEveryPointOnceAndSaysEachAsSoonAsItIsMeasured)
{
    const auto [json, err] = smallSweepHere();
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["ground_truth"]["averaging"], "linear light");
    EXPECT_EQ(json["ground_truth"]["samples_per_pixel"], 1024);
    EXPECT_GT(json["ground_truth"]["coverage_error"].get<double>(), 0.0);
    EXPECT_LT(json["ground_truth"]["coverage_error"].get<double>(),
              json["coverage_error"]["hammersley-16"].get<double>());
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
    // A plain pass, the program's frame on both paths, both spaces for multisampling and
    // blending, and float and accumulation passes at every count: the program's eight too,
    // though 8 is not among the passes.
    // Where the window has no accumulation buffer, the points that need one are missing (a
    // case below looks at them); everything else is there.
    const bool accumulation = !json["accumulation_averages"].is_null();
    const auto [available, missing] = pointNames(json);
    for (const std::string& name : missing) {
        EXPECT_TRUE(!accumulation && needsAccumulation(name)) << name << " was not measured";
    }
    for (const char* name :
         {"plain-pass", "program-frame-accumulation", "program-frame-framebuffer",
          "accumulation-hammersley-1-pass", "accumulation-hammersley-2-passes",
          "framebuffer-linear-hammersley-1-pass", "framebuffer-linear-hammersley-2-passes",
          "accumulation-program-8-passes", "framebuffer-linear-program-8-passes",
          "framebuffer-stored-program-8-passes", "multisampling-4x-linear",
          "multisampling-4x-stored",
          // What a user would choose instead: ordered-grid supersampling beside 4, 9 and 16
          // jittered passes, the post-process filter alone and after multisampling, and the
          // searched patterns at every count and at 9.
          "supersampling-2x2", "supersampling-3x3", "supersampling-4x4", "post-filter-linear",
          "post-filter-stored", "multisampling-4x-post-filter-linear",
          "multisampling-4x-post-filter-stored", "accumulation-searched-1-pass",
          "framebuffer-linear-searched-2-passes", "framebuffer-linear-searched-9-passes"}) {
        EXPECT_EQ(available.count(name) + missing.count(name), 1u) << name << " missing from\n"
                                                                   << json.dump(1);
    }
    EXPECT_NE(err.find("view 1 of 16"), std::string::npos) << err;
    EXPECT_NE(err.find("round 5 of 5"), std::string::npos) << err;
}

TEST(BenchProgramTest, SweepTimesEveryPointOverItsRoundsAndSetsApartWhatItsFirstUseMakes)
{
    const nlohmann::json json = smallSweepHere().json;
    ASSERT_TRUE(json.is_object());
    // The techniques that make buffers or shaders of their own, or prepare each frame untimed;
    // the others draw into what the window and the first frame already have.
    const std::set<std::string> makeSomething = {"program-frame",
                                                 "progressive",
                                                 "temporal",
                                                 "supersampling",
                                                 "multisampling",
                                                 "post-filter",
                                                 "multisampling+post-filter"};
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
        if (makeSomething.count(point["technique"].get<std::string>())) {
            EXPECT_GT(setup, 0.0) << point["name"] << " made its objects in no time";
        } else {
            EXPECT_EQ(setup, 0.0) << point["name"] << " has nothing of its own to make";
        }
        EXPECT_GT(point["first_use_ms"]["first_frame"].get<double>(), 0.0) << point["name"];
    }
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
    const auto shimmerOf = [&json](const std::string& name) {
        for (const nlohmann::json& point : json["sizes"][0]["points"]) {
            if (point["name"] == name) {
                return point["shimmer"]["rmse"].get<double>();
            }
        }
        return -1.0;
    };
    EXPECT_GT(shimmerOf("plain-pass"), 1.5 * shimmerOf("supersampling-4x4"));
}

TEST(BenchProgramTest, SweepJudgesTheSampleSetsAndThePrecisionOfEachAveraging)
{
    const nlohmann::json json = smallSweepHere().json;
    ASSERT_TRUE(json.is_object());
    for (const char* pattern : {"program", "hammersley-8", "searched-8"}) {
        EXPECT_GT(json["coverage_error"][pattern].get<double>(), 0.0) << pattern;
    }
    EXPECT_LT(json["coverage_error"]["searched-8"].get<double>(),
              json["coverage_error"]["hammersley-8"].get<double>());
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
// point's label, line, whether it is an alternative and whether it moves.
TEST(BenchProgramTest, SweepJsonIsResultsFormatTwo)
{
    usePrivateDisplay();
    const Finished run = runToEnd({JITTERSCENE_BENCH, "--sweep", "--passes", "1,2,4,8", "--size",
                                   "40x30", "--frames", "5", "--json"},
                                  kSmallRunDeadline);
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(run.out, nullptr, false);
    ASSERT_FALSE(ordered.is_discarded()) << run.out;
    EXPECT_EQ(ordered.begin().key(), "format");
    EXPECT_EQ(ordered["format"], 2);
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
    std::set<std::string> plotted, labels, paths;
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
        EXPECT_EQ(!point["motion"].is_null(), point.contains("report_from")) << point;
        EXPECT_TRUE(point["motion"].is_null() || point["motion"] == "pan" ||
                    point["motion"] == "orbit" || point["motion"] == "fast orbit")
            << point;
        if (point["technique"] == "program-frame") {
            paths.insert(point.value("averaging", "none"));
        }
    }
    // Each of the program's frames says its path, so a reader never parses a name.
    EXPECT_EQ(paths, (std::set<std::string>{"accumulation", "framebuffer"}));
    for (const std::string& id : ids) {
        EXPECT_TRUE(plotted.count(id)) << "no point on the plot line " << id;
    }
    // Along each motion, the pixels just uncovered are judged on the same frames for every
    // point drawn there: the temporal points' ghosting beside a plain pass's on the same
    // pixels. The pan, a rigid shift, uncovers none and says so; the fast orbit uncovers some.
    for (const std::string motion : {"pan", "orbit", "fast orbit"}) {
        const std::string plainName = "plain-pass-" + nameOfMotion(motion);
        ASSERT_TRUE(points.count(plainName)) << plainName;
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
    // Temporal anti-aliasing along the fast orbit beside its perfect rejection, on the same
    // frames: the same with its history reset where uncovered.
    ASSERT_TRUE(points.count("temporal-halton-16-reset-where-uncovered-fast-orbit"));
    const nlohmann::json& reset = points["temporal-halton-16-reset-where-uncovered-fast-orbit"];
    EXPECT_EQ(reset.value("history_reset_where_uncovered", false), true) << reset;
    EXPECT_EQ(reset.value("variant_of", ""), "temporal-halton-16-fast-orbit") << reset;
    // Each alternative is set beside jittered passes of as many samples a pixel, where the
    // sweep drew them; along a motion, beside a plain pass along the same motion, on the same
    // frames, and beside nothing drawn in the still views.
    std::set<std::pair<std::string, std::string>> compared;
    for (const nlohmann::json& pair : json["sizes"][0]["cost_comparisons"]) {
        compared.insert({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
    for (const auto& [name, point] : points) {
        const bool moving = !point["motion"].is_null();
        const std::string passes =
            moving ? "plain-pass-" + nameOfMotion(point["motion"].get<std::string>())
                   : "framebuffer-linear-hammersley-" +
                         std::to_string(point["samples_per_pixel"].get<int>()) +
                         (point["samples_per_pixel"] == 1 ? "-pass" : "-passes");
        if (moving) {
            EXPECT_FALSE(compared.count({name, "framebuffer-linear-hammersley-1-pass"}) ||
                         compared.count({"framebuffer-linear-hammersley-1-pass", name}))
                << name << " is set beside still views";
        }
        if (!point["alternative"].get<bool>() || !point["available"].get<bool>() ||
            !points.count(passes)) {
            continue;
        }
        EXPECT_TRUE(compared.count({name, passes}) || compared.count({passes, name}))
            << name << " is not set beside " << passes;
    }
    // FLIP beside every measured point's RMSE, over the same views, and ranked on the RMSE's
    // pairs alone.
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
    EXPECT_GT(points["plain-pass"]["flip"]["mean"].get<double>(),
              2.0 * points["program-frame-framebuffer"]["flip"]["mean"].get<double>());
    std::set<std::set<std::string>> errorPairs;
    for (const nlohmann::json& pair : json["sizes"][0]["error_comparisons"]) {
        errorPairs.insert({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
    EXPECT_FALSE(json["sizes"][0]["flip_rankings"].empty());
    for (const char* kind : {"flip_rankings", "alike_flips"}) {
        for (const nlohmann::json& ranking : json["sizes"][0][kind]) {
            EXPECT_TRUE(errorPairs.count({ranking["better"], ranking["worse"]})) << ranking;
            EXPECT_LT(ranking["difference"].get<double>(), 0.0) << ranking;
        }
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
    const auto [available, missing] = pointNames(json);
    for (const char* name : {"program-frame-accumulation", "accumulation-hammersley-1-pass",
                             "accumulation-hammersley-2-passes", "accumulation-program-8-passes"}) {
        EXPECT_EQ(missing.count(name), 1u) << name << " should be missing in\n" << json.dump(1);
    }
    for (const char* name :
         {"plain-pass", "program-frame-framebuffer", "framebuffer-linear-hammersley-2-passes",
          "framebuffer-stored-program-8-passes", "multisampling-4x-stored"}) {
        EXPECT_EQ(available.count(name), 1u) << name << " should be measured in\n" << json.dump(1);
    }
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        if (!point["available"].get<bool>() && point["technique"] != "multisampling") {
            EXPECT_NE(point["unavailable"].get<std::string>().find("accumulation buffer"),
                      std::string::npos)
                << point;
        }
    }
    EXPECT_FALSE(json["precision"][0]["available"].get<bool>());
    EXPECT_TRUE(json["precision"][1]["available"].get<bool>());

    // The table says so too, one line for each, with the reason.
    const Finished table = runToEnd(
        {JITTERSCENE_BENCH, "--sweep", "--passes", "1", "--size", "40x30", "--frames", "5"},
        kSmallRunDeadline);
    ASSERT_EQ(table.status, std::optional<int>(0)) << table.err;
    // Each on a line of its own that says it is not available here.
    for (const char* name : {"(program-frame-accumulation): needs glAccum",
                             "(accumulation-hammersley-1-pass): needs glAccum",
                             "(accumulation-program-8-passes): needs glAccum"}) {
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
