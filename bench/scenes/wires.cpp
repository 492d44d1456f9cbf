// Sub-pixel geometry: a fan of wires, rails running to the distance and a field of small distant
// cubes, most of them narrower than a pixel at 250 x 250, so that a pass shows them broken and
// a pixel's mean holds only a fraction of their colour.
#include <GL/gl.h>
#include <GL/glut.h>

#include <cmath>

#include "bench/scenes/scenes.h"

namespace {

// A straight ribbon from (x0, y0) to (x1, y1) at depth z, `width` wide, facing the eye.
void wire(double x0, double y0, double x1, double y1, double z, double width)
{
    const double length = std::hypot(x1 - x0, y1 - y0);
    const double nx = -(y1 - y0) / length * width / 2.0;
    const double ny = (x1 - x0) / length * width / 2.0;
    glBegin(GL_TRIANGLE_STRIP);
    glVertex3d(x0 - nx, y0 - ny, z);
    glVertex3d(x0 + nx, y0 + ny, z);
    glVertex3d(x1 - nx, y1 - ny, z);
    glVertex3d(x1 + nx, y1 + ny, z);
    glEnd();
}

class Wires : public PassScene {
  public:
    void draw() const override
    {
        static const GLfloat cubeDiffuse[] = {0.9f, 0.5f, 0.2f, 1.0f};
        static const GLfloat cubeAmbient[] = {0.3f, 0.3f, 0.3f, 1.0f};

        glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
        glDisable(GL_LIGHTING);
        // A fan of wires at depth 6, where a pixel of a 250-pixel-high window is 0.022 units:
        // from a fifth of a pixel wide to three quarters.
        glColor3f(0.95f, 0.9f, 0.6f);
        for (int i = 0; i < 12; ++i) {
            const double angle = (7.0 + 15.0 * i) * M_PI / 180.0;
            const double width = 0.004 + 0.001 * i;
            wire(-2.2, -1.4, -2.2 + 6.0 * std::cos(angle), -1.4 + 6.0 * std::sin(angle), -6.0,
                 width);
        }
        // Rails on the ground, 0.02 wide: two and a half pixels where they come into view, at
        // depth 2.1, and 0.4 of one at their far end.
        glColor3f(0.6f, 0.8f, 1.0f);
        for (int i = 0; i < 9; ++i) {
            const double x = -1.6 + 0.4 * i;
            glBegin(GL_TRIANGLE_STRIP);
            glVertex3d(x - 0.01, -1.0, -1.5);
            glVertex3d(x + 0.01, -1.0, -1.5);
            glVertex3d(x - 0.01, -1.0, -13.0);
            glVertex3d(x + 0.01, -1.0, -13.0);
            glEnd();
        }
        // Lit cubes 0.03 a side at depth 12, two thirds of a pixel at 250 x 250, each turned
        // its own way.
        glEnable(GL_LIGHTING);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, cubeDiffuse);
        glMaterialfv(GL_FRONT, GL_AMBIENT, cubeAmbient);
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 11; ++column) {
                glPushMatrix();
                glTranslated(-2.5 + 0.5 * column + 0.13 * row, 0.3 + 0.45 * row, -12.0);
                glRotated(17.0 * (row * 11 + column), 0.3, 1.0, 0.5);
                glutSolidCube(0.03);
                glPopMatrix();
            }
        }
        glPopAttrib();
    }
};

}  // namespace

extern const BenchScene kWiresScene{
    "wires", "sub-pixel geometry: thin wires, rails running to the distance and small far cubes",
    makeScene<Wires>};
