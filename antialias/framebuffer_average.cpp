// Averaging without an accumulation buffer: each pass is drawn into a texture of its own, all
// sharing one depth buffer, and one full-screen draw takes the mean of the textures, chained
// through the fixed-function texture units as a running mean. In linear light the textures are
// sRGB, written raw as the window is and decoded when sampled, and the mean is encoded back
// through GL_FRAMEBUFFER_SRGB, as Mesa's accumulation buffer does; one blit puts it in the
// window. More passes than units are taken in groups, each group's mean added with its weight
// into a float sum.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "antialias/antialias.h"
#include "antialias/orientation_probe.h"

namespace {

// Pass textures kept at once. With the depth buffer, the encoded mean and the float sum that a
// longer run of passes needs, that is 8 * 4 + 4 + 4 + 16 = 56 bytes a pixel.
constexpr int kMostPassTextures = 8;

struct AverageBuffers {
    GLuint depth = 0;  // one renderbuffer, shared by every pass
    GLuint passTextures[kMostPassTextures] = {};
    GLuint passFramebuffers[kMostPassTextures] = {};
    GLuint meanTexture = 0;  // the encoded mean, copied from here into the window
    GLuint meanFramebuffer = 0;
    GLuint sumTexture = 0;  // only sized when the passes outnumber the pass textures
    GLuint sumFramebuffer = 0;
    int textureUnits = 1;
    // Decided once, by a probe: whether passes are drawn upside down (GL_UPPER_LEFT) and the
    // mean mirrored on its way to the window, because this GL rasterizes its objects like its
    // window only that way.
    bool flipped = false;

    // What the storage is sized for now.
    GLint viewport[4] = {0, 0, 0, 0};
    AveragingSpace space = AveragingSpace::LinearLight;
    int sizedTextures = 0;
    bool sizedSum = false;
    GLsizei width = 0;
    GLsizei height = 0;
};

AverageBuffers buffers;

// The frame being averaged.
struct Frame {
    int passes = 0;
    int groupSize = 0;  // pass textures a group of passes takes, the last group maybe fewer
    GLfloat weight = 0;
    int earlier = -1;  // a running mean's passes of earlier frames; -1 for a mean of one frame
    AveragingSpace space = AveragingSpace::LinearLight;
    GLint clipOrigin = GL_LOWER_LEFT;
    GLint clipDepthMode = GL_NEGATIVE_ONE_TO_ONE;
};

Frame frame;

// Whether the space-separated extension string names `name` exactly, not just a prefix of it.
bool hasExtension(const char* name)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const size_t length = std::strlen(name);
    for (const char* at = extensions; at != nullptr && (at = std::strstr(at, name)) != nullptr;
         at += length) {
        const bool starts = at == extensions || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

// What the mean needs and this GL lacks: each part is an extension below the version that
// made it core.
const char* missingFeatures(int version)
{
    static char missing[320];
    missing[0] = '\0';
    const struct {
        int coreSince;  // major * 10 + minor
        const char* extension;
        const char* what;
    } needs[] = {
        {20, "GL_ARB_texture_non_power_of_two", "non-power-of-two textures"},
        {30, "GL_ARB_framebuffer_object", "framebuffer objects"},
        {30, "GL_ARB_texture_float", "floating-point colour attachments"},
        {30, "GL_EXT_texture_sRGB", "sRGB textures, to decode the passes"},
        {30, "GL_ARB_framebuffer_sRGB", "sRGB framebuffers, to encode the sum"},
    };
    for (const auto& need : needs) {
        if (version < need.coreSince && !hasExtension(need.extension)) {
            const size_t used = std::strlen(missing);
            std::snprintf(missing + used, sizeof missing - used, "%s%s (%s)", used ? ", " : "",
                          need.what, need.extension);
        }
    }
    return missing[0] != '\0' ? missing : nullptr;
}

void sizeTexture(GLuint texture, GLint internalFormat, GLenum type, GLsizei width, GLsizei height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Gives the first `textures` pass textures, the depth, the mean and (with `sum`) the float sum
// the size `width` x `height` in `space`'s formats, and every other buffer no storage.
void sizeBuffers(GLsizei width, GLsizei height, AveragingSpace space, int textures, bool sum)
{
    const GLint format = space == AveragingSpace::LinearLight ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    for (int i = 0; i < kMostPassTextures; ++i) {
        const bool used = i < textures;
        sizeTexture(buffers.passTextures[i], format, GL_UNSIGNED_BYTE, used ? width : 0,
                    used ? height : 0);
    }
    sizeTexture(buffers.meanTexture, format, GL_UNSIGNED_BYTE, width, height);
    sizeTexture(buffers.sumTexture, GL_RGBA32F, GL_FLOAT, sum ? width : 0, sum ? height : 0);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    buffers.width = width;
    buffers.height = height;
    buffers.space = space;
    buffers.sizedTextures = textures;
    buffers.sizedSum = sum;
}

// Null when every framebuffer the frame draws into can be drawn into, else why not.
const char* checkBuffers(int textures, bool sum)
{
    bool outOfMemory = false;
    for (GLenum error; (error = glGetError()) != GL_NO_ERROR;) {
        outOfMemory = outOfMemory || error == GL_OUT_OF_MEMORY;
    }
    GLenum status = GL_FRAMEBUFFER_COMPLETE;
    for (int i = 0; i < textures + 2 && status == GL_FRAMEBUFFER_COMPLETE; ++i) {
        const GLuint framebuffer = i < textures    ? buffers.passFramebuffers[i]
                                   : i == textures ? buffers.meanFramebuffer
                                                   : (sum ? buffers.sumFramebuffer : 0);
        if (framebuffer != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!outOfMemory && status == GL_FRAMEBUFFER_COMPLETE) {
        return nullptr;
    }
    static char line[160];
    std::snprintf(line, sizeof line, "cannot average the passes in a framebuffer at %d x %d: %s",
                  buffers.width, buffers.height,
                  outOfMemory ? "OpenGL is out of memory" : "its framebuffer is incomplete");
    return line;
}

// Sets texture unit `unit` to take the running mean of the pass textures: its own texture
// weighted 1/(unit + 1) against the mean of the units before it.
void setMeanUnit(int unit)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, buffers.passTextures[unit]);
    if (unit == 0) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        return;
    }
    const GLfloat share = 1.0f / static_cast<GLfloat>(unit + 1);
    const GLfloat constant[4] = {share, share, share, share};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_INTERPOLATE);
    const GLenum sources[] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
    for (int i = 0; i < 3; ++i) {
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB + i, static_cast<GLint>(sources[i]));
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA + i, static_cast<GLint>(sources[i]));
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB + i, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA + i, GL_SRC_ALPHA);
    }
}

