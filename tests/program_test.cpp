// The program as a user runs it: its own process, its window on the test's X display, keys
// typed through the X server, a storm of resizes, and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/image.h"
#include "support/private_display.h"
#include "support/process.h"
#include "support/program_window.h"
#include "support/renderer.h"

#include <GL/glx.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// How the program is invoked: the name it is called by, what follows on the command line,
// and where it averages its frames.
struct Invocation {
    const char* name;
    const char* argv0;  // null: the path of the binary
    std::vector<std::string> args;
    const char* averaging = nullptr;  // JITTERSCENE_AVERAGING; null: unset
};

void PrintTo(const Invocation& c, std::ostream* out)
{
    *out << c.name;
}

const Invocation kInvocations[] = {
    {"ByPath", nullptr, {}},
    {"UnderAnotherName", "scene-under-another-name", {}},
    {"WithGeometryOption", nullptr, {"-geometry", "400x300+5+5"}},
    {"WithSyncOption", "synchronous-scene", {"-sync"}},
    {"AveragingInAFramebuffer", nullptr, {}, "framebuffer"},
    {"AveragingInAFramebufferWithGeometryOption",
     "framebuffer-scene",
     {"-geometry", "400x300+5+5"},
     "framebuffer"},
};

class WindowTest : public ProgramTest, public testing::WithParamInterface<Invocation> {
  protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (GetParam().averaging != nullptr) {
            setenv("JITTERSCENE_AVERAGING", GetParam().averaging, 1);
            return;
        }
        unsetenv("JITTERSCENE_AVERAGING");
        if (!offersAccumulationBuffer(DisplayString(display_))) {
            GTEST_SKIP() << kNoAccumulationBuffer;
        }
    }
};

TEST_P(WindowTest, IsTitledArgv0AndIs250By250At100And100)
{
    const Invocation& c = GetParam();
    const std::string argv0 = c.argv0 ? c.argv0 : JITTERSCENE_BINARY;
    start(argv0, c.args);  // finds the window by its title, argv[0]

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display_, window_, &attributes));
    int x = -1;
    int y = -1;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    EXPECT_EQ(attributes.width, 250);
    EXPECT_EQ(attributes.height, 250);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
}

