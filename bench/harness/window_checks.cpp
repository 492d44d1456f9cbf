// A figure measured in a window that rounds colours, or that does not read back what was drawn,
// would be a claim about the window, not about anti-aliasing; so such windows are refused.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "bench/error.h"
#include "bench/harness/run.h"
#include "bench/harness/window.h"
#include "bench/techniques/techniques.h"
#include "picture/picture.h"
#include "scene/scene.h"

namespace {

// The mean of `pictures`, averaged as `averaging` says.
Picture meanOf(const std::vector<Picture>& pictures, AveragingSpace averaging)
{
    Picture mean = pictures.front();
    const bool linear = averaging == AveragingSpace::LinearLight;
    for (size_t i = 0; i < mean.rgb.size(); ++i) {
        double sum = 0.0;
        for (const Picture& picture : pictures) {
            sum += linear ? linearFromSrgb(picture.rgb[i] / 255.0) : picture.rgb[i];
        }
        sum /= static_cast<double>(pictures.size());
        mean.rgb[i] = linear ? codeOf(sum, AveragingSpace::LinearLight)
                             : static_cast<unsigned char>(std::lround(sum));
    }
    return mean;
}

// One pass drawn into an offscreen framebuffer of the window's size: what the window should
// read back.
Picture offscreenPass(double aspect, Jitter jitter)
{
    return supersampled(kFirstWindowSize.width, kFirstWindowSize.height, 1, truthTileSize(),
                        AveragingSpace::StoredValues, [aspect, jitter](const Region&) {
                            drawJitteredPass(programScene(), aspect, jitter.x, jitter.y);
                        });
}

// Pixels lit in `drawn` that `seen` shows black.
size_t blackWhereLit(const Picture& seen, const Picture& drawn)
{
    size_t count = 0;
    for (size_t i = 0; i + 2 < drawn.rgb.size(); i += 3) {
        const bool lit = drawn.rgb[i] + drawn.rgb[i + 1] + drawn.rgb[i + 2] > 0;
        const bool black = seen.rgb[i] + seen.rgb[i + 1] + seen.rgb[i + 2] == 0;
        count += lit && black;
    }
    return count;
}

size_t litPixels(const Picture& picture)
{
    size_t count = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
        count += picture.rgb[i] + picture.rgb[i + 1] + picture.rgb[i + 2] > 0;
    }
    return count;
}

// A window's picture within rounding of the same drawn offscreen: every pixel within two
// steps of 255, but for one in a hundred.
bool readsBackAsDrawn(const Picture& seen, const Picture& drawn)
{
    size_t off = 0;
    for (size_t i = 0; i < drawn.rgb.size(); ++i) {
        off += std::abs(seen.rgb[i] - drawn.rgb[i]) > 2;
    }
    return off <= drawn.rgb.size() / 100;
}

std::string rmseText(const Picture& seen, const Picture& drawn)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", compare(seen, drawn).rmse);
    return text;
}

// The window's bits of red, green and blue.
std::array<GLint, 3> colourBits()
{
    std::array<GLint, 3> bits{0, 0, 0};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    return bits;
}

}  // namespace

void checkSizeLimits(const std::vector<WindowSize>& sizes)
{
    // The window's viewport, and the framebuffer objects of the window's size that the
    // framebuffer path and multisampling draw into.
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    const WindowSize most{std::min(viewport[0], renderbuffer), std::min(viewport[1], renderbuffer)};
    for (const WindowSize& size : sizes) {
        if (size.width > most.width || size.height > most.height) {
            throw BenchError("--size: " + sizeName(size) + " is larger than this GL allows (" +
                                 sizeName(most) + ")",
                             BenchError::Fault::CommandLine);
        }
    }
}

bool roundsColours()
{
    return colourBits() != std::array<GLint, 3>{8, 8, 8};
}

void checkColours()
{
    if (roundsColours()) {
        const auto [red, green, blue] = colourBits();
        throw BenchError("the window has " + std::to_string(red) + "-" + std::to_string(green) +
                         "-" + std::to_string(blue) +
                         " colour; the error would count its rounding");
    }
}

void checkMeasurable(const std::vector<ExpectedFrame>& frames)
{
    checkColours();

    const int width = kFirstWindowSize.width;
    const int height = kFirstWindowSize.height;
    const double aspect = static_cast<double>(width) / height;
    const Picture drawn = offscreenPass(aspect, {});
    if (litPixels(drawn) == 0) {
        throw BenchError("a plain pass draws nothing, even offscreen");
    }
    drawJitteredPass(programScene(), aspect, 0.0, 0.0);
    const Picture seen = readPicture(width, height);
    if (blackWhereLit(seen, drawn) == litPixels(drawn)) {
        throw BenchError("this GL reads back its single-buffered window as black");
    }
    if (!readsBackAsDrawn(seen, drawn)) {
        throw BenchError(
            "this GL reads back a plain pass in its window unlike the same pass drawn "
            "offscreen (RMSE " +
            rmseText(seen, drawn) + ")");
    }

    std::vector<Picture> passes;
    for (const Jitter& jitter : programPattern()) {
        passes.push_back(offscreenPass(aspect, jitter));
    }
    for (const ExpectedFrame& frame : frames) {
        const char* name = averagingName(frame.averaging);
        useFrameAveraging(frame.averaging);
        renderFrame();
        const Picture frameSeen = readPicture(width, height);
        const Picture expected = meanOf(passes, frame.space);
        if (blackWhereLit(frameSeen, expected) == litPixels(expected)) {
            throw BenchError(std::string("this GL reads back the program's frame on the ") + name +
                             " path as black");
        }
        if (!readsBackAsDrawn(frameSeen, expected)) {
            throw BenchError(std::string("this GL reads back the program's frame on the ") + name +
                             " path unlike the mean of its eight passes drawn offscreen (RMSE " +
                             rmseText(frameSeen, expected) + ")");
        }
    }
}