// Draws, over the whole of the bound framebuffer, the mean of the first `count` pass textures
// (or with `count` 0, the float sum), with the current blending and sRGB state; the rest of
// the state is left as it was.
void drawMean(int count)
{
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    glViewport(0, 0, buffers.width, buffers.height);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    if (buffers.flipped) {
        // The textures are already the right way up for each other; only the passes flip.
        glClipControl(GL_LOWER_LEFT, frame.clipDepthMode);
    }
    if (count == 0) {
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, buffers.sumTexture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    for (int unit = 0; unit < count; ++unit) {
        setMeanUnit(unit);
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const GLfloat corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (const auto& corner : corners) {
        for (int unit = 0; unit < std::max(count, 1); ++unit) {
            glMultiTexCoord2f(GL_TEXTURE0 + unit, corner[0], corner[1]);
        }
        glVertex2f(corner[0] * 2 - 1, corner[1] * 2 - 1);
    }
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    if (buffers.flipped) {
        glClipControl(GL_UPPER_LEFT, frame.clipDepthMode);
    }
}

// Adds the mean of the first `count` pass textures, weighted by their share of the passes, to
// the float sum weighted by `kept`: GL_ZERO replaces it, GL_ONE adds to it, and
// GL_ONE_MINUS_CONSTANT_COLOR scales a running mean's earlier passes to their share.
void addGroupToSum(int count, GLenum kept)
{
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.sumFramebuffer);
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    const GLfloat share = frame.weight * static_cast<GLfloat>(count);
    glEnable(GL_BLEND);
    glBlendColor(share, share, share, share);
    glBlendFunc(GL_CONSTANT_COLOR, kept);
    glDisable(GL_FRAMEBUFFER_SRGB);
    drawMean(count);
    glPopAttrib();
}

}  // namespace

