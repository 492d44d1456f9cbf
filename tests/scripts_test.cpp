// The documents' scripts as a user runs them: docs/make-pictures leaving the committed files alone
// when a step fails, and writing the report and plots from results alone; docs/plot-sweep refusing
// bad results in one line, and its axes following the data.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/image.h"
#include "support/process.h"
#include "support/scripts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sends SIGTERM to the script while its benchmark child is running, then checks three things: the
// script's exit status, that the children it had started are gone, and that the output folder
// still holds just the file put there beforehand.
TEST(MakePicturesTest, TerminatedDuringTheBenchmarkEndsAtOnceLeavingNothing)
{
    useThisBuild();
    // With no DISPLAY to inherit, the run cannot draw on the X server of whoever runs the tests.
    unsetenv("DISPLAY");
    const fs::path into = freshFolder("-docs");
    std::ofstream(into / "bench.txt") << "the committed bench.txt\n";
    const std::string err = testFileName(".stderr");
    const pid_t script =
        startProcess(sourceDir() + "/docs/make-pictures",
                     {"docs/make-pictures", "--frames", "5", "--into", into.string()},
                     testFileName(".stdout"), err);
    ASSERT_GT(script, 0);
    std::vector<pid_t> bench;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The assignment keeps the pids for use after the wait. Linux cuts a process name to
            // 15 characters, so jitterscene-bench is looked up as jitterscene-ben. The hasEnded
            // half stops the wait early when the script dies first; bench is then empty and the
            // size check below reports it.
            return !(bench = childrenOf(script, "jitterscene-ben")).empty() || hasEnded(script);
        },
        60s))
        << readFile(err);
    ASSERT_EQ(bench.size(), 1u) << readFile(err);
    // Collected before the signal, because once the script has gone its children can no longer be
    // found through it. The list may be empty here, in which case the loop over it checks nothing.
    const std::vector<pid_t> display = childrenOf(script, "Xvfb");
    std::this_thread::sleep_for(1s);
    kill(script, SIGTERM);
    // A process ended by a signal is reported the shell's way, as 128 plus the signal number:
    // SIGTERM is 15, so 143.
    EXPECT_EQ(reap(script, 10s), std::optional<int>(128 + SIGTERM)) << readFile(err);
    // The benchmark is the script's child and not this test's, so it is polled for instead of
    // being reaped.
    EXPECT_TRUE(waitUntil([&] { return hasEnded(bench[0]); }, 5s)) << "the benchmark still runs";
    for (const pid_t pid : display) {
        EXPECT_TRUE(waitUntil([&] { return hasEnded(pid); }, 5s)) << "its Xvfb still runs";
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(into)) {
        left.push_back(entry.path().filename().string());
    }
    // Comparing the whole listing also catches a partial or temporary file left beside bench.txt.
    EXPECT_EQ(left, std::vector<std::string>{"bench.txt"});
    EXPECT_EQ(readFile((into / "bench.txt").string()), "the committed bench.txt\n");
    // Clears up after a failed expectation: whatever still has this test's folder in its command
    // line is killed, so that it does not run on into later tests.
    for (const pid_t pid : processesMentioning(into.string())) {
        kill(pid, SIGKILL);
    }
}

