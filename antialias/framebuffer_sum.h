// Inside the renderer only: the accumulation buffer's clear, add and return, done in
// floating-point framebuffer objects for a window that has no accumulation buffer.
#ifndef JITTERSCENE_ANTIALIAS_FRAMEBUFFER_SUM_H
#define JITTERSCENE_ANTIALIAS_FRAMEBUFFER_SUM_H

#include <GL/gl.h>

// Checks that this GL has what the sum needs, in the current context. Returns null when it
// has, otherwise one line naming what it lacks.
const char* prepareFramebufferSum();

// Empties the sum, first giving it the viewport's size if it has another.
void clearFramebufferSum(const GLint viewport[4]);

// Adds the viewport's part of the colour buffer to the sum, decoded from sRGB to linear light
// and scaled by `weight`, as glAccum(GL_ACCUM, weight) does on Mesa.
void addToFramebufferSum(GLfloat weight);

// Writes the sum back over the viewport's part of the colour buffer, encoded to sRGB, as
// glAccum(GL_RETURN, 1) does.
void returnFramebufferSum();

#endif
