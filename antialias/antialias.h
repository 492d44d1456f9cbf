// The anti-aliasing renderer: frames averaged from eight jittered passes.
#ifndef JITTERSCENE_ANTIALIAS_H
#define JITTERSCENE_ANTIALIAS_H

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
