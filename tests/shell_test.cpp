// The shell's handlers: the viewport follows the window, and only Escape ends the program.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>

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

class ReshapeTest : public SceneWindowTest,
                    public testing::WithParamInterface<std::tuple<FrameAveraging, WindowSize>> {
  protected:
    ReshapeTest() : SceneWindowTest(std::get<0>(GetParam())) {}
};

TEST_P(ReshapeTest, ViewportCoversTheWindowAndTheNextFrameFitsIt)
{
    const auto [name, width, height] = std::get<1>(GetParam());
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

INSTANTIATE_TEST_SUITE_P(Cases, ReshapeTest,
                         testing::Combine(testing::ValuesIn(kBothAveragings),
                                          testing::ValuesIn(kSizes)),
                         [](const auto& info) {
                             return averagingName(std::get<0>(info.param)) +
                                    std::get<1>(info.param).name;
                         });

// Neither handler asks for a frame: GLUT redisplays after a real resize by itself.
using HandlerTest = SceneWindowTest;

TEST_F(HandlerTest, NeitherHandlerRequestsARedisplay)
{
    // Exposures of the new window may still be on their way.
    processEventsFor(200);
    const int before = redisplayRequests();
    handleReshape(200, 100);
    for (const unsigned char key : {'a', 'Z', '5', ' ', '\r'}) {
        handleKeyboard(key, 0, 0);
    }
    processEventsFor(200);
    EXPECT_EQ(redisplayRequests(), before);
}

// Ignored keys must return, so the child then ends with a status of its own instead.
constexpr int kReturned = 3;

// Every character code GLUT can pass: Escape (27) ends the process with status 0, and each
// of the other 255 must return without a trace.
class KeyboardTest : public testing::TestWithParam<int> {};

TEST_P(KeyboardTest, OnlyEscapeEndsTheProcessWithStatusZero)
{
    // A fresh process for each key, free of this one's GL threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto key = static_cast<unsigned char>(GetParam());
    EXPECT_EXIT(
        {
            handleKeyboard(key, 10, 20);
            std::_Exit(kReturned);
        },
        testing::ExitedWithCode(key == 27 ? 0 : kReturned), "");
}

INSTANTIATE_TEST_SUITE_P(AllCodes, KeyboardTest, testing::Range(0, 256), [](const auto& info) {
    return info.param == 27 ? std::string("Escape") : "Code" + std::to_string(info.param);
});

}  // namespace
