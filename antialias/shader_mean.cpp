// The framebuffer path's mean in a fragment shader, where this GL compiles GLSL: one texture
// read a pass at each pixel, which llvmpipe draws in about half the time of the texture units'
// combiner chain. Everything else the draw needs is the fixed-function pipeline's.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>

#include "antialias/antialias.h"
#include "antialias/frame_averager.h"
#include "antialias/glsl/texture_mean_glsl.h"

namespace {

// GLSL 1.10 is OpenGL 2.0's, the first with shaders in its core.
constexpr char kVersion[] = "#version 110\n";
constexpr int kPasses = 8;

}  // namespace

TextureMeanProgram makeTextureMeanProgram()
{
    TextureMeanProgram made;
    if (glVersion() < 20) {
        return made;
    }
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* parts[] = {kVersion, kTextureMeanGlsl};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // Flagged for deletion, the shader goes with the program.
    glDeleteShader(shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (compiled != GL_TRUE || linked != GL_TRUE) {
        // A GL that cannot take it keeps the texture units' mean.
        glDeleteProgram(program);
        return made;
    }
    made.program = program;
    made.texelSize = glGetUniformLocation(program, "texelSize");
    made.rowMap = glGetUniformLocation(program, "rowMap");
    // Each sampler reads the texture unit of its own pass, for as long as the program lives.
    const GLint units[kPasses] = {0, 1, 2, 3, 4, 5, 6, 7};
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glUseProgram(program);
    glUniform1iv(glGetUniformLocation(program, "passes"), kPasses, units);
    glUseProgram(static_cast<GLuint>(current));
    return made;
}

void drawTextureMeanProgramOver(const TextureMeanProgram& mean, const GLuint textures[8],
                                const GLint viewport[4], GLsizei width, GLsizei height,
                                bool mirrored, const std::function<void()>& geometry)
{
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    for (int unit = 0; unit < kPasses; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
    }
    glUseProgram(mean.program);
    glUniform2f(mean.texelSize, 1.0f / static_cast<GLfloat>(width),
                1.0f / static_cast<GLfloat>(height));
    // Mirrored, the row at window height y (a pixel centre) reads the texel row at
    // 2 * bottom + rows - y: the viewport's top row takes its bottom one.
    if (mirrored) {
        glUniform2f(mean.rowMap, static_cast<GLfloat>(2 * viewport[1] + viewport[3]), -1.0f);
    } else {
        glUniform2f(mean.rowMap, 0.0f, 1.0f);
    }
    pushIdentityMatrices();
    if (geometry) {
        geometry();
    } else {
        glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    }
    popIdentityMatrices();
    glUseProgram(0);
    glPopAttrib();
}

void deleteTextureMeanProgram(TextureMeanProgram& mean)
{
    if (mean.program != 0) {
        glDeleteProgram(mean.program);
    }
    mean = TextureMeanProgram{};
}
