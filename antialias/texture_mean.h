// Inside the renderer only: the mean of several textures in one draw, through the texture units,
// and the identity transform it is drawn with.
#ifndef JITTERSCENE_ANTIALIAS_TEXTURE_MEAN_H
#define JITTERSCENE_ANTIALIAS_TEXTURE_MEAN_H

#include <GL/gl.h>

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
