// A post-process anti-aliasing filter of the FXAA kind (luma edges found, followed to their
// ends and blended across), run on one plain pass or on a multisampled one, as a program that
// has only its finished picture would anti-alias it.
#ifndef JITTERSCENE_BENCH_POST_FILTER_H
#define JITTERSCENE_BENCH_POST_FILTER_H

#include <GL/gl.h>

#include <functional>
#include <memory>

#include "bench/error.h"
#include "bench/metrics/quality.h"
#include "bench/techniques/techniques.h"

class FragmentProgram;

class PostFilter {
  public:
    // Filters pictures of width x height drawn with `samples` samples a pixel (1 for a plain
    // pass), resolved and blended `averaging`'s way: as stored, or in linear light through
    // sRGB textures. Needs a current context with framebuffer objects and GLSL 1.30; throws
    // a BenchError naming what the GL refuses.
    PostFilter(int width, int height, int samples, AveragingSpace averaging);
    ~PostFilter();
    PostFilter(const PostFilter&) = delete;
    PostFilter& operator=(const PostFilter&) = delete;

    // `scene` moved by `view` window pixels, drawn, resolved and filtered into the window's
    // colour buffer.
    void draw(const PassScene& scene, double aspect, Jitter view);

    // Whatever `drawInput` draws (into a framebuffer of the window's size with a depth buffer,
    // clearing it itself), filtered into the window's colour buffer. Leaves the window's
    // framebuffer bound and the viewport at the window's size.
    void filter(const std::function<void()>& drawInput);

  private:
    void release();

    int width_, height_, samples_;
    AveragingSpace averaging_;
    GLuint texture_ = 0;
    GLuint framebuffers_[2] = {0, 0};      // the filter's input; the multisampled picture
    GLuint renderbuffers_[3] = {0, 0, 0};  // the input's depth; the multisampled colour, depth
    std::unique_ptr<FragmentProgram> program_;
};

#endif
