// The implementation's own multisampling, resolved as stored values or in linear light.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <set>
#include <string>

#include "bench/techniques/techniques.h"

namespace {

// Which of the window's colour buffers is drawn to: the front one when single-buffered.
GLenum windowColourBuffer()
{
    GLint drawBuffer = GL_FRONT;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    return drawBuffer == GL_BACK || drawBuffer == GL_BACK_LEFT ? GL_BACK_LEFT : GL_FRONT_LEFT;
}

}  // namespace

std::string srgbWindowUnavailable()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, windowColourBuffer(),
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    return encoding == GL_SRGB ? ""
                               : "the window's colour buffer is not sRGB-capable, so a resolve "
                                 "in linear light cannot be encoded into it";
}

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
        if (got >= 2) {
            granted.insert(got);
        }
    }
    glDeleteRenderbuffers(1, &renderbuffer);
    return {granted.begin(), granted.end()};
}

Jitter multisamplePosition(int samples, int index)
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The positions are the bound framebuffer's, from the pixel's lower-left corner.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, 1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    GLfloat position[2] = {0.5f, 0.5f};
    glGetMultisamplefv(GL_SAMPLE_POSITION, static_cast<GLuint>(index), position);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    glDeleteRenderbuffers(1, &renderbuffer);
    glDeleteFramebuffers(1, &framebuffer);
    return {position[0] - 0.5, position[1] - 0.5};
}

MultisampleFramebuffer::MultisampleFramebuffer(int width, int height, int samples,
                                               AveragingSpace space)
    : width_(width), height_(height), space_(space)
{
    const GLenum colour = space == AveragingSpace::LinearLight ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    glGenFramebuffers(2, framebuffers_);
    glGenRenderbuffers(3, renderbuffers_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, colour, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[2]);
    glRenderbufferStorage(GL_RENDERBUFFER, colour, width, height);

    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              renderbuffers_[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              renderbuffers_[1]);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              renderbuffers_[2]);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
}

MultisampleFramebuffer::~MultisampleFramebuffer()
{
    glDeleteRenderbuffers(3, renderbuffers_);
    glDeleteFramebuffers(2, framebuffers_);
}

void MultisampleFramebuffer::drawResolved(const PassScene& scene, double aspect, Jitter jitter,
                                          const FramebufferMean* mean)
{
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    // Multisamples lie where they do in the framebuffer, so a pass drawn upside down would
    // sample the scene at the mirror image of this GL's positions. The benchmark keeps
    // OpenGL's default depth range throughout.
    const bool mirrored = mean != nullptr && mean->passesDrawnUpsideDown();
    if (mirrored) {
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
    // Written raw: GL_FRAMEBUFFER_SRGB is off while the pass draws.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
    drawJitteredPass(scene, aspect, jitter.x, jitter.y);
    // Blitting from a multisampled buffer to a single-sampled one averages each pixel's samples.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER,
                      mirrored ? framebuffers_[1] : static_cast<GLuint>(target));
    if (space_ == AveragingSpace::LinearLight) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    }
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    if (mirrored) {
        // A resolve cannot mirror; this copy, raw, can.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[1]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
        glBlitFramebuffer(0, 0, width_, height_, 0, height_, width_, 0, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
}
