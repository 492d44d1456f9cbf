// Progressive accumulation: the program's passes spread over frames, one a frame, each frame
// showing the mean of all the passes so far.
#include <GL/gl.h>

#include <stdexcept>
#include <string>

#include "antialias/antialias.h"
#include "bench/error.h"
#include "bench/sweep/camera.h"
#include "bench/techniques/techniques.h"

void drawProgressiveFrame(double aspect, const JitterPattern& pattern, int frame,
                          AveragingSpace space, const CameraPose* pose)
{
    // The mean's objects are made once.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::string why = prepareFramebufferAverage();
    if (why.empty()) {
        why = beginRunningFramebufferAverage(viewport, 1, space, frame);
    }
    if (!why.empty()) {
        throw BenchError(why);
    }
    const Jitter jitter = pattern[static_cast<size_t>(frame) % pattern.size()];
    beginFramebufferPass(0);
    if (pose != nullptr) {
        drawPosedPass(aspect, *pose, jitter);
    } else {
        drawJitteredPass(aspect, jitter.x, jitter.y);
    }
    endFramebufferAverage();
}
