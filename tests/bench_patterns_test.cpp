// Where the benchmark's passes sample the pixel, and the views its sweep averages over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bench/patterns/pattern_search.h"
#include "bench/patterns/patterns.h"
#include "bench/sweep/sweep.h"

namespace {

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
    // No two passes of one pattern sample the same place, which would waste a pass.
    for (const int passes : {2, 4, 8, 16, 32, 64, 128}) {
        std::set<std::pair<double, double>> places;
        for (const Jitter& offset : hammersleyPattern(passes)) {
            EXPECT_TRUE(places.insert({offset.x, offset.y}).second)
                << passes << " passes: two sample at (" << offset.x << ", " << offset.y << ")";
        }
    }
    // The eights the sweep sets side by side are three different sets, not one under three
    // names: each has an offset that neither of the others has.
    const auto places = [](const JitterPattern& pattern) {
        std::set<std::pair<double, double>> at;
        for (const Jitter& offset : pattern) {
            at.insert({offset.x, offset.y});
        }
        return at;
    };
    const struct {
        const char* name;
        std::set<std::pair<double, double>> places;
    } eights[] = {{"the program's table", places(programPattern())},
                  {"Hammersley's eight", places(hammersleyPattern(8))},
                  {"the searched eight", places(searchedPattern(8))}};
    for (const auto& a : eights) {
        for (const auto& b : eights) {
            if (&a != &b) {
                EXPECT_FALSE(std::includes(b.places.begin(), b.places.end(), a.places.begin(),
                                           a.places.end()))
                    << a.name << " is contained in " << b.name;
            }
        }
    }
}

TEST(StandardPatternTest, EachCountSamplesInsideThePixelOnSixteenthsAboutItsCentre)
{
    // Direct3D's table: 2, 4, 8 and 16 distinct positions on the 1/16 grid, every one inside
    // the pixel (the 16-sample set reaches its left and top edges, which the pixel holds). All
    // but that set average to the centre; its 16 average to 1/32 pixel left of it and above.
    const struct {
        int samples;
        double meanX, meanY;
    } cases[] = {{2, 0.0, 0.0}, {4, 0.0, 0.0}, {8, 0.0, 0.0}, {16, -1.0 / 32, 1.0 / 32}};
    for (const auto& c : cases) {
        const JitterPattern pattern = standardPattern(c.samples);
        ASSERT_EQ(pattern.size(), static_cast<size_t>(c.samples));
        std::set<std::pair<double, double>> distinct;
        double sumX = 0.0;
        double sumY = 0.0;
        for (const Jitter& jitter : pattern) {
            const Jitter at = samplePosition(jitter);
            EXPECT_TRUE(at.x >= -0.5 && at.x < 0.5 && at.y > -0.5 && at.y <= 0.5)
                << c.samples << " samples: one at (" << at.x << ", " << at.y << ")";
            EXPECT_EQ(at.x * 16, std::round(at.x * 16)) << c.samples << " samples";
            EXPECT_EQ(at.y * 16, std::round(at.y * 16)) << c.samples << " samples";
            distinct.insert({at.x, at.y});
            sumX += at.x;
            sumY += at.y;
        }
        EXPECT_EQ(distinct.size(), pattern.size()) << c.samples << " samples";
        EXPECT_DOUBLE_EQ(sumX / c.samples, c.meanX) << c.samples << " samples";
        EXPECT_DOUBLE_EQ(sumY / c.samples, c.meanY) << c.samples << " samples";
    }
    // The first of eight lies 1/16 right of the centre and 3/16 above it (y up, as in GL).
    EXPECT_DOUBLE_EQ(samplePosition(standardPattern(8)[0]).x, 1.0 / 16);
    EXPECT_DOUBLE_EQ(samplePosition(standardPattern(8)[0]).y, 3.0 / 16);
    for (const int samples : {0, 1, 3, 32}) {
        EXPECT_THROW(standardPattern(samples), std::invalid_argument) << samples << " samples";
    }
}

}  // namespace
