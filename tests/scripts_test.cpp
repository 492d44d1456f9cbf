// The scripts as a user runs them: script/run on the display it is given, and leaving nothing
// running however it ends; docs/make-pictures leaving the committed files alone when a step
// fails, and writing the report and plots from results alone; docs/plot-sweep refusing bad results
// in one line, and its axes following the data.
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

#include "support/image.h"
#include "support/private_display.h"
#include "support/process.h"
#include "support/program_window.h"

#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSource = JITTERSCENE_SOURCE_DIR;
// The programs the scripts run: this build's, used as it is, never rebuilt by a test.
const std::string kBuild = fs::path(JITTERSCENE_BINARY).parent_path().string();

void useThisBuild()
{
    setenv("JITTERSCENE_SKIP_INSTALL", "1", 1);
    setenv("JITTERSCENE_BUILD_DIR", kBuild.c_str(), 1);
    // The framebuffer path where the display offers no accumulation buffer (Mesa 25).
    setenv("JITTERSCENE_AVERAGING", "auto", 1);
}

fs::path freshFolder(const std::string& suffix)
{
    const fs::path folder = fs::current_path() / testFileName(suffix);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string lastLine(std::string text)
{
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    const size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// Waits until `done` holds, for `timeout` at most.
template <typename Condition>
bool waitUntil(Condition done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The exit status of a process this test started, or 128 plus the signal that ended it.
std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout)
{
    const std::optional<int> status = waitForExit(pid, timeout);
    if (!status) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return status;
}

using RunScriptTest = ProgramTest;

TEST_F(RunScriptTest, GivenDisplayOptionItRunsThereWithoutAPrivateDisplay)
{
    useThisBuild();
    const std::string display = usePrivateDisplay();
    // Nothing else tells it where to go.
    unsetenv("DISPLAY");
    launch(kSource + "/script/run", {"script/run", "-display", display}, JITTERSCENE_BINARY,
           kStartTimeout);
    ASSERT_NE(window_, 0u);
    const pid_t script = pid_;
    EXPECT_EQ(childrenOf(script, "Xvfb"), std::vector<pid_t>{}) << "it started a display";
    type(XK_Escape);
    EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
    EXPECT_EQ(readFile(stdoutPath_).find("screenshot"), std::string::npos)
        << "it took a screenshot in a private display: " << readFile(stdoutPath_);
}

// How script/run is asked to run: on the test's display, or in its own.
struct WayOut {
    const char* name;
    bool ownDisplay;
    int signal;
    bool programStopped = false;  // SIGSTOP first: the script must not wait on it for ever
};

void PrintTo(const WayOut& c, std::ostream* out)
{
    *out << c.name;
}

const WayOut kWaysOut[] = {
    {"TerminatedOnTheGivenDisplay", false, SIGTERM},
    {"InterruptedOnTheGivenDisplay", false, SIGINT},
    {"TerminatedInItsOwnDisplay", true, SIGTERM},
    {"HungUpInItsOwnDisplay", true, SIGHUP},
    {"TerminatedOnTheGivenDisplayWithItsProgramStopped", false, SIGTERM, true},
    {"TerminatedInItsOwnDisplayWithItsProgramStopped", true, SIGTERM, true},
};

class RunScriptEndTest : public testing::TestWithParam<WayOut> {};

TEST_P(RunScriptEndTest, LeavesNoProgramOfItsOwnRunning)
{
    const WayOut& c = GetParam();
    useThisBuild();
    std::vector<std::string> words{"script/run"};
    if (c.ownDisplay) {
        unsetenv("DISPLAY");
    } else {
        words.insert(words.end(), {"-display", usePrivateDisplay()});
        unsetenv("DISPLAY");
    }
    const pid_t script = startProcess(kSource + "/script/run", words, testFileName(".stdout"),
                                      testFileName(".stderr"));
    ASSERT_GT(script, 0);
    std::vector<pid_t> program;
    ASSERT_TRUE(waitUntil(
        [&] { return !(program = childrenOf(script, "jitterscene")).empty() || hasEnded(script); },
        20s))
        << "the program never started";
    ASSERT_EQ(program.size(), 1u) << readFile(testFileName(".stderr"));
    const std::vector<pid_t> display = childrenOf(script, "Xvfb");
    EXPECT_EQ(display.size(), c.ownDisplay ? 1u : 0u);
    // On the given display the program runs until it is ended: time enough for its window.
    // In its own display the script ends it after the first frame, so it is stopped at once.
    if (!c.ownDisplay) {
        std::this_thread::sleep_for(1s);
    }
    if (c.programStopped) {
        kill(program[0], SIGSTOP);
    }

    kill(script, c.signal);
    const std::optional<int> status = reap(script, 10s);
    EXPECT_EQ(status, std::optional<int>(128 + c.signal)) << readFile(testFileName(".stderr"));
    EXPECT_TRUE(waitUntil([&] { return hasEnded(program[0]); }, 5s)) << "the program still runs";
    for (const pid_t server : display) {
        EXPECT_TRUE(waitUntil([&] { return hasEnded(server); }, 5s)) << "its Xvfb still runs";
    }
    // Whatever the script left, the test does not leave.
    for (const pid_t pid : display) {
        if (!hasEnded(pid)) {
            kill(pid, SIGKILL);
        }
    }
    if (!hasEnded(program[0])) {
        kill(program[0], SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunScriptEndTest, testing::ValuesIn(kWaysOut),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder whose commands are those on PATH, less `missing`.
std::string pathWithout(const std::string& missing)
{
    const fs::path folder = freshFolder("-path");
    const std::string path = std::getenv("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(':', start), path.size());
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(path.substr(start, end - start), error)) {
            const fs::path link = folder / entry.path().filename();
            if (entry.path().filename() != missing && !fs::exists(link)) {
                fs::create_symlink(entry.path(), link, error);
            }
        }
        start = end + 1;
    }
    return folder.string();
}

// script/run in its own display where something it needs is not there: a line naming it.
struct Missing {
    const char* name;
    const char* tool;    // taken off PATH; null: none
    const char* driver;  // GALLIUM_DRIVER; null: the default
    const char* averaging;
    int status;
    const char* says;  // the start of the line
};

void PrintTo(const Missing& c, std::ostream* out)
{
    *out << c.name;
}

const Missing kMissing[] = {
    {"NoXdotool", "xdotool", nullptr, "auto", 1,
     "run: xdotool is not installed (Debian: xdotool); it is needed"},
    {"NoGlxinfo", "glxinfo", nullptr, "auto", 0,
     "run: glxinfo is not installed (Debian: mesa-utils), so this script cannot tell"},
    // Softpipe shows nothing from an accumulation visual's window on this Mesa, which the
    // program itself sees at its first frame.
    {"ABlackWindow", nullptr, "softpipe", "accumulation", 1,
     "jitterscene: this OpenGL (softpipe) does not show what it returns from the accumulation "
     "buffer into the window"},
};

class RunScriptMissingTest : public testing::TestWithParam<Missing> {};

TEST_P(RunScriptMissingTest, SaysWhatIsMissingInALine)
{
    const Missing& c = GetParam();
    useThisBuild();
    unsetenv("DISPLAY");
    setenv("JITTERSCENE_AVERAGING", c.averaging, 1);
    if (c.driver != nullptr) {
        const bool accumulation = offersAccumulationBuffer(usePrivateDisplay());
        unsetenv("DISPLAY");
        if (!accumulation) {
            GTEST_SKIP() << "no accumulation visual here: the window never opens";
        }
        setenv("GALLIUM_DRIVER", c.driver, 1);
    }
    if (c.tool != nullptr) {
        const std::string path = pathWithout(c.tool);
        setenv("PATH", path.c_str(), 1);
    }
    const Finished run = runToEnd({kSource + "/script/run"}, 60s);
    EXPECT_EQ(run.status, std::optional<int>(c.status)) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos)
        << "expected: " << c.says << "\nsaw: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunScriptMissingTest, testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.name); });

// The program dying with its window open: the script says so and ends, never waiting on a
// window that has gone.
TEST(RunScriptProgramDiesTest, WithItsWindowOpenTheScriptEndsWithALineAndItsStatus)
{
    useThisBuild();
    unsetenv("DISPLAY");
    const std::string err = testFileName(".stderr");
    const pid_t script =
        startProcess(kSource + "/script/run", {"script/run"}, testFileName(".stdout"), err);
    ASSERT_GT(script, 0);
    std::vector<pid_t> program;
    ASSERT_TRUE(waitUntil(
        [&] { return !(program = childrenOf(script, "jitterscene")).empty() || hasEnded(script); },
        20s));
    ASSERT_EQ(program.size(), 1u) << readFile(err);
    // Its display, from its environment, to see its window come.
    // Led by a newline, so that the variable is found first in the list too.
    std::string environment = "\n" + readFile("/proc/" + std::to_string(program[0]) + "/environ");
    std::replace(environment.begin(), environment.end(), '\0', '\n');
    const size_t at = environment.find("\nDISPLAY=");
    ASSERT_NE(at, std::string::npos);
    const std::string name = environment.substr(at + 9, environment.find('\n', at + 1) - at - 9);
    Display* display = XOpenDisplay(name.c_str());
    ASSERT_NE(display, nullptr) << name;
    auto mapped = [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool found = false;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            found = found || (XGetWindowAttributes(display, children[i], &attributes) &&
                              attributes.map_state == IsViewable);
        }
        XFree(children);
        return found;
    };
    EXPECT_TRUE(waitUntil(mapped, 20s)) << "no window came";
    XCloseDisplay(display);
    kill(program[0], SIGKILL);

    const std::optional<int> status = reap(script, 30s);
    ASSERT_TRUE(status) << "it did not end once its program was gone";
    EXPECT_EQ(*status, 128 + SIGKILL) << readFile(err);
    // Before or after the script saw the window come, it names the status.
    EXPECT_EQ(lastLine(readFile(err)).rfind("run: the program ended with status 137 ", 0), 0u)
        << readFile(err);
}

// A build the script waits for: a stand-in cmake that runs until it is ended, with a child.
TEST(RunScriptBuildTest, TerminatedDuringTheBuildItEndsAtOnceAndTheBuildWithIt)
{
    useThisBuild();
    unsetenv("JITTERSCENE_BUILD_DIR");
    unsetenv("DISPLAY");
    const fs::path tools = freshFolder("-tools");
    std::ofstream(tools / "cmake") << "#!/bin/sh\n"
                                      "[ \"$1\" = --child ] || \"$0\" --child &\n"
                                      "while :; do sleep 0.2; done\n";
    fs::permissions(tools / "cmake", fs::perms::owner_all);
    const std::string path = tools.string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    const pid_t script = startProcess(kSource + "/script/run", {"script/run"},
                                      testFileName(".stdout"), testFileName(".stderr"));
    ASSERT_GT(script, 0);
    const std::string cmake = (tools / "cmake").string();
    ASSERT_TRUE(waitUntil([&] { return processesMentioning(cmake).size() == 2; }, 20s))
        << "the build never started";
    kill(script, SIGTERM);
    EXPECT_EQ(reap(script, 10s), std::optional<int>(128 + SIGTERM));
    EXPECT_TRUE(waitUntil([&] { return processesMentioning(cmake).empty(); }, 5s))
        << "the build still runs";
    for (const pid_t pid : processesMentioning(cmake)) {
        kill(pid, SIGKILL);
    }
}

TEST(MakePicturesTest, TerminatedDuringTheBenchmarkEndsAtOnceLeavingNothing)
{
    useThisBuild();
    unsetenv("DISPLAY");
    const fs::path into = freshFolder("-docs");
    std::ofstream(into / "bench.txt") << "the committed bench.txt\n";
    const std::string err = testFileName(".stderr");
    const pid_t script =
        startProcess(kSource + "/docs/make-pictures",
                     {"docs/make-pictures", "--frames", "5", "--into", into.string()},
                     testFileName(".stdout"), err);
    ASSERT_GT(script, 0);
    std::vector<pid_t> bench;
    ASSERT_TRUE(waitUntil(
        [&] {
            return !(bench = childrenOf(script, "jitterscene-ben")).empty() || hasEnded(script);
        },
        60s))
        << readFile(err);
    ASSERT_EQ(bench.size(), 1u) << readFile(err);
    const std::vector<pid_t> display = childrenOf(script, "Xvfb");
    std::this_thread::sleep_for(1s);
    kill(script, SIGTERM);
    EXPECT_EQ(reap(script, 10s), std::optional<int>(128 + SIGTERM)) << readFile(err);
    EXPECT_TRUE(waitUntil([&] { return hasEnded(bench[0]); }, 5s)) << "the benchmark still runs";
    for (const pid_t pid : display) {
        EXPECT_TRUE(waitUntil([&] { return hasEnded(pid); }, 5s)) << "its Xvfb still runs";
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(into)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"bench.txt"});
    EXPECT_EQ(readFile((into / "bench.txt").string()), "the committed bench.txt\n");
    for (const pid_t pid : processesMentioning(into.string())) {
        kill(pid, SIGKILL);
    }
}

TEST(MakePicturesTest, DisplayKilledMidRunLeavesTheFilesAsTheyWere)
{
    useThisBuild();
    unsetenv("DISPLAY");
    const fs::path into = freshFolder("-docs");
    const std::vector<std::string> made{"jitterscene.png", "bench.txt",    "outline-zoom.png",
                                        "sweep.json",      "benchmark.md", "sweep.png",
                                        "shimmer.png",     "offsets.png",  "error-maps.png"};
    for (const std::string& name : made) {
        std::ofstream(into / name) << "the committed " << name << "\n";
    }
    const std::string err = testFileName(".stderr");
    const pid_t script =
        startProcess(kSource + "/docs/make-pictures",
                     {"docs/make-pictures", "--frames", "1", "--into", into.string()},
                     testFileName(".stdout"), err);
    ASSERT_GT(script, 0);
    // Once the benchmark has measured its first size and started on the next.
    ASSERT_TRUE(waitUntil(
        [&] {
            return readFile(err).find("500x500: timing") != std::string::npos || hasEnded(script);
        },
        100s))
        << "the benchmark never got to its second size; stderr:\n"
        << readFile(err);
    ASSERT_FALSE(hasEnded(script)) << "it ended before the benchmark got to its second size; "
                                      "stderr:\n"
                                   << readFile(err);
    const std::vector<pid_t> display = childrenOf(script, "Xvfb");
    ASSERT_EQ(display.size(), 1u) << "the benchmark's display is not the script's own child; "
                                     "stderr:\n"
                                  << readFile(err);
    kill(display[0], SIGKILL);

    const std::optional<int> status = reap(script, 30s);
    ASSERT_TRUE(status) << "it did not end once its display was gone";
    EXPECT_EQ(*status, 1) << readFile(err);
    EXPECT_EQ(lastLine(readFile(err)),
              "make-pictures: the benchmark failed (status 1); " + into.string() + " is unchanged");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(into)) {
        left.push_back(entry.path().filename().string());
    }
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
    setenv("JITTERSCENE_BUILD_DIR", "/nonexistent", 1);
    const fs::path into = freshFolder("-docs");
    const Finished run = runToEnd({kSource + "/docs/make-pictures", "--from",
                                   JITTERSCENE_SWEEP_FIXTURE, "--into", into.string()},
                                  120s);
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(into)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"benchmark.md", "offsets.png", "shimmer.png",
                                              "sweep.json", "sweep.png"}));
    EXPECT_EQ(readFile((into / "sweep.json").string()), readFile(JITTERSCENE_SWEEP_FIXTURE));
    EXPECT_EQ(readFile((into / "benchmark.md").string()), readFile(JITTERSCENE_REPORT_FIXTURE))
        << "the report differs from the one docs/write-benchmark writes from the same results";
    for (const char* plot : {"sweep.png", "shimmer.png", "offsets.png"}) {
        EXPECT_TRUE(readPng((into / plot).string())) << plot << " is not a PNG";
    }
}

