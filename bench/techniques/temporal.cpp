// Temporal anti-aliasing: the pass drawn into the window as a plain pass is, copied into an sRGB
// texture, and resolved with the history by bench/glsl/temporal.glsl into the other history
// texture, which is copied to the window.
#define GL_GLEXT_PROTOTYPES
#include "bench/techniques/temporal.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "antialias/antialias.h"
#include "bench/glsl/temporal_glsl.h"
#include "bench/techniques/shader.h"

TemporalAntialiasing::TemporalAntialiasing(int width, int height, JitterPattern pattern,
                                           double weight)
    : width_(width), height_(height), pattern_(std::move(pattern)), weight_(weight)
{
    if (pattern_.empty()) {
        throw std::invalid_argument("temporal anti-aliasing needs a jitter to draw with");
    }
    program_ = std::make_unique<FragmentProgram>("temporal anti-aliasing",
                                                 std::initializer_list<const char*>{kTemporalGlsl});
    glUseProgram(program_->id());
    glUniform1i(program_->uniform("current"), 0);
    glUniform1i(program_->uniform("history"), 1);
    glUniform2f(program_->uniform("size"), static_cast<GLfloat>(width),
                static_cast<GLfloat>(height));
    glUseProgram(0);

    // 8-bit sRGB, written raw by the copy from the window and encoded by the resolve, decoded
    // when sampled: its steps are finest in the dark, where the eye tells them apart.
    glGenTextures(3, textures_);
    glGenFramebuffers(3, framebuffers_);
    GLenum status = GL_FRAMEBUFFER_COMPLETE;
    for (int i = 0; i < 3; ++i) {
        glBindTexture(GL_TEXTURE_2D, textures_[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        // Read texel by texel; the shader filters the history itself.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[i],
                               0);
        if (status == GL_FRAMEBUFFER_COMPLETE) {
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        throw std::runtime_error(
            "temporal anti-aliasing: this GL cannot draw into an sRGB "
            "texture of " +
            std::to_string(width) + "x" + std::to_string(height));
    }
}

TemporalAntialiasing::~TemporalAntialiasing()
{
    release();
}

void TemporalAntialiasing::release()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(3, framebuffers_);
    glDeleteTextures(3, textures_);
}

void TemporalAntialiasing::restart()
{
    frames_ = 0;
}

void TemporalAntialiasing::drawFrame(double aspect, Jitter view)
{
    const Jitter jitter = pattern_[static_cast<size_t>(frames_) % pattern_.size()];
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawJitteredPass(aspect, view.x + jitter.x, view.y + jitter.y);
    // Drawn in the window, the pass is the plain pass to the pixel; copied as stored.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers_[0]);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);

    ++frames_;
    const double weight = std::max(weight_, 1.0 / frames_);
    const int next = 3 - history_;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[next]);
    glPushAttrib(GL_VIEWPORT_BIT | GL_TEXTURE_BIT);
    glViewport(0, 0, width_, height_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textures_[history_]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures_[0]);
    glUseProgram(program_->id());
    glUniform2f(program_->uniform("moved"), static_cast<GLfloat>(view.x - lastView_.x),
                static_cast<GLfloat>(view.y - lastView_.y));
    glUniform1f(program_->uniform("weight"), static_cast<GLfloat>(weight));
    glUseProgram(0);
    glEnable(GL_FRAMEBUFFER_SRGB);
    program_->drawOverViewport();
    glDisable(GL_FRAMEBUFFER_SRGB);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();

    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[next]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    history_ = next;
    lastView_ = view;
}
