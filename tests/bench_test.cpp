// The benchmark: its command line, its ground truth, its techniques and patterns, what it
// measures, what it prints, and the plots drawn from it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "antialias/antialias.h"
#include "bench/options.h"
#include "bench/patterns.h"
#include "bench/quality.h"
#include "bench/sweep.h"
#include "bench/techniques.h"
#include "support/image.h"
#include "support/private_display.h"
#include "support/process.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

// Arguments after the program name, and what parsing them must give.
struct GoodArguments {
    const char* name;
    std::vector<const char*> args;
    size_t sizes;
    int firstWidth, firstHeight, frames;
    bool json;
    std::string imagesDir;
    bool sweep;
    std::vector<int> passes;
};

void PrintTo(const GoodArguments& c, std::ostream* out)
{
    *out << c.name;
}

const GoodArguments kGoodArguments[] = {
    {"Defaults", {}, 3, 250, 250, 30, false, "", false, {}},
    {"TwoSizes", {"--size", "64x48", "--size", "1x1"}, 2, 64, 48, 30, false, "", false, {}},
    {"Everything",
     {"--frames", "7", "--json", "--images", "out", "--size", "1000x20"},
     1,
     1000,
     20,
     7,
     true,
     "out",
     false,
     {}},
    {"SweepDefaults", {"--sweep"}, 2, 250, 250, 30, false, "", true, {1, 2, 4, 8, 16, 32, 64}},
    {"SweepPasses",
     {"--sweep", "--passes", "32,1", "--passes", "128", "--size", "10x10", "--frames", "5"},
     1,
     10,
     10,
     5,
     false,
     "",
     true,
     {32, 1, 128}},
    // A number of passes given twice is one point, measured once.
    {"SweepPassesRepeated",
     {"--sweep", "--passes", "2,1,2", "--passes", "1"},
     2,
     250,
     250,
     30,
     false,
     "",
     true,
     {2, 1}},
    // GLUT's own options, and their values, are left to glutInit.
    {"GlutOptionsPassedOver",
     {"-display", ":7", "--frames", "2", "-sync", "-geometry", "10x10", "-iconic"},
     3,
     250,
     250,
     2,
     false,
     "",
     false,
     {}},
};

class GoodArgumentsTest : public testing::TestWithParam<GoodArguments> {};

