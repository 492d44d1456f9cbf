// docs/plot-sweep: the plots drawn from a sweep's JSON, their axes following the data, and the
// results and targets it refuses before it draws anything; ended by a signal, it leaves nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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

#include "picture/picture.h"
#include "support/files.h"
#include "support/image.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture changed by a jq filter, written into `path`.
void writeChanged(const std::string& filter, const fs::path& path)
{
    // jq prints the changed JSON to its standard output and leaves the fixture itself as it is, so
    // the tests can share it.
    const Finished made = runToEnd({"jq", filter, JITTERSCENE_SWEEP_FIXTURE}, 60s);
    // A failure here returns from this helper only. The test is marked as failed but carries on,
    // with nothing written to the path.
    ASSERT_EQ(made.status, std::optional<int>(0)) << made.err;
    // The stream is a temporary, closed at the end of the statement, so the whole file is on disk
    // before the script is started on it.
    std::ofstream(path) << made.out;
}

TEST(PlotTest, PlotsAreDrawnFromASweepsJson)
{
    const fs::path out = fs::current_path() / testFileName("-plots");
    // Plots left by an earlier run would satisfy the checks below even if the script drew nothing.
    // The folder is not made again here, so the script has to create it.
    fs::remove_all(out);
    const Finished run =
        runToEnd({JITTERSCENE_PLOT_SWEEP, JITTERSCENE_SWEEP_FIXTURE, out.string()}, 60s);
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    for (const char* name : {"sweep.png", "shimmer.png", "offsets.png"}) {
        const std::optional<Picture> plot = readPng((out / name).string());
        // Ends the test when there is no picture, since the lines below dereference it.
        ASSERT_TRUE(plot) << name << " is not an RGB PNG";
        EXPECT_GT(plot->width, 300) << name;
        EXPECT_GT(plot->height, 300) << name;
        EXPECT_FALSE(isUniform(*plot)) << name << " is blank";
    }
}

// Results the plot cannot be drawn from, and the line that says so.
struct BadResults {
    // Becomes part of the test's name, so it must be unique here and made of letters, digits and
    // underscores.
    const char* name;
    const char* text;  // the file's text; null: the fixture changed by `jq`, or no file
    const char* jq;
    // Only a beginning, so a row can stop before words that are not the script's own, as "not JSON
    // (" does.
    const char* says;  // the start of what follows "plot-sweep: RESULTS: "
};

void PrintTo(const BadResults& c, std::ostream* out)
{
    *out << c.name;
}

// Deeper than Python's parser can recurse.
const std::string kNestedTooDeeply = std::string(100000, '[') + std::string(100000, ']');

// The pointer into kNestedTooDeeply is good because that string is defined earlier in the same
// file, so it is built before this table, and it lives as long as the program. The last row's 60
// follows from the fixture's two sizes, repeated 30 times.
const BadResults kBadResults[] = {
    {"Missing", nullptr, nullptr, "no such readable file"},
    {"Empty", "", nullptr, "the file is empty"},
    {"NotJson", "{\"sizes\": [", nullptr, "not JSON ("},
    {"NotAnObject", "[1, 2]", nullptr, "the results are [1, 2], not an object"},
    {"NestedTooDeeply", kNestedTooDeeply.c_str(), nullptr,
     "nested too deeply to be results of jitterscene-bench"},
    {"FormatOne", nullptr, "del(.format)", "results format 1, this reader reads formats 2 to 3"},
    {"NoSizes", nullptr, ".sizes = []", "sizes is [], not a non-empty array"},
    {"NoPoints", nullptr, ".sizes[0].points = []", "sizes[0].points is [], not a non-empty array"},
    {"NegativeWidth", nullptr, ".sizes[0].width = -5",
     "sizes[0].width is -5, not a positive integer"},
    {"NoMeasuredPoint", nullptr, ".sizes[0].points |= map(.available = false)",
     "48x48 has no measured point"},
    {"ZeroError", nullptr, ".sizes[0].points[0].error.rmse_mean = 0",
     "48x48 has a time or an error of 0 or less, which a logarithmic axis cannot show"},
    {"ALineItHasNot", nullptr, ".sizes[0].points[0].series = \"nowhere\"",
     "sizes[0].points[0].series is \"nowhere\", not the id of one of the results' series"},
    {"AStyleThatIsACommand", nullptr, ".series[0].style = \"lines; system 'touch x'\"",
     "series[0].style is \"lines; system 'touch x'\", not a gnuplot style"},
    {"MorePanelsThanAPictureHolds", nullptr, ".sizes = [range(30) as $i | .sizes[]]",
     "60 sizes are too many panels for one plot"},
};

class PlotInputTest : public testing::TestWithParam<BadResults> {};

