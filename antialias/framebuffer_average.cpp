// Averaging without an accumulation buffer: each pass is drawn into an 8-bit texture, written
// raw as into the window, and added by blending into a 32-bit float texture with weight 1/N.
// In linear light the pass's texture is sRGB, so sampling it decodes the pass, and the sum is
// encoded back to sRGB on its way to the window; as stored, neither. Mesa's accumulation
// buffer averages in linear light the same way, so both paths give the same picture.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

#include "antialias/antialias.h"

namespace {

// The pass, one texture for each space with a shared depth buffer, and the running sum; all
// reach the viewport's far corner, so a pass lands on the same pixels as in the window.
struct AverageBuffers {
    GLuint passFramebuffers[2] = {0, 0};  // indexed by spaceIndex
    GLuint passTextures[2] = {0, 0};
    GLuint passDepth = 0;
    GLuint sumFramebuffer = 0;
    GLuint sumTexture = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLsizei width = 0;
    GLsizei height = 0;
};

// The mean being made: its space, and the weight of each pass.
struct Average {
    int space = 0;
    GLfloat weight = 1.0f;
};

AverageBuffers buffers;
Average average;

int spaceIndex(AveragingSpace space)
{
    return space == AveragingSpace::LinearLight ? 1 : 0;
}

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

// What the mean needs of a GL older than 3.0, where each part is an extension.
const char* missingExtensions()
{
    static char missing[256];
    missing[0] = '\0';
    const struct {
        const char* extension;
        const char* what;
    } needs[] = {
        {"GL_ARB_framebuffer_object", "framebuffer objects"},
        {"GL_ARB_texture_float", "floating-point colour attachments"},
        {"GL_EXT_texture_sRGB", "sRGB textures, to decode the passes"},
        {"GL_ARB_framebuffer_sRGB", "sRGB framebuffers, to encode the sum"},
    };
    for (const auto& need : needs) {
        if (!hasExtension(need.extension)) {
            const size_t used = std::strlen(missing);
            std::snprintf(missing + used, sizeof missing - used, "%s%s (%s)", used ? ", " : "",
                          need.what, need.extension);
        }
    }
    return missing[0] != '\0' ? missing : nullptr;
}

void allocateTexture(GLuint texture, GLint internalFormat, GLenum type, int width, int height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, type, nullptr);
    // Drawn one texel to a pixel, so nothing is filtered.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Sizes the buffers for `viewport`; GL releases the storage of the old size.
void allocate(const GLint viewport[4])
{
    std::memcpy(buffers.viewport, viewport, sizeof buffers.viewport);
    buffers.width = viewport[0] + viewport[2];
    buffers.height = viewport[1] + viewport[3];
    allocateTexture(buffers.passTextures[0], GL_RGBA8, GL_UNSIGNED_BYTE, buffers.width,
                    buffers.height);
    allocateTexture(buffers.passTextures[1], GL_SRGB8_ALPHA8, GL_UNSIGNED_BYTE, buffers.width,
                    buffers.height);
    allocateTexture(buffers.sumTexture, GL_RGBA32F, GL_FLOAT, buffers.width, buffers.height);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers.passDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, buffers.width, buffers.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// What of the buffers this GL cannot draw into, or null when it can draw into all of them.
const char* incompleteAttachment()
{
    const struct {
        GLuint framebuffer;
        const char* what;
    } framebuffers[] = {
        {buffers.passFramebuffers[0], "an 8-bit colour attachment"},
        {buffers.passFramebuffers[1], "an sRGB colour attachment"},
        {buffers.sumFramebuffer, "a 32-bit floating-point colour attachment"},
    };
    for (const auto& f : framebuffers) {
        glBindFramebuffer(GL_FRAMEBUFFER, f.framebuffer);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            return f.what;
        }
    }
    return nullptr;
}

// Draws `texture` over the whole of the bound framebuffer, one texel to a pixel, with the
// current colour, blending and sRGB state, and leaves the rest of the state as it was.
void drawTexture(GLuint texture, GLenum textureMode)
{
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT);
    glViewport(0, 0, buffers.width, buffers.height);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, textureMode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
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
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

// Adds the pass just drawn to the sum, scaled by the pass's weight; an sRGB pass texture is
// decoded to linear light as it is sampled, an 8-bit one is not.
void addPassToSum()
{
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.sumFramebuffer);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(average.weight, average.weight, average.weight, average.weight);
    drawTexture(buffers.passTextures[average.space], GL_MODULATE);
    glPopAttrib();
}

}  // namespace

