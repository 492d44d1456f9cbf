// The statistics the benchmark's rankings rest on: Wilcoxon's exact signed-rank test of the
// within-round time ratios and of paired per-view errors, the Hodges–Lehmann interval, the
// equivalence test of two one-sided signed-rank tests, and Holm's correction over a family. A
// ranking must appear where the data show one and, for equal contenders, rarely otherwise; two
// contenders are called alike only where the data put them within the bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/stats/statistics.h"

namespace {

constexpr int kRounds = 30;
constexpr int kViews = 16;
constexpr double kAlpha = 0.05;

// The most a share of `trials` equal pairs may be ranked: alpha and three standard errors.
double mostFalseRankings(int trials)
{
    return kAlpha + 3.0 * std::sqrt(kAlpha * (1.0 - kAlpha) / trials);
}

// Times of two contenders over interleaved rounds: a busy moment of the machine (`load`, the
// spread of each round's slow-down) falls on both, and each frame has noise of its own.
struct Rounds {
    std::vector<double> a;
    std::vector<double> b;
};

Rounds interleavedRounds(std::uint64_t seed, double ratio, double load, double noise,
                         int rounds = kRounds)
{
    std::mt19937_64 random(seed);
    std::lognormal_distribution<double> round(0.0, load);
    std::lognormal_distribution<double> frame(0.0, noise);
    Rounds times;
    for (int i = 0; i < rounds; ++i) {
        const double slowDown = round(random);
        times.a.push_back(10.0 * ratio * slowDown * frame(random));
        times.b.push_back(10.0 * slowDown * frame(random));
    }
    return times;
}

// Per-view errors of two pictures: each view is harder or easier for both (`spread`), and
// each picture's error has noise of its own.
Rounds pairedViews(std::uint64_t seed, double difference, double spread, double noise)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> view(0.0, spread);
    std::normal_distribution<double> own(0.0, noise);
    Rounds errors;
    for (int i = 0; i < kViews; ++i) {
        const double base = 1.3 + view(random);
        errors.a.push_back(base + difference + own(random));
        errors.b.push_back(base + own(random));
    }
    return errors;
}

double quartile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const double at = share * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

std::vector<double> logRatios(const Rounds& times)
{
    std::vector<double> d;
    for (std::size_t i = 0; i < times.a.size(); ++i)
        d.push_back(std::log(times.a[i]) - std::log(times.b[i]));
    return d;
}

std::vector<double> differences(const Rounds& errors)
{
    std::vector<double> d;
    for (std::size_t i = 0; i < errors.a.size(); ++i)
        d.push_back(errors.a[i] - errors.b[i]);
    return d;
}

// Differences, and the exact two-sided p worked out by hand from the 2^n sign choices.
struct SignedRankCase {
    const char* name;
    std::vector<double> differences;
    double p;
};

void PrintTo(const SignedRankCase& c, std::ostream* out)
{
    *out << c.name;
}

class SignedRankTest : public testing::TestWithParam<SignedRankCase> {};