// Here the script is not signalled itself. It has to notice that a step failed under it, exit with
// its own status and leave all nine files as they were.
TEST(MakePicturesTest, DisplayKilledMidRunLeavesTheFilesAsTheyWere)
{
    useThisBuild();
    unsetenv("DISPLAY");
    const fs::path into = freshFolder("-docs");
    const std::vector<std::string> made{"jitterscene.png", "bench.txt",    "outline-zoom.png",
                                        "sweep.json",      "benchmark.md", "sweep.png",
                                        "shimmer.png",     "offsets.png",  "error-maps.png"};
    // Each file's text contains its own name, so a file that was replaced, emptied or swapped with
    // another shows up in the comparison at the end.
    for (const std::string& name : made) {
        std::ofstream(into / name) << "the committed " << name << "\n";
    }
    const std::string err = testFileName(".stderr");
    const pid_t script =
        startProcess(sourceDir() + "/docs/make-pictures",
                     {"docs/make-pictures", "--frames", "1", "--into", into.string()},
                     testFileName(".stdout"), err);
    ASSERT_GT(script, 0);
    // Once the benchmark has measured its first size and started on the next.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The script's stderr goes to a file, so its progress can be read while it is still
            // running.
            return readFile(err).find("500x500: timing") != std::string::npos || hasEnded(script);
        },
        100s))
        << "the benchmark never got to its second size; stderr:\n"
        << readFile(err);
    // The wait above also succeeds when the script has ended, so that case is ruled out here
    // before anything is killed.
    ASSERT_FALSE(hasEnded(script)) << "it ended before the benchmark got to its second size; "
                                      "stderr:\n"
                                   << readFile(err);
    const std::vector<pid_t> display = childrenOf(script, "Xvfb");
    ASSERT_EQ(display.size(), 1u) << "the benchmark's display is not the script's own child; "
                                     "stderr:\n"
                                  << readFile(err);
    // SIGKILL cannot be caught, so the display vanishes without any orderly shutdown and its
    // clients simply lose their connection.
    kill(display[0], SIGKILL);

    const std::optional<int> status = reap(script, 30s);
    // Must hold before the status is dereferenced on the next line.
    ASSERT_TRUE(status) << "it did not end once its display was gone";
    EXPECT_EQ(*status, 1) << readFile(err);
    // Only the last line is compared, since the benchmark's progress goes to the same stderr.
    EXPECT_EQ(lastLine(readFile(err)),
              "make-pictures: the benchmark failed (status 1); " + into.string() + " is unchanged");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(into)) {
        left.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, and the list of made files is not alphabetical
    // either, so both are sorted before they are compared.
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = made;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << "a file was added or removed";
    for (const std::string& name : made) {
        EXPECT_EQ(readFile((into / name).string()), "the committed " + name + "\n") << name;
    }
    EXPECT_EQ(processesMentioning(into.string()), std::vector<pid_t>{}) << "left running";
}

// From results already measured: the report and the plots alone, with no program to measure by.
TEST(MakePicturesTest, FromResultsWritesTheReportAndThePlotsWithoutMeasuring)
{
    useThisBuild();
    unsetenv("DISPLAY");
    // Set after useThisBuild and with overwriting on, so this value stands whatever was there
    // before. A step that tried to run a program from the build folder would fail.
    setenv("JITTERSCENE_BUILD_DIR", "/nonexistent", 1);
    const fs::path into = freshFolder("-docs");
    const Finished run = runToEnd({sourceDir() + "/docs/make-pictures", "--from",
                                   JITTERSCENE_SWEEP_FIXTURE, "--into", into.string()},
                                  120s);
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(into)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // The exact list also shows what must not appear: bench.txt and the pictures that need the
    // program, such as jitterscene.png and error-maps.png.
    EXPECT_EQ(left, (std::vector<std::string>{"benchmark.md", "offsets.png", "shimmer.png",
                                              "sweep.json", "sweep.png"}));
    EXPECT_EQ(readFile((into / "sweep.json").string()), readFile(JITTERSCENE_SWEEP_FIXTURE));
    EXPECT_EQ(readFile((into / "benchmark.md").string()), readFile(JITTERSCENE_REPORT_FIXTURE))
        << "the report differs from the one docs/write-benchmark writes from the same results";
    for (const char* plot : {"sweep.png", "shimmer.png", "offsets.png"}) {
        EXPECT_TRUE(readPng((into / plot).string())) << plot << " is not a PNG";
    }
}

