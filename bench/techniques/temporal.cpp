// Temporal anti-aliasing: the pass drawn straight into a texture with its depth, resolved with
// the history by bench/glsl/temporal.glsl into the other history texture, which
// bench/glsl/temporal_present.glsl shows in the window.
#define GL_GLEXT_PROTOTYPES
#include "bench/techniques/temporal.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "antialias/antialias.h"
#include "bench/error.h"
#include "bench/glsl/srgb_glsl.h"
#include "bench/glsl/temporal_glsl.h"
#include "bench/glsl/temporal_present_glsl.h"
#include "bench/techniques/shader.h"

namespace {

// Turns the choices into preprocessor lines, so each combination compiles to a shader of its own.
// A choice that is off is still defined, as in "#define DEPTH_REJECTION 0". HISTORY_FILTER carries
// the enumerator's number, so renumbering that enum changes what the shader is told.
std::string defines(const TemporalChoices& choices)
{
    auto define = [](const char* name, bool on) {
        return std::string("#define ") + name + (on ? " 1\n" : " 0\n");
    };
    return define("FLOAT_HISTORY", choices.floatHistory) +
           define("VARIANCE_CLIP", choices.varianceClip) + "#define HISTORY_FILTER " +
           std::to_string(static_cast<int>(choices.historyFilter)) + "\n" +
           define("DEPTH_REJECTION", choices.depthRejection) +
           define("CROSS_NEIGHBOURHOOD", choices.crossNeighbourhood) +
           define("RESET_WHERE_TOLD", choices.resetWhereTold) +
           define("ADAPTIVE_WEIGHT", choices.adaptiveWeight) +
           define("RECONSTRUCTION", choices.reconstruction);
}

}  // namespace

