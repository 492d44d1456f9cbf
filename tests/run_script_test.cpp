// script/run as a user runs it: on the display it is given, or in a private Xvfb whose
// screenshot it saves; saying in one line what is missing or what went wrong; and leaving
// nothing running however it ends, a stopped program or display included.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/private_display.h"
#include "support/process.h"
#include "support/scripts.h"

// Last, for Xlib's macros.
#include "support/program_window.h"

#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starting the program and its first frame take a while on a loaded machine.
constexpr auto kProgramStarts = 60s;
// The script's own deadlines (20 s for a window, 20 s for a frame, each X query 5 s) and then
// some.
constexpr auto kScriptGivesUp = 120s;
// What "at once" is allowed to take on a busy machine; the faults it catches waited for ever.
constexpr auto kEndsAtOnce = 10s;

// The display a process was started on, from its environment; empty when it has none.
std::string displayOf(pid_t pid)
{
    // Led by a newline, so that the variable is found first in the list too.
    std::string environment = "\n" + readFile("/proc/" + std::to_string(pid) + "/environ");
    std::replace(environment.begin(), environment.end(), '\0', '\n');
    const size_t at = environment.find("\nDISPLAY=");
    if (at == std::string::npos) {
        return "";
    }
    const size_t start = at + std::string("\nDISPLAY=").size();
    return environment.substr(start, environment.find('\n', start) - start);
}

// Whether a top-level window shows on `display` within `timeout`.
bool windowComes(const std::string& display, std::chrono::milliseconds timeout)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    auto mapped = [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool found = false;
        XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            found = found || (XGetWindowAttributes(connection, children[i], &attributes) &&
                              attributes.map_state == IsViewable);
        }
        XFree(children);
        return found;
    };
    const bool came = waitUntil(mapped, timeout);
    XCloseDisplay(connection);
    return came;
}

// The one child named `command` the script has started, once it has; none when the script
// ended first or started more than one.
std::optional<pid_t> childOnceStarted(pid_t script, const std::string& command)
{
    std::vector<pid_t> children;
    waitUntil([&] { return !(children = childrenOf(script, command)).empty() || hasEnded(script); },
              kProgramStarts);
    return children.size() == 1 ? std::optional<pid_t>(children[0]) : std::nullopt;
}

// Whatever a script left running, the test does not leave.
void killAll(const std::vector<pid_t>& pids)
{
    for (const pid_t pid : pids) {
        if (!hasEnded(pid)) {
            kill(pid, SIGCONT);
            kill(pid, SIGKILL);
        }
    }
}

using RunScriptTest = ProgramTest;

TEST_F(RunScriptTest, GivenDisplayOptionItRunsThereWithoutAPrivateDisplay)
{
    useThisBuild();
    const std::string display = usePrivateDisplay();
    // Nothing else tells it where to go.
    unsetenv("DISPLAY");
    launch(sourceDir() + "/script/run", {"script/run", "-display", display}, JITTERSCENE_BINARY,
           kStartTimeout);
    ASSERT_NE(window_, 0u);
    const pid_t script = pid_;
    EXPECT_EQ(childrenOf(script, "Xvfb"), std::vector<pid_t>{}) << "it started a display";
    type(XK_Escape);
    EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
    EXPECT_EQ(readFile(stdoutPath_).find("screenshot"), std::string::npos)
        << "it took a screenshot in a private display: " << readFile(stdoutPath_);
}

// The screenshot is the user's file like any other: its mode follows their umask.
struct Umask {
    const char* name;
    mode_t umask;
    fs::perms mode;
};

void PrintTo(const Umask& c, std::ostream* out)
{
    *out << c.name;
}

const Umask kUmasks[] = {
    {"Umask022", 022, fs::perms(0644)},
    {"Umask077", 077, fs::perms(0600)},
};

class RunScriptScreenshotTest : public testing::TestWithParam<Umask> {};

