// Rankings the benchmark may claim: Wilcoxon's exact signed-rank test of paired differences, the
// Hodges–Lehmann estimate and interval that go with it, the equivalence test built of two
// one-sided signed-rank tests, and Holm's correction over a family.
#ifndef JITTERSCENE_BENCH_STATISTICS_H
#define JITTERSCENE_BENCH_STATISTICS_H

#include <cstddef>
#include <vector>

// The family-wise error rate the benchmark ranks at.
inline constexpr double kRankingAlpha = 0.05;

// Wilcoxon's signed-rank test of paired differences for a centre of 0, two-sided, from the
// exact distribution of the positive rank sum: zero differences are dropped, tied magnitudes
// share their mean rank. At least one difference; p = 1 where every one is zero.
double signedRankP(const std::vector<double>& differences);

// The one-sided signed-rank test that the centre of paired differences lies above 0: the exact
// chance, were it 0, of a positive rank sum at least the one observed. 1 where every one is zero.
double signedRankPAbove(const std::vector<double>& differences);

// Two one-sided tests that the centre of paired differences lies strictly between low and high:
// the one-sided signed-rank test that it lies above low, and the one that it lies below high;
// the larger of their p. Where it is at most alpha the two are equivalent at alpha, and (ties
// aside) the Hodges–Lehmann interval at 1 - 2 alpha lies inside (low, high). With fewer than
// log2(1 / alpha) non-zero differences no p reaches alpha: too few to tell.
double equivalenceP(const std::vector<double>& differences, double low, double high);

// The smallest p signedRankP can give for n non-zero differences: every sign alike, 2 / 2^n.
double smallestSignedRankP(std::size_t n);

// The Hodges–Lehmann estimate of the centre of paired differences (the median of their Walsh
// averages) and its interval at confidence 1 - alpha from the signed-rank distribution. Where no
// interval at that level exists for so few differences, low and high are infinite.
struct ShiftEstimate {
    double estimate = 0.0;
    double low = 0.0;
    double high = 0.0;
};
ShiftEstimate hodgesLehmann(const std::vector<double>& differences, double alpha);

// Holm's step-down correction over a family of p-values: which are rejected at `alpha` with
// the family-wise error held to alpha, in the order given.
std::vector<bool> holmRejected(const std::vector<double>& p, double alpha = kRankingAlpha);

// Holm's adjusted p-values, in the order given: each is rejected by holmRejected exactly when
// its adjusted value is at most alpha.
std::vector<double> holmAdjusted(const std::vector<double>& p);

// The level Holm holds each p-value to, in the order given: alpha / (m - k) for the k-th
// smallest (from 0) up to the first it does not reject, and that one's level for the rest. An
// interval at its pair's level excludes the null exactly where Holm rejects it.
std::vector<double> holmLevels(const std::vector<double>& p, double alpha = kRankingAlpha);

#endif
