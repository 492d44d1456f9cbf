// The anti-aliasing renderer: frames averaged from eight jittered passes, and the pieces a
// caller needs to draw and average passes the way it does.
#ifndef JITTERSCENE_ANTIALIAS_H
#define JITTERSCENE_ANTIALIAS_H

#include <GL/gl.h>

// GLUT display callback: draws the scene eight times with sub-pixel-jittered
// projections and leaves their mean in the colour buffer.
void renderFrame();

// Where renderFrame adds up its passes.
enum class FrameAveraging {
    Accumulation,  // the window's accumulation buffer; the default
    Framebuffer,   // a floating-point framebuffer object, for a window without one
};

// Makes renderFrame average its passes `averaging`'s way from its next frame on, in linear
// light either way. Needs the window's context current; switching back to Accumulation
// releases the framebuffer path's objects in it. Returns null when this GL can, otherwise one
// line naming what it lacks.
const char* useFrameAveraging(FrameAveraging averaging);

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

// How a framebuffer mean adds its passes: decoded from sRGB to linear light (as Mesa's
// accumulation buffer does), or as the values are stored.
enum class AveragingSpace { StoredValues, LinearLight };

// Checks that this GL has what a framebuffer mean needs and makes its objects in the current
// context (kept once made). Null when it can, otherwise one line naming what it lacks.
const char* prepareFramebufferAverage();

// Deletes what prepareFramebufferAverage made, in the context it was made in.
void releaseFramebufferAverage();

// Starts the mean of `passes` passes (any number from 1 up) over `viewport` in `space`,
// making the objects first if they are not made, and sizing the buffers to the viewport if
// they have another size. Null when it can; otherwise
// one line saying why not, and nothing is bound or drawn.
const char* beginFramebufferAverage(const GLint viewport[4], int passes, AveragingSpace space);

// The same for progressive accumulation, a mean that runs on across frames in the float sum:
// it takes in the `earlierPasses` passes whose mean the last running mean left there (0 starts
// afresh) and at most 8 new ones. Another mean of more than 8 passes, or of other buffers,
// overwrites the sum between frames; after a resize this one refuses.
const char* beginRunningFramebufferAverage(const GLint viewport[4], int passes,
                                           AveragingSpace space, int earlierPasses);

// Binds the framebuffer that pass `index` (0 .. passes-1, in order) is drawn into, in place
// of the window's; whatever the previous pass needs done first is done here. Draw the pass
// through the transform, not with raster operations (glDrawPixels, glBitmap): where this GL
// rasterizes objects like its window only upside down, the clip space is flipped meanwhile.
void beginFramebufferPass(int index);

// Writes the mean of the passes over the viewport into the window's framebuffer (0), encoded
// back to sRGB in linear light, and binds the window's framebuffer again. The render state is
// left as it was before beginFramebufferAverage.
void endFramebufferAverage();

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

#endif
