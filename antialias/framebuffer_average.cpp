// Averaging without an accumulation buffer: each pass is drawn into an sRGB texture of its own,
// written raw as the window is and decoded when sampled, all sharing one depth buffer; one
// full-screen draw takes the mean of the textures, in a fragment shader where the GL has GLSL
// and through the texture units where it has not, encoded back
// through GL_FRAMEBUFFER_SRGB as Mesa's accumulation buffer does, straight into the window
// where its buffer takes sRGB writes, else into a mean texture that one blit puts in the
// window. Only a GL with fewer texture units than passes takes them in groups, each group's
// mean added with its weight into a float sum.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "antialias/antialias.h"
#include "antialias/frame_averager.h"

namespace {

constexpr int kPasses = 8;

class FramebufferAverager : public FrameAverager {
  public:
    FramebufferAverager(int textureUnits, bool intoWindow);
    ~FramebufferAverager() override;
    FramebufferAverager(const FramebufferAverager&) = delete;
    FramebufferAverager& operator=(const FramebufferAverager&) = delete;

    // Null when this GL can draw into every object at a small size, else why not.
    std::string check();
    OrientationProbeDrawing probeDrawing();

    std::string begin(const GLint viewport[4]) override;
    void beginPass(int index) override;
    void endPass() override {}
    void end() override;

  private:
    bool grouped() const { return groupSize_ < kPasses; }
    void resize(GLsizei width, GLsizei height);
    std::string checkSize();
    void clipUpright(bool upright);
    void addGroupToSum(int count, GLenum kept);
    void drawMean(const GLint viewport[4], bool mirrored);

