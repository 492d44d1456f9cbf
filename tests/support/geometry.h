// The tests' own matrix arithmetic, to say independently of the program where things land.
#ifndef JITTERSCENE_TESTS_GEOMETRY_H
#define JITTERSCENE_TESTS_GEOMETRY_H

#include <GL/gl.h>

#include <array>

// Column-major, as GL stores matrices.
using Matrix = std::array<double, 16>;

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A matrix as GL holds it now (GL_PROJECTION_MATRIX or GL_MODELVIEW_MATRIX).
Matrix readMatrix(GLenum which);

// The matrix glFrustum multiplies by, from the textbook formula.
Matrix frustumMatrix(double left, double right, double bottom, double top, double zNear,
                     double zFar);

// Window coordinates (pixels from the lower-left corner, and depth) of an object-space point.
Point project(const Matrix& projection, const Matrix& modelview, const GLint viewport[4],
              Point object);

#endif
