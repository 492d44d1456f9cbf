// Post-processing passes in GLSL on the compatibility profile: one fragment shader drawn over
// the viewport by a quad whose corners pass through untransformed.
#ifndef JITTERSCENE_BENCH_SHADER_H
#define JITTERSCENE_BENCH_SHADER_H

#include <GL/gl.h>

#include <initializer_list>
#include <string>

// A linked program of one fragment shader, compiled from `sources` in order after a version
// line (GLSL 1.30), and the pass-through vertex shader of its quad. Throws a BenchError
// carrying `name` and the compiler's log when the GL refuses it.
class FragmentProgram {
  public:
    FragmentProgram(const std::string& name, std::initializer_list<const char*> sources);
    ~FragmentProgram();
    FragmentProgram(const FragmentProgram&) = delete;
    FragmentProgram& operator=(const FragmentProgram&) = delete;

    GLuint id() const { return program_; }

    // The location of a uniform the shader uses; throws when it has none of that name.
    GLint uniform(const char* name) const;

    // Draws one quad over the viewport with the program, into the bound draw framebuffer,
    // without depth test or blending; all other state is left as it was.
    void drawOverViewport() const;

  private:
    std::string name_;
    GLuint shader_ = 0;
    GLuint vertexShader_ = 0;
    GLuint program_ = 0;
};

// Gives `texture` one level of width x height texels in `format` (`layout` and `type` naming
// the data it is made from, none), read through `filter` and clamped to its edges, as the
// passes above read what was drawn; leaves no texture bound.
void makeTexture(GLuint texture, GLint format, GLenum layout, GLenum type, int width, int height,
                 GLint filter);

#endif
