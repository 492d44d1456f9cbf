// The frame: eight jittered passes averaged in the accumulation buffer, or in a framebuffer.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "antialias/antialias.h"
#include "scene/scene.h"
#include "support/geometry.h"
#include "support/image.h"
#include "support/renderer.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <GL/glx.h>

namespace {

// The eight sub-pixel offsets a frame must use, in pass order.
const double kJitter[8][2] = {
    {-0.334818, 0.435331}, {0.286438, -0.393495},  {0.459462, 0.141540}, {-0.414498, -0.192829},
    {-0.183790, 0.082102}, {-0.079263, -0.317383}, {0.102254, 0.299133}, {0.164216, -0.054399},
};

class AccumulationTest : public SceneWindowTest {
  protected:
    explicit AccumulationTest(std::optional<FrameAveraging> averaging = std::nullopt)
        : SceneWindowTest(averaging)
    {
    }

    // One pass as a frame draws it, for the jitter given, read back.
    const Picture& plainPass(double pixelDx, double pixelDy, const std::string& label)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        jitteredPerspective(50.0, 1.0, 1.0, 15.0, pixelDx, pixelDy, 0.0, 0.0, 1.0);
        drawSolids();
        return capture(label);
    }

    const Picture& frame(const std::string& label)
    {
        renderFrame();
        return capture(label);
    }
};

// Counts the pixels of `a` that differ from `b`, moved by (dx, dy), by more than `tolerance`
// in some channel, over the pixels both cover.
int pixelsDifferingAfterShift(const Picture& a, const Picture& b, int dx, int dy, int tolerance)
{
    int differing = 0;
    for (int y = std::max(0, dy); y < std::min(a.height, b.height + dy); ++y) {
        for (int x = std::max(0, dx); x < std::min(a.width, b.width + dx); ++x) {
            const Rgb p = pixelAt(a, x, y);
            const Rgb q = pixelAt(b, x - dx, y - dy);
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance ||
                std::abs(p.b - q.b) > tolerance) {
                ++differing;
            }
        }
    }
    return differing;
}

int luminance(Rgb c)
{
    return c.r + c.g + c.b;
}

// Background pixels on the outline of the solids, in the picture of one plain pass: black
// pixels with a coloured neighbour, the pixels that partial coverage would tint.
std::vector<std::pair<int, int>> outlinePixels(const Picture& plain)
{
    std::vector<std::pair<int, int>> outline;
    for (int y = 1; y < plain.height - 1; ++y) {
        for (int x = 1; x < plain.width - 1; ++x) {
            if (luminance(pixelAt(plain, x, y)) != 0) {
                continue;
            }
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                if (luminance(pixelAt(plain, x + dx, y + dy)) != 0) {
                    outline.emplace_back(x, y);
                    break;
                }
            }
        }
    }
    return outline;
}

// Outline pixels whose brightness lies between the background and the brightest colour
// around them: blends of the two, as a partly covered pixel is.
int blendedPixels(const Picture& image, const std::vector<std::pair<int, int>>& outline)
{
    int blended = 0;
    for (const auto& [x, y] : outline) {
        int brightest = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                brightest = std::max(brightest, luminance(pixelAt(image, x + dx, y + dy)));
            }
        }
        const int here = luminance(pixelAt(image, x, y));
        if (here > brightest / 10 && here < brightest * 9 / 10) {
            ++blended;
        }
    }
    return blended;
}

TEST_F(AccumulationTest, OneWholePixelOfJitterMovesThePictureOnePixel)
{
    // Rasterising is the same a whole pixel over, so only a few edge pixels may round apart.
    const int fewEdgePixels = kSize * kSize / 500;
    const Picture& unjittered = plainPass(0.0, 0.0, "unjittered");
    const struct {
        const char* label;
        int dx, dy;
    } moves[] = {{"right", 1, 0}, {"up", 0, 1}, {"left", -1, 0}, {"down", 0, -1}};
    for (const auto& move : moves) {
        const Picture& moved = plainPass(move.dx, move.dy, move.label);
        EXPECT_LE(pixelsDifferingAfterShift(moved, unjittered, move.dx, move.dy, 0), fewEdgePixels)
            << "a jitter of (" << move.dx << ", " << move.dy << ") should move the picture "
            << move.label << "; moved the other way it differs in "
            << pixelsDifferingAfterShift(moved, unjittered, -move.dx, -move.dy, 0) << " pixels";
    }
}

