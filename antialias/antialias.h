// The anti-aliasing renderer: frames averaged from eight jittered passes, and the pieces a
// caller needs to draw passes the way it does and average any number of them as it does.
#ifndef JITTERSCENE_ANTIALIAS_H
#define JITTERSCENE_ANTIALIAS_H

#include <GL/gl.h>

#include <memory>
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

// How a mean adds its passes: decoded from sRGB to linear light (as Mesa's accumulation buffer
// does), or as the values are stored.
enum class AveragingSpace { StoredValues, LinearLight };

// A mean of any number of passes in framebuffer objects, taken as renderFrame's framebuffer path
// takes its eight: each pass drawn into a texture of its own, sharing one depth buffer, and
// their mean written to the window. It owns its GL objects, in the context it was made in.
class FramebufferMean {
  public:
    virtual ~FramebufferMean() = default;
    // Starts the mean of `passes` passes (1 up) over `viewport`, sizing the buffers to the
    // viewport if they have another size. Empty when it can; otherwise one line saying why
    // not, and nothing is bound or drawn.
    virtual std::string begin(const GLint viewport[4], int passes) = 0;
    // Binds the framebuffer that pass `index` (0 .. passes - 1, in order) is drawn into, in
    // place of the window's; whatever the previous pass needs done first is done here. Draw the
    // pass through the transform, not with raster operations (glDrawPixels, glBitmap): where
    // this GL rasterizes objects like its window only upside down, the clip space is flipped
    // meanwhile.
    virtual void beginPass(int index) = 0;
    // Writes the mean of the passes over the viewport into the window's framebuffer (0),
    // encoded back to sRGB in linear light, and binds the window's framebuffer again. The render
    // state is left as it was before begin.
    virtual void end() = 0;
    // Whether the passes of the mean being drawn (between begin and end) are drawn upside down,
    // their clip space flipped; false outside a mean.
    virtual bool passesDrawnUpsideDown() const = 0;
};

// A mean of each frame's own passes in `space`, made in the current context; null with `why`
// set (one line naming what this GL lacks) where it cannot be.
std::unique_ptr<FramebufferMean> makeFramebufferMean(AveragingSpace space, std::string& why);

// A mean that runs on across frames, for progressive accumulation: each frame's passes (at most
// as many as there are texture units) are added to those of the frames since it was made or
// restarted, in a float sum of its own. Resized, it has lost them, and refuses until restarted.
class RunningFramebufferMean : public FramebufferMean {
  public:
    // Forgets the earlier frames' passes: the next frame starts the mean afresh.
    virtual void restart() = 0;
};

std::unique_ptr<RunningFramebufferMean> makeRunningFramebufferMean(AveragingSpace space,
                                                                   std::string& why);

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

// What a pass draws. Called with the pass's projection loaded and GL_MODELVIEW current, it
// draws its solids into them, leaving the matrices as they were, and sets whatever render state
// of its own it needs on top of the program's, restoring it before it returns.
class PassScene {
  public:
    virtual ~PassScene() = default;
    virtual void draw() const = 0;
};

// The program's own scene: the four solids, as renderFrame draws them.
const PassScene& programScene();

// One pass as renderFrame draws it: colour and depth cleared, the projection jittered by
// (pixelDx, pixelDy) window pixels, `scene` drawn. Leaves GL_MODELVIEW current.
void drawJitteredPass(const PassScene& scene, double aspect, double pixelDx, double pixelDy);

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

// Whether framebuffer objects must be drawn upside down (with glClipControl's GL_UPPER_LEFT)
// to rasterize as the window does: a pattern of many edges is drawn into the top of the
// window's viewport and into an object both ways, and compared. False where this GL has no
// glClipControl. Leaves the state as it was and the window's pixels it drew on black.
bool drawsLikeTheWindowUpsideDown();

// The least viewport, each way, in which drawsLikeTheWindowUpsideDown can tell; in a smaller one
// it says false.
inline constexpr int kLeastOrientationProbeSize = 8;

#endif
