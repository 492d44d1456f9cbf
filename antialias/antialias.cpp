// Anti-aliasing by accumulation: the scene is drawn eight times, each with its
// projection shifted by a different sub-pixel amount, and the images averaged.
#include "antialias/antialias.h"

#include <GL/gl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

FrameAveraging frameAveraging = FrameAveraging::Accumulation;

}  // namespace

void jitteredFrustum(double left, double right, double bottom, double top, double zNear,
                     double zFar, double pixelDx, double pixelDy, double eyeDx, double eyeDy,
                     double focus)
{
    // Read back rather than kept from the reshape handler, so it is never stale.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);

    const double xSize = right - left;
    const double ySize = top - bottom;
    // Moving the frustum one way moves the image the other, hence the minus.
    const double dx = -(pixelDx * xSize / viewport[2] + eyeDx * zNear / focus);
    const double dy = -(pixelDy * ySize / viewport[3] + eyeDy * zNear / focus);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(left + dx, right + dx, bottom + dy, top + dy, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(static_cast<GLfloat>(-eyeDx), static_cast<GLfloat>(-eyeDy), 0.0f);
}

void jitteredPerspective(double fovyDegrees, double aspect, double zNear, double zFar,
                         double pixelDx, double pixelDy, double eyeDx, double eyeDy, double focus)
{
    const double pi = 3.141592653589793;
    const double halfAngle = fovyDegrees * pi / 180.0 / 2.0;
    const double cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    const double top = zNear / cotangent;
    const double bottom = -top;
    const double right = top * aspect;
    const double left = -right;
    jitteredFrustum(left, right, bottom, top, zNear, zFar, pixelDx, pixelDy, eyeDx, eyeDy, focus);
}

void drawJitteredPass(double aspect, double pixelDx, double pixelDy)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    jitteredPerspective(passFovyDegrees, aspect, passNear, passFar, pixelDx, pixelDy, 0.0, 0.0,
                        1.0);
    drawSolids();
}

void renderFrame()
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A minimised window has no pixels; its aspect and pixel size would be
    // infinite, so there is nothing sensible to draw.
    if (viewport[2] <= 0 || viewport[3] <= 0) {
        return;
    }
    const double aspect = static_cast<double>(viewport[2]) / static_cast<double>(viewport[3]);

    // The same passes either way; only where they are added up differs.
    const bool inFramebuffer = frameAveraging == FrameAveraging::Framebuffer;
    if (inFramebuffer) {
        // A frame that cannot be drawn at this size is never shown as one: the program ends,
        // saying why.
        if (const char* why = beginFramebufferAverage(viewport, 8, AveragingSpace::LinearLight)) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_name, why);
            std::exit(1);
        }
    } else {
        glClear(GL_ACCUM_BUFFER_BIT);
    }
    for (int pass = 0; pass < 8; ++pass) {
        if (inFramebuffer) {
            beginFramebufferPass(pass);
        }
        drawJitteredPass(aspect, jitterPattern8[pass].x, jitterPattern8[pass].y);
        if (!inFramebuffer) {
            glAccum(GL_ACCUM, 0.125f);
        }
    }
    if (inFramebuffer) {
        endFramebufferAverage();
    } else {
        glAccum(GL_RETURN, 1.0f);
    }
    // Single-buffered: flushing is what puts the picture on screen.
    glFlush();
}

const char* useFrameAveraging(FrameAveraging averaging)
{
    if (averaging == FrameAveraging::Framebuffer) {
        if (const char* missing = prepareFramebufferAverage()) {
            releaseFramebufferAverage();
            return missing;
        }
    } else {
        releaseFramebufferAverage();
    }
    frameAveraging = averaging;
    return nullptr;
}