TEST_P(PlotInputTest, IsRefusedInOneLineAndNoPlotIsTouched)
{
    const BadResults& c = GetParam();
    const fs::path folder = freshFolder("-plots");
    const fs::path results = folder / "results.json";
    // The text wins over the filter. With both null nothing is written, and the script is given a
    // path where no file exists, which is the "Missing" case.
    if (c.text != nullptr) {
        std::ofstream(results) << c.text;
    } else if (c.jq != nullptr) {
        writeChanged(c.jq, results);
    }
    const fs::path out = folder / "out";
    fs::create_directories(out);
    // Not a real PNG, only a marker. If the script opened its targets before it had checked the
    // results, this text would be truncated or replaced.
    std::ofstream(out / "sweep.png") << "the old plot";
    const Finished run = runToEnd({JITTERSCENE_PLOT_SWEEP, results.string(), out.string()}, 60s);
    EXPECT_EQ(run.status, std::optional<int>(1));
    const std::string says = "plot-sweep: " + results.string() + ": " + c.says;
    // rfind with position 0 can match only at the very start, so this asks that the error begin
    // with the expected line without searching the rest.
    EXPECT_EQ(run.err.rfind(says, 0), 0u)
        << "expected a line starting: " << says << "\nsaw: " << run.err;
    // One newline means one line: a Python traceback printed in front of or after the message
    // would fail here.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Besides the old plot nothing may be there, neither another plot nor a half-written file.
    EXPECT_EQ(entries(out), std::vector<std::string>{"sweep.png"});
    EXPECT_EQ(readFile((out / "sweep.png").string()), "the old plot");
}

