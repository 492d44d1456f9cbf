// Temporal anti-aliasing: one jittered pass a frame, blended into a history of the frames
// before it, as renderers that cannot afford many passes a frame do. Each pixel's history is
// found by reprojection: the point its depth puts it at, carried through this frame's camera
// and the last one's, wherever the camera went.
#ifndef JITTERSCENE_BENCH_TEMPORAL_H
#define JITTERSCENE_BENCH_TEMPORAL_H

#include <GL/gl.h>

#include <memory>
#include <vector>

#include "antialias/antialias.h"
#include "bench/error.h"
#include "bench/patterns/patterns.h"
#include "bench/sweep/camera.h"

class FragmentProgram;

// The current pass's share of each frame once the history has settled, where the pixel is
// still and its history trusted.
inline constexpr double kTemporalWeight = 0.1;

// The parts of the resolve, each of which has a simpler alternative to be measured against.
struct TemporalChoices {
    bool floatHistory = true;  // a 16-bit float history; else 8-bit sRGB
    bool varianceClip = true;  // history clipped to the neighbourhood's variance box in YCoCg;
                               // else clamped to its RGB range
    // How the history is read where the reprojection puts it, between texels.
    enum class Filter { Bilinear, CatmullRom, Lanczos };
    Filter historyFilter = Filter::Lanczos;  // else Catmull-Rom in 5 bilinear taps, or 1 tap
    bool depthRejection = true;  // history dropped where the reprojected depth disagrees
    // The box, and the nearest depth, from the pixel and its four nearest: a tighter box that
    // holds less of what the history should not keep, and half the reads; else the 3 x 3.
    bool crossNeighbourhood = true;
    // The history also dropped on the pixels resetWhere names: what perfect rejection gives,
    // the baseline rejection is measured against.
    bool resetWhereTold = false;
    // The pass's share raised from the weight at rest where the pixel moved (its resampled
    // history blurs, and the view has changed the shading) and where its history had to be
    // clipped far (it is stale); else the weight everywhere.
    bool adaptiveWeight = true;
    // The pass reconstructed at each pixel's centre from the 3 x 3 of its jittered samples,
    // each weighted by a Blackman-Harris window of its distance; else the pixel's own sample.
    bool reconstruction = false;
};

class TemporalAntialiasing {
  public:
    // For pictures of width x height, the passes jittered by `pattern`'s offsets in turn, the
    // current pass weighted 1/n in the n-th frame since the start and `weight` from 1/weight
    // frames on (so the first frames are the plain mean of their passes), or more where the
    // choices raise it, blended in linear
    // light. Needs a current context with framebuffer objects, float textures and GLSL 1.30;
    // throws a BenchError naming what the GL refuses.
    TemporalAntialiasing(int width, int height, JitterPattern pattern,
                         double weight = kTemporalWeight, TemporalChoices choices = {});
    ~TemporalAntialiasing();
    TemporalAntialiasing(const TemporalAntialiasing&) = delete;
    TemporalAntialiasing& operator=(const TemporalAntialiasing&) = delete;

    // Forgets the history: the next frame is the first.
    void restart();

    // With resetWhereTold, the pixels (in a picture's order) where the next frames keep
    // nothing of the history, until told again.
    void resetWhere(const std::vector<bool>& pixels);

    // One frame of `scene` from `pose`: the next pass drawn into a texture with its depth, the
    // history reprojected through both frames' cameras, dropped where the depth it was seen at
    // disagrees, held to the pass's neighbourhood, blended with the pass, kept, and shown in
    // the window.
    void drawFrame(const PassScene& scene, double aspect, const CameraPose& pose);

  private:
    void release();

    int width_, height_;
    JitterPattern pattern_;
    double weight_;
    TemporalChoices choices_;
    bool upsideDown_ = false;  // the pass drawn mirrored, to rasterize as the window does
    int frames_ = 0;           // since the start
    Matrix lastViewProjection_{};
    // Textures: the pass's colour; its depth in turn with the last one's; the two histories.
    GLuint colour_ = 0, depths_[2] = {0, 0}, histories_[2] = {0, 0};
    GLuint passFramebuffers_[2] = {0, 0};     // the colour with each depth
    GLuint historyFramebuffers_[2] = {0, 0};  // each history
    GLuint reset_ = 0;                        // where resetWhere said, with resetWhereTold
    int current_ = 0;                         // this frame's depth and history
    std::unique_ptr<FragmentProgram> program_, present_;
};

#endif
