// A fixture for tests of the program as a user runs it: its own process, its window on the
// test's X display, keys typed through the X server, and its exit status.
#ifndef JITTERSCENE_TESTS_PROGRAM_WINDOW_H
#define JITTERSCENE_TESTS_PROGRAM_WINDOW_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/image.h"

// Last: Xlib's macros (None, Bool, Status, True) would clash with names in other headers, so
// files that include this one include it after the rest.
#include <X11/Xlib.h>

class ProgramTest : public testing::Test {
  protected:
    using Clock = std::chrono::steady_clock;

    // Starting takes a moment on a software renderer; a hung program must still fail in time.
    static constexpr auto kStartTimeout = std::chrono::seconds(20);
    static constexpr auto kExitTimeout = std::chrono::seconds(5);
    // Long enough for a redisplay that a key had requested to have happened.
    static constexpr auto kQuietPeriod = std::chrono::milliseconds(400);

    void SetUp() override;
    // Saves the pictures of a failed test, and kills the program if it is still running.
    void TearDown() override;

    // Points the fixture, and the programs it starts, at another X display than its own.
    void useDisplay(const std::string& name);

    // Starts the program as `argv0` with `args`, and waits until its window shows its first
    // frame.
    void start(const std::string& argv0, const std::vector<std::string>& args = {});

    // Starts the program under a tool such as valgrind, `command` being the tool and its
    // options, and waits up to `timeout` for the first frame.
    void startUnder(const std::vector<std::string>& command, Clock::duration timeout);

    // A deadline for a program that a tool such as valgrind slows many times: it passes once the
    // program has had `cpu` of processor time, or once `wall` has passed. On a busy machine the
    // program gets a fraction of each second, and the wall clock alone would judge the machine.
    struct Budget {
        Clock::duration cpu;
        Clock::duration wall;
    };
    void startUnder(const std::vector<std::string>& command, Budget budget);

    // Starts `path` with the argument vector `words`, and waits up to `timeout` for a
    // window titled `title` to show its first frame (expectedFrame), which becomes firstFrame_.
    void launch(const std::string& path, const std::vector<std::string>& words,
                const std::string& title, Clock::duration timeout);

    // A check of what the window shows, saying why it fails.
    using Expectation = std::function<testing::AssertionResult(const Picture&)>;

    // The program's frame at the window's present size, as the reference pictures have it,
    // within the tolerance of the window's channel depth; where no reference has that size, any
    // picture that shows something and has stopped changing.
    Expectation expectedFrame();

    // Grabs the window again and again until `expected` holds for what it shows, the program
    // ends, or `deadline` passes: a frame is on screen when the program and the X server are
    // done with it, which on a loaded machine may be long after it was asked for. The last
    // picture grabbed is kept as `label` and left in `shown`; the result says why it failed.
    testing::AssertionResult waitForPicture(const std::string& label, const Expectation& expected,
                                            Clock::time_point deadline, Picture* shown = nullptr);

    // Fills the whole window from outside with kPaint, a green that no lit solid here
    // shows: any frame the program draws afterwards replaces it.
    static constexpr Rgb kPaint{0, 255, 0};

    void paintOver();

    // Waits for a frame drawn from now on: the window is painted over from outside and exposed,
    // so the program draws once more after every event already sent to it (a resize, say), and
    // a picture counts once none of the paint is left and it meets `expected` (when given).
    testing::AssertionResult nextFrame(const std::string& label, Clock::time_point deadline,
                                       Picture* shown, const Expectation& expected = {});

    // Whether what the window shows now stays as it is for `period`: the program draws nothing
    // unasked.
    bool staysUnchanged(const Picture& now, Clock::duration period);

    // The top-level window whose WM_NAME is `title`, that is on screen and that the started
    // program (or a process it started) made, as the server's X-Resource extension names its
    // client's process, if there is one.
    Window findWindow(const std::string& title);

    // Whether the program has not ended yet.
    bool running();

    // How the program ended, once running() has said it has: its status and what it said.
    std::string howItEnded();

    // The exit status, once the program has ended within `timeout`, or within `budget`.
    std::optional<int> waitForExit(Clock::duration timeout);
    std::optional<int> waitForExit(Budget budget);

    // Whether `deadline` has passed, or the processor time a Budget allows the program.
    bool pastDeadline(Clock::time_point deadline);

    // What the window shows now, read from the X server, on the 0-255 scale; an empty picture
    // where the window is gone or changed its size while being read.
    Picture grab();

    // Whether the window's visual keeps 8 bits a channel, as the reference pictures do.
    bool hasEightBitsAChannel();

    // Types one key through the X server into the program's window, as a keyboard would,
    // holding `modifier` (a keysym such as XK_Shift_L) down around it when there is one.
    void type(KeySym key, KeySym modifier = NoSymbol);

    // Asks the program to close its window, as a window manager's close button does: the
    // WM_DELETE_WINDOW message of the ICCCM.
    void closeAsTheWindowManagerDoes();

    // Takes `window` for the program's, whose going away with the program is no X error of the
    // test's: a program that ends at once may take it while the test still looks at it.
    void drive(Window window);

    // Keeps a picture to be saved with the others if the test fails.
    const Picture& keep(const std::string& label, Picture image);

    Display* display_ = nullptr;
    Window window_ = 0;
    pid_t pid_ = -1;
    int status_ = 0;
    int starts_ = 0;
    // The processor time the program may have used by the end of what is waited for, if a
    // Budget limits it.
    std::optional<Clock::duration> cpuLimit_;
    std::string title_;
    std::string stdoutPath_;
    std::string stderrPath_;
    Picture firstFrame_;
    PictureKeeper pictures_;
};

// The same tests on each way the program averages its frames: with JITTERSCENE_AVERAGING
// unset (the accumulation buffer, skipped where the display offers none) and "framebuffer".
class AveragedProgramTest : public ProgramTest, public testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override;
};

// JITTERSCENE_AVERAGING's values for AveragedProgramTest, and their names in test names.
inline constexpr const char* kProgramAveragings[] = {nullptr, "framebuffer"};
std::string programAveragingName(const char* averaging);

#endif