    int groupSize_;  // pass textures, and passes a group takes
    GLuint depth_ = 0;
    GLuint passTextures_[kPasses] = {};
    GLuint passFramebuffers_[kPasses] = {};
    // Made only where the mean cannot be encoded straight into the window.
    GLuint meanTexture_ = 0;
    GLuint meanFramebuffer_ = 0;
    GLuint sumTexture_ = 0;  // made only where the passes go in groups
    GLuint sumFramebuffer_ = 0;
    // Where this GL has GLSL and the passes go in one group.
    TextureMeanProgram meanProgram_;
    // Decided once, by a probe: whether passes are drawn upside down (GL_UPPER_LEFT) and the
    // mean mirrored on its way to the window, because this GL rasterizes its objects like its
    // window only that way.
    bool flipped_ = false;
    GLsizei width_ = 0;
    GLsizei height_ = 0;
    GLint viewport_[4] = {0, 0, 0, 0};
    GLint clipOrigin_ = GL_LOWER_LEFT;
    GLint clipDepthMode_ = GL_NEGATIVE_ONE_TO_ONE;
};

// Whether the window's colour buffer, as this GL draws into it, encodes what is written to sRGB
// with GL_FRAMEBUFFER_SRGB on: the drawable is sRGB-capable and its draw buffer sRGB-encoded.
// Queried where the mean is drawn, since a GLX visual may say otherwise than the GL that
// draws into it.
bool windowTakesSrgbWrites()
{
    if (glVersion() < 30 && !hasGlExtension("GL_EXT_framebuffer_sRGB")) {
        return false;
    }
    GLint capable = GL_FALSE;
    glGetIntegerv(GL_FRAMEBUFFER_SRGB_CAPABLE_EXT, &capable);
    if (glVersion() < 30) {
        // The colour encoding of the window's own buffers can be asked for from 3.0 on.
        return glGetError() == GL_NO_ERROR && capable == GL_TRUE;
    }
    GLint drawBuffer = GL_FRONT;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    // The default framebuffer names its buffers by side.
    const GLenum attachment = drawBuffer == GL_BACK    ? GL_BACK_LEFT
                              : drawBuffer == GL_FRONT ? GL_FRONT_LEFT
                                                       : static_cast<GLenum>(drawBuffer);
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    return glGetError() == GL_NO_ERROR && capable == GL_TRUE && encoding == GL_SRGB;
}

std::string glString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The orientation probe's answer, kept for the process's GL (its vendor, renderer and version):
// every context of one GL rasterizes its objects and its windows alike, so choosing the
// framebuffer path again (as the benchmark does before each frame it times) need not draw and
// read the probe again. A viewport too small for the probe to tell is not taken as an answer.
bool probedOrientation(const OrientationProbeDrawing& drawing)
{
    static std::map<std::string, bool>& known = *new std::map<std::string, bool>;
    const std::string gl =
        glString(GL_VENDOR) + "\n" + glString(GL_RENDERER) + "\n" + glString(GL_VERSION);
    if (const auto found = known.find(gl); found != known.end()) {
        return found->second;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const bool flipped = drawsLikeTheWindowUpsideDown(drawing);
    if (viewport[2] >= kLeastOrientationProbeSize && viewport[3] >= kLeastOrientationProbeSize) {
        known.emplace(gl, flipped);
    }
    return flipped;
}

void makeTextureFramebuffer(GLuint texture, GLuint framebuffer, GLuint depth)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    // Drawn one texel to a pixel, so nothing is filtered.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (depth != 0) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void sizeTexture(GLuint texture, GLint internalFormat, GLenum type, GLsizei width, GLsizei height)
{
    if (texture == 0) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

FramebufferAverager::FramebufferAverager(int textureUnits, bool intoWindow)
    : groupSize_(std::clamp(textureUnits, 1, kPasses))
{
    glGenRenderbuffers(1, &depth_);
    glGenTextures(groupSize_, passTextures_);
    glGenFramebuffers(groupSize_, passFramebuffers_);
    if (!intoWindow) {
        glGenTextures(1, &meanTexture_);
        glGenFramebuffers(1, &meanFramebuffer_);
    }
    if (grouped()) {
        glGenTextures(1, &sumTexture_);
        glGenFramebuffers(1, &sumFramebuffer_);
    } else {
        meanProgram_ = makeTextureMeanProgram();
    }
    // A renderbuffer is attached only once it has been bound, so it has a size first: one the
    // orientation probe can draw in.
    resize(kMostOrientationProbeSize, kMostOrientationProbeSize);
    for (int i = 0; i < groupSize_; ++i) {
        makeTextureFramebuffer(passTextures_[i], passFramebuffers_[i], depth_);
    }
    if (!intoWindow) {
        makeTextureFramebuffer(meanTexture_, meanFramebuffer_, 0);
    }
    if (grouped()) {
        makeTextureFramebuffer(sumTexture_, sumFramebuffer_, 0);
    }
}

FramebufferAverager::~FramebufferAverager()
{
    glDeleteFramebuffers(groupSize_, passFramebuffers_);
    glDeleteTextures(groupSize_, passTextures_);
    if (meanTexture_ != 0) {
        glDeleteFramebuffers(1, &meanFramebuffer_);
        glDeleteTextures(1, &meanTexture_);
    }
    if (grouped()) {
        glDeleteFramebuffers(1, &sumFramebuffer_);
        glDeleteTextures(1, &sumTexture_);
    }
    glDeleteRenderbuffers(1, &depth_);
    deleteTextureMeanProgram(meanProgram_);
}

void FramebufferAverager::resize(GLsizei width, GLsizei height)
{
    for (int i = 0; i < groupSize_; ++i) {
        sizeTexture(passTextures_[i], GL_SRGB8_ALPHA8, GL_UNSIGNED_BYTE, width, height);
    }
    sizeTexture(meanTexture_, GL_SRGB8_ALPHA8, GL_UNSIGNED_BYTE, width, height);
    sizeTexture(sumTexture_, GL_RGBA32F, GL_FLOAT, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    width_ = width;
    height_ = height;
}

// Empty when every framebuffer a frame draws into can be drawn into at the current size, else
// why not.
std::string FramebufferAverager::checkSize()
{
    GLuint framebuffers[kPasses + 2] = {};
    std::copy(passFramebuffers_, passFramebuffers_ + groupSize_, framebuffers);
    framebuffers[groupSize_] = meanFramebuffer_;
    framebuffers[groupSize_ + 1] = sumFramebuffer_;
    return framebuffersUnusable(framebuffers, groupSize_ + 2, width_, height_);
}

std::string FramebufferAverager::check()
{
    if (!checkSize().empty()) {
        return std::string(
                   "this OpenGL cannot average the passes in a framebuffer: it cannot "
                   "draw into sRGB") +
               (grouped() ? " and 32-bit floating-point" : "") + " colour attachments";
    }
    // The probe draws in the pass textures at the size the first frame will have, so that they
    // are alike to the shaders it makes (llvmpipe's differ for textures of power-of-two sizes);
    // a size they cannot take is left to the first frame to report.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLsizei width = viewport[0] + viewport[2];
    const GLsizei height = viewport[1] + viewport[3];
    if (width > 0 && height > 0 && (width != width_ || height != height_)) {
        resize(width, height);
        if (!checkSize().empty()) {
            resize(kMostOrientationProbeSize, kMostOrientationProbeSize);
            glGetError();
        }
    }
    flipped_ = probedOrientation(probeDrawing());
    return {};
}

// The probe drawn as a frame draws, so that what this GL compiles for it (llvmpipe: a shader
// for each state and buffer format) the frame finds made: into the first pass's object with
// the caller's state, as the passes draw with it, depth and all; into the window as the mean
// is drawn, over a pass texture cleared to white.
OrientationProbeDrawing FramebufferAverager::probeDrawing()
{
    OrientationProbeDrawing drawing;
    drawing.objectFramebuffer = passFramebuffers_[0];
    drawing.intoObject = [](const std::function<void()>& pattern) {
        // Seen only where lighting is off.
        glColor3f(1.0f, 1.0f, 1.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
        pattern();
    };
    if (meanProgram_.program == 0) {
        return drawing;
    }
    drawing.intoWindow = [this](const std::function<void()>& pattern) {
        // One white pass is enough for a mean that is not black.
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, passFramebuffers_[0]);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glDisable(GL_BLEND);
        glEnable(GL_FRAMEBUFFER_SRGB);
        drawTextureMeanProgramOver(meanProgram_, passTextures_, viewport, width_, height_, false,
                                   pattern);
    };
    return drawing;
}

// Sets the clip origin for drawing a mean, or back for drawing passes: the textures are already
// the right way up for each other, so only the passes flip.
void FramebufferAverager::clipUpright(bool upright)
{
    if (flipped_) {
        glClipControl(upright ? GL_LOWER_LEFT : GL_UPPER_LEFT, static_cast<GLenum>(clipDepthMode_));
    }
}

// Adds the mean of the first `count` pass textures, weighted by their share of the passes, to
// the float sum weighted by `kept`: GL_ZERO replaces it, GL_ONE adds to it.
void FramebufferAverager::addGroupToSum(int count, GLenum kept)
{
    clipUpright(true);
    addTextureMeanToSum(sumFramebuffer_, passTextures_, count,
                        static_cast<GLfloat>(count) / static_cast<GLfloat>(kPasses), kept, width_,
                        height_);
    clipUpright(false);
}

std::string FramebufferAverager::begin(const GLint viewport[4])
{
    // Reaching the viewport's far corner, a pass lands on the same pixels as in the window.
    const GLsizei width = viewport[0] + viewport[2];
    const GLsizei height = viewport[1] + viewport[3];
    if (width != width_ || height != height_) {
        resize(width, height);
        if (std::string why = checkSize(); !why.empty()) {
            // Nothing is kept of the failed size; the next frame tries again.
            resize(0, 0);
            glGetError();
            return why;
        }
    }
    std::copy(viewport, viewport + 4, viewport_);
    if (flipped_) {
        glGetIntegerv(GL_CLIP_ORIGIN, &clipOrigin_);
        glGetIntegerv(GL_CLIP_DEPTH_MODE, &clipDepthMode_);
        glClipControl(GL_UPPER_LEFT, static_cast<GLenum>(clipDepthMode_));
    }
    return {};
}

void FramebufferAverager::beginPass(int index)
{
    const int slot = index % groupSize_;
    if (slot == 0 && index > 0) {
        addGroupToSum(groupSize_, index == groupSize_ ? GL_ZERO : GL_ONE);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, passFramebuffers_[slot]);
}

// Draws the mean of the passes (or of their sum) over `viewport` of the bound framebuffer,
// encoded to sRGB.
void FramebufferAverager::drawMean(const GLint viewport[4], bool mirrored)
{
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_FRAMEBUFFER_SRGB);
    if (grouped()) {
        drawTextureMeanOver(&sumTexture_, 1, viewport, width_, height_, mirrored);
    } else if (meanProgram_.program != 0) {
        drawTextureMeanProgramOver(meanProgram_, passTextures_, viewport, width_, height_,
                                   mirrored);
    } else {
        drawTextureMeanOver(passTextures_, kPasses, viewport, width_, height_, mirrored);
    }
    glPopAttrib();
}

void FramebufferAverager::end()
{
    if (grouped()) {
        addGroupToSum((kPasses - 1) % groupSize_ + 1, GL_ONE);
    }
    const GLint* v = viewport_;
    if (meanFramebuffer_ == 0) {
        // Mirrored back by its texture coordinates if the passes were drawn upside down.
        clipUpright(true);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        drawMean(v, flipped_);
        if (flipped_) {
            glClipControl(static_cast<GLenum>(clipOrigin_), static_cast<GLenum>(clipDepthMode_));
        }
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, meanFramebuffer_);
    clipUpright(true);
    const GLint whole[4] = {0, 0, width_, height_};
    drawMean(whole, false);
    if (flipped_) {
        glClipControl(static_cast<GLenum>(clipOrigin_), static_cast<GLenum>(clipDepthMode_));
    }
    // Copied as stored, GL_FRAMEBUFFER_SRGB being off; mirrored back if the passes were not.
    const GLint top = v[1] + v[3];
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(v[0], v[1], v[0] + v[2], top, v[0], flipped_ ? top : v[1], v[0] + v[2],
                      flipped_ ? v[1] : top, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

std::unique_ptr<FrameAverager> makeFramebufferAverager(std::string& why)
{
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // The float sum is asked for only where the passes outnumber the units.
    why = missingFramebufferFeatures(units < kPasses);
    if (!why.empty()) {
        return nullptr;
    }
    auto averager = std::make_unique<FramebufferAverager>(units, windowTakesSrgbWrites());
    why = averager->check();
    if (!why.empty()) {
        return nullptr;
    }
    return averager;
}

std::string framebuffersUnusable(const GLuint framebuffers[], int count, GLsizei width,
                                 GLsizei height)
{
    bool outOfMemory = false;
    for (GLenum error; (error = glGetError()) != GL_NO_ERROR;) {
        outOfMemory = outOfMemory || error == GL_OUT_OF_MEMORY;
    }
    GLenum status = GL_FRAMEBUFFER_COMPLETE;
    for (int i = 0; i < count && status == GL_FRAMEBUFFER_COMPLETE; ++i) {
        if (framebuffers[i] != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!outOfMemory && status == GL_FRAMEBUFFER_COMPLETE) {
        return {};
    }
    return "cannot average the passes in a framebuffer at " + std::to_string(width) + " x " +
           std::to_string(height) + ": " +
           (outOfMemory ? "OpenGL is out of memory" : "its framebuffer is incomplete");
}
