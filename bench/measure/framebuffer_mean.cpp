// The benchmark's framebuffer mean: any number of passes, in linear light or as the values are
// stored, and a running mean across frames, built on the renderer's texture mean. Each pass is
// drawn into a texture of its own, all sharing one depth buffer, and one full-screen draw takes
// the mean of the textures through the texture units. In linear light the textures are sRGB,
// written raw and decoded when sampled, and the mean is encoded back through
// GL_FRAMEBUFFER_SRGB; one blit puts it in the window. More passes than units are taken in
// groups, each group's mean added with its weight into a float sum.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "bench/measure/framebuffer_mean.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "antialias/antialias.h"

namespace {

// Pass textures kept at once in a space. With the depth buffer, the encoded mean and the float
// sum that a longer run of passes needs, a frame in one space holds 8 * 4 + 4 + 4 + 16 = 56
// bytes a pixel; a caller that uses both spaces holds the pass textures and mean of each.
constexpr int kMostPassTextures = 8;

// The textures of one space, sized lazily as frames need them and kept until the viewport
// changes, so that frames alternating between spaces or counts allocate nothing.
struct SpaceBuffers {
    GLuint passTextures[kMostPassTextures] = {};
    GLuint passFramebuffers[kMostPassTextures] = {};
    GLuint meanTexture = 0;  // the encoded mean, copied from here into the window
    GLuint meanFramebuffer = 0;
    int sizedTextures = 0;  // pass textures with storage; the mean has it when this is above 0
};

struct AverageBuffers {
    GLuint depth = 0;        // one renderbuffer, shared by every pass
    SpaceBuffers spaces[2];  // indexed by spaceIndex
    GLuint sumTexture = 0;   // only sized when the passes outnumber the pass textures
    GLuint sumFramebuffer = 0;
    int textureUnits = 1;
    // Decided once, by a probe: whether passes are drawn upside down (GL_UPPER_LEFT) and the
    // mean mirrored on its way to the window, because this GL rasterizes its objects like its
    // window only that way.
    bool flipped = false;

