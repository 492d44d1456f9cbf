// The scene: its fixed GL render state and the four solids it draws.
#ifndef JITTERSCENE_SCENE_H
#define JITTERSCENE_SCENE_H

// Sets the lighting, material, depth and clear state once, in a current context.
void initRenderState();

// Draws the four solids; expects GL_MODELVIEW current and leaves it unchanged.
void drawSolids();

#endif