TEST_P(RunScriptScreenshotTest, IsSavedWholeWithTheModeTheUmaskGives)
{
    const Umask& c = GetParam();
    useThisBuild();
    unsetenv("DISPLAY");
    // A build folder of this test's own, so that no other run writes its screenshot here.
    const fs::path build = freshFolder("-build");
    fs::create_symlink(JITTERSCENE_BINARY, build / "jitterscene");
    setenv("JITTERSCENE_BUILD_DIR", build.c_str(), 1);
    const mode_t before = umask(c.umask);
    const Finished run = runToEnd({sourceDir() + "/script/run"}, kScriptGivesUp);
    umask(before);
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    const fs::path shot = build / "jitterscene.png";
    EXPECT_EQ(run.out, "screenshot: " + fs::canonical(shot).string() + "\nexit status: 0\n");
    EXPECT_EQ(fs::status(shot).permissions(), c.mode)
        << std::oct << "umask " << c.umask << ": mode "
        << static_cast<unsigned>(fs::status(shot).permissions()) << ", not "
        << static_cast<unsigned>(c.mode);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(build)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"jitterscene", "jitterscene.png"}))
        << "a picture it took was left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, RunScriptScreenshotTest, testing::ValuesIn(kUmasks),
                         [](const auto& info) { return std::string(info.param.name); });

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
    if (!c.ownDisplay) {
        words.insert(words.end(), {"-display", usePrivateDisplay()});
    }
    unsetenv("DISPLAY");
    const std::string err = testFileName(".stderr");
    const pid_t script =
        startProcess(sourceDir() + "/script/run", words, testFileName(".stdout"), err);
    ASSERT_GT(script, 0);
    const std::optional<pid_t> program = childOnceStarted(script, "jitterscene");
    ASSERT_TRUE(program) << "the program never started; stderr:\n" << readFile(err);
    const std::vector<pid_t> display = childrenOf(script, "Xvfb");
    EXPECT_EQ(display.size(), c.ownDisplay ? 1u : 0u);
    // On the given display the program runs until it is ended: it is ended with its window
    // open. In its own display the script ends it after the first frame, so it is ended at once.
    if (!c.ownDisplay) {
        EXPECT_TRUE(windowComes(words[2], kProgramStarts)) << "no window came";
    }
    if (c.programStopped) {
        kill(*program, SIGSTOP);
    }

    kill(script, c.signal);
    EXPECT_EQ(reap(script, kEndsAtOnce), std::optional<int>(128 + c.signal)) << readFile(err);
    EXPECT_TRUE(waitUntil([&] { return hasEnded(*program); }, 5s)) << "the program still runs";
    for (const pid_t server : display) {
        EXPECT_TRUE(waitUntil([&] { return hasEnded(server); }, 5s)) << "its Xvfb still runs";
    }
    killAll(display);
    killAll({*program});
}

INSTANTIATE_TEST_SUITE_P(Cases, RunScriptEndTest, testing::ValuesIn(kWaysOut),
                         [](const auto& info) { return std::string(info.param.name); });

// Its private Xvfb stopped (SIGSTOP) while the script waits on an X query: every query it makes
// then hangs. Signalled, it ends at once; left alone, it ends by itself saying so.
struct StoppedDisplay {
    const char* name;
    // Where the display stops: "xdotool" while it looks for a window that never comes (a
    // program that opens none), "import" while it takes pictures of a window that stays black.
    const char* during;
    int signal;  // 0: none
    std::optional<int> status;
    const char* says;  // the start of the last line; null: anything
};

void PrintTo(const StoppedDisplay& c, std::ostream* out)
{
    *out << c.name;
}

const StoppedDisplay kStoppedDisplays[] = {
    {"TerminatedLookingForTheWindow", "xdotool", SIGTERM, 128 + SIGTERM, nullptr},
    {"LeftAloneLookingForTheWindow", "xdotool", 0, 1, "run: the private X display (Xvfb :"},
    {"TerminatedTakingThePicture", "import", SIGTERM, 128 + SIGTERM, nullptr},
    {"LeftAloneTakingThePicture", "import", 0, 1, "run: the private X display (Xvfb :"},
};

// Whether the script waits on an X query (run through timeout) whose command line holds `word`.
bool queryRuns(pid_t script, const std::string& word)
{
    for (const pid_t query : childrenOf(script, "timeout")) {
        if (readFile("/proc/" + std::to_string(query) + "/cmdline").find(word) !=
            std::string::npos) {
            return true;
        }
    }
    return false;
}

class RunScriptStoppedDisplayTest : public testing::TestWithParam<StoppedDisplay> {};

