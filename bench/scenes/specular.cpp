// Shading aliasing: the front of a large, finely tessellated, smooth-shaded ball, its normals
// rippled faster than the pixels, lit with a small, sharp highlight. Its colour changes inside
// every facet, so a pass shows sparkle where a pixel's mean is a soft glow.
#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "bench/scenes/scenes.h"

namespace {

// The ball: its radius and how far its centre is; its front seen from the eye within
// kRim of the radius, in cells a little finer than the pixels at 250 x 250.
constexpr double kRadius = 1.8;
constexpr double kCentreDepth = 6.0;
constexpr double kRim = 0.97;
constexpr int kCells = 300;

class Specular : public PassScene {
  public:
    Specular()
    {
        // Two ripples across each other, neither along an axis, each some four cells long and
        // tilting the normal by up to a tenth of a radian: enough to break the highlight into
        // sparks, little enough to keep it a spot.
        const double angle1 = 0.35, angle2 = 1.9;
        const double k1 = 160.0, k2 = 190.0;
        const double slope = 0.1;
        std::vector<bool> inside;
        for (int j = 0; j <= kCells; ++j) {
            for (int i = 0; i <= kCells; ++i) {
                const double x = kRadius * (2.0 * i / kCells - 1.0);
                const double y = kRadius * (2.0 * j / kCells - 1.0);
                const double rim = kRim * kRadius;
                inside.push_back(x * x + y * y <= rim * rim);
                const double z = std::sqrt(std::fmax(kRadius * kRadius - x * x - y * y, 0.0));
                const double c1 =
                    slope * std::cos(k1 * (x * std::cos(angle1) + y * std::sin(angle1)));
                const double c2 =
                    slope * std::cos(k2 * (x * std::cos(angle2) + y * std::sin(angle2)));
                const double nx = x / kRadius - c1 * std::cos(angle1) - c2 * std::cos(angle2);
                const double ny = y / kRadius - c1 * std::sin(angle1) - c2 * std::sin(angle2);
                const double nz = z / kRadius;
                const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
                vertices_.insert(vertices_.end(), {static_cast<GLfloat>(x), static_cast<GLfloat>(y),
                                                   static_cast<GLfloat>(z - kCentreDepth)});
                normals_.insert(normals_.end(), {static_cast<GLfloat>(nx / length),
                                                 static_cast<GLfloat>(ny / length),
                                                 static_cast<GLfloat>(nz / length)});
            }
        }
        for (int j = 0; j < kCells; ++j) {
            for (int i = 0; i < kCells; ++i) {
                const GLuint corner = static_cast<GLuint>(j * (kCells + 1) + i);
                const GLuint above = corner + kCells + 1;
                if (inside[corner] && inside[corner + 1] && inside[above] && inside[above + 1]) {
                    indices_.insert(indices_.end(),
                                    {corner, corner + 1, above + 1, corner, above + 1, above});
                }
            }
        }
    }

    void draw() const override
    {
        static const GLfloat diffuse[] = {0.15f, 0.2f, 0.45f, 1.0f};
        static const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1.0f};
        static const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};

        glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glShadeModel(GL_SMOOTH);
        // The eye's own direction to each vertex, as the highlight's place on the ball is seen.
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
        glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
        glMaterialf(GL_FRONT, GL_SHININESS, 128.0f);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices_.data());
        glNormalPointer(GL_FLOAT, 0, normals_.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT,
                       indices_.data());
        glPopClientAttrib();
        glPopAttrib();
    }

  private:
    std::vector<GLfloat> vertices_, normals_;
    std::vector<GLuint> indices_;
};

}  // namespace

extern const BenchScene kSpecularScene{
    "specular",
    "shading aliasing: a sharp highlight on a smooth-shaded ball with finely rippled normals",
    makeScene<Specular>};