TEST(MakePicturesTest, FromResultsThatAreNotResultsLeavesTheFilesAsTheyWere)
{
    useThisBuild();
    const fs::path into = freshFolder("-docs");
    std::ofstream(into / "benchmark.md") << "the committed benchmark.md\n";
    std::ofstream(into / "bad.json") << "{\"sizes\": [";
    const Finished run = runToEnd({kSource + "/docs/make-pictures", "--from",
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
    const char* name;
    const char* text;  // null: no such file
    const char* says;
};

void PrintTo(const BadResults& c, std::ostream* out)
{
    *out << c.name;
}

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
    if (c.text != nullptr) {
        std::ofstream(results) << c.text;
    }
    const fs::path out = folder / "out";
    fs::create_directories(out);
    std::ofstream(out / "sweep.png") << "the old plot";
    const Finished run = runToEnd({JITTERSCENE_PLOT_SWEEP, results.string(), out.string()}, 30s);
    EXPECT_EQ(run.status, std::optional<int>(1));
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
    for (size_t i = 0; i + 2 < plot.rgb.size(); i += 3) {
        count += std::abs(plot.rgb[i] - 0x1f) < 24 && std::abs(plot.rgb[i + 1] - 0x77) < 24 &&
                 std::abs(plot.rgb[i + 2] - 0xb4) < 24;
    }
    return count;
}

TEST(PlotAxesTest, FollowTheDataSoNoPointFallsOutside)
{
    // The same sweep with every time and error a hundred times larger: on logarithmic axes
    // that follow the data, the same picture but for the numbers on the axes.
    const fs::path folder = freshFolder("-plots");
    nlohmann::json sweep = nlohmann::json::parse(readFile(JITTERSCENE_SWEEP_FIXTURE));
    for (nlohmann::json& size : sweep["sizes"]) {
        for (nlohmann::json& point : size["points"]) {
            for (auto& [key, value] : point["time_ms"].items()) {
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
                    if (point[error].contains(key)) {
                        point[error][key] = 100.0 * point[error][key].get<double>();
                    }
                }
            }
        }
    }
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
    EXPECT_GT(original, 200);
    EXPECT_GT(scaled, 0.8 * original) << "the jittered passes' line lost most of its pixels";
}

}  // namespace
