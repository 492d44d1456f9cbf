// Where the passes of a frame sample the pixel, and the views of the scene the sweep averages
// its errors over.
#ifndef JITTERSCENE_BENCH_PATTERNS_H
#define JITTERSCENE_BENCH_PATTERNS_H

#include <vector>

// One sub-pixel offset of the projection, in window pixels. A jitter moves the image, so a
// pass jittered by (x, y) samples the scene at the pixel's centre minus (x, y).
struct Jitter {
    double x = 0.0;
    double y = 0.0;
};

using JitterPattern = std::vector<Jitter>;

// Where a pass jittered by `jitter` samples its pixel, from the pixel's centre.
inline Jitter samplePosition(Jitter jitter)
{
    return {-jitter.x, -jitter.y};
}

// The program's table, jitterPattern8, in pass order, its single-precision values widened as
// renderFrame passes them on.
const JitterPattern& programPattern();

// Whether the Hammersley set exists for `passes`: a power of two from 1 up.
bool isPowerOfTwo(int passes);

// The centred Hammersley set of N = `passes` points, N a power of two (anything else throws
// std::invalid_argument: the set is stratified only then). Pass i samples the pixel at
//     ((i + 1/2) / N,  r(i) + 1/(2N))
// from its lower-left corner, r(i) being i's binary digits mirrored about the point (0.1 for 1,
// 0.01 for 2, 0.11 for 3, all binary), so its jitter is (1/2, 1/2) minus that. Every grid of N
// equal cells across the pixel (N x 1, 1 x N and each power-of-two shape between) holds one
// sample in each cell; diagonal lines do not share that. One pass samples the centre: no jitter.
JitterPattern hammersleyPattern(int passes);

// The sample positions that Direct3D's standard multisample patterns fix (Vulkan's standard
// sample locations are the same), for 2, 4, 8 or 16 samples (anything else throws
// std::invalid_argument), each as the jitter of a pass sampling there. The published table is
// in sixteenths of a pixel from its centre, y downwards; here y is upwards, as in GL's window.
JitterPattern standardPattern(int samples);

// The whole pattern moved by `by`, as a view moves every pass.
JitterPattern shifted(const JitterPattern& pattern, Jitter by);

// Every jitter of the pattern times `factor`.
JitterPattern scaled(const JitterPattern& pattern, double factor);

// `count` fixed sub-pixel shifts of the whole scene, the same every run: the first is none, the
// rest follow the R2 sequence (k * (0.7549, 0.5698), wrapped into [-1/2, 1/2)): no two
// coincide, they spread over the pixel, and their irrational steps line up with no pattern's grid.
JitterPattern sweepViews(int count);

#endif
