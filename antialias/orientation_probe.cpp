// Which way up a framebuffer object must be drawn to get the window's pixels. A rasterizer
// whose window is stored top row first may round an edge pixel apart in an object stored
// bottom row first; drawn upside down (GL_UPPER_LEFT) the object sees the window's arithmetic.
// Nothing is assumed: a pattern of many edges is drawn all three ways and compared.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "antialias/antialias.h"
#include "antialias/frame_averager.h"

namespace {

// Bands one pixel high, whose edges lie just off the ties of a 1/256-pixel grid half a step
// from pixel centres: a rasterizer that snaps vertices to such a grid puts a whole band's row
// in or out by a rounding of its viewport transform, which is where a GL's objects and its
// window may differ. Each pixel row lies by the edge of one band only, so what a row shows is
// whether that band covers it, whatever colour the state gives it. `asSolids` draws them as
// GLUT draws its solids, from arrays of three coordinates and a normal a vertex; otherwise as
// a full-screen draw is drawn, two coordinates a vertex given one by one.
void drawPattern(int size, bool asSolids)
{
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, size, 0.0, size, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    unsigned seed = 99;
    // A fixed sequence in [-1, 1], so every drawing of the pattern is the same.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65535.0f * 2.0f - 1.0f;
    };
    auto nearTie = [&next] { return (next() > 0.0f ? 1.0f : -1.0f) / 512.0f + next() / 65536.0f; };
    std::vector<GLfloat> vertices;
    const int columns = 4;
    for (int column = 0; column < columns; ++column) {
        const float x0 = static_cast<float>(size * column / columns);
        const float x1 = static_cast<float>(size * (column + 1) / columns);
        for (int row = 0; row + 2 < size; row += 2) {
            const float y0 = row + 0.5f + nearTie();
            const float y1 = row + 1.5f + nearTie();
            // Two triangles.
            for (const float xy : {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1}) {
                vertices.push_back(xy);
            }
        }
    }
    const GLsizei count = static_cast<GLsizei>(vertices.size() / 2);
    if (!asSolids) {
        glBegin(GL_TRIANGLES);
        for (GLsizei i = 0; i < count; ++i) {
            glVertex2f(vertices[2 * i], vertices[2 * i + 1]);
        }
        glEnd();
        return;
    }
    std::vector<GLfloat> positions;
    std::vector<GLfloat> normals;
    for (GLsizei i = 0; i < count; ++i) {
        positions.insert(positions.end(), {vertices[2 * i], vertices[2 * i + 1], 0.0f});
        normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
    }
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    glDrawArrays(GL_TRIANGLES, 0, count);
    glPopClientAttrib();
}

// glReadPixels waits for the drawing before it by itself; a glFinish or glFlush here would also
// put the single-buffered window's pattern on screen, where a viewer (or a test taking the
// window for finished) would see it until the first frame.
void readPattern(GLint x, GLint y, int size, GLubyte* pixels)
{
    glReadPixels(x, y, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

bool covered(const GLubyte* pixel)
{
    return pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
}

// Pixels covered in `a` and not in `b`, or the other way round, `b`'s rows taken bottom up or
// (`mirrored`) top down.
int differing(const GLubyte* a, const GLubyte* b, int size, bool mirrored)
{
    int count = 0;
    for (int y = 0; y < size; ++y) {
        const GLubyte* rowA = a + y * size * 4;
        const GLubyte* rowB = b + (mirrored ? size - 1 - y : y) * size * 4;
        for (int x = 0; x < size * 4; x += 4) {
            count += covered(rowA + x) != covered(rowB + x) ? 1 : 0;
        }
    }
    return count;
}

// Draws with nothing but a colour: no lighting, depth test, blending or sRGB encoding.
void drawPlainly(const std::function<void()>& pattern)
{
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glColor3f(1.0f, 1.0f, 1.0f);
    pattern();
}

}  // namespace

bool drawsLikeTheWindowUpsideDown(const OrientationProbeDrawing& drawing)
{
    if (glVersion() < 45 && !hasGlExtension("GL_ARB_clip_control")) {
        return false;
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int size = std::min(
        {kMostOrientationProbeSize, static_cast<int>(viewport[2]), static_cast<int>(viewport[3])});
    if (size < kLeastOrientationProbeSize) {
        return false;  // too small a window to tell
    }
    std::vector<GLubyte> window(kMostOrientationProbeSize * kMostOrientationProbeSize * 4);
    std::vector<GLubyte> upright(window.size());
    std::vector<GLubyte> flipped(window.size());
    // Unless given one, an object like the framebuffer path's passes: sRGB, written raw.
    GLuint texture = 0;
    GLuint framebuffer = drawing.objectFramebuffer;
    if (framebuffer == 0) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Each draw from the caller's state, whatever the one before it left.
    auto draw = [size](const auto& setState, bool asSolids) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        setState([size, asSolids] { drawPattern(size, asSolids); });
        glPopAttrib();
    };
    const auto inWindow = drawing.intoWindow ? drawing.intoWindow : drawPlainly;
    const auto inObject = drawing.intoObject ? drawing.intoObject : drawPlainly;
    GLint origin = GL_LOWER_LEFT;
    GLint depthMode = GL_NEGATIVE_ONE_TO_ONE;
    glGetIntegerv(GL_CLIP_ORIGIN, &origin);
    glGetIntegerv(GL_CLIP_DEPTH_MODE, &depthMode);

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    pushIdentityMatrices();

    // In the window at its top, as a frame's viewport reaches it, so that the window's and
    // the object's viewport transforms do the same arithmetic when the object is upside down.
    const GLint top = viewport[1] + viewport[3] - size;
    glViewport(viewport[0], top, size, size);
    draw(inWindow, false);
    readPattern(viewport[0], top, size, window.data());
    // Nothing of the probe is left for the window to show, whenever it is next flushed.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0], top, size, size);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, size, size);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    draw(inObject, true);
    readPattern(0, 0, size, upright.data());
    glClipControl(GL_UPPER_LEFT, static_cast<GLenum>(depthMode));
    draw(inObject, true);
    readPattern(0, 0, size, flipped.data());
    glClipControl(static_cast<GLenum>(origin), static_cast<GLenum>(depthMode));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    popIdentityMatrices();
    glPopAttrib();
    if (texture != 0) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    return differing(window.data(), flipped.data(), size, true) <
           differing(window.data(), upright.data(), size, false);
}

bool drawsLikeTheWindowUpsideDown()
{
    return drawsLikeTheWindowUpsideDown(OrientationProbeDrawing{});
}
