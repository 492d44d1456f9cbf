// Inside the renderer only: which way up the framebuffer path draws its passes.
#ifndef JITTERSCENE_ANTIALIAS_ORIENTATION_PROBE_H
#define JITTERSCENE_ANTIALIAS_ORIENTATION_PROBE_H

#include <GL/gl.h>

// Draws one test pattern into the window, and into `framebuffer` (whose colour attachment is
// at least `size` pixels square) upright and upside down; true when upside down matches the
// window's pixels more closely than upright. Needs glClipControl; leaves the state as it was.
bool drawsLikeTheWindowUpsideDown(GLuint framebuffer, int size);

#endif
