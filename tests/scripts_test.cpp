// script/run as a user runs it: on the display it is given, and leaving nothing running however
// it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

}  // namespace