TEST_P(GoodArgumentsTest, AreParsed)
{
    const GoodArguments& c = GetParam();
    std::vector<const char*> argv{"jitterscene-bench"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Options options = parseOptions(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(options.sizes.size(), c.sizes);
    EXPECT_EQ(options.sizes[0].width, c.firstWidth);
    EXPECT_EQ(options.sizes[0].height, c.firstHeight);
    EXPECT_EQ(options.frames, c.frames);
    EXPECT_EQ(options.json, c.json);
    EXPECT_EQ(options.imagesDir, c.imagesDir);
    EXPECT_EQ(options.sweep, c.sweep);
    EXPECT_EQ(options.passes, c.passes);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoodArgumentsTest, testing::ValuesIn(kGoodArguments),
                         [](const auto& info) { return std::string(info.param.name); });

// A bad command line and the words its error must name.
struct BadArguments {
    const char* name;
    std::vector<const char*> args;
    const char* named;
};

void PrintTo(const BadArguments& c, std::ostream* out)
{
    *out << c.name;
}

const BadArguments kBadArguments[] = {
    {"UnknownFlag", {"--frobnicate"}, "--frobnicate"},
    {"ZeroWidth", {"--size", "0x250"}, "--size: 0x250"},
    {"NoHeight", {"--size", "250"}, "--size: 250"},
    {"NegativeSize", {"--size", "-5x5"}, "--size: -5x5"},
    {"ZeroFrames", {"--frames", "0"}, "--frames: 0"},
    {"FramesNotANumber", {"--frames", "3x"}, "--frames: 3x"},
    {"MissingValue", {"--frames"}, "--frames"},
    {"ZeroPasses", {"--sweep", "--passes", "0"}, "--passes: 0"},
    {"NegativePasses", {"--sweep", "--passes", "-4"}, "--passes: -4"},
    {"PassesNotANumber", {"--sweep", "--passes", "8,eight"}, "--passes: eight"},
    {"FractionOfAPass", {"--sweep", "--passes", "1.5"}, "--passes: 1.5"},
    {"PassesBeyondTheLimit", {"--sweep", "--passes", "129"}, "--passes: 129"},
    {"PassesNotAPowerOfTwo", {"--sweep", "--passes", "8,3"}, "--passes: 3 is not a power of two"},
    {"PowerOfTwoBeyondTheLimit", {"--sweep", "--passes", "256"}, "--passes: 256"},
    {"TooFewRoundsForTheSweep", {"--sweep", "--frames", "4"}, "--frames: 4"},
    {"PassesWithoutSweep", {"--passes", "8"}, "--passes requires --sweep"},
    {"EmptyPassesElement", {"--sweep", "--passes", "1,,2"}, "--passes: 1,,2 has an empty element"},
    {"TrailingComma", {"--sweep", "--passes", "4,"}, "--passes: 4, has an empty element"},
    {"EmptyPasses", {"--sweep", "--passes", ""}, "--passes: the list is empty"},
    {"EmptyImagesFolder", {"--images", ""}, "--images: the folder's name is empty"},
    {"GlutOptionWithoutValue", {"--frames", "2", "-display"}, "-display needs a value"},
};

class BadArgumentsTest : public testing::TestWithParam<BadArguments> {};

TEST_P(BadArgumentsTest, AreRefusedNamingTheArgument)
{
    const BadArguments& c = GetParam();
    std::vector<const char*> argv{"jitterscene-bench"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    try {
        parseOptions(static_cast<int>(argv.size()), argv.data());
        ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadArgumentsTest, testing::ValuesIn(kBadArguments),
                         [](const auto& info) { return std::string(info.param.name); });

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

// The scene's ground truth in a square window `size` pixels wide, averaged as `averaging` says.
Picture sceneTruth(int size, AveragingSpace averaging)
{
    return supersampled(size, size, 16, 4096, averaging,
                        [](const Region& region) { drawSceneRegion(1.0, region); });
}

using QualityTest = SceneWindowTest;

TEST_F(QualityTest, EightPassesComeMuchCloserToTheGroundTruthThanOnePlainPass)
{
    // The window's pictures first: the ground truth's framebuffer object comes after them.
    renderFrame();
    const Picture frame = readPicture(kSize, kSize);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawSceneRegion(1.0, {0.0, 1.0, 0.0, 1.0});
    const Picture plain = readPicture(kSize, kSize);
    const Picture truth = sceneTruth(kSize, AveragingSpace::LinearLight);
    keep("ground-truth", truth);
    keep("plain", plain);
    keep("frame", frame);

    const double plainRmse = compare(plain, truth).rmse;
    const double frameRmse = compare(frame, truth).rmse;
    EXPECT_LE(frameRmse, 0.7 * plainRmse)
        << "eight-pass RMSE " << frameRmse << ", plain " << plainRmse;
}

TEST_F(QualityTest, GroundTruthIsTheSameWhicheverWayTheFrameIsAveraged)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    // The truth is taken once in linear light and never from the GL's averaging: renderFrame
    // on either path, before it, leaves it exactly as it was.
    ASSERT_EQ(useFrameAveraging(FrameAveraging::Accumulation), nullptr);
    renderFrame();
    const Picture& afterAccumulation =
        keep("truth-accumulation", sceneTruth(kSize, AveragingSpace::LinearLight));
    ASSERT_EQ(useFrameAveraging(FrameAveraging::Framebuffer), nullptr);
    renderFrame();
    const Picture& afterFramebuffer =
        keep("truth-framebuffer", sceneTruth(kSize, AveragingSpace::LinearLight));
    useFrameAveraging(FrameAveraging::Accumulation);
    EXPECT_TRUE(picturesMatch(afterFramebuffer, afterAccumulation, 0));
    // And the two averagings of the same samples are told apart: one truth is not the other.
    const SupersampledTruth both = supersampledBoth(
        kSize, kSize, 16, 4096, [](const Region& region) { drawSceneRegion(1.0, region); });
    EXPECT_TRUE(picturesMatch(both.linear, afterAccumulation, 0));
    EXPECT_GT(differingPixels(both.linear, keep("truth-stored", both.stored)), 1000);
}

TEST_F(QualityTest, GroundTruthAveragesAsTheAccumulationBufferDoes)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    // The frame agrees better with the ground truth averaged the way the probe says the
    // accumulation buffer averages than with one averaged the other way.
    renderFrame();
    const Picture& frame = keep("frame", readPicture(kSize, kSize));
    const AveragingSpace probed = accumulationAveraging();
    const AveragingSpace other = probed == AveragingSpace::LinearLight
                                     ? AveragingSpace::StoredValues
                                     : AveragingSpace::LinearLight;
    const Picture probedTruth = sceneTruth(kSize, probed);
    const Picture otherTruth = sceneTruth(kSize, other);
    EXPECT_LT(compare(frame, probedTruth).rmse, compare(frame, otherTruth).rmse);
}

// The Hammersley patterns, for the numbers of passes the sweep runs and a few it may be given.
class HammersleyPatternTest : public testing::TestWithParam<int> {};

TEST_P(HammersleyPatternTest, IsDeterministicInsideThePixelAndOneSampleToEachCellOfEveryGrid)
{
    const int passes = GetParam();
    const JitterPattern pattern = hammersleyPattern(passes);
    ASSERT_EQ(pattern.size(), static_cast<size_t>(passes));
    const JitterPattern again = hammersleyPattern(passes);
    for (int i = 0; i < passes; ++i) {
        EXPECT_EQ(pattern[i].x, again[i].x) << "pass " << i;
        EXPECT_EQ(pattern[i].y, again[i].y) << "pass " << i;
        const Jitter at = samplePosition(pattern[i]);
        EXPECT_TRUE(at.x > -0.5 && at.x < 0.5 && at.y > -0.5 && at.y < 0.5)
            << "pass " << i << " samples at (" << at.x << ", " << at.y << ")";
    }
    // Every grid of N equal cells, columns x rows = N with both powers of two: one sample each.
    for (int columns = 1; columns <= passes; columns *= 2) {
        const int rows = passes / columns;
        std::set<std::pair<int, int>> cells;
        for (const Jitter& jitter : pattern) {
            const Jitter at = samplePosition(jitter);
            cells.insert({static_cast<int>(std::floor((at.x + 0.5) * columns)),
                          static_cast<int>(std::floor((at.y + 0.5) * rows))});
        }
        EXPECT_EQ(cells.size(), static_cast<size_t>(passes))
            << "two samples share a cell of the " << columns << " x " << rows << " grid";
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, HammersleyPatternTest,
                         testing::Values(1, 2, 4, 8, 16, 32, 64, 128),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(PatternTest, SamplesWhereTheHeaderSays)
{
    // Pass i of N samples at ((i + 1/2) / N, r(i) + 1/(2N)) from the pixel's lower-left corner,
    // r(i) being i's binary digits mirrored about the point; its jitter is the opposite.
    const struct {
        int passes, pass;
        double x, y;  // from the lower-left corner
    } cases[] = {
        {1, 0, 0.5, 0.5},          {2, 1, 0.75, 0.75},     {8, 0, 0.0625, 0.0625},
        {8, 1, 0.1875, 0.5625},    {8, 3, 0.4375, 0.8125}, {8, 6, 0.8125, 0.4375},
        {16, 5, 0.34375, 0.65625},
    };
    for (const auto& c : cases) {
        const Jitter jitter = hammersleyPattern(c.passes)[c.pass];
        const Jitter at = samplePosition(jitter);
        EXPECT_DOUBLE_EQ(at.x + 0.5, c.x) << "pass " << c.pass << " of " << c.passes;
        EXPECT_DOUBLE_EQ(at.y + 0.5, c.y) << "pass " << c.pass << " of " << c.passes;
        EXPECT_DOUBLE_EQ(jitter.x, 0.5 - c.x) << "pass " << c.pass << " of " << c.passes;
    }
}

TEST(PatternTest, CountsThatAreNotPowersOfTwoAreRefused)
{
    for (const int passes : {0, 3, 6, 12, 100, -4}) {
        EXPECT_THROW(hammersleyPattern(passes), std::invalid_argument) << passes << " passes";
        EXPECT_FALSE(isPowerOfTwo(passes)) << passes;
    }
}

TEST(PatternTest, ViewsAreDistinctDeterministicAndInsideThePixelTheFirstUnshifted)
{
    const JitterPattern views = sweepViews(kSweepViews);
    ASSERT_GE(views.size(), 16u);
    EXPECT_EQ(views[0].x, 0.0);
    EXPECT_EQ(views[0].y, 0.0);
    const JitterPattern again = sweepViews(kSweepViews);
    std::set<std::pair<double, double>> seen;
    for (size_t v = 0; v < views.size(); ++v) {
        EXPECT_EQ(views[v].x, again[v].x) << "view " << v;
        EXPECT_EQ(views[v].y, again[v].y) << "view " << v;
        EXPECT_TRUE(views[v].x >= -0.5 && views[v].x < 0.5 && views[v].y >= -0.5 &&
                    views[v].y < 0.5)
            << "view " << v << " at (" << views[v].x << ", " << views[v].y << ")";
        // Distinct by more than float rounding: a twentieth of a pixel each way at least.
        for (const auto& [x, y] : seen) {
            EXPECT_GT(std::max(std::abs(x - views[v].x), std::abs(y - views[v].y)), 0.05)
                << "view " << v << " is nearly another";
        }
        seen.insert({views[v].x, views[v].y});
    }
}

TEST(PatternTest, ShimmerViewsPanInEvenStepsAcrossThePixel)
{
    const JitterPattern pan = shimmerViews(kShimmerViews);
    ASSERT_EQ(pan.size(), static_cast<size_t>(kShimmerViews));
    for (size_t i = 0; i < pan.size(); ++i) {
        EXPECT_TRUE(std::abs(pan[i].x) < 0.5 && std::abs(pan[i].y) < 0.5) << "view " << i;
        if (i > 0) {
            // Neighbours: a step of 1/N pixel across and half that up, the same every step.
            EXPECT_NEAR(pan[i].x - pan[i - 1].x, 1.0 / kShimmerViews, 1e-12) << "view " << i;
            EXPECT_NEAR(pan[i].y - pan[i - 1].y, 0.5 / kShimmerViews, 1e-12) << "view " << i;
        }
    }
}

TEST(PatternTest, OnePassIsUnjitteredAndNoTwoPatternsAreTheSame)
{
    const JitterPattern one = hammersleyPattern(1);
    EXPECT_EQ(one[0].x, 0.0);
    EXPECT_EQ(one[0].y, 0.0);
    std::set<std::vector<std::pair<double, double>>> seen;
    for (const int passes : {1, 2, 4, 8, 16, 32, 64}) {
        std::vector<std::pair<double, double>> offsets;
        for (const Jitter& offset : hammersleyPattern(passes)) {
            offsets.emplace_back(offset.x, offset.y);
        }
        EXPECT_TRUE(seen.insert(offsets).second) << passes << " passes repeat another pattern";
    }
    std::vector<std::pair<double, double>> program;
    for (const Jitter& offset : programPattern()) {
        program.emplace_back(offset.x, offset.y);
    }
    EXPECT_EQ(seen.count(program), 0u) << "a Hammersley pattern is the program's table";
}

// The sweep's ways of drawing a frame, each against what it claims to compute.
class SweepTest : public SceneWindowTest {
  protected:
    Picture draw(const std::function<void()>& frame)
    {
        frame();
        return readPicture(kSize, kSize);
    }
};

TEST_F(SweepTest, ProgramsTableThroughTheSweepGivesRenderFramesPicture)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const Picture& frame = keep("frame", draw(renderFrame));
    const Picture& swept = keep("swept", draw([] { accumulatePasses(1.0, programPattern()); }));
    EXPECT_TRUE(picturesMatch(swept, frame, 0));
}

TEST_F(SweepTest, ErrorFallsClearlyAsPassesAreAdded)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    // The window's pictures first: the ground truth's framebuffer object comes after them.
    const Picture& one = keep("1", draw([] { accumulatePasses(1.0, hammersleyPattern(1)); }));
    const Picture& eight = keep("8", draw([] { accumulatePasses(1.0, hammersleyPattern(8)); }));
    const Picture& many = keep("64", draw([] { accumulatePasses(1.0, hammersleyPattern(64)); }));
    const Picture& truth = keep("ground-truth", sceneTruth(kSize, AveragingSpace::LinearLight));
    const double oneError = compare(one, truth).rmse;
    const double eightError = compare(eight, truth).rmse;
    const double manyError = compare(many, truth).rmse;
    EXPECT_LT(eightError, 0.5 * oneError) << "8 passes " << eightError << ", 1 pass " << oneError;
    EXPECT_LT(manyError, 0.6 * eightError)
        << "64 passes " << manyError << ", 8 passes " << eightError;
}

// A float framebuffer's mean of the program's passes, and the tests' own mean of them.
struct FramebufferCase {
    const char* name;
    AveragingSpace space;
    double (*decode)(double);
    double (*encode)(double);
};

void PrintTo(const FramebufferCase& c, std::ostream* out)
{
    *out << c.name;
}

const FramebufferCase kFramebufferCases[] = {
    {"StoredValues", AveragingSpace::StoredValues, unchanged, unchanged},
    {"LinearLight", AveragingSpace::LinearLight, srgbToLinear, linearToSrgb},
};

class FramebufferAveragingTest : public SweepTest,
                                 public testing::WithParamInterface<FramebufferCase> {};

TEST_P(FramebufferAveragingTest, PictureIsTheMeanOfItsPasses)
{
    const FramebufferCase& c = GetParam();
    std::vector<const Picture*> passes;
    for (const Jitter& jitter : programPattern()) {
        passes.push_back(&keep("pass" + std::to_string(passes.size()),
                               draw([jitter] { drawJitteredPass(1.0, jitter.x, jitter.y); })));
    }
    // The second frame: each must start from a cleared sum, as the sweep's timed frames do.
    averagePassesInFramebuffer(1.0, programPattern(), c.space);
    const Picture& averaged =
        keep("averaged", draw([&] { averagePassesInFramebuffer(1.0, programPattern(), c.space); }));
    // Summed in 32-bit floating point and rounded once.
    EXPECT_TRUE(picturesMatch(averaged, keep("mean", meanOf(passes, c.decode, c.encode)),
                              kFilteredChannelTolerance));
}

INSTANTIATE_TEST_SUITE_P(Spaces, FramebufferAveragingTest, testing::ValuesIn(kFramebufferCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SweepTest, LinearBlendLandsOnTheAccumulationPictureOfTheSameOffsets)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const Picture& accumulated =
        keep("accumulated", draw([] { accumulatePasses(1.0, programPattern()); }));
    const Picture& blended =
        keep("blended", draw([] {
                 averagePassesInFramebuffer(1.0, programPattern(), AveragingSpace::LinearLight);
             }));
    EXPECT_TRUE(picturesMatch(blended, accumulated, kFilteredChannelTolerance));
}

TEST_F(SweepTest, SrgbResolveLandsOnTheAccumulationPictureOfItsSamplePositions)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const std::vector<int> counts = multisampleCounts();
    if (counts.empty()) {
        GTEST_SKIP() << "this GL offers no multisampling";
    }
    const int samples = counts.back();
    // A pass samples at the pixel's centre minus its jitter.
    JitterPattern atSamples;
    for (int i = 0; i < samples; ++i) {
        const Jitter at = multisamplePosition(samples, i);
        atSamples.push_back({-at.x, -at.y});
    }
    const Picture& passes = keep("sample-passes", draw([&] { accumulatePasses(1.0, atSamples); }));
    MultisampleFramebuffer multisample(kSize, kSize, samples, AveragingSpace::LinearLight);
    const Picture& resolved =
        keep("srgb-resolve", draw([&] { multisample.drawResolved(1.0, {}); }));
    EXPECT_TRUE(picturesMatch(resolved, passes, kFilteredChannelTolerance))
        << samples << "x, resolved in linear light";
}

TEST_F(SweepTest, FloatFramebufferKeepsEveryCodeWhereTheAccumulationBufferTruncates)
{
    const SweepGl gl = probeSweepGl();
    EXPECT_EQ(gl.noAccumulation.empty(), hasAccumulationBuffer()) << gl.noAccumulation;
    const std::vector<PrecisionResult> precision = measurePrecision(gl, {1, 8, 64});
    ASSERT_EQ(precision.size(), 2u);
    const PrecisionResult& accumulation = precision[0];
    const PrecisionResult& framebuffer = precision[1];
    ASSERT_EQ(framebuffer.averaging, "framebuffer");
    ASSERT_EQ(framebuffer.shifts.size(), 3u);
    // Every code 0-255 over 1, 8 and 64 passes of weight 1/N comes back as it was.
    for (const CodeShift& shift : framebuffer.shifts) {
        EXPECT_EQ(shift.fell, 0) << shift.passes << " passes: " << shift.fell << " codes fell";
        EXPECT_EQ(shift.rose, 0) << shift.passes << " passes: " << shift.rose << " codes rose";
    }
    if (!hasAccumulationBuffer()) {
        EXPECT_TRUE(accumulation.shifts.empty());
        GTEST_SKIP() << kNoAccumulationBuffer << ", to compare";
    }
    // The measurement sees what it is there for: one pass is exact, 64 lose steps.
    ASSERT_EQ(accumulation.shifts.size(), 3u);
    EXPECT_EQ(accumulation.shifts[0].fell, 0);
    EXPECT_GT(accumulation.shifts[2].fell, 0);
    EXPECT_EQ(accumulation.shifts[2].rose, 0) << "truncation only ever lowers a code";
}

// Runs the benchmark in the test's display and collects what it prints.
Finished runBench(const std::vector<std::string>& args)
{
    usePrivateDisplay();
    std::vector<std::string> words{JITTERSCENE_BENCH};
    words.insert(words.end(), args.begin(), args.end());
    return runToEnd(words, std::chrono::seconds(100));
}

// Every number anywhere in a JSON value.
void collectNumbers(const nlohmann::json& value, std::vector<double>& numbers)
{
    if (value.is_number()) {
        numbers.push_back(value.get<double>());
    }
    for (const nlohmann::json& child : value) {
        if (value.is_structured()) {
            collectNumbers(child, numbers);
        }
    }
}

TEST(BenchProgramTest, SmokeRunPrintsJsonWithFinitePositiveNumbers)
{
    const Finished run = runBench({"--size", "64x48", "--frames", "3", "--json"});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << "not JSON:\n" << run.out;
    std::vector<double> numbers;
    collectNumbers(json, numbers);
    EXPECT_GT(numbers.size(), 20u);
    for (const double number : numbers) {
        EXPECT_TRUE(std::isfinite(number) && number > 0.0) << number << " in\n" << run.out;
    }
    EXPECT_TRUE(json.contains("renderer"));
    // Measured where JITTERSCENE_AVERAGING=auto would average, and on the framebuffer path
    // beside it; without an accumulation buffer, glAccum's pieces are not available (null).
    const bool accumulation = offersAccumulationBuffer(usePrivateDisplay());
    EXPECT_EQ(json["frame_averaging"], accumulation ? "accumulation" : "framebuffer") << run.out;
    EXPECT_EQ(json["accumulation_buffer"], accumulation) << run.out;
    for (const nlohmann::json& size : json["sizes"]) {
        const nlohmann::json& cost = size["cost_ms"];
        EXPECT_TRUE(cost["render_frame"]["framebuffer"].is_object()) << size;
        for (const char* piece : {"accum", "return"}) {
            EXPECT_EQ(cost[piece].is_object(), accumulation) << piece << " in " << size;
        }
        EXPECT_EQ(cost["render_frame"]["accumulation"].is_object(), accumulation) << size;
    }
}

// A small sweep's JSON, in the test's display or in another.
nlohmann::json smallSweep(const std::vector<std::string>& extra, std::string& err)
{
    // 1 twice: measured once.
    std::vector<std::string> args{"--sweep", "--passes", "1,2,1", "--size",
                                  "40x30",   "--frames", "5",     "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> words{JITTERSCENE_BENCH};
    words.insert(words.end(), args.begin(), args.end());
    const Finished run = runToEnd(words, std::chrono::seconds(100));
    err = run.err;
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
    nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << "not JSON:\n" << run.out << run.err;
    return json;
}

// The points that average in the accumulation buffer.
bool needsAccumulation(const std::string& name)
{
    return name.rfind("accumulation-", 0) == 0 || name == "program-frame-accumulation";
}

// Names of the points at the first size, the available and the rest.
std::pair<std::set<std::string>, std::set<std::string>> pointNames(const nlohmann::json& json)
{
    std::set<std::string> available, missing;
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        (point["available"].get<bool>() ? available : missing).insert(point["name"]);
    }
    return {available, missing};
}

TEST(BenchProgramTest, SweepReportsEveryPointInBothSpacesWithSpreadOverViewsAndRounds)
{
    usePrivateDisplay();
    std::string err;
    const nlohmann::json json = smallSweep({}, err);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["ground_truth"]["averaging"], "linear light");
    EXPECT_EQ(json["ground_truth"]["samples_per_pixel"], 256);
    EXPECT_EQ(json["views"].size(), static_cast<size_t>(kSweepViews));
    EXPECT_EQ(json["rounds"], 5);
    EXPECT_TRUE(json.contains("lp_num_threads"));
    ASSERT_EQ(json["program_offsets"].size(), 8u);
    ASSERT_EQ(json["sizes"].size(), 1u);
    std::set<std::string> names;
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        const std::string name = point["name"].get<std::string>();
        EXPECT_TRUE(names.insert(name).second) << name << " measured twice";
        if (!point["available"].get<bool>()) {
            continue;
        }
        // Its figures went to stderr as soon as they were measured.
        EXPECT_NE(err.find("jitterscene-bench: 40x30 (size 1 of 1): " + name + ": error "),
                  std::string::npos)
            << name << " not on stderr:\n"
            << err;
        EXPECT_EQ(point["samples_per_pixel"],
                  point["passes"].get<int>() * point["samples"].get<int>())
            << point;
        const nlohmann::json& time = point["time_ms"];
        EXPECT_EQ(time["rounds"], 5) << point;
        EXPECT_GT(time["min"].get<double>(), 0.0) << point;
        EXPECT_LE(time["min"].get<double>(), time["q1"].get<double>()) << point;
        EXPECT_LE(time["q1"].get<double>(), time["median"].get<double>()) << point;
        EXPECT_LE(time["median"].get<double>(), time["q3"].get<double>()) << point;
        EXPECT_LE(time["q3"].get<double>(), time["max"].get<double>()) << point;
        // The program's own frame cannot be moved: one view. Everything else has all of them.
        const bool frame = point["technique"] == "program-frame";
        for (const char* error : {"error", "stored_error"}) {
            const nlohmann::json& e = point[error];
            EXPECT_EQ(e["views"], frame ? 1 : kSweepViews) << point;
            EXPECT_LE(e["rmse_min"].get<double>(), e["rmse_mean"].get<double>()) << point;
            EXPECT_LE(e["rmse_mean"].get<double>(), e["rmse_max"].get<double>()) << point;
            EXPECT_GE(e["rmse_sd"].get<double>(), 0.0) << point;
        }
    }
    // A plain pass, the program's frame on both paths, both spaces for multisampling and
    // blending, and float and accumulation passes at every count: the program's eight too,
    // though 8 is not among the passes.
    // Where the window has no accumulation buffer, the points that need one are missing (the
    // next test looks at them); everything else is there.
    const bool accumulation = !json["accumulation_averages"].is_null();
    const auto [available, missing] = pointNames(json);
    for (const std::string& name : missing) {
        EXPECT_TRUE(!accumulation && needsAccumulation(name)) << name << " was not measured";
    }
    for (const char* name :
         {"plain-pass", "program-frame-accumulation", "program-frame-framebuffer",
          "accumulation-hammersley-1-pass", "accumulation-hammersley-2-passes",
          "framebuffer-linear-hammersley-1-pass", "framebuffer-linear-hammersley-2-passes",
          "accumulation-program-8-passes", "framebuffer-linear-program-8-passes",
          "framebuffer-stored-program-8-passes", "multisampling-4x-linear",
          "multisampling-4x-stored",
          // What a user would choose instead: ordered-grid supersampling beside 4, 9 and 16
          // jittered passes, the post-process filter alone and after multisampling, and the
          // searched patterns at every count and at 9.
          "supersampling-2x2", "supersampling-3x3", "supersampling-4x4", "post-filter-linear",
          "post-filter-stored", "multisampling-4x-post-filter-linear",
          "multisampling-4x-post-filter-stored", "accumulation-searched-1-pass",
          "framebuffer-linear-searched-2-passes", "framebuffer-linear-searched-9-passes"}) {
        EXPECT_EQ(available.count(name) + missing.count(name), 1u) << name << " missing from\n"
                                                                   << json.dump(1);
    }
    // Shimmer along the pan, for every point that can be moved.
    EXPECT_EQ(json["shimmer_views"].size(), static_cast<size_t>(kShimmerViews));
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        if (!point["available"].get<bool>()) {
            continue;
        }
        if (point["technique"] == "program-frame") {
            EXPECT_FALSE(point.contains("shimmer")) << point;
        } else {
            ASSERT_TRUE(point.contains("shimmer")) << point;
            EXPECT_GE(point["shimmer"]["rmse"].get<double>(), 0.0) << point;
        }
    }
    // One plain pass crawls more than 4x4 supersampling does.
    const auto shimmerOf = [&json](const std::string& name) {
        for (const nlohmann::json& point : json["sizes"][0]["points"]) {
            if (point["name"] == name) {
                return point["shimmer"]["rmse"].get<double>();
            }
        }
        return -1.0;
    };
    EXPECT_GT(shimmerOf("plain-pass"), 1.5 * shimmerOf("supersampling-4x4"));
    for (const char* pattern : {"program", "hammersley-8", "searched-8"}) {
        EXPECT_GT(json["coverage_error"][pattern].get<double>(), 0.0) << pattern;
    }
    EXPECT_LT(json["coverage_error"]["searched-8"].get<double>(),
              json["coverage_error"]["hammersley-8"].get<double>());
    ASSERT_EQ(json["precision"].size(), 2u);
    // Every count --passes may take, whichever the sweep was given.
    for (const nlohmann::json& averaging : json["precision"]) {
        if (!averaging["available"].get<bool>()) {
            EXPECT_FALSE(accumulation) << averaging;
            continue;
        }
        ASSERT_EQ(averaging["codes"].size(), 8u) << averaging;
        EXPECT_EQ(averaging["codes"][7]["passes"], kMaxPasses) << averaging;
    }
    EXPECT_NE(err.find("view 1 of 16"), std::string::npos) << err;
    EXPECT_NE(err.find("round 5 of 5"), std::string::npos) << err;
}

