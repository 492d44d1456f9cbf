// Where the sweep's camera stands in each frame of a motion, and a pass drawn from there.
#ifndef JITTERSCENE_BENCH_CAMERA_H
#define JITTERSCENE_BENCH_CAMERA_H

#include <array>

#include "antialias/antialias.h"
#include "bench/metrics/quality.h"
#include "bench/options.h"
#include "bench/patterns/patterns.h"

// The camera of one frame: the scene moved by `shift` window pixels, as a jitter moves it, and
// the camera turned `orbitDegrees` about the vertical axis through the scene's centre, so that
// near and far solids cross the window at different speeds and uncover one another.
struct CameraPose {
    Jitter shift;
    double orbitDegrees = 0.0;
};

// A projection times a model-view, column by column as the GL holds it.
using Matrix = std::array<double, 16>;

// a b, and the inverse of m (a camera's matrix, never singular).
Matrix product(const Matrix& a, const Matrix& b);
Matrix inverse(const Matrix& m);

// Loads the pose's projection, jittered by `jitter` window pixels more, and its model-view.
// Leaves GL_MODELVIEW current.
void loadPose(double aspect, const CameraPose& pose, Jitter jitter);

// One pass from the pose: colour and depth cleared, jittered by `jitter`, `scene` drawn.
void drawPosedPass(const PassScene& scene, double aspect, const CameraPose& pose,
                   Jitter jitter = {});

// The pose's unjittered projection times its model-view, as loadPose loads them.
Matrix viewProjection(double aspect, const CameraPose& pose);

// `scene` from the pose, unjittered, restricted to `region` of a window of `size`: its ground
// truth.
void drawPosedRegion(const PassScene& scene, double aspect, const CameraPose& pose, WindowSize size,
                     const Region& region);

#endif
