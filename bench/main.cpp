// jitterscene-bench: what jittered passes through the accumulation buffer cost, and how close
// they come to a supersampled ground truth, beside multisampling and averaging by blending.
#include <GL/freeglut.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/options.h"
#include "bench/picture.h"
#include "bench/quality.h"
#include "bench/report.h"
#include "bench/sweep.h"
#include "bench/techniques.h"
#include "bench/timing.h"
#include "scene/scene.h"

namespace {

int reshapedWidth = 0;
int reshapedHeight = 0;

void noteReshape(int width, int height)
{
    reshapedWidth = width;
    reshapedHeight = height;
    glViewport(0, 0, width, height);
}

// Frames are drawn when the benchmark says so, not on GLUT's redisplays.
void ignoreRedisplay() {}

void progress(const std::string& what)
{
    std::fprintf(stderr, "jitterscene-bench: %s\n", what.c_str());
}

[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "jitterscene-bench: %s\n%s", message.c_str(), usage().c_str());
    std::exit(2);
}

// Resizes the current window and waits until GLUT has delivered the new size.
void resizeWindow(WindowSize size)
{
    glutReshapeWindow(size.width, size.height);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((reshapedWidth != size.width || reshapedHeight != size.height) &&
           std::chrono::steady_clock::now() < deadline) {
        glutMainLoopEvent();
    }
    glViewport(0, 0, size.width, size.height);
    // Mesa gives the window its buffers of the new size at the next flush.
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
}

// A window of the program's kind, with its render state.
void createWindow()
{
    // Without an accumulation buffer where GLUT cannot give one: the sweep still runs there.
    glutInitDisplayMode(GLUT_SINGLE | GLUT_RGB | GLUT_ACCUM | GLUT_DEPTH);
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
        glutInitDisplayMode(GLUT_SINGLE | GLUT_RGB | GLUT_DEPTH);
    }
    glutInitWindowSize(250, 250);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("jitterscene-bench");
    initRenderState();
    glutReshapeFunc(noteReshape);
    glutDisplayFunc(ignoreRedisplay);
    resizeWindow({250, 250});
}

// The CPUs this process may run on, which llvmpipe's default thread count follows.
int cpuCount()
{
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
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
    if (!writePng(path, picture)) {
        std::fprintf(stderr, "jitterscene-bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The one ground truth, in linear light.
Picture groundTruth(WindowSize size)
{
    progress(sizeName(size) + ": ground truth, " + std::to_string(kSupersampling) + "x" +
             std::to_string(kSupersampling) + " samples per pixel, averaged in linear light");
    GLint maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    const double aspect = aspectOf(size);
    return supersampled(size.width, size.height, kSupersampling, std::min(maxRenderbuffer, 4096),
                        Averaging::LinearLight,
                        [aspect](const Region& region) { drawSceneRegion(aspect, region); });
}

// The program's frame, piece by piece, and its error beside one plain pass and multisampling.
CostResult measureCost(const Options& options, int samples, WindowSize size)
{
    CostResult result;
    result.size = size;
    const std::string name = sizeName(size);
    const double aspect = aspectOf(size);
    resizeWindow(size);

    progress(name + ": timing");
    result.frame = timeIt(options.frames, renderFrame);
    result.plainPass = timeIt(options.frames, [&] { drawPass(aspect, {}); });
    glClear(GL_ACCUM_BUFFER_BIT);
    result.accumulate = timeIt(options.frames, [] { glAccum(GL_ACCUM, 0.125f); });
    result.accumReturn = timeIt(options.frames, [] { glAccum(GL_RETURN, 1.0f); });

    const Picture truth = groundTruth(size);
    drawPass(aspect, {});
    const Picture plain = readPicture(size.width, size.height);
    renderFrame();
    const Picture frame = readPicture(size.width, size.height);
    result.plainError = compare(plain, truth);
    result.frameError = compare(frame, truth);
    savePicture(options, size, "ground-truth", truth);
    savePicture(options, size, "plain", plain);
    savePicture(options, size, "eight-pass", frame);

    if (samples > 0) {
        progress(name + ": " + std::to_string(samples) + "x multisampling");
        MultisampleFramebuffer multisample(size.width, size.height, samples,
                                           Averaging::StoredValues);
        result.multisamples = samples;
        result.multisamplePass =
            timeIt(options.frames, [&] { multisample.drawResolved(aspect, {}); });
        // The last timed pass is still in the colour buffer.
        const Picture multisampled = readPicture(size.width, size.height);
        result.multisampleError = compare(multisampled, truth);
        savePicture(options, size, "multisample", multisampled);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const UsageError& error) {
        usageError(error.what());
    }
    if (options.help) {
        std::printf("%s", usage().c_str());
        return 0;
    }
    if (!options.imagesDir.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(options.imagesDir, ignored);
    }

    // Each measurement resizes the window, once the sizes are known to fit.
    createWindow();
    GLint maxViewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    for (const WindowSize& size : options.sizes) {
        if (size.width > maxViewport[0] || size.height > maxViewport[1]) {
            usageError("--size: " + sizeName(size) + " is larger than this GL allows (" +
                       sizeName({maxViewport[0], maxViewport[1]}) + ")");
        }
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
    progress("renderer: " + run.renderer + ", OpenGL " + run.version);
    run.accumulation = hasAccumulationBuffer();
    if (run.accumulation) {
        run.averaging = accumulationAveraging();
    }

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
        for (size_t i = 0; i < options.sizes.size(); ++i) {
            const WindowSize size = options.sizes[i];
            resizeWindow(size);
            const std::string name = sizeName(size) + " (size " + std::to_string(i + 1) + " of " +
                                     std::to_string(options.sizes.size()) + ")";
            sweep.sizes.push_back(measureSweep(
                planSweep(sweep.gl, size, options.passes), size, options.frames,
                [&name](const std::string& what) { progress(name + ": " + what); },
                [&](const std::string& what, const Picture& picture) {
                    savePicture(options, size, what, picture);
                }));
        }
        if (options.json) {
            std::printf("%s\n", sweepJson(run, sweep).dump(2).c_str());
        } else {
            printSweepTable(run, sweep);
        }
        return 0;
    }

    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    std::vector<CostResult> results;
    for (const WindowSize& size : options.sizes) {
        results.push_back(measureCost(options, samples >= 2 ? samples : 0, size));
    }
    if (options.json) {
        std::printf("%s\n", costJson(run, results).dump(2).c_str());
    } else {
        printCostTable(run, results);
    }
    return 0;
}