TEST(BenchProgramTest, SweepWithoutAnAccumulationBufferListsWhatNeedsItAndMeasuresTheRest)
{
    // Where the GL offers no accumulation buffer to a window of 8 bits a channel (Mesa 25). A
    // 15-bit display has none either, but the benchmark refuses its 5-5-5 colour.
    if (offersAccumulationBuffer(usePrivateDisplay())) {
        GTEST_SKIP() << "this GL offers an accumulation buffer";
    }
    std::string err;
    const nlohmann::json json = smallSweep({}, err);
    ASSERT_TRUE(json.is_object());
    EXPECT_TRUE(json["accumulation_averages"].is_null());
    const auto [available, missing] = pointNames(json);
    for (const char* name : {"program-frame-accumulation", "accumulation-hammersley-1-pass",
                             "accumulation-hammersley-2-passes", "accumulation-program-8-passes"}) {
        EXPECT_EQ(missing.count(name), 1u) << name << " should be missing in\n" << json.dump(1);
    }
    for (const char* name :
         {"plain-pass", "program-frame-framebuffer", "framebuffer-linear-hammersley-2-passes",
          "framebuffer-stored-program-8-passes", "multisampling-4x-stored"}) {
        EXPECT_EQ(available.count(name), 1u) << name << " should be measured in\n" << json.dump(1);
    }
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        if (!point["available"].get<bool>() && point["technique"] != "multisampling") {
            EXPECT_NE(point["unavailable"].get<std::string>().find("accumulation buffer"),
                      std::string::npos)
                << point;
        }
    }
    EXPECT_FALSE(json["precision"][0]["available"].get<bool>());
    EXPECT_TRUE(json["precision"][1]["available"].get<bool>());

    // The table says so too, one line for each, with the reason.
    const Finished table = runToEnd(
        {JITTERSCENE_BENCH, "--sweep", "--passes", "1", "--size", "40x30", "--frames", "5"},
        std::chrono::seconds(100));
    ASSERT_EQ(table.status, std::optional<int>(0)) << table.err;
    for (const char* name : {"(program-frame-accumulation): needs glAccum",
                             "(accumulation-hammersley-1-pass): needs glAccum",
                             "(accumulation-program-8-passes): needs glAccum"}) {
        EXPECT_NE(table.out.find(std::string("not available here: ")), std::string::npos);
        EXPECT_NE(table.out.find(name), std::string::npos) << name << " not in\n" << table.out;
    }
    EXPECT_NE(table.out.find("one plain pass "), std::string::npos) << table.out;
}

