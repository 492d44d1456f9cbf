// Progressive accumulation: the program's passes spread over frames, one a frame, each frame
// showing the mean of all the passes so far.
#include <GL/gl.h>

#include <stdexcept>
#include <string>

#include "antialias/antialias.h"
#include "bench/error.h"
#include "bench/sweep/camera.h"
#include "bench/techniques/techniques.h"

void drawProgressiveFrame(const PassScene& scene, double aspect, const JitterPattern& pattern,
                          int frame, RunningFramebufferMean& mean, const CameraPose* pose)
{
    if (frame == 0) {
        mean.restart();
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (const std::string why = mean.begin(viewport, 1); !why.empty()) {
        throw BenchError(why);
    }
    const Jitter jitter = pattern[static_cast<size_t>(frame) % pattern.size()];
    mean.beginPass(0);
    if (pose != nullptr) {
        drawPosedPass(scene, aspect, *pose, jitter);
    } else {
        drawJitteredPass(scene, aspect, jitter.x, jitter.y);
    }
    mean.end();
}
