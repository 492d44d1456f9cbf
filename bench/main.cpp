// jitterscene-bench: what eight jittered passes through the accumulation buffer cost, and how
// close they come to a supersampled ground truth, beside one plain pass and multisampling.
#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/options.h"
#include "bench/picture.h"
#include "bench/quality.h"
#include "scene/scene.h"

namespace {

constexpr int kSupersampling = 16;
constexpr int kWarmUpFrames = 3;

// Milliseconds over the timed frames.
struct Timing {
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
};

struct MultisampleResult {
    int samples = 0;  // 0: the implementation offers no multisampling
    PictureError error;
    Timing pass;
};

struct SizeResult {
    WindowSize size;
    Timing frame, plainPass, accumulate, accumReturn;
    PictureError plainError, frameError;
    MultisampleResult multisample;
};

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
    std::fprintf(stderr, "jitterscene-bench: %s\n%s", message.c_str(), usage());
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

std::string sizeName(WindowSize size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Times `work` over `frames` runs after a warm-up, each run bounded by glFinish.
template <typename Work>
Timing timeIt(int frames, Work work)
{
    std::vector<double> ms;
    for (int i = 0; i < kWarmUpFrames + frames; ++i) {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        work();
        glFinish();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        if (i >= kWarmUpFrames) {
            ms.push_back(took.count());
        }
    }
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0;
    return {median, ms.front(), ms.back()};
}

double aspectOf(WindowSize size)
{
    return static_cast<double>(size.width) / size.height;
}

void plainPass(WindowSize size)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawSceneRegion(aspectOf(size), {0.0, 1.0, 0.0, 1.0});
}

void savePicture(const Options& options, WindowSize size, const char* what, const Picture& p)
{
    if (options.imagesDir.empty()) {
        return;
    }
    const std::string path = options.imagesDir + "/" + sizeName(size) + "-" + what + ".png";
    if (!writePng(path, p)) {
        std::fprintf(stderr, "jitterscene-bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

SizeResult measure(const Options& options, int samples, Averaging averaging, WindowSize size)
{
    SizeResult result;
    result.size = size;
    const std::string name = sizeName(size);
    resizeWindow(size);

    progress(name + ": timing");
    result.frame = timeIt(options.frames, renderFrame);
    result.plainPass = timeIt(options.frames, [&] { plainPass(size); });
    glClear(GL_ACCUM_BUFFER_BIT);
    result.accumulate = timeIt(options.frames, [] { glAccum(GL_ACCUM, 0.125f); });
    result.accumReturn = timeIt(options.frames, [] { glAccum(GL_RETURN, 1.0f); });

    progress(name + ": ground truth, " + std::to_string(kSupersampling) + "x" +
             std::to_string(kSupersampling) + " samples per pixel");
    GLint maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    const double aspect = aspectOf(size);
    const Picture truth = supersampled(
        size.width, size.height, kSupersampling, std::min(maxRenderbuffer, 4096), averaging,
        [aspect](const Region& region) { drawSceneRegion(aspect, region); });

    plainPass(size);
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
        result.multisample.samples = samples;
        result.multisample.pass = timeIt(options.frames, [&] {
            plainPass(size);
            multisample.resolve();
        });
        plainPass(size);
        const Picture multisampled = multisample.read();
        result.multisample.error = compare(multisampled, truth);
        savePicture(options, size, "multisample", multisampled);
    }
    return result;
}

void printTable(const std::vector<SizeResult>& results, const Options& options)
{
    auto cell = [](const Timing& t) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", t.median, t.min, t.max);
        return std::string(text);
    };
    std::printf("\nCost in ms: median (min-max) over %d frames\n", options.frames);
    std::printf("%-11s %-22s %-22s %-20s %-20s %s\n", "size", "renderFrame", "plain pass",
                "glAccum(GL_ACCUM)", "glAccum(GL_RETURN)", "frame / 8 plain");
    for (const SizeResult& r : results) {
        const std::string size = sizeName(r.size);
        std::printf("%-11s %-22s %-22s %-20s %-20s %.2f\n", size.c_str(), cell(r.frame).c_str(),
                    cell(r.plainPass).c_str(), cell(r.accumulate).c_str(),
                    cell(r.accumReturn).c_str(), r.frame.median / (8.0 * r.plainPass.median));
    }
    std::printf("\nError against the ground truth, 0-255 per channel: RMSE / worst pixel\n");
    std::printf("%-11s %-14s %-14s %-10s %-16s %s\n", "size", "plain pass", "eight-pass", "ratio",
                "multisample", "multisample ms");
    for (const SizeResult& r : results) {
        const std::string size = sizeName(r.size);
        char plain[32], frame[32], multi[48] = "unavailable", multiMs[64] = "-";
        std::snprintf(plain, sizeof plain, "%.2f / %d", r.plainError.rmse, r.plainError.worst);
        std::snprintf(frame, sizeof frame, "%.2f / %d", r.frameError.rmse, r.frameError.worst);
        if (r.multisample.samples > 0) {
            std::snprintf(multi, sizeof multi, "%dx: %.2f / %d", r.multisample.samples,
                          r.multisample.error.rmse, r.multisample.error.worst);
            std::snprintf(multiMs, sizeof multiMs, "%s", cell(r.multisample.pass).c_str());
        }
        std::printf("%-11s %-14s %-14s %-10.2f %-16s %s\n", size.c_str(), plain, frame,
                    r.frameError.rmse / r.plainError.rmse, multi, multiMs);
    }
}

// Renderer strings are the implementation's own; escape what JSON cannot hold as it is.
std::string jsonString(const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') {
            out += '\\';
        }
        if (static_cast<unsigned char>(*c) >= 0x20) {
            out += *c;
        }
    }
    return out + "\"";
}