// The framebuffer path asks for no accumulation buffer, so it runs where there is none.
TEST_P(WindowTest, HasASingleBufferedVisualWithDepthAndAnAccumulationBufferOnlyIfAveragingThere)
{
    const Invocation& c = GetParam();
    start(c.argv0 ? c.argv0 : JITTERSCENE_BINARY, c.args);

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display_, window_, &attributes));
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int matches = 0;
    XVisualInfo* visual = XGetVisualInfo(display_, VisualIDMask, &wanted, &matches);
    ASSERT_NE(visual, nullptr);
    auto config = [&](int attribute) {
        int value = -1;
        glXGetConfig(display_, visual, attribute, &value);
        return value;
    };
    EXPECT_EQ(config(GLX_USE_GL), True);
    EXPECT_EQ(config(GLX_RGBA), True);
    EXPECT_EQ(config(GLX_DOUBLEBUFFER), False);
    EXPECT_GT(config(GLX_DEPTH_SIZE), 0);
    const bool accumulating = c.averaging == nullptr;
    EXPECT_EQ(config(GLX_ACCUM_RED_SIZE) > 0, accumulating);
    EXPECT_EQ(config(GLX_ACCUM_GREEN_SIZE) > 0, accumulating);
    EXPECT_EQ(config(GLX_ACCUM_BLUE_SIZE) > 0, accumulating);
    XFree(visual);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowTest, testing::ValuesIn(kInvocations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(AveragedProgramTest, OtherKeysLeaveItRunningAndDrawNoNewFrame)
{
    start(JITTERSCENE_BINARY);

    // The paint must first stay put on its own: a frame the window system asked for at
    // start-up may still be on its way on a loaded machine, and it is no key's doing.
    const auto deadline = Clock::now() + kStartTimeout;
    Picture painted;
    do {
        paintOver();
        painted = grab();
    } while (!staysUnchanged(painted, kQuietPeriod) && Clock::now() < deadline);
    keep("painted", painted);
    ASSERT_TRUE(contains(painted, kPaint)) << "the program kept drawing over the paint";

    // Letters in both cases, digits, white space and control characters, and keys that
    // reach no callback of the program's at all (function and arrow keys).
    const struct {
        KeySym key;
        KeySym modifier;
    } keys[] = {{XK_a, NoSymbol},         {XK_a, XK_Shift_L},    {XK_q, NoSymbol},
                {XK_q, XK_Shift_L},       {XK_0, NoSymbol},      {XK_9, NoSymbol},
                {XK_space, NoSymbol},     {XK_Return, NoSymbol}, {XK_Tab, NoSymbol},
                {XK_BackSpace, NoSymbol}, {XK_Delete, NoSymbol}, {XK_c, XK_Control_L},
                {XK_F1, NoSymbol},        {XK_Left, NoSymbol}};
    for (const auto& key : keys) {
        type(key.key, key.modifier);
    }
    // That nothing happens can only be seen over a while: long enough for a redisplay that a
    // key had requested to have happened.
    EXPECT_TRUE(staysUnchanged(painted, kQuietPeriod)) << "a key made the program draw";
    keep("after-keys", grab());
    EXPECT_TRUE(running()) << "a key other than Escape ended the program, " << howItEnded();

    // The paint is only a fair witness if a real redisplay does replace it: expose the window.
    XClearArea(display_, window_, 0, 0, 0, 0, True);
    XSync(display_, False);
    const Picture first = firstFrame_;
    EXPECT_TRUE(waitForPicture(
        "after-expose",
        [&first](const Picture& now) {
            return now.rgb == first.rgb ? testing::AssertionSuccess()
                                        : testing::AssertionFailure()
                                              << differingPixels(now, first)
                                              << " pixels differ from the first frame";
        },
        Clock::now() + kStartTimeout))
        << "an exposure should have redrawn the scene";
}

TEST_P(AveragedProgramTest, EscapeEndsItAtOnceWithStatusZero)
{
    start(JITTERSCENE_BINARY);
    type(XK_Escape);
    EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
}

TEST_P(AveragedProgramTest, TheWindowManagersCloseEndsItWithStatusZeroSayingNothing)
{
    start(JITTERSCENE_BINARY);
    closeAsTheWindowManagerDoes();
    EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
    EXPECT_EQ(readFile(stderrPath_), "");
}

TEST_P(AveragedProgramTest, WritesNothingToItsStandardStreams)
{
    // GLUT's -gldebug option reports every GL error a frame raises on stderr.
    start(JITTERSCENE_BINARY, {"-gldebug"});
    XResizeWindow(display_, window_, 300, 180);
    XSync(display_, False);
    ASSERT_TRUE(nextFrame("resized", Clock::now() + kStartTimeout, nullptr));
    type(XK_Escape);
    ASSERT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
    EXPECT_EQ(readFile(stdoutPath_), "");
    EXPECT_EQ(readFile(stderrPath_), "");
}

TEST_P(AveragedProgramTest, SurvivesAResizeStormAndThenFitsTheFinalSize)
{
    constexpr int kFinalWidth = 333;
    constexpr int kFinalHeight = 222;

    // What a fresh program draws after one resize to the final size: the storm must leave
    // the same viewport, aspect and jitter.
    start("fresh-scene");
    const Picture freshFirst = firstFrame_;
    XResizeWindow(display_, window_, kFinalWidth, kFinalHeight);
    XSync(display_, False);
    Picture expected;
    ASSERT_TRUE(nextFrame("fresh-at-final-size", Clock::now() + kStartTimeout, &expected,
                          [&freshFirst](const Picture& now) {
                              if (now.width != kFinalWidth || now.height != kFinalHeight) {
                                  return testing::AssertionFailure()
                                         << "the window is " << now.width << "x" << now.height;
                              }
                              // The lit area of the first frame, scaled by 222/250, must sit where
                              // it does now.
                              return litAreaScalesLike(now, freshFirst);
                          }));
    type(XK_Escape);
    ASSERT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));

    // 200 sizes from 1x1 to 1600x1200 within a few seconds, each one delivered at once.
    const auto storm = [this] {
        start("resized-scene");
        std::mt19937 random(20261221);
        std::uniform_int_distribution<int> width(1, 1600);
        std::uniform_int_distribution<int> height(1, 1200);
        for (int i = 0; i < 200 && running(); ++i) {
            XResizeWindow(display_, window_, width(random), height(random));
            XSync(display_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XResizeWindow(display_, window_, kFinalWidth, kFinalHeight);
        XSync(display_, False);
    };
    // Lavapipe, under zink, can crash in a rasterizer thread of its own when the machine is
    // busy (in about one storm of four with four tests on two cores): its fault, which the
    // program names; the storm is blown again, up to three times in all.
    storm();
    for (int again = 0;
         again < 2 && !running() && programsRunOnZink() &&
         readFile(stderrPath_).find("in a thread of the OpenGL driver") != std::string::npos;
         ++again) {
        std::fprintf(stderr, "zink's driver crashed in the storm; blowing it again:\n%s",
                     readFile(stderrPath_).c_str());
        storm();
    }
    ASSERT_TRUE(running()) << "the program died in the resize storm, " << howItEnded();

    // Frames for sizes of the storm may still be on their way; the last one fits the last size.
    EXPECT_TRUE(nextFrame(
        "after-storm", Clock::now() + kStartTimeout, nullptr,
        [&expected](const Picture& shown) {
            if (shown.width != expected.width || shown.height != expected.height) {
                return testing::AssertionFailure()
                       << "the window is " << shown.width << "x" << shown.height;
            }
            return shown.rgb == expected.rgb ? testing::AssertionSuccess()
                                             : testing::AssertionFailure()
                                                   << differingPixels(shown, expected)
                                                   << " pixels differ from a fresh window's";
        }))
        << "at " << kFinalWidth << "x" << kFinalHeight << " after the storm";
    type(XK_Escape);
    EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
}

// A size whose buffers the framebuffer path cannot have, here for want of address space: the
// program says so and ends with status 1, rather than showing black as if it had drawn.
TEST_F(ProgramTest, AFramebufferThatCannotTakeTheWindowsSizeEndsWithOneLineAndStatusOne)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow memory at start-up.
    GTEST_SKIP() << "a program built with AddressSanitizer cannot start under an address-space "
                    "limit";
#endif
    if (programsRunOnZink()) {
        GTEST_SKIP() << kZinkUnderAddressLimit;
    }
    setenv("JITTERSCENE_AVERAGING", "framebuffer", 1);
    // Two rasterizer threads start in about 0.7 GB; the window at 8000 x 8000 takes 0.5 GB
    // more, and the path's buffers 2.6 GB beyond the limit.
    setenv("LP_NUM_THREADS", "2", 1);
    startUnder({"/bin/sh", "-c", "ulimit -v 2500000 && exec \"$@\"", "sh"}, kStartTimeout);
    XResizeWindow(display_, window_, 8000, 8000);
    XSync(display_, False);
    EXPECT_EQ(waitForExit(std::chrono::seconds(30)), std::optional<int>(1));
    EXPECT_EQ(readFile(stderrPath_),
              std::string(JITTERSCENE_BINARY) +
                  ": cannot average the passes in a framebuffer at 8000 x 8000: OpenGL is out "
                  "of memory\n");
}

