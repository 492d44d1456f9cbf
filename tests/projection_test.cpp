// The jittered projections: which matrices they load, and where they move the picture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <ostream>

#include "antialias/antialias.h"
#include "support/geometry.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

// Checks jitteredFrustum and jitteredPerspective against matrices computed on the CPU and against
// where points land in the window. Each test sets the viewport, makes the call and reads back the
// matrices it left in GL, so GL state is the only channel between the calls and the checks. Matrix
// tests spoil that state first. Movement tests project one point under two calls that differ only
// in jitter or eye offset, and compare the positions in pixels.
class ProjectionTest : public SceneWindowTest {
  protected:
    // Garbage in both matrices and the wrong mode current, so nothing can pass by being kept.
    static void spoilMatrices()
    {
        const GLdouble garbage[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(garbage);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(garbage);
    }

    static void expectMatrixNear(const Matrix& observed, const Matrix& expected, const char* which)
    {
        // The tolerance is absolute for elements up to 1 in size and relative above that, so
        // expected zeros still get some slack. With near 1 and far 15, element 14 is -30/14, about
        // -2.14, and is allowed 2.14 times kMatrixTolerance.
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(observed[i], expected[i],
                        kMatrixTolerance * std::max(1.0, std::fabs(expected[i])))
                << which << " element " << i;
        }
    }

    static GLint matrixMode()
    {
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        return mode;
    }

    // Where a point in eye space lands in the window under the projection now loaded.
    static Point windowPosition(Point eye)
    {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The point is already in eye space, so the identity stands in for the model-view matrix;
        // the eye translation the call loads there plays no part in this position.
        return project(readMatrix(GL_PROJECTION_MATRIX), kIdentity, viewport, eye);
    }
};

// Frustum bounds at the near plane, a jitter in pixels, an eye offset with its focus
// distance, and the viewport the projection is made for.
struct FrustumCase {
    const char* name;
    double left, right, bottom, top, zNear, zFar;
    double pixelDx, pixelDy;
    double eyeDx, eyeDy, focus;
    GLsizei width, height;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failures instead of the struct's raw bytes.
void PrintTo(const FrustumCase& c, std::ostream* out)
{
    *out << c.name;
}

// The focus distance must be nonzero even in rows without an eye offset, because the expected
// shift divides by it.
const FrustumCase kFrustums[] = {
    {"Unjittered", -0.5, 0.5, -0.5, 0.5, 1.0, 15.0, 0.0, 0.0, 0.0, 0.0, 1.0, 250, 250},
    {"SubPixel", -0.4663, 0.4663, -0.4663, 0.4663, 1.0, 15.0, -0.334818, 0.435331, 0.0, 0.0, 1.0,
     250, 250},
    {"WholePixelsOnAWideViewport", -1.0, 1.0, -0.5, 0.5, 1.0, 15.0, 1.0, -1.0, 0.0, 0.0, 1.0, 400,
     200},
    {"OffCentreWithEyeOffset", -0.3, 0.7, -0.6, 0.2, 2.0, 20.0, 0.25, -0.4, 0.1, -0.2, 6.0, 300,
     120},
};

class JitteredFrustumTest : public ProjectionTest, public testing::WithParamInterface<FrustumCase> {
  protected:
    static void load(const FrustumCase& c, double pixelDx, double pixelDy)
    {
        // The viewport must be set before the call: jitteredFrustum is given its jitter in pixels
        // but no window size among its arguments.
        glViewport(0, 0, c.width, c.height);
        jitteredFrustum(c.left, c.right, c.bottom, c.top, c.zNear, c.zFar, pixelDx, pixelDy,
                        c.eyeDx, c.eyeDy, c.focus);
    }
};

TEST_P(JitteredFrustumTest, LoadsTheShiftedFrustumAndOnlyTheEyeTranslation)
{
    const FrustumCase& c = GetParam();
    spoilMatrices();
    load(c, c.pixelDx, c.pixelDy);

    // The bounds move against the picture: by the jitter in pixel widths of the near plane,
    // and by the eye offset scaled from the focus plane down to the near plane.
    const double pixelWidth = (c.right - c.left) / c.width;
    const double pixelHeight = (c.top - c.bottom) / c.height;
    // For OffCentreWithEyeOffset a pixel is 1/300 wide at the near plane, so the jitter gives
    // -0.25/300, about -0.0008, and the eye offset -0.1 * 2 / 6, about -0.0333: shiftX is about
    // -0.0342.
    const double shiftX = -c.pixelDx * pixelWidth - c.eyeDx * c.zNear / c.focus;
    const double shiftY = -c.pixelDy * pixelHeight - c.eyeDy * c.zNear / c.focus;
    const Matrix expectedProjection = frustumMatrix(
        c.left + shiftX, c.right + shiftX, c.bottom + shiftY, c.top + shiftY, c.zNear, c.zFar);
    Matrix expectedModelview = kIdentity;
    // Matrices are column-major, so elements 12 and 13 are the x and y translation. Moving the eye
    // one way moves the scene the other, hence the minus signs.
    expectedModelview[12] = -static_cast<GLfloat>(c.eyeDx);
    expectedModelview[13] = -static_cast<GLfloat>(c.eyeDy);

    EXPECT_EQ(matrixMode(), GL_MODELVIEW);
    expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX), expectedProjection, "projection");
    expectMatrixNear(readMatrix(GL_MODELVIEW_MATRIX), expectedModelview, "model-view");
}

