// Ordered-grid supersampling: one pass at k times the size, box-filtered in linear light, is
// the plain pass at k = 1, k x k grid-jittered passes averaged in linear light in the float
// framebuffer, and the benchmark's own CPU box filter of the same samples; and a size the GL
// cannot draw is refused with a line naming the limit.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/error.h"
#include "bench/metrics/quality.h"
#include "bench/techniques/supersampling.h"
#include "bench/techniques/techniques.h"
#include "support/image.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

// The window's pass and the large one round vertices to the rasterizer's sub-pixel grid, whose
// step is a pixel of its own viewport divided by a power of two, so a sample that close to an
// edge may fall on the other side in one of them. Measured at 250x250: 16, 27 and 37 pixels
// differ by more than a step at k = 2, 3 and 4; a solid moved by a pixel changes hundreds.
constexpr int kSnappedPixels = 62;  // 0.1 % of the window

// Passes when every pixel but at most kSnappedPixels is within one step in each channel, and
// the RMSE over all is below half a step (measured: 0.14 to 0.21).
testing::AssertionResult nearlyMatch(const Picture& observed, const Picture& expected)
{
    const testing::AssertionResult match =
        picturesMatch(observed, expected, kFilteredChannelTolerance, kSnappedPixels);
    const double rmse = compare(observed, expected).rmse;
    if (match && rmse < 0.5) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "RMSE " << rmse << " (below 0.5 must); "
           << (match ? "every pixel but a few is within a step" : match.message());
}

// A view of the scene moved by a fraction of a pixel, so the large pass's jitter is scaled too.
constexpr Jitter kView = {0.31, -0.17};

class SupersamplingTest : public SceneWindowTest {
  protected:
    Picture draw(OrderedSupersampling& supersampling, Jitter view)
    {
        supersampling.draw(programScene(), 1.0, view);
        return readPicture(kSize, kSize);
    }
};

TEST_F(SupersamplingTest, OneSampleAPixelIsThePlainPassExactly)
{
    OrderedSupersampling one(kSize, kSize, 1);
    for (const Jitter view : {Jitter{}, kView}) {
        const std::string name = view.x == 0.0 ? "centre" : "moved";
        const Picture& supersampled = keep("supersampled-" + name, draw(one, view));
        drawJitteredPass(programScene(), 1.0, view.x, view.y);
        const Picture& plain = capture("plain-" + name);
        EXPECT_TRUE(picturesMatch(supersampled, plain, 0)) << name;
    }
}

// A factor, and the window it supersamples: a wide one too, so that rows and columns cannot be
// swapped unnoticed.
struct FactorCase {
    int k, width, height;
};

void PrintTo(const FactorCase& c, std::ostream* out)
{
    *out << c.k << "x" << c.k << " at " << c.width << "x" << c.height;
}

const FactorCase kFactors[] = {{2, 250, 250}, {3, 250, 250}, {4, 250, 250}, {3, 240, 130}};

class SupersamplingFactorTest : public SceneWindowTest,
                                public testing::WithParamInterface<FactorCase> {
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SceneWindowTest::SetUp());
        if (GetParam().width != kSize || GetParam().height != kSize) {
            ASSERT_NO_FATAL_FAILURE(resizeWindow(GetParam().width, GetParam().height));
        }
    }

    double aspect() const { return static_cast<double>(GetParam().width) / GetParam().height; }

    Picture draw(Jitter view)
    {
        OrderedSupersampling supersampling(GetParam().width, GetParam().height, GetParam().k);
        supersampling.draw(programScene(), aspect(), view);
        return readPicture(GetParam().width, GetParam().height);
    }
};

TEST_P(SupersamplingFactorTest, IsTheLinearMeanOfGridJitteredPassesInTheFloatFramebuffer)
{
    const int k = GetParam().k;
    const Picture& supersampled = keep("supersampled", draw(kView));
    // Sample (i, j) of a pixel sits at ((i + 1/2) / k, (j + 1/2) / k) of it; a pass samples at
    // its centre less its jitter.
    JitterPattern grid;
    for (int j = 0; j < k; ++j) {
        for (int i = 0; i < k; ++i) {
            grid.push_back({kView.x - ((i + 0.5) / k - 0.5), kView.y - ((j + 0.5) / k - 0.5)});
        }
    }
    averagePassesInFramebuffer(programScene(), aspect(), grid,
                               *framebufferMean(AveragingSpace::LinearLight));
    const Picture& passes = capture("passes");
    EXPECT_TRUE(nearlyMatch(supersampled, passes));
}

TEST_P(SupersamplingFactorTest, IsTheBenchmarksCpuBoxFilterOfTheSameSamples)
{
    const Picture& gpu = keep("supersampled", draw({}));
    // Drawn in tiles and averaged on the CPU in double precision, as the ground truth is.
    const double ratio = aspect();
    const Picture& cpu =
        keep("cpu", supersampled(GetParam().width, GetParam().height, GetParam().k, 4096,
                                 AveragingSpace::LinearLight, [ratio](const Region& region) {
                                     drawSceneRegion(programScene(), ratio, region);
                                 }));
    EXPECT_TRUE(picturesMatch(gpu, cpu, kFilteredChannelTolerance));
}

INSTANTIATE_TEST_SUITE_P(Factors, SupersamplingFactorTest, testing::ValuesIn(kFactors),
                         [](const auto& info) {
                             const FactorCase& c = info.param;
                             return std::to_string(c.k) + "x" + std::to_string(c.k) + "At" +
                                    std::to_string(c.width) + "x" + std::to_string(c.height);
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
    } catch (const BenchError& error) {
        EXPECT_EQ(std::string(error.what()), limit);
    }
}

}  // namespace
