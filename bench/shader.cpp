// Compiling and drawing the benchmark's built-in fragment shaders.
#define GL_GLEXT_PROTOTYPES
#include "bench/shader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// GLSL 1.30 (OpenGL 3.0) has texelFetch and textureLodOffset; a GL without it refuses the
// shader, in the compiler's words.
constexpr char kVersion[] = "#version 130\n";

// Reads the compiler's message, for use before the shader is deleted.
std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the closing zero and is 0 when there is no log; at least one byte
    // keeps the buffer a valid empty string.
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    // Going through c_str() cuts the text at its first zero, so the terminator does not end up
    // inside the returned string.
    return log.c_str();
}

std::string programLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.c_str();
}

}  // namespace

// Compiles the version line and the sources, in order, as one shader. A constructor that throws
// gets no destructor call, so each failure deletes its own GL objects first.
FragmentProgram::FragmentProgram(const std::string& name,
                                 std::initializer_list<const char*> sources)
    : name_(name)
{
    // GLSL wants #version before any other code, so it leads and the sources must not bring their
    // own.
    std::vector<const char*> parts{kVersion};
    parts.insert(parts.end(), sources.begin(), sources.end());
    shader_ = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader_, static_cast<GLsizei>(parts.size()), parts.data(), nullptr);
    glCompileShader(shader_);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader_, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        const std::string log = shaderLog(shader_);
        glDeleteShader(shader_);
        throw std::runtime_error(name + ": the GL does not compile its shader: " + log);
    }
    program_ = glCreateProgram();
    glAttachShader(program_, shader_);
    glLinkProgram(program_);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        const std::string log = programLog(program_);
        glDeleteProgram(program_);
        glDeleteShader(shader_);
        throw std::runtime_error(name + ": the GL does not link its shader: " + log);
    }
}

FragmentProgram::~FragmentProgram()
{
    glDeleteProgram(program_);
    glDeleteShader(shader_);
}

// The GL also gives -1 for a uniform the shader declares but does not use, so that throws too.
GLint FragmentProgram::uniform(const char* name) const
{
    const GLint location = glGetUniformLocation(program_, name);
    if (location < 0) {
        throw std::runtime_error(name_ + ": its shader has no uniform " + name);
    }
    return location;
}

// Needs a current context. Afterwards no program is bound and the matrix mode is modelview,
// whatever they were before.
void FragmentProgram::drawOverViewport() const
{
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glUseProgram(program_);
    // With both matrices at identity, these corners are the edges of clip space, so the rectangle
    // fills the viewport.
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    glUseProgram(0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
