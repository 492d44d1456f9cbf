// Jittered passes averaged in the window's accumulation buffer, as renderFrame averages them.
#include <GL/gl.h>

#include "antialias/antialias.h"
#include "bench/techniques.h"
#include "scene/scene.h"

// Averages jittered passes in the accumulation buffer: accumulate clears it, draws and adds each
// pass in turn, then returns the sum to the colour buffer. drawPass clears colour and depth first,
// so no pass keeps anything of the one before.
void drawPass(double aspect, Jitter jitter)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    jitteredPerspective(50.0, aspect, 1.0, 15.0, jitter.x, jitter.y, 0.0, 0.0, 1.0);
    drawSolids();
}

bool hasAccumulationBuffer()
{
    GLint bits = 0;
    glGetIntegerv(GL_ACCUM_RED_BITS, &bits);
    return bits > 0;
}

void accumulate(const JitterPattern& pattern, const PassDrawing& draw)
{
    // Eight jitters give 0.125 each; the weights total 1, so the return needs no scaling.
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
    accumulate(pattern, [aspect](Jitter jitter) { drawPass(aspect, jitter); });
}
