// Resize, keyboard and window-status handling for the one window.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "shell/shell.h"

namespace {

bool frontBufferChecked = false;

int ignoreError(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

// Whether the current context's window still exists on the X server.
bool windowExists()
{
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (display == nullptr || window == 0) {
        return false;
    }
    XSync(display, False);
    // A destroyed window is a BadWindow error, which must not end the program the usual way.
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreError);
    XWindowAttributes attributes;
    const Status found = XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found != 0;
}

}  // namespace

void handleReshape(int width, int height)
{
    GLint largest[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    if (width > largest[0] || height > largest[1]) {
        endSaying("the window is " + std::to_string(width) + " x " + std::to_string(height) +
                      ", larger than this OpenGL can draw (at most " + std::to_string(largest[0]) +
                      " x " + std::to_string(largest[1]) + ")",
                  1);
    }
    // Only the viewport: the renderer rebuilds its projection from it every pass.
    glViewport(0, 0, width, height);
}

void handleKeyboard(unsigned char key, int /*x*/, int /*y*/)
{
    if (key == 27) {
        // What fails from here on (in the driver's exit handlers, say) fails in ending.
        enterStage(Stage::Ending);
        std::exit(0);
    }
}

void handleWindowStatus(int state)
{
    if (state == GLUT_HIDDEN) {
        // Iconified, the window is kept; destroyed by another program, it is gone for good
        // and GLUT would wait on it for ever.
        if (!windowExists()) {
            endSaying("the window was destroyed by another program", 1);
        }
        return;
    }
    // Some GLs read their front buffer back from the window, where another window on top of
    // it would be read instead: the check waits for the window to be wholly in view.
    if (!frontBufferChecked && state == GLUT_FULLY_RETAINED) {
        GLint accumulationBits = 0;
        glGetIntegerv(GL_ACCUM_RED_BITS, &accumulationBits);
        const bool accumulating = accumulationBits > 0;
        const FrontBuffer front = checkFrontBuffer(accumulating);
        if (front == FrontBuffer::Unseen) {
            const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            endSaying("this OpenGL (" + renderer + ") does not show what it " +
                          (accumulating ? "returns from the accumulation buffer into the "
                                          "window; JITTERSCENE_AVERAGING=framebuffer averages "
                                          "in a framebuffer instead"
                                        : "draws into the window"),
                      1);
        }
        // Covered meanwhile, the window is checked when it is next wholly in view.
        frontBufferChecked = front == FrontBuffer::Shown;
        glutPostRedisplay();
    }
}
