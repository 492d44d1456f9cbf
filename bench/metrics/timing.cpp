// A software renderer's first frames build code and caches, so they are not counted.
#include "bench/metrics/timing.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "antialias/antialias.h"

namespace {

// The value a fraction `p` of the way through sorted `ms`, interpolated between neighbours.
double quantile(const std::vector<double>& ms, double p)
{
    // With four sorted values and p = 0.25, `at` is 0.75, so the result lies three quarters of the
    // way from ms[0] to ms[1]. At least one value is needed, because size() - 1 is unsigned and
    // would wrap on an empty vector.
    const double at = p * static_cast<double>(ms.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(at));
    // Matters at p = 1 or with a single value: both neighbours are then the last element and the
    // fraction is 0.
    const size_t above = std::min(below + 1, ms.size() - 1);
    return ms[below] + (at - static_cast<double>(below)) * (ms[above] - ms[below]);
}

// The same shuffle from every standard library: std::shuffle's algorithm is the library's own.
void shuffle(std::vector<size_t>& order, std::mt19937& random)
{
    // Fisher-Yates from the back: each position swaps with one at or before it. The C++ standard
    // fixes mt19937's output, so a given seed repeats the same orders.
    for (size_t i = order.size(); i > 1; --i) {
        const size_t j = random() % i;
        std::swap(order[i - 1], order[j]);
    }
}

}  // namespace

Timing summarize(std::vector<double> ms)
{
    // Copied before the sort, which would lose which round each value came from.
    std::vector<double> inOrder = ms;
    std::sort(ms.begin(), ms.end());
    return {quantile(ms, 0.5), quantile(ms, 0.25),          quantile(ms, 0.75), ms.front(),
            ms.back(),         static_cast<int>(ms.size()), std::move(inOrder)};
}

bool hasTimerQueries()
{
    return glVersion() >= 33 || hasGlExtension("GL_ARB_timer_query");
}

double timeOnce(const std::function<void()>& work)
{
    // Drains commands queued earlier, so their cost is not charged to `work`; the second glFinish
    // waits for the commands `work` itself queued.
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    work();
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

std::vector<Timing> timeInterleaved(int rounds, int warmUpRounds,
                                    const std::vector<Contender>& contenders,
                                    const std::function<void(int round)>& beforeRound,
                                    std::vector<Timing>* gpu, std::vector<RoundLoad>* loads)
{
    if (loads != nullptr) {
        loads->clear();
    }
    // Zero means no GPU timing, as glGenQueries never hands out 0. It becomes non-zero only when
    // `gpu` is given, so later tests of `query` also guard the use of `gpu`.
    GLuint query = 0;
    if (gpu != nullptr) {
        gpu->clear();
        if (hasTimerQueries()) {
            glGenQueries(1, &query);
        }
    }
    std::vector<std::vector<double>> gpuMs(contenders.size());
    std::vector<size_t> order;
    for (size_t c = 0; c < contenders.size(); ++c) {
        order.push_back(c);
    }
    // A fixed seed, and `order` carries over, each round shuffling the last round's order further.
    std::mt19937 random(14);
    std::vector<std::vector<double>> ms(contenders.size());
    for (int round = 0; round < warmUpRounds + rounds; ++round) {
        if (beforeRound) {
            beforeRound(round);
        }
        shuffle(order, random);
        // Read after beforeRound, so that work stays out of the round's load; the contenders'
        // untimed `prepare` calls do count in it.
        const MachineClock before = readMachineClock();
        for (const size_t c : order) {
            if (contenders[c].prepare) {
                contenders[c].prepare();
            }
            // The query's result is read only once the wall clock has stopped.
            const double took = timeOnce([&] {
                if (query != 0) {
                    glBeginQuery(GL_TIME_ELAPSED, query);
                }
                contenders[c].work();
                if (query != 0) {
                    glEndQuery(GL_TIME_ELAPSED);
                }
            });
            // With 2 warm-up rounds and 5 timed ones, rounds 2 to 6 are kept. Warm-up rounds still
            // issue the query, so they run the same path.
            if (round >= warmUpRounds) {
                ms[c].push_back(took);
                if (query != 0) {
                    GLuint64 nanoseconds = 0;
                    // One query object serves every run, so its result must be fetched before the
                    // next glBeginQuery replaces it.
                    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
                    gpuMs[c].push_back(static_cast<double>(nanoseconds) / 1e6);
                }
            }
        }
        if (loads != nullptr && round >= warmUpRounds) {
            loads->push_back(loadBetween(before, readMachineClock()));
        }
    }
    std::vector<Timing> timings;
    for (size_t c = 0; c < contenders.size(); ++c) {
        // `ms` is indexed by contender, not by running order, so the timings come out in the order
        // of `contenders`. At least one timed round is needed, as summarize takes no empty list.
        timings.push_back(summarize(ms[c]));
        if (query != 0) {
            gpu->push_back(summarize(gpuMs[c]));
        }
    }
    if (query != 0) {
        glDeleteQueries(1, &query);
    }
    return timings;
}
