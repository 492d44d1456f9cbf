// Texture aliasing: a checkerboard floor running to the far plane, its squares ever smaller
// towards the horizon. Sampled nearest with no mipmaps, the far squares break into moire; with
// mipmaps, the control, they fade to their mean.
#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "bench/scenes/scenes.h"

namespace {

// The texture: 8 x 8 squares of 8 texels each.
constexpr int kTexels = 64;
constexpr int kSquareTexels = 8;
const GLubyte kLight[4] = {235, 235, 220, 255};
const GLubyte kDark[4] = {40, 70, 150, 255};

// The floor's height below the eye, how far it runs, how wide, and how long one repeat of the
// texture is on it (eight squares of a quarter unit).
constexpr double kFloorY = -0.5;
constexpr double kNearZ = -1.0;
constexpr double kFarZ = -14.5;
constexpr double kHalfWidth = 40.0;
constexpr double kRepeat = 2.0;
// The squares run askew, so that no row lines up with the pixels.
constexpr double kTurn = 0.5;

// sRGB's transfer function each way, on values from 0 to 1.
double linearFromSrgb(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double srgbFromLinear(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// Level `level` of the checkerboard's mipmap: each texel the mean, in linear light as the ground
// truth averages, of the level-0 texels it covers.
std::vector<GLubyte> checkerboardLevel(int level)
{
    const int size = kTexels >> level;
    const int span = 1 << level;
    std::vector<GLubyte> texels;
    texels.reserve(4 * static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int light = 0;
            for (int v = y * span; v < (y + 1) * span; ++v) {
                for (int u = x * span; u < (x + 1) * span; ++u) {
                    light += (u / kSquareTexels + v / kSquareTexels) % 2 == 0 ? 1 : 0;
                }
            }
            const double share = static_cast<double>(light) / (span * span);
            for (int c = 0; c < 4; ++c) {
                const double mean = share * linearFromSrgb(kLight[c] / 255.0) +
                                    (1.0 - share) * linearFromSrgb(kDark[c] / 255.0);
                texels.push_back(static_cast<GLubyte>(std::lround(255.0 * srgbFromLinear(mean))));
            }
        }
    }
    return texels;
}

class Checkerboard : public PassScene {
  public:
    explicit Checkerboard(bool mipmapped)
    {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        const int levels = mipmapped ? 7 : 1;
        for (int level = 0; level < levels; ++level) {
            const int size = kTexels >> level;
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         checkerboardLevel(level).data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
        // Near squares are magnified either way, and stay sharp either way.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }
    ~Checkerboard() override { glDeleteTextures(1, &texture_); }
    Checkerboard(const Checkerboard&) = delete;
    Checkerboard& operator=(const Checkerboard&) = delete;

    void draw() const override
    {
        glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
        glDisable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glBegin(GL_TRIANGLE_STRIP);
        corner(-kHalfWidth, kNearZ);
        corner(kHalfWidth, kNearZ);
        corner(-kHalfWidth, kFarZ);
        corner(kHalfWidth, kFarZ);
        glEnd();
        glPopAttrib();
    }

  private:
    static void corner(double x, double z)
    {
        glTexCoord2d((x * std::cos(kTurn) - z * std::sin(kTurn)) / kRepeat,
                     (x * std::sin(kTurn) + z * std::cos(kTurn)) / kRepeat);
        glVertex3d(x, kFloorY, z);
    }

    GLuint texture_ = 0;
};

class NearestCheckerboard : public Checkerboard {
  public:
    NearestCheckerboard() : Checkerboard(false) {}
};

class MipmappedCheckerboard : public Checkerboard {
  public:
    MipmappedCheckerboard() : Checkerboard(true) {}
};

}  // namespace

extern const BenchScene kCheckerboardScene{
    "checkerboard",
    "texture aliasing: a checkerboard floor to the horizon, sampled nearest without mipmaps",
    makeScene<NearestCheckerboard>};

extern const BenchScene kMipmappedCheckerboardScene{
    "checkerboard-mipmapped",
    "the checkerboard floor with mipmaps, trilinearly filtered: the control",
    makeScene<MipmappedCheckerboard>};
