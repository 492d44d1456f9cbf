// Jittered passes averaged as renderFrame averages them: in the window's accumulation buffer,
// or by the renderer's own framebuffer mean, in either space.
#include <GL/gl.h>

#include <stdexcept>

#include "antialias/antialias.h"
#include "bench/techniques.h"

// Averages whatever a callback draws for each jitter, by either of two routes. accumulate sums the
// weighted passes in the window's accumulation buffer, which hasAccumulationBuffer tests for;
// averageInFramebuffer runs them between beginFramebufferAverage and endFramebufferAverage. The
// two functions that take an aspect supply drawJitteredPass as the callback.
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
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A non-null result is the reason the average could not begin; throwing it here means no pass
    // is drawn and the end call is not reached.
    if (const char* why =
            beginFramebufferAverage(viewport, static_cast<int>(pattern.size()), space)) {
        throw std::runtime_error(why);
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
    // One pass that only clears takes each space through the full begin, pass and end sequence, so
    // a space that cannot be used throws here.
    for (const AveragingSpace space : {AveragingSpace::LinearLight, AveragingSpace::StoredValues}) {
        averageInFramebuffer(JitterPattern(1), space, [](Jitter) { glClear(GL_COLOR_BUFFER_BIT); });
    }
}
