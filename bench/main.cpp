// jitterscene-bench: reads the command line and drives the measurements: the cost report (the
// program's frame piece by piece) or the sweep (every technique of bench/techniques/ against one
// ground truth), their report on stdout.
#include <GL/freeglut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/error.h"
#include "bench/experiments/cost.h"
#include "bench/experiments/precision.h"
#include "bench/experiments/thread_costs.h"
#include "bench/harness/run.h"
#include "bench/harness/watchdog.h"
#include "bench/harness/window.h"
#include "bench/options.h"
#include "bench/patterns/pattern_search.h"
#include "bench/report/output.h"
#include "bench/report/report.h"
#include "bench/sweep/sweep.h"
#include "bench/techniques/registry.h"
#include "picture/picture.h"

namespace {

// The one line at the top of a failed run, after what it wrote is removed; the usage follows a
// command line at fault. Returns the status: 2 for the command line, 1 for the run.
int refuse(const std::string& line, BenchError::Fault fault)
{
    closeWindow();
    stopWatchdog();
    removeOutput();
    const bool commandLine = fault == BenchError::Fault::CommandLine;
    std::fprintf(stderr, "jitterscene-bench: %s\n%s", line.c_str(),
                 commandLine ? usage().c_str() : "");
    return commandLine ? 2 : 1;
}

void savePicture(const Options& options, WindowSize size, const std::string& what,
                 const Picture& picture)
{
    if (options.imagesDir.empty()) {
        return;
    }
    const std::string path = options.imagesDir + "/" + sizeName(size) + "-" + what + ".png";
    if (replacesFile(path)) {
        progress("replacing " + path +
                 ", which was there before the run; it is put back should "
                 "the run fail");
    }
    std::string failure;
    if (!writePng(path, picture, &failure)) {
        throw BenchError(failure);
    }
}

// Opens the window the measurements are made in, on the display the command line names, with
// the watchdog over it; renderFrame's failures end the run.
void openMeasuredWindow(int& argc, char** argv, const Options& options)
{
    // The children that measure other thread counts open their windows where this one does.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "-display") {
            setenv("DISPLAY", argv[i + 1], 1);
        }
    }
    startWatchdog("jitterscene-bench");
    watchStep("opening the window", kStartDeadline);
    checkDisplay();
    glutInit(&argc, argv);
    openWindow();
    checkGl();
    // renderFrame is called here directly, never from GLUT, so its failure can end the run.
    setRenderErrorCallback([](const std::string& why) { throw BenchError(why); });
    checkSizeLimits(options.sizes);
}

// The sweep: every technique's points at each size, ranked, beside the precision of each
// averaging, the sample sets and the program's frames at each thread count.
void sweepReport(RunInfo& run, const Options& options)
{
    SweepRun sweep;
    sweep.gl = probeSweepGl();
    sweep.rounds = options.frames;
    progress("codes 0-255 through 1 to " + std::to_string(kMaxPasses) + " passes");
    std::vector<int> allPasses;
    for (int passes = 1; passes <= kMaxPasses; passes *= 2) {
        allPasses.push_back(passes);
    }
    sweep.precision = measurePrecision(sweep.gl, allPasses);
    sweep.patterns = judgedPatterns();
    checkGl();
    for (size_t i = 0; i < options.sizes.size(); ++i) {
        const WindowSize size = options.sizes[i];
        resizeTo(size);
        const std::string name = sizeName(size) + " (size " + std::to_string(i + 1) + " of " +
                                 std::to_string(options.sizes.size()) + ")";
        sweep.sizes.push_back(measureSweep(
            planSweep(sweep.gl, size, options.passes,
                      holdsScenes(size) ? options.scenes : options.largeScenes),
            size, options.frames,
            [&name](const std::string& what) { progress(name + ": " + what); },
            [&](const std::string& what, const Picture& picture) {
                savePicture(options, size, what, picture);
            }));
        checkGl();
    }
    progress("rankings, by Wilcoxon's signed-rank test of the rounds and of the views");
    rankSweeps(sweep.sizes);
    // Cheaply beside the sweep: its sizes, few rounds, no first use (the sweep has its own).
    sweep.threads =
        measureThreadCosts(run, options.sizes, std::min(options.frames, kSweepThreadRounds), 0);
    finishRun(run);
    stopWatchdog();
    if (options.json) {
        writeStandardOutput(sweepJson(run, sweep).dump(2) + "\n");
    } else {
        printSweepTable(run, sweep);
    }
}

// The cost report: the program's frame piece by piece at each size, and at each thread count.
void costReport(RunInfo& run, const Options& options)
{
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    std::vector<CostResult> results;
    for (const WindowSize& size : options.sizes) {
        results.push_back(measureCost(options, run, samples >= 2 ? samples : 0, size,
                                      [&](const std::string& what, const Picture& picture) {
                                          savePicture(options, size, what, picture);
                                      }));
        progress(costLine(results.back()));
    }
    const ThreadCosts threads = measureThreadCosts(run, options.sizes, options.frames,
                                                   std::min(options.frames, kFirstUseRounds));
    finishRun(run);
    stopWatchdog();
    if (options.json) {
        writeStandardOutput(costJson(run, results, threads).dump(2) + "\n");
    } else {
        printCostTable(run, results, threads);
    }
}

// The measurements, once the command line is known to be good: their report on stdout.
void measure(int& argc, char** argv, const Options& options)
{
    if (!options.imagesDir.empty()) {
        prepareFolder(options.imagesDir);
    }
    openMeasuredWindow(argc, argv, options);
    if (!options.part.empty()) {
        const nlohmann::json part = measurePart(options);
        stopWatchdog();
        writeStandardOutput(part.dump() + "\n");
        return;
    }
    RunInfo run = startRun(options);
    if (options.sweep) {
        sweepReport(run, options);
    } else {
        costReport(run, options);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything can open a descriptor in place of a closed one.
    try {
        startOutput("jitterscene-bench");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "jitterscene-bench: %s\n", error.what());
        return 1;
    }
    try {
        // All of the command line first: help and mistakes need no display.
        const Options options = parseOptions(argc, argv);
        if (options.help) {
            writeStandardOutput(usage());
            return 0;
        }
        measure(argc, argv, options);
        closeWindow();
        finishStandardOutput();
        keepOutput();
    } catch (const BenchError& error) {
        return refuse(error.what(), error.fault());
    } catch (const std::bad_alloc&) {
        return refuse("out of memory at " + currentStep(), BenchError::Fault::Run);
    } catch (const std::exception& error) {
        // A file the program's picture library could not write, or anything else that ends
        // the run.
        return refuse(error.what(), BenchError::Fault::Run);
    }
    return 0;
}
