// Averaging without an accumulation buffer: each pass is drawn into an sRGB texture, written
// raw as into the window, whose sampling decodes it to linear light, and added by blending
// into a 32-bit float texture; the sum is encoded back to sRGB on its way to the window.
// Mesa's accumulation buffer averages the same way, so both paths give the same picture.
#define GL_GLEXT_PROTOTYPES
#include "antialias/framebuffer_sum.h"

#include <GL/glext.h>

#include <cstdio>
#include <cstring>

namespace {

// The pass with its depth, and the running sum; both reach the viewport's far corner, so a
// pass lands on the same pixels as in the window.
struct SumBuffers {
    GLuint passFramebuffer = 0;
    GLuint passTexture = 0;
    GLuint passDepth = 0;
    GLuint sumFramebuffer = 0;
    GLuint sumTexture = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLsizei width = 0;
    GLsizei height = 0;
};

SumBuffers buffers;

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

// What the sum needs of a GL older than 3.0, where each part is an extension.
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
    allocateTexture(buffers.passTexture, GL_SRGB8_ALPHA8, GL_UNSIGNED_BYTE, buffers.width,
                    buffers.height);
    allocateTexture(buffers.sumTexture, GL_RGBA32F, GL_FLOAT, buffers.width, buffers.height);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers.passDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, buffers.width, buffers.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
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

}  // namespace

const char* prepareFramebufferSum()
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
    if (buffers.passFramebuffer != 0) {
        return nullptr;  // prepared already, in this context
    }
    glGenTextures(1, &buffers.passTexture);
    glGenTextures(1, &buffers.sumTexture);
    glGenFramebuffers(1, &buffers.passFramebuffer);
    glGenFramebuffers(1, &buffers.sumFramebuffer);
    glGenRenderbuffers(1, &buffers.passDepth);
    const GLint oneByOne[4] = {0, 0, 1, 1};
    allocate(oneByOne);
    const struct {
        GLuint framebuffer, texture;
        const char* what;
    } attachments[] = {
        {buffers.passFramebuffer, buffers.passTexture, "an sRGB colour attachment"},
        {buffers.sumFramebuffer, buffers.sumTexture, "a 32-bit floating-point colour attachment"},
    };
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.passFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              buffers.passDepth);
    for (const auto& a : attachments) {
        glBindFramebuffer(GL_FRAMEBUFFER, a.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, a.texture, 0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            static char line[160];
            std::snprintf(line, sizeof line,
                          "this OpenGL cannot average the passes in a framebuffer: it cannot "
                          "draw into %s",
                          a.what);
            return line;
        }
    }
    return nullptr;
}

void releaseFramebufferSum()
{
    if (buffers.passFramebuffer != 0) {
        glDeleteFramebuffers(1, &buffers.passFramebuffer);
        glDeleteFramebuffers(1, &buffers.sumFramebuffer);
        glDeleteTextures(1, &buffers.passTexture);
        glDeleteTextures(1, &buffers.sumTexture);
        glDeleteRenderbuffers(1, &buffers.passDepth);
    }
    buffers = SumBuffers{};
}

void clearFramebufferSum(const GLint viewport[4])
{
    if (std::memcmp(viewport, buffers.viewport, sizeof buffers.viewport) != 0) {
        allocate(viewport);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.sumFramebuffer);
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
    // The first pass draws here.
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.passFramebuffer);
}

void addToFramebufferSum(GLfloat weight)
{
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.sumFramebuffer);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(weight, weight, weight, weight);
    drawTexture(buffers.passTexture, GL_MODULATE);
    glPopAttrib();
    // The next pass draws here.
    glBindFramebuffer(GL_FRAMEBUFFER, buffers.passFramebuffer);
}

void returnFramebufferSum()
{
    // The pass texture is free once the last pass is in the sum: the encoded sum goes there,
    // and from there to the window unchanged, as GL_FRAMEBUFFER_SRGB is off for the copy.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glEnable(GL_FRAMEBUFFER_SRGB);
    drawTexture(buffers.sumTexture, GL_REPLACE);
    glPopAttrib();
    const GLint* v = buffers.viewport;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(v[0], v[1], v[0] + v[2], v[1] + v[3], v[0], v[1], v[0] + v[2], v[1] + v[3],
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
