// The cost report's measurement: the program's frame piece by piece, on each averaging path
// there is, and its error beside one plain pass and multisampling.
#ifndef JITTERSCENE_BENCH_COST_H
#define JITTERSCENE_BENCH_COST_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/harness/run.h"
#include "bench/metrics/quality.h"
#include "bench/metrics/timing.h"
#include "bench/options.h"
#include "picture/picture.h"

// The program's frame at one size, piece by piece, beside one plain pass and multisampling.
struct CostResult {
    WindowSize size;
    // The program's eight passes without averaging, timed in the same rounds as the frames,
    // and each path's within-round ratio to it.
    Timing floor;
    std::optional<Timing> accumulationOverFloor, framebufferOverFloor;
    // renderFrame on each averaging path, and the accumulation buffer's two calls; none where
    // they cannot run.
    std::optional<Timing> accumulationFrame, framebufferFrame, accumulate, accumReturn;
    Timing plainPass;
    PictureError plainError, frameError;  // the frame averaged RunInfo::frameAveraging's way
    int multisamples = 0;                 // 0: the implementation offers no multisampling
    PictureError multisampleError;
    Timing multisamplePass;
    // The frames' timed rounds: each one's wall and CPU time and CPU pressure.
    std::vector<RoundLoad> rounds;
};

// Called with each picture the measurement makes, to be saved when asked.
using PictureSaver = std::function<void(const std::string& what, const Picture& picture)>;

// One size's figures, `samples` the multisamples to draw (0: none). Throws BenchError.
CostResult measureCost(const Options& options, const RunInfo& run, int samples, WindowSize size,
                       const PictureSaver& savePicture);

#endif