TEST(BenchProgramTest, BadArgumentsGiveOneLineUsageAndStatusTwo)
{
    const struct {
        std::vector<std::string> args;
        const char* named;
        bool needsGl;  // refused once GL has said how large a viewport may be
    } cases[] = {
        {{"--frobnicate"}, "--frobnicate", false},
        {{"--frames", "0"}, "--frames: 0", false},
        {{"--size", "0x1"}, "--size: 0x1", false},
        {{"--size", "0x0"}, "--size: 0x0", false},
        {{"--sweep", "--passes", "0"}, "--passes: 0", false},
        {{"--sweep", "--passes", "-2"}, "--passes: -2", false},
        {{"--sweep", "--passes", "two"}, "--passes: two", false},
        {{"--sweep", "--passes", "129"}, "--passes: 129", false},
        {{"--sweep", "--passes", "3"}, "--passes: 3 is not a power of two", false},
        {{"--sweep", "--passes", "1,,2"}, "--passes: 1,,2", false},
        {{"--images", ""}, "--images", false},
        {{"-display"}, "-display", false},
        {{"--size", "99999x99999"}, "--size: 99999x99999", true},
    };
    for (const auto& [args, named, needsGl] : cases) {
        // Without a display, the command line is all there is to answer.
        if (needsGl) {
            usePrivateDisplay();
        } else {
            unsetenv("DISPLAY");
        }
        std::vector<std::string> words{JITTERSCENE_BENCH};
        words.insert(words.end(), args.begin(), args.end());
        const Finished run = runToEnd(words, std::chrono::seconds(100));
        EXPECT_EQ(run.status, std::optional<int>(2)) << named;
        const std::string firstLine = run.err.substr(0, run.err.find('\n'));
        EXPECT_EQ(firstLine.rfind("jitterscene-bench: ", 0), 0u) << run.err;
        EXPECT_NE(firstLine.find(named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\nUsage: jitterscene-bench"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(BenchProgramTest, HelpNeedsNoDisplay)
{
    unsetenv("DISPLAY");
    const Finished run = runToEnd({JITTERSCENE_BENCH, "--help"}, std::chrono::seconds(10));
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
    EXPECT_EQ(run.out.rfind("Usage: jitterscene-bench", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--images DIR"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(PlotTest, PlotsAreDrawnFromASweepsJson)
{
    const std::filesystem::path out = std::filesystem::current_path() / testFileName("-plots");
    std::filesystem::remove_all(out);
    const Finished run = runToEnd({JITTERSCENE_PLOT_SWEEP, JITTERSCENE_SWEEP_FIXTURE, out.string()},
                                  std::chrono::seconds(60));
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    for (const char* name : {"sweep.png", "shimmer.png", "offsets.png"}) {
        const std::optional<Picture> plot = readPng((out / name).string());
        ASSERT_TRUE(plot) << name << " is not an RGB PNG";
        EXPECT_GT(plot->width, 300) << name;
        EXPECT_GT(plot->height, 300) << name;
        EXPECT_FALSE(isUniform(*plot)) << name << " is blank";
    }
}

}  // namespace
