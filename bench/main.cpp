// jitterscene-bench: what jittered passes through the accumulation buffer cost, and how close
// they come to a supersampled ground truth, beside multisampling and averaging by blending.
#include <GL/freeglut.h>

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
#include "bench/techniques.h"
#include "bench/timing.h"
#include "scene/scene.h"

namespace {

constexpr int kSupersampling = 16;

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
    glutInitDisplayMode(GLUT_SINGLE | GLUT_RGB | GLUT_ACCUM | GLUT_DEPTH);
    glutInitWindowSize(250, 250);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("jitterscene-bench");
    initRenderState();
    glutReshapeFunc(noteReshape);
    glutDisplayFunc(ignoreRedisplay);
    resizeWindow({250, 250});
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

Picture groundTruth(Averaging averaging, WindowSize size)
{
    progress(sizeName(size) + ": ground truth, " + std::to_string(kSupersampling) + "x" +
             std::to_string(kSupersampling) + " samples per pixel, averaged in " +
             (averaging == Averaging::LinearLight ? "linear light" : "stored values"));
    GLint maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    const double aspect = aspectOf(size);
    return supersampled(size.width, size.height, kSupersampling, std::min(maxRenderbuffer, 4096),
                        averaging,
                        [aspect](const Region& region) { drawSceneRegion(aspect, region); });
}

// The program's frame, piece by piece, and its error beside one plain pass and multisampling.
CostResult measureCost(const Options& options, const RunInfo& run, int samples, WindowSize size)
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

    const Picture truth = groundTruth(run.averaging, size);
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
        MultisampleFramebuffer multisample(size.width, size.height, samples);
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

// One point of the sweep, before it is measured: what it is and how it draws its frame.
struct Planned {
    SweepPoint point;
    std::function<void()> draw;
};

std::string passesName(int passes)
{
    return std::to_string(passes) + (passes == 1 ? "-pass" : "-passes");
}

// Every technique at every number of passes asked for: jittered passes with the generated
// pattern and, at eight, the program's own; multisampling at each count the GL grants, alone
// and over jittered passes up to as many samples a pixel as the most passes; and the program's
// eight passes averaged by blending.
std::vector<Planned> planSweep(const Options& options, WindowSize size,
                               std::vector<std::unique_ptr<MultisampleFramebuffer>>& multisample,
                               BlendAverager& blending)
{
    const double aspect = aspectOf(size);
    std::vector<Planned> plan;
    auto add = [&plan](const std::string& name, const char* technique, const char* pattern,
                       int passes, int samples, std::function<void()> draw) {
        SweepPoint point;
        point.name = name;
        point.technique = technique;
        point.pattern = pattern;
        point.passes = passes;
        point.samples = samples;
        plan.push_back({point, std::move(draw)});
    };
    auto accumulation = [&](const char* pattern, const JitterPattern& offsets) {
        const int passes = static_cast<int>(offsets.size());
        add(std::string("accumulation-") + pattern + "-" + passesName(passes), "accumulation",
            pattern, passes, 1, [aspect, offsets] { accumulatePasses(aspect, offsets); });
    };
    for (const int passes : options.passes) {
        accumulation("hammersley", hammersleyPattern(passes));
        if (passes == 8) {
            accumulation("program", programPattern());
        }
    }
    if (std::find(options.passes.begin(), options.passes.end(), 8) == options.passes.end()) {
        accumulation("program", programPattern());
    }

    const int mostPasses = *std::max_element(options.passes.begin(), options.passes.end());
    for (const int samples : multisampleCounts()) {
        multisample.push_back(
            std::make_unique<MultisampleFramebuffer>(size.width, size.height, samples));
        MultisampleFramebuffer* buffer = multisample.back().get();
        const std::string name = "multisampling-" + std::to_string(samples) + "x";
        add(name, "multisampling", "", 1, samples,
            [aspect, buffer] { buffer->drawResolved(aspect, {}); });
        for (const int passes : options.passes) {
            if (passes >= 2 && passes * samples <= mostPasses) {
                const JitterPattern offsets = hammersleyPattern(passes);
                add(name + "-" + passesName(passes), "multisampling+accumulation", "hammersley",
                    passes, samples,
                    [aspect, buffer, offsets] { buffer->accumulatePasses(aspect, offsets); });
            }
        }
    }

    add("blending-program-8-passes", "blending", "program", 8, 1,
        [aspect, &blending] { blending.render(aspect, programPattern()); });
    return plan;
}

SweepResult measureSweep(const Options& options, const RunInfo& run, WindowSize size, int index,
                         int sizes)
{
    SweepResult result;
    result.size = size;
    resizeWindow(size);
    const Picture truth = groundTruth(run.averaging, size);
    // Multisampling and blending average the stored values: how far they are from a ground
    // truth averaged their way tells their sampling from their averaging.
    const Picture otherTruth = groundTruth(
        run.averaging == Averaging::LinearLight ? Averaging::StoredValues : Averaging::LinearLight,
        size);
    savePicture(options, size, "ground-truth", truth);

    std::vector<std::unique_ptr<MultisampleFramebuffer>> multisample;
    BlendAverager blending(size.width, size.height);
    std::vector<Planned> plan = planSweep(options, size, multisample, blending);
    std::optional<Picture> accumulated, blended;
    for (size_t i = 0; i < plan.size(); ++i) {
        SweepPoint& point = plan[i].point;
        progress(sizeName(size) + " (size " + std::to_string(index + 1) + " of " +
                 std::to_string(sizes) + "), point " + std::to_string(i + 1) + " of " +
                 std::to_string(plan.size()) + ": " + point.name);
        point.time = timeIt(options.frames, plan[i].draw);
        // The last timed frame is still in the colour buffer.
        const Picture picture = readPicture(size.width, size.height);
        point.error = compare(picture, truth);
        point.otherError = compare(picture, otherTruth);
        savePicture(options, size, point.name, picture);
        if (point.pattern == "program") {
            (point.technique == "blending" ? blended : accumulated) = picture;
        }
        result.points.push_back(point);
    }
    result.blendingAgainstAccumulation = compare(*blended, *accumulated);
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
    progress("renderer: " + run.renderer + ", OpenGL " + run.version);
    run.averaging = accumulationAveraging();

    if (options.sweep) {
        std::vector<SweepResult> results;
        for (size_t i = 0; i < options.sizes.size(); ++i) {
            results.push_back(measureSweep(options, run, options.sizes[i], static_cast<int>(i),
                                           static_cast<int>(options.sizes.size())));
        }
        if (options.json) {
            std::printf("%s\n", sweepJson(run, results).dump(2).c_str());
        } else {
            printSweepTable(run, results);
        }
        return 0;
    }

    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    std::vector<CostResult> results;
    for (const WindowSize& size : options.sizes) {
        results.push_back(measureCost(options, run, samples >= 2 ? samples : 0, size));
    }
    if (options.json) {
        std::printf("%s\n", costJson(run, results).dump(2).c_str());
    } else {
        printCostTable(run, results);
    }
    return 0;
}
