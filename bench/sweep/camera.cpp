// The sweep's camera: the passes' perspective, shifted for a pan and turned for an orbit.
#include "bench/sweep/camera.h"

#include <GL/gl.h>

#include <cmath>
#include <utility>

#include "antialias/antialias.h"

namespace {

// The scene's centre, where the program's solids stand in front of the eye.
constexpr double kSceneDepth = 5.0;

// The orbit about the scene's centre, on top of what jitteredFrustum left in the model-view.
void orbit(double degrees)
{
    glTranslated(0.0, 0.0, -kSceneDepth);
    glRotated(degrees, 0.0, 1.0, 0.0);
    glTranslated(0.0, 0.0, kSceneDepth);
}

}  // namespace

// The inverse of `m`, by Gauss-Jordan elimination with partial pivoting; a camera's matrix is
// never singular.
Matrix inverse(const Matrix& m)
{
    double a[4][8];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            a[row][column] = m[column * 4 + row];
            a[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            if (std::abs(a[row][column]) > std::abs(a[pivot][column])) {
                pivot = row;
            }
        }
        std::swap(a[column], a[pivot]);
        const double scale = a[column][column];
        for (double& value : a[column]) {
            value /= scale;
        }
        for (int row = 0; row < 4; ++row) {
            if (row != column) {
                const double factor = a[row][column];
                for (int k = 0; k < 8; ++k) {
                    a[row][k] -= factor * a[column][k];
                }
            }
        }
    }
    Matrix result{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            result[column * 4 + row] = a[row][column + 4];
        }
    }
    return result;
}

Matrix product(const Matrix& a, const Matrix& b)
{
    Matrix result{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            for (int k = 0; k < 4; ++k) {
                result[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
            }
        }
    }
    return result;
}

void loadPose(double aspect, const CameraPose& pose, Jitter jitter)
{
    jitteredPerspective(passFovyDegrees, aspect, passNear, passFar, pose.shift.x + jitter.x,
                        pose.shift.y + jitter.y, 0.0, 0.0, 1.0);
    orbit(pose.orbitDegrees);
}

void drawPosedPass(const PassScene& scene, double aspect, const CameraPose& pose, Jitter jitter)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadPose(aspect, pose, jitter);
    scene.draw();
}

Matrix viewProjection(double aspect, const CameraPose& pose)
{
    glPushAttrib(GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    loadPose(aspect, pose, {});
    Matrix projection{}, modelView{};
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView.data());
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    return product(projection, modelView);
}

void drawPosedRegion(const PassScene& scene, double aspect, const CameraPose& pose, WindowSize size,
                     const Region& region)
{
    // The shift moves the scene, so the part of the unshifted frustum shown moves against it.
    const double dx = pose.shift.x / size.width;
    const double dy = pose.shift.y / size.height;
    const double top = passNear * std::tan(passFovyDegrees / 2.0 * M_PI / 180.0);
    const double right = top * aspect;
    jitteredFrustum(-right + 2.0 * right * (region.left - dx),
                    -right + 2.0 * right * (region.right - dx),
                    -top + 2.0 * top * (region.bottom - dy), -top + 2.0 * top * (region.top - dy),
                    passNear, passFar, 0.0, 0.0, 0.0, 0.0, 1.0);
    orbit(pose.orbitDegrees);
    scene.draw();
}
