// The scene: the render state it sets, the matrices it leaves alone, and what it shows.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "scene/scene.h"
#include "support/geometry.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

using SceneTest = SceneWindowTest;

// One value of GL state, read through GL's own query for it.
struct StateCase {
    const char* what;
    std::function<void(GLfloat*)> query;
    std::vector<GLfloat> expected;
};

void queryEnabled(GLenum capability, GLfloat* out)
{
    out[0] = glIsEnabled(capability);
}

void queryInteger(GLenum name, GLfloat* out)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    out[0] = static_cast<GLfloat>(value);
}

// Reported in eye coordinates: 10 units behind the eye only if given under an identity.
const StateCase kLightPosition = {
    "light 0 position", [](GLfloat* v) { glGetLightfv(GL_LIGHT0, GL_POSITION, v); }, {0, 0, 10, 1}};

const StateCase kRenderState[] = {
    {"front ambient", [](GLfloat* v) { glGetMaterialfv(GL_FRONT, GL_AMBIENT, v); }, {1, 1, 1, 1}},
    {"front specular", [](GLfloat* v) { glGetMaterialfv(GL_FRONT, GL_SPECULAR, v); }, {1, 1, 1, 1}},
    {"front shininess", [](GLfloat* v) { glGetMaterialfv(GL_FRONT, GL_SHININESS, v); }, {50}},
    kLightPosition,
    {"global ambient",
     [](GLfloat* v) { glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v); },
     {0.2f, 0.2f, 0.2f, 1}},
    {"lighting enabled", [](GLfloat* v) { queryEnabled(GL_LIGHTING, v); }, {GL_TRUE}},
    {"light 0 enabled", [](GLfloat* v) { queryEnabled(GL_LIGHT0, v); }, {GL_TRUE}},
    {"depth test enabled", [](GLfloat* v) { queryEnabled(GL_DEPTH_TEST, v); }, {GL_TRUE}},
    {"shade model", [](GLfloat* v) { queryInteger(GL_SHADE_MODEL, v); }, {GL_FLAT}},
    {"colour clear value", [](GLfloat* v) { glGetFloatv(GL_COLOR_CLEAR_VALUE, v); }, {0, 0, 0, 0}},
    {"accum clear value", [](GLfloat* v) { glGetFloatv(GL_ACCUM_CLEAR_VALUE, v); }, {0, 0, 0, 0}},
    // Left at GL's defaults.
    {"light 0 diffuse", [](GLfloat* v) { glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v); }, {1, 1, 1, 1}},
    {"light 0 specular", [](GLfloat* v) { glGetLightfv(GL_LIGHT0, GL_SPECULAR, v); }, {1, 1, 1, 1}},
    {"depth function", [](GLfloat* v) { queryInteger(GL_DEPTH_FUNC, v); }, {GL_LESS}},
    {"depth clear value", [](GLfloat* v) { glGetFloatv(GL_DEPTH_CLEAR_VALUE, v); }, {1}},
};

void expectState(const StateCase& state)
{
    GLfloat observed[4] = {-99, -99, -99, -99};
    state.query(observed);
    for (size_t i = 0; i < state.expected.size(); ++i) {
        EXPECT_FLOAT_EQ(observed[i], state.expected[i]) << state.what << ", component " << i;
    }
}

TEST_F(SceneTest, RenderStateIsTheSceneLightingMaterialAndClearValues)
{
    // The fixture has called initRenderState, as the program does after creating its window.
    for (const StateCase& state : kRenderState) {
        expectState(state);
    }
}

TEST_F(SceneTest, LightStaysBehindTheEyeWhileFramesAreDrawn)
{
    renderFrame();
    renderFrame();
    expectState(kLightPosition);
}

TEST_F(SceneTest, DrawSolidsLeavesTheModelviewMatrixAndStackAsFound)
{
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0.25f, -0.5f, -1.0f);
    glRotatef(20.0f, 0.0f, 1.0f, 0.0f);
    glPushMatrix();
    const Matrix before = readMatrix(GL_MODELVIEW_MATRIX);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    drawSolids();
    drawSolids();

    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(depthAfter, depthBefore);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(readMatrix(GL_MODELVIEW_MATRIX), before);
}

