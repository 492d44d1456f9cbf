// The program's look at its own window, made where users' windows are resized as they appear,
// maximised by a window manager, or short of memory: it never breaks the program, never refuses
// a window that shows the frame, and the frame is drawn at the window's size. An error left
// pending by another layer is not taken for the frame's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/image.h"
#include "support/private_display.h"
#include "support/process.h"
#include "support/reference.h"
#include "support/renderer.h"

// Last: Xlib's macros would clash with names in the headers above.
#include "support/program_window.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace {

Picture freshFrame()
{
    const std::optional<Picture> fresh = readPng(referencePath("frame-250x250"));
    EXPECT_TRUE(fresh) << "cannot read " << referencePath("frame-250x250");
    return fresh.value_or(Picture{});
}

// The frame at `width` x `height`: the window at that size, its lit area where a fresh 250 x
// 250 frame's scales to.
std::function<testing::AssertionResult(const Picture&)> frameAt(int width, int height)
{
    return [width, height, fresh = freshFrame()](const Picture& shown) {
        if (shown.width != width || shown.height != height) {
            return testing::AssertionFailure()
                   << "the window is " << shown.width << "x" << shown.height << ", not " << width
                   << "x" << height;
        }
        return litAreaScalesLike(shown, fresh);
    };
}

class WindowCheckTest : public AveragedProgramTest {
  protected:
    // Starts the program titled `title` and returns as soon as its window is on screen,
    // before it has drawn anything.
    void startWithoutWaiting(const std::string& title)
    {
        title_ = title;
        stdoutPath_ = testFileName("-" + title + ".stdout");
        stderrPath_ = testFileName("-" + title + ".stderr");
        pid_ = startProcess(JITTERSCENE_BINARY, {title}, stdoutPath_, stderrPath_);
        ASSERT_GT(pid_, 0);
        const auto deadline = Clock::now() + kStartTimeout;
        while (!(window_ = findWindow(title_))) {
            ASSERT_LT(Clock::now(), deadline) << "no window titled \"" << title_ << "\" appeared";
            ASSERT_TRUE(running())
                << "the program ended before opening its window: " << readFile(stderrPath_);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Loads `library` into the program before the others, as a GL tracing layer would be.
    void preload(const std::string& library)
    {
        const char* preloaded = std::getenv("LD_PRELOAD");
        setenv("LD_PRELOAD", (library + (preloaded ? std::string(":") + preloaded : "")).c_str(),
               1);
        // The sanitizers' runtime need not come first for a library that allocates nothing.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv(
            "ASAN_OPTIONS",
            ((asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0").c_str(),
            1);
    }

    void endWithEscape(const std::string& label)
    {
        type(XK_Escape);
        EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0))
            << label << ": " << readFile(stderrPath_);
        EXPECT_EQ(readFile(stderrPath_), "") << label;
    }
};

// Resized the moment it appears, before its first frame: smaller than the first viewport's
// centre (where a read-back of the old size crashed), larger, and wider.
TEST_P(WindowCheckTest, AWindowResizedAsItAppearsDrawsItsFrameAtTheNewSize)
{
    const struct {
        int width, height;
    } sizes[] = {{124, 124}, {400, 300}, {300, 150}};
    for (const auto& size : sizes) {
        const std::string label =
            "resized-to-" + std::to_string(size.width) + "x" + std::to_string(size.height);
        ASSERT_NO_FATAL_FAILURE(startWithoutWaiting(label));
        XResizeWindow(display_, window_, size.width, size.height);
        XSync(display_, False);
        EXPECT_TRUE(
            waitForPicture(label, frameAt(size.width, size.height), Clock::now() + kStartTimeout))
            << readFile(stderrPath_);
        ASSERT_NO_FATAL_FAILURE(endWithEscape(label));
    }
}

// The window manager's own client list: its windows are children of frames it made, not of
// the root.
Window clientTitled(Display* display, const std::string& title)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 1024, False,
                           XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
        data != nullptr) {
        const auto* windows = reinterpret_cast<const Window*>(data);
        for (unsigned long i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            if (XFetchName(display, windows[i], &name) != 0 && name != nullptr && title == name) {
                found = windows[i];
            }
            XFree(name);
        }
    }
    XFree(data);
    return found;
}