const char* prepareFramebufferAverage()
{
    int major = 0;
    int minor = 0;
    std::sscanf(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "%d.%d", &major, &minor);
    if (major < 3) {
        if (const char* missing = missingExtensions()) {
            static char line[320];
            std::snprintf(line, sizeof line,
                          "this OpenGL cannot average the passes in a framebuffer: it lacks %s",
                          missing);
            return line;
        }
    }
    if (buffers.sumFramebuffer != 0) {
        return nullptr;  // prepared already, in this context
    }
    glGenTextures(2, buffers.passTextures);
    glGenTextures(1, &buffers.sumTexture);
    glGenFramebuffers(2, buffers.passFramebuffers);
    glGenFramebuffers(1, &buffers.sumFramebuffer);
    glGenRenderbuffers(1, &buffers.passDepth);
    const GLint oneByOne[4] = {0, 0, 1, 1};
    allocate(oneByOne);
    for (int space = 0; space < 2; ++space) {
        glBindFramebuffer(GL_FRAMEBUFFER, buffers.passFramebuffers[space]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               buffers.passTextures[space], 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  buffers.passDepth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.sumFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffers.sumTexture,
                           0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (const char* what = incompleteAttachment()) {
        static char line[160];
        std::snprintf(line, sizeof line,
                      "this OpenGL cannot average the passes in a framebuffer: it cannot draw "
                      "into %s",
                      what);
        return line;
    }
    return nullptr;
}

void releaseFramebufferAverage()
{
    if (buffers.sumFramebuffer != 0) {
        glDeleteFramebuffers(2, buffers.passFramebuffers);
        glDeleteFramebuffers(1, &buffers.sumFramebuffer);
        glDeleteTextures(2, buffers.passTextures);
        glDeleteTextures(1, &buffers.sumTexture);
        glDeleteRenderbuffers(1, &buffers.passDepth);
    }
    buffers = AverageBuffers{};
}

const char* beginFramebufferAverage(const GLint viewport[4], int passes, AveragingSpace space)
{
    static char line[160];
    if (passes < 1) {
        std::snprintf(line, sizeof line, "a framebuffer mean of %d passes has nothing to average",
                      passes);
        return line;
    }
    if (buffers.sumFramebuffer == 0) {
        if (const char* missing = prepareFramebufferAverage()) {
            releaseFramebufferAverage();
            return missing;
        }
    }
    if (std::memcmp(viewport, buffers.viewport, sizeof buffers.viewport) != 0) {
        GLint texture = 0;
        GLint renderbuffer = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        const GLint most = texture < renderbuffer ? texture : renderbuffer;
        const GLint width = viewport[0] + viewport[2];
        const GLint height = viewport[1] + viewport[3];
        if (viewport[0] < 0 || viewport[1] < 0 || width > most || height > most) {
            std::snprintf(line, sizeof line,
                          "a framebuffer mean over %dx%d pixels is larger than this GL's "
                          "textures and renderbuffers (%dx%d)",
                          width, height, most, most);
            return line;
        }
        allocate(viewport);
        if (const char* what = incompleteAttachment()) {
            // Sized afresh by the next mean that asks.
            std::memset(buffers.viewport, 0, sizeof buffers.viewport);
            std::snprintf(line, sizeof line,
                          "this OpenGL cannot make %s of %dx%d for a framebuffer mean", what, width,
                          height);
            return line;
        }
    }
    average.space = spaceIndex(space);
    average.weight = 1.0f / static_cast<GLfloat>(passes);
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.sumFramebuffer);
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return nullptr;
}

void beginFramebufferPass(int index)
{
    if (index > 0) {
        addPassToSum();
    }
    // Written raw, as into the window: GL_FRAMEBUFFER_SRGB is off while a pass draws.
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.passFramebuffers[average.space]);
}

void endFramebufferAverage()
{
    addPassToSum();
    // The pass texture is free once the last pass is in the sum: the encoded sum goes there,
    // and from there to the window unchanged, as GL_FRAMEBUFFER_SRGB is off for the copy.
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.passFramebuffers[average.space]);
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    if (average.space == spaceIndex(AveragingSpace::LinearLight)) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    }
    drawTexture(buffers.sumTexture, GL_REPLACE);
    glPopAttrib();
    const GLint* v = buffers.viewport;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(v[0], v[1], v[0] + v[2], v[1] + v[3], v[0], v[1], v[0] + v[2], v[1] + v[3],
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
