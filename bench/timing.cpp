// A software renderer's first frames build code and caches, so they are not counted.
#include "bench/timing.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <utility>

namespace {

// The value a fraction `p` of the way through sorted `ms`, interpolated between neighbours.
double quantile(const std::vector<double>& ms, double p)
{
    // With four values and p = 0.25, `at` is 0.75, so the result lies three quarters of the way
    // from ms[0] to ms[1].
    const double at = p * static_cast<double>(ms.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(at));
    // At p = 1 `below` is already the last index; the clamp keeps `above` inside the vector.
    const size_t above = std::min(below + 1, ms.size() - 1);
    return ms[below] + (at - static_cast<double>(below)) * (ms[above] - ms[below]);
}

// The same shuffle from every standard library: std::shuffle's algorithm is the library's own.
void shuffle(std::vector<size_t>& order, std::mt19937& random)
{
    // Works from the end: each j is in 0 to i - 1, so an element may also stay where it is.
    for (size_t i = order.size(); i > 1; --i) {
        const size_t j = random() % i;
        std::swap(order[i - 1], order[j]);
    }
}

}  // namespace

// Sorts its own copy; `ms` must hold at least one value.
Timing summarize(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {quantile(ms, 0.5), quantile(ms, 0.25), quantile(ms, 0.75),
            ms.front(),        ms.back(),          static_cast<int>(ms.size())};
}

double timeOnce(const std::function<void()>& work)
{
    // Waits out GL work queued earlier, which would otherwise be charged to this run.
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    work();
    // GL calls may return before the drawing is done, so the clock is read only after this wait.
    glFinish();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

Timing timeIt(int runs, const std::function<void()>& work)
{
    for (int i = 0; i < kWarmUpRuns; ++i) {
        timeOnce(work);
    }
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        ms.push_back(timeOnce(work));
    }
    return summarize(ms);
}

// Timings come back in the order of `contenders`, whatever order they ran in; `rounds` must be at
// least 1.
std::vector<Timing> timeInterleaved(int rounds, int warmUpRounds,
                                    const std::vector<Contender>& contenders,
                                    const std::function<void(int round)>& beforeRound)
{
    std::vector<size_t> order;
    for (size_t c = 0; c < contenders.size(); ++c) {
        order.push_back(c);
    }
    std::mt19937 random(14);
    std::vector<std::vector<double>> ms(contenders.size());
    // The round number includes warm-ups: with 2 of them and 5 rounds, `beforeRound` gets 0 to 6,
    // and round 2 is the first kept.
    for (int round = 0; round < warmUpRounds + rounds; ++round) {
        if (beforeRound) {
            beforeRound(round);
        }
        shuffle(order, random);
        for (const size_t c : order) {
            // Runs outside the timed span; GL work it queues is finished by timeOnce before the
            // clock starts.
            if (contenders[c].prepare) {
                contenders[c].prepare();
            }
            const double took = timeOnce(contenders[c].work);
            if (round >= warmUpRounds) {
                ms[c].push_back(took);
            }
        }
    }
    std::vector<Timing> timings;
    for (const std::vector<double>& each : ms) {
        timings.push_back(summarize(each));
    }
    return timings;
}
