// Timing GL work: each run bounded by glFinish, after a warm-up.
#ifndef JITTERSCENE_BENCH_TIMING_H
#define JITTERSCENE_BENCH_TIMING_H

#include <functional>
#include <vector>

#include "bench/metrics/pressure.h"

// Milliseconds over the timed runs; q1 and q3 are the quartiles, interpolated between runs.
struct Timing {
    double median = 0.0;
    double q1 = 0.0;
    double q3 = 0.0;
    double min = 0.0;
    double max = 0.0;
    int runs = 0;
    std::vector<double> inOrder;  // every run's ms, in the order they ran: the rounds' pairing
};

// The median, quartiles and range of `ms`, at least one value.
Timing summarize(std::vector<double> ms);

// Untimed runs before the timed ones of timeIt.
inline constexpr int kWarmUpRuns = 3;

// Milliseconds `work` takes, bounded by glFinish before and after.
double timeOnce(const std::function<void()>& work);

// Times `work` over `runs` runs after kWarmUpRuns untimed ones.
Timing timeIt(int runs, const std::function<void()>& work);

// Work to compare with other work: `prepare`, untimed, before each timed run of `work`; it may
// be empty.
struct Contender {
    std::function<void()> prepare;
    std::function<void()> work;
};

// Times each contender over `rounds` rounds after `warmUpRounds` untimed ones. Each round runs
// every contender once, in an order shuffled afresh each round (the same every run), so that
// a slow moment of the machine falls on none of them alone. `beforeRound`, when given, is told
// each round's number from 0, the warm-up rounds first.
// With `gpu`, each timed run is also bracketed by a GL_TIME_ELAPSED query, read after the
// closing glFinish, and `gpu` gets the GL's own times the same way; it is left empty where the
// GL has no timer queries (hasTimerQueries). With `loads`, it gets each timed round's wall and CPU
// time and CPU pressure, in round order.
std::vector<Timing> timeInterleaved(int rounds, int warmUpRounds,
                                    const std::vector<Contender>& contenders,
                                    const std::function<void(int round)>& beforeRound = nullptr,
                                    std::vector<Timing>* gpu = nullptr,
                                    std::vector<RoundLoad>* loads = nullptr);

// Whether this GL has GL_TIME_ELAPSED queries (OpenGL 3.3, or ARB_timer_query).
bool hasTimerQueries();

#endif
