// The cost report at each rasterizer thread count: each count measured by the benchmark re-run
// as a child, its figures in the table and the JSON, and a child that dies ending the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/harness/renderer.h"
#include "support/files.h"
#include "support/image.h"
#include "support/private_display.h"
#include "support/process.h"
#include "support/renderer.h"

namespace {

// A run measures several thread counts in children of its own: on zink, on two cores whose
// neighbours are all busy, past 200 s.
constexpr auto kGiveUpAfter = std::chrono::seconds(600);

// The program's own path goes in front of the options because the first word names what is
// started.
Finished runBench(const std::vector<std::string>& args)
{
    std::vector<std::string> words{JITTERSCENE_BENCH};
    words.insert(words.end(), args.begin(), args.end());
    return runToEnd(words, kGiveUpAfter);
}

// Whether LP_NUM_THREADS means anything to the GL the benchmark draws with here.
bool threadsCount(const std::string& renderer)
{
    return readsThreadCount(rasterizerOf(renderer));
}

// A timing (median within min-max) or a ratio (median within q1-q3) as the report writes it:
// positive and in order.
void expectTiming(const nlohmann::json& t, const std::string& what)
{
    // An ASSERT in a helper returns from the helper alone, so the calling test goes on to its
    // other figures.
    ASSERT_TRUE(t.is_object()) << what << ": " << t;
    // Whichever keys are present decide the pair. An object with none of them falls back to q1 and
    // q3, and the check below fails before a missing key is read.
    const char* low = t.contains("min") ? "min" : "q1";
    const char* high = t.contains("max") ? "max" : "q3";
    ASSERT_TRUE(t.contains(low) && t.contains(high) && t.contains("median")) << what << ": " << t;
    // Zero is tested on the low end alone; the two order checks carry it to the median and the
    // high end.
    EXPECT_GT(t[low].get<double>(), 0.0) << what << ": " << t;
    EXPECT_LE(t[low].get<double>(), t["median"].get<double>()) << what << ": " << t;
    EXPECT_LE(t["median"].get<double>(), t[high].get<double>()) << what << ": " << t;
}

TEST(BenchThreadCostsTest, EachCountIsMeasuredForEveryPathAndSizeWithItsFirstUse)
{
    const std::string display = usePrivateDisplay();
    const bool accumulation = offersAccumulationBuffer(display);
    const Finished run =
        runBench({"--size", "64x48", "--size", "40x40", "--frames", "3", "--json"});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << run.out;
    const nlohmann::json& threads = json["thread_counts"];
    const bool counted = threadsCount(json["renderer"].get<std::string>());
    EXPECT_EQ(threads["counted"], counted) << threads;
    EXPECT_EQ(threads["rounds"], 3) << threads;
    EXPECT_EQ(threads["first_use_rounds"], 3) << threads;
    const size_t processes = threads["processes"].get<size_t>();
    EXPECT_GT(processes, 1u) << "each count in one process alone";
    // 1, 4 and llvmpipe's own default; elsewhere the one count the environment gives.
    const std::vector<nlohmann::json> expected =
        counted ? std::vector<nlohmann::json>{"1", "4", nullptr}
                : std::vector<nlohmann::json>{json["lp_num_threads"]};
    ASSERT_EQ(threads["counts"].size(), expected.size()) << threads;
    for (size_t c = 0; c < expected.size(); ++c) {
        const nlohmann::json& count = threads["counts"][c];
        EXPECT_EQ(count["lp_num_threads"], expected[c]) << count;
        ASSERT_EQ(count["sizes"].size(), 2u) << count;
        for (size_t s = 0; s < 2; ++s) {
            const nlohmann::json& size = count["sizes"][s];
            EXPECT_EQ(size["width"], s == 0 ? 64 : 40) << size;
            const std::string at = "count " + std::to_string(c) + ", size " + std::to_string(s);
            expectTiming(size["floor_ms"], at + " floor");
            // Every process's rounds, each with its load.
            EXPECT_EQ(size["round_load"].size(), 3 * processes) << at;
            expectTiming(size["frame_over_floor"]["framebuffer"], at + " framebuffer");
            expectTiming(size["first_use"]["floor_first_frame_ms"], at + " floor's first draw");
            for (const char* path : {"accumulation", "framebuffer"}) {
                const bool runs = std::string(path) == "framebuffer" || accumulation;
                const nlohmann::json& first = size["first_use"][path];
                EXPECT_EQ(first.is_object(), runs) << at << " " << path << ": " << first;
                EXPECT_EQ(size["frame_over_floor"][path].is_object(), runs) << at << " " << path;
                // Each process's own median, from which the spread between them is told.
                const nlohmann::json& byProcess = size["frame_over_floor_by_process"][path];
                EXPECT_EQ(byProcess.size(), runs ? processes : 0u) << at << " " << path;
                if (runs) {
                    expectTiming(first["first_frame_ms"], at + " " + path + " first frame");
                    expectTiming(first["over_floor"], at + " " + path + " first use / floor");
                    // Setting up is quick on the accumulation path, but never nothing.
                    EXPECT_GT(first["setup_ms"]["median"].get<double>(), 0.0) << first;
                }
            }
        }
    }
}

TEST(BenchThreadCostsTest, TableSaysEachCountOnItsRows)
{
    usePrivateDisplay();
    const Finished run = runBench({"--size", "40x40", "--frames", "3"});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    // The table run gives no JSON to read the renderer from, so the display is asked directly.
    const bool counted = threadsCount(rendererStringOn(usePrivateDisplay()));
    if (counted) {
        EXPECT_NE(run.out.find("At each LP_NUM_THREADS (1, 4, and unset"), std::string::npos)
            << run.out;
        // The newline ties the label to the start of a line, and the padding keeps "1" from
        // matching a longer number such as 16.
        for (const char* row : {"\n1     ", "\n4     ", "\ndefault "}) {
            const size_t at = run.out.find(row);
            ASSERT_NE(at, std::string::npos) << "no row " << row << " in\n" << run.out;
            // The search starts at the row's label, so a size printed earlier in the output does
            // not count.
            EXPECT_NE(run.out.find("40x40", at), std::string::npos) << run.out;
        }
    } else {
        EXPECT_NE(run.out.find("LP_NUM_THREADS means nothing to it"), std::string::npos) << run.out;
    }
}

TEST(BenchThreadCostsTest, SweepMeasuresTheCountsBesideItsOwnInFewRoundsAndTheReportReadsThem)
{
    usePrivateDisplay();
    const Finished run =
        runBench({"--sweep", "--passes", "1", "--size", "40x30", "--frames", "5", "--json"});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << run.out;
    const nlohmann::json& threads = json["thread_counts"];
    EXPECT_EQ(threads["rounds"], 5) << threads;
    // The sweep has each point's own first use.
    EXPECT_EQ(threads["first_use_rounds"], 0) << threads;
    EXPECT_EQ(threads["counts"].size(), threadsCount(json["renderer"].get<std::string>()) ? 3u : 1u)
        << threads;
    for (const nlohmann::json& count : threads["counts"]) {
        ASSERT_EQ(count["sizes"].size(), 1u) << count;
        EXPECT_EQ(count["sizes"][0]["width"], 40) << count;
        EXPECT_FALSE(count["sizes"][0].contains("first_use")) << count;
        expectTiming(count["sizes"][0]["frame_over_floor"]["framebuffer"], "framebuffer");
    }
    // What the report is written from passes its check, and the report gives the table.
    const std::string results = testFileName(".json");
    std::ofstream(results) << run.out;
    const Finished check =
        runToEnd({JITTERSCENE_WRITE_BENCHMARK, "--check", results}, kGiveUpAfter);
    EXPECT_EQ(check.status, std::optional<int>(0)) << check.err;
    const Finished report = runToEnd({JITTERSCENE_WRITE_BENCHMARK, results}, kGiveUpAfter);
    ASSERT_EQ(report.status, std::optional<int>(0)) << report.err;
    EXPECT_NE(report.out.find("### The program's frame at each thread count"), std::string::npos)
        << report.out;
    EXPECT_NE(report.out.find("| 40 × 30 |"), std::string::npos) << report.out;
}

TEST(BenchThreadCostsTest, ChildThatDiesEndsTheRunWithOneLineAndLeavesNothing)
{
    usePrivateDisplay();
    const std::string out = testFileName(".stdout");
    const std::string err = testFileName(".stderr");
    const pid_t bench = startProcess(
        JITTERSCENE_BENCH, {JITTERSCENE_BENCH, "--size", "64x48", "--frames", "3"}, out, err);
    ASSERT_GT(bench, 0);
    // The first child the run starts, whichever part it measures.
    std::vector<pid_t> children;
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    while (children.empty() && !hasEnded(bench) && std::chrono::steady_clock::now() < deadline) {
        children = childrenOf(bench, "jitterscene-ben");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(children.empty()) << "no child started; stderr:\n" << readFile(err);
    kill(children[0], SIGKILL);
    const std::optional<int> status = waitForExit(bench, kGiveUpAfter);
    if (!status) {
        kill(bench, SIGKILL);
    }
    ASSERT_EQ(status, std::optional<int>(1)) << readFile(err);
    const std::string line = lastLine(readFile(err));
    EXPECT_EQ(line.rfind("jitterscene-bench: the measurement at LP_NUM_THREADS", 0), 0u)
        << readFile(err);
    EXPECT_NE(line.find("in a child process was ended by signal 9"), std::string::npos) << line;
    EXPECT_EQ(readFile(out), "");
    EXPECT_TRUE(processesMentioning("--part").empty());
}

}  // namespace
