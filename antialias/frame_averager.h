// Inside the renderer only: the two ways renderFrame adds up its eight passes, and the pieces its
// framebuffer means are made of.
#ifndef JITTERSCENE_ANTIALIAS_FRAME_AVERAGER_H
#define JITTERSCENE_ANTIALIAS_FRAME_AVERAGER_H

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>

// Averages one frame's passes; owns its GL objects, in the context it was made in.
class FrameAverager {
  public:
    virtual ~FrameAverager() = default;
    // Starts a frame over `viewport`: empty when it can, else one line saying why, and nothing
    // is bound or drawn.
    virtual std::string begin(const GLint viewport[4]) = 0;
    // Before pass `index` (0 .. 7, in order) is drawn.
    virtual void beginPass(int index) = 0;
    // After it is drawn.
    virtual void endPass() = 0;
    // Leaves the mean in the window's colour buffer.
    virtual void end() = 0;
};

// What averaging passes in framebuffer objects needs and this GL lacks, each part an extension
// below the version that made it core (floating-point textures only `withFloatSum`), in one
// line ("this OpenGL cannot average ... : it lacks ..."); empty when it lacks nothing.
std::string missingFramebufferFeatures(bool withFloatSum);

// Why the framebuffer objects `framebuffers` (zeros skipped), just given storage of `width` x
// `height`, cannot take a frame: OpenGL out of memory, or one of them incomplete; empty when
// they can. Takes every pending GL error.
std::string framebuffersUnusable(const GLuint framebuffers[], int count, GLsizei width,
                                 GLsizei height);

// Draws, over the bound framebuffer's `width` x `height`, the mean of the `count` textures
// (one per texture unit, at most as many as there are units), with the current blending and
// sRGB state; the rest of the state is left as it was.
void drawTextureMean(const GLuint textures[], int count, GLsizei width, GLsizei height);

// Adds the mean of the `count` textures, weighted by `share`, into `sumFramebuffer` weighted by
// `kept`: GL_ZERO replaces what it holds, GL_ONE adds to it, and GL_ONE_MINUS_CONSTANT_COLOR
// scales it by 1 - `share`. Leaves `sumFramebuffer` bound.
void addTextureMeanToSum(GLuint sumFramebuffer, const GLuint textures[], int count, GLfloat share,
                         GLenum kept, GLsizei width, GLsizei height);

// Makes the projection and modelview matrices identities, so that vertices are given in
// normalized device coordinates, keeping the caller's for popIdentityMatrices to put back.
void pushIdentityMatrices();

// Puts back the matrices pushIdentityMatrices kept, leaving GL_MODELVIEW current.
void popIdentityMatrices();

// Draws the mean of the `count` textures (each `width` x `height`, one per texture unit) over
// `viewport` of the bound framebuffer, each pixel from its own texel, or from the texel in the
// row mirrored within the viewport; with the current blending and sRGB state, the rest of the
// state left as it was.
void drawTextureMeanOver(const GLuint textures[], int count, const GLint viewport[4], GLsizei width,
                         GLsizei height, bool mirrored);

// The mean of eight textures in a fragment shader (glsl/texture_mean.glsl), and where its
// uniforms are; program 0 where this GL offers no GLSL (before OpenGL 2.0) or takes none.
struct TextureMeanProgram {
    GLuint program = 0;
    GLint texelSize = -1;
    GLint rowMap = -1;
};

// Compiled and linked in the current context.
TextureMeanProgram makeTextureMeanProgram();

// drawTextureMeanOver for eight textures (units 0 to 7), drawn through `mean`'s program; the
// current program is left as none. `geometry`, when given, draws instead of the whole viewport
// (with identity matrices loaded, which it may change).
void drawTextureMeanProgramOver(const TextureMeanProgram& mean, const GLuint textures[8],
                                const GLint viewport[4], GLsizei width, GLsizei height,
                                bool mirrored, const std::function<void()>& geometry = {});

// Deletes its program, if it has one, and leaves it empty.
void deleteTextureMeanProgram(TextureMeanProgram& mean);

// How drawsLikeTheWindowUpsideDown draws its pattern, where it is to draw with a frame's own
// state, so that what this GL compiles for the probe is what the frame draws with. Each of
// `intoWindow` and `intoObject` sets the state of its draw (the framebuffer and viewport are
// the probe's) and calls the pattern it is given, which clears the colour buffer with the clear
// colour and draws: a pixel counts as covered where it is not black. Each starts from the
// caller's state with the clear colour black, and may leave the attributes as they are (they are
// put back), but not a program bound. An empty one draws in white with no lighting, depth
// test, blending or sRGB encoding.
struct OrientationProbeDrawing {
    // At least kMostOrientationProbeSize each way, its colour and depth the probe's to spoil;
    // 0: an sRGB texture of the probe's own, without depth.
    GLuint objectFramebuffer = 0;
    std::function<void(const std::function<void()>& pattern)> intoWindow;
    std::function<void(const std::function<void()>& pattern)> intoObject;
};

// The most the probe draws each way.
inline constexpr int kMostOrientationProbeSize = 64;

bool drawsLikeTheWindowUpsideDown(const OrientationProbeDrawing& drawing);

// The window's accumulation buffer; it owns no objects.
std::unique_ptr<FrameAverager> makeAccumulationAverager();

// Framebuffer objects, made in the current context; null with `why` set where this GL cannot.
std::unique_ptr<FrameAverager> makeFramebufferAverager(std::string& why);

#endif
