// The ways the benchmark anti-aliases the scene: jittered passes averaged in the accumulation
// buffer or by the renderer's framebuffer mean, multisampling, and the two together. Each
// averages either in linear light or as the values are stored, and leaves its picture in the
// framebuffer that was bound for drawing when it began (the window, unless said otherwise).
#ifndef JITTERSCENE_BENCH_TECHNIQUES_H
#define JITTERSCENE_BENCH_TECHNIQUES_H

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/error.h"
#include "bench/metrics/quality.h"
#include "bench/patterns/patterns.h"
#include "bench/sweep/camera.h"

// Draws one pass with the jitter it is given into the framebuffer bound for drawing.
using PassDrawing = std::function<void(Jitter)>;

// jittered_passes.cpp: whether the window has an accumulation buffer at all.
bool hasAccumulationBuffer();

// The passes of `pattern`, each drawn into the window by `draw`, averaged in the accumulation
// buffer with weight 1/N (in single precision, as renderFrame weights its passes) and the mean
// returned to the colour buffer.
void accumulate(const JitterPattern& pattern, const PassDrawing& draw);

// renderFrame's frame of `scene`, for any pattern.
void accumulatePasses(const PassScene& scene, double aspect, const JitterPattern& pattern);

// The renderer's framebuffer mean in `space`, made in the current context, for the points that
// share it; throws a BenchError with the renderer's line where this GL cannot make one.
std::shared_ptr<FramebufferMean> framebufferMean(AveragingSpace space);

// The same for a running mean, which one progressive point owns.
std::shared_ptr<RunningFramebufferMean> runningFramebufferMean(AveragingSpace space);

// The passes of `pattern` averaged over the viewport by `mean`, each drawn by `draw` into the
// framebuffer that is bound when it is called, the mean written to the window. Throws
// a BenchError with the mean's line when it cannot.
void averageInFramebuffer(const JitterPattern& pattern, FramebufferMean& mean,
                          const PassDrawing& draw);

// renderFrame's passes of `scene`, for any pattern, through `mean`.
void averagePassesInFramebuffer(const PassScene& scene, double aspect, const JitterPattern& pattern,
                                FramebufferMean& mean);

// progressive.cpp: progressive accumulation, the camera still. Frame `frame` (from 0) draws one
// pass, jittered by the pattern's offset `frame` (cycling), adds it into `mean`, which holds the
// frames before it (frame 0 restarts it), and writes the mean so far to the window. Throws
// a BenchError with the mean's line when it cannot. `scene` drawn from `pose` where one is given.
void drawProgressiveFrame(const PassScene& scene, double aspect, const JitterPattern& pattern,
                          int frame, RunningFramebufferMean& mean,
                          const CameraPose* pose = nullptr);

// The floor of the program's frame: its eight passes of `scene`, each cleared and drawn into the
// window with its own jitter, and nothing averaged.
void drawFloor(const PassScene& scene, double aspect);

// What precedes each timed renderFrame averaged `averaging`'s way, untimed, wherever the program's
// frame is measured: choosing the path (which releases the objects of the path it leaves), and one
// frame that sizes its buffers.
void prepareProgramFrame(FrameAveraging averaging);

// multisampling.cpp: why the window's colour buffer does not take sRGB-encoded writes
// (GL_FRAMEBUFFER_SRGB), which a linear-light resolve straight into it needs; empty where it
// does.
std::string srgbWindowUnavailable();

// The sample counts from 2 to GL_MAX_SAMPLES this GL grants, each once.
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
    MultisampleFramebuffer(int width, int height, int samples, AveragingSpace space);
    ~MultisampleFramebuffer();
    MultisampleFramebuffer(const MultisampleFramebuffer&) = delete;
    MultisampleFramebuffer& operator=(const MultisampleFramebuffer&) = delete;

    // One pass of `scene`, multisampled, with each pixel's samples averaged into the bound
    // framebuffer.
    // Where it is a pass of `mean`, which has flipped its clip space, the pass is drawn upright
    // and mirrored on its way, so the samples lie where they do in any other pass.
    void drawResolved(const PassScene& scene, double aspect, Jitter jitter,
                      const FramebufferMean* mean = nullptr);

  private:
    int width_, height_;
    AveragingSpace space_;
    GLuint framebuffers_[2] = {0, 0};      // the multisampled pass, its resolve before mirroring
    GLuint renderbuffers_[3] = {0, 0, 0};  // colour, depth, the resolve's colour
};

#endif
