// The cost report's measurement: the program's frame piece by piece, on each averaging path
// there is, and its error beside one plain pass and multisampling.
#ifndef JITTERSCENE_BENCH_MEASURE_COST_H
#define JITTERSCENE_BENCH_MEASURE_COST_H

#include <functional>
#include <string>

#include "bench/options.h"
#include "bench/report/report.h"
#include "picture/picture.h"

// Called with each picture the measurement makes, to be saved when asked.
using PictureSaver = std::function<void(const std::string& what, const Picture& picture)>;

// One size's figures, `samples` the multisamples to draw (0: none). Throws Refusal.
CostResult measureCost(const Options& options, const RunInfo& run, int samples, WindowSize size,
                       const PictureSaver& savePicture);

#endif