// Openbox, told to maximise every window as tiling window managers do.
class MaximisingWindowManager {
  public:
    explicit MaximisingWindowManager(Display* display)
    {
        const std::string config = std::filesystem::absolute(testFileName("-openbox.xml"));
        std::ofstream(config) << R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications><application class="*"><maximized>yes</maximized></application></applications>
</openbox_config>
)";
        pid_ = startProcess("openbox", {"openbox", "--config-file", config},
                            testFileName("-openbox.stdout"), testFileName("-openbox.stderr"));
        // It owns the screen's selection before it is ready to manage windows, and says it is
        // (by naming its check window on the root) once it is.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ready(display) && !hasEnded(pid_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        managing_ = ready(display);
    }
    ~MaximisingWindowManager()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            ::waitForExit(pid_, std::chrono::seconds(5));
        }
    }
    MaximisingWindowManager(const MaximisingWindowManager&) = delete;
    MaximisingWindowManager& operator=(const MaximisingWindowManager&) = delete;

    bool managing() const { return managing_; }

  private:
    static bool ready(Display* display)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        const bool named =
            XGetWindowProperty(display, DefaultRootWindow(display),
                               XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
            count == 1;
        XFree(data);
        return named && XGetSelectionOwner(display, XInternAtom(display, "WM_S0", False)) != 0;
    }

    pid_t pid_ = -1;
    bool managing_ = false;
};

class MaximisedWindowTest : public WindowCheckTest {
  protected:
    const XvfbServer server_{"800x600x24"};
};

// The window manager maximises the window as it maps it: the program draws the frame at the
// size it was given and keeps it up, rather than refusing the GL or drawing the first size.
TEST_P(MaximisedWindowTest, AWindowMaximisedAsItAppearsDrawsItsFrameAtTheNewSize)
{
    ASSERT_NO_FATAL_FAILURE(useDisplay(server_.name()));
    const MaximisingWindowManager manager(display_);
    ASSERT_TRUE(manager.managing())
        << "openbox did not start: " << readFile(testFileName("-openbox.stderr"));
    title_ = "maximised";
    stdoutPath_ = testFileName(".stdout");
    stderrPath_ = testFileName(".stderr");
    pid_ = startProcess(JITTERSCENE_BINARY, {title_}, stdoutPath_, stderrPath_);
    ASSERT_GT(pid_, 0);
    const auto deadline = Clock::now() + kStartTimeout;
    while (!(window_ = clientTitled(display_, title_))) {
        if (Clock::now() > deadline) {
            // Seen on a bare Debian 12, where openbox manages nothing for a while after it
            // says it is ready: the window manager's fault, which a running program cannot mend.
            GTEST_SKIP() << "openbox managed no window in " << kStartTimeout.count() << " s";
        }
        ASSERT_TRUE(running()) << readFile(stderrPath_);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    drive(window_);
    // Maximised: the whole screen's width, and its height less the title bar.
    const auto maximised = [this](const Picture& shown) {
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, window_, &attributes);
        if (attributes.width < 600 || attributes.width == 250 || attributes.height == 250) {
            return testing::AssertionFailure()
                   << "not maximised: " << attributes.width << "x" << attributes.height;
        }
        return frameAt(attributes.width, attributes.height)(shown);
    };
    EXPECT_TRUE(waitForPicture("maximised", maximised, deadline)) << readFile(stderrPath_);
    ASSERT_TRUE(running()) << readFile(stderrPath_);
    ASSERT_NO_FATAL_FAILURE(endWithEscape("maximised"));
}

INSTANTIATE_TEST_SUITE_P(Averaging, WindowCheckTest, testing::ValuesIn(kProgramAveragings),
                         [](const auto& info) { return programAveragingName(info.param); });
INSTANTIATE_TEST_SUITE_P(Averaging, MaximisedWindowTest, testing::ValuesIn(kProgramAveragings),
                         [](const auto& info) { return programAveragingName(info.param); });

// A GL error left pending by a layer between the program and the GL: the frame is drawn and
// shown, not refused for an error its own calls did not raise.
TEST_P(WindowCheckTest, AnErrorPendingBeforeTheFrameIsNotTheFramesOwn)
{
    preload(PENDING_GL_ERROR_LIBRARY);
    ASSERT_NO_FATAL_FAILURE(start("pending-error"));
    ASSERT_NO_FATAL_FAILURE(endWithEscape("pending-error"));
}

