// Ordered-grid supersampling: one large pass, then a box filter in a fragment shader.
#define GL_GLEXT_PROTOTYPES
#include "bench/techniques/supersampling.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <stdexcept>

#include "bench/error.h"
#include "bench/glsl/box_filter_glsl.h"
#include "bench/glsl/srgb_glsl.h"
#include "bench/techniques/shader.h"

// Compares the enlarged size with three limits in turn and words the first one exceeded. For
// example, 1920x1080 at factor 8 needs 15360x8640, which fits limits of 16384 each way; at factor
// 9 it needs 17280x9720, and the width is refused.
std::string supersamplingLimit(int width, int height, int factor)
{
    GLint texture = 0;
    GLint renderbuffer = 0;
    // The viewport limit is a pair, one for each direction, while the texture and renderbuffer
    // limits are single numbers that bound both sides.
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // Widened before multiplying, so a size too large for int is still compared and reported
    // correctly.
    const long long wide = static_cast<long long>(width) * factor;
    const long long high = static_cast<long long>(height) * factor;
    const std::string need = std::to_string(factor) + "x" + std::to_string(factor) +
                             " supersampling of " + std::to_string(width) + "x" +
                             std::to_string(height) + " draws " + std::to_string(wide) + "x" +
                             std::to_string(high) + " pixels, ";
    if (wide > texture || high > texture) {
        return need + "more than this GL's largest texture (GL_MAX_TEXTURE_SIZE " +
               std::to_string(texture) + ")";
    }
    if (wide > renderbuffer || high > renderbuffer) {
        return need + "more than this GL's largest renderbuffer (GL_MAX_RENDERBUFFER_SIZE " +
               std::to_string(renderbuffer) + ")";
    }
    if (wide > viewport[0] || high > viewport[1]) {
        return need + "more than this GL's largest viewport (GL_MAX_VIEWPORT_DIMS " +
               std::to_string(viewport[0]) + "x" + std::to_string(viewport[1]) + ")";
    }
    return "";
}

OrderedSupersampling::OrderedSupersampling(int width, int height, int factor)
    : width_(width), height_(height), factor_(factor)
{
    // Checked before any GL object exists. Passing it also means that the int products of size and
    // factor below cannot overflow, since both are within limits that are GLints themselves.
    const std::string limit = supersamplingLimit(width, height, factor);
    if (!limit.empty()) {
        throw BenchError(limit);
    }
    // The shader first: when the GL refuses it, there are no objects to release.
    boxFilter_ = std::make_unique<FragmentProgram>(
        "the supersampling box filter",
        std::initializer_list<const char*>{kSrgbGlsl, kBoxFilterGlsl});
    // glUniform1i writes to the program in use, so it is bound for the two calls. Both values stay
    // with the program, and draw() does not set them again; sampler 0 means the texture unit
    // draw() must find active.
    glUseProgram(boxFilter_->id());
    glUniform1i(boxFilter_->uniform("samples"), 0);
    glUniform1i(boxFilter_->uniform("factor"), factor);
    glUseProgram(0);
    const int wide = width * factor;
    const int high = height * factor;
    // Written raw by the fixed-function pipeline (GL_FRAMEBUFFER_SRGB stays off), so it holds
    // the same values a plain pass puts in the window; read back, it decodes them.
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, wide, high, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // Nearest filtering hands the shader single samples, leaving the averaging to it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Depth serves only the large pass and is never sampled, so a renderbuffer is enough; it has
    // the colour texture's size.
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, wide, high);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The window's framebuffer is bound again before the status is acted on, so success and
    // failure leave the same binding.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // The destructor does not run when the constructor throws, so the three GL objects are
        // deleted by hand; boxFilter_ is a finished member and releases itself.
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &depth_);
        glDeleteTextures(1, &texture_);
        throw BenchError(std::to_string(factor) + "x" + std::to_string(factor) +
                         " supersampling: this GL cannot draw into an sRGB texture of " +
                         std::to_string(wide) + "x" + std::to_string(high));
    }
}

// Defined here and not in the header, where FragmentProgram is only declared and the unique_ptr
// could not delete it.
OrderedSupersampling::~OrderedSupersampling()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &depth_);
    glDeleteTextures(1, &texture_);
}

// The jitter grows with the picture: at factor 4, a view moved by 0.25 window pixels moves the
// large pass by 1 of its own pixels, which is the same distance once filtered down.
void OrderedSupersampling::draw(const PassScene& scene, double aspect, Jitter view)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_ * factor_, height_ * factor_);
    // A window pixel is factor pixels of the large picture.
    drawJitteredPass(scene, aspect, view.x * factor_, view.y * factor_);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The filter's quad fills whatever the viewport is, so the window's size must be set before it
    // is drawn.
    glViewport(0, 0, width_, height_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    boxFilter_->drawOverViewport();
    // Unbound because the next draw() renders into this very texture.
    glBindTexture(GL_TEXTURE_2D, 0);
}