void printJson(const std::vector<SizeResult>& results, const Options& options, Averaging averaging)
{
    auto timing = [](const Timing& t) {
        char text[128];
        std::snprintf(text, sizeof text, "{\"median\": %.4f, \"min\": %.4f, \"max\": %.4f}",
                      t.median, t.min, t.max);
        return std::string(text);
    };
    auto error = [](const PictureError& e) {
        char text[64];
        std::snprintf(text, sizeof text, "{\"rmse\": %.4f, \"worst\": %d}", e.rmse, e.worst);
        return std::string(text);
    };
    std::printf("{\n  \"renderer\": %s,\n  \"version\": %s,\n",
                jsonString(reinterpret_cast<const char*>(glGetString(GL_RENDERER))).c_str(),
                jsonString(reinterpret_cast<const char*>(glGetString(GL_VERSION))).c_str());
    std::printf(
        "  \"accumulation_averages\": \"%s\",\n  \"supersampling\": %d,\n  \"frames\": %d,\n",
        averaging == Averaging::LinearLight ? "linear light" : "stored values", kSupersampling,
        options.frames);
    std::printf("  \"sizes\": [");
    for (size_t i = 0; i < results.size(); ++i) {
        const SizeResult& r = results[i];
        std::printf("%s\n    {\"width\": %d, \"height\": %d,\n", i ? "," : "", r.size.width,
                    r.size.height);
        std::printf(
            "     \"cost_ms\": {\"render_frame\": %s, \"plain_pass\": %s, \"accum\": %s, "
            "\"return\": %s},\n",
            timing(r.frame).c_str(), timing(r.plainPass).c_str(), timing(r.accumulate).c_str(),
            timing(r.accumReturn).c_str());
        std::printf("     \"frame_over_eight_plain_passes\": %.4f,\n",
                    r.frame.median / (8.0 * r.plainPass.median));
        std::printf("     \"error\": {\"plain_pass\": %s, \"eight_pass\": %s, ",
                    error(r.plainError).c_str(), error(r.frameError).c_str());
        if (r.multisample.samples > 0) {
            std::printf(
                "\"multisample\": {\"samples\": %d, \"rmse\": %.4f, \"worst\": %d, "
                "\"pass_ms\": %s}}}",
                r.multisample.samples, r.multisample.error.rmse, r.multisample.error.worst,
                timing(r.multisample.pass).c_str());
        } else {
            std::printf("\"multisample\": null}}");
        }
    }
    std::printf("\n  ]\n}\n");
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
        std::printf("%s", usage());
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
            usageError("--size " + sizeName(size) + ": larger than this GL allows (" +
                       sizeName({maxViewport[0], maxViewport[1]}) + ")");
        }
    }
    progress(std::string("renderer: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) +
             ", OpenGL " + reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    const Averaging averaging = accumulationAveraging();

    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);

    std::vector<SizeResult> results;
    for (const WindowSize& size : options.sizes) {
        results.push_back(measure(options, samples >= 2 ? samples : 0, averaging, size));
    }
    if (options.json) {
        printJson(results, options, averaging);
    } else {
        std::printf("jitterscene-bench on %s, OpenGL %s\n", glGetString(GL_RENDERER),
                    glGetString(GL_VERSION));
        std::printf(
            "The accumulation buffer averages %s; the ground truth, %dx%d samples per "
            "pixel, is box-filtered the same way.\n",
            averaging == Averaging::LinearLight ? "in linear light" : "the stored values",
            kSupersampling, kSupersampling);
        printTable(results, options);
    }
    return 0;
}
