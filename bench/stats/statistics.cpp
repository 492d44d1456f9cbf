// Paired bootstrap intervals, a sign-flip permutation test and Holm's correction.
#include "bench/stats/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <random>
#include <stdexcept>

namespace {

// The share of the way between the sorted values: linear between neighbours, as R's type 7.
double quantileOfSorted(const std::vector<double>& sorted, double share)
{
    const double at = share * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

double medianOf(std::vector<double>& values)
{
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                     values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1)
        return upper;
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
    return (lower + upper) / 2.0;
}

double meanOf(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

void requirePairs(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || a.size() != b.size())
        throw std::invalid_argument(
            "paired statistics need two lists of one equal, non-zero length");
}

// `statistic` over `resamples` draws of as many indices as there are pairs, with replacement.
template <typename Statistic>
std::vector<double> bootstrap(std::size_t pairs, int resamples, std::uint64_t seed,
                              Statistic statistic)
{
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, pairs - 1);
    std::vector<std::size_t> drawn(pairs);
    std::vector<double> results(static_cast<std::size_t>(resamples));
    for (double& result : results) {
        for (std::size_t& index : drawn)
            index = pick(random);
        result = statistic(drawn);
    }
    std::sort(results.begin(), results.end());
    return results;
}

}  // namespace

RatioEstimate pairedRatio(const std::vector<double>& a, const std::vector<double>& b, int resamples,
                          std::uint64_t seed)
{
    requirePairs(a, b);
    if (resamples < 1)
        throw std::invalid_argument("a bootstrap needs at least one resample");
    std::vector<double> ratios(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] > 0.0) || !(b[i] > 0.0))
            throw std::invalid_argument("paired ratios need times above zero");
        ratios[i] = a[i] / b[i];
    }
    std::vector<double> sample(ratios.size());
    const std::vector<double> medians =
        bootstrap(ratios.size(), resamples, seed, [&](const std::vector<std::size_t>& drawn) {
            for (std::size_t i = 0; i < drawn.size(); ++i)
                sample[i] = ratios[drawn[i]];
            return medianOf(sample);
        });

    RatioEstimate estimate;
    std::vector<double> all = ratios;
    estimate.ratio = medianOf(all);
    estimate.ciLow = quantileOfSorted(medians, 0.025);
    estimate.ciHigh = quantileOfSorted(medians, 0.975);
    // Ties at 1 count on both sides, so equal contenders get p = 1.
    const auto atLeastOne =
        static_cast<double>(medians.end() - std::lower_bound(medians.begin(), medians.end(), 1.0));
    const auto atMostOne = static_cast<double>(
        std::upper_bound(medians.begin(), medians.end(), 1.0) - medians.begin());
    const double fewer = std::min(atLeastOne, atMostOne);
    estimate.p = std::min(1.0, 2.0 * (fewer + 1.0) / (static_cast<double>(resamples) + 1.0));
    return estimate;
}

DifferenceEstimate pairedDifference(const std::vector<double>& a, const std::vector<double>& b,
                                    int resamples, std::uint64_t seed)
{
    requirePairs(a, b);
    if (resamples < 1)
        throw std::invalid_argument("a bootstrap needs at least one resample");
    std::vector<double> differences(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        differences[i] = a[i] - b[i];

    const std::vector<double> means =
        bootstrap(differences.size(), resamples, seed, [&](const std::vector<std::size_t>& drawn) {
            double sum = 0.0;
            for (std::size_t index : drawn)
                sum += differences[index];
            return sum / static_cast<double>(drawn.size());
        });

    DifferenceEstimate estimate;
    estimate.difference = meanOf(differences);
    estimate.ciLow = quantileOfSorted(means, 0.025);
    estimate.ciHigh = quantileOfSorted(means, 0.975);

    // Under "no difference" each view's difference is as likely either sign. Sums are
    // compared, with a margin for rounding, so the observed flip always counts itself.
    double observed = 0.0;
    for (double d : differences)
        observed += d;
    const double margin = 1e-9 * (1.0 + std::fabs(observed));
    const std::size_t n = differences.size();
    auto flippedSum = [&](std::uint64_t signs) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            sum += ((signs >> i) & 1U) != 0 ? -differences[i] : differences[i];
        return sum;
    };
    if (n <= 20) {
        const std::uint64_t flips = std::uint64_t{1} << n;
        std::uint64_t asExtreme = 0;
        for (std::uint64_t signs = 0; signs < flips; ++signs)
            if (std::fabs(flippedSum(signs)) >= std::fabs(observed) - margin)
                ++asExtreme;
        estimate.p = static_cast<double>(asExtreme) / static_cast<double>(flips);
    } else {
        std::mt19937_64 random(seed);
        std::uint64_t asExtreme = 0;
        for (int r = 0; r < resamples; ++r) {
            double sum = 0.0;
            for (double d : differences)
                sum += (random() & 1U) != 0 ? -d : d;
            if (std::fabs(sum) >= std::fabs(observed) - margin)
                ++asExtreme;
        }
        estimate.p =
            (static_cast<double>(asExtreme) + 1.0) / (static_cast<double>(resamples) + 1.0);
    }
    return estimate;
}

std::vector<bool> holmRejected(const std::vector<double>& p, double alpha)
{
    std::vector<std::size_t> order(p.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return p[x] < p[y]; });
    std::vector<bool> rejected(p.size(), false);
    // The k-th smallest (from 0) is held to alpha / (m - k); the first that fails stops it.
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!(p[order[k]] <= alpha / static_cast<double>(p.size() - k)))
            break;
        rejected[order[k]] = true;
    }
    return rejected;
}

std::vector<double> holmAdjusted(const std::vector<double>& p)
{
    std::vector<std::size_t> order(p.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return p[x] < p[y]; });
    std::vector<double> adjusted(p.size(), 1.0);
    // The k-th smallest times (m - k), never below an earlier one's, never above 1.
    double largest = 0.0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        largest = std::max(largest, static_cast<double>(p.size() - k) * p[order[k]]);
        adjusted[order[k]] = std::min(1.0, largest);
    }
    return adjusted;
}