// The frame's own tests, on each way of averaging it.
class FrameTest : public AccumulationTest, public testing::WithParamInterface<FrameAveraging> {
  protected:
    FrameTest() : AccumulationTest(GetParam()) {}
};

TEST_P(FrameTest, IsTheMeanOfTheEightJitteredPasses)
{
    std::vector<const Picture*> passes;
    for (int pass = 0; pass < 8; ++pass) {
        passes.push_back(
            &plainPass(kJitter[pass][0], kJitter[pass][1], "pass" + std::to_string(pass)));
    }
    const Picture& frameSeen = frame("frame");

    // The window's colour buffer is sRGB-encoded. GL leaves its values as they are while
    // GL_FRAMEBUFFER_SRGB is off, but Mesa's accumulation buffer decodes them to linear light
    // all the same, and averages there. Either mean is the eight passes with equal weights;
    // the framebuffer path is meant to average in linear light, as Mesa does.
    const Picture& mean = keep("mean", meanOf(passes, unchanged, unchanged));
    const Picture& linearMean = keep("linear-mean", meanOf(passes, srgbToLinear, linearToSrgb));
    const testing::AssertionResult inLinearLight =
        picturesMatch(frameSeen, linearMean, kAccumulatedChannelTolerance);
    if (GetParam() == FrameAveraging::Framebuffer) {
        EXPECT_TRUE(inLinearLight);
        return;
    }
    const testing::AssertionResult asStored =
        picturesMatch(frameSeen, mean, kAccumulatedChannelTolerance);
    EXPECT_TRUE(asStored || inLinearLight)
        << "against the mean of the stored values: " << asStored.message()
        << "\nagainst the mean in linear light: " << inLinearLight.message();
}

// The same state after a frame on either path: the framebuffer path's own drawing must
// leave nothing of itself behind for the next pass or frame to inherit.
TEST_P(FrameTest, LeavesTheRenderStateAsAnAccumulatedFrameDoes)
{
    renderFrame();
    GLint matrixMode = 0;
    GLint framebuffer = -1;
    GLint texture = -1;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    EXPECT_EQ(framebuffer, 0) << "the window's framebuffer should be bound";
    EXPECT_EQ(texture, 0);
    GLint program = -1;
    GLint unit = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(program, 0) << "the fixed-function pipeline should draw the next pass";
    EXPECT_EQ(unit, GL_TEXTURE0);
    const struct {
        const char* name;
        GLenum capability;
        bool enabled;
    } capabilities[] = {
        {"lighting", GL_LIGHTING, true},        {"light 0", GL_LIGHT0, true},
        {"depth test", GL_DEPTH_TEST, true},    {"blending", GL_BLEND, false},
        {"2D texturing", GL_TEXTURE_2D, false}, {"sRGB writes", GL_FRAMEBUFFER_SRGB, false},
    };
    for (const auto& c : capabilities) {
        EXPECT_EQ(glIsEnabled(c.capability) == GL_TRUE, c.enabled) << c.name;
    }
    // The last pass's projection stays loaded, with its jitter, and the model-view matrix
    // holds only the (zero) eye offset.
    const Matrix projection = readMatrix(GL_PROJECTION_MATRIX);
    EXPECT_NEAR(-projection[8] * kSize / 2.0, 0.164216, kPixelTolerance);
    EXPECT_NEAR(-projection[9] * kSize / 2.0, -0.054399, kPixelTolerance);
    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), kIdentity);
}

TEST_P(FrameTest, StartsFromAnEmptySum)
{
    const Picture& first = frame("first");
    if (GetParam() == FrameAveraging::Framebuffer) {
        // A sum that kept the first frame would double it.
        EXPECT_TRUE(picturesMatch(frame("second"), first, 0));
        return;
    }
    // Leave the accumulation buffer holding the frame plus a grey, as a frame that did not
    // clear it first would add to.
    glAccum(GL_LOAD, 1.0f);
    glAccum(GL_ADD, 0.5f);
    EXPECT_TRUE(picturesMatch(frame("second"), first, 0));
}

TEST_P(FrameTest, BlendsTheOutlinesThatOnePlainPassLeavesJagged)
{
    const Picture& plain = plainPass(0.0, 0.0, "plain");
    const std::vector<std::pair<int, int>> outline = outlinePixels(plain);
    ASSERT_GT(outline.size(), 300u) << "the solids should have a long outline";
    const int blendedInPlain = blendedPixels(plain, outline);
    const int blendedInFrame = blendedPixels(frame("frame"), outline);
    EXPECT_LT(blendedInPlain, static_cast<int>(outline.size() / 50));
    EXPECT_GT(blendedInFrame, static_cast<int>(outline.size() / 3))
        << "of " << outline.size() << " outline pixels; one plain pass blends " << blendedInPlain;
}

