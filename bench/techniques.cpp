// Jittered passes, multisampling and blending: each anti-aliases the scene its own way.
#define GL_GLEXT_PROTOTYPES
#include "bench/techniques.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <set>

#include "antialias/antialias.h"
#include "scene/scene.h"

namespace {

// Mirrors the binary digits of `i` about the point: 1 -> 0.1, 2 -> 0.01, 3 -> 0.11 (binary).
double radicalInverse(unsigned int i)
{
    // Zero gives 0.0 because the loop never runs. Any other index lands strictly between 0 and 1,
    // and 6 (binary 110) gives 0.25 + 0.125 = 0.375.
    double value = 0.0;
    double digit = 0.5;
    for (; i != 0; i >>= 1, digit /= 2.0) {
        value += (i & 1u) * digit;
    }
    return value;
}

// Puts the window's framebuffer back, for reading and drawing.
void bindWindow()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// One picture for each offset, drawn into the window by `draw`, averaged in the accumulation
// buffer and returned to the colour buffer.
void accumulate(const JitterPattern& pattern, const std::function<void(Jitter)>& draw)
{
    // Weighted as renderFrame weights its passes: in single precision.
    const GLfloat weight = 1.0f / static_cast<GLfloat>(pattern.size());
    // Each glAccum below adds to what the buffer holds, so without this clear the previous picture
    // would carry into the mean.
    glClear(GL_ACCUM_BUFFER_BIT);
    for (const Jitter& jitter : pattern) {
        draw(jitter);
        // This reads the colour buffer as `draw` left it, so it has to run before the next pass
        // clears that buffer.
        glAccum(GL_ACCUM, weight);
    }
    // The weights already sum to one, up to rounding, so the mean goes back unscaled.
    glAccum(GL_RETURN, 1.0f);
}

}  // namespace

const JitterPattern& programPattern()
{
    // antialias.cpp's jitterPattern8; bench_test proves that these passes give renderFrame's
    // picture exactly.
    static const float table[8][2] = {
        {-0.334818f, 0.435331f},  {0.286438f, -0.393495f}, {0.459462f, 0.141540f},
        {-0.414498f, -0.192829f}, {-0.183790f, 0.082102f}, {-0.079263f, -0.317383f},
        {0.102254f, 0.299133f},   {0.164216f, -0.054399f},
    };
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const JitterPattern pattern = [] {
        JitterPattern offsets;
        for (const auto& [x, y] : table) {
            offsets.push_back({x, y});
        }
        return offsets;
    }();
    return pattern;
}

// Four passes give (-0.375, -0.375), (-0.125, 0.125), (0.125, -0.125) and (0.375, 0.375): x steps
// evenly while y follows the mirrored digits. One pass falls on the pixel's centre, and a count of
// zero or less gives an empty pattern.
JitterPattern hammersleyPattern(int passes)
{
    JitterPattern pattern;
    for (int i = 0; i < passes; ++i) {
        const double n = passes;
        // Half a cell in from the edge of the pixel, so every offset lies strictly inside it.
        pattern.push_back({(i + 0.5) / n - 0.5, radicalInverse(i) + 0.5 / n - 0.5});
    }
    return pattern;
}

void drawPass(double aspect, Jitter jitter)
{
    // Depth goes with colour: depths left by the previous pass would otherwise hide parts of this
    // one, whose projection is shifted.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    jitteredPerspective(50.0, aspect, 1.0, 15.0, jitter.x, jitter.y, 0.0, 0.0, 1.0);
    drawSolids();
}

// The window must be bound on entry, since neither this nor drawPass binds a framebuffer.
void accumulatePasses(double aspect, const JitterPattern& pattern)
{
    accumulate(pattern, [aspect](Jitter jitter) { drawPass(aspect, jitter); });
}

// The set drops repeats and sorts what remains. If a GL offers 2, 4 and 8, a request for 3 is
// granted as 4 and requests for 5 to 7 as 8, so the result is {2, 4, 8}. It is empty when nothing
// multisampled is granted.
std::vector<int> multisampleCounts()
{
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    std::set<int> granted;
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // A GL may round a count it does not offer up to one it does.
    for (int samples = 2; samples <= most; ++samples) {
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, 1, 1);
        GLint got = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
        // The count is read back from the renderbuffer, not taken from the request; below 2 it is
        // not multisampling.
        if (got >= 2) {
            granted.insert(got);
        }
    }
    glDeleteRenderbuffers(1, &renderbuffer);
    return {granted.begin(), granted.end()};
}

