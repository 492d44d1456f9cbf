// The program started where it cannot have its window: it ends at once with GLUT's own
// message and a failure status, and never hangs; where only the accumulation buffer is
// missing, a line of its own first says what to set; unless it is told it may average its frames
// elsewhere than in an accumulation buffer, and then it runs. A JITTERSCENE_AVERAGING it does
// not know, or a GL without what the framebuffer path needs, ends it with a line of its own; a
// GL with just what it needs draws the frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/private_display.h"
#include "support/process.h"
#include "support/reference.h"
#include "support/renderer.h"

// Last: Xlib's macros would clash with names in the headers above.
#include "support/program_window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

constexpr auto kGiveUpAfter = std::chrono::seconds(5);

// Runs the program with `args` and waits for it to end, killing it if it does not.
Finished runProgram(const std::vector<std::string>& args)
{
    std::vector<std::string> words{JITTERSCENE_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    return runToEnd(words, kGiveUpAfter);
}

// Ended by itself, with a failure status of its own rather than a crash.
testing::AssertionResult failedCleanly(const Finished& run)
{
    if (!run.status) {
        return testing::AssertionFailure()
               << "still running after " << kGiveUpAfter.count() << " s; stderr: " << run.err;
    }
    if (*run.status == 0 || *run.status >= 128) {
        return testing::AssertionFailure() << "ended with status " << *run.status
                                           << " (128 and above: a signal); stderr: " << run.err;
    }
    return testing::AssertionSuccess();
}

// Where the program is sent: the DISPLAY it finds, and what it is given on the command line.
struct Unreachable {
    const char* name;
    std::vector<std::string> args;
    bool privateDisplay;  // DISPLAY names a working server, which -display overrides
    const char* display;  // otherwise DISPLAY's value; null: not set
    const char* shownAs;  // the display GLUT says it failed to open
};

void PrintTo(const Unreachable& c, std::ostream* out)
{
    *out << c.name;
}

const Unreachable kUnreachable[] = {
    {"DisplayOptionNamingNoServer", {"-display", ":999"}, true, nullptr, ":999"},
    {"DisplayVariableNamingNoServer", {}, false, ":999", ":999"},
    {"EmptyDisplayVariable", {}, false, "", ""},
    {"NoDisplayVariable", {}, false, nullptr, ""},
};

class UnreachableDisplayTest : public testing::TestWithParam<Unreachable> {};

TEST_P(UnreachableDisplayTest, EndsAtOnceWithGlutsMessageAndAFailureStatus)
{
    if (access("/tmp/.X11-unix/X999", F_OK) == 0) {
        GTEST_SKIP() << "an X server answers on :999 here";
    }
    const Unreachable& c = GetParam();
    if (c.privateDisplay) {
        usePrivateDisplay();
    } else if (c.display == nullptr) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", c.display, 1);
    }

    const Finished run = runProgram(c.args);
    EXPECT_TRUE(failedCleanly(run));
    const std::string message = std::string("freeglut (") + JITTERSCENE_BINARY +
                                "): failed to open display '" + c.shownAs + "'\n";
    EXPECT_NE(run.err.find(message), std::string::npos)
        << "expected GLUT's message: " << message << "saw: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreachableDisplayTest, testing::ValuesIn(kUnreachable),
                         [](const auto& info) { return std::string(info.param.name); });

// At 15 bits a pixel, Xvfb offers OpenGL visuals with depth buffers, but none of them has an
// accumulation buffer.
constexpr char kNoAccumulationScreen[] = "640x480x15";

// The default, where the display has no accumulation visual: the program's own line saying
// what to set, then GLUT's message as the window is still asked for, and status 1.
struct WithoutAccumulation {
    const char* name;
    const char* screen;     // Xvfb's screen: 15 bits never offers an accumulation visual
    const char* averaging;  // JITTERSCENE_AVERAGING; null: unset
};

void PrintTo(const WithoutAccumulation& c, std::ostream* out)
{
    *out << c.name;
}

const WithoutAccumulation kWithoutAccumulation[] = {
    {"FifteenBitDisplay", kNoAccumulationScreen, nullptr},
    {"FifteenBitDisplayAskingForAccumulation", kNoAccumulationScreen, "accumulation"},
    // Mesa 25 offers none at 24 bits either; where Mesa does, the default runs and prints
    // nothing (the program tests' WritesNothingToItsStandardStreams).
    {"TwentyFourBitDisplay", "640x480x24", nullptr},
};

class NoAccumulationVisualTest : public testing::TestWithParam<WithoutAccumulation> {};