INSTANTIATE_TEST_SUITE_P(Averaging, FrameTest, testing::ValuesIn(kBothAveragings),
                         [](const auto& info) { return averagingName(info.param); });

// The framebuffer path's frame against the accumulation buffer's, window size by window size
// in one window: within one step everywhere (the two sums round differently), at sizes where
// a GL whose objects rasterize a few edge pixels unlike its window would show them.
struct SizeSequence {
    const char* name;
    std::vector<std::pair<int, int>> sizes;
};

void PrintTo(const SizeSequence& c, std::ostream* out)
{
    *out << c.name;
}

// Each way the framebuffer path may go on this GL, as the test's window's context is made:
// its passes upside down and the mean mirrored (llvmpipe's way, found by the probe) or upright
// (without glClipControl), the mean in a shader or through the texture units (without GLSL).
struct Route {
    const char* name;
    const char* glVersion;   // MESA_GL_VERSION_OVERRIDE; null: the GL's own
    const char* extensions;  // MESA_EXTENSION_OVERRIDE; null: all of them
    bool mirrored;
    bool glsl;
    // Pixels more than one step off: upright, llvmpipe's objects rasterize a few edge pixels
    // unlike its window whichever mean is taken (measured 1, 3 and 4 at 500, 1000 and 1500).
    int edgePixels;
};

void PrintTo(const Route& c, std::ostream* out)
{
    *out << c.name;
}

class FramebufferAgainstAccumulationTest
    : public AccumulationTest,
      public testing::WithParamInterface<std::tuple<Route, SizeSequence>> {
  protected:
    FramebufferAgainstAccumulationTest() : AccumulationTest(FrameAveraging::Accumulation)
    {
        const Route& route = std::get<0>(GetParam());
        if (route.glVersion != nullptr) {
            setenv("MESA_GL_VERSION_OVERRIDE", route.glVersion, 1);
        }
        if (route.extensions != nullptr) {
            setenv("MESA_EXTENSION_OVERRIDE", route.extensions, 1);
        }
    }
};

TEST_P(FramebufferAgainstAccumulationTest, FramesAreWithinOneStepAtEveryPixel)
{
    const Route& route = std::get<0>(GetParam());
    // The route the case is named for is the one this GL takes.
    ASSERT_EQ(glVersion() >= 20, route.glsl)
        << "OpenGL " << glVersion() / 10 << "." << glVersion() % 10;
    ASSERT_EQ(drawsLikeTheWindowUpsideDown(), route.mirrored);
    // Every framebuffer frame first, so its buffers follow each resize as the program's do.
    const std::vector<std::pair<int, int>>& sizes = std::get<1>(GetParam()).sizes;
    ASSERT_EQ(useFrameAveraging(FrameAveraging::Framebuffer), "");
    std::vector<const Picture*> framebufferFrames;
    for (const auto& [width, height] : sizes) {
        ASSERT_NO_FATAL_FAILURE(resizeWindow(width, height));
        framebufferFrames.push_back(
            &frame("framebuffer-" + std::to_string(framebufferFrames.size())));
    }
    ASSERT_EQ(useFrameAveraging(FrameAveraging::Accumulation), "");
    for (size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(resizeWindow(sizes[i].first, sizes[i].second));
        EXPECT_TRUE(picturesMatch(*framebufferFrames[i], frame("accumulation-" + std::to_string(i)),
                                  1, route.edgePixels))
            << "at " << sizes[i].first << "x" << sizes[i].second;
    }
}

const Route kRoutes[] = {
    {"Mirrored", nullptr, nullptr, true, true, 0},
    {"MirroredWithoutGlsl", kGlWithoutGlsl, nullptr, true, false, 0},
    // OpenGL 4.5 has glClipControl in its core.
    {"Upright", "4.4", "-GL_ARB_clip_control", false, true, 8},
    {"UprightWithoutGlsl", kGlWithoutGlsl, "-GL_ARB_clip_control", false, false, 8},
};

