// The application shell's GLUT event handlers for resize and keyboard.
#ifndef JITTERSCENE_SHELL_H
#define JITTERSCENE_SHELL_H

// GLUT reshape callback: the viewport follows the whole window.
void handleReshape(int width, int height);

// GLUT keyboard callback: Escape ends the process with status 0; other keys are ignored.
void handleKeyboard(unsigned char key, int x, int y);

#endif
