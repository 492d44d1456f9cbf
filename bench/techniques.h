// The ways the benchmark anti-aliases the scene: jittered passes averaged in the accumulation
// buffer, multisampling, the two together, and the passes averaged by blending, as a program
// without an accumulation buffer would. Each leaves its picture in the window's colour buffer.
#ifndef JITTERSCENE_BENCH_TECHNIQUES_H
#define JITTERSCENE_BENCH_TECHNIQUES_H

#include <GL/gl.h>

#include <vector>

// One sub-pixel offset of the projection, in window pixels.
struct Jitter {
    double x = 0.0;
    double y = 0.0;
};

using JitterPattern = std::vector<Jitter>;

// The program's eight offsets in pass order, as single-precision values widened, the way
// renderFrame passes its table on.
const JitterPattern& programPattern();

// `passes` offsets of the centred Hammersley set, the same every time: pass i at
// ((i + 1/2) / N, (r(i) + 1/2) / N) of the pixel from its lower-left corner, r(i) being i's
// binary digits mirrored about the point (0.1 for 1, 0.01 for 2, 0.11 for 3). With N a power
// of two, every grid of N equal cells across the pixel (N x 1, 1 x N and each shape between)
// has one offset in each cell. One pass is the pixel's centre: no jitter.
JitterPattern hammersleyPattern(int passes);

// One pass as the program draws it, cleared first: its projection moved by `jitter`.
void drawPass(double aspect, Jitter jitter);

// The passes of `pattern` averaged in the accumulation buffer, each weighted 1/N, and the mean
// returned to the colour buffer: renderFrame's frame, for any pattern.
void accumulatePasses(double aspect, const JitterPattern& pattern);

// The sample counts from 2 to GL_MAX_SAMPLES this GL grants for a colour buffer, each once.
std::vector<int> multisampleCounts();

// A multisampled offscreen colour and depth buffer, resolved into the window. A multisampled
// GLUT window would be simpler, but some implementations (llvmpipe among them) read such a
// window back unresolved.
class MultisampleFramebuffer {
  public:
    MultisampleFramebuffer(int width, int height, int samples);
    ~MultisampleFramebuffer();
    MultisampleFramebuffer(const MultisampleFramebuffer&) = delete;
    MultisampleFramebuffer& operator=(const MultisampleFramebuffer&) = delete;

    // One pass, multisampled, with each pixel's samples averaged into the window.
    void drawResolved(double aspect, Jitter jitter);

    // The passes of `pattern`, each multisampled and resolved, averaged in the accumulation
    // buffer with weight 1/N.
    void accumulatePasses(double aspect, const JitterPattern& pattern);

  private:
    int width_, height_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
};

// Averaging without an accumulation buffer, as a core-profile port would: each pass drawn into
// an 8-bit framebuffer object, added into a 32-bit floating-point one by blending with weight
// 1/N, and the sum copied to the window. It averages the values as stored, where Mesa's
// accumulation buffer decodes them to linear light first.
class BlendAverager {
  public:
    BlendAverager(int width, int height);
    ~BlendAverager();
    BlendAverager(const BlendAverager&) = delete;
    BlendAverager& operator=(const BlendAverager&) = delete;

    void render(double aspect, const JitterPattern& pattern);

  private:
    int width_, height_;
    GLuint framebuffers_[2] = {0, 0};  // the pass, the sum
    GLuint passTexture_ = 0;
    GLuint renderbuffers_[2] = {0, 0};  // the pass's depth, the sum's colour
};

#endif
