// The benchmark: its command line, its ground truth, its techniques and patterns, what it
// measures, what it prints, and the plots drawn from it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "antialias/antialias.h"
#include "bench/options.h"
#include "bench/quality.h"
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
     {"--sweep", "--passes", "3,1", "--passes", "128", "--size", "10x10"},
     1,
     10,
     10,
     30,
     false,
     "",
     true,
     {3, 1, 128}},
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
    {"PassesWithoutSweep", {"--passes", "8"}, "--passes requires --sweep"},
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
    Averaging averaging;
    int halfCovered;  // half of white, averaged this way
};

void PrintTo(const KnownAnswer& c, std::ostream* out)
{
    *out << c.name;
}

const KnownAnswer kKnownAnswers[] = {
    {"StoredValues", Averaging::StoredValues, 128},
    {"LinearLight", Averaging::LinearLight, 188},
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
Picture sceneTruth(int size, Averaging averaging)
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
    const Averaging averaging = accumulationAveraging();
    const Picture truth = sceneTruth(kSize, averaging);
    keep("ground-truth", truth);
    keep("plain", plain);
    keep("frame", frame);

    const double plainRmse = compare(plain, truth).rmse;
    const double frameRmse = compare(frame, truth).rmse;
    EXPECT_LE(frameRmse, 0.7 * plainRmse)
        << "eight-pass RMSE " << frameRmse << ", plain " << plainRmse;
}

TEST_F(QualityTest, GroundTruthAveragesAsTheAccumulationBufferDoes)
{
    // The frame agrees better with the ground truth averaged the way the probe says the
    // accumulation buffer averages than with one averaged the other way.
    renderFrame();
    const Picture& frame = keep("frame", readPicture(kSize, kSize));
    const Averaging probed = accumulationAveraging();
    const Averaging other =
        probed == Averaging::LinearLight ? Averaging::StoredValues : Averaging::LinearLight;
    const Picture probedTruth = sceneTruth(kSize, probed);
    const Picture otherTruth = sceneTruth(kSize, other);
    EXPECT_LT(compare(frame, probedTruth).rmse, compare(frame, otherTruth).rmse);
}

// The generated patterns, for the numbers of passes the sweep runs and a few it may be given.
class GeneratedPatternTest : public testing::TestWithParam<int> {};

TEST_P(GeneratedPatternTest, IsDeterministicInsideThePixelAndOneOffsetToEachRowAndColumn)
{
    const int passes = GetParam();
    const JitterPattern pattern = hammersleyPattern(passes);
    ASSERT_EQ(pattern.size(), static_cast<size_t>(passes));
    const JitterPattern again = hammersleyPattern(passes);
    std::set<int> columns, rows;
    for (int i = 0; i < passes; ++i) {
        const Jitter offset = pattern[i];
        EXPECT_EQ(offset.x, again[i].x) << "pass " << i;
        EXPECT_EQ(offset.y, again[i].y) << "pass " << i;
        EXPECT_TRUE(offset.x > -0.5 && offset.x < 0.5 && offset.y > -0.5 && offset.y < 0.5)
            << "pass " << i << " at (" << offset.x << ", " << offset.y << ")";
        // The pixel cut into N columns, and into N rows: each holds one offset.
        columns.insert(static_cast<int>(std::floor((offset.x + 0.5) * passes)));
        rows.insert(static_cast<int>(std::floor((offset.y + 0.5) * passes)));
    }
    EXPECT_EQ(columns.size(), static_cast<size_t>(passes)) << "two offsets share a column";
    EXPECT_EQ(rows.size(), static_cast<size_t>(passes)) << "two offsets share a row";
}

INSTANTIATE_TEST_SUITE_P(Passes, GeneratedPatternTest, testing::Values(1, 2, 4, 8, 16, 32, 64, 128),
                         [](const auto& info) { return std::to_string(info.param); });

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
    EXPECT_EQ(seen.count(program), 0u) << "a generated pattern is the program's table";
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
    const Picture& frame = keep("frame", draw(renderFrame));
    const Picture& swept = keep("swept", draw([] { accumulatePasses(1.0, programPattern()); }));
    EXPECT_TRUE(picturesMatch(swept, frame, 0));
}

