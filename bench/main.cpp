// jitterscene-bench: what jittered passes through the accumulation buffer cost, and how close
// they come to a supersampled ground truth, beside multisampling and averaging by blending.
#include <GL/freeglut.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/measure/precision.h"
#include "bench/measure/quality.h"
#include "bench/measure/sweep.h"
#include "bench/measure/timing.h"
#include "bench/measure/window.h"
#include "bench/options.h"
#include "bench/patterns/pattern_search.h"
#include "bench/report/output.h"
#include "bench/report/report.h"
#include "bench/techniques/registry.h"
#include "bench/techniques/techniques.h"
#include "picture/picture.h"
#include "scene/scene.h"

namespace {

// What the benchmark is doing, for the line that says where it ran out of memory.
std::string currentStep = "starting";

// A measurement that cannot be made or trusted: one line, and status 1.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void progress(const std::string& what)
{
    currentStep = what;
    std::fprintf(stderr, "jitterscene-bench: %s\n", what.c_str());
}

// GL_OUT_OF_MEMORY, or any other error, would leave the figures of a picture GL never drew.
void checkGl()
{
    const GLenum error = glGetError();
    if (error == GL_OUT_OF_MEMORY) {
        throw Refusal("the GL ran out of memory (GL_OUT_OF_MEMORY) at " + currentStep);
    }
    if (error != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", error);
        throw Refusal(std::string("GL error ") + code + " at " + currentStep);
    }
}

void resizeTo(WindowSize size)
{
    if (!resizeWindow(size)) {
        throw Refusal("the window did not take the size " + sizeName(size) + " within 10 s");
    }
    checkGl();
}

[[noreturn]] void usageError(const std::string& message)
{
    closeWindow();
    removeOutput();
    std::fprintf(stderr, "jitterscene-bench: %s\n%s", message.c_str(), usage().c_str());
    std::exit(2);
}

double aspectOf(WindowSize size)
{
    return static_cast<double>(size.width) / size.height;
}

void savePicture(const Options& options, WindowSize size, const std::string& what,
                 const Picture& picture)
{
    if (options.imagesDir.empty()) {
        return;
    }
    const std::string path = options.imagesDir + "/" + sizeName(size) + "-" + what + ".png";
    std::string failure;
    if (!writePng(path, picture, &failure)) {
        throw OutputError(failure);
    }
}

// The CPUs this process may run on, which llvmpipe's default thread count follows.
int cpuCount()
{
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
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

// The one ground truth, in linear light.
Picture groundTruth(WindowSize size)
{
    progress(sizeName(size) + ": ground truth, " + std::to_string(kSupersampling) + "x" +
             std::to_string(kSupersampling) + " samples per pixel, averaged in linear light");
    const double aspect = aspectOf(size);
    Picture truth = supersampled(
        size.width, size.height, kSupersampling, truthTileSize(), AveragingSpace::LinearLight,
        [aspect](const Region& region) { drawSceneRegion(aspect, region); });
    checkGl();
    return truth;
}

// The program's frame, piece by piece and on each averaging path there is, and its error
// beside one plain pass and multisampling.
CostResult measureCost(const Options& options, const RunInfo& run, int samples, WindowSize size)
{
    CostResult result;
    result.size = size;
    const std::string name = sizeName(size);
    const double aspect = aspectOf(size);
    resizeTo(size);
    // First, so that a size too large for the memory ends the run before its timing.
    const Picture truth = groundTruth(size);

    progress(name + ": timing");
    // Each timed frame follows an untimed one on its path, which sizes that path's buffers.
    std::vector<FrameAveraging> paths;
    if (run.accumulation) {
        paths.push_back(FrameAveraging::Accumulation);
    }
    if (run.noFramebufferPath.empty()) {
        paths.push_back(FrameAveraging::Framebuffer);
    }
    // As the sweep times them: the same preparation before each frame, the same warm-up, and
    // the floor in the same rounds.
    std::vector<Contender> frames;
    for (const FrameAveraging path : paths) {
        frames.push_back({[path] { prepareProgramFrame(path); }, renderFrame});
    }
    frames.push_back({nullptr, [aspect] { drawFloor(aspect); }});
    const std::vector<Timing> frameTimes = timeInterleaved(options.frames, kWarmUpRounds, frames);
    result.floor = frameTimes.back();
    for (size_t i = 0; i < paths.size(); ++i) {
        std::vector<double> ratios;
        for (size_t r = 0; r < result.floor.inOrder.size(); ++r) {
            ratios.push_back(frameTimes[i].inOrder[r] / result.floor.inOrder[r]);
        }
        const bool accumulation = paths[i] == FrameAveraging::Accumulation;
        (accumulation ? result.accumulationFrame : result.framebufferFrame) = frameTimes[i];
        (accumulation ? result.accumulationOverFloor : result.framebufferOverFloor) =
            summarize(ratios);
    }
    useFrameAveraging(run.framePath);
    checkGl();
    result.plainPass = timeIt(options.frames, [&] { drawJitteredPass(aspect, 0.0, 0.0); });
    if (run.accumulation) {
        glClear(GL_ACCUM_BUFFER_BIT);
        result.accumulate = timeIt(options.frames, [] { glAccum(GL_ACCUM, 0.125f); });
        result.accumReturn = timeIt(options.frames, [] { glAccum(GL_RETURN, 1.0f); });
    }
    checkGl();

    drawJitteredPass(aspect, 0.0, 0.0);
    const Picture plain = readPicture(size.width, size.height);
    renderFrame();
    const Picture frame = readPicture(size.width, size.height);
    checkGl();
    result.plainError = compare(plain, truth);
    result.frameError = compare(frame, truth);
    savePicture(options, size, "ground-truth", truth);
    savePicture(options, size, "plain", plain);
    savePicture(options, size, "eight-pass", frame);

    if (samples > 0) {
        progress(name + ": " + std::to_string(samples) + "x multisampling");
        MultisampleFramebuffer multisample(size.width, size.height, samples,
                                           AveragingSpace::StoredValues);
        checkGl();
        result.multisamples = samples;
        result.multisamplePass =
            timeIt(options.frames, [&] { multisample.drawResolved(aspect, {}); });
        // The last timed pass is still in the colour buffer.
        const Picture multisampled = readPicture(size.width, size.height);
        checkGl();
        result.multisampleError = compare(multisampled, truth);
        savePicture(options, size, "multisample", multisampled);
    }
    progress(costLine(result));
    return result;
}

// The measurements, once the command line is known to be good: their report on stdout.
void measure(int& argc, char** argv, const Options& options)
{
    if (!options.imagesDir.empty()) {
        prepareFolder(options.imagesDir);
    }
    glutInit(&argc, argv);
    openWindow();
    checkGl();
    if (const std::optional<std::string> beyond = sizeBeyondLimits(options.sizes)) {
        throw UsageError("--size: " + *beyond);
    }
    RunInfo run;
    run.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    run.version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    run.supersampling = kSupersampling;
    run.frames = options.frames;
    if (const char* threads = std::getenv("LP_NUM_THREADS")) {
        run.threads = threads;
    }
    run.cpus = cpuCount();
    run.cpuModel = cpuModel();
    run.timerQueries = hasTimerQueries();
    run.loadBefore = loadAverage();
    progress("renderer: " + run.renderer + ", OpenGL " + run.version);

    // The program's frame where JITTERSCENE_AVERAGING=auto would average it, and on the
    // framebuffer path too where this GL can. The accumulation buffer is probed only where
    // there is one.
    run.accumulation = hasAccumulationBuffer();
    std::vector<FramePath> paths;
    if (run.accumulation) {
        run.framePath = FrameAveraging::Accumulation;
        run.averaging = accumulationAveraging();
        paths.push_back({FrameAveraging::Accumulation, run.averaging});
    } else {
        run.framePath = FrameAveraging::Framebuffer;
    }
    if (const char* missing = useFrameAveraging(FrameAveraging::Framebuffer)) {
        if (!run.accumulation) {
            throw Refusal(missing);
        }
        run.noFramebufferPath = missing;
    } else {
        paths.push_back({FrameAveraging::Framebuffer, AveragingSpace::LinearLight});
    }
    progress(std::string("the program's frame: the ") + pathName(run.framePath) + " path" +
             (run.noFramebufferPath.empty() ? "" : "; the framebuffer path is not available"));
    checkGl();
    if (const std::optional<std::string> refusal = whyUnmeasurable(paths)) {
        throw Refusal(*refusal);
    }
    useFrameAveraging(run.framePath);
    checkGl();

    if (options.sweep) {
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
                planSweep(sweep.gl, size, options.passes), size, options.frames,
                [&name](const std::string& what) { progress(name + ": " + what); },
                [&](const std::string& what, const Picture& picture) {
                    savePicture(options, size, what, picture);
                }));
            checkGl();
        }
        run.loadAfter = loadAverage();
        if (options.json) {
            writeStandardOutput(sweepJson(run, sweep).dump(2) + "\n");
        } else {
            printSweepTable(run, sweep);
        }
        return;
    }

    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    std::vector<CostResult> results;
    for (const WindowSize& size : options.sizes) {
        results.push_back(measureCost(options, run, samples >= 2 ? samples : 0, size));
    }
    run.loadAfter = loadAverage();
    if (options.json) {
        writeStandardOutput(costJson(run, results).dump(2) + "\n");
    } else {
        printCostTable(run, results);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything can open a descriptor in place of a closed one.
    try {
        startOutput("jitterscene-bench");
    } catch (const OutputError& error) {
        std::fprintf(stderr, "jitterscene-bench: %s\n", error.what());
        return 1;
    }
    // All of the command line first: help and mistakes need no display.
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const UsageError& error) {
        usageError(error.what());
    }
    try {
        if (options.help) {
            writeStandardOutput(usage());
            return 0;
        }
        measure(argc, argv, options);
        closeWindow();
        finishStandardOutput();
    } catch (const UsageError& error) {
        usageError(error.what());
    } catch (const std::bad_alloc&) {
        closeWindow();
        removeOutput();
        std::fprintf(stderr, "jitterscene-bench: out of memory at %s\n", currentStep.c_str());
        return 1;
    } catch (const std::exception& error) {
        // A refusal, a file that could not be written, or anything else that ends the run.
        closeWindow();
        removeOutput();
        std::fprintf(stderr, "jitterscene-bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
