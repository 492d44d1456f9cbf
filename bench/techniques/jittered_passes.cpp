// Jittered passes averaged as renderFrame averages them: in the window's accumulation buffer,
// or by the benchmark's framebuffer mean, in either space.
#include <GL/gl.h>

#include <stdexcept>
#include <string>

#include "antialias/antialias.h"
#include "bench/error.h"
#include "bench/techniques/techniques.h"

bool hasAccumulationBuffer()
{
    GLint bits = 0;
    glGetIntegerv(GL_ACCUM_RED_BITS, &bits);
    return bits > 0;
}

void accumulate(const JitterPattern& pattern, const PassDrawing& draw)
{
    const GLfloat weight = 1.0f / static_cast<GLfloat>(pattern.size());
    glClear(GL_ACCUM_BUFFER_BIT);
    for (const Jitter& jitter : pattern) {
        draw(jitter);
        glAccum(GL_ACCUM, weight);
    }
    glAccum(GL_RETURN, 1.0f);
}

void accumulatePasses(double aspect, const JitterPattern& pattern)
{
    accumulate(pattern, [aspect](Jitter jitter) { drawJitteredPass(aspect, jitter.x, jitter.y); });
}

void averageInFramebuffer(const JitterPattern& pattern, AveragingSpace space,
                          const PassDrawing& draw)
{
    // Made already, this costs a version check.
    if (const std::string why = prepareFramebufferAverage(); !why.empty()) {
        throw BenchError(why);
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (const std::string why =
            beginFramebufferAverage(viewport, static_cast<int>(pattern.size()), space);
        !why.empty()) {
        throw BenchError(why);
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        beginFramebufferPass(static_cast<int>(i));
        draw(pattern[i]);
    }
    endFramebufferAverage();
}

void averagePassesInFramebuffer(double aspect, const JitterPattern& pattern, AveragingSpace space)
{
    averageInFramebuffer(pattern, space,
                         [aspect](Jitter jitter) { drawJitteredPass(aspect, jitter.x, jitter.y); });
}

void readyFramebufferAverage()
{
    // More passes than the mean keeps textures for (eight at most): every one of them is
    // sized, and the float sum.
    for (const AveragingSpace space : {AveragingSpace::LinearLight, AveragingSpace::StoredValues}) {
        averageInFramebuffer(JitterPattern(16), space,
                             [](Jitter) { glClear(GL_COLOR_BUFFER_BIT); });
    }
}

void drawFloor(double aspect)
{
    for (const JitterOffset& jitter : jitterPattern8) {
        drawJitteredPass(aspect, jitter.x, jitter.y);
    }
}

void prepareProgramFrame(FrameAveraging averaging)
{
    useFrameAveraging(averaging);
    if (averaging == FrameAveraging::Accumulation) {
        readyFramebufferAverage();
    }
    renderFrame();
}
