// One jittered pass: the projection shifted by a sub-pixel amount, and a scene drawn into it.
#include <GL/gl.h>

#include <cmath>

#include "antialias/antialias.h"
#include "scene/scene.h"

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

namespace {

// The solids need no state beyond what initRenderState set.
class ProgramScene : public PassScene {
  public:
    void draw() const override { drawSolids(); }
};

}  // namespace

const PassScene& programScene()
{
    static const ProgramScene scene;
    return scene;
}

void drawJitteredPass(const PassScene& scene, double aspect, double pixelDx, double pixelDy)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    jitteredPerspective(passFovyDegrees, aspect, passNear, passFar, pixelDx, pixelDy, 0.0, 0.0,
                        1.0);
    scene.draw();
}