TEST_P(NoAccumulationVisualTest, SaysWhatToSetThenEndsWithGlutsMessageAndAFailureStatus)
{
    const WithoutAccumulation& c = GetParam();
    if (c.averaging == nullptr) {
        unsetenv("JITTERSCENE_AVERAGING");
    } else {
        setenv("JITTERSCENE_AVERAGING", c.averaging, 1);
    }
    const XvfbServer server(c.screen);
    if (offersAccumulationBuffer(server.name())) {
        ASSERT_STRNE(c.screen, kNoAccumulationScreen)
            << "this display was meant to offer no accumulation buffer";
        GTEST_SKIP() << "this display offers an accumulation buffer, and the default runs";
    }
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    int withDepth[] = {GLX_RGBA, GLX_DEPTH_SIZE, 1, None};
    XVisualInfo* depthVisual = glXChooseVisual(display, DefaultScreen(display), withDepth);
    EXPECT_NE(depthVisual, nullptr) << "this display was meant to offer OpenGL visuals";
    XFree(depthVisual);
    XCloseDisplay(display);

    const Finished run = runProgram({"-display", server.name()});
    EXPECT_EQ(run.status, std::optional<int>(1)) << run.err;
    const std::string line = std::string(JITTERSCENE_BINARY) +
                             ": this display offers no accumulation buffer; set "
                             "JITTERSCENE_AVERAGING=auto to average in a framebuffer instead (the "
                             "next line is GLUT's, which ends the program)\n";
    EXPECT_EQ(run.err.substr(0, line.size()), line)
        << "expected first: " << line << "saw: " << run.err;
    // The line it announces: GLUT's, saying that no visual fits.
    const std::string next =
        run.err.substr(line.size(), run.err.find('\n', line.size()) - line.size());
    EXPECT_NE(next.find("freeglut"), std::string::npos)
        << "expected GLUT's line next; saw: " << run.err;
    EXPECT_NE(next.find("FBConfig with necessary capabilities not found"), std::string::npos)
        << "expected GLUT's message that no visual fits next; saw: " << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, NoAccumulationVisualTest, testing::ValuesIn(kWithoutAccumulation),
                         [](const auto& info) { return std::string(info.param.name); });

// The program averaging in a framebuffer on a display of its own: at 15 bits a pixel, with
// `auto`, as there is no accumulation visual, its mean encoded straight into the window's
// sRGB-capable buffer; at 16 bits, whose 5-6-5 window has no sRGB encoding, asked for, its
// mean encoded into a texture and copied into the window, taken in a shader or, on a GL
// without GLSL, through the texture units.
struct FramebufferDisplay {
    const char* name;
    const char* screen;
    const char* averaging;
    const char* glVersion = nullptr;  // MESA_GL_VERSION_OVERRIDE; null: the GL's own
};

void PrintTo(const FramebufferDisplay& c, std::ostream* out)
{
    *out << c.name;
}

const FramebufferDisplay kFramebufferDisplays[] = {
    {"FifteenBitsWithAuto", kNoAccumulationScreen, "auto"},
    {"SixteenBitsWithoutSrgbWindow", "640x480x16", "framebuffer"},
    {"SixteenBitsWithoutSrgbWindowOrGlsl", "640x480x16", "framebuffer", kGlWithoutGlsl},
};

// The display outlives the fixture's connection to it.
class FramebufferDisplayProgramTest : public ProgramTest,
                                      public testing::WithParamInterface<FramebufferDisplay> {
  protected:
    const XvfbServer server_{GetParam().screen};
};

