// Inside the renderer only: the two ways renderFrame adds up its eight passes.
#ifndef JITTERSCENE_ANTIALIAS_FRAME_AVERAGER_H
#define JITTERSCENE_ANTIALIAS_FRAME_AVERAGER_H

#include <GL/gl.h>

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

// Draws the mean of the `count` textures (each `width` x `height`, one per texture unit) over
// `viewport` of the bound framebuffer, each pixel from its own texel, or from the texel in the
// row mirrored within the viewport; with the current blending and sRGB state, the rest of the
// state left as it was.
void drawTextureMeanOver(const GLuint textures[], int count, const GLint viewport[4], GLsizei width,
                         GLsizei height, bool mirrored);

// The window's accumulation buffer; it owns no objects.
std::unique_ptr<FrameAverager> makeAccumulationAverager();

// Framebuffer objects, made in the current context; null with `why` set where this GL cannot.
std::unique_ptr<FrameAverager> makeFramebufferAverager(std::string& why);

#endif
