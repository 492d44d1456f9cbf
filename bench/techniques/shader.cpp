// Compiling and drawing the benchmark's built-in fragment shaders.
#define GL_GLEXT_PROTOTYPES
#include "bench/techniques/shader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "bench/error.h"
#include "bench/glsl/pass_through_glsl.h"

namespace {

// GLSL 1.30 (OpenGL 3.0) has texelFetch and textureLodOffset; a GL without it refuses the
// shader, in the compiler's words.
constexpr char kVersion[] = "#version 130\n";

// The length the GL reports counts the terminating null, so the buffer has room for it, and
// returning through c_str() cuts the string there. Without a log the length is 0; one byte is
// still kept, and the result is empty.
std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.c_str();
}

// Link errors are kept in the program's log, not in either shader's, so the program itself is
// asked; the buffer is sized and cut as in shaderLog.
std::string programLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.c_str();
}

// A compiled shader of `type` from `parts`, or a BenchError naming `name` and carrying
// the compiler's log.
GLuint compiled(GLenum type, const std::vector<const char*>& parts, const std::string& name)
{
    const GLuint shader = glCreateShader(type);
    // With no array of lengths, the GL reads each part up to its null and joins the parts with
    // nothing between them, so a part followed by a directive must end in a newline.
    glShaderSource(shader, static_cast<GLsizei>(parts.size()), parts.data(), nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        // The log goes with the shader, so it is copied out before the delete.
        const std::string log = shaderLog(shader);
        glDeleteShader(shader);
        throw BenchError(name + ": the GL does not compile its shader: " + log);
    }
    return shader;
}

}  // namespace

FragmentProgram::FragmentProgram(const std::string& name,
                                 std::initializer_list<const char*> sources)
    : name_(name)
{
    // GLSL allows only comments and white space before #version, so that line has to be the first
    // part, ahead of the caller's sources.
    std::vector<const char*> parts{kVersion};
    parts.insert(parts.end(), sources.begin(), sources.end());
    shader_ = compiled(GL_FRAGMENT_SHADER, parts, name);
    try {
        vertexShader_ = compiled(GL_VERTEX_SHADER, {kVersion, kPassThroughGlsl}, name);
    } catch (const BenchError&) {
        // A constructor that throws never reaches its destructor, so what has been made so far is
        // released here and again after a failed link.
        glDeleteShader(shader_);
        throw;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vertexShader_);
    glAttachShader(program_, shader_);
    glLinkProgram(program_);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        const std::string log = programLog(program_);
        glDeleteProgram(program_);
        glDeleteShader(vertexShader_);
        glDeleteShader(shader_);
        throw BenchError(name + ": the GL does not link its shader: " + log);
    }
}

FragmentProgram::~FragmentProgram()
{
    glDeleteProgram(program_);
    glDeleteShader(vertexShader_);
    glDeleteShader(shader_);
}

GLint FragmentProgram::uniform(const char* name) const
{
    // The GL answers -1 also for a uniform that is declared but does not affect the output, so
    // callers may ask only for those the compiled variant really uses.
    const GLint location = glGetUniformLocation(program_, name);
    if (location < 0) {
        throw BenchError(name_ + ": its shader has no uniform " + name);
    }
    return location;
}

void FragmentProgram::drawOverViewport() const
{
    // These two groups hold the enables changed below, but not the program in use; that is why
    // program 0 is bound by hand before the pop.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(program_);
    // The corners are already clip coordinates, so the current matrices play no part and the
    // viewport alone decides which pixels are covered.
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    glUseProgram(0);
    glPopAttrib();
}

void makeTexture(GLuint texture, GLint format, GLenum layout, GLenum type, int width, int height,
                 GLint filter)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, layout, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Level 0 is the only one allocated. Ending the range there keeps the texture complete
    // whichever filter is chosen.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}
