// The program's offsets, the Hammersley set, and the views.
#include "bench/patterns.h"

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
