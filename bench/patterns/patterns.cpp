// The program's offsets, the Hammersley set, and the views.
#include "bench/patterns/patterns.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "antialias/antialias.h"

namespace {

// Mirrors the binary digits of `i` about the point: 1 -> 0.1, 2 -> 0.01, 3 -> 0.11 (binary).
double radicalInverse(unsigned int i)
{
    double value = 0.0;
    double digit = 0.5;
    for (; i != 0; i >>= 1, digit /= 2.0) {
        value += (i & 1u) * digit;
    }
    return value;
}

// Into [-1/2, 1/2).
double wrapped(double value)
{
    return value - std::floor(value + 0.5);
}

}  // namespace

const JitterPattern& programPattern()
{
    static const JitterPattern pattern = [] {
        JitterPattern offsets;
        for (const JitterOffset& offset : jitterPattern8) {
            offsets.push_back({offset.x, offset.y});
        }
        return offsets;
    }();
    return pattern;
}

bool isPowerOfTwo(int passes)
{
    return passes >= 1 && (passes & (passes - 1)) == 0;
}

JitterPattern hammersleyPattern(int passes)
{
    if (!isPowerOfTwo(passes)) {
        throw std::invalid_argument(std::to_string(passes) +
                                    " passes: the Hammersley set is stratified only for a power "
                                    "of two");
    }
    const double n = passes;
    JitterPattern pattern;
    for (int i = 0; i < passes; ++i) {
        // Half a cell in from the edge of the pixel, so every sample lies strictly inside it.
        const double x = (i + 0.5) / n;
        const double y = radicalInverse(static_cast<unsigned int>(i)) + 0.5 / n;
        pattern.push_back({0.5 - x, 0.5 - y});
    }
    return pattern;
}

JitterPattern standardPattern(int samples)
{
    // Sixteenths of a pixel from its centre, x rightwards and y downwards, in sample order.
    static const int two[][2] = {{4, 4}, {-4, -4}};
    static const int four[][2] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
    static const int eight[][2] = {{1, -3}, {-1, 3},  {5, 1}, {-3, -5},
                                   {-5, 5}, {-7, -1}, {3, 7}, {7, -7}};
    static const int sixteen[][2] = {{1, 1},  {-1, -3}, {-3, 2}, {4, -1}, {-5, -2}, {2, 5},
                                     {5, 3},  {3, -5},  {-2, 6}, {0, -7}, {-4, -6}, {-6, 4},
                                     {-8, 0}, {7, -4},  {6, 7},  {-7, -8}};
    const int(*table)[2] = samples == 2    ? two
                           : samples == 4  ? four
                           : samples == 8  ? eight
                           : samples == 16 ? sixteen
                                           : nullptr;
    if (table == nullptr) {
        throw std::invalid_argument(std::to_string(samples) +
                                    " samples: the standard patterns are for 2, 4, 8 and 16");
    }
    JitterPattern pattern;
    for (int i = 0; i < samples; ++i) {
        // Sampling at (x, -y), y turned upwards, a pass is jittered by (-x, y).
        pattern.push_back({-table[i][0] / 16.0, table[i][1] / 16.0});
    }
    return pattern;
}

JitterPattern shifted(const JitterPattern& pattern, Jitter by)
{
    JitterPattern moved;
    for (const Jitter& jitter : pattern) {
        moved.push_back({jitter.x + by.x, jitter.y + by.y});
    }
    return moved;
}

JitterPattern scaled(const JitterPattern& pattern, double factor)
{
    JitterPattern smaller;
    for (const Jitter& jitter : pattern) {
        smaller.push_back({jitter.x * factor, jitter.y * factor});
    }
    return smaller;
}

JitterPattern sweepViews(int count)
{
    // The R2 sequence's steps, from the plastic number: low-discrepancy in two dimensions.
    const double stepX = 0.7548776662466927;
    const double stepY = 0.5698402909980532;
    JitterPattern views;
    for (int k = 0; k < count; ++k) {
        views.push_back({wrapped(k * stepX), wrapped(k * stepY)});
    }
    return views;
}
