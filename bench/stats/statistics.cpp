// Wilcoxon's exact signed-rank test, the Hodges–Lehmann interval, and Holm's correction.
#include "bench/stats/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace {

// Twice the ranks of the magnitudes (so tied mean ranks stay whole), by position.
std::vector<int> doubledRanks(const std::vector<double>& values)
{
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return std::fabs(values[x]) < std::fabs(values[y]);
    });
    std::vector<int> ranks(values.size());
    for (std::size_t first = 0; first < order.size();) {
        std::size_t last = first;
        while (last + 1 < order.size() &&
               std::fabs(values[order[last + 1]]) == std::fabs(values[order[first]]))
            ++last;
        // Ranks first+1 .. last+1 share their mean; doubled, that is first + last + 2.
        for (std::size_t i = first; i <= last; ++i)
            ranks[order[i]] = static_cast<int>(first + last + 2);
        first = last + 1;
    }
    return ranks;
}

// How many of the 2^n sign choices give each sum of the (doubled) ranks taken positive.
std::vector<double> signCounts(const std::vector<int>& ranks)
{
    const int total = std::accumulate(ranks.begin(), ranks.end(), 0);
    std::vector<double> counts(static_cast<std::size_t>(total) + 1, 0.0);
    counts[0] = 1.0;
    int reached = 0;
    for (int rank : ranks) {
        reached += rank;
        for (int sum = reached; sum >= rank; --sum)
            counts[static_cast<std::size_t>(sum)] += counts[static_cast<std::size_t>(sum - rank)];
    }
    return counts;
}

void requireDifferences(const std::vector<double>& differences)
{
    if (differences.empty())
        throw std::invalid_argument("a signed-rank test needs at least one difference");
    for (double d : differences)
        if (!std::isfinite(d))
            throw std::invalid_argument("a signed-rank test needs finite differences");
}

// The exact distribution of the positive rank sum of the non-zero differences: how many sign
// choices give a sum at most and at least the observed one, out of how many in all. None where
// every difference is zero.
struct RankSumTail {
    double atMost = 0.0, atLeast = 0.0, all = 0.0;
};
std::optional<RankSumTail> rankSumTail(const std::vector<double>& differences)
{
    requireDifferences(differences);
    std::vector<double> nonZero;
    std::copy_if(differences.begin(), differences.end(), std::back_inserter(nonZero),
                 [](double d) { return d != 0.0; });
    if (nonZero.empty())
        return std::nullopt;
    const std::vector<int> ranks = doubledRanks(nonZero);
    int positive = 0;
    for (std::size_t i = 0; i < nonZero.size(); ++i)
        if (nonZero[i] > 0.0)
            positive += ranks[i];
    const std::vector<double> counts = signCounts(ranks);
    const auto at = static_cast<std::size_t>(positive);
    return RankSumTail{std::accumulate(counts.begin(), counts.begin() + at + 1, 0.0),
                       std::accumulate(counts.begin() + at, counts.end(), 0.0),
                       std::ldexp(1.0, static_cast<int>(nonZero.size()))};
}

}  // namespace

double signedRankP(const std::vector<double>& differences)
{
    const std::optional<RankSumTail> tail = rankSumTail(differences);
    if (!tail)
        return 1.0;
    return std::min(1.0, 2.0 * std::min(tail->atMost, tail->atLeast) / tail->all);
}

double signedRankPAbove(const std::vector<double>& differences)
{
    const std::optional<RankSumTail> tail = rankSumTail(differences);
    return tail ? tail->atLeast / tail->all : 1.0;
}

double equivalenceP(const std::vector<double>& differences, double low, double high)
{
    if (!(low < high))
        throw std::invalid_argument("an equivalence test needs a lower bound below its upper");
    std::vector<double> aboveLow, belowHigh;
    for (double d : differences) {
        aboveLow.push_back(d - low);
        belowHigh.push_back(high - d);
    }
    // Each one-sided test rejects a centre beyond one bound; the centre lies between them only
    // where both do, so the pair's p is the larger and needs no correction of its own.
    return std::max(signedRankPAbove(aboveLow), signedRankPAbove(belowHigh));
}

double smallestSignedRankP(std::size_t n)
{
    return std::min(1.0, std::ldexp(2.0, -static_cast<int>(n)));
}

ShiftEstimate hodgesLehmann(const std::vector<double>& differences, double alpha)
{
    requireDifferences(differences);
    const std::size_t n = differences.size();
    std::vector<double> walsh;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j)
            walsh.push_back((differences[i] + differences[j]) / 2.0);
    std::sort(walsh.begin(), walsh.end());
    const std::size_t m = walsh.size();
    ShiftEstimate shift;
    shift.estimate = m % 2 == 1 ? walsh[m / 2] : (walsh[m / 2 - 1] + walsh[m / 2]) / 2.0;

    // Without ties the positive rank sum counts the positive Walsh averages, so the k-th
    // smallest and k-th largest bound the centres the test at alpha does not reject, where k
    // is the most with P(sum < k) <= alpha / 2.
    std::vector<int> ranks(n);
    for (std::size_t i = 0; i < n; ++i)
        ranks[i] = static_cast<int>(i + 1);
    std::vector<double> counts = signCounts(ranks);
    const double all = std::ldexp(1.0, static_cast<int>(n));
    std::size_t k = 0;
    double below = 0.0;
    while (k < m && (below + counts[k]) / all <= alpha / 2.0)
        below += counts[k++];
    if (k == 0) {
        shift.low = -std::numeric_limits<double>::infinity();
        shift.high = std::numeric_limits<double>::infinity();
    } else {
        shift.low = walsh[k - 1];
        shift.high = walsh[m - k];
    }
    return shift;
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

std::vector<double> holmLevels(const std::vector<double>& p, double alpha)
{
    std::vector<std::size_t> order(p.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return p[x] < p[y]; });
    std::vector<double> levels(p.size(), alpha);
    bool stopped = false;
    double level = alpha;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!stopped) {
            level = alpha / static_cast<double>(p.size() - k);
            stopped = !(p[order[k]] <= level);
        }
        levels[order[k]] = level;
    }
    return levels;
}
