// The mean of several textures in one full-screen draw: the fixed-function texture units are
// chained as a running mean, each interpolating its own texture against the units before it, so
// no shader is needed.
#define GL_GLEXT_PROTOTYPES
#include "antialias/antialias.h"
#include "antialias/frame_averager.h"

#include <GL/glext.h>

namespace {

// Sets texture unit `unit` to take the running mean of the textures: its own `texture`
// weighted 1/(unit + 1) against the mean of the units before it.
void setMeanUnit(int unit, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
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

}  // namespace

void pushIdentityMatrices()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void popIdentityMatrices()
{
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void drawTextureMeanOver(const GLuint textures[], int count, const GLint viewport[4], GLsizei width,
                         GLsizei height, bool mirrored)
{
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    for (int unit = 0; unit < count; ++unit) {
        setMeanUnit(unit, textures[unit]);
    }
    pushIdentityMatrices();
    // The viewport's own texels, one to a pixel; mirrored, its rows run top down.
    const GLfloat left = static_cast<GLfloat>(viewport[0]) / static_cast<GLfloat>(width);
    const GLfloat bottom = static_cast<GLfloat>(viewport[1]) / static_cast<GLfloat>(height);
    const GLfloat right =
        static_cast<GLfloat>(viewport[0] + viewport[2]) / static_cast<GLfloat>(width);
    const GLfloat top =
        static_cast<GLfloat>(viewport[1] + viewport[3]) / static_cast<GLfloat>(height);
    const GLfloat corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (const auto& corner : corners) {
        const GLfloat s = corner[0] == 0 ? left : right;
        const GLfloat t = (corner[1] == 0) != mirrored ? bottom : top;
        for (int unit = 0; unit < count; ++unit) {
            glMultiTexCoord2f(GL_TEXTURE0 + unit, s, t);
        }
        glVertex2f(corner[0] * 2 - 1, corner[1] * 2 - 1);
    }
    glEnd();
    popIdentityMatrices();
    glPopAttrib();
}

void drawTextureMean(const GLuint textures[], int count, GLsizei width, GLsizei height)
{
    const GLint whole[4] = {0, 0, width, height};
    drawTextureMeanOver(textures, count, whole, width, height, false);
}

void addTextureMeanToSum(GLuint sumFramebuffer, const GLuint textures[], int count, GLfloat share,
                         GLenum kept, GLsizei width, GLsizei height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, sumFramebuffer);
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendColor(share, share, share, share);
    glBlendFunc(GL_CONSTANT_COLOR, kept);
    glDisable(GL_FRAMEBUFFER_SRGB);
    drawTextureMean(textures, count, width, height);
    glPopAttrib();
}
