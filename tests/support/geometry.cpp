// Matrix reading, the frustum formula and window projection, written out for the tests.
#include "support/geometry.h"

namespace {

std::array<double, 4> transform(const Matrix& m, const std::array<double, 4>& v)
{
    std::array<double, 4> out{};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Column-major storage puts the element at (row, col) at col * 4 + row; swapping the
            // two would apply the transpose.
            out[row] += m[col * 4 + row] * v[col];
        }
    }
    return out;
}

}  // namespace

Matrix readMatrix(GLenum which)
{
    Matrix m{};
    glGetDoublev(which, m.data());
    return m;
}

Matrix frustumMatrix(double left, double right, double bottom, double top, double zNear,
                     double zFar)
{
    Matrix m{};
    m[0] = 2.0 * zNear / (right - left);
    m[5] = 2.0 * zNear / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    m[10] = -(zFar + zNear) / (zFar - zNear);
    m[11] = -1.0;
    // With zNear 1 and zFar 3, m[10] is -2 and m[14] is -3: eye z = -1 gives clip z -1 over w 1,
    // and z = -3 gives 3 over 3, the two ends of the depth range.
    m[14] = -2.0 * zFar * zNear / (zFar - zNear);
    return m;
}

Point project(const Matrix& projection, const Matrix& modelview, const GLint viewport[4],
              Point object)
{
    const auto clip =
        transform(projection, transform(modelview, {object.x, object.y, object.z, 1.0}));
    // The divisor is the distance in front of the eye under a frustum matrix, so the point must
    // not lie in the eye's plane, where it is 0.
    const double w = clip[3];
    // Maps -1..1 onto the viewport and onto depth 0..1: with a viewport of 0, 0, 250, 250, a point
    // on the axis lands at (125, 125).
    return {viewport[0] + viewport[2] * (clip[0] / w + 1.0) / 2.0,
            viewport[1] + viewport[3] * (clip[1] / w + 1.0) / 2.0, (clip[2] / w + 1.0) / 2.0};
}