// Hue in degrees (0 red, 120 green, 240 blue) and chroma of a colour with channels 0..1:
// grey ambient light and white highlights add to all channels alike, so neither changes the hue.
struct Hue {
    double degrees;
    double chroma;
};

Hue hueOf(double r, double g, double b)
{
    const double high = std::max({r, g, b});
    const double chroma = high - std::min({r, g, b});
    if (chroma == 0.0) {
        return {0.0, 0.0};
    }
    double sector = high == r   ? (g - b) / chroma
                    : high == g ? 2.0 + (b - r) / chroma
                                : 4.0 + (r - g) / chroma;
    return {std::fmod(60.0 * sector + 360.0, 360.0), chroma};
}

double hueDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

// A solid's place and colour, and a point on it that the camera sees: an offset in eye
// space from its centre toward a side that no other solid covers and no highlight bleaches.
struct SolidProbe {
    const char* name;
    Point translation;
    Point visibleOffset;
    GLfloat diffuse[3];
};

const SolidProbe kSolids[] = {
    // The torus's centre is its hole; the middle of its tube at the left end of the ring.
    {"torus", {-0.8, 0.35, 0.0}, {-0.85, 0.0, 0.0}, {0.7f, 0.7f, 0.0f}},
    // Lower left, below the torus.
    {"cube", {-0.75, -0.5, 0.0}, {-0.5, -0.3, 0.6}, {0.0f, 0.7f, 0.7f}},
    // Right of the highlight.
    {"sphere", {0.75, 0.6, 0.0}, {0.6, -0.2, 0.7}, {0.7f, 0.0f, 0.7f}},
    {"octahedron", {0.7, -0.9, 0.25}, {0.0, 0.0, 0.0}, {0.7f, 0.4f, 0.4f}},
};

TEST_F(SceneTest, CornersAreBlackAndEachSolidShowsItsHueWhereItLies)
{
    renderFrame();
    const Picture& frame = capture("frame");

    const int last = kSize - 1;
    for (const auto& [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
        EXPECT_TRUE(probeRgb(frame, x, y, {0, 0, 0}, 0)) << "corner";
    }

    // The unjittered view of the frame, and the group's placement in front of the eye.
    jitteredPerspective(50.0, 1.0, 1.0, 15.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    const Matrix projection = readMatrix(GL_PROJECTION_MATRIX);
    const Matrix eye = readMatrix(GL_MODELVIEW_MATRIX);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glTranslatef(0.0f, 0.0f, -5.0f);
    glRotatef(30.0f, 1.0f, 0.0f, 0.0f);

    for (const SolidProbe& solid : kSolids) {
        glPushMatrix();
        glTranslated(solid.translation.x, solid.translation.y, solid.translation.z);
        const Matrix placed = readMatrix(GL_MODELVIEW_MATRIX);
        glPopMatrix();
        const Point onSurface{placed[12] + solid.visibleOffset.x,
                              placed[13] + solid.visibleOffset.y,
                              placed[14] + solid.visibleOffset.z};
        const Point window = project(projection, eye, viewport, onSurface);
        const Hue expected = hueOf(solid.diffuse[0], solid.diffuse[1], solid.diffuse[2]);

        // A 3x3 probe: every pixel there has the solid's hue, clearly coloured.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = static_cast<int>(window.x) + dx;
                const int y = static_cast<int>(window.y) + dy;
                const Rgb seen = pixelAt(frame, x, y);
                const Hue observed = hueOf(seen.r / 255.0, seen.g / 255.0, seen.b / 255.0);
                EXPECT_TRUE(observed.chroma > kMinimumChroma &&
                            hueDistance(observed.degrees, expected.degrees) < kHueToleranceDegrees)
                    << solid.name << " probe (" << x << ", " << y << "): expected hue "
                    << expected.degrees << " degrees, observed " << seen << " (hue "
                    << observed.degrees << ", chroma " << observed.chroma << ")";
            }
        }
    }
}

}  // namespace
