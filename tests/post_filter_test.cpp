// The post-process filter, alone and after 4x multisampling, in both averaging spaces: a flat
// picture passes untouched, a hard slanted edge comes out softer and nearer its supersampled
// truth, and the same input always gives the same picture.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/error.h"
#include "bench/metrics/quality.h"
#include "bench/techniques/post_filter.h"
#include "bench/techniques/techniques.h"
#include "support/image.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

struct FilterCase {
    const char* name;
    int samples;
    AveragingSpace averaging;
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.name;
}

const FilterCase kCases[] = {
    {"AloneAsStored", 1, AveragingSpace::StoredValues},
    {"AloneInLinearLight", 1, AveragingSpace::LinearLight},
    {"After4xMultisamplingAsStored", 4, AveragingSpace::StoredValues},
    {"After4xMultisamplingInLinearLight", 4, AveragingSpace::LinearLight},
};

// The edges' window: wider than high, so that a filter mixing up its rows and columns shows.
constexpr int kEdgeWidth = 250;
constexpr int kEdgeHeight = 180;

// A white quadrilateral on black, in window pixels: its lower edge climbs 39 pixels over 210 (a
// long staircase of short steps), its right edge leans 30 pixels over 161 and leaves the top.
void drawSlantedEdges(const Region& region)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(kEdgeWidth * region.left, kEdgeWidth * region.right, kEdgeHeight * region.bottom,
            kEdgeHeight * region.top, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex2d(-10.0, 60.0);
    glVertex2d(200.0, 99.0);
    glVertex2d(170.0, 260.0);
    glVertex2d(-10.0, 260.0);
    glEnd();
    glPopAttrib();
}

void drawWholeWindow()
{
    drawSlantedEdges({0.0, 1.0, 0.0, 1.0});
}

// Pixels neither black nor white.
int intermediatePixels(const Picture& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb c = pixelAt(picture, x, y);
            count += c.g > 0 && c.g < 255;
        }
    }
    return count;
}

class PostFilterTest : public SceneWindowTest, public testing::WithParamInterface<FilterCase> {
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SceneWindowTest::SetUp());
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        if (GetParam().samples > most) {
            GTEST_SKIP() << "this GL offers " << most << " samples at most";
        }
    }

    PostFilter makeFilter() const
    {
        return PostFilter(kSize, kSize, GetParam().samples, GetParam().averaging);
    }
};

TEST_P(PostFilterTest, LeavesAFlatPictureUnchanged)
{
    const auto clearToColour = [] {
        glClearColor(0.2f, 0.5f, 0.8f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    };
    clearToColour();
    const Picture& flat = capture("flat");
    PostFilter filter = makeFilter();
    filter.filter(clearToColour);
    EXPECT_TRUE(picturesMatch(capture("filtered"), flat, 0));
}

using PostFilterAloneTest = PostFilterTest;

TEST_P(PostFilterAloneTest, SoftensAHardSlantedEdgeTowardsItsTruth)
{
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kEdgeWidth, kEdgeHeight));
    drawWholeWindow();
    const Picture& hard = capture("hard");
    PostFilter filter(kEdgeWidth, kEdgeHeight, GetParam().samples, GetParam().averaging);
    filter.filter(drawWholeWindow);
    const Picture& filtered = capture("filtered");
    const Picture& truth = keep("truth", supersampled(kEdgeWidth, kEdgeHeight, 16, 4096,
                                                      GetParam().averaging, drawSlantedEdges));

    const int hardSteps = intermediatePixels(hard);
    const int softSteps = intermediatePixels(filtered);
    EXPECT_EQ(hardSteps, 0) << "the input is not aliased";
    // The two edges cross about 280 columns and rows between them; a pixel in each is softened.
    EXPECT_GT(softSteps, 250) << "pixels between black and white";
    const double hardError = compare(hard, truth).rmse;
    const double softError = compare(filtered, truth).rmse;
    EXPECT_LT(softError, 0.6 * hardError)
        << "filtered RMSE " << softError << ", hard " << hardError;
    // Far from both edges nothing changes.
    EXPECT_TRUE(probeRgb(filtered, 20, 160, {255, 255, 255}, 0));
    EXPECT_TRUE(probeRgb(filtered, 230, 20, {0, 0, 0}, 0));
}

TEST_P(PostFilterTest, GivesTheSamePictureEveryTime)
{
    PostFilter filter = makeFilter();
    filter.draw(programScene(), 1.0, {});
    const Picture& first = capture("first");
    filter.draw(programScene(), 1.0, {0.25, 0.25});
    filter.draw(programScene(), 1.0, {});
    const Picture& second = capture("second");
    PostFilter another = makeFilter();
    another.draw(programScene(), 1.0, {});
    const Picture& third = capture("third");
    EXPECT_TRUE(picturesMatch(second, first, 0));
    EXPECT_TRUE(picturesMatch(third, first, 0));
    // It changed something: the scene's outlines are edges.
    drawJitteredPass(programScene(), 1.0, 0.0, 0.0);
    EXPECT_GT(differingPixels(first, capture("plain")), 500);
}

INSTANTIATE_TEST_SUITE_P(Cases, PostFilterTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
// After multisampling an edge is already a ramp, and the filter blurs it further: how far that
// helps or harms is the benchmark's to measure, not a property to pin.
INSTANTIATE_TEST_SUITE_P(Cases, PostFilterAloneTest, testing::ValuesIn(kCases, kCases + 2),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using PostFilterLimitTest = SceneWindowTest;

TEST_F(PostFilterLimitTest, MoreSamplesThanTheGlOffersAreRefusedSayingSo)
{
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    const int asked = 2 * std::max(most, 2);
    try {
        PostFilter refused(kSize, kSize, asked, AveragingSpace::LinearLight);
        ADD_FAILURE() << asked << "x multisampling was accepted";
    } catch (const BenchError& error) {
        const std::string said = error.what();
        EXPECT_NE(said.find("the post-process filter: " + std::to_string(asked) +
                            "x multisampling: this GL offers "),
                  std::string::npos)
            << said;
    }
}

}  // namespace
