// The statistics the benchmark's rankings rest on: a paired bootstrap of the within-round time
// ratio, a sign-flip test of paired per-view errors, and Holm's correction over a family. A
// ranking must appear where the data show one and, for equal contenders, rarely otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

TEST(PairedRatioTest, EqualContendersAreRankedAboutAsOftenAsAlphaAllows)
{
    // Disjoint quartile ranges ranked such pairs about a fifth of the time; the bootstrap
    // must stay near alpha.
    constexpr int kTrials = 300;
    int ranked = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const Rounds times = interleavedRounds(1000 + trial, 1.0, 0.3, 0.1);
        if (pairedRatio(times.a, times.b).p <= kAlpha)
            ++ranked;
    }
    const double rate = static_cast<double>(ranked) / kTrials;
    EXPECT_LE(rate, mostFalseRankings(kTrials))
        << ranked << " of " << kTrials << " equal pairs ranked";
}

TEST(PairedRatioTest, EqualTimesGiveARatioOfOneAndNoRanking)
{
    const std::vector<double> times = {7.6, 8.1, 7.2, 9.9, 7.7, 12.0, 7.5};
    const RatioEstimate estimate = pairedRatio(times, times);
    EXPECT_EQ(estimate.ratio, 1.0);
    EXPECT_EQ(estimate.ciLow, 1.0);
    EXPECT_EQ(estimate.ciHigh, 1.0);
    EXPECT_EQ(estimate.p, 1.0);
}

TEST(PairedRatioTest, ATwentyPercentDifferenceOverThirtyRoundsIsRanked)
{
    const Rounds times = interleavedRounds(7, 0.8, 0.3, 0.05);
    const RatioEstimate estimate = pairedRatio(times.a, times.b);
    EXPECT_NEAR(estimate.ratio, 0.8, 0.04);
    EXPECT_LT(estimate.ciLow, estimate.ratio);
    EXPECT_GT(estimate.ciHigh, estimate.ratio);
    EXPECT_LT(estimate.ciHigh, 1.0) << "interval " << estimate.ciLow << "-" << estimate.ciHigh;
    EXPECT_LE(estimate.p, kAlpha);

    // The other way round it is the dearer one, with the ratio and interval inverted.
    const RatioEstimate reversed = pairedRatio(times.b, times.a);
    EXPECT_NEAR(reversed.ratio * estimate.ratio, 1.0, 0.01);
    EXPECT_GT(reversed.ciLow, 1.0);
    EXPECT_LE(reversed.p, kAlpha);
}

TEST(PairedRatioTest, ThePairingOfRoundsRanksWhatOverlappingRangesCannot)
{
    // The machine's load swings each round by far more than the 5 % between the two, but
    // falls on both alike.
    const Rounds times = interleavedRounds(11, 0.95, 0.4, 0.01);
    ASSERT_LT(quartile(times.b, 0.25), quartile(times.a, 0.75))
        << "the quartile ranges must overlap for this case to mean anything";
    const RatioEstimate estimate = pairedRatio(times.a, times.b);
    EXPECT_NEAR(estimate.ratio, 0.95, 0.01);
    EXPECT_LT(estimate.ciHigh, 1.0) << "interval " << estimate.ciLow << "-" << estimate.ciHigh;
    EXPECT_LE(estimate.p, 2.0 / (kBootstrapResamples + 1) + 1e-12);
}

TEST(PairedRatioTest, TheSameDataAndSeedGiveTheSameInterval)
{
    const Rounds times = interleavedRounds(3, 0.97, 0.3, 0.1);
    const RatioEstimate first = pairedRatio(times.a, times.b);
    const RatioEstimate second = pairedRatio(times.a, times.b);
    EXPECT_EQ(first.ciLow, second.ciLow);
    EXPECT_EQ(first.ciHigh, second.ciHigh);
    EXPECT_EQ(first.p, second.p);
}

TEST(PairedRatioTest, RefusesUnpairedOrEmptyRounds)
{
    EXPECT_THROW(pairedRatio({1.0, 2.0}, {1.0}), std::invalid_argument);
    EXPECT_THROW(pairedRatio({}, {}), std::invalid_argument);
    EXPECT_THROW(pairedRatio({1.0, 0.0}, {1.0, 1.0}), std::invalid_argument);
    EXPECT_THROW(pairedDifference({1.0}, {1.0, 2.0}), std::invalid_argument);
}

TEST(PairedDifferenceTest, EqualPicturesAreRankedNoMoreOftenThanAlphaAllows)
{
    // The sign-flip test is exact: over many equal pairs, at most alpha of them ranked. Its
    // p-value needs no bootstrap, so one resample will do here.
    constexpr int kTrials = 1000;
    int ranked = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const Rounds errors = pairedViews(5000 + trial, 0.0, 0.1, 0.02);
        if (pairedDifference(errors.a, errors.b, 1).p <= kAlpha)
            ++ranked;
    }
    const double rate = static_cast<double>(ranked) / kTrials;
    EXPECT_LE(rate, mostFalseRankings(kTrials))
        << ranked << " of " << kTrials << " equal pairs ranked";
}

TEST(PairedDifferenceTest, AConsistentDifferenceSmallerThanTheViewsSpreadIsRanked)
{
    const Rounds errors = pairedViews(21, 0.03, 0.1, 0.01);
    const DifferenceEstimate estimate = pairedDifference(errors.a, errors.b);
    EXPECT_NEAR(estimate.difference, 0.03, 0.01);
    EXPECT_GT(estimate.ciLow, 0.0) << "interval " << estimate.ciLow << "-" << estimate.ciHigh;
    EXPECT_LE(estimate.p, kAlpha);
}

TEST(PairedDifferenceTest, SixteenDifferencesOfOneSignAreAsExtremeAsTheTestCanSee)
{
    // Only no flip and every flip give a sum as far from 0: p = 2 / 2^16, exactly.
    std::vector<double> a(kViews);
    std::vector<double> b(kViews);
    for (int i = 0; i < kViews; ++i) {
        b[i] = 1.0 + 0.01 * i;
        a[i] = b[i] + 0.1;
    }
    const DifferenceEstimate estimate = pairedDifference(a, b);
    EXPECT_NEAR(estimate.difference, 0.1, 1e-12);
    EXPECT_EQ(estimate.p, 2.0 / 65536.0);
    EXPECT_EQ(pairedDifference(b, b).p, 1.0);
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
        p.push_back(pairedRatio(times.a, times.b).p);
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
