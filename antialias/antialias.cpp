// Anti-aliasing by averaging: the scene is drawn eight times, each with its projection shifted
// by a different sub-pixel amount, and the images averaged by the chosen FrameAverager.
#include "antialias/antialias.h"

#include <GL/gl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "antialias/frame_averager.h"
#include "scene/scene.h"

// Eight well-spread sample positions inside one pixel, in the order the passes use them.
const JitterOffset jitterPattern8[8] = {
    {-0.334818f, 0.435331f},   // pass 0
    {0.286438f, -0.393495f},   // pass 1
    {0.459462f, 0.141540f},    // pass 2
    {-0.414498f, -0.192829f},  // pass 3
    {-0.183790f, 0.082102f},   // pass 4
    {-0.079263f, -0.317383f},  // pass 5
    {0.102254f, 0.299133f},    // pass 6
    {0.164216f, -0.054399f},   // pass 7
};

namespace {

// A GLUT display callback takes no arguments, so what it draws with is kept here. Never
// destroyed: at exit the window's context may be gone already (a GL call then corrupts
// softpipe's heap on Mesa 25), and the process's end releases the averager's objects with it.
std::unique_ptr<FrameAverager>& averager = *new std::unique_ptr<FrameAverager>;
RenderErrorCallback errorCallback = nullptr;

void report(const std::string& why)
{
    if (errorCallback != nullptr) {
        errorCallback(why);
    }
}

std::string glErrorName(GLenum error)
{
    if (error == GL_OUT_OF_MEMORY) {
        return "OpenGL is out of memory";
    }
    char code[32];
    std::snprintf(code, sizeof code, "OpenGL error 0x%04x", error);
    return code;
}

}  // namespace

void setRenderErrorCallback(RenderErrorCallback callback)
{
    errorCallback = callback;
}

void renderFrame()
{
    // An error left by an earlier call (a tracing layer's, say) is not this frame's to judge:
    // only what its own calls raise. A lost context may raise one every time, so only a few.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A minimised window has no pixels; its aspect and pixel size would be
    // infinite, so there is nothing sensible to draw.
    if (viewport[2] <= 0 || viewport[3] <= 0) {
        return;
    }
    const double aspect = static_cast<double>(viewport[2]) / static_cast<double>(viewport[3]);
    if (!averager) {
        averager = makeAccumulationAverager();
    }
    // A frame that cannot be drawn at this size is never shown as one.
    if (const std::string why = averager->begin(viewport); !why.empty()) {
        report(why);
        return;
    }
    for (int pass = 0; pass < 8; ++pass) {
        averager->beginPass(pass);
        drawJitteredPass(programScene(), aspect, jitterPattern8[pass].x, jitterPattern8[pass].y);
        averager->endPass();
    }
    averager->end();
    // Single-buffered: flushing is what puts the picture on screen.
    glFlush();
    // Where the GL could not keep up (an accumulation buffer it could not allocate at this
    // size), the window shows a stale or unfinished picture, which must not pass for the mean.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        report("cannot draw the frame at " + std::to_string(viewport[2]) + " x " +
               std::to_string(viewport[3]) + ": " + glErrorName(error));
    }
}

std::string useFrameAveraging(FrameAveraging averaging)
{
    if (averaging == FrameAveraging::Accumulation) {
        averager = makeAccumulationAverager();
        return {};
    }
    std::string why;
    if (std::unique_ptr<FrameAverager> made = makeFramebufferAverager(why)) {
        averager = std::move(made);
    }
    return why;
}
