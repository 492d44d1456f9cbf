// The ways the benchmark anti-aliases the scene: jittered passes averaged in the accumulation
// buffer or in a floating-point framebuffer object, multisampling, and the two together. Each
// averages either in linear light or as the values are stored, and leaves its picture in the
// framebuffer that was bound for drawing when it began (the window, unless said otherwise).
#ifndef JITTERSCENE_BENCH_TECHNIQUES_H
#define JITTERSCENE_BENCH_TECHNIQUES_H

#include <GL/gl.h>

#include <functional>
#include <vector>

#include "bench/patterns.h"
#include "bench/quality.h"

// Draws one pass with the jitter it is given into the framebuffer bound for drawing.
using PassDrawing = std::function<void(Jitter)>;

// One pass as the program draws it, cleared first: its projection moved by `jitter`.
void drawPass(double aspect, Jitter jitter);

// accumulation.cpp: whether the window has an accumulation buffer at all.
bool hasAccumulationBuffer();

// The passes of `pattern`, each drawn into the window by `draw`, averaged in the accumulation
// buffer with weight 1/N (in single precision, as renderFrame weights its passes) and the mean
// returned to the colour buffer.
void accumulate(const JitterPattern& pattern, const PassDrawing& draw);

// renderFrame's frame, for any pattern.
void accumulatePasses(double aspect, const JitterPattern& pattern);

// framebuffer_averaging.cpp: null when the window's colour buffer takes sRGB-encoded writes
// (GL_FRAMEBUFFER_SRGB), which a linear-light resolve straight into it needs; else why not.
const char* srgbWindowUnavailable();

// Averaging without an accumulation buffer: each pass drawn into an 8-bit framebuffer object,
// added into a 32-bit floating-point one by blending with weight 1/N, and the sum written to the
// window. In linear light the pass's buffer is sRGB (written raw, decoded when read) and the sum
// is encoded into it on the way out, then copied raw; as stored, neither. The float sum loses
// nothing a pass adds.
class FramebufferAverager {
  public:
    FramebufferAverager(int width, int height, Averaging space);
    ~FramebufferAverager();
    FramebufferAverager(const FramebufferAverager&) = delete;
    FramebufferAverager& operator=(const FramebufferAverager&) = delete;

    // `draw` draws each pass into the pass's framebuffer, which is bound when it is called.
    void render(const JitterPattern& pattern, const PassDrawing& draw);
    void render(double aspect, const JitterPattern& pattern);

  private:
    int width_, height_;
    Averaging space_;
    GLuint framebuffers_[2] = {0, 0};  // the pass, the sum
    GLuint passTexture_ = 0;
    GLuint renderbuffers_[2] = {0, 0};  // the pass's depth, the sum's colour
};

// multisampling.cpp: the sample counts from 2 to GL_MAX_SAMPLES this GL grants, each once.
std::vector<int> multisampleCounts();

// Where multisample `index` of `samples` lies in a pixel, from its centre, as this GL places it.
Jitter multisamplePosition(int samples, int index);

// A multisampled offscreen colour and depth buffer, resolved into the framebuffer bound for
// drawing. Stored, the colour is 8-bit and the resolve averages its values; in linear light it
// is sRGB, written raw and resolved with GL_FRAMEBUFFER_SRGB on, which decodes each sample,
// averages and encodes. A multisampled GLUT window would be simpler, but some implementations
// (llvmpipe among them) read such a window back unresolved.
class MultisampleFramebuffer {
  public:
    MultisampleFramebuffer(int width, int height, int samples, Averaging space);
    ~MultisampleFramebuffer();
    MultisampleFramebuffer(const MultisampleFramebuffer&) = delete;
    MultisampleFramebuffer& operator=(const MultisampleFramebuffer&) = delete;

    // One pass, multisampled, with each pixel's samples averaged into the bound framebuffer.
    void drawResolved(double aspect, Jitter jitter);

  private:
    int width_, height_;
    Averaging space_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
};

#endif
