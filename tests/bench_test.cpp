// The benchmark: its command line, its ground truth, what it measures, and what it prints.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/options.h"
#include "bench/quality.h"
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
};

void PrintTo(const GoodArguments& c, std::ostream* out)
{
    *out << c.name;
}

const GoodArguments kGoodArguments[] = {
    {"Defaults", {}, 3, 250, 250, 30, false, ""},
    {"TwoSizes", {"--size", "64x48", "--size", "1x1"}, 2, 64, 48, 30, false, ""},
    {"Everything",
     {"--frames", "7", "--json", "--images", "out", "--size", "1000x20"},
     1,
     1000,
     20,
     7,
     true,
     "out"},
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
    {"ZeroWidth", {"--size", "0x250"}, "--size 0x250"},
    {"NoHeight", {"--size", "250"}, "--size 250"},
    {"NegativeSize", {"--size", "-5x5"}, "--size -5x5"},
    {"ZeroFrames", {"--frames", "0"}, "--frames 0"},
    {"FramesNotANumber", {"--frames", "3x"}, "--frames 3x"},
    {"MissingValue", {"--frames"}, "--frames"},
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
    const Picture truth = supersampled(kSize, kSize, 16, 4096, averaging,
                                       [](const Region& region) { drawSceneRegion(1.0, region); });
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
    auto truth = [](Averaging averaging) {
        return supersampled(kSize, kSize, 16, 4096, averaging,
                            [](const Region& region) { drawSceneRegion(1.0, region); });
    };
    const Picture probedTruth = truth(probed);
    const Picture otherTruth = truth(other);
    EXPECT_LT(compare(frame, probedTruth).rmse, compare(frame, otherTruth).rmse);
}

// Every number in a JSON text, or an empty list with `valid` false if it is not JSON.
class JsonNumbers {
  public:
    explicit JsonNumbers(const std::string& text) : text_(text)
    {
        valid = value() && (skipSpace(), at_ == text_.size());
    }

    bool valid = false;
    std::vector<double> numbers;

  private:
    void skipSpace()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
            ++at_;
        }
    }
    bool literal(const char* word)
    {
        const std::string w = word;
        if (text_.compare(at_, w.size(), w) != 0) {
            return false;
        }
        at_ += w.size();
        return true;
    }
    bool string()
    {
        if (!literal("\"")) {
            return false;
        }
        while (at_ < text_.size() && text_[at_] != '"') {
            at_ += text_[at_] == '\\' ? 2 : 1;
        }
        return literal("\"");
    }
    bool value()
    {
        skipSpace();
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_];
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at_;
            skipSpace();
            if (literal(std::string(1, close).c_str())) {
                return true;
            }
            do {
                skipSpace();
                if (c == '{' && !(string() && (skipSpace(), literal(":")))) {
                    return false;
                }
                if (!value()) {
                    return false;
                }
                skipSpace();
            } while (literal(","));
            return literal(std::string(1, close).c_str());
        }
        if (c == '"') {
            return string();
        }
        if (literal("null") || literal("true") || literal("false")) {
            return true;
        }
        size_t used = 0;
        try {
            numbers.push_back(std::stod(text_.substr(at_), &used));
        } catch (const std::exception&) {
            return false;
        }
        at_ += used;
        return true;
    }

    const std::string& text_;
    size_t at_ = 0;
};

// Runs the benchmark in the test's display and collects what it prints.
Finished runBench(const std::vector<std::string>& args)
{
    usePrivateDisplay();
    std::vector<std::string> words{JITTERSCENE_BENCH};
    words.insert(words.end(), args.begin(), args.end());
    return runToEnd(words, std::chrono::seconds(100));
}

TEST(BenchProgramTest, SmokeRunPrintsJsonWithFinitePositiveNumbers)
{
    const Finished run = runBench({"--size", "64x48", "--frames", "3", "--json"});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    const JsonNumbers json(run.out);
    ASSERT_TRUE(json.valid) << "not JSON:\n" << run.out;
    EXPECT_GT(json.numbers.size(), 20u);
    for (const double number : json.numbers) {
        EXPECT_TRUE(std::isfinite(number) && number > 0.0) << number << " in\n" << run.out;
    }
    EXPECT_NE(run.out.find("\"renderer\""), std::string::npos);
}

TEST(BenchProgramTest, BadArgumentsGiveOneLineUsageAndStatusTwo)
{
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--frames", "0"}, "--frames 0"},
        {{"--size", "0x1"}, "--size 0x1"},
        // Refused only once GL has said how large a viewport may be.
        {{"--size", "99999x99999"}, "--size 99999x99999"},
    };
    for (const auto& [args, named] : cases) {
        const Finished run = runBench(args);
        EXPECT_EQ(run.status, std::optional<int>(2)) << named;
        const std::string firstLine = run.err.substr(0, run.err.find('\n'));
        EXPECT_EQ(firstLine.rfind("jitterscene-bench: ", 0), 0u) << run.err;
        EXPECT_NE(firstLine.find(named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: jitterscene-bench"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
