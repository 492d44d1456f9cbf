// Timing GL work: each run bounded by glFinish, after a warm-up.
#ifndef JITTERSCENE_BENCH_TIMING_H
#define JITTERSCENE_BENCH_TIMING_H

#include <functional>

// Milliseconds over the timed runs.
struct Timing {
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
};

// Times `work` over `runs` runs after three untimed ones, each run bounded by glFinish.
Timing timeIt(int runs, const std::function<void()>& work);

#endif
