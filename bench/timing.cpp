// A software renderer's first frames build code and caches, so they are not counted.
#include "bench/timing.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kWarmUpRuns = 3;

}  // namespace

Timing timeIt(int runs, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < kWarmUpRuns + runs; ++i) {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        work();
        glFinish();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        if (i >= kWarmUpRuns) {
            ms.push_back(took.count());
        }
    }
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0;
    return {median, ms.front(), ms.back()};
}
