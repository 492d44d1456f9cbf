// The precision experiment: how far averaging N passes of the same picture moves its codes, in
// the accumulation buffer and in the renderer's framebuffer mean in linear light.
#ifndef JITTERSCENE_BENCH_PRECISION_H
#define JITTERSCENE_BENCH_PRECISION_H

#include <string>
#include <vector>

#include "bench/sweep/sweep.h"

// How far averaging N passes of the same picture moves its codes: each code 0-255 through N
// passes of weight 1/N, how many come back lower and by how much at most, and higher.
struct CodeShift {
    int passes = 0;
    int fell = 0, mostFell = 0;
    int rose = 0, mostRose = 0;
};

struct PrecisionResult {
    std::string averaging;    // "accumulation", "framebuffer"
    std::string unavailable;  // why not measured here
    std::vector<CodeShift> shifts;
};

// Codes 0-255 averaged over each number of passes in the accumulation buffer and in a linear-light
// framebuffer mean, in a 16 x 16 corner of the window (which must be at least that large).
std::vector<PrecisionResult> measurePrecision(const SweepGl& gl, const std::vector<int>& passes);

#endif