TEST_P(FramebufferDisplayProgramTest, AveragesInAFramebufferAndDrawsTheReferences)
{
    const FramebufferDisplay& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(useDisplay(server_.name()));
    if (std::string(c.screen) == kNoAccumulationScreen) {
        ASSERT_FALSE(offersAccumulationBuffer(server_.name()));
    }
    setenv("JITTERSCENE_AVERAGING", c.averaging, 1);
    if (c.glVersion != nullptr) {
        setenv("MESA_GL_VERSION_OVERRIDE", c.glVersion, 1);
    }
    // Zink over lavapipe presents nothing at 15 or 16 bits a pixel (glxgears' window stays
    // black there too, while llvmpipe's shows its gears): a black window is no frame.
    const std::string renderer = rendererStringOn(server_.name());
    if (rendererNamed(renderer) == Renderer::Zink) {
        // Its window check says so, or the X server refuses what zink puts into such a window
        // (BadLength, without GLSL): either way one line of the program's, and status 1.
        const Finished run = runToEnd({JITTERSCENE_BINARY}, std::chrono::seconds(90));
        EXPECT_EQ(run.status, std::optional<int>(1)) << run.err;
        const std::string own = std::string(JITTERSCENE_BINARY) + ": ";
        EXPECT_TRUE(run.err.rfind(own, 0) == 0 && run.err.find('\n') == run.err.size() - 1)
            << "not one line of the program's: " << run.err;
        return;
    }
    // -gldebug reports every GL error on stderr: a glAccum without an accumulation buffer
    // would raise one.
    ASSERT_NO_FATAL_FAILURE(start(JITTERSCENE_BINARY, {"-gldebug"}));

    // start() waited for the reference at 250x250, within the window's channel depth.
    XResizeWindow(display_, window_, 400, 300);
    XSync(display_, False);
    ASSERT_TRUE(nextFrame("resized", Clock::now() + kStartTimeout, nullptr, expectedFrame()))
        << "the frame at 400x300";

    type(XK_Escape);
    EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
    EXPECT_EQ(readFile(stdoutPath_), "");
    EXPECT_EQ(readFile(stderrPath_), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, FramebufferDisplayProgramTest,
                         testing::ValuesIn(kFramebufferDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

// A value the program does not know: refused before any display is opened, quoted so that
// the line stays one line and nothing in it reaches the terminal as a control code.
TEST(AveragingVariableTest, AnUnknownValueIsRefusedWithOneLineAndStatusTwo)
{
    unsetenv("DISPLAY");
    const struct {
        const char* value;
        const char* shown;  // between the quotes
    } cases[] = {
        {"", ""},
        {"Framebuffer", "Framebuffer"},
        {"accum", "accum"},
        {"auto ", "auto "},
        {"frame\nbuffer", "frame\\nbuffer"},
        {"\x1b[2J\x1b[31mauto\r", "\\x1b[2J\\x1b[31mauto\\r"},
        {"say \"auto\"", "say \\\"auto\\\""},
        {"C:\\auto\ttab", "C:\\\\auto\\ttab"},
        {"auto\xc3\xa9\x7f", "auto\\xc3\\xa9\\x7f"},
    };
    for (const auto& c : cases) {
        setenv("JITTERSCENE_AVERAGING", c.value, 1);
        const Finished run = runProgram({});
        EXPECT_EQ(run.status, std::optional<int>(2)) << "for \"" << c.shown << "\": " << run.err;
        const std::string line = std::string(JITTERSCENE_BINARY) + ": JITTERSCENE_AVERAGING is \"" +
                                 c.shown +
                                 "\"; it may be accumulation (the default), framebuffer or auto\n";
        EXPECT_EQ(run.err, line);
        EXPECT_EQ(run.out, "");
    }
}

// Softpipe on Mesa 22 keeps what it returns from an accumulation buffer out of the window,
// which stays black: the program sees that at its first frame and says so, rather than
// showing a black window as a frame.
TEST(FrontBufferTest, AGlThatDoesNotShowTheAccumulatedFrameEndsWithOneLineAndStatusOne)
{
    setenv("DISPLAY", usePrivateDisplay().c_str(), 1);
    if (!offersAccumulationBuffer(getenv("DISPLAY"))) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    setenv("GALLIUM_DRIVER", "softpipe", 1);
    for (const char* averaging : {static_cast<const char*>(nullptr), "auto"}) {
        if (averaging == nullptr) {
            unsetenv("JITTERSCENE_AVERAGING");
        } else {
            setenv("JITTERSCENE_AVERAGING", averaging, 1);
        }
        const std::string label = averaging ? averaging : "unset";
        const Finished run = runToEnd({JITTERSCENE_BINARY}, std::chrono::seconds(30));
        EXPECT_EQ(run.status, std::optional<int>(1)) << label << ": " << run.err;
        EXPECT_EQ(run.err, std::string(JITTERSCENE_BINARY) +
                               ": this OpenGL (softpipe) does not show what it returns from the "
                               "accumulation buffer into the window; "
                               "JITTERSCENE_AVERAGING=framebuffer averages in a framebuffer "
                               "instead\n")
            << label;
    }
}

// The same softpipe shows what it draws in a framebuffer: the check must not refuse it.
TEST_F(ProgramTest, AGlThatShowsTheFramebufferFrameDrawsIt)
{
    setenv("GALLIUM_DRIVER", "softpipe", 1);
    setenv("JITTERSCENE_AVERAGING", "framebuffer", 1);
    // Escape and the window manager's close both end it cleanly, though softpipe on Mesa 25
    // frees an image twice when the display is closed at exit after framebuffer frames in a
    // single-buffered window.
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Escape" : "the window manager's close");
        ASSERT_NO_FATAL_FAILURE(start(JITTERSCENE_BINARY));
        if (byKey) {
            type(XK_Escape);
        } else {
            closeAsTheWindowManagerDoes();
        }
        EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0)) << readFile(stderrPath_);
        EXPECT_EQ(readFile(stderrPath_), "");
    }
}