TEST_P(JitteredFrustumTest, MovesThePictureByTheJitterInPixelsAtEveryDepth)
{
    const FrustumCase& c = GetParam();
    for (const double depth : {c.zNear, 0.5 * (c.zNear + c.zFar), c.zFar}) {
        // Scaling x and y with depth keeps the point on one ray through the eye, so it stays
        // inside the view at all three depths.
        const Point eye{0.1 * depth, -0.2 * depth, -depth};
        // Only the jitter is zeroed; the case's eye offset stays in both loads, so its shift of
        // the frustum cancels in the difference.
        load(c, 0.0, 0.0);
        const Point unjittered = windowPosition(eye);
        load(c, c.pixelDx, c.pixelDy);
        const Point jittered = windowPosition(eye);
        EXPECT_NEAR(jittered.x - unjittered.x, c.pixelDx, kPixelTolerance) << "at depth " << depth;
        EXPECT_NEAR(jittered.y - unjittered.y, c.pixelDy, kPixelTolerance) << "at depth " << depth;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JitteredFrustumTest, testing::ValuesIn(kFrustums),
                         [](const auto& info) { return std::string(info.param.name); });

// An eye offset, as a depth-of-field pass would use it, with the distance kept in focus.
struct EyeOffsetCase {
    const char* name;
    double eyeDx, eyeDy, focus;
};

void PrintTo(const EyeOffsetCase& c, std::ostream* out)
{
    *out << c.name;
}

const EyeOffsetCase kEyeOffsets[] = {
    {"Sideways", 0.2, 0.0, 5.0},
    {"Diagonal", -0.05, 0.1, 2.5},
};

class EyeOffsetTest : public ProjectionTest, public testing::WithParamInterface<EyeOffsetCase> {};

TEST_P(EyeOffsetTest, KeepsTheFocusPlaneInPlaceAndMovesNearerAndFartherPoints)
{
    const EyeOffsetCase& c = GetParam();
    glViewport(0, 0, 250, 250);
    // A point seen through the full model-view and projection that the call leaves behind.
    auto seen = [](Point p) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        return project(readMatrix(GL_PROJECTION_MATRIX), readMatrix(GL_MODELVIEW_MATRIX), viewport,
                       p);
    };
    for (const double depth : {0.5 * c.focus, c.focus, 2.0 * c.focus}) {
        // x and y stay fixed while depth changes, so that parallax shows. For Sideways, with
        // pixels 0.004 wide at the near plane, the point moves 0.2 * (1/2.5 - 1/5) / 0.004 = 10
        // pixels at depth 2.5, and 5 pixels the other way at depth 10.
        const Point p{0.3, -0.1, -depth};
        jitteredFrustum(-0.5, 0.5, -0.5, 0.5, 1.0, 15.0, 0.0, 0.0, 0.0, 0.0, c.focus);
        const Point centred = seen(p);
        jitteredFrustum(-0.5, 0.5, -0.5, 0.5, 1.0, 15.0, 0.0, 0.0, c.eyeDx, c.eyeDy, c.focus);
        const Point offset = seen(p);
        const double moved = std::hypot(offset.x - centred.x, offset.y - centred.y);
        // Exact comparison works here because the middle depth is a copy of c.focus, not a
        // computed value.
        if (depth == c.focus) {
            EXPECT_NEAR(moved, 0.0, kPixelTolerance) << "in the focus plane";
        } else {
            EXPECT_GT(moved, 1.0) << "at depth " << depth << ", off the focus plane";
        }
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EyeOffsetTest, testing::ValuesIn(kEyeOffsets),
                         [](const auto& info) { return std::string(info.param.name); });

// A field of view, an aspect and a jitter, and the viewport they are made for.
struct PerspectiveCase {
    const char* name;
    double fovyDegrees, aspect, pixelDx, pixelDy;
    GLsizei width, height;
};

void PrintTo(const PerspectiveCase& c, std::ostream* out)
{
    *out << c.name;
}

// In each row the aspect equals width / height, so pixels come out square and a jitter means the
// same distance both ways.
const PerspectiveCase kPerspectives[] = {
    {"SquareWindow", 50.0, 1.0, 0.459462, 0.141540, 250, 250},
    {"WideWindow", 50.0, 2.0, -0.414498, -0.192829, 500, 250},
    {"TallWindow", 50.0, 0.5, 1.0, 0.0, 125, 250},
    {"NarrowField", 20.0, 1.25, 0.0, 1.0, 250, 200},
};

class JitteredPerspectiveTest : public ProjectionTest,
                                public testing::WithParamInterface<PerspectiveCase> {};

TEST_P(JitteredPerspectiveTest, UnjitteredIsTheSymmetricFrustumOfTheFieldOfView)
{
    const PerspectiveCase& c = GetParam();
    glViewport(0, 0, c.width, c.height);
    spoilMatrices();
    jitteredPerspective(c.fovyDegrees, c.aspect, 1.0, 15.0, 0.0, 0.0, 0.0, 0.0, 1.0);

    // This is the half-height at the near plane, which is at distance 1, so no further scaling is
    // needed. A field of 50 degrees gives tan(25°), about 0.4663; WideWindow then reaches 0.9326
    // to each side.
    const double top = std::tan(c.fovyDegrees / 2.0 * M_PI / 180.0);
    EXPECT_EQ(matrixMode(), GL_MODELVIEW);
    expectMatrixNear(readMatrix(GL_PROJECTION_MATRIX),
                     frustumMatrix(-top * c.aspect, top * c.aspect, -top, top, 1.0, 15.0),
                     "projection");
    // With no eye offset nothing may be left in the model-view matrix, not even the garbage loaded
    // before the call.
    expectMatrixNear(readMatrix(GL_MODELVIEW_MATRIX), kIdentity, "model-view");
}

TEST_P(JitteredPerspectiveTest, JitterMovesThePictureRightAndUpInPixels)
{
    const PerspectiveCase& c = GetParam();
    glViewport(0, 0, c.width, c.height);
    // One depth is enough to show direction and scale: a positive jitter must raise window x or y,
    // which GL counts from the lower left corner.
    const Point eye{0.4, 0.3, -5.0};
    jitteredPerspective(c.fovyDegrees, c.aspect, 1.0, 15.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    const Point unjittered = windowPosition(eye);
    jitteredPerspective(c.fovyDegrees, c.aspect, 1.0, 15.0, c.pixelDx, c.pixelDy, 0.0, 0.0, 1.0);
    const Point jittered = windowPosition(eye);
    EXPECT_NEAR(jittered.x - unjittered.x, c.pixelDx, kPixelTolerance);
    EXPECT_NEAR(jittered.y - unjittered.y, c.pixelDy, kPixelTolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, JitteredPerspectiveTest, testing::ValuesIn(kPerspectives),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
