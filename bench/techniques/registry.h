// The sweep's techniques, as the rest of the benchmark sees them: every point of a size, and the
// plot's lines the points belong to.
#ifndef JITTERSCENE_BENCH_TECHNIQUES_REGISTRY_H
#define JITTERSCENE_BENCH_TECHNIQUES_REGISTRY_H

#include <optional>
#include <string>
#include <vector>

#include "bench/sweep/sweep.h"

// Every point at one size, technique by technique in the order of the table in registry.cpp,
// drawn by the caller's window of that size: the program's scene's, then each of `scenes` (the
// benchmark's, by name; the solids are the program's) with its still points that set the
// techniques apart (past kScenesLargestPixels fewer of them), their names ending "@" and the
// scene's.
std::vector<SweepEntry> planSweep(const SweepGl& gl, WindowSize size,
                                  const std::vector<int>& passes,
                                  const std::vector<std::string>& scenes = {});

// One line of the sweep's plot: how gnuplot draws it and what the legends call it.
struct PlotSeries {
    std::string id;  // what DeclaredPoint::series names
    std::string title;
    std::string style;                        // a gnuplot style
    std::string colour;                       // "#rrggbb", or a gnuplot colour name
    std::optional<double> labelOffset;        // where its samples per pixel are labelled
    std::optional<std::string> shimmerTitle;  // its title in the shimmer plot; none: not there
};

// The plot's lines, in the order they are drawn (and listed in the legend).
const std::vector<PlotSeries>& plotSeries();

#endif