TEST_P(RunScriptStoppedDisplayTest, EndsWithItsDisplayAndProgram)
{
    const StoppedDisplay& c = GetParam();
    useThisBuild();
    unsetenv("DISPLAY");
    // A build folder of this test's own, so that whatever it started can be found.
    const fs::path build = freshFolder("-build");
    if (c.during == std::string("xdotool")) {
        standIn(build, "jitterscene", "while :; do sleep 0.2; done");
    } else {
        // A window of the program's name that stays black: ImageMagick's viewer showing black.
        standIn(build, "jitterscene", "display -title jitterscene -size 250x250 xc:black");
    }
    setenv("JITTERSCENE_BUILD_DIR", build.c_str(), 1);
    const std::string err = testFileName(".stderr");
    const pid_t script =
        startProcess(sourceDir() + "/script/run", {"script/run"}, testFileName(".stdout"), err);
    ASSERT_GT(script, 0);
    const std::optional<pid_t> program = childOnceStarted(script, "jitterscene");
    ASSERT_TRUE(program) << "the program never started; stderr:\n" << readFile(err);
    const std::vector<pid_t> display = childrenOf(script, "Xvfb");
    ASSERT_EQ(display.size(), 1u) << readFile(err);
    ASSERT_TRUE(
        waitUntil([&] { return queryRuns(script, c.during) || hasEnded(script); }, kProgramStarts));
    ASSERT_FALSE(hasEnded(script)) << readFile(err);
    kill(display[0], SIGSTOP);

    if (c.signal != 0) {
        kill(script, c.signal);
    }
    const std::optional<int> status = reap(script, c.signal != 0 ? kEndsAtOnce : kScriptGivesUp);
    EXPECT_EQ(status, c.status) << readFile(err);
    if (c.says != nullptr) {
        EXPECT_EQ(lastLine(readFile(err)).rfind(c.says, 0), 0u)
            << "expected: " << c.says << "...\nsaw: " << readFile(err);
    }
    EXPECT_TRUE(waitUntil([&] { return hasEnded(display[0]); }, 10s)) << "its Xvfb still runs";
    EXPECT_TRUE(waitUntil([&] { return hasEnded(*program); }, 10s)) << "the program still runs";
    EXPECT_EQ(processesMentioning(build.string()), std::vector<pid_t>{}) << "left running";
    killAll(display);
    killAll(processesMentioning(build.string()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RunScriptStoppedDisplayTest, testing::ValuesIn(kStoppedDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

// Fresh machines share one process table, and each runs this test in a build folder of the
// same name: what the tests above end or call left running is what this test started, never
// the other run's program, though it mentions the same folder.
TEST(RunScriptLeftoversTest, AreThisRunsOnlyNotAnotherRunsInAFolderOfTheSameName)
{
    const fs::path build = freshFolder("-build");
    const std::string program = standIn(build, "jitterscene", "while :; do sleep 0.2; done");
    const pid_t ours = startProcess(program, {program}, testFileName(".ours"), "/dev/null");
    // As another run's test starts it: from a test process of its own.
    const pid_t theirs = startProcess("env", {"env", "JITTERSCENE_TEST_RUN=another", program},
                                      testFileName(".theirs"), "/dev/null");
    ASSERT_GT(ours, 0);
    ASSERT_GT(theirs, 0);
    const auto runsIt = [&](pid_t pid) {
        return readFile("/proc/" + std::to_string(pid) + "/cmdline").find(program) !=
               std::string::npos;
    };
    // env's own command line names the program too: theirs counts once env has made way for it.
    const auto carriesAnotherMark = [&](pid_t pid) {
        return readFile("/proc/" + std::to_string(pid) + "/environ")
                   .find("JITTERSCENE_TEST_RUN=another") != std::string::npos;
    };
    EXPECT_TRUE(
        waitUntil([&] { return runsIt(ours) && runsIt(theirs) && carriesAnotherMark(theirs); },
                  kProgramStarts));
    EXPECT_EQ(processesMentioning(build.string()), std::vector<pid_t>{ours});
    kill(ours, SIGKILL);
    kill(theirs, SIGKILL);
    reap(ours, kEndsAtOnce);
    reap(theirs, kEndsAtOnce);
}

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
        // Without an accumulation visual the window never opens.
        if (!accumulation) {
            GTEST_SKIP() << kNoAccumulationBuffer;
        }
        setenv("GALLIUM_DRIVER", c.driver, 1);
    }
    if (c.tool != nullptr) {
        const std::string path = pathWithout(c.tool);
        setenv("PATH", path.c_str(), 1);
    }
    const Finished run = runToEnd({sourceDir() + "/script/run"}, kScriptGivesUp);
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
        startProcess(sourceDir() + "/script/run", {"script/run"}, testFileName(".stdout"), err);
    ASSERT_GT(script, 0);
    const std::optional<pid_t> program = childOnceStarted(script, "jitterscene");
    ASSERT_TRUE(program) << "the program never started; stderr:\n" << readFile(err);
    const std::string display = displayOf(*program);
    ASSERT_FALSE(display.empty());
    EXPECT_TRUE(windowComes(display, kProgramStarts)) << "no window came on " << display;
    kill(*program, SIGKILL);

    const std::optional<int> status = reap(script, kScriptGivesUp);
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
    const std::string cmake = standIn(tools, "cmake",
                                      "[ \"$1\" = --child ] || \"$0\" --child &\n"
                                      "while :; do sleep 0.2; done")
                                  .string();
    putFirstOnPath(tools);
    const pid_t script = startProcess(sourceDir() + "/script/run", {"script/run"},
                                      testFileName(".stdout"), testFileName(".stderr"));
    ASSERT_GT(script, 0);
    ASSERT_TRUE(waitUntil([&] { return processesMentioning(cmake).size() == 2; }, 60s))
        << "the build never started";
    kill(script, SIGTERM);
    EXPECT_EQ(reap(script, kEndsAtOnce), std::optional<int>(128 + SIGTERM));
    EXPECT_TRUE(waitUntil([&] { return processesMentioning(cmake).empty(); }, 5s))
        << "the build still runs";
    killAll(processesMentioning(cmake));
}

}  // namespace
