// The benchmark's scenes: each draws a picture, the same one each time, at any window size the
// same one scaled; the textured ones show their textures' colours; and the program's scene is
// the program's pass.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/scenes/scenes.h"
#include "bench/techniques/techniques.h"
#include "picture/picture.h"
#include "support/image.h"
#include "support/scene_truth.h"
#include "support/scene_window.h"

namespace {

const BenchScene& sceneNamed(const char* name)
{
    for (const BenchScene* scene : benchScenes()) {
        if (std::strcmp(scene->name, name) == 0) {
            return *scene;
        }
    }
    throw std::invalid_argument(std::string("no scene ") + name);
}

// The share of pixels that are not black.
double litShare(const Picture& picture)
{
    long lit = 0;
    for (size_t i = 0; i < picture.rgb.size(); i += 3) {
        lit += picture.rgb[i] + picture.rgb[i + 1] + picture.rgb[i + 2] > 0 ? 1 : 0;
    }
    return static_cast<double>(lit) * 3.0 / static_cast<double>(picture.rgb.size());
}

// Each channel's mean over the picture, in linear light from 0 to 1: what the scene's samples
// add up to, whatever the pixels they fell on.
std::array<double, 3> meanLight(const Picture& picture)
{
    std::array<double, 3> sum{};
    for (size_t i = 0; i < picture.rgb.size(); ++i) {
        sum[i % 3] += srgbToLinear(picture.rgb[i] / 255.0);
    }
    const double pixels = static_cast<double>(picture.rgb.size()) / 3.0;
    return {sum[0] / pixels, sum[1] / pixels, sum[2] / pixels};
}

// How many pixels have exactly this colour.
int pixelsOf(const Picture& picture, Rgb colour)
{
    int count = 0;
    for (size_t i = 0; i < picture.rgb.size(); i += 3) {
        count += picture.rgb[i] == colour.r && picture.rgb[i + 1] == colour.g &&
                         picture.rgb[i + 2] == colour.b
                     ? 1
                     : 0;
    }
    return count;
}

class SceneTest : public SceneWindowTest, public testing::WithParamInterface<const BenchScene*> {
  protected:
    Picture pass(const PassScene& scene, JitterOffset jitter, int width = kSize, int height = kSize)
    {
        drawJitteredPass(scene, static_cast<double>(width) / height, jitter.x, jitter.y);
        return readPicture(width, height);
    }
};

TEST_P(SceneTest, DrawsTheSamePictureEachTimeItIsMadeOrDrawn)
{
    const std::unique_ptr<PassScene> scene = GetParam()->make();
    const Picture& first = keep("first", pass(*scene, {0.3f, -0.2f}));
    const Picture& again = keep("again", pass(*scene, {0.3f, -0.2f}));
    EXPECT_TRUE(picturesMatch(again, first, 0));
    const std::unique_ptr<PassScene> remade = GetParam()->make();
    EXPECT_TRUE(picturesMatch(keep("remade", pass(*remade, {0.3f, -0.2f})), first, 0));
}

TEST_P(SceneTest, ShowsSomething)
{
    const std::unique_ptr<PassScene> scene = GetParam()->make();
    // The sparsest, the wires, light some three per cent of a pass.
    EXPECT_GT(litShare(keep("pass", pass(*scene, {}))), 0.01);
}

TEST_P(SceneTest, DrawsTheSameSceneAtTwiceTheSize)
{
    const std::unique_ptr<PassScene> scene = GetParam()->make();
    const Picture& small = keep("small", pass(*scene, {}));
    ASSERT_NO_FATAL_FAILURE(resizeWindow(2 * kSize, 2 * kSize));
    const Picture& large = keep("large", pass(*scene, {}, 2 * kSize, 2 * kSize));
    EXPECT_TRUE(litAreaScalesLike(large, small));
    // Sampled twice as finely each way, the same scene gives the same light to within its
    // aliasing (at most 2.5 per cent on llvmpipe, on the mipmapped floor, whose mipmap levels
    // follow the pixels); a scene sized in pixels (a line's width, say) gives twice or half.
    const std::array<double, 3> smallLight = meanLight(small);
    const std::array<double, 3> largeLight = meanLight(large);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(largeLight[c], smallLight[c], 0.05 * smallLight[c]) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTest, testing::ValuesIn(benchScenes()),
                         [](const auto& info) { return sceneTestName(*info.param); });

// A textured scene and the colours its textures and backdrop are drawn in, unlit, so that a
// pass shows them exactly where they are magnified.
struct TexturedCase {
    const char* scene;
    std::vector<Rgb> colours;
};

void PrintTo(const TexturedCase& c, std::ostream* out)
{
    *out << c.scene;
}

const Rgb kLightSquare{235, 235, 220}, kDarkSquare{40, 70, 150};
const Rgb kFenceBar{210, 170, 60}, kWall{80, 115, 90};

const TexturedCase kTexturedCases[] = {
    {"checkerboard", {kLightSquare, kDarkSquare}},
    {"checkerboard-mipmapped", {kLightSquare, kDarkSquare}},
    {"fence", {kFenceBar, kWall}},
    {"fence-alpha-to-coverage", {kFenceBar, kWall}},
};

class TexturedSceneTest : public SceneWindowTest,
                          public testing::WithParamInterface<TexturedCase> {};

TEST_P(TexturedSceneTest, ShowsItsColours)
{
    const std::unique_ptr<PassScene> scene = sceneNamed(GetParam().scene).make();
    drawJitteredPass(*scene, 1.0, 0.0, 0.0);
    const Picture& seen = capture("pass");
    for (const Rgb& colour : GetParam().colours) {
        // Each covers a large part of the view: well over a twentieth of it.
        EXPECT_GT(pixelsOf(seen, colour), kSize * kSize / 20) << colour;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, TexturedSceneTest, testing::ValuesIn(kTexturedCases),
                         [](const auto& info) {
                             return sceneTestName(sceneNamed(info.param.scene));
                         });

using ProgramSceneTest = SceneWindowTest;

TEST_F(ProgramSceneTest, IsTheProgramsPass)
{
    const std::unique_ptr<PassScene> scene = sceneNamed("solids").make();
    drawJitteredPass(programScene(), 1.0, 0.25, -0.125);
    const Picture& program = capture("program");
    drawJitteredPass(*scene, 1.0, 0.25, -0.125);
    EXPECT_TRUE(picturesMatch(capture("bench"), program, 0));
}

using AlphaToCoverageTest = SceneWindowTest;

TEST_F(AlphaToCoverageTest, ChangesTheFenceOnlyWhereThePassIsMultisampled)
{
    const std::vector<int> counts = multisampleCounts();
    if (counts.empty()) {
        GTEST_SKIP() << "this GL does not multisample";
    }
    const std::unique_ptr<PassScene> tested = sceneNamed("fence").make();
    const std::unique_ptr<PassScene> covered = sceneNamed("fence-alpha-to-coverage").make();
    drawJitteredPass(*tested, 1.0, 0.0, 0.0);
    const Picture& testedPass = capture("tested-pass");
    drawJitteredPass(*covered, 1.0, 0.0, 0.0);
    EXPECT_TRUE(picturesMatch(capture("covered-pass"), testedPass, 0));

    MultisampleFramebuffer multisample(kSize, kSize, counts.back(), AveragingSpace::LinearLight);
    multisample.drawResolved(*tested, 1.0, {});
    const Picture& testedResolved = capture("tested-multisampled");
    multisample.drawResolved(*covered, 1.0, {});
    const Picture& coveredResolved = capture("covered-multisampled");
    // The bars' outlines inside the fence are smoothed: thousands of pixels.
    EXPECT_GT(differingPixels(coveredResolved, testedResolved), 2000);
}

}  // namespace
