// The run's start and what every measurement shares: progress, the GL's errors, the window's size.
#include "bench/harness/run.h"

#include <GL/gl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "antialias/antialias.h"
#include "bench/error.h"
#include "bench/harness/window.h"
#include "bench/metrics/quality.h"
#include "bench/metrics/timing.h"
#include "bench/sweep/sweep.h"
#include "bench/techniques/techniques.h"

namespace {

std::string step = "starting";

// The CPUs this process may run on, which llvmpipe's default thread count follows.
int cpuCount()
{
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
}

// The machine's online CPUs, which a pinned run's allowed ones are a part of.
int onlineCpuCount()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 0;
}

// The load average over 1, 5 and 15 minutes, or nothing where /proc/loadavg cannot be read.
std::vector<double> loadAverage()
{
    std::vector<double> load(3);
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    const bool read =
        file != nullptr && std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) == 3;
    if (file != nullptr) {
        std::fclose(file);
    }
    return read ? load : std::vector<double>();
}

// /proc/cpuinfo's first "model name", or empty.
std::string cpuModel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
            return line.substr(std::min(line.find(':') + 2, line.size()));
        }
    }
    return "";
}

}  // namespace

const std::string& currentStep()
{
    return step;
}

void progress(const std::string& what, std::chrono::seconds deadline)
{
    step = what;
    watchStep(what, deadline);
    std::fprintf(stderr, "jitterscene-bench: %s\n", what.c_str());
}

// GL_OUT_OF_MEMORY, or any other error, would leave the figures of a picture GL never drew.
void checkGl()
{
    const GLenum error = glGetError();
    if (error == GL_OUT_OF_MEMORY) {
        throw BenchError("the GL ran out of memory (GL_OUT_OF_MEMORY) at " + step);
    }
    if (error != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", error);
        throw BenchError(std::string("GL error ") + code + " at " + step);
    }
}

const char* averagingName(FrameAveraging averaging)
{
    return averaging == FrameAveraging::Accumulation ? "accumulation" : "framebuffer";
}

void resizeTo(WindowSize size)
{
    if (!resizeWindow(size)) {
        throw BenchError("the window did not take the size " + sizeName(size) + " within 10 s");
    }
    checkGl();
}

RunInfo startRun(const Options& options)
{
    RunInfo run;
    run.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    run.version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    run.supersampling = kSupersampling;
    run.frames = options.frames;
    if (const char* threads = std::getenv("LP_NUM_THREADS")) {
        run.threads = threads;
    }
    run.cpus = cpuCount();
    run.onlineCpus = onlineCpuCount();
    run.cpuModel = cpuModel();
    run.timerQueries = hasTimerQueries();
    run.loadBefore = loadAverage();
    progress("renderer: " + run.renderer + ", OpenGL " + run.version, kStartDeadline);
    // Before the probes below draw in the window.
    checkColours();

    // The program's frame where JITTERSCENE_AVERAGING=auto would average it, and on the
    // framebuffer path too where this GL can. The accumulation buffer is probed only where
    // there is one.
    run.accumulation = hasAccumulationBuffer();
    std::vector<ExpectedFrame> frames;
    if (run.accumulation) {
        run.frameAveraging = FrameAveraging::Accumulation;
        run.accumulationSpace = accumulationAveraging();
        frames.push_back({FrameAveraging::Accumulation, run.accumulationSpace});
    } else {
        run.frameAveraging = FrameAveraging::Framebuffer;
    }
    if (const std::string missing = useFrameAveraging(FrameAveraging::Framebuffer);
        !missing.empty()) {
        if (!run.accumulation) {
            throw BenchError(missing);
        }
        run.noFramebufferAveraging = missing;
    } else {
        frames.push_back({FrameAveraging::Framebuffer, AveragingSpace::LinearLight});
    }
    progress(
        std::string("the program's frame: the ") + averagingName(run.frameAveraging) + " path" +
            (run.noFramebufferAveraging.empty() ? "" : "; the framebuffer path is not available"),
        kStartDeadline);
    checkGl();
    checkMeasurable(frames);
    useFrameAveraging(run.frameAveraging);
    checkGl();
    return run;
}

void finishRun(RunInfo& run)
{
    run.loadAfter = loadAverage();
}
