// The cost report's measurement, each figure against the one ground truth of its size.
#include "bench/experiments/cost.h"

#include <GL/gl.h>

#include <vector>

#include "antialias/antialias.h"
#include "bench/experiments/thread_costs.h"
#include "bench/harness/run.h"
#include "bench/metrics/quality.h"
#include "bench/metrics/timing.h"
#include "bench/sweep/sweep.h"
#include "bench/techniques/techniques.h"
#include "scene/scene.h"

namespace {

// The width is cast before dividing, so the quotient keeps its fraction: 1280 x 720 gives 1.78,
// where integer division would give 1.
double aspectOf(WindowSize size)
{
    return static_cast<double>(size.width) / size.height;
}

// The one ground truth, in linear light.
Picture groundTruth(WindowSize size)
{
    progress(sizeName(size) + ": ground truth, " + std::to_string(kSupersampling) + "x" +
             std::to_string(kSupersampling) + " samples per pixel, averaged in linear light");
    const double aspect = aspectOf(size);
    Picture truth = supersampled(
        size.width, size.height, kSupersampling, truthTileSize(), AveragingSpace::LinearLight,
        [aspect](const Region& region) { drawSceneRegion(programScene(), aspect, region); });
    checkGl();
    return truth;
}

}  // namespace

CostResult measureCost(const Options& options, const RunInfo& run, int samples, WindowSize size,
                       const PictureSaver& savePicture)
{
    CostResult result;
    result.size = size;
    const std::string name = sizeName(size);
    const double aspect = aspectOf(size);
    // Comes before any drawing, because the timed passes and the pictures read back below must all
    // be of this size.
    resizeTo(size);
    // First, so that a size too large for the memory ends the run before its timing.
    const Picture truth = groundTruth(size);

    progress(name + ": timing");
    const FrameCosts frames = measureFrameCosts(run, options.frames, size);
    result.floor = frames.floor;
    result.accumulationFrame = frames.accumulationFrame;
    result.framebufferFrame = frames.framebufferFrame;
    result.accumulationOverFloor = frames.accumulationOverFloor;
    result.framebufferOverFloor = frames.framebufferOverFloor;
    result.rounds = frames.rounds;
    // Timed on its own after the interleaved rounds, so unlike the frames it has no floor from the
    // same round to be divided by.
    result.plainPass =
        timeIt(options.frames, [&] { drawJitteredPass(programScene(), aspect, 0.0, 0.0); });
    if (run.accumulation) {
        // The accumulation buffer is cleared first, so that the timed additions of one eighth
        // start from zero. What they add up to is not read, as these two figures are costs alone.
        glClear(GL_ACCUM_BUFFER_BIT);
        result.accumulate = timeIt(options.frames, [] { glAccum(GL_ACCUM, 0.125f); });
        result.accumReturn = timeIt(options.frames, [] { glAccum(GL_RETURN, 1.0f); });
    }
    checkGl();

    // Drawn again, since the timings above leave other contents in the colour buffer: GL_RETURN,
    // for one, writes the accumulated sums over it.
    drawJitteredPass(programScene(), aspect, 0.0, 0.0);
    const Picture plain = readPicture(size.width, size.height);
    // Averages in the run's own way, because measureFrameCosts selects run.frameAveraging again
    // before it returns.
    renderFrame();
    const Picture frame = readPicture(size.width, size.height);
    checkGl();
    result.plainError = compare(plain, truth);
    result.frameError = compare(frame, truth);
    savePicture("ground-truth", truth);
    savePicture("plain", plain);
    savePicture("eight-pass", frame);

    // With no samples the block is skipped: multisamples stays 0, which tells the report that the
    // other multisampling figures were not measured.
    if (samples > 0) {
        progress(name + ": " + std::to_string(samples) + "x multisampling");
        MultisampleFramebuffer multisample(size.width, size.height, samples,
                                           AveragingSpace::StoredValues);
        checkGl();
        result.multisamples = samples;
        result.multisamplePass =
            timeIt(options.frames, [&] { multisample.drawResolved(programScene(), aspect, {}); });
        // The last timed pass is still in the colour buffer.
        const Picture multisampled = readPicture(size.width, size.height);
        checkGl();
        result.multisampleError = compare(multisampled, truth);
        savePicture("multisample", multisampled);
    }
    return result;
}
