// Ordered-grid supersampling: one pass at k times the size, box-filtered in linear light, is
// the plain pass at k = 1, the mean of k x k grid-jittered passes in linear light, and the
// benchmark's own CPU box filter of the same samples; and a size the GL cannot draw is refused
// with a line naming the limit.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/quality.h"
#include "bench/supersampling.h"
#include "bench/techniques.h"
#include "support/image.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

// The window's pass and the large one round vertices to the rasterizer's sub-pixel grid, whose
// step is a pixel of its own viewport divided by a power of two, so a sample that close to an
// edge may fall on the other side in one of them. Measured at 250x250: 16, 28 and 37 pixels
// differ by more than a step at k = 2, 3 and 4; a solid moved by a pixel changes hundreds.
constexpr int kSnappedPixels = 62;  // 0.1 % of the window

// Passes when every pixel but at most kSnappedPixels is within one step in each channel, and
// the RMSE over all is below a step.
testing::AssertionResult nearlyMatch(const Picture& observed, const Picture& expected)
{
    int beyond = 0;
    testing::Message firstFew;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const testing::AssertionResult probe =
                probeRgb(observed, x, y, pixelAt(expected, x, y), kFilteredChannelTolerance);
            if (!probe && ++beyond <= 5) {
                firstFew << "\n  " << probe.message();
            }
        }
    }
    const double rmse = compare(observed, expected).rmse;
    if (beyond <= kSnappedPixels && rmse < 1.0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << beyond << " pixels differ by more than " << kFilteredChannelTolerance << " (at most "
           << kSnappedPixels << " may), RMSE " << rmse
           << " (below 1 must), among them:" << firstFew;
}

// A view of the scene moved by a fraction of a pixel, so the large pass's jitter is scaled too.
constexpr Jitter kView = {0.31, -0.17};

class SupersamplingTest : public SceneWindowTest {
  protected:
    Picture draw(OrderedSupersampling& supersampling, Jitter view)
    {
        supersampling.draw(1.0, view);
        return readPicture(kSize, kSize);
    }
};

TEST_F(SupersamplingTest, OneSampleAPixelIsThePlainPassExactly)
{
    OrderedSupersampling one(kSize, kSize, 1);
    for (const Jitter view : {Jitter{}, kView}) {
        const std::string name = view.x == 0.0 ? "centre" : "moved";
        const Picture& supersampled = keep("supersampled-" + name, draw(one, view));
        drawPass(1.0, view);
        const Picture& plain = capture("plain-" + name);
        EXPECT_TRUE(picturesMatch(supersampled, plain, 0)) << name;
    }
}

class SupersamplingFactorTest : public SupersamplingTest,
                                public testing::WithParamInterface<int> {};

TEST_P(SupersamplingFactorTest, IsTheLinearMeanOfGridJitteredPasses)
{
    const int k = GetParam();
    OrderedSupersampling supersampling(kSize, kSize, k);
    const Picture& supersampled = keep("supersampled", draw(supersampling, kView));
    // Sample (i, j) of a pixel sits at ((i + 1/2) / k, (j + 1/2) / k) of it; a pass samples at
    // its centre less its jitter. Each mean is taken in double precision and rounded once, as
    // a floating-point framebuffer would.
    std::vector<const Picture*> passes;
    for (int j = 0; j < k; ++j) {
        for (int i = 0; i < k; ++i) {
            const Jitter jitter{kView.x - ((i + 0.5) / k - 0.5), kView.y - ((j + 0.5) / k - 0.5)};
            drawPass(1.0, jitter);
            passes.push_back(&capture("pass-" + std::to_string(passes.size())));
        }
    }
    const Picture& mean = keep("mean", meanOf(passes, srgbToLinear, linearToSrgb));
    EXPECT_TRUE(nearlyMatch(supersampled, mean));
}

TEST_P(SupersamplingFactorTest, IsTheBenchmarksCpuBoxFilterOfTheSameSamples)
{
    const int k = GetParam();
    OrderedSupersampling supersampling(kSize, kSize, k);
    const Picture& gpu = keep("supersampled", draw(supersampling, {}));
    // Drawn in tiles and averaged on the CPU in double precision, as the ground truth is.
    const Picture& cpu =
        keep("cpu", supersampled(kSize, kSize, k, 4096, Averaging::LinearLight,
                                 [](const Region& region) { drawSceneRegion(1.0, region); }));
    EXPECT_TRUE(picturesMatch(gpu, cpu, kFilteredChannelTolerance));
}

INSTANTIATE_TEST_SUITE_P(Factors, SupersamplingFactorTest, testing::Values(2, 3, 4),
                         [](const auto& info) {
                             return std::to_string(info.param) + "x" + std::to_string(info.param);
                         });

TEST_F(SupersamplingTest, TooLargeForTheGlIsRefusedNamingTheLimit)
{
    EXPECT_EQ(supersamplingLimit(kSize, kSize, 4), "");
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const int wide = largest / 2 + 1;
    const std::string limit = supersamplingLimit(wide, 8, 2);
    EXPECT_NE(limit.find("2x2 supersampling of " + std::to_string(wide) + "x8 draws " +
                         std::to_string(2 * wide) + "x16 pixels"),
              std::string::npos)
        << limit;
    EXPECT_NE(limit.find("GL_MAX_"), std::string::npos) << limit;
    try {
        OrderedSupersampling refused(wide, 8, 2);
        ADD_FAILURE() << "a " << 2 * wide << "-pixel-wide framebuffer was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), limit);
    }
}

}  // namespace
