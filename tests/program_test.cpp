// The program as a user runs it: its own process, its window on the test's X display, keys
// typed through the X server, and its exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/image.h"
#include "support/private_display.h"
#include "support/process.h"

// Last: Xlib's macros (None, Bool, Status, True) would clash with names in the headers above.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;

// Starting takes a moment on a software renderer; a hung program must still fail in time.
constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr auto kExitTimeout = std::chrono::seconds(5);
// Long enough for a redisplay that a key had requested to have happened.
constexpr auto kQuietPeriod = std::chrono::milliseconds(400);

class ProgramTest : public testing::Test {
  protected:
    void SetUp() override
    {
        usePrivateDisplay();
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "cannot open the test's X display";
    }

    void TearDown() override
    {
        pictures_.saveIfFailed();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    // Starts the program as `argv0` with `args`, and waits until its window shows a frame.
    void start(const std::string& argv0, const std::vector<std::string>& args = {})
    {
        title_ = argv0;
        stdoutPath_ = testFileName(".stdout");
        stderrPath_ = testFileName(".stderr");

        std::vector<std::string> words{argv0};
        words.insert(words.end(), args.begin(), args.end());
        pid_ = startProcess(JITTERSCENE_BINARY, words, stdoutPath_, stderrPath_);
        ASSERT_GT(pid_, 0) << "cannot start " << JITTERSCENE_BINARY;

        const auto deadline = Clock::now() + kStartTimeout;
        while (!(window_ = findWindow(title_))) {
            ASSERT_LT(Clock::now(), deadline) << "no window titled \"" << title_ << "\" appeared";
            ASSERT_TRUE(running()) << "the program ended before opening its window";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The first frame is done when the picture shows something and has stopped changing.
        std::optional<Picture> previous;
        for (;;) {
            ASSERT_LT(Clock::now(), deadline) << "the window never showed a finished frame";
            Picture now = grab();
            if (previous && now.rgb == previous->rgb && !isUniform(now)) {
                firstFrame_ = keep("first-frame", std::move(now));
                return;
            }
            previous = std::move(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // The top-level window whose WM_NAME is `title` and that is on screen, if there is one.
    Window findWindow(const std::string& title)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(display_, children[i], &name) && name != nullptr && title == name &&
                    XGetWindowAttributes(display_, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    found = children[i];
                }
                XFree(name);
            }
            XFree(children);
        }
        return found;
    }

    bool running() { return waitpid(pid_, &status_, WNOHANG) == 0; }

    // The exit status, once the program has ended within `timeout`.
    std::optional<int> waitForExit(Clock::duration timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (running()) {
            if (Clock::now() > deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

    // What the window shows now, read from the X server.
    Picture grab()
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, window_, &attributes);
        XImage* shot = XGetImage(display_, window_, 0, 0, attributes.width, attributes.height,
                                 AllPlanes, ZPixmap);
        Picture image{attributes.width, attributes.height,
                      std::vector<unsigned char>(3 * static_cast<size_t>(attributes.width) *
                                                 attributes.height)};
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                unsigned char* out =
                    &image.rgb[3 * (static_cast<size_t>(image.height - 1 - y) * image.width + x)];
                out[0] = (pixel & shot->red_mask) >> 16;
                out[1] = (pixel & shot->green_mask) >> 8;
                out[2] = pixel & shot->blue_mask;
            }
        }
        XDestroyImage(shot);
        return image;
    }

    static bool isUniform(const Picture& image)
    {
        for (size_t i = 3; i < image.rgb.size(); ++i) {
            if (image.rgb[i] != image.rgb[i % 3]) {
                return false;
            }
        }
        return true;
    }

    // Types one key through the X server into the program's window, as a keyboard would,
    // holding `modifier` (a keysym such as XK_Shift_L) down around it when there is one.
    void type(KeySym key, KeySym modifier = NoSymbol)
    {
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        const KeyCode held = modifier == NoSymbol ? 0 : XKeysymToKeycode(display_, modifier);
        const KeyCode code = XKeysymToKeycode(display_, key);
        ASSERT_NE(code, 0) << "no key for keysym " << key;
        if (held != 0) {
            XTestFakeKeyEvent(display_, held, True, CurrentTime);
        }
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (held != 0) {
            XTestFakeKeyEvent(display_, held, False, CurrentTime);
        }
        XSync(display_, False);
    }

    const Picture& keep(const std::string& label, Picture image)
    {
        return pictures_.keep(label, std::move(image));
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    pid_t pid_ = -1;
    int status_ = 0;
    std::string title_;
    std::string stdoutPath_;
    std::string stderrPath_;
    Picture firstFrame_;
    PictureKeeper pictures_;
};

// How the program is invoked: the name it is called by, and what follows on the command line.
struct Invocation {
    const char* name;
    const char* argv0;  // null: the path of the binary
    std::vector<std::string> args;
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
};

class WindowTest : public ProgramTest, public testing::WithParamInterface<Invocation> {};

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

TEST_P(WindowTest, HasASingleBufferedVisualWithDepthAndAccumulationBuffers)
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
    EXPECT_GT(config(GLX_ACCUM_RED_SIZE), 0);
    EXPECT_GT(config(GLX_ACCUM_GREEN_SIZE), 0);
    EXPECT_GT(config(GLX_ACCUM_BLUE_SIZE), 0);
    XFree(visual);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowTest, testing::ValuesIn(kInvocations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, OtherKeysLeaveItRunningAndDrawNoNewFrame)
{
    start(JITTERSCENE_BINARY);

    // Paint over the window from outside: any frame the program draws replaces the paint.
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    XSetForeground(display_, gc, 0x00ff00);
    XFillRectangle(display_, window_, gc, 0, 0, 250, 250);
    XFreeGC(display_, gc);
    XSync(display_, False);
    const Picture& painted = keep("painted", grab());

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
    std::this_thread::sleep_for(kQuietPeriod);

    EXPECT_TRUE(running()) << "a key other than Escape ended the program";
    EXPECT_EQ(keep("after-keys", grab()).rgb, painted.rgb) << "a key made the program draw";

    // The paint is only a fair witness if a real redisplay does replace it: expose the window.
    XClearArea(display_, window_, 0, 0, 0, 0, True);
    XSync(display_, False);
    const auto deadline = Clock::now() + kStartTimeout;
    while (grab().rgb != firstFrame_.rgb && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(keep("after-expose", grab()).rgb, firstFrame_.rgb)
        << "an exposure should have redrawn the scene";
}

TEST_F(ProgramTest, EscapeEndsItAtOnceWithStatusZero)
{
    start(JITTERSCENE_BINARY);
    type(XK_Escape);
    EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
}

TEST_F(ProgramTest, WritesNothingToItsStandardStreams)
{
    // GLUT's -gldebug option reports every GL error a frame raises on stderr.
    start(JITTERSCENE_BINARY, {"-gldebug"});
    XResizeWindow(display_, window_, 300, 180);
    XSync(display_, False);
    std::this_thread::sleep_for(kQuietPeriod);
    type(XK_Escape);
    ASSERT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
    EXPECT_EQ(readFile(stdoutPath_), "");
    EXPECT_EQ(readFile(stderrPath_), "");
}

}  // namespace
