// Uncovering that only depth can see: a striped panel near the eye in front of a wall striped in
// the same two colours behind it, both unlit. As the camera turns, the panel slides across the
// wall and uncovers it; what a history kept of the panel there is made of the very colours the
// wall's neighbourhood holds, so a clip to the neighbourhood's colours can keep it, and only the
// depth it was seen at says it is stale.
#include <GL/gl.h>

#include <cmath>

#include "bench/scenes/scenes.h"

namespace {

// The stripes' colours, the same on both.
const GLfloat kFirst[3] = {0.85f, 0.55f, 0.25f};
const GLfloat kSecond[3] = {0.25f, 0.45f, 0.80f};

// The panel 2 units in front of the orbit's centre, the wall through it: the turning camera
// slides the panel across a wall that stays nearly still, about 6 pixels a frame along the
// fast orbit at 250 x 250. Each one's stripes are 6 pixels wide on the screen there, so that a
// pixel beside a stripe's edge holds both colours in its neighbourhood.
constexpr double kPanelZ = -3.0, kPanelHalfWidth = 0.9, kPanelHalfHeight = 1.0;
constexpr double kPanelStripe = 0.067;
constexpr double kWallZ = -5.0, kWallHalfWidth = 6.0, kWallHalfHeight = 4.0;
constexpr double kWallStripe = 0.112;

// Upright stripes from -halfWidth to halfWidth at depth z, alternating the two colours; the
// camera turns about the vertical, so they move across the stripes.
void stripes(double halfWidth, double halfHeight, double z, double stripe)
{
    const int count = static_cast<int>(std::lround(2.0 * halfWidth / stripe));
    glBegin(GL_QUADS);
    for (int i = 0; i < count; ++i) {
        const double x0 = -halfWidth + i * stripe, x1 = x0 + stripe;
        glColor3fv(i % 2 == 0 ? kFirst : kSecond);
        glVertex3d(x0, -halfHeight, z);
        glVertex3d(x1, -halfHeight, z);
        glVertex3d(x1, halfHeight, z);
        glVertex3d(x0, halfHeight, z);
    }
    glEnd();
}

class SameColour : public PassScene {
  public:
    void draw() const override
    {
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
        glDisable(GL_LIGHTING);
        stripes(kWallHalfWidth, kWallHalfHeight, kWallZ, kWallStripe);
        stripes(kPanelHalfWidth, kPanelHalfHeight, kPanelZ, kPanelStripe);
        glPopAttrib();
    }
};

}  // namespace

extern const BenchScene kSameColourScene{
    "same-colour",
    "uncovering only depth can tell: a striped panel turning in front of a wall striped the same",
    makeScene<SameColour>, nullptr, true};
