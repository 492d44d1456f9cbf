// Alpha-tested cut-outs: a diamond-mesh fence running away from the eye in front of a green wall,
// its holes cut by GL_ALPHA_TEST. Multisampling leaves the bars' edges inside the fence as
// jagged as a pass does, since the test keeps or drops whole pixels; its variant turns alpha
// into coverage where the pass is multisampled.
#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "bench/scenes/scenes.h"

namespace {

// The texture: two diamonds each way of 16 texels, their bars three texels wide.
constexpr int kTexels = 32;
constexpr int kDiamond = 16;
const GLubyte kBar[3] = {210, 170, 60};
const GLubyte kWall[3] = {80, 115, 90};

// The fence: 12 units long, 4 high, turned 40 degrees about the vertical through its middle 5
// units ahead; each repeat of the texture 0.4 units square, so that a bar is some two pixels
// wide in its middle at 250 x 250.
constexpr double kLength = 12.0;
constexpr double kHeight = 4.0;
constexpr double kRepeat = 0.4;

// Whether texel (x, y) is on a bar: near a diagonal either way.
bool onBar(int x, int y)
{
    const int rising = (x + y) % kDiamond;
    const int falling = (x - y + kTexels) % kDiamond;
    return std::min(rising, kDiamond - rising) <= 1 || std::min(falling, kDiamond - falling) <= 1;
}

class Fence : public PassScene {
  public:
    explicit Fence(bool alphaToCoverage) : alphaToCoverage_(alphaToCoverage)
    {
        // The holes have the bars' colour too, so that filtering blends only their alpha.
        std::vector<GLubyte> texels;
        for (int y = 0; y < kTexels; ++y) {
            for (int x = 0; x < kTexels; ++x) {
                texels.insert(texels.end(), {kBar[0], kBar[1], kBar[2],
                                             static_cast<GLubyte>(onBar(x, y) ? 255 : 0)});
            }
        }
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexels, kTexels, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // Filtered, the alpha's half-way line is a smooth outline for the test to cut along.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }
    ~Fence() override { glDeleteTextures(1, &texture_); }
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;

    void draw() const override
    {
        glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_MULTISAMPLE_BIT |
                     GL_CURRENT_BIT);
        glDisable(GL_LIGHTING);
        // The wall, far enough behind to fill the view at any aspect up to 3.
        glColor3ubv(kWall);
        glBegin(GL_TRIANGLE_STRIP);
        glVertex3d(-20.0, -6.0, -12.0);
        glVertex3d(20.0, -6.0, -12.0);
        glVertex3d(-20.0, 6.0, -12.0);
        glVertex3d(20.0, 6.0, -12.0);
        glEnd();

        GLint sampleBuffers = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        if (alphaToCoverage_ && sampleBuffers > 0) {
            glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        } else {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GEQUAL, 0.5f);
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glPushMatrix();
        glTranslated(0.3, 0.0, -5.0);
        glRotated(40.0, 0.0, 1.0, 0.0);
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2d(0.0, 0.0);
        glVertex3d(-kLength / 2.0, -kHeight / 2.0, 0.0);
        glTexCoord2d(kLength / kRepeat, 0.0);
        glVertex3d(kLength / 2.0, -kHeight / 2.0, 0.0);
        glTexCoord2d(0.0, kHeight / kRepeat);
        glVertex3d(-kLength / 2.0, kHeight / 2.0, 0.0);
        glTexCoord2d(kLength / kRepeat, kHeight / kRepeat);
        glVertex3d(kLength / 2.0, kHeight / 2.0, 0.0);
        glEnd();
        glPopMatrix();
        glPopAttrib();
    }

  private:
    bool alphaToCoverage_;
    GLuint texture_ = 0;
};

class AlphaTestedFence : public Fence {
  public:
    AlphaTestedFence() : Fence(false) {}
};

class AlphaToCoverageFence : public Fence {
  public:
    AlphaToCoverageFence() : Fence(true) {}
};

}  // namespace

extern const BenchScene kFenceScene{
    "fence", "alpha-tested cut-outs: a diamond-mesh fence whose holes GL_ALPHA_TEST cuts",
    makeScene<AlphaTestedFence>};

extern const BenchScene kAlphaToCoverageFenceScene{
    "fence-alpha-to-coverage",
    "the fence with alpha to coverage in place of the test where the pass is multisampled",
    makeScene<AlphaToCoverageFence>, "fence"};