const SizeSequence kSizeSequences[] = {
    {"At250x250", {{250, 250}}},
    {"At500x500", {{500, 500}}},
    {"At1000x1000", {{1000, 1000}}},
    {"At1500x1500", {{1500, 1500}}},
    {"WiderThanHigh", {{900, 300}}},
    {"LargeToSmallAndBack", {{1200, 1000}, {250, 200}, {1200, 1000}}},
};

INSTANTIATE_TEST_SUITE_P(Sizes, FramebufferAgainstAccumulationTest,
                         testing::Combine(testing::ValuesIn(kRoutes),
                                          testing::ValuesIn(kSizeSequences)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// A minimised window has a viewport with no pixels.
struct EmptyViewport {
    const char* name;
    GLsizei width, height;
};

void PrintTo(const EmptyViewport& c, std::ostream* out)
{
    *out << c.name;
}

class EmptyViewportTest
    : public SceneWindowTest,
      public testing::WithParamInterface<std::tuple<FrameAveraging, EmptyViewport>> {
  protected:
    EmptyViewportTest() : SceneWindowTest(std::get<0>(GetParam())) {}
};

TEST_P(EmptyViewportTest, FrameIsSkippedWithoutTouchingGL)
{
    const EmptyViewport& viewport = std::get<1>(GetParam());
    renderFrame();
    const Picture& before = capture("before");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, viewport.width, viewport.height);

    renderFrame();

    // No pass ran: the projection is untouched, nothing was cleared, and no error was raised
    // (the fixture checks glGetError).
    EXPECT_EQ(readMatrix(GL_PROJECTION_MATRIX), kIdentity);
    EXPECT_TRUE(picturesMatch(capture("after"), before, 0));
}

const EmptyViewport kEmptyViewports[] = {
    {"NoWidth", 0, 250}, {"NoHeight", 250, 0}, {"NoPixels", 0, 0}};

INSTANTIATE_TEST_SUITE_P(Cases, EmptyViewportTest,
                         testing::Combine(testing::ValuesIn(kBothAveragings),
                                          testing::ValuesIn(kEmptyViewports)),
                         [](const auto& info) {
                             return averagingName(std::get<0>(info.param)) +
                                    std::get<1>(info.param).name;
                         });

// Choosing the framebuffer path draws a pattern into the window to learn which way up this GL
// rasterizes its objects; none of it may reach the screen, where it would show until the first
// frame. Asked on the GL's own connection, the X server has seen whatever the GL put there.
TEST_F(AccumulationTest, ChoosingTheFramebufferPathPutsNothingOnScreen)
{
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    auto shot = [&] {
        XSync(display, False);
        XImage* image = XGetImage(display, window, 0, 0, kSize, kSize, AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        for (int y = 0; image != nullptr && y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                pixels.push_back(XGetPixel(image, x, y));
            }
        }
        if (image != nullptr) {
            XDestroyImage(image);
        }
        return pixels;
    };
    // Released first; the probe, should it run, draws nothing that reaches the screen.
    ASSERT_EQ(useFrameAveraging(FrameAveraging::Accumulation), "");
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0x00ff00);
    XFillRectangle(display, window, gc, 0, 0, kSize, kSize);
    XFreeGC(display, gc);
    const std::vector<unsigned long> before = shot();
    ASSERT_EQ(before.size(), static_cast<size_t>(kSize) * kSize);

    if (const std::string missing = useFrameAveraging(FrameAveraging::Framebuffer);
        !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const std::vector<unsigned long> after = shot();
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        changed += after[i] != before[i] ? 1 : 0;
    }
    EXPECT_EQ(changed, 0) << "choosing the framebuffer path changed " << changed
                          << " pixels on screen before any frame";
}

// The probe leaves the top of the window it drew in black; once this GL's answer is known,
// choosing the framebuffer path again draws nothing there.
TEST_F(AccumulationTest, TheOrientationProbeRunsOnceForTheProcesssGl)
{
    if (const std::string missing = useFrameAveraging(FrameAveraging::Framebuffer);
        !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    ASSERT_EQ(useFrameAveraging(FrameAveraging::Accumulation), "");
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(useFrameAveraging(FrameAveraging::Framebuffer), "");
    const Picture& seen = capture("after-second-choice");
    int black = 0;
    for (const unsigned char channel : seen.rgb) {
        black += channel != 255 ? 1 : 0;
    }
    EXPECT_EQ(black, 0) << black << " channels of the window are no longer white after the "
                        << "framebuffer path was chosen a second time (saved as "
                        << "after-second-choice)";
}

}  // namespace
