// What every measurement of the benchmark shares: its progress on stderr, the GL checked after
// each step, the window resized, and the run's start, which finds what this GL and host are.
#ifndef JITTERSCENE_BENCH_RUN_H
#define JITTERSCENE_BENCH_RUN_H

#include <chrono>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/error.h"
#include "bench/harness/watchdog.h"
#include "bench/metrics/quality.h"
#include "bench/options.h"

// What the run is measured on, which every report starts with.
struct RunInfo {
    std::string renderer;
    std::string version;
    std::string threads;   // LP_NUM_THREADS as set, empty when unset
    int cpus = 0;          // the CPUs this process may run on
    int onlineCpus = 0;    // the machine's online CPUs, whichever this process may use
    std::string cpuModel;  // /proc/cpuinfo's "model name"; empty where it has none
    // /proc/loadavg's 1-, 5- and 15-minute load before the first measurement and after the
    // last; empty where it cannot be read.
    std::vector<double> loadBefore, loadAfter;
    bool timerQueries = false;  // whether gpu_time_ms could be measured
    bool accumulation = false;  // whether the window has the buffer
    AveragingSpace accumulationSpace = AveragingSpace::StoredValues;  // how the buffer averages
    // The program's frame is measured where JITTERSCENE_AVERAGING=auto would average it: in
    // the accumulation buffer where the window has one, else in a framebuffer object.
    FrameAveraging frameAveraging = FrameAveraging::Accumulation;
    std::string noFramebufferAveraging;  // why the framebuffer path cannot run too; empty: it can
    int supersampling = 0;  // of the ground truth, each way, which averages in linear light
    int frames = 0;
};

// "accumulation" or "framebuffer".
const char* averagingName(FrameAveraging averaging);

// Says on stderr what the benchmark is doing, and remembers it as the current step, which the
// watchdog ends the run over should it not come back within `deadline`.
void progress(const std::string& what, std::chrono::seconds deadline = kStepDeadline);

// What the benchmark is doing, for the line that says where it ran out of memory.
const std::string& currentStep();

// Throws BenchError on GL_OUT_OF_MEMORY or any other GL error: either would leave the figures of a
// picture GL never drew.
void checkGl();

// Resizes the window; throws BenchError when it never takes the size.
void resizeTo(WindowSize size);

// What the run is measured on, once the window is open: the GL, the host, and the program's
// frame on each path it has. Throws BenchError where the window cannot be measured. Leaves the
// frame on the path JITTERSCENE_AVERAGING=auto would take.
RunInfo startRun(const Options& options);

// Notes what the host's load was once the last measurement is done.
void finishRun(RunInfo& run);

#endif
