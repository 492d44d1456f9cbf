// Resize and keyboard handling for the one window.
#include "shell/shell.h"

#include <GL/gl.h>

#include <cstdlib>

void handleReshape(int width, int height)
{
    // Only the viewport: the renderer rebuilds its projection from it every pass.
    glViewport(0, 0, width, height);
}

void handleKeyboard(unsigned char key, int /*x*/, int /*y*/)
{
    if (key == 27) {
        std::exit(0);
    }
}
