// Jittered passes averaged by blending into a floating-point framebuffer object, in linear light
// or as the values are stored: the way a program without an accumulation buffer averages.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "bench/techniques.h"

namespace {

// Which of the window's colour buffers is drawn to: the front one when single-buffered.
GLenum windowColourBuffer()
{
    GLint drawBuffer = GL_FRONT;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    return drawBuffer == GL_BACK || drawBuffer == GL_BACK_LEFT ? GL_BACK_LEFT : GL_FRONT_LEFT;
}

// The texture, as a quad over the whole of the bound framebuffer, added with weight `weight`.
void addTexture(GLuint texture, int width, int height, GLfloat weight)
{
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT |
                 GL_VIEWPORT_BIT);
    glViewport(0, 0, width, height);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendColor(0.0f, 0.0f, 0.0f, weight);
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopAttrib();
}

void blit(int width, int height)
{
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace

const char* srgbWindowUnavailable()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, windowColourBuffer(),
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    return encoding == GL_SRGB ? nullptr
                               : "the window's colour buffer is not sRGB-capable, so a resolve "
                                 "in linear light cannot be encoded into it";
}

FramebufferAverager::FramebufferAverager(int width, int height, Averaging space)
    : width_(width), height_(height), space_(space)
{
    glGenTextures(1, &passTexture_);
    glBindTexture(GL_TEXTURE_2D, passTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, space == Averaging::LinearLight ? GL_SRGB8_ALPHA8 : GL_RGBA8,
                 width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // One texel to a pixel: no filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenRenderbuffers(2, renderbuffers_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, width, height);

    glGenFramebuffers(2, framebuffers_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, passTexture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              renderbuffers_[0]);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              renderbuffers_[1]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

FramebufferAverager::~FramebufferAverager()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers_);
    glDeleteRenderbuffers(2, renderbuffers_);
    glDeleteTextures(1, &passTexture_);
}

void FramebufferAverager::render(const JitterPattern& pattern, const PassDrawing& draw)
{
    const GLfloat weight = 1.0f / static_cast<GLfloat>(pattern.size());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Jitter& jitter : pattern) {
        // Written raw either way: GL_FRAMEBUFFER_SRGB is off while the pass draws.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
        draw(jitter);
        // An sRGB texture is decoded to linear light when sampled; an 8-bit one is not.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[1]);
        addTexture(passTexture_, width_, height_, weight);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[1]);
    if (space_ == Averaging::LinearLight) {
        // Encoded into the pass's sRGB buffer, free now, then copied raw, so the window's own
        // encoding does not matter.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers_[0]);
        glEnable(GL_FRAMEBUFFER_SRGB);
        blit(width_, height_);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[0]);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    blit(width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void FramebufferAverager::render(double aspect, const JitterPattern& pattern)
{
    render(pattern, [aspect](Jitter jitter) { drawPass(aspect, jitter); });
}
