// The searched sample patterns and the coverage error they are chosen by: stratified, inside
// the pixel, unbiased, the same every time, and at least as good as the ordered grid (and at
// eight, as the program's own table) by a measure that does not look at the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "bench/patterns/pattern_search.h"
#include "bench/patterns/patterns.h"

namespace {

// The counts of offsets checked, and the coverage error each searched set must not exceed:
// what this search gives, with a little room for another compiler's rounding.
struct Stated {
    int n;
    double coverageError;
};

void PrintTo(const Stated& c, std::ostream* out)
{
    *out << c.n;
}

const Stated kStated[] = {
    {1, 0.2494}, {2, 0.1573},  {3, 0.1297},  {4, 0.0886},  {5, 0.0750},  {7, 0.0588},  {8, 0.0526},
    {9, 0.0487}, {12, 0.0401}, {16, 0.0309}, {25, 0.0227}, {32, 0.0187}, {36, 0.0170}, {64, 0.0112},
};

class SearchedSetTest : public testing::TestWithParam<Stated> {};

TEST_P(SearchedSetTest, IsStratifiedInsideThePixelUnbiasedAndTheSameEveryTime)
{
    const int n = GetParam().n;
    const JitterPattern& pattern = searchedPattern(n);
    ASSERT_EQ(pattern.size(), static_cast<size_t>(n));
    const JitterPattern again = searchPattern(n);
    const GridShape shape = gridShape(n);
    std::set<std::pair<int, int>> cells;
    double sumX = 0.0;
    double sumY = 0.0;
    for (int i = 0; i < n; ++i) {
        const Jitter offset = pattern[i];
        EXPECT_EQ(offset.x, again[i].x) << "offset " << i;
        EXPECT_EQ(offset.y, again[i].y) << "offset " << i;
        EXPECT_TRUE(offset.x > -0.5 && offset.x < 0.5 && offset.y > -0.5 && offset.y < 0.5)
            << "offset " << i << " at (" << offset.x << ", " << offset.y << ")";
        cells.emplace(static_cast<int>(std::floor((offset.x + 0.5) * shape.columns)),
                      static_cast<int>(std::floor((offset.y + 0.5) * shape.rows)));
        sumX += offset.x;
        sumY += offset.y;
    }
    EXPECT_EQ(cells.size(), static_cast<size_t>(n))
        << "two offsets share a cell of the " << shape.columns << " x " << shape.rows << " grid";
    EXPECT_NEAR(sumX / n, 0.0, 1e-12);
    EXPECT_NEAR(sumY / n, 0.0, 1e-12);
}

TEST_P(SearchedSetTest, MeetsItsCoverageErrorAndTheOrderedGrids)
{
    const int n = GetParam().n;
    const double searched = coverageError(searchedPattern(n));
    const double grid = coverageError(orderedGridPattern(n));
    EXPECT_LE(searched, GetParam().coverageError) << "ordered grid " << grid;
    if (n >= 4) {
        EXPECT_LE(searched, grid) << n << " offsets";
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, SearchedSetTest, testing::ValuesIn(kStated),
                         [](const auto& info) { return std::to_string(info.param.n); });

TEST(CoverageErrorTest, EightSearchedOffsetsAreWithinFivePercentOfTheProgramsTable)
{
    const double searched = coverageError(searchedPattern(8));
    const double program = coverageError(programPattern());
    EXPECT_LE(searched, 1.05 * program) << "searched " << searched << ", program " << program;
}

TEST(CoverageErrorTest, FallsWithDenserGridsAndIsAQuarterForTheCentreAlone)
{
    // One sample says covered or not: for edges spread evenly over the pixel, the RMS of
    // (covered - area) is near 1/4.
    EXPECT_NEAR(coverageError({{0.0, 0.0}}), 0.25, 0.01);
    // A 32 x 32 grid resolves coverage to about a thousandth of the pixel's area.
    const double dense = coverageError(orderedGridPattern(1024));
    EXPECT_LT(dense, 0.002);
    EXPECT_LT(coverageError(orderedGridPattern(16)), coverageError(orderedGridPattern(4)));
    // Other edges, other figures, but close ones for a set this size.
    const JitterPattern& eight = searchedPattern(8);
    EXPECT_NEAR(coverageError(eight, 65536, 7), coverageError(eight), 0.002);
}

TEST(NearAxisCoverageErrorTest, TakesEdgesWithinFiveDegreesOfBothAxesOnly)
{
    // Eight samples in a row resolve near-vertical edges and not near-horizontal ones, so the
    // figure tells the arcs apart: an independent integration over edges within 5 degrees of
    // either axis gives 0.193 for the row and for its column alike (0.207 within 0, 0.182
    // within 10, 0.123 over every direction; 0.036 or 0.28 with one axis alone), and 0.283 for
    // the centre alone (0.25 over every direction).
    JitterPattern row, column;
    for (int i = 0; i < 8; ++i) {
        row.push_back({(i + 0.5) / 8 - 0.5, 0.0});
        column.push_back({0.0, (i + 0.5) / 8 - 0.5});
    }
    EXPECT_NEAR(nearAxisCoverageError(row), 0.193, 0.003);
    EXPECT_NEAR(nearAxisCoverageError(column), 0.193, 0.003);
    EXPECT_NEAR(nearAxisCoverageError({{0.0, 0.0}}), 0.283, 0.003);
    // The all-direction figure is untouched by it.
    EXPECT_NEAR(coverageError(row), 0.123, 0.003);
}

TEST(GridShapeTest, IsTheMostNearlySquareFactoring)
{
    const struct {
        int n, columns, rows;
    } cases[] = {{1, 1, 1}, {2, 2, 1}, {7, 7, 1}, {8, 4, 2}, {9, 3, 3}, {12, 4, 3}, {64, 8, 8}};
    for (const auto& c : cases) {
        const GridShape shape = gridShape(c.n);
        EXPECT_EQ(shape.columns, c.columns) << c.n;
        EXPECT_EQ(shape.rows, c.rows) << c.n;
        EXPECT_EQ(orderedGridPattern(c.n).size(), static_cast<size_t>(c.n));
    }
}

}  // namespace
