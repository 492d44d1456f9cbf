// Sample patterns judged without the scene: how well N offsets measure the coverage of a pixel
// by straight edges of every angle and offset, an ordered grid to compare with, and patterns
// searched for by that measure.
#ifndef JITTERSCENE_BENCH_PATTERN_SEARCH_H
#define JITTERSCENE_BENCH_PATTERN_SEARCH_H

#include <string>
#include <vector>

#include "bench/patterns/patterns.h"

// How many random edges coverageError measures over, and the seed that places them. The
// search uses other edges, so a pattern is not judged on the edges it was chosen by.
inline constexpr int kCoverageEdges = 65536;
inline constexpr unsigned kCoverageSeed = 2;

// Root-mean-square error of the fraction of a pattern's offsets on one side of a straight edge
// against the fraction of the pixel's area there, over `edges` edges crossing the pixel, their
// directions uniform over the circle and their distances from the centre uniform over those
// that cross it, placed by a fixed random sequence from `seed`. The offsets are in pixels
// from the centre; a pattern and its mirror image score the same, so it does not matter
// whether they are read as sample positions or as shifts of the picture.
double coverageError(const JitterPattern& pattern, int edges = kCoverageEdges,
                     unsigned seed = kCoverageSeed);

// The same over edges within kNearAxisDegrees of horizontal or vertical, where aliasing shows
// most: as many edges, from the same seed, their distances drawn the same way.
inline constexpr double kNearAxisDegrees = 5.0;
double nearAxisCoverageError(const JitterPattern& pattern, int edges = kCoverageEdges,
                             unsigned seed = kCoverageSeed);

// The columns and rows of the most nearly square grid of n cells, columns >= rows: 4 x 2 for
// 8, 3 x 3 for 9, 7 x 1 for 7.
struct GridShape {
    int columns = 1;
    int rows = 1;
};

GridShape gridShape(int n);

// The centres of the cells of gridShape(n).
JitterPattern orderedGridPattern(int n);

// n offsets, one in each cell of gridShape(n), symmetric about the pixel's centre (so their
// mean is the centre: unbiased), each strictly inside its cell. Of the sets a fixed, seeded
// search finds from two starts, the ordered grid and the rotated grid (which also has one
// offset in each of n columns and n rows, and keeps that), moving offsets within their cells,
// the one of least coverage error over edges of its own, not coverageError's. The same every
// time. n = 1 is the centre. The search is done once for each n.
const JitterPattern& searchedPattern(int n);

// The search searchedPattern keeps the result of, run afresh.
JitterPattern searchPattern(int n);

// A set the sweep's report shows, with its coverageError.
struct JudgedPattern {
    std::string set;  // "program", "hammersley", "searched", "standard"; its passes are its size
    JitterPattern pattern;
    double coverageError = 0.0;
    double nearAxisCoverageError = 0.0;
};

// The program's table, and the Hammersley, searched and standard sets of 8 and 16, each judged.
std::vector<JudgedPattern> judgedPatterns();

#endif