TEST_F(SweepTest, ErrorFallsClearlyAsPassesAreAdded)
{
    // The window's pictures first: the ground truth's framebuffer object comes after them.
    const Picture& one = keep("1", draw([] { accumulatePasses(1.0, hammersleyPattern(1)); }));
    const Picture& eight = keep("8", draw([] { accumulatePasses(1.0, hammersleyPattern(8)); }));
    const Picture& many = keep("64", draw([] { accumulatePasses(1.0, hammersleyPattern(64)); }));
    const Picture& truth = keep("ground-truth", sceneTruth(kSize, accumulationAveraging()));
    const double oneError = compare(one, truth).rmse;
    const double eightError = compare(eight, truth).rmse;
    const double manyError = compare(many, truth).rmse;
    EXPECT_LT(eightError, 0.5 * oneError) << "8 passes " << eightError << ", 1 pass " << oneError;
    EXPECT_LT(manyError, 0.6 * eightError)
        << "64 passes " << manyError << ", 8 passes " << eightError;
}

TEST_F(SweepTest, BlendAveragedPictureIsTheMeanOfItsPassesAsStored)
{
    std::vector<const Picture*> passes;
    for (const Jitter& jitter : programPattern()) {
        passes.push_back(&keep("pass" + std::to_string(passes.size()),
                               draw([jitter] { drawPass(1.0, jitter); })));
    }
    BlendAverager blending(kSize, kSize);
    // The second frame: each must start from a cleared sum, as the sweep's timed frames do.
    blending.render(1.0, programPattern());
    const Picture& blended = keep("blended", draw([&] { blending.render(1.0, programPattern()); }));
    // Summed in 32-bit floating point and rounded once.
    EXPECT_TRUE(picturesMatch(blended, keep("mean", meanOf(passes, unchanged, unchanged)),
                              kFilteredChannelTolerance));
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
}

TEST(BenchProgramTest, SweepReportsEveryPointWithItsSamplesPassesTimeAndError)
{
    const Finished run =
        runBench({"--sweep", "--passes", "1,2", "--size", "64x48", "--frames", "1", "--json"});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << "not JSON:\n" << run.out;
    ASSERT_EQ(json["program_offsets"].size(), 8u);
    ASSERT_EQ(json["sizes"].size(), 1u);
    std::set<std::string> names;
    for (const nlohmann::json& point : json["sizes"][0]["points"]) {
        names.insert(point["name"].get<std::string>());
        EXPECT_EQ(point["samples_per_pixel"],
                  point["passes"].get<int>() * point["samples"].get<int>())
            << point;
        EXPECT_GT(point["time_ms"]["median"].get<double>(), 0.0) << point;
        EXPECT_GE(point["error"]["rmse"].get<double>(), 0.0) << point;
    }
    // Without 8 among the passes the program's own eight still run, accumulated and blended.
    for (const char* name : {"accumulation-hammersley-1-pass", "accumulation-hammersley-2-passes",
                             "accumulation-program-8-passes", "blending-program-8-passes"}) {
        EXPECT_EQ(names.count(name), 1u) << name << " missing from\n" << run.out;
    }
    EXPECT_NE(run.err.find("point 1 of "), std::string::npos) << run.err;
}

TEST(BenchProgramTest, BadArgumentsGiveOneLineUsageAndStatusTwo)
{
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--frames", "0"}, "--frames: 0"},
        {{"--size", "0x1"}, "--size: 0x1"},
        {{"--sweep", "--passes", "0"}, "--passes: 0"},
        {{"--sweep", "--passes", "-2"}, "--passes: -2"},
        {{"--sweep", "--passes", "two"}, "--passes: two"},
        {{"--sweep", "--passes", "129"}, "--passes: 129"},
        // Refused only once GL has said how large a viewport may be.
        {{"--size", "99999x99999"}, "--size: 99999x99999"},
    };
    for (const auto& [args, named] : cases) {
        const Finished run = runBench(args);
        EXPECT_EQ(run.status, std::optional<int>(2)) << named;
        const std::string firstLine = run.err.substr(0, run.err.find('\n'));
        EXPECT_EQ(firstLine.rfind("jitterscene-bench: ", 0), 0u) << run.err;
        EXPECT_NE(firstLine.find(named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\nUsage: jitterscene-bench"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(PlotTest, PlotsAreDrawnFromASweepsJson)
{
    const std::filesystem::path out = std::filesystem::current_path() / testFileName("-plots");
    std::filesystem::remove_all(out);
    const Finished run = runToEnd({JITTERSCENE_PLOT_SWEEP, JITTERSCENE_SWEEP_FIXTURE, out.string()},
                                  std::chrono::seconds(60));
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    for (const char* name : {"sweep.png", "offsets.png"}) {
        const std::optional<Picture> plot = readPng((out / name).string());
        ASSERT_TRUE(plot) << name << " is not an RGB PNG";
        EXPECT_GT(plot->width, 300) << name;
        EXPECT_GT(plot->height, 300) << name;
        EXPECT_FALSE(isUniform(*plot)) << name << " is blank";
    }
}

}  // namespace
