// Jittered passes averaged as renderFrame averages them: in the window's accumulation buffer,
// or by the renderer's framebuffer mean, in either space.
#include <GL/gl.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "antialias/antialias.h"
#include "bench/error.h"
#include "bench/techniques/techniques.h"

bool hasAccumulationBuffer()
{
    // Starts at zero so that a query that writes nothing reads as no accumulation buffer.
    GLint bits = 0;
    glGetIntegerv(GL_ACCUM_RED_BITS, &bits);
    return bits > 0;
}

void accumulate(const JitterPattern& pattern, const PassDrawing& draw)
{
    // Equal weights that sum to one: the program's eight passes each add 0.125 of their colour.
    const GLfloat weight = 1.0f / static_cast<GLfloat>(pattern.size());
    // The accumulation buffer keeps its sum from one frame to the next, so without this clear the
    // last frame would be added to this one.
    glClear(GL_ACCUM_BUFFER_BIT);
    for (const Jitter& jitter : pattern) {
        draw(jitter);
        // Adds the pass just drawn, so it has to run before the next pass replaces that picture in
        // the colour buffer.
        glAccum(GL_ACCUM, weight);
    }
    // The weights have already divided by N, so the sum is returned unscaled.
    glAccum(GL_RETURN, 1.0f);
}

void accumulatePasses(const PassScene& scene, double aspect, const JitterPattern& pattern)
{
    accumulate(pattern, [&scene, aspect](Jitter jitter) {
        drawJitteredPass(scene, aspect, jitter.x, jitter.y);
    });
}

std::shared_ptr<FramebufferMean> framebufferMean(AveragingSpace space)
{
    std::string why;
    std::shared_ptr<FramebufferMean> mean = makeFramebufferMean(space, why);
    // A null mean comes with its reason in `why`; throwing here means callers can use the returned
    // pointer without checking it.
    if (!mean) {
        throw BenchError(why);
    }
    return mean;
}

std::shared_ptr<RunningFramebufferMean> runningFramebufferMean(AveragingSpace space)
{
    std::string why;
    std::shared_ptr<RunningFramebufferMean> mean = makeRunningFramebufferMean(space, why);
    if (!mean) {
        throw BenchError(why);
    }
    return mean;
}

void averageInFramebuffer(const JitterPattern& pattern, FramebufferMean& mean,
                          const PassDrawing& draw)
{
    // The mean takes its size from the viewport in force, so the caller sets that before calling.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // An empty string means the mean is ready; anything else is the reason it is not, thrown
    // before a pass is drawn.
    if (const std::string why = mean.begin(viewport, static_cast<int>(pattern.size()));
        !why.empty()) {
        throw BenchError(why);
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Comes before the drawing, as it binds the framebuffer that pass `i` goes into.
        mean.beginPass(static_cast<int>(i));
        draw(pattern[i]);
    }
    mean.end();
}

void averagePassesInFramebuffer(const PassScene& scene, double aspect, const JitterPattern& pattern,
                                FramebufferMean& mean)
{
    averageInFramebuffer(pattern, mean, [&scene, aspect](Jitter jitter) {
        drawJitteredPass(scene, aspect, jitter.x, jitter.y);
    });
}

void drawFloor(const PassScene& scene, double aspect)
{
    for (const JitterOffset& jitter : jitterPattern8) {
        drawJitteredPass(scene, aspect, jitter.x, jitter.y);
    }
}

void prepareProgramFrame(FrameAveraging averaging)
{
    useFrameAveraging(averaging);
    renderFrame();
}
