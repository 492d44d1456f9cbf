// The shell's handlers: the viewport follows the window, and only Escape ends the program.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "antialias/antialias.h"
#include "shell/shell.h"
#include "support/geometry.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

struct WindowSize {
    const char* name;
    int width, height;
};

void PrintTo(const WindowSize& c, std::ostream* out)
{
    *out << c.name;
}

const WindowSize kSizes[] = {
    {"Wide", 400, 200}, {"Tall", 120, 300}, {"Large", 1000, 700}, {"OnePixel", 1, 1}};

class ReshapeTest : public SceneWindowTest, public testing::WithParamInterface<WindowSize> {};

TEST_P(ReshapeTest, ViewportCoversTheWindowAndTheNextFrameFitsIt)
{
    const auto [name, width, height] = GetParam();
    resizeWindow(width, height);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);

    renderFrame();
    // The last pass's projection: its x and y scales give the aspect, and its off-centre
    // terms are the last jitter offset, (0.164216, -0.054399), in pixels of the new size.
    const Matrix projection = readMatrix(GL_PROJECTION_MATRIX);
    const double aspect = static_cast<double>(width) / height;
    EXPECT_NEAR(projection[5] / projection[0], aspect, 2 * kMatrixTolerance * aspect);
    EXPECT_NEAR(-projection[8] * width / 2.0, 0.164216, kPixelTolerance);
    EXPECT_NEAR(-projection[9] * height / 2.0, -0.054399, kPixelTolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReshapeTest, testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither handler asks for a frame: GLUT redisplays after a real resize by itself.
using HandlerTest = SceneWindowTest;

TEST_F(HandlerTest, NeitherHandlerRequestsARedisplay)
{
    const int before = redisplayRequests();
    handleReshape(200, 100);
    for (const unsigned char key : {'a', 'Z', '5', ' ', '\r'}) {
        handleKeyboard(key, 0, 0);
    }
    processEventsFor(200);
    EXPECT_EQ(redisplayRequests(), before);
}

// A key and the exit status expected of the process that receives it; keys that are
// ignored must return, so the child ends with its own status instead.
struct KeyCase {
    const char* name;
    unsigned char key;
    int status;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr int kReturned = 3;

const KeyCase kKeys[] = {
    {"Escape", 27, 0},
    {"LowerQ", 'q', kReturned},
    {"UpperQ", 'Q', kReturned},
    {"LowerX", 'x', kReturned},
    {"Digit0", '0', kReturned},
    {"Digit9", '9', kReturned},
    {"Space", ' ', kReturned},
    {"Return", '\r', kReturned},
    {"Nul", 0, kReturned},
    {"Substitute", 26, kReturned},
    {"FileSeparator", 28, kReturned},
    {"Delete", 127, kReturned},
    {"Code255", 255, kReturned},
};

class KeyboardTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardTest, OnlyEscapeEndsTheProcessWithStatusZero)
{
    // A fresh process for each key, free of this one's GL threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const KeyCase& c = GetParam();
    EXPECT_EXIT(
        {
            handleKeyboard(c.key, 10, 20);
            std::_Exit(kReturned);
        },
        testing::ExitedWithCode(c.status), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardTest, testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