MultisampleFramebuffer::MultisampleFramebuffer(int width, int height, int samples)
    : width_(width), height_(height)
{
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(2, renderbuffers_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
    // Depth takes the same sample count as colour, because a framebuffer whose attachments differ
    // in samples is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              renderbuffers_[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              renderbuffers_[1]);
    bindWindow();
}

// The GL context that owns these objects must still be current here.
MultisampleFramebuffer::~MultisampleFramebuffer()
{
    bindWindow();
    glDeleteRenderbuffers(2, renderbuffers_);
    glDeleteFramebuffers(1, &framebuffer_);
}

void MultisampleFramebuffer::drawResolved(double aspect, Jitter jitter)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    drawPass(aspect, jitter);
    // Blitting from a multisampled buffer to a single-sampled one averages each pixel's samples.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A resolve needs source and destination rectangles of the same size, so width_ and height_
    // serve for both. The read binding is still framebuffer_, as only the draw binding was moved.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // Reading returns to the window too, so a glAccum that follows takes the resolved picture.
    bindWindow();
}

// Two averages nest: each blit averages a pixel's samples, then the accumulation buffer averages
// the passes. Four samples over eight passes put 32 samples in each pixel.
void MultisampleFramebuffer::accumulatePasses(double aspect, const JitterPattern& pattern)
{
    accumulate(pattern, [this, aspect](Jitter jitter) { drawResolved(aspect, jitter); });
}

BlendAverager::BlendAverager(int width, int height) : width_(width), height_(height)
{
    glGenTextures(1, &passTexture_);
    glBindTexture(GL_TEXTURE_2D, passTexture_);
    // Null reserves storage without filling it; drawPass clears it before it is read. The texture
    // has a single level, and the default minifying filter would need mipmaps.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // One texel to a pixel: no filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenRenderbuffers(2, renderbuffers_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
    // The sum is floating-point so that fractions survive. With eight passes a stored 100 adds
    // 12.5 steps each time, which an 8-bit buffer would have to round.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, width, height);

    glGenFramebuffers(2, framebuffers_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, passTexture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              renderbuffers_[0]);
    // The sum has no depth attachment, since only flat quads are drawn into it.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              renderbuffers_[1]);
    bindWindow();
}

BlendAverager::~BlendAverager()
{
    bindWindow();
    glDeleteFramebuffers(2, framebuffers_);
    glDeleteRenderbuffers(2, renderbuffers_);
    glDeleteTextures(1, &passTexture_);
}

void BlendAverager::render(double aspect, const JitterPattern& pattern)
{
    const GLfloat weight = 1.0f / static_cast<GLfloat>(pattern.size());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
    // Cleared once, before the loop, because blending adds to what is there. The sum starts from
    // the current clear colour, so it is the plain mean only while that colour is black.
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Jitter& jitter : pattern) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
        drawPass(aspect, jitter);

        // The pass, as a quad over the whole sum, added in with weight 1/N.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
        // Saves the enables, blend state and texture state changed below, so that the next
        // drawPass finds them as they were. The matrices are not covered.
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, passTexture_);
        // The texel replaces the current colour, which would otherwise tint the pass.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnable(GL_BLEND);
        glBlendColor(0.0f, 0.0f, 0.0f, weight);
        // The result is source × weight + sum × 1. Over four passes, a pixel that is full red in
        // three and black in one reaches 3 × 0.25 = 0.75.
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE);
        // With both matrices at identity, corners at ±1 fill the viewport, which must match the
        // buffers' size for texels to meet pixels one to one. Both matrices are left this way, so
        // each pass has to set its own projection.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(-1.0f, -1.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(1.0f, -1.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(1.0f, 1.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(-1.0f, 1.0f);
        glEnd();
        glPopAttrib();
    }
    // Only the finished sum is converted to the window's format, so that rounding happens once and
    // not at each pass.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[1]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    bindWindow();
}
