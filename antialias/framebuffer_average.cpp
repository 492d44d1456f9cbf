// Averaging in framebuffer objects, for renderFrame's eight passes where the window has no
// accumulation buffer and for a mean of any number of passes in either space: each pass is drawn
// into a texture of its own (sRGB in linear light, written raw as the window is and decoded when
// sampled), all sharing one depth buffer, and one full-screen draw takes the mean of the
// textures, encoded back through GL_FRAMEBUFFER_SRGB in linear light as Mesa's accumulation
// buffer does, into a mean texture that one blit puts in the window. renderFrame's eight take the
// fragment shader where the GL has GLSL, and go straight into the window where its buffer takes
// sRGB writes. More passes than texture units are taken in groups, each group's mean added with
// its weight into a float sum, which a running mean keeps across frames.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "antialias/antialias.h"
#include "antialias/frame_averager.h"

namespace {

// renderFrame's passes, and the most pass textures a mean keeps: more are taken in groups.
constexpr int kPasses = 8;

// How a mean is taken and where it goes.
struct MeanWay {
    AveragingSpace space = AveragingSpace::LinearLight;
    bool anyCount = false;    // any number of passes, so the float sum is made whatever the units
    bool running = false;     // the sum kept across frames
    bool shader = false;      // eight passes in one group through the fragment shader, where it is
    bool intoWindow = false;  // drawn straight into the window, which takes sRGB writes
};

class PassAverager : public RunningFramebufferMean {
  public:
    PassAverager(int textureUnits, const MeanWay& way);
    ~PassAverager() override;
    PassAverager(const PassAverager&) = delete;
    PassAverager& operator=(const PassAverager&) = delete;

    // Empty when this GL can draw into every object at a small size, else why not.
    std::string check();

    std::string begin(const GLint viewport[4], int passes) override;
    void beginPass(int index) override;
    void end() override;
    bool passesDrawnUpsideDown() const override { return drawing_ && flipped_; }
    void restart() override { held_ = 0; }

  private:
    bool grouped() const { return groupSize_ < passes_; }
    bool usesSum() const { return grouped() || way_.running; }
    GLint passFormat() const
    {
        return way_.space == AveragingSpace::LinearLight ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    }
    OrientationProbeDrawing probeDrawing();
    void resize(GLsizei width, GLsizei height);
    void grow(int textures);
    std::string checkSize();
    void clipUpright(bool upright);
    void addGroupToSum(int count, GLenum kept);
    void drawMean(const GLint viewport[4], bool mirrored);

