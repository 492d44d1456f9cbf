// docs/make-pictures as a user runs it: ended by a signal or by its display's death, it leaves the
// committed files as they were and nothing running; from results alone it writes the report and
// the plots, refuses results it cannot trust and targets that are not files, and gives the files
// it makes the modes a user's other files get.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/image.h"
#include "support/process.h"
#include "support/renderer.h"
#include "support/scripts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every file a run makes, put in `into` as a committed copy would be; their names.
std::vector<std::string> committedFilesIn(const fs::path& into)
{
    const std::vector<std::string> made{
        "jitterscene.png", "bench.txt",   "outline-zoom.png", "sweep.json",     "benchmark.md",
        "sweep.png",       "shimmer.png", "offsets.png",      "error-maps.png", "flip-maps.png"};
    for (const std::string& name : made) {
        std::ofstream(into / name) << "the committed " << name << "\n";
    }
    return made;
}

TEST(MakePicturesTest, TerminatedDuringTheBenchmarkEndsAtOnceLeavingNothing)
{
    useThisBuild();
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
    if (programsRunOnZink()) {
        GTEST_SKIP() << "zink over lavapipe waits on a killed display inside its Vulkan "
                        "presentation, where no X error reaches the benchmark; its watchdog ends "
                        "it only at the step's deadline";
    }
    useThisBuild();
    unsetenv("DISPLAY");
    const fs::path into = freshFolder("-docs");
    const std::vector<std::string> made = committedFilesIn(into);
    const std::string err = testFileName(".stderr");
    const pid_t script =
        startProcess(sourceDir() + "/docs/make-pictures",
                     {"docs/make-pictures", "--frames", "5", "--into", into.string()},
                     testFileName(".stdout"), err);
    ASSERT_GT(script, 0);
    // Once the sweep, which comes first, has drawn some of its points.
    ASSERT_TRUE(waitUntil(
        [&] { return readFile(err).find("view 2 of 16") != std::string::npos || hasEnded(script); },
        100s))
        << "the sweep never got to its second view; stderr:\n"
        << readFile(err);
    ASSERT_FALSE(hasEnded(script)) << "it ended before the sweep got to its second view; "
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
    // The benchmark's own line, not a crash in the exit handlers that Xlib's default would run.
    EXPECT_NE(readFile(err).find("jitterscene-bench: lost the connection to the X display at "),
              std::string::npos)
        << readFile(err);
    EXPECT_EQ(lastLine(readFile(err)),
              "make-pictures: the sweep failed (status 1); " + into.string() + " is unchanged");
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

// Too few rounds for the sweep: refused before anything is measured, and nothing made.
TEST(MakePicturesTest, TooFewRoundsAreRefusedBeforeAnythingIsMeasured)
{
    useThisBuild();
    unsetenv("DISPLAY");
    const fs::path into = freshFolder("-docs");
    std::ofstream(into / "bench.txt") << "the committed bench.txt\n";
    const Finished run = runToEnd(
        {sourceDir() + "/docs/make-pictures", "--frames", "3", "--into", into.string()}, 60s);
    EXPECT_EQ(run.status, std::optional<int>(1)) << run.err;
    EXPECT_NE(run.err.find("jitterscene-bench: --frames: 3 is too few rounds for --sweep, which "
                           "needs at least 5"),
              std::string::npos)
        << run.err;
    // The benchmark names its renderer as soon as it has a window, before it measures.
    EXPECT_EQ(run.err.find("renderer:"), std::string::npos) << "it measured first:\n" << run.err;
    EXPECT_EQ(lastLine(run.err),
              "make-pictures: the sweep failed (status 2); " + into.string() + " is unchanged");
    EXPECT_EQ(entries(into), std::vector<std::string>{"bench.txt"});
    EXPECT_EQ(readFile((into / "bench.txt").string()), "the committed bench.txt\n");
}

// A run of make-pictures: its options, how long it may take, and the benchmark scenes it measures
// (empty: whichever its sweep chose).
struct WholeRun {
    const char* name;
    std::vector<std::string> options;
    std::chrono::seconds deadline;
    std::vector<std::string> scenes;
};

void PrintTo(const WholeRun& c, std::ostream* out)
{
    *out << c.name;
}

// --small's minute and a half, with two of the benchmark's scenes, for every run of the tests,
// kept however busy the machine running the tests is; the production sweep's 25 minutes (on a
// busy two-core machine more) before a release, under the CTest label "release", on a
// machine as quiet as a published run's.
const WholeRun kWholeRuns[] = {
    {"Small",
     {"--small", "--allow-busy", "--scenes", "checkerboard,fence"},
     500s,
     {"checkerboard", "fence"}},
    {"Production", {}, 2300s, {}},
};

// The benchmark scenes whose points a sweep's results hold, each once, in their order.
std::vector<std::string> scenesIn(const fs::path& results)
{
    const Finished jq =
        runToEnd({"jq", "-r", "[.sizes[].points[].scene | select(. != \"program\")] | unique[]",
                  results.string()},
                 60s);
    EXPECT_EQ(jq.status, std::optional<int>(0)) << jq.err;
    std::vector<std::string> scenes;
    std::istringstream lines(jq.out);
    for (std::string line; std::getline(lines, line);) {
        scenes.push_back(line);
    }
    return scenes;
}

class MakePicturesRunTest : public testing::TestWithParam<WholeRun> {};

// The run, on whatever GL this is (on Mesa 25 one without an accumulation buffer), with the
// outline zoom failing after the sweep: every other file made new from what this GL measures,
// the zoom left as it was, and a failure status.
TEST_P(MakePicturesRunTest, MakesEveryFileThisGlCanMeasureAndKeepsTheSweepWhenAPictureFails)
{
    const WholeRun& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sweep takes a minute or more in the release build, and many times that "
                    "under AddressSanitizer";
#endif
    // Debian 13's llvmpipe is the GL without an accumulation buffer this run is meant for.
    if (programsRunOnZink()) {
        GTEST_SKIP() << "a sweep on zink over lavapipe would take the zink suite's time";
    }
    useThisBuild();
    unsetenv("DISPLAY");
    const fs::path into = freshFolder("-docs");
    const fs::path commands = freshFolder("-commands");
    // ImageMagick itself but for the zoom, the one command that crops.
    standIn(commands, "convert",
            "for a; do [ \"$a\" != -crop ] || { echo 'convert: the zoom fails' >&2; exit 1; }; "
            "done; exec /usr/bin/convert \"$@\"");
    putFirstOnPath(commands);
    std::vector<std::string> made = committedFilesIn(into);
    std::vector<std::string> words{sourceDir() + "/docs/make-pictures", "--frames", "5", "--into",
                                   into.string()};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const Finished run = runToEnd(words, c.deadline);
    EXPECT_EQ(run.status, std::optional<int>(1)) << run.err;
    EXPECT_NE(run.err.find("make-pictures: the outline zoom failed (status 1); outline-zoom.png "
                           "left as it was\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(lastLine(run.err), "make-pictures: " + into.string() +
                                     " has the new sweep and its report; the outline zoom "
                                     "failed, and what they make is as it was");
    // Each scene's pictures, and the report's checks of what the scenes say.
    std::vector<std::string> scenes = scenesIn(into / "sweep.json");
    if (!c.scenes.empty()) {
        std::vector<std::string> asked = c.scenes;
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(scenes, asked);
    }
    std::vector<std::string> expected = made;
    const std::string report = readFile((into / "benchmark.md").string());
    for (const std::string& scene : scenes) {
        for (const std::string& picture :
             {"scene-" + scene + ".png", "scene-" + scene + "-flip.png"}) {
            made.push_back(picture);
            expected.push_back(picture);
            EXPECT_NE(report.find("](" + picture + ")"), std::string::npos)
                << "the report does not show " << picture;
        }
    }
    if (!scenes.empty()) {
        EXPECT_NE(report.find("What the report checks"), std::string::npos) << report;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(into), expected) << "a file was added or removed";
    EXPECT_EQ(readFile((into / "outline-zoom.png").string()), "the committed outline-zoom.png\n");
    for (const std::string& name : made) {
        if (name == "outline-zoom.png") {
            continue;
        }
        EXPECT_NE(readFile((into / name).string()), "the committed " + name + "\n")
            << name << " was not made";
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            // ImageMagick's reading, which takes the error maps' grey too.
            const Finished identify =
                runToEnd({"identify", "-format", "%m %w %h", (into / name).string()}, 60s);
            EXPECT_EQ(identify.out.rfind("PNG ", 0), 0u)
                << name << " is not a PNG: " << identify.err;
            // The maps: panels side by side, each a 250-pixel frame in its border, over their
            // labels and the colour scale.
            const auto mapsOf = [&](int panels) {
                std::istringstream read(identify.out);
                std::string format;
                int width = 0;
                int height = 0;
                read >> format >> width >> height;
                EXPECT_EQ(width, panels * (250 + 2 * 4))
                    << name << ": not " << panels << " maps side by side";
                EXPECT_GT(height, 250 + 2 * 4) << name << ": no labels or scale under the maps";
            };
            // The error maps: five, and the report's caption under them names five.
            if (name == "error-maps.png") {
                mapsOf(5);
                const size_t caption = report.find("Each pixel's largest channel error");
                ASSERT_NE(caption, std::string::npos) << report;
                const std::string line =
                    report.substr(caption, report.find('\n', caption) - caption);
                size_t named = 0;
                for (size_t at = line.find("(RMSE "); at != std::string::npos;
                     at = line.find("(RMSE ", at + 1)) {
                    ++named;
                }
                EXPECT_EQ(named, 5u)
                    << "the caption names other maps than the five drawn: " << line;
            }
            // The FLIP maps: one plain pass, the program's frame, the best alternative and
            // temporal anti-aliasing.
            if (name == "flip-maps.png") {
                mapsOf(4);
            }
            // A scene's pictures: a plain pass, the program's eight passes and the truth, whole
            // over their labels and enlarged under them; its FLIP maps, the first two's.
            if (name.rfind("scene-", 0) == 0) {
                const bool maps =
                    name.size() > 9 && name.compare(name.size() - 9, 9, "-flip.png") == 0;
                std::istringstream read(identify.out);
                std::string format;
                int width = 0;
                int height = 0;
                read >> format >> width >> height;
                if (maps) {
                    EXPECT_GE(width, 2 * (250 + 2 * 4)) << name << ": not two maps side by side";
                } else {
                    EXPECT_EQ(width, 3 * (250 + 2 * 4))
                        << name << ": not three pictures side by side";
                    EXPECT_GT(height, 2 * (250 + 2 * 4)) << name << ": not whole and enlarged";
                }
            }
        }
    }
    EXPECT_EQ(processesMentioning(into.string()), std::vector<pid_t>{}) << "left running";
}

INSTANTIATE_TEST_SUITE_P(Runs, MakePicturesRunTest, testing::ValuesIn(kWholeRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// From results already measured: the report and the plots alone, with no program to measure by.
TEST(MakePicturesTest, FromResultsWritesTheReportAndThePlotsWithoutMeasuring)
{
    useThisBuild();
    unsetenv("DISPLAY");
    setenv("JITTERSCENE_BUILD_DIR", "/nonexistent", 1);
    const fs::path into = freshFolder("-docs");
    const Finished run = runToEnd({sourceDir() + "/docs/make-pictures", "--from",
                                   JITTERSCENE_SWEEP_FIXTURE, "--into", into.string()},
                                  120s);
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    EXPECT_EQ(entries(into), (std::vector<std::string>{"benchmark.md", "offsets.png", "shimmer.png",
                                                       "sweep.json", "sweep.png"}));
    EXPECT_EQ(readFile((into / "sweep.json").string()), readFile(JITTERSCENE_SWEEP_FIXTURE));
    EXPECT_EQ(readFile((into / "benchmark.md").string()), readFile(JITTERSCENE_REPORT_FIXTURE))
        << "the report differs from the one docs/write-benchmark writes from the same results";
    for (const char* plot : {"sweep.png", "shimmer.png", "offsets.png"}) {
        EXPECT_TRUE(readPng((into / plot).string())) << plot << " is not a PNG";
    }
}

// Results the report cannot trust: the check's line naming the field, then the script's own,
// and nothing made.
struct Untrusted {
    const char* name;
    const char* jq;  // the change to the fixture
    const char* says;
};

void PrintTo(const Untrusted& c, std::ostream* out)
{
    *out << c.name;
}

const Untrusted kUntrusted[] = {
    {"NotJson", nullptr, "not JSON"},
    {"NegativeWidth", ".sizes[0].width = -5", "sizes[0].width is -5, not a positive integer"},
    {"FormatOne", "del(.format)", "results format 1, this reader reads formats 2 to 3"},
    {"TextForViews", ".views = \"abc\"", "views is \"abc\", not an array"},
};

class MakePicturesUntrustedTest : public testing::TestWithParam<Untrusted> {};

TEST_P(MakePicturesUntrustedTest, FromThemLeavesTheFilesAsTheyWere)
{
    const Untrusted& c = GetParam();
    useThisBuild();
    const fs::path into = freshFolder("-docs");
    std::ofstream(into / "benchmark.md") << "the committed benchmark.md\n";
    const fs::path bad = into / "bad.json";
    if (c.jq == nullptr) {
        std::ofstream(bad) << "{\"sizes\": [";
    } else {
        const Finished made = runToEnd({"jq", c.jq, JITTERSCENE_SWEEP_FIXTURE}, 60s);
        ASSERT_EQ(made.status, std::optional<int>(0)) << made.err;
        std::ofstream(bad) << made.out;
    }
    const Finished run = runToEnd(
        {sourceDir() + "/docs/make-pictures", "--from", bad.string(), "--into", into.string()},
        60s);
    EXPECT_EQ(run.status, std::optional<int>(1));
    const std::string check = "write-benchmark: " + bad.string() + ": " + c.says;
    EXPECT_EQ(run.err.rfind(check, 0), 0u)
        << "expected a line starting: " << check << "\nsaw: " << run.err;
    EXPECT_EQ(lastLine(run.err), "make-pictures: the check of " + bad.string() +
                                     " failed (status 1); " + into.string() + " is unchanged");
    EXPECT_EQ(entries(into), (std::vector<std::string>{"bad.json", "benchmark.md"}));
    EXPECT_EQ(readFile((into / "benchmark.md").string()), "the committed benchmark.md\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, MakePicturesUntrustedTest, testing::ValuesIn(kUntrusted),
                         [](const auto& info) { return std::string(info.param.name); });

// The files it makes take the umask's mode where they are new, keep the mode of those they
// replace, and a target that is not a regular file stops it before anything is made.
TEST(MakePicturesTest, FromResultsNewFilesFollowTheUmaskAndReplacedOnesKeepTheirMode)
{
    useThisBuild();
    const fs::path into = freshFolder("-docs");
    std::ofstream(into / "benchmark.md") << "the committed benchmark.md\n";
    fs::permissions(into / "benchmark.md", fs::perms(0640));
    const mode_t old = umask(077);
    const Finished run = runToEnd({sourceDir() + "/docs/make-pictures", "--from",
                                   JITTERSCENE_SWEEP_FIXTURE, "--into", into.string()},
                                  120s);
    umask(old);
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    for (const std::string& name : entries(into)) {
        const auto expected = fs::perms(name == "benchmark.md" ? 0640 : 0600);
        EXPECT_EQ(fs::status(into / name).permissions(), expected) << name;
    }
}

TEST(MakePicturesTest, FromResultsOntoAFifoMakesNothing)
{
    useThisBuild();
    const fs::path into = freshFolder("-docs");
    std::ofstream(into / "benchmark.md") << "the committed benchmark.md\n";
    ASSERT_EQ(mkfifo((into / "sweep.png").c_str(), 0644), 0);
    const Finished run = runToEnd({sourceDir() + "/docs/make-pictures", "--from",
                                   JITTERSCENE_SWEEP_FIXTURE, "--into", into.string()},
                                  60s);
    EXPECT_EQ(run.status, std::optional<int>(1));
    EXPECT_EQ(run.err, "make-pictures: " + (into / "sweep.png").string() +
                           " is not a regular file; " + into.string() + " is unchanged\n");
    EXPECT_TRUE(fs::is_fifo(into / "sweep.png"));
    EXPECT_EQ(entries(into), (std::vector<std::string>{"benchmark.md", "sweep.png"}));
    EXPECT_EQ(readFile((into / "benchmark.md").string()), "the committed benchmark.md\n");
}

}  // namespace
