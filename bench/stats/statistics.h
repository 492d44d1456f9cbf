// Rankings the benchmark may claim: paired comparisons with bootstrap intervals, Holm-corrected.
#ifndef JITTERSCENE_BENCH_STATISTICS_H
#define JITTERSCENE_BENCH_STATISTICS_H

#include <cstdint>
#include <vector>

// The seed of every resampling, so a report is the same each time it is written.
inline constexpr std::uint64_t kStatisticsSeed = 20240611;
inline constexpr int kBootstrapResamples = 10000;
// The family-wise error rate the benchmark ranks at.
inline constexpr double kRankingAlpha = 0.05;

// The median over rounds of a[i] / b[i], its percentile bootstrap 95 % interval over resampled
// rounds (each round keeps its pair), and the two-sided bootstrap p-value for a median of 1.
struct RatioEstimate {
    double ratio = 1.0;
    double ciLow = 1.0;
    double ciHigh = 1.0;
    double p = 1.0;
};

// Paired times of two contenders, round by round: equal lengths, at least one round, all > 0.
RatioEstimate pairedRatio(const std::vector<double>& a, const std::vector<double>& b,
                          int resamples = kBootstrapResamples,
                          std::uint64_t seed = kStatisticsSeed);

// The mean over views of a[i] - b[i], its percentile bootstrap 95 % interval over resampled
// views, and the two-sided sign-flip permutation p-value for a mean of 0 (exact up to 20
// views, over `resamples` random flips beyond).
struct DifferenceEstimate {
    double difference = 0.0;
    double ciLow = 0.0;
    double ciHigh = 0.0;
    double p = 1.0;
};

// Paired errors of two pictures, view by view: equal lengths, at least one view.
DifferenceEstimate pairedDifference(const std::vector<double>& a, const std::vector<double>& b,
                                    int resamples = kBootstrapResamples,
                                    std::uint64_t seed = kStatisticsSeed);

// Holm's step-down correction over a family of p-values: which are rejected at `alpha` with
// the family-wise error held to alpha, in the order given.
std::vector<bool> holmRejected(const std::vector<double>& p, double alpha = 0.05);

// Holm's adjusted p-values, in the order given: each is rejected by holmRejected exactly when
// its adjusted value is at most alpha.
std::vector<double> holmAdjusted(const std::vector<double>& p);

#endif
