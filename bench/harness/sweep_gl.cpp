// What the GL offers the sweep, probed once its window is open.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "antialias/antialias.h"
#include "bench/sweep/sweep.h"
#include "bench/techniques/techniques.h"

SweepGl probeSweepGl()
{
    SweepGl gl;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (hasAccumulationBuffer()) {
        gl.accumulationSpace = accumulationAveraging();
    } else {
        gl.noAccumulation = "needs glAccum, and this GL's window has no accumulation buffer";
    }
    gl.noSrgbWindow = srgbWindowUnavailable();
    gl.noFramebufferFrame = useFrameAveraging(FrameAveraging::Framebuffer);
    // renderFrame stays on the framebuffer path only where there is no other.
    if (gl.noAccumulation.empty()) {
        useFrameAveraging(FrameAveraging::Accumulation);
    }
    return gl;
}
