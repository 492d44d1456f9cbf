// The benchmark's window: opened as the program's kind, resized for each measurement, and
// closed before the process ends.
#include "bench/harness/window.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cstdlib>

#include "bench/error.h"
#include "picture/picture.h"
#include "scene/scene.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

int reshapedWidth = 0;
int reshapedHeight = 0;

void noteReshape(int width, int height)
{
    reshapedWidth = width;
    reshapedHeight = height;
    glViewport(0, 0, width, height);
}

// Frames are drawn when the benchmark says so, not on GLUT's redisplays.
void ignoreRedisplay() {}

// The single-buffered window that did not read back, hidden until the benchmark ends.
int unreadableWindow = 0;

// A window of `mode` at the first size, its reshapes noted from the start.
void createWindow(unsigned int mode)
{
    glutInitDisplayMode(mode);
    glutInitWindowSize(kFirstWindowSize.width, kFirstWindowSize.height);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("jitterscene-bench");
    reshapedWidth = 0;
    reshapedHeight = 0;
    glutReshapeFunc(noteReshape);
    glutDisplayFunc(ignoreRedisplay);
}

// Whether the window, once it has its size, reads back two colours cleared into it in turn:
// zink reads a single-buffered window back black or stale, though it shows what was drawn.
bool readsBackWhatIsCleared()
{
    bool readsBack = resizeWindow(kFirstWindowSize);
    for (const GLfloat green : {0.0f, 1.0f}) {
        glClearColor(1.0f, green, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const Picture seen = readPicture(kFirstWindowSize.width, kFirstWindowSize.height);
        for (size_t i = 0; i < seen.rgb.size(); i += 3) {
            readsBack = readsBack && seen.rgb[i] == 255 && seen.rgb[i + 1] == 255 * green &&
                        seen.rgb[i + 2] == 0;
        }
    }
    return readsBack;
}

}  // namespace

void checkDisplay()
{
    if (Display* display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
        return;
    }
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        throw BenchError(
            "no X display: DISPLAY is not set; run it in an X session, or in a "
            "private one (xvfb-run), or name one with -display");
    }
    throw BenchError("cannot open the X display " + std::string(name) +
                     ": start an X server there, or point DISPLAY (or -display) at one that runs");
}

void openWindow()
{
    unsigned int mode = GLUT_SINGLE | GLUT_RGB | GLUT_ACCUM | GLUT_DEPTH;
    glutInitDisplayMode(mode);
    // Asked before the window exists, as the program's JITTERSCENE_AVERAGING=auto asks.
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
        mode &= ~GLUT_ACCUM;
    }
    createWindow(mode);
    // Nothing is drawn in a window that rounds its colours: startRun refuses it, and zink fails
    // to present to one of 16 bits a pixel, an X error.
    if (roundsColours()) {
        initRenderState();
        return;
    }
    // Where the program's window cannot be read back, the same frames are drawn into, and read
    // back from, the back buffer of a double-buffered one.
    if (!readsBackWhatIsCleared()) {
        // Hidden, not destroyed: zink may still present its front buffer after glFinish, an X
        // error if the window is gone; closeWindow destroys it long after.
        glutHideWindow();
        unreadableWindow = glutGetWindow();
        createWindow(mode | GLUT_DOUBLE);
    }
    initRenderState();
    resizeWindow(kFirstWindowSize);
}

void closeWindow()
{
    if (glutGetWindow() == 0) {
        return;
    }
    glFinish();
    glutDestroyWindow(glutGetWindow());
    if (unreadableWindow != 0) {
        glutDestroyWindow(unreadableWindow);
        unreadableWindow = 0;
    }
    // Lets GLUT finish with the windows while the connection is still open.
    glutMainLoopEvent();
}

bool resizeWindow(WindowSize size)
{
    glutReshapeWindow(size.width, size.height);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((reshapedWidth != size.width || reshapedHeight != size.height) &&
           std::chrono::steady_clock::now() < deadline) {
        glutMainLoopEvent();
    }
    glViewport(0, 0, size.width, size.height);
    // Mesa gives the window its buffers of the new size at the next flush, or swap when it is
    // double-buffered.
    glClear(GL_COLOR_BUFFER_BIT);
    if (glutGet(GLUT_WINDOW_DOUBLEBUFFER)) {
        glutSwapBuffers();
    }
    glFinish();
    return reshapedWidth == size.width && reshapedHeight == size.height;
}