// A GL without what the framebuffer path needs: the program says what, rather than drawing a
// wrong picture.
struct MissingFeature {
    const char* name;
    const char* override;  // MESA_EXTENSION_OVERRIDE
    const char* lacks;
};

void PrintTo(const MissingFeature& c, std::ostream* out)
{
    *out << c.name;
}

class MissingFeatureTest : public testing::TestWithParam<MissingFeature> {};

TEST_P(MissingFeatureTest, AFramebufferWithoutItEndsWithOneLineAndStatusOne)
{
    setenv("DISPLAY", usePrivateDisplay().c_str(), 1);
    setenv("JITTERSCENE_AVERAGING", "framebuffer", 1);
    setenv("MESA_EXTENSION_OVERRIDE", GetParam().override, 1);
    const Finished run = runProgram({});
    EXPECT_EQ(run.status, std::optional<int>(1)) << run.err;
    const std::string line = std::string(JITTERSCENE_BINARY) +
                             ": this OpenGL cannot average the passes in a framebuffer: it lacks " +
                             GetParam().lacks + "\n";
    EXPECT_EQ(run.err, line);
}

// Floating-point textures are not among them: with as many texture units as passes (Mesa
// offers 8, and no way to offer fewer), the frame takes its mean in one draw and needs none.
// A vector, not an array: g++ 14 with the sanitizers takes copying a one-element array for
// reading past it.
const std::vector<MissingFeature> kMissingFeatures = {
    // Mesa then offers OpenGL 1.5, where such textures are an extension.
    {"NonPowerOfTwoTextures", "-GL_ARB_texture_non_power_of_two",
     "non-power-of-two textures (GL_ARB_texture_non_power_of_two)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MissingFeatureTest, testing::ValuesIn(kMissingFeatures),
                         [](const auto& info) { return std::string(info.param.name); });

// An OpenGL 2.1 without floating-point textures has all the frame needs: it draws the
// reference picture in a framebuffer.
TEST_F(ProgramTest, AFramebufferWithoutFloatingPointTexturesDrawsTheReference)
{
    setenv("JITTERSCENE_AVERAGING", "framebuffer", 1);
    setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_float", 1);
    // -gldebug reports every GL error on stderr.
    ASSERT_NO_FATAL_FAILURE(start(JITTERSCENE_BINARY, {"-gldebug"}));
    const std::optional<Picture> reference = readPng(referencePath("frame-250x250"));
    ASSERT_TRUE(reference);
    EXPECT_TRUE(matchesReference(firstFrame_, *reference));
    type(XK_Escape);
    EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
    EXPECT_EQ(readFile(stderrPath_), "");
}

// A context without the fixed-function pipeline (forward-compatible, core profile) would draw
// black: on either path the program says so in one line and ends with status 1.
TEST(AveragingVariableTest, AContextWithoutFixedFunctionEndsWithOneLineAndStatusOne)
{
    setenv("DISPLAY", usePrivateDisplay().c_str(), 1);
    setenv("MESA_GL_VERSION_OVERRIDE", "3.3FC", 1);
    for (const char* averaging : {static_cast<const char*>(nullptr), "framebuffer", "auto"}) {
        if (averaging == nullptr) {
            unsetenv("JITTERSCENE_AVERAGING");
        } else {
            setenv("JITTERSCENE_AVERAGING", averaging, 1);
        }
        const std::string label = averaging ? averaging : "unset";
        if (averaging == nullptr && !offersAccumulationBuffer(getenv("DISPLAY"))) {
            // Without an accumulation visual the default ends at its window, before any GL.
            continue;
        }
        const Finished run = runProgram({});
        EXPECT_EQ(run.status, std::optional<int>(1)) << label << ": " << run.err;
        const std::string start = std::string(JITTERSCENE_BINARY) + ": this OpenGL context (3.3";
        const std::string end = ") has no fixed-function pipeline to draw the scene with\n";
        EXPECT_EQ(run.err.substr(0, start.size()), start) << label << ": " << run.err;
        EXPECT_TRUE(run.err.size() > end.size() &&
                    run.err.compare(run.err.size() - end.size(), end.size(), end) == 0 &&
                    run.err.find('\n') == run.err.size() - 1)
            << label << ": expected one line ending \"" << end << "\"; saw: " << run.err;
    }
}

}  // namespace
