// Inside the renderer only: the accumulation buffer's clear, add and return, done in
// floating-point framebuffer objects for a window that has no accumulation buffer.
#ifndef JITTERSCENE_ANTIALIAS_FRAMEBUFFER_SUM_H
#define JITTERSCENE_ANTIALIAS_FRAMEBUFFER_SUM_H

#include <GL/gl.h>

// Checks that this GL has what the sum needs and makes its objects, in the current context;
// once made, they are kept. Returns null when it has, otherwise one line naming what it lacks.
const char* prepareFramebufferSum();

// Deletes what prepareFramebufferSum made, in the context it was made in.
void releaseFramebufferSum();

// Empties the sum, first giving it the viewport's size if it has another, and binds the
// framebuffer the passes are drawn into in place of the window's.
void clearFramebufferSum(const GLint viewport[4]);

// Adds the pass just drawn to the sum, decoded from sRGB to linear light and scaled by
// `weight`, as glAccum(GL_ACCUM, weight) does on Mesa; binds the passes' framebuffer again.
void addToFramebufferSum(GLfloat weight);

// Writes the sum over the viewport in the window, encoded to sRGB, as glAccum(GL_RETURN, 1)
// does, and binds the window's framebuffer again.
void returnFramebufferSum();

#endif