INSTANTIATE_TEST_SUITE_P(Cases, PlotInputTest, testing::ValuesIn(kBadResults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlotTargetTest, AFifoWhereAPlotGoesIsRefusedAndLeftAsItIs)
{
    const fs::path out = freshFolder("-plots");
    // Opening a FIFO to write blocks until something opens it to read, so a script that simply
    // wrote its plots would hang until the time limit, and one that renamed a file over it would
    // destroy it.
    ASSERT_EQ(mkfifo((out / "shimmer.png").c_str(), 0644), 0);
    const Finished run =
        runToEnd({JITTERSCENE_PLOT_SWEEP, JITTERSCENE_SWEEP_FIXTURE, out.string()}, 60s);
    EXPECT_EQ(run.status, std::optional<int>(1));
    // The whole of the error output is compared, so any further line fails the test as well.
    EXPECT_EQ(run.err, "plot-sweep: " + (out / "shimmer.png").string() +
                           " is not a regular file; nothing was drawn\n");
    EXPECT_TRUE(fs::is_fifo(out / "shimmer.png"));
    // The other two plots had nothing in their way, yet neither may appear: the targets have to be
    // checked before the first plot is written.
    EXPECT_EQ(entries(out), std::vector<std::string>{"shimmer.png"});
}

// Text from the results goes into the plots' titles as text, never as gnuplot's commands.
TEST(PlotTextTest, QuotesInTheResultsAreTitlesNotCommands)
{
    const fs::path folder = freshFolder("-plots");
    // The command hidden in the titles creates this file, so its existence shows afterwards
    // whether the command ran.
    const fs::path mark = folder / "ran";
    const std::string command = "system('touch " + mark.string() + "')";
    // jq's string syntax turns each \" back into a plain quote, so the title in the JSON reads x"
    // ; system('touch …') ; print "'. Inside a double-quoted gnuplot string the first quote would
    // close the string and leave the rest as commands; the single quote at the end tries the other
    // kind of quoting.
    const std::string hostile = "x\\\" ; " + command + " ; print \\\"'";
    writeChanged(".renderer = \"" + hostile + "\" | .series[0].title = \"" + hostile + "\"",
                 folder / "results.json");
    const Finished run = runToEnd(
        {JITTERSCENE_PLOT_SWEEP, (folder / "results.json").string(), (folder / "out").string()},
        60s);
    // The script has to succeed: such a title is to be drawn as text, not refused.
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    EXPECT_FALSE(fs::exists(mark)) << "a title from the results ran as a command";
    EXPECT_TRUE(readPng((folder / "out" / "sweep.png").string()));
}

// Ended by SIGTERM while it works: it ends at once, and whatever it started ends with it, its
// temporary files gone.
TEST(PlotSignalTest, TerminatedWhileDrawingLeavesNothingRunningAndNoFile)
{
    const fs::path folder = freshFolder("-plots");
    const fs::path scratch = folder / "tmp";
    const fs::path out = folder / "out";
    fs::create_directories(scratch);
    fs::create_directories(out);
    // As many panels as a picture holds: several seconds of work.
    writeChanged(".sizes = [range(27) as $i | .sizes[]]", folder / "large.json");
    // The child takes its copy of the environment when it starts, so the variable is needed only
    // around the start and is removed straight afterwards. Pointing it at a folder of the test's
    // own lets the test see each temporary file the script makes there.
    setenv("TMPDIR", scratch.c_str(), 1);
    const pid_t script = startProcess(
        JITTERSCENE_PLOT_SWEEP, {"plot-sweep", (folder / "large.json").string(), out.string()},
        testFileName(".stdout"), testFileName(".stderr"));
    unsetenv("TMPDIR");
    // Must hold before any signal is sent: kill with 0 would reach the test's own process group,
    // and with -1 every process it may signal.
    ASSERT_GT(script, 0);
    // Once its data are being written into its temporary folder.
    const auto writing = [&] {
        // A folder inside the scratch folder is not enough; it must already hold something. That
        // puts the signal in the middle of the work, when there are files to clean up.
        for (const auto& entry : fs::directory_iterator(scratch)) {
            if (entry.is_directory() && !fs::is_empty(entry.path())) {
                return true;
            }
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Stops at whichever comes first: the script has ended, its data are appearing, or a minute
    // has passed. In the last case the signal is sent all the same.
    while (!hasEnded(script) && !writing() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    if (hasEnded(script)) {
        // Collects the ended child so that it does not stay a zombie. The test is skipped rather
        // than failed because nothing was interrupted.
        waitpid(script, nullptr, 0);
        GTEST_SKIP() << "it drew the plots before the test could end it";
    }
    kill(script, SIGTERM);
    const std::optional<int> status = waitForExit(script, 10s);
    // No status means the script outlived the ten seconds. It is then killed and collected, so
    // that the test does not leave it running, and the check below fails on the empty status.
    if (!status) {
        kill(script, SIGKILL);
        waitpid(script, nullptr, 0);
    }
    // By the shells' convention for a process ended by a signal: SIGTERM is 15, so 143 is
    // expected.
    EXPECT_EQ(status, std::optional<int>(128 + SIGTERM)) << readFile(testFileName(".stderr"));
    // Everything it started names the results or its data folder.
    const std::string results = (folder / "large.json").string();
    // Asks afresh at each call. A process that mentions both paths is listed twice, which does no
    // harm, as the list is only compared with an empty one and used for killing.
    const auto running = [&] {
        std::vector<pid_t> pids = processesMentioning(results);
        const std::vector<pid_t> drawing = processesMentioning(scratch.string());
        pids.insert(pids.end(), drawing.begin(), drawing.end());
        return pids;
    };
    bool gone = false;
    // Processes and files may take a moment to go after the script itself has ended, so this looks
    // every 20 ms for up to five seconds. The checks that follow look again and name whatever is
    // left, so running out of time needs no failure of its own.
    for (auto end = std::chrono::steady_clock::now() + 5s;
         !gone && std::chrono::steady_clock::now() < end;) {
        gone = running().empty() && fs::is_empty(scratch) && fs::is_empty(out);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(running(), std::vector<pid_t>{}) << "left running";
    EXPECT_EQ(entries(scratch), std::vector<std::string>{}) << "temporary files left";
    EXPECT_EQ(entries(out), std::vector<std::string>{}) << "files left where the plots go";
    // Reached with something to do only after a failure: the leftovers are killed so that they do
    // not disturb later tests.
    for (const pid_t pid : running()) {
        kill(pid, SIGKILL);
    }
}

// Pixels near the jittered passes' colour, #1f77b4, as antialiased lines and points show it.
int jitteredPassPixels(const Picture& plot)
{
    int count = 0;
    for (size_t i = 0; i + 2 < plot.rgb.size(); i += 3) {
        // Each comparison adds 0 or 1. With a margin below 24 a channel passes from 8 to 54 in
        // red, 96 to 142 in green and 157 to 203 in blue, and all three must pass.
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
            // The value is a reference into the document, so assigning to it changes the sweep
            // itself.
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
                // An array is not a number, so what the branch above has scaled is not scaled a
                // second time.
                if (value.is_number()) {
                    value = 100.0 * value.get<double>();
                }
            }
            for (const char* error : {"error", "stored_error"}) {
                for (const char* key : {"rmse_mean", "rmse_sd", "rmse_min", "rmse_max"}) {
                    // Indexing a JSON object that is not const adds a missing member as null, and
                    // contains is false for null, so a point without one of these blocks passes
                    // through with nothing scaled.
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
        // A folder for each run, so the second plot cannot be mistaken for the first.
        const fs::path out = folder / std::to_string(i);
        const Finished run = runToEnd({JITTERSCENE_PLOT_SWEEP, inputs[i], out.string()}, 60s);
        ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
        plots[i] = readPng((out / "sweep.png").string());
        ASSERT_TRUE(plots[i]) << inputs[i];
    }
    const int original = jitteredPassPixels(*plots[0]);
    const int scaled = jitteredPassPixels(*plots[1]);
    // A floor for the comparison below, which would mean little if the line were hardly found in
    // the first plot.
    EXPECT_GT(original, 200);
    // A hundredfold is two decades on a logarithmic axis. With fixed ranges much of the line would
    // leave the picture; a fifth of its pixels may go, so 1000 in the first plot ask for more than
    // 800 in the second.
    EXPECT_GT(scaled, 0.8 * original) << "the jittered passes' line lost most of its pixels";
}

}  // namespace