// The same for the accumulation buffer, whose want of memory shows only as a GL error after
// the frame: the window would keep grey silhouettes or the last frame.
TEST_F(ProgramTest, AnAccumulationBufferThatCannotTakeTheWindowsSizeEndsWithOneLineAndStatusOne)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a program built with AddressSanitizer cannot start under an address-space "
                    "limit";
#endif
    unsetenv("JITTERSCENE_AVERAGING");
    if (!offersAccumulationBuffer(DisplayString(display_))) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    // Two rasterizer threads start in about 0.6 GB; at 6000 x 6000 the window's colour, depth
    // and accumulation buffers want 0.6 GB more than the 0.3 GB left.
    setenv("LP_NUM_THREADS", "2", 1);
    startUnder({"/bin/sh", "-c", "ulimit -v 900000 && exec \"$@\"", "sh"}, kStartTimeout);
    XResizeWindow(display_, window_, 6000, 6000);
    XSync(display_, False);
    EXPECT_EQ(waitForExit(std::chrono::seconds(30)), std::optional<int>(1));
    EXPECT_EQ(readFile(stderrPath_),
              std::string(JITTERSCENE_BINARY) +
                  ": cannot draw the frame at 6000 x 6000: OpenGL is out of memory\n");
}

// A window wider than the GL's largest viewport would be drawn only in part, off centre: the
// program says so instead, on either path.
TEST_P(AveragedProgramTest, AWindowBeyondTheLargestViewportEndsWithOneLineAndStatusOne)
{
    start(JITTERSCENE_BINARY);
    // Wider than any Mesa rasterizer's viewport (16384 at most), and within X's window sizes.
    const int width = 20000;
    const int height = 100;
    XResizeWindow(display_, window_, width, height);
    XSync(display_, False);
    EXPECT_EQ(waitForExit(std::chrono::seconds(30)), std::optional<int>(1));
    const std::string err = readFile(stderrPath_);
    const std::string start = std::string(JITTERSCENE_BINARY) + ": the window is " +
                              std::to_string(width) + " x " + std::to_string(height) +
                              ", larger than this OpenGL can draw (at most ";
    int most[2] = {0, 0};
    ASSERT_EQ(err.compare(0, start.size(), start), 0) << err;
    ASSERT_EQ(std::sscanf(err.c_str() + start.size(), "%d x %d)", &most[0], &most[1]), 2) << err;
    EXPECT_LT(most[0], width) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "expected one line; saw: " << err;
}

// Destroyed by another client (xdotool windowclose, say), the window is gone for good: the
// program says so rather than idling for ever without it.
TEST_P(AveragedProgramTest, AWindowDestroyedByAnotherProgramEndsWithOneLineAndStatusOne)
{
    start(JITTERSCENE_BINARY);
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    EXPECT_EQ(waitForExit(std::chrono::seconds(30)), std::optional<int>(1));
    std::string err = readFile(stderrPath_);
    // zink may say first, in lines of Mesa's own, that its swapchain lost the window.
    while (programsRunOnZink() && err.rfind("MESA: ", 0) == 0 &&
           err.find('\n') != std::string::npos) {
        err.erase(0, err.find('\n') + 1);
    }
    EXPECT_EQ(err,
              std::string(JITTERSCENE_BINARY) + ": the window was destroyed by another program\n");
}

INSTANTIATE_TEST_SUITE_P(Averaging, AveragedProgramTest, testing::ValuesIn(kProgramAveragings),
                         [](const auto& info) { return programAveragingName(info.param); });

}  // namespace
