// Ordered-grid supersampling: the scene drawn once into a framebuffer object `factor` times the
// window's size each way, and each window pixel the mean of its factor x factor samples,
// averaged in linear light like the truth it is measured against.
#ifndef JITTERSCENE_BENCH_SUPERSAMPLING_H
#define JITTERSCENE_BENCH_SUPERSAMPLING_H

#include <GL/gl.h>

#include <memory>
#include <string>

#include "bench/error.h"
#include "bench/techniques/techniques.h"

class FragmentProgram;

// Why this GL cannot supersample a width x height window `factor` times each way, naming the
// limit (its largest texture, renderbuffer or viewport) and the size it would need; empty
// when it can.
std::string supersamplingLimit(int width, int height, int factor);

class OrderedSupersampling {
  public:
    // Needs a current context with framebuffer objects and GLSL 1.30; throws
    // a BenchError with supersamplingLimit's line when the GL cannot.
    OrderedSupersampling(int width, int height, int factor);
    ~OrderedSupersampling();
    OrderedSupersampling(const OrderedSupersampling&) = delete;
    OrderedSupersampling& operator=(const OrderedSupersampling&) = delete;

    // `scene` with the frame's projection, moved by `view` window pixels, drawn large and
    // box-filtered into the window's colour buffer. Leaves the window's framebuffer bound and
    // the viewport at the window's size.
    void draw(const PassScene& scene, double aspect, Jitter view);

    int factor() const { return factor_; }

  private:
    int width_, height_, factor_;
    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
    GLuint depth_ = 0;
    std::unique_ptr<FragmentProgram> boxFilter_;
};

#endif