// The unfinished JSON lies in the output folder itself, so bad.json belongs in the listing
// expected afterwards.
TEST(MakePicturesTest, FromResultsThatAreNotResultsLeavesTheFilesAsTheyWere)
{
    useThisBuild();
    const fs::path into = freshFolder("-docs");
    std::ofstream(into / "benchmark.md") << "the committed benchmark.md\n";
    std::ofstream(into / "bad.json") << "{\"sizes\": [";
    const Finished run = runToEnd({sourceDir() + "/docs/make-pictures", "--from",
                                   (into / "bad.json").string(), "--into", into.string()},
                                  60s);
    EXPECT_EQ(run.status, std::optional<int>(1));
    EXPECT_EQ(lastLine(run.err),
              "make-pictures: the plots failed (status 1); " + into.string() + " is unchanged");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(into)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bad.json", "benchmark.md"}));
    EXPECT_EQ(readFile((into / "benchmark.md").string()), "the committed benchmark.md\n");
}

// Results the plot cannot be drawn from, and what is said about them.
struct BadResults {
    // Used as the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* text;  // null: no such file
    // The message after the results path, without the newline that ends it.
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadResults. Failures then show the case's name instead of the struct's bytes.
void PrintTo(const BadResults& c, std::ostream* out)
{
    *out << c.name;
}

// The cases go steadily deeper: the file, its syntax, its top-level shape, then its points. Each
// later one is valid up to the fault it is about; ZeroError, for example, has a time of 1, so only
// its error of 0 can be refused.
const BadResults kBadResults[] = {
    {"Missing", nullptr, "no such readable file"},
    {"Empty", "", "the file is empty"},
    {"NotJson", "{\"sizes\": [", "not JSON"},
    {"NotAnObject", "[1, 2]", "not the JSON of jitterscene-bench --sweep --json"},
    {"NoSizes", "{}", "no sizes"},
    {"EmptySizes", "{\"sizes\": []}", "no sizes"},
    {"NoPoints",
     R"({"renderer": "r", "ground_truth": {"grid": "16x16"},
         "sample_positions": {"program": [[0, 0]], "hammersley-8": [[0, 0]]},
         "sizes": [{"width": 1, "height": 1, "points": []}]})",
     "1x1 has no points"},
    {"NoMeasuredPoint",
     R"({"renderer": "r", "ground_truth": {"grid": "16x16"},
         "sample_positions": {"program": [[0, 0]], "hammersley-8": [[0, 0]]},
         "sizes": [{"width": 1, "height": 1, "points": [{"available": false}]}]})",
     "1x1 has no measured point"},
    {"ZeroError",
     R"({"renderer": "r", "ground_truth": {"grid": "16x16"},
         "sample_positions": {"program": [[0, 0]], "hammersley-8": [[0, 0]]},
         "sizes": [{"width": 1, "height": 1, "points": [{"available": true, "technique": "plain",
           "time_ms": {"median": 1}, "error": {"rmse_mean": 0}, "samples_per_pixel": 1}]}]})",
     "1x1 has a time or an error of 0 or less, which a logarithmic axis cannot show"},
};

class PlotInputTest : public testing::TestWithParam<BadResults> {};

