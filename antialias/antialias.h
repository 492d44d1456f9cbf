// The anti-aliasing renderer: frames averaged from eight jittered passes, and the pieces a
// caller needs to draw and average passes the way it does.
#ifndef JITTERSCENE_ANTIALIAS_H
#define JITTERSCENE_ANTIALIAS_H

#include <GL/gl.h>

#include <string>

// GLUT display callback: draws the scene eight times with sub-pixel-jittered
// projections and leaves their mean in the colour buffer. A frame it cannot draw is reported
// to the callback of setRenderErrorCallback, never shown as one.
void renderFrame();

// Called with one line saying why, where renderFrame cannot draw a frame; the caller decides
// what happens next. With none set (the start), nothing is said.
using RenderErrorCallback = void (*)(const std::string& why);
void setRenderErrorCallback(RenderErrorCallback callback);

// Where renderFrame adds up its passes.
enum class FrameAveraging {
    Accumulation,  // the window's accumulation buffer; the default
    Framebuffer,   // framebuffer objects, for a window without one
};

// Makes renderFrame average its passes `averaging`'s way from its next frame on, in linear
// light either way, releasing the objects of the way it had. Needs the window's context
// current. Empty when this GL can, otherwise one line naming what it lacks (and the way is
// unchanged).
std::string useFrameAveraging(FrameAveraging averaging);

// One sub-pixel offset, in window pixels.
struct JitterOffset {
    float x;
    float y;
};

// The program's eight offsets, in the order its passes use them.
extern const JitterOffset jitterPattern8[8];

// The projection every pass uses: vertical field of view in degrees, near and far planes.
inline constexpr double passFovyDegrees = 50.0;
inline constexpr double passNear = 1.0;
inline constexpr double passFar = 15.0;

// One pass as renderFrame draws it: colour and depth cleared, the projection jittered by
// (pixelDx, pixelDy) window pixels, the solids drawn. Leaves GL_MODELVIEW current.
void drawJitteredPass(double aspect, double pixelDx, double pixelDy);

// Loads a perspective projection shifted by (pixelDx, pixelDy) window pixels
// and by an eye offset that keeps the plane at distance `focus` in place.
// Leaves GL_MODELVIEW current.
void jitteredPerspective(double fovyDegrees, double aspect, double zNear, double zFar,
                         double pixelDx, double pixelDy, double eyeDx, double eyeDy, double focus);

// The same for explicit frustum bounds at the near plane. Leaves GL_MODELVIEW
// current, holding only the eye-offset translation.
void jitteredFrustum(double left, double right, double bottom, double top, double zNear,
                     double zFar, double pixelDx, double pixelDy, double eyeDx, double eyeDy,
                     double focus);

// The current context's OpenGL version as major * 10 + minor.
int glVersion();

// Whether the current context's extension string names `name` exactly, not just a prefix of it.
bool hasGlExtension(const char* name);

// What averaging passes in framebuffer objects needs and this GL lacks, each part an extension
// below the version that made it core (floating-point textures only `withFloatSum`), in one
// line ("this OpenGL cannot average ... : it lacks ..."); empty when it lacks nothing.
std::string missingFramebufferFeatures(bool withFloatSum);

// Why the framebuffer objects `framebuffers` (zeros skipped), just given storage of `width` x
// `height`, cannot take a frame: OpenGL out of memory, or one of them incomplete; empty when
// they can. Takes every pending GL error.
std::string framebuffersUnusable(const GLuint framebuffers[], int count, GLsizei width,
                                 GLsizei height);

// Whether framebuffer objects must be drawn upside down (with glClipControl's GL_UPPER_LEFT)
// to rasterize as the window does: a pattern of many edges is drawn into the top of the
// window's viewport and into an object both ways, and compared. False where this GL has no
// glClipControl. Leaves the state as it was and the window's pixels it drew on black.
bool drawsLikeTheWindowUpsideDown();

// The least viewport, each way, in which drawsLikeTheWindowUpsideDown can tell; in a smaller one
// it says false.
inline constexpr int kLeastOrientationProbeSize = 8;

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

#endif