    MeanWay way_;
    int units_;  // pass textures, and the most passes a group takes
    GLuint depth_ = 0;
    GLuint passTextures_[kPasses] = {};
    GLuint passFramebuffers_[kPasses] = {};
    int sized_ = 0;  // pass textures given storage: only as many as a frame has needed
    // Made only where the mean cannot be encoded straight into the window.
    GLuint meanTexture_ = 0;
    GLuint meanFramebuffer_ = 0;
    // Made only where a mean may outnumber the units, or run on across frames.
    GLuint sumTexture_ = 0;
    GLuint sumFramebuffer_ = 0;
    // Where the shader is asked for, this GL has GLSL and eight passes go in one group.
    TextureMeanProgram meanProgram_;
    // Decided once for the GL, by a probe: whether passes are drawn upside down (GL_UPPER_LEFT)
    // and the mean mirrored on its way to the window, because this GL rasterizes its objects
    // like its window only that way.
    bool flipped_ = false;
    GLsizei width_ = 0;
    GLsizei height_ = 0;
    GLint viewport_[4] = {0, 0, 0, 0};
    GLint clipOrigin_ = GL_LOWER_LEFT;
    GLint clipDepthMode_ = GL_NEGATIVE_ONE_TO_ONE;
    // The frame being averaged.
    int passes_ = 0;
    int groupSize_ = 0;  // passes a group takes, the last group maybe fewer
    GLfloat weight_ = 0;
    bool drawing_ = false;  // between the mean's start and its end
    int held_ = 0;          // a running mean's passes of the frames before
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
// framebuffer path again (as the benchmark does before each frame it times), or making another
// mean, need not draw and read the probe again. A viewport too small for the probe to tell is
// not taken as an answer.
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
    // Read only at texel centres, which never wrap: clamped, llvmpipe samples without the
    // repeat's arithmetic for sizes other than powers of two, and compiles less for it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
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

PassAverager::PassAverager(int textureUnits, const MeanWay& way)
    : way_(way), units_(std::clamp(textureUnits, 1, kPasses))
{
    glGenRenderbuffers(1, &depth_);
    glGenTextures(units_, passTextures_);
    glGenFramebuffers(units_, passFramebuffers_);
    if (!way_.intoWindow) {
        glGenTextures(1, &meanTexture_);
        glGenFramebuffers(1, &meanFramebuffer_);
    }
    if (way_.anyCount || units_ < kPasses) {
        glGenTextures(1, &sumTexture_);
        glGenFramebuffers(1, &sumFramebuffer_);
    }
    if (way_.shader && units_ == kPasses) {
        meanProgram_ = makeTextureMeanProgram();
    }
    // A renderbuffer is attached only once it has been bound, so it has a size first: the
    // size the first frame will have (the viewport's far corner), which the orientation probe
    // can draw in too, so that nothing is made twice. renderFrame's passes all have their
    // textures from the start; any other mean, the first pass's, which the probe draws in.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLsizei width = viewport[0] + viewport[2];
    const GLsizei height = viewport[1] + viewport[3];
    if (width > 0 && height > 0) {
        resize(width, height);
    } else {
        resize(kMostOrientationProbeSize, kMostOrientationProbeSize);
    }
    grow(way_.anyCount ? 1 : units_);
    for (int i = 0; i < units_; ++i) {
        makeTextureFramebuffer(passTextures_[i], passFramebuffers_[i], depth_);
    }
    if (meanTexture_ != 0) {
        makeTextureFramebuffer(meanTexture_, meanFramebuffer_, 0);
    }
    if (sumTexture_ != 0) {
        makeTextureFramebuffer(sumTexture_, sumFramebuffer_, 0);
    }
}

PassAverager::~PassAverager()
{
    glDeleteFramebuffers(units_, passFramebuffers_);
    glDeleteTextures(units_, passTextures_);
    if (meanTexture_ != 0) {
        glDeleteFramebuffers(1, &meanFramebuffer_);
        glDeleteTextures(1, &meanTexture_);
    }
    if (sumTexture_ != 0) {
        glDeleteFramebuffers(1, &sumFramebuffer_);
        glDeleteTextures(1, &sumTexture_);
    }
    glDeleteRenderbuffers(1, &depth_);
    deleteTextureMeanProgram(meanProgram_);
}

// Gives the depth buffer, the mean, the sum and the pass textures that have storage the size
// `width` x `height`.
void PassAverager::resize(GLsizei width, GLsizei height)
{
    width_ = width;
    height_ = height;
    for (int i = 0; i < sized_; ++i) {
        sizeTexture(passTextures_[i], passFormat(), GL_UNSIGNED_BYTE, width, height);
    }
    sizeTexture(meanTexture_, passFormat(), GL_UNSIGNED_BYTE, width, height);
    sizeTexture(sumTexture_, GL_RGBA32F, GL_FLOAT, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// Gives the first `textures` pass textures the current size, where they have none yet.
void PassAverager::grow(int textures)
{
    for (int i = sized_; i < textures; ++i) {
        sizeTexture(passTextures_[i], passFormat(), GL_UNSIGNED_BYTE, width_, height_);
    }
    sized_ = std::max(sized_, textures);
}

// Empty when every framebuffer a frame draws into can be drawn into at the current size, else
// why not.
std::string PassAverager::checkSize()
{
    GLuint framebuffers[kPasses + 2] = {};
    std::copy(passFramebuffers_, passFramebuffers_ + sized_, framebuffers);
    framebuffers[sized_] = meanFramebuffer_;
    framebuffers[sized_ + 1] = sumFramebuffer_;
    return framebuffersUnusable(framebuffers, sized_ + 2, width_, height_);
}

std::string PassAverager::check()
{
    // The probe draws in the pass textures at the size the first frame will have, so that they
    // are alike to the shaders it makes (llvmpipe's differ for textures of power-of-two sizes);
    // a size they cannot take is left to the first frame to report, and the probe's own taken.
    if (!checkSize().empty() &&
        (width_ != kMostOrientationProbeSize || height_ != kMostOrientationProbeSize)) {
        resize(kMostOrientationProbeSize, kMostOrientationProbeSize);
        glGetError();
    }
    if (!checkSize().empty()) {
        return std::string(
                   "this OpenGL cannot average the passes in a framebuffer: it cannot "
                   "draw into ") +
               (way_.space == AveragingSpace::LinearLight ? "sRGB" : "8-bit") +
               (sumTexture_ != 0 ? " and 32-bit floating-point" : "") + " colour attachments";
    }
    flipped_ = probedOrientation(probeDrawing());
    return {};
}

// The probe drawn as a frame draws, so that what this GL compiles for it (llvmpipe: a shader
// for each state and buffer format) the frame finds made: into the first pass's object with
// the caller's state, as the passes draw with it, depth and all; into the window as the mean
// is drawn through the shader, over a pass texture cleared to white.
OrientationProbeDrawing PassAverager::probeDrawing()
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
void PassAverager::clipUpright(bool upright)
{
    if (flipped_) {
        glClipControl(upright ? GL_LOWER_LEFT : GL_UPPER_LEFT, static_cast<GLenum>(clipDepthMode_));
    }
}

// Adds the mean of the first `count` pass textures, weighted by their share of the passes, to
// the float sum weighted by `kept`: GL_ZERO replaces it, GL_ONE adds to it, and
// GL_ONE_MINUS_CONSTANT_COLOR scales a running mean's earlier passes to their share.
void PassAverager::addGroupToSum(int count, GLenum kept)
{
    clipUpright(true);
    addTextureMeanToSum(sumFramebuffer_, passTextures_, count,
                        weight_ * static_cast<GLfloat>(count), kept, width_, height_);
    clipUpright(false);
}

std::string PassAverager::begin(const GLint viewport[4], int passes)
{
    if (passes < 1 || (!way_.anyCount && passes != kPasses) || (way_.running && passes > units_)) {
        return "cannot average fewer than one pass, nor in a running mean more a frame than "
               "there are texture units";
    }
    // Reaching the viewport's far corner, a pass lands on the same pixels as in the window.
    const GLsizei width = viewport[0] + viewport[2];
    const GLsizei height = viewport[1] + viewport[3];
    const bool resized = width != width_ || height != height_;
    if (resized && way_.running && held_ > 0) {
        return "the running mean's passes are gone: it was resized since its last frame";
    }
    const int groupSize = std::min(passes, units_);
    if (resized || groupSize > sized_) {
        if (resized) {
            resize(width, height);
        }
        grow(groupSize);
        if (std::string why = checkSize(); !why.empty()) {
            // Nothing is kept of the failed size; the next frame tries again.
            resize(0, 0);
            glGetError();
            return why;
        }
    }
    std::copy(viewport, viewport + 4, viewport_);
    passes_ = passes;
    groupSize_ = groupSize;
    weight_ = 1.0f / static_cast<GLfloat>(passes + held_);
    if (flipped_) {
        glGetIntegerv(GL_CLIP_ORIGIN, &clipOrigin_);
        glGetIntegerv(GL_CLIP_DEPTH_MODE, &clipDepthMode_);
        glClipControl(GL_UPPER_LEFT, static_cast<GLenum>(clipDepthMode_));
    }
    drawing_ = true;
    return {};
}

void PassAverager::beginPass(int index)
{
    const int slot = index % groupSize_;
    if (slot == 0 && index > 0) {
        addGroupToSum(groupSize_, index == groupSize_ ? GL_ZERO : GL_ONE);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, passFramebuffers_[slot]);
}

// Draws the mean of the passes (or of their sum) over `viewport` of the bound framebuffer,
// encoded to sRGB in linear light.
void PassAverager::drawMean(const GLint viewport[4], bool mirrored)
{
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    if (way_.space == AveragingSpace::LinearLight) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    }
    if (usesSum()) {
        drawTextureMeanOver(&sumTexture_, 1, viewport, width_, height_, mirrored);
    } else if (meanProgram_.program != 0 && passes_ == kPasses) {
        drawTextureMeanProgramOver(meanProgram_, passTextures_, viewport, width_, height_,
                                   mirrored);
    } else {
        drawTextureMeanOver(passTextures_, passes_, viewport, width_, height_, mirrored);
    }
    glPopAttrib();
}

void PassAverager::end()
{
    if (grouped()) {
        addGroupToSum((passes_ - 1) % groupSize_ + 1, GL_ONE);
    } else if (way_.running) {
        // One group, whose share is passes / total, so the earlier passes keep 1 minus that.
        addGroupToSum(passes_, held_ == 0 ? GL_ZERO : GL_ONE_MINUS_CONSTANT_COLOR);
    }
    if (way_.running) {
        held_ += passes_;
    }
    drawing_ = false;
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

// renderFrame's eight passes, through a mean of eight.
class FramebufferAverager : public FrameAverager {
  public:
    explicit FramebufferAverager(std::unique_ptr<PassAverager> mean) : mean_(std::move(mean)) {}
    std::string begin(const GLint viewport[4]) override { return mean_->begin(viewport, kPasses); }
    void beginPass(int index) override { mean_->beginPass(index); }
    void endPass() override {}
    void end() override { mean_->end(); }

  private:
    std::unique_ptr<PassAverager> mean_;
};

// A mean taken `way`, made in the current context; null with `why` set where this GL cannot.
std::unique_ptr<PassAverager> madeMean(const MeanWay& way, std::string& why)
{
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // The float sum is asked for only where it may be drawn into.
    why = missingFramebufferFeatures(way.anyCount || units < kPasses);
    if (!why.empty()) {
        return nullptr;
    }
    auto mean = std::make_unique<PassAverager>(units, way);
    why = mean->check();
    if (!why.empty()) {
        return nullptr;
    }
    return mean;
}

}  // namespace

std::unique_ptr<FrameAverager> makeFramebufferAverager(std::string& why)
{
    MeanWay way;
    way.shader = true;
    way.intoWindow = windowTakesSrgbWrites();
    std::unique_ptr<PassAverager> mean = madeMean(way, why);
    if (!mean) {
        return nullptr;
    }
    return std::make_unique<FramebufferAverager>(std::move(mean));
}

// Any other mean draws through the texture units and one blit whatever its count, so that
// its counts differ in their passes alone.
std::unique_ptr<FramebufferMean> makeFramebufferMean(AveragingSpace space, std::string& why)
{
    MeanWay way;
    way.space = space;
    way.anyCount = true;
    return madeMean(way, why);
}

std::unique_ptr<RunningFramebufferMean> makeRunningFramebufferMean(AveragingSpace space,
                                                                   std::string& why)
{
    MeanWay way;
    way.space = space;
    way.anyCount = true;
    way.running = true;
    return madeMean(way, why);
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