TEST_P(PlotInputTest, IsRefusedInOneLineAndNoPlotIsTouched)
{
    const BadResults& c = GetParam();
    const fs::path folder = freshFolder("-plots");
    const fs::path results = folder / "results.json";
    // A null text leaves the file uncreated, while an empty string creates an empty one; the two
    // expect different messages.
    if (c.text != nullptr) {
        std::ofstream(results) << c.text;
    }
    const fs::path out = folder / "out";
    fs::create_directories(out);
    std::ofstream(out / "sweep.png") << "the old plot";
    const Finished run = runToEnd({JITTERSCENE_PLOT_SWEEP, results.string(), out.string()}, 30s);
    EXPECT_EQ(run.status, std::optional<int>(1));
    // The whole of stderr is compared, not just its last line, so a stack trace or a second
    // message fails the test.
    EXPECT_EQ(run.err, "plot-sweep: " + results.string() + ": " + c.says + "\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"sweep.png"});
    EXPECT_EQ(readFile((out / "sweep.png").string()), "the old plot");
}

INSTANTIATE_TEST_SUITE_P(Cases, PlotInputTest, testing::ValuesIn(kBadResults),
                         [](const auto& info) { return std::string(info.param.name); });

// Pixels near the jittered passes' colour, #1f77b4, as antialiased lines and points show it.
int jitteredPassPixels(const Picture& plot)
{
    int count = 0;
    // Three bytes make a pixel; the i + 2 bound keeps the last read inside the data.
    for (size_t i = 0; i + 2 < plot.rgb.size(); i += 3) {
        // The comparison adds 1 for a match and 0 otherwise. With a tolerance of 24, red may be 8
        // to 54, green 96 to 142 and blue 157 to 203.
        count += std::abs(plot.rgb[i] - 0x1f) < 24 && std::abs(plot.rgb[i + 1] - 0x77) < 24 &&
                 std::abs(plot.rgb[i + 2] - 0xb4) < 24;
    }
    return count;
}

// Multiplying by 100 adds 2 to a base-10 logarithm, so every point moves by the same distance.
// Axes with fixed limits would push points out of the picture, and the coloured pixels would drop
// in number.
TEST(PlotAxesTest, FollowTheDataSoNoPointFallsOutside)
{
    // The same sweep with every time and error a hundred times larger: on logarithmic axes
    // that follow the data, the same picture but for the numbers on the axes.
    const fs::path folder = freshFolder("-plots");
    nlohmann::json sweep = nlohmann::json::parse(readFile(JITTERSCENE_SWEEP_FIXTURE));
    for (nlohmann::json& size : sweep["sizes"]) {
        for (nlohmann::json& point : size["points"]) {
            for (auto& [key, value] : point["time_ms"].items()) {
                // Keeps its value while the other numbers beside it are multiplied.
                if (key == "rounds") {
                    continue;
                }
                // Each round's time too, so that the rounds still agree with their summary.
                if (value.is_array()) {
                    for (nlohmann::json& each : value) {
                        each = 100.0 * each.get<double>();
                    }
                }
                if (value.is_number()) {
                    value = 100.0 * value.get<double>();
                }
            }
            for (const char* error : {"error", "stored_error"}) {
                for (const char* key : {"rmse_mean", "rmse_sd", "rmse_min", "rmse_max"}) {
                    // Indexing a missing key adds a null, and contains is false for a null, so a
                    // point without these errors passes through unscaled.
                    if (point[error].contains(key)) {
                        point[error][key] = 100.0 * point[error][key].get<double>();
                    }
                }
            }
        }
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // plot-sweep reads it.
    std::ofstream((folder / "scaled.json").string()) << sweep.dump();
    std::optional<Picture> plots[2];
    const std::string inputs[2] = {JITTERSCENE_SWEEP_FIXTURE, (folder / "scaled.json").string()};
    for (int i = 0; i < 2; ++i) {
        const fs::path out = folder / std::to_string(i);
        const Finished run = runToEnd({JITTERSCENE_PLOT_SWEEP, inputs[i], out.string()}, 60s);
        ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
        plots[i] = readPng((out / "sweep.png").string());
        ASSERT_TRUE(plots[i]) << inputs[i];
    }
    const int original = jitteredPassPixels(*plots[0]);
    const int scaled = jitteredPassPixels(*plots[1]);
    // A floor for the first plot, so that the ratio below compares lines that were really drawn.
    EXPECT_GT(original, 200);
    // Leaves room for small differences in layout and antialiasing: with 1000 pixels in the first
    // plot, the second needs more than 800.
    EXPECT_GT(scaled, 0.8 * original) << "the jittered passes' line lost most of its pixels";
}

}  // namespace
