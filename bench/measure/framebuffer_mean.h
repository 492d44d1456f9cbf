// The benchmark's framebuffer mean: jittered passes of any number averaged in framebuffer
// objects, in linear light or as stored, and a running mean for progressive accumulation.
#ifndef JITTERSCENE_BENCH_MEASURE_FRAMEBUFFER_MEAN_H
#define JITTERSCENE_BENCH_MEASURE_FRAMEBUFFER_MEAN_H

#include <GL/gl.h>

#include <string>

// How a framebuffer mean adds its passes: decoded from sRGB to linear light (as Mesa's
// accumulation buffer does), or as the values are stored.
enum class AveragingSpace { StoredValues, LinearLight };

// Checks that this GL has what a framebuffer mean needs and makes its objects in the current
// context (kept once made). Empty when it can, otherwise one line naming what it lacks.
std::string prepareFramebufferAverage();

// Deletes what prepareFramebufferAverage made, in the context it was made in.
void releaseFramebufferAverage();

// Starts the mean of `passes` passes (any number from 1 up) over `viewport` in `space`,
// making the objects first if they are not made, and sizing the buffers to the viewport if
// they have another size. Empty when it can; otherwise one line saying why not, and nothing is
// bound or drawn.
std::string beginFramebufferAverage(const GLint viewport[4], int passes, AveragingSpace space);

// The same for progressive accumulation, a mean that runs on across frames in the float sum:
// it takes in the `earlierPasses` passes whose mean the last running mean left there (0 starts
// afresh) and at most as many new ones as there are texture units. Another mean of more
// passes than units, or of other buffers, overwrites the sum between frames; after a resize
// this one refuses.
std::string beginRunningFramebufferAverage(const GLint viewport[4], int passes,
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

// Whether the passes of the mean being drawn (between its start and its end) are drawn
// upside down, their clip space flipped; false outside a mean.
bool framebufferPassesDrawnUpsideDown();

#endif