const char* prepareFramebufferAverage()
{
    int major = 0;
    int minor = 0;
    std::sscanf(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "%d.%d", &major, &minor);
    if (const char* missing = missingFeatures(major * 10 + minor)) {
        static char line[400];
        std::snprintf(line, sizeof line,
                      "this OpenGL cannot average the passes in a framebuffer: it lacks %s",
                      missing);
        return line;
    }
    if (buffers.depth != 0) {
        return nullptr;  // prepared already, in this context
    }
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &buffers.textureUnits);
    buffers.textureUnits = std::clamp(buffers.textureUnits, 1, kMostPassTextures);
    glGenRenderbuffers(1, &buffers.depth);
    glGenTextures(kMostPassTextures, buffers.passTextures);
    glGenFramebuffers(kMostPassTextures, buffers.passFramebuffers);
    glGenTextures(1, &buffers.meanTexture);
    glGenFramebuffers(1, &buffers.meanFramebuffer);
    glGenTextures(1, &buffers.sumTexture);
    glGenFramebuffers(1, &buffers.sumFramebuffer);
    GLuint* textures[] = {&buffers.meanTexture, &buffers.sumTexture};
    for (int i = 0; i < kMostPassTextures + 2; ++i) {
        const GLuint texture =
            i < kMostPassTextures ? buffers.passTextures[i] : *textures[i - kMostPassTextures];
        glBindTexture(GL_TEXTURE_2D, texture);
        // Drawn one texel to a pixel, so nothing is filtered.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Every buffer at a small size, for the probe; a renderbuffer is attached only once it
    // has been bound.
    const int probeSize = 64;
    sizeBuffers(probeSize, probeSize, AveragingSpace::LinearLight, 1, true);
    for (int i = 0; i < kMostPassTextures; ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, buffers.passFramebuffers[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               buffers.passTextures[i], 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  buffers.depth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.meanFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffers.meanTexture,
                           0);
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.sumFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffers.sumTexture,
                           0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    if (checkBuffers(1, true) != nullptr) {
        static char line[160];
        std::snprintf(line, sizeof line,
                      "this OpenGL cannot average the passes in a framebuffer: it cannot draw "
                      "into sRGB and 32-bit floating-point colour attachments");
        return line;
    }
    buffers.flipped = (major * 10 + minor >= 45 || hasExtension("GL_ARB_clip_control")) &&
                      drawsLikeTheWindowUpsideDown(buffers.passFramebuffers[0], probeSize);
    std::memset(buffers.viewport, 0, sizeof buffers.viewport);
    return nullptr;
}

void releaseFramebufferAverage()
{
    if (buffers.depth != 0) {
        glDeleteRenderbuffers(1, &buffers.depth);
        glDeleteFramebuffers(kMostPassTextures, buffers.passFramebuffers);
        glDeleteTextures(kMostPassTextures, buffers.passTextures);
        glDeleteFramebuffers(1, &buffers.meanFramebuffer);
        glDeleteTextures(1, &buffers.meanTexture);
        glDeleteFramebuffers(1, &buffers.sumFramebuffer);
        glDeleteTextures(1, &buffers.sumTexture);
    }
    buffers = AverageBuffers{};
}

static const char* beginAverage(const GLint viewport[4], int passes, AveragingSpace space,
                                int earlier)
{
    if (passes < 1 || (earlier >= 0 && passes > buffers.textureUnits)) {
        return "cannot average fewer than one pass, nor in a running mean more a frame than "
               "there are texture units";
    }
    // Made again where an earlier choice of the accumulation path released them.
    if (buffers.depth == 0) {
        if (const char* missing = prepareFramebufferAverage()) {
            return missing;
        }
    }
    const int groupSize = std::min(passes, buffers.textureUnits);
    const bool sum = passes > groupSize || earlier >= 0;
    // Reaching the viewport's far corner, a pass lands on the same pixels as in the window.
    const GLsizei width = viewport[0] + viewport[2];
    const GLsizei height = viewport[1] + viewport[3];
    const bool resized = width != buffers.width || height != buffers.height ||
                         space != buffers.space || groupSize > buffers.sizedTextures ||
                         (sum && !buffers.sizedSum);
    if (resized && earlier > 0) {
        return "the running mean's sum is gone: its buffers were resized since its last frame";
    }
    if (resized) {
        sizeBuffers(width, height, space, std::max(groupSize, buffers.sizedTextures),
                    sum || buffers.sizedSum);
        if (const char* why = checkBuffers(buffers.sizedTextures, buffers.sizedSum)) {
            // Nothing is kept of the failed size; the next frame tries again.
            sizeBuffers(0, 0, space, 0, false);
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
        glClipControl(GL_UPPER_LEFT, frame.clipDepthMode);
    }
    return nullptr;
}

const char* beginFramebufferAverage(const GLint viewport[4], int passes, AveragingSpace space)
{
    return beginAverage(viewport, passes, space, -1);
}

const char* beginRunningFramebufferAverage(const GLint viewport[4], int passes,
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
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.passFramebuffers[slot]);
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
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.meanFramebuffer);
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    if (frame.space == AveragingSpace::LinearLight) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    }
    drawMean(grouped || frame.earlier >= 0 ? 0 : frame.passes);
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
}
