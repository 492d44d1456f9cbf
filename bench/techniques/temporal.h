// Temporal anti-aliasing: one jittered pass a frame, blended into a history of the frames
// before it that is moved with the camera, as renderers that cannot afford many passes a frame
// do. The scene is still and the camera only pans, so moving the history is resampling it by
// the camera's known shift; nothing else needs reprojecting.
#ifndef JITTERSCENE_BENCH_TEMPORAL_H
#define JITTERSCENE_BENCH_TEMPORAL_H

#include <GL/gl.h>

#include <memory>

#include "bench/patterns/patterns.h"

class FragmentProgram;

// The current pass's share of each frame once the history has settled.
inline constexpr double kTemporalWeight = 0.1;

class TemporalAntialiasing {
  public:
    // For pictures of width x height, the passes jittered by `pattern`'s offsets in turn, the
    // current pass weighted 1/n in the n-th frame since the start and `weight` from 1/weight
    // frames on (so the first frames are the plain mean of their passes). The history is
    // 8-bit sRGB, blended in linear light. Needs a current context with framebuffer objects
    // and GLSL 1.30; throws std::runtime_error naming what the GL refuses.
    TemporalAntialiasing(int width, int height, JitterPattern pattern,
                         double weight = kTemporalWeight);
    ~TemporalAntialiasing();
    TemporalAntialiasing(const TemporalAntialiasing&) = delete;
    TemporalAntialiasing& operator=(const TemporalAntialiasing&) = delete;

    // Forgets the history: the next frame is the first.
    void restart();

    // One frame with the scene moved by `view` window pixels: the next pass drawn into the
    // window, the history resampled (Catmull-Rom cubic) where the last frame's view puts it,
    // clamped to the range of the pass's 3 x 3 neighbourhood, blended with the pass, kept, and
    // left in the window.
    void drawFrame(double aspect, Jitter view);

  private:
    void release();

    int width_, height_;
    JitterPattern pattern_;
    double weight_;
    int frames_ = 0;  // since the start
    Jitter lastView_;
    GLuint textures_[3] = {0, 0, 0};      // this frame's pass; the two histories
    GLuint framebuffers_[3] = {0, 0, 0};  // the same
    int history_ = 1;                     // the texture holding the last frame's result
    std::unique_ptr<FragmentProgram> program_;
};

#endif