TEST_P(SignedRankTest, GivesTheExactP)
{
    EXPECT_DOUBLE_EQ(signedRankP(GetParam().differences), GetParam().p);
    // Which way round the pair is asked for does not matter.
    std::vector<double> reversed = GetParam().differences;
    for (double& d : reversed)
        d = -d;
    EXPECT_DOUBLE_EQ(signedRankP(reversed), GetParam().p);
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, SignedRankTest,
    testing::Values(
        // Ranks 1, 2, 3 all positive: the sum 6 is reached by 1 of 8 choices, each tail.
        SignedRankCase{"all of one sign", {1.0, 2.0, 3.0}, 2.0 / 8.0},
        // Positive ranks 1, 3, 4 sum to 8; sums of 8 or more: {1,3,4}, {2,3,4}, {1,2,3,4}.
        SignedRankCase{"mixed", {1.0, -2.0, 3.0, 4.0}, 2.0 * 3.0 / 16.0},
        // Tied magnitudes share rank 1.5; positive 1.5 + 3 = 4.5, reached or passed by 3 of 8.
        SignedRankCase{"tied", {1.0, -1.0, 2.0}, 2.0 * 3.0 / 8.0},
        // A zero difference is dropped: as the three differences alone.
        SignedRankCase{"a zero", {0.0, 1.0, 2.0, 3.0}, 2.0 / 8.0},
        SignedRankCase{"all zero", {0.0, 0.0}, 1.0},
        // Positive 1 + 2 = 3, the centre of the sums 0 to 6: both tails hold 5 of 8.
        SignedRankCase{"balanced", {1.0, 2.0, -3.0}, 1.0},
        // Positive 1 + 3 = 4: 4, 5, 6 are reached by 3 of 8 choices.
        SignedRankCase{"off centre", {1.0, -2.0, 3.0}, 2.0 * 3.0 / 8.0}),
    [](const testing::TestParamInfo<SignedRankCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(SignedRankTest, ThirtyRoundsOfOneSignReachFarBelowHolmsFirstThreshold)
{
    // A bootstrap of 10,000 resamples can give no p below 2 / 10001; every sign alike over 30
    // rounds is 2 / 2^30, whatever the magnitudes.
    std::vector<double> d(kRounds);
    for (int i = 0; i < kRounds; ++i)
        d[static_cast<std::size_t>(i)] = 0.01 * (i + 1);
    EXPECT_DOUBLE_EQ(signedRankP(d), std::ldexp(2.0, -kRounds));
    EXPECT_DOUBLE_EQ(smallestSignedRankP(kRounds), std::ldexp(2.0, -kRounds));
    EXPECT_LT(smallestSignedRankP(kRounds), kAlpha / 1000.0);
    EXPECT_DOUBLE_EQ(smallestSignedRankP(1), 1.0);
}

TEST(SignedRankTest, RefusesNoDifferencesOrOnesThatAreNotFinite)
{
    EXPECT_THROW(signedRankP({}), std::invalid_argument);
    EXPECT_THROW(signedRankP({1.0, std::nan("")}), std::invalid_argument);
    EXPECT_THROW(hodgesLehmann({}, kAlpha), std::invalid_argument);
}

TEST(SignedRankTest, EqualContendersAreRankedNoMoreOftenThanAlphaAllows)
{
    // Exact: over many equal pairs, at most alpha of them ranked, for the rounds' ratios and
    // the views' differences alike.
    constexpr int kTrials = 500;
    int rankedCosts = 0;
    int rankedErrors = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        rankedCosts +=
            signedRankP(logRatios(interleavedRounds(1000 + trial, 1.0, 0.3, 0.1))) <= kAlpha;
        rankedErrors +=
            signedRankP(differences(pairedViews(5000 + trial, 0.0, 0.1, 0.02))) <= kAlpha;
    }
    EXPECT_LE(static_cast<double>(rankedCosts) / kTrials, mostFalseRankings(kTrials))
        << rankedCosts << " of " << kTrials << " equal pairs of times ranked";
    EXPECT_LE(static_cast<double>(rankedErrors) / kTrials, mostFalseRankings(kTrials))
        << rankedErrors << " of " << kTrials << " equal pairs of pictures ranked";
}

TEST(SignedRankTest, ThePairingOfRoundsRanksWhatOverlappingRangesCannot)
{
    // The machine's load swings each round by far more than the 5 % between the two, but
    // falls on both alike.
    const Rounds times = interleavedRounds(11, 0.95, 0.4, 0.01);
    ASSERT_LT(quartile(times.b, 0.25), quartile(times.a, 0.75))
        << "the quartile ranges must overlap for this case to mean anything";
    const std::vector<double> d = logRatios(times);
    EXPECT_LE(signedRankP(d), kAlpha / 100.0);
    const ShiftEstimate shift = hodgesLehmann(d, kAlpha / 100.0);
    EXPECT_NEAR(std::exp(shift.estimate), 0.95, 0.01);
    EXPECT_LT(shift.high, 0.0) << "interval " << shift.low << " to " << shift.high;
}

TEST(SignedRankTest, AConsistentDifferenceSmallerThanTheViewsSpreadIsRanked)
{
    const std::vector<double> d = differences(pairedViews(21, 0.03, 0.1, 0.01));
    EXPECT_LE(signedRankP(d), kAlpha);
    const ShiftEstimate shift = hodgesLehmann(d, kAlpha);
    EXPECT_NEAR(shift.estimate, 0.03, 0.01);
    EXPECT_GT(shift.low, 0.0) << "interval " << shift.low << " to " << shift.high;
}

// Differences, a level, and the Hodges–Lehmann estimate and interval worked out by hand from
// the sorted Walsh averages and the signed-rank distribution.
struct ShiftCase {
    const char* name;
    std::vector<double> differences;
    double alpha;
    ShiftEstimate expected;
};

void PrintTo(const ShiftCase& c, std::ostream* out)
{
    *out << c.name;
}

class HodgesLehmannTest : public testing::TestWithParam<ShiftCase> {};

TEST_P(HodgesLehmannTest, GivesTheEstimateAndInterval)
{
    const ShiftEstimate shift = hodgesLehmann(GetParam().differences, GetParam().alpha);
    EXPECT_DOUBLE_EQ(shift.estimate, GetParam().expected.estimate);
    EXPECT_EQ(shift.low, GetParam().expected.low);
    EXPECT_EQ(shift.high, GetParam().expected.high);
}

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    HandWorked, HodgesLehmannTest,
    testing::Values(
        // Walsh averages 1, 1.5, 2, 2, 2.5, 3; P(sum <= 0) = 1/8 is within 0.25 / 2, so the
        // interval runs from the smallest to the largest.
        ShiftCase{"three at a quarter", {1.0, 2.0, 3.0}, 0.25, {2.0, 1.0, 3.0}},
        // At 0.2 not even the most extreme sum is rare enough: no interval bounds the centre.
        ShiftCase{"three at a fifth", {1.0, 2.0, 3.0}, 0.2, {2.0, -kUnbounded, kUnbounded}},
        // Walsh averages -2, -0.5, 0.5, 1, 1, 2, 2.5, 3, 3.5, 4; P(sum <= 1) = 2/16 is within
        // 0.125, P(sum <= 2) is not: the second smallest to the second largest.
        ShiftCase{"four at a quarter", {1.0, -2.0, 3.0, 4.0}, 0.25, {1.5, -0.5, 3.5}}),
    [](const testing::TestParamInfo<ShiftCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(HodgesLehmannTest, TheIntervalExcludesZeroExactlyWhereTheTestRejects)
{
    // The report prints an interval beside every decision: at the decision's own level they
    // must never disagree.
    int rejected = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<double> d =
            logRatios(interleavedRounds(700 + trial, 0.97 + 0.0003 * trial, 0.3, 0.05));
        for (double level : {0.05, 0.01, 0.05 / 200.0}) {
            const double p = signedRankP(d);
            const ShiftEstimate shift = hodgesLehmann(d, level);
            EXPECT_EQ(p <= level, shift.high < 0.0 || shift.low > 0.0)
                << "trial " << trial << " at " << level << ": p " << p << ", interval " << shift.low
                << " to " << shift.high;
            rejected += p <= level;
        }
    }
    EXPECT_GT(rejected, 0) << "some trials must be rejected for this case to mean anything";
}

// Differences, equivalence bounds either way, and the p of the two one-sided tests worked out by
// hand from the 2^n sign choices, with whether the pair is equivalent at 0.05.
struct EquivalenceCase {
    const char* name;
    std::vector<double> differences;
    double bound;
    double p;
    bool equivalent;
};

void PrintTo(const EquivalenceCase& c, std::ostream* out)
{
    *out << c.name;
}

class EquivalenceTest : public testing::TestWithParam<EquivalenceCase> {};

TEST_P(EquivalenceTest, GivesTheLargerOneSidedP)
{
    const EquivalenceCase& c = GetParam();
    const double p = equivalenceP(c.differences, -c.bound, c.bound);
    EXPECT_DOUBLE_EQ(p, c.p);
    EXPECT_EQ(p <= kAlpha, c.equivalent) << "p " << p;
    // Which way round the pair is asked for does not matter.
    std::vector<double> reversed = c.differences;
    for (double& d : reversed)
        d = -d;
    EXPECT_DOUBLE_EQ(equivalenceP(reversed, -c.bound, c.bound), c.p);
}

// Sixteen views two points' errors differ in by `around`, give or take a tenth of `spread`.
std::vector<double> sixteenAround(double around, double spread)
{
    std::vector<double> d;
    for (int i = 0; i < kViews; ++i)
        d.push_back(around + spread * 0.1 * (i - kViews / 2 + 0.5));
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, EquivalenceTest,
    testing::Values(
        // Every difference well inside 1 either way: each one-sided test sees every sign
        // alike, 1 / 2^16.
        EquivalenceCase{"clearly equivalent", sixteenAround(0.0, 1.0), 1.0, std::ldexp(1.0, -16),
                        true},
        // Every difference near 2: below the upper bound not one of them, so that test's p is 1.
        EquivalenceCase{"clearly different", sixteenAround(2.0, 1.0), 1.0, 1.0, false},
        // Three differences inside the bounds: each one-sided test can give no less than 1/8.
        EquivalenceCase{"too few to tell", {0.1, -0.2, 0.3}, 1.0, 1.0 / 8.0, false},
        // Around the upper bound, 1 - d is 0.5, -0.5, 0.2, -0.2: doubled ranks 7, 7, 3, 3, the
        // positive ones summing to 10, which 10 of the 16 sign choices reach or pass.
        EquivalenceCase{"straddles a bound", {0.5, 1.5, 0.8, 1.2}, 1.0, 10.0 / 16.0, false},
        // All differences consistent and small, yet each of the 16 views beyond the bound:
        // a consistent difference is not made alike by a spread of the views.
        EquivalenceCase{"consistent beyond the bound", sixteenAround(0.05, 0.02), 0.02, 1.0,
                        false}),
    [](const testing::TestParamInfo<EquivalenceCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(EquivalenceTest, RefusesBoundsTheWrongWayRound)
{
    EXPECT_THROW(equivalenceP({0.1, 0.2}, 1.0, -1.0), std::invalid_argument);
    EXPECT_THROW(equivalenceP({}, -1.0, 1.0), std::invalid_argument);
}

TEST(EquivalenceTest, APairAtTheBoundIsCalledAlikeNoMoreOftenThanAlphaAllows)
{
    // The test's own error: two contenders exactly the bound apart are not equivalent, and
    // are said to be at most alpha of the time.
    constexpr int kTrials = 500;
    constexpr double kBound = 0.03;
    int alike = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        alike += equivalenceP(differences(pairedViews(9000 + trial, kBound, 0.1, 0.02)), -kBound,
                              kBound) <= kAlpha;
    }
    EXPECT_LE(static_cast<double>(alike) / kTrials, mostFalseRankings(kTrials))
        << alike << " of " << kTrials << " pairs at the bound called alike";
}

TEST(EquivalenceTest, TheIntervalAtTwiceTheLevelLiesInsideTheBoundsExactlyWhereItRejects)
{
    // The report prints the interval beside an alike pair: it must say the same as the test.
    int equivalent = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<double> d =
            differences(pairedViews(4000 + trial, 0.0001 * trial, 0.1, 0.01));
        for (double level : {0.05, 0.05 / 50.0}) {
            const bool said = equivalenceP(d, -0.02, 0.02) <= level;
            const ShiftEstimate shift = hodgesLehmann(d, 2.0 * level);
            EXPECT_EQ(said, shift.low > -0.02 && shift.high < 0.02)
                << "trial " << trial << " at " << level << ": interval " << shift.low << " to "
                << shift.high;
            equivalent += said;
        }
    }
    EXPECT_GT(equivalent, 0) << "some trials must be equivalent for this case to mean anything";
}

// A family of p-values, and which Holm's correction rejects at 0.05.
struct HolmCase {
    const char* name;
    std::vector<double> p;
    std::vector<bool> rejected;
};

void PrintTo(const HolmCase& c, std::ostream* out)
{
    *out << c.name;
}

class HolmTest : public testing::TestWithParam<HolmCase> {};

TEST_P(HolmTest, RejectsWhatTheStepDownAllows)
{
    EXPECT_EQ(holmRejected(GetParam().p, kAlpha), GetParam().rejected);
    // The adjusted values the report prints reject exactly the same comparisons.
    const std::vector<double> adjusted = holmAdjusted(GetParam().p);
    ASSERT_EQ(adjusted.size(), GetParam().p.size());
    for (std::size_t i = 0; i < adjusted.size(); ++i) {
        EXPECT_EQ(adjusted[i] <= kAlpha, GetParam().rejected[i]) << "comparison " << i;
        EXPECT_GE(adjusted[i], GetParam().p[i]) << "comparison " << i;
    }
    // Each interval is drawn at the level Holm held its pair to, so it agrees with the decision.
    const std::vector<double> levels = holmLevels(GetParam().p, kAlpha);
    ASSERT_EQ(levels.size(), GetParam().p.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(GetParam().p[i] <= levels[i], GetParam().rejected[i]) << "comparison " << i;
        EXPECT_LE(levels[i], kAlpha) << "comparison " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, HolmTest,
    testing::Values(
        // The textbook example: sorted 0.005 <= 0.05/4 and 0.01 <= 0.05/3, then 0.03 > 0.05/2.
        HolmCase{"textbook", {0.01, 0.04, 0.03, 0.005}, {true, false, false, true}},
        // Each below 0.05 alone; corrected, only the smallest.
        HolmCase{"marginal", {0.01, 0.02, 0.03, 0.04, 0.045}, {true, false, false, false, false}},
        // Step-down, not Bonferroni: 0.02 <= 0.05/2 and 0.04 <= 0.05 once the smaller are out.
        HolmCase{"step down", {0.04, 0.01, 0.02}, {true, true, true}},
        // The first that fails stops it: 0.045 would pass its own bound but is not reached.
        HolmCase{"stops", {0.001, 0.03, 0.045}, {true, false, false}},
        HolmCase{"one", {0.05}, {true}}, HolmCase{"empty", {}, {}}),
    [](const testing::TestParamInfo<HolmCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(HolmCorrectionTest, RanksFewerThanUncorrectedTestsOnMarginalRankings)
{
    // Twelve comparisons each 4 % faster, over rounds noisy enough that some pass alone.
    std::vector<double> p;
    for (int i = 0; i < 12; ++i) {
        const Rounds times = interleavedRounds(300 + i, 0.96, 0.3, 0.08);
        p.push_back(signedRankP(logRatios(times)));
    }
    const auto uncorrected =
        std::count_if(p.begin(), p.end(), [](double x) { return x <= kAlpha; });
    const std::vector<bool> holm = holmRejected(p, kAlpha);
    const auto corrected = std::count(holm.begin(), holm.end(), true);
    ASSERT_GT(uncorrected, 0)
        << "the family must hold marginal rankings for this case to mean anything";
    EXPECT_LT(corrected, uncorrected);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (holm[i]) {
            EXPECT_LE(p[i], kAlpha) << "comparison " << i;
        }
    }
}

}  // namespace
