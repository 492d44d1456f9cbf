// The benchmark's ground truth: a known answer in both spaces, and each scene's truth against its
// frame as the program averages it and a plain pass.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "antialias/antialias.h"
#include "bench/metrics/quality.h"
#include "bench/scenes/scenes.h"
#include "bench/sweep/sweep.h"
#include "picture/picture.h"
#include "support/image.h"
#include "support/scene_truth.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

// A 16 x 4 picture whose left 10.5 columns are white: column 10 is half covered.
void drawHalfCoveredColumn(const Region& region)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(16.0 * region.left, 16.0 * region.right, 4.0 * region.bottom, 4.0 * region.top, -1.0,
            1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
    glRectd(0.0, 0.0, 10.5, 4.0);
}

struct KnownAnswer {
    const char* name;
    AveragingSpace averaging;
    int halfCovered;  // half of white, averaged this way
};

void PrintTo(const KnownAnswer& c, std::ostream* out)
{
    *out << c.name;
}

const KnownAnswer kKnownAnswers[] = {
    {"StoredValues", AveragingSpace::StoredValues, 128},
    {"LinearLight", AveragingSpace::LinearLight, 188},
};

class GroundTruthTest : public SceneWindowTest, public testing::WithParamInterface<KnownAnswer> {};

TEST_P(GroundTruthTest, HalfCoveredColumnIsHalfWhiteAcrossTiles)
{
    // 16 samples a pixel each way in tiles of 64: four tiles across, so seams would show.
    const Picture truth = supersampled(16, 4, 16, 64, GetParam().averaging, drawHalfCoveredColumn);
    const Picture& seen = keep("ground-truth", truth);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int expected = x < 10 ? 255 : x == 10 ? GetParam().halfCovered : 0;
            EXPECT_TRUE(
                probeRgb(seen, x, y, {expected, expected, expected}, kFilteredChannelTolerance));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GroundTruthTest, testing::ValuesIn(kKnownAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// How far a scene's eight passes must bring a plain pass's error down. The mipmapped floor's
// mipmaps have averaged its far squares already, and blurred the middle distance where the truth
// still shows them, which no pass can sharpen: there the passes need only gain.
double eightPassErrorAsked(const BenchScene& scene)
{
    return std::strcmp(scene.name, "checkerboard-mipmapped") == 0 ? 0.9 : 0.7;
}

// Each of the benchmark's scenes, its truth held to the same claims as the program's.
class QualityTest : public SceneWindowTest,
                    public testing::WithParamInterface<const BenchScene*> {};

TEST_P(QualityTest, EightPassesComeMuchCloserToTheGroundTruthThanOnePlainPass)
{
    const std::unique_ptr<PassScene> scene = GetParam()->make();
    // The window's pictures first: the ground truth's framebuffer object comes after them.
    drawProgramFrame(*scene, hasAccumulationBuffer() ? FrameAveraging::Accumulation
                                                     : FrameAveraging::Framebuffer);
    const Picture frame = readPicture(kSize, kSize);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawSceneRegion(*scene, 1.0, {0.0, 1.0, 0.0, 1.0});
    const Picture plain = readPicture(kSize, kSize);
    const Picture truth = sceneTruth(*scene, kSize, AveragingSpace::LinearLight);
    keep("ground-truth", truth);
    keep("plain", plain);
    keep("frame", frame);

    const double plainRmse = compare(plain, truth).rmse;
    const double frameRmse = compare(frame, truth).rmse;
    EXPECT_LE(frameRmse, eightPassErrorAsked(*GetParam()) * plainRmse)
        << "eight-pass RMSE " << frameRmse << ", plain " << plainRmse;
}

TEST_P(QualityTest, GroundTruthIsTheSameWhicheverWayTheFrameIsAveraged)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const std::unique_ptr<PassScene> scene = GetParam()->make();
    // The truth is taken once in linear light and never from the GL's averaging: renderFrame
    // and the scene's own frame on either path, before it, leave it exactly as it was.
    ASSERT_EQ(useFrameAveraging(FrameAveraging::Accumulation), "");
    renderFrame();
    drawProgramFrame(*scene, FrameAveraging::Accumulation);
    const Picture& afterAccumulation =
        keep("truth-accumulation", sceneTruth(*scene, kSize, AveragingSpace::LinearLight));
    ASSERT_EQ(useFrameAveraging(FrameAveraging::Framebuffer), "");
    renderFrame();
    drawProgramFrame(*scene, FrameAveraging::Framebuffer);
    const Picture& afterFramebuffer =
        keep("truth-framebuffer", sceneTruth(*scene, kSize, AveragingSpace::LinearLight));
    useFrameAveraging(FrameAveraging::Accumulation);
    EXPECT_TRUE(picturesMatch(afterFramebuffer, afterAccumulation, 0));
    // And the two averagings of the same samples are told apart: one truth is not the other.
    const SupersampledTruth both =
        supersampledBoth(kSize, kSize, kSupersampling, 4096,
                         [&scene](const Region& region) { drawSceneRegion(*scene, 1.0, region); });
    EXPECT_TRUE(picturesMatch(both.linear, afterAccumulation, 0));
    EXPECT_GT(differingPixels(both.linear, keep("truth-stored", both.stored)), 1000);
}

TEST_P(QualityTest, GroundTruthAveragesAsTheAccumulationBufferDoes)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const std::unique_ptr<PassScene> scene = GetParam()->make();
    // The frame agrees better with the ground truth averaged the way the probe says the
    // accumulation buffer averages than with one averaged the other way.
    drawProgramFrame(*scene, FrameAveraging::Accumulation);
    const Picture& frame = keep("frame", readPicture(kSize, kSize));
    const AveragingSpace probed = accumulationAveraging();
    const AveragingSpace other = probed == AveragingSpace::LinearLight
                                     ? AveragingSpace::StoredValues
                                     : AveragingSpace::LinearLight;
    const Picture probedTruth = sceneTruth(*scene, kSize, probed);
    const Picture otherTruth = sceneTruth(*scene, kSize, other);
    EXPECT_LT(compare(frame, probedTruth).rmse, compare(frame, otherTruth).rmse);
}

INSTANTIATE_TEST_SUITE_P(Scenes, QualityTest, testing::ValuesIn(benchScenes()),
                         [](const auto& info) { return sceneTestName(*info.param); });

}  // namespace