// A frame that crashes ends the program with the signal, after one line naming the stage and,
// where the fault was on another thread than the program's, that it was the driver's.
TEST_P(WindowCheckTest, ACrashInAFrameIsSaidInOneLineNamingWhoseThreadItWasOn)
{
    preload(CRASH_IN_FRAME_LIBRARY);
    setenv("DISPLAY", usePrivateDisplay().c_str(), 1);
    const struct {
        const char* where;
        const char* line;
    } cases[] = {
        {"main", ": died of a segmentation fault while drawing a frame\n"},
        {"thread",
         ": died of a segmentation fault in a thread of the OpenGL driver while drawing a "
         "frame\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        setenv("CRASH_IN_FRAME", c.where, 1);
        const Finished run = runToEnd({JITTERSCENE_BINARY}, kExitTimeout + kStartTimeout);
        EXPECT_EQ(run.status, std::optional<int>(128 + SIGSEGV));
        EXPECT_EQ(run.err, JITTERSCENE_BINARY + std::string(c.line));
    }
}

// A frame the GL could not draw ends the program with one line naming the frame's size; but
// resized on the X server as it was drawn, the window's frame fails for the new size on some
// GLs (zink), and the frame at the new size, which the reshape brings, is the one judged.
TEST_P(WindowCheckTest, AFrameOutOfMemoryEndsTheProgramUnlessTheWindowWasResizedUnderIt)
{
    preload(OUT_OF_MEMORY_IN_FRAME_LIBRARY);
    unsetenv("RESIZE_IN_FRAME");
    ASSERT_NO_FATAL_FAILURE(startWithoutWaiting("out-of-memory"));
    EXPECT_EQ(waitForExit(kStartTimeout), std::optional<int>(1));
    EXPECT_EQ(readFile(stderrPath_),
              "out-of-memory: cannot draw the frame at 250 x 250: OpenGL is out of memory\n");

    setenv("RESIZE_IN_FRAME", "300x200", 1);
    ASSERT_NO_FATAL_FAILURE(startWithoutWaiting("out-of-memory-resized"));
    EXPECT_TRUE(
        waitForPicture("out-of-memory-resized", frameAt(300, 200), Clock::now() + kStartTimeout))
        << readFile(stderrPath_);
    ASSERT_NO_FATAL_FAILURE(endWithEscape("out-of-memory-resized"));
}

// Started short of memory, the program, or the GL driver under it, fails somewhere; wherever
// that is, the program's own line, naming what it was doing, is the last word, and the status
// is a failure (1) or the signal that ended it, never 0. Or it had enough, and shows its frame:
// never a black window waiting for ever on a driver that stopped.
TEST_P(WindowCheckTest, ShortOfMemoryAtStartItEndsWithALineOfItsOwnOrShowsItsFrame)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a program built with AddressSanitizer cannot start under an address-space "
                    "limit";
#endif
    if (programsRunOnZink()) {
        GTEST_SKIP() << kZinkUnderAddressLimit;
    }
    const auto lit = frameAt(250, 250);
    // The driver's needs grow with its rasterizer threads, one a core unless told. From too
    // little to load the driver up to about what two threads take; and with eight, limits at
    // which llvmpipe waits for ever on a thread it could not start.
    const struct {
        const char* threads;
        const char* limit;
    } cases[] = {{"2", "100000"}, {"2", "250000"}, {"2", "350000"}, {"2", "450000"},
                 {"8", "250000"}, {"8", "300000"}, {"8", "400000"}};
    for (const auto& [threads, limit] : cases) {
        setenv("LP_NUM_THREADS", threads, 1);
        const std::string label = std::string("threads-") + threads + "-under-" + limit + "-KiB";
        title_ = label;
        stdoutPath_ = testFileName("-" + label + ".stdout");
        stderrPath_ = testFileName("-" + label + ".stderr");
        // Titled by its limit: exec -a gives the program its argv[0].
        pid_ = startProcess(
            "/bin/bash",
            {"/bin/bash", "-c",
             std::string("ulimit -v ") + limit + " && exec -a \"$0\" " + JITTERSCENE_BINARY, label},
            stdoutPath_, stderrPath_);
        ASSERT_GT(pid_, 0);
        // Beyond the 30 s without progress after which the program gives up on its driver.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        bool shown = false;
        while (running() && !shown) {
            ASSERT_LT(Clock::now(), deadline)
                << label << ": neither ended nor showed its frame: " << readFile(stderrPath_);
            if ((window_ = findWindow(title_)) != 0) {
                shown = lit(grab());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (shown) {
            kill(pid_, SIGKILL);
            waitForExit(kExitTimeout);
            continue;  // it had enough
        }
        const std::optional<int> status = waitForExit(kExitTimeout);
        const std::string err = readFile(stderrPath_);
        EXPECT_NE(status, std::optional<int>(0)) << label << ": " << err;
        const size_t lastLine = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
        const std::string last = err.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        const std::string own = label + ": ";
        EXPECT_EQ(last.compare(0, own.size(), own), 0)
            << label << ", the last line is not the program's: " << err;
        // A stage, or (drawing by then) the frame that the GL had no memory for.
        EXPECT_TRUE(last.find(" while ") != std::string::npos ||
                    last.find("out of memory") != std::string::npos)
            << label << ", the line names no stage: " << err;
    }
}

}  // namespace