TemporalAntialiasing::TemporalAntialiasing(int width, int height, JitterPattern pattern,
                                           double weight, TemporalChoices choices)
    : width_(width),
      height_(height),
      pattern_(std::move(pattern)),
      weight_(weight),
      choices_(choices)
{
    // drawFrame picks its jitter by the remainder of the frame count over the pattern's size,
    // which an empty pattern would make a division by zero.
    if (pattern_.empty()) {
        throw std::invalid_argument("temporal anti-aliasing needs a jitter to draw with");
    }
    // Held in a named string because the list below keeps only a pointer into it, which must stay
    // valid while the shader compiles.
    const std::string choiceLines = defines(choices_);
    program_ = std::make_unique<FragmentProgram>(
        "temporal anti-aliasing",
        std::initializer_list<const char*>{choiceLines.c_str(), kTemporalGlsl});
    present_ = std::make_unique<FragmentProgram>(
        "temporal anti-aliasing's picture",
        std::initializer_list<const char*>{kSrgbGlsl, kTemporalPresentGlsl});
    glUseProgram(program_->id());
    // These unit numbers are a contract with drawFrame, which binds the pass to unit 0, the
    // history to 1, its depth to 2, the last depth to 3 and the reset mask to 4.
    glUniform1i(program_->uniform("current"), 0);
    glUniform1i(program_->uniform("history"), 1);
    glUniform1i(program_->uniform("depth"), 2);
    // Asked for only when the choice is compiled in, because uniform() throws for a name the
    // shader does not use. The same holds for "reset" here and "jitter" in drawFrame.
    if (choices_.depthRejection) {
        glUniform1i(program_->uniform("lastDepth"), 3);
        glUniform2f(program_->uniform("depthRange"), static_cast<GLfloat>(passNear),
                    static_cast<GLfloat>(passFar));
    }
    if (choices_.resetWhereTold) {
        glUniform1i(program_->uniform("reset"), 4);
    }
    glUniform2f(program_->uniform("size"), static_cast<GLfloat>(width),
                static_cast<GLfloat>(height));
    glUseProgram(present_->id());
    glUniform1i(present_->uniform("history"), 0);
    glUseProgram(0);

    // The pass as the window would store it, 8-bit codes written raw and decoded when read;
    // each depth read texel by texel; the histories filtered by the GL, in linear light.
    glGenTextures(1, &colour_);
    makeTexture(colour_, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height, GL_NEAREST);
    // Depths and histories come in pairs so that a frame can read the last one while writing the
    // other. The colour is used up within its own frame, so both pass framebuffers share one
    // texture.
    glGenTextures(2, depths_);
    glGenTextures(2, histories_);
    glGenFramebuffers(2, passFramebuffers_);
    glGenFramebuffers(2, historyFramebuffers_);
    GLenum status = GL_FRAMEBUFFER_COMPLETE;
    for (int i = 0; i < 2; ++i) {
        makeTexture(depths_[i], GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, width,
                    height, GL_NEAREST);
        makeTexture(histories_[i], choices_.floatHistory ? GL_RGBA16F : GL_SRGB8_ALPHA8, GL_RGBA,
                    choices_.floatHistory ? GL_FLOAT : GL_UNSIGNED_BYTE, width, height, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, passFramebuffers_[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depths_[i], 0);
        // Once a framebuffer has failed, its status is kept, so a later complete one cannot hide
        // it.
        if (status == GL_FRAMEBUFFER_COMPLETE) {
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, historyFramebuffers_[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, histories_[i],
                               0);
        if (status == GL_FRAMEBUFFER_COMPLETE) {
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Run by hand because the destructor is not called for a constructor that throws. The
        // reset texture is not made yet at this point.
        release();
        throw BenchError(std::string("temporal anti-aliasing: this GL cannot draw into ") +
                         (choices_.floatHistory ? "a 16-bit float" : "an sRGB") + " texture of " +
                         std::to_string(width) + "x" + std::to_string(height) +
                         " or a depth texture");
    }
    if (choices_.resetWhereTold) {
        glGenTextures(1, &reset_);
        makeTexture(reset_, GL_R8, GL_RED, GL_UNSIGNED_BYTE, width, height, GL_NEAREST);
        // Starts the mask with no pixel marked, since the texture's contents are undefined until
        // something is uploaded.
        resetWhere(std::vector<bool>(static_cast<size_t>(width) * height, false));
    }
    upsideDown_ = drawsLikeTheWindowUpsideDown();
}

TemporalAntialiasing::~TemporalAntialiasing()
{
    release();
}

// Serves both the destructor and a failed constructor. Deleting the name 0 is ignored by the GL,
// so it also works where reset_ was never made.
void TemporalAntialiasing::release()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, historyFramebuffers_);
    glDeleteFramebuffers(2, passFramebuffers_);
    glDeleteTextures(2, histories_);
    glDeleteTextures(2, depths_);
    glDeleteTextures(1, &colour_);
    glDeleteTextures(1, &reset_);
}

void TemporalAntialiasing::restart()
{
    // The count alone is enough: the next drawFrame starts the pattern over, gets a weight of 1
    // and reprojects by its own camera. The textures keep their old contents.
    frames_ = 0;
}

// `pixels` must hold width_ x height_ entries, row after row in the texture's order. A
// vector<bool> has no array of bytes to hand to the GL, so it is spread into codes, where 255 is
// read by the shader as 1.0.
void TemporalAntialiasing::resetWhere(const std::vector<bool>& pixels)
{
    std::vector<GLubyte> codes(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        codes[i] = pixels[i] ? 255 : 0;
    }
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows are tightly packed here, but by default the GL takes each to start on a multiple of 4
    // bytes: a row 6 wide would be read as 8. The push and pop around it put the caller's setting
    // back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, reset_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RED, GL_UNSIGNED_BYTE,
                    codes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopClientAttrib();
}

void TemporalAntialiasing::drawFrame(const PassScene& scene, double aspect, const CameraPose& pose)
{
    // frames_ still counts the frames before this one: with 8 jitters and 9 frames drawn, this
    // frame takes jitter 1.
    const Jitter jitter = pattern_[static_cast<size_t>(frames_) % pattern_.size()];
    // The two indices trade places each frame: `last` is what the previous frame wrote and is only
    // read now, while current_ is overwritten.
    const int last = current_;
    current_ = 1 - current_;
    glPushAttrib(GL_VIEWPORT_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT);
    glViewport(0, 0, width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, passFramebuffers_[current_]);
    // The pass's values are codes already, so they must reach the sRGB texture raw; with the
    // encoding on they would be encoded a second time.
    glDisable(GL_FRAMEBUFFER_SRGB);
    if (upsideDown_) {
        glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
    drawPosedPass(scene, aspect, pose, jitter);
    // Back to the GL's default clip control before the resolve, so that only the scene's pass is
    // flipped.
    if (upsideDown_) {
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }

    ++frames_;
    // Counted after the increment, so the first frame divides by 1. With weight_ at 0.1 the
    // weights run 1, 0.5, 0.33 and so on, as in a running mean, and stay at 0.1 from the tenth
    // frame.
    const double weight = std::max(weight_, 1.0 / frames_);
    // The history is reprojected by the cameras without their jitters: it holds the scene as
    // the unjittered camera sees it.
    const Matrix viewProjection = ::viewProjection(aspect, pose);
    // Undoes this frame's camera and applies the last one's, leading from a place in this picture
    // to its place in the history. The first frame has no last camera and uses its own, which
    // gives the identity up to rounding.
    const Matrix reprojection =
        product(frames_ == 1 ? viewProjection : lastViewProjection_, inverse(viewProjection));
    GLfloat reproject[16];
    std::copy(reprojection.begin(), reprojection.end(), reproject);
    // Stored only after the reprojection has used the old value; any earlier, and every frame
    // would seem to have a still camera.
    lastViewProjection_ = viewProjection;

    glBindFramebuffer(GL_FRAMEBUFFER, historyFramebuffers_[current_]);
    // Bound from the highest unit down so that unit 0 is left active, which the history's bind for
    // the presenting pass relies on.
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, reset_);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, depths_[last]);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, depths_[current_]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, histories_[last]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glUseProgram(program_->id());
    glUniformMatrix4fv(program_->uniform("reproject"), 1, GL_FALSE, reproject);
    glUniform1f(program_->uniform("weight"), static_cast<GLfloat>(weight));
    glUniform1i(program_->uniform("upsideDown"), upsideDown_ ? 1 : 0);
    if (choices_.reconstruction) {
        glUniform2f(program_->uniform("jitter"), static_cast<GLfloat>(jitter.x),
                    static_cast<GLfloat>(jitter.y));
    }
    glUseProgram(0);
    // An 8-bit sRGB history needs the GL to encode the linear result as it is written; a float
    // history stores it unchanged.
    if (!choices_.floatHistory) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    }
    program_->drawOverViewport();
    // Off again before the window is drawn, so the presenting shader's output is stored as it is.
    // It stays off on return, as the attributes pushed above do not include it.
    glDisable(GL_FRAMEBUFFER_SRGB);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Shows the history just written, which the next frame will read as its last.
    glBindTexture(GL_TEXTURE_2D, histories_[current_]);
    present_->drawOverViewport();
    for (GLenum unit : {GL_TEXTURE4, GL_TEXTURE3, GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glPopAttrib();
}
