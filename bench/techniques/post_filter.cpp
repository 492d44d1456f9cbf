// The post-process filter: the picture drawn into a texture, then filtered into the window by
// bench/glsl/fxaa.glsl.
#define GL_GLEXT_PROTOTYPES
#include "bench/techniques/post_filter.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <stdexcept>
#include <string>

#include "bench/error.h"
#include "bench/glsl/fxaa_glsl.h"
#include "bench/glsl/srgb_glsl.h"
#include "bench/techniques/shader.h"

namespace {

std::string refusal(const std::string& why)
{
    return "the post-process filter: " + why;
}

}  // namespace

// Checks the sample count, builds the shader, then makes the framebuffers. A constructor that
// throws never reaches its destructor, so a failure after the GL objects exist has to release them
// here.
PostFilter::PostFilter(int width, int height, int samples, AveragingSpace averaging)
    : width_(width), height_(height), samples_(samples), averaging_(averaging)
{
    // Starts at 0 so that a GL which does not know the query leaves it there and is reported as
    // offering none. Asking for 8 where the limit is 4 says "at most 4x".
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    if (samples > 1 && samples > most) {
        throw BenchError(
            refusal(std::to_string(samples) + "x multisampling: this GL offers " +
                    (most > 1 ? "at most " + std::to_string(most) + "x" : std::string("none"))));
    }
    // The shader first: when the GL refuses it, there are no objects to release.
    program_ = std::make_unique<FragmentProgram>(
        "the post-process filter", std::initializer_list<const char*>{kSrgbGlsl, kFxaaGlsl});
    // glUniform calls act on the program in use, so it is bound for these and unbound after.
    // `picture` reads texture unit 0, the unit `filter` has to bind the texture on.
    glUseProgram(program_->id());
    glUniform1i(program_->uniform("picture"), 0);
    // One pixel's step in texture coordinates: a width of 800 gives 0.00125.
    glUniform2f(program_->uniform("texel"), 1.0f / static_cast<GLfloat>(width),
                1.0f / static_cast<GLfloat>(height));
    glUniform1i(program_->uniform("linearLight"), averaging == AveragingSpace::LinearLight);
    glUseProgram(0);

    // In linear light the texture decodes what the passes wrote raw (GL_FRAMEBUFFER_SRGB off),
    // so its bilinear blend mixes light, not stored values.
    const GLenum format = averaging == AveragingSpace::LinearLight ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    glGenTextures(1, &texture_);
    makeTexture(texture_, static_cast<GLint>(format), GL_RGBA, GL_UNSIGNED_BYTE, width, height,
                GL_LINEAR);

    // All the names are generated even for a plain pass; the multisampled ones then simply get no
    // storage or attachments.
    glGenRenderbuffers(3, renderbuffers_);
    glGenFramebuffers(2, framebuffers_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              renderbuffers_[0]);
    // The check is of the framebuffer bound now, so it must come before the multisampled one is
    // bound below.
    const GLenum single = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (samples > 1) {
        // The same format as the texture, so the resolve may blit straight into it.
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[2]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width,
                                         height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  renderbuffers_[1]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffers_[2]);
    }
    // Without multisampling there is no second framebuffer to check, so it counts as complete.
    const GLenum multiple =
        samples > 1 ? glCheckFramebufferStatus(GL_FRAMEBUFFER) : GL_FRAMEBUFFER_COMPLETE;
    // Done before the outcome is looked at, so the window's framebuffer is bound again on success
    // and on failure alike.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (single != GL_FRAMEBUFFER_COMPLETE || multiple != GL_FRAMEBUFFER_COMPLETE) {
        release();
        throw BenchError(refusal(
            std::string("this GL cannot draw into ") +
            (single != GL_FRAMEBUFFER_COMPLETE ? "a texture" : "a multisampled renderbuffer") +
            " of " + std::to_string(width) + "x" + std::to_string(height)));
    }
}

PostFilter::~PostFilter()
{
    release();
}

// Serves the destructor and the constructor's failure path. GL ignores zero names when deleting,
// and the context that made the objects must be current.
void PostFilter::release()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers_);
    glDeleteRenderbuffers(3, renderbuffers_);
    glDeleteTextures(1, &texture_);
}

// The scene may be captured by reference because `filter` runs the callback before it returns.
void PostFilter::draw(const PassScene& scene, double aspect, Jitter view)
{
    filter([&scene, aspect, view] { drawJitteredPass(scene, aspect, view.x, view.y); });
}

// Draws the input offscreen, resolves it if multisampled, then runs the shader over the window.
// The one viewport serves both the input and the shader's pass.
void PostFilter::filter(const std::function<void()>& drawInput)
{
    glViewport(0, 0, width_, height_);
    // A multisampled picture goes to the second framebuffer; a plain one goes straight into the
    // texture's.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[samples_ > 1 ? 1 : 0]);
    drawInput();
    if (samples_ > 1) {
        // With GL_FRAMEBUFFER_SRGB on, the resolve decodes the samples, averages them in
        // linear light and encodes the mean.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers_[0]);
        if (averaging_ == AveragingSpace::LinearLight) {
            glEnable(GL_FRAMEBUFFER_SRGB);
        }
        // The read binding is still the multisampled framebuffer, as only the draw binding was
        // changed. The rectangles are of equal size, as a multisample resolve requires, and depth
        // is left out because the filter reads colour alone.
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        // Turned off whichever way the blend goes, so the shader's output reaches the window
        // without a further encoding by GL and the next input is written raw.
        glDisable(GL_FRAMEBUFFER_SRGB);
    }
    // The texture must not be sampled while it is attached to the framebuffer being drawn into, so
    // the window's is bound first.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    program_->drawOverViewport();
    glBindTexture(GL_TEXTURE_2D, 0);
}