    // What the storage is sized for now.
    GLint viewport[4] = {0, 0, 0, 0};
    bool sizedSum = false;
    GLsizei width = 0;
    GLsizei height = 0;
};

AverageBuffers buffers;

int spaceIndex(AveragingSpace space)
{
    return space == AveragingSpace::LinearLight ? 0 : 1;
}

// The frame being averaged.
struct Frame {
    int passes = 0;
    int groupSize = 0;  // pass textures a group of passes takes, the last group maybe fewer
    GLfloat weight = 0;
    int earlier = -1;  // a running mean's passes of earlier frames; -1 for a mean of one frame
    AveragingSpace space = AveragingSpace::LinearLight;
    GLint clipOrigin = GL_LOWER_LEFT;
    GLint clipDepthMode = GL_NEGATIVE_ONE_TO_ONE;
    bool drawing = false;  // between the mean's start and its end
};

Frame frame;

// The textures of the frame's space.
const SpaceBuffers& frameBuffers()
{
    return buffers.spaces[spaceIndex(frame.space)];
}

void sizeTexture(GLuint texture, GLint internalFormat, GLenum type, GLsizei width, GLsizei height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLint formatOf(int spaceIndex)
{
    return spaceIndex == 0 ? GL_SRGB8_ALPHA8 : GL_RGBA8;
}

// Gives the depth buffer the size `width` x `height` and every texture of either space, and
// the float sum, no storage: each is sized again when a frame first needs it.
void resizeBuffers(GLsizei width, GLsizei height)
{
    for (int index = 0; index < 2; ++index) {
        SpaceBuffers& space = buffers.spaces[index];
        for (const GLuint texture : space.passTextures) {
            sizeTexture(texture, formatOf(index), GL_UNSIGNED_BYTE, 0, 0);
        }
        sizeTexture(space.meanTexture, formatOf(index), GL_UNSIGNED_BYTE, 0, 0);
        space.sizedTextures = 0;
    }
    sizeTexture(buffers.sumTexture, GL_RGBA32F, GL_FLOAT, 0, 0);
    buffers.sizedSum = false;
    glBindRenderbuffer(GL_RENDERBUFFER, buffers.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    buffers.width = width;
    buffers.height = height;
}

// Gives `space`'s first `textures` pass textures and its mean, and with `sum` the float sum,
// the current size, where they have none yet.
void growBuffers(AveragingSpace space, int textures, bool sum)
{
    const int index = spaceIndex(space);
    SpaceBuffers& own = buffers.spaces[index];
    if (own.sizedTextures == 0 && textures > 0) {
        sizeTexture(own.meanTexture, formatOf(index), GL_UNSIGNED_BYTE, buffers.width,
                    buffers.height);
    }
    for (int i = own.sizedTextures; i < textures; ++i) {
        sizeTexture(own.passTextures[i], formatOf(index), GL_UNSIGNED_BYTE, buffers.width,
                    buffers.height);
    }
    own.sizedTextures = std::max(own.sizedTextures, textures);
    if (sum && !buffers.sizedSum) {
        sizeTexture(buffers.sumTexture, GL_RGBA32F, GL_FLOAT, buffers.width, buffers.height);
        buffers.sizedSum = true;
    }
}

// Empty when every framebuffer a frame in `space` draws into can be drawn into, else why not.
std::string checkBuffers(AveragingSpace space)
{
    const SpaceBuffers& own = buffers.spaces[spaceIndex(space)];
    GLuint framebuffers[kMostPassTextures + 2] = {};
    std::copy(own.passFramebuffers, own.passFramebuffers + own.sizedTextures, framebuffers);
    framebuffers[own.sizedTextures] = own.meanFramebuffer;
    framebuffers[own.sizedTextures + 1] = buffers.sizedSum ? buffers.sumFramebuffer : 0;
    return framebuffersUnusable(framebuffers, own.sizedTextures + 2, buffers.width, buffers.height);
}

// Sets the clip origin for drawing a mean, or back for drawing passes: the textures are already
// the right way up for each other, so only the passes flip.
void clipUpright(bool upright)
{
    if (buffers.flipped) {
        glClipControl(upright ? GL_LOWER_LEFT : GL_UPPER_LEFT, frame.clipDepthMode);
    }
}

// Adds the mean of the first `count` pass textures, weighted by their share of the passes, to
// the float sum weighted by `kept`: GL_ZERO replaces it, GL_ONE adds to it, and
// GL_ONE_MINUS_CONSTANT_COLOR scales a running mean's earlier passes to their share.
void addGroupToSum(int count, GLenum kept)
{
    clipUpright(true);
    addTextureMeanToSum(buffers.sumFramebuffer, frameBuffers().passTextures, count,
                        frame.weight * static_cast<GLfloat>(count), kept, buffers.width,
                        buffers.height);
    clipUpright(false);
}

}  // namespace

std::string prepareFramebufferAverage()
{
    if (std::string missing = missingFramebufferFeatures(true); !missing.empty()) {
        return missing;
    }
    if (buffers.depth != 0) {
        return {};  // prepared already, in this context
    }
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &buffers.textureUnits);
    buffers.textureUnits = std::clamp(buffers.textureUnits, 1, kMostPassTextures);
    glGenRenderbuffers(1, &buffers.depth);
    glGenTextures(1, &buffers.sumTexture);
    glGenFramebuffers(1, &buffers.sumFramebuffer);
    std::vector<GLuint> textures = {buffers.sumTexture};
    for (SpaceBuffers& space : buffers.spaces) {
        glGenTextures(kMostPassTextures, space.passTextures);
        glGenFramebuffers(kMostPassTextures, space.passFramebuffers);
        glGenTextures(1, &space.meanTexture);
        glGenFramebuffers(1, &space.meanFramebuffer);
        textures.insert(textures.end(), space.passTextures, space.passTextures + kMostPassTextures);
        textures.push_back(space.meanTexture);
    }
    for (const GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        // Drawn one texel to a pixel, so nothing is filtered.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The buffers of linear light at a small size, for the probe; a renderbuffer is attached
    // only once it has been bound.
    const int probeSize = 64;
    resizeBuffers(probeSize, probeSize);
    growBuffers(AveragingSpace::LinearLight, 1, true);
    for (SpaceBuffers& space : buffers.spaces) {
        for (int i = 0; i < kMostPassTextures; ++i) {
            glBindFramebuffer(GL_FRAMEBUFFER, space.passFramebuffers[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   space.passTextures[i], 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      buffers.depth);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, space.meanFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               space.meanTexture, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.sumFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffers.sumTexture,
                           0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    if (!checkBuffers(AveragingSpace::LinearLight).empty()) {
        return "this OpenGL cannot average the passes in a framebuffer: it cannot draw into sRGB "
               "and 32-bit floating-point colour attachments";
    }
    buffers.flipped = drawsLikeTheWindowUpsideDown();
    std::memset(buffers.viewport, 0, sizeof buffers.viewport);
    return {};
}

void releaseFramebufferAverage()
{
    if (buffers.depth != 0) {
        glDeleteRenderbuffers(1, &buffers.depth);
        for (SpaceBuffers& space : buffers.spaces) {
            glDeleteFramebuffers(kMostPassTextures, space.passFramebuffers);
            glDeleteTextures(kMostPassTextures, space.passTextures);
            glDeleteFramebuffers(1, &space.meanFramebuffer);
            glDeleteTextures(1, &space.meanTexture);
        }
        glDeleteFramebuffers(1, &buffers.sumFramebuffer);
        glDeleteTextures(1, &buffers.sumTexture);
    }
    buffers = AverageBuffers{};
}

static std::string beginAverage(const GLint viewport[4], int passes, AveragingSpace space,
                                int earlier)
{
    if (passes < 1 || (earlier >= 0 && passes > buffers.textureUnits)) {
        return "cannot average fewer than one pass, nor in a running mean more a frame than "
               "there are texture units";
    }
    // Made again where an earlier choice of the accumulation path released them.
    if (buffers.depth == 0) {
        if (std::string missing = prepareFramebufferAverage(); !missing.empty()) {
            return missing;
        }
    }
    const int groupSize = std::min(passes, buffers.textureUnits);
    const bool sum = passes > groupSize || earlier >= 0;
    // Reaching the viewport's far corner, a pass lands on the same pixels as in the window.
    const GLsizei width = viewport[0] + viewport[2];
    const GLsizei height = viewport[1] + viewport[3];
    const SpaceBuffers& own = buffers.spaces[spaceIndex(space)];
    const bool resized = width != buffers.width || height != buffers.height;
    const bool sumMadeNow = sum && !buffers.sizedSum;
    if ((resized || sumMadeNow) && earlier > 0) {
        return "the running mean's sum is gone: its buffers were resized since its last frame";
    }
    if (resized || groupSize > own.sizedTextures || sumMadeNow) {
        if (resized) {
            resizeBuffers(width, height);
        }
        growBuffers(space, groupSize, sum);
        if (std::string why = checkBuffers(space); !why.empty()) {
            // Nothing is kept of the failed size; the next frame tries again.
            resizeBuffers(0, 0);
            glGetError();
            return why;
        }
    }
    std::memcpy(buffers.viewport, viewport, sizeof buffers.viewport);
    frame.passes = passes;
    frame.groupSize = groupSize;
    frame.weight = 1.0f / static_cast<GLfloat>(passes + std::max(earlier, 0));
    frame.earlier = earlier;
    frame.space = space;
    if (buffers.flipped) {
        glGetIntegerv(GL_CLIP_ORIGIN, &frame.clipOrigin);
        glGetIntegerv(GL_CLIP_DEPTH_MODE, &frame.clipDepthMode);
        glClipControl(GL_UPPER_LEFT, static_cast<GLenum>(frame.clipDepthMode));
    }
    frame.drawing = true;
    return {};
}

std::string beginFramebufferAverage(const GLint viewport[4], int passes, AveragingSpace space)
{
    return beginAverage(viewport, passes, space, -1);
}

std::string beginRunningFramebufferAverage(const GLint viewport[4], int passes,
                                           AveragingSpace space, int earlierPasses)
{
    return beginAverage(viewport, passes, space, std::max(earlierPasses, 0));
}

void beginFramebufferPass(int index)
{
    const int slot = index % frame.groupSize;
    if (slot == 0 && index > 0) {
        addGroupToSum(frame.groupSize, index == frame.groupSize ? GL_ZERO : GL_ONE);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffers().passFramebuffers[slot]);
}

void endFramebufferAverage()
{
    const bool grouped = frame.passes > frame.groupSize;
    if (grouped) {
        addGroupToSum((frame.passes - 1) % frame.groupSize + 1, GL_ONE);
    } else if (frame.earlier >= 0) {
        // One group, whose share is passes / total, so the earlier passes keep 1 minus that.
        addGroupToSum(frame.passes, frame.earlier == 0 ? GL_ZERO : GL_ONE_MINUS_CONSTANT_COLOR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffers().meanFramebuffer);
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    if (frame.space == AveragingSpace::LinearLight) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    }
    clipUpright(true);
    if (grouped || frame.earlier >= 0) {
        drawTextureMean(&buffers.sumTexture, 1, buffers.width, buffers.height);
    } else {
        drawTextureMean(frameBuffers().passTextures, frame.passes, buffers.width, buffers.height);
    }
    glPopAttrib();
    if (buffers.flipped) {
        glClipControl(static_cast<GLenum>(frame.clipOrigin), frame.clipDepthMode);
    }
    // Copied as stored, GL_FRAMEBUFFER_SRGB being off; mirrored back if the passes were not.
    const GLint* v = buffers.viewport;
    const GLint top = v[1] + v[3];
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(v[0], v[1], v[0] + v[2], top, v[0], buffers.flipped ? top : v[1], v[0] + v[2],
                      buffers.flipped ? v[1] : top, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    frame.drawing = false;
}

bool framebufferPassesDrawnUpsideDown()
{
    return frame.drawing && buffers.flipped;
}
