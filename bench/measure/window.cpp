// The benchmark's window: opened as the program's kind, resized for each measurement, and
// closed before the process ends.
#include "bench/measure/window.h"

#include <GL/freeglut.h>

#include <chrono>

#include "scene/scene.h"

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

}  // namespace

void openWindow()
{
    const unsigned int programsKind = GLUT_SINGLE | GLUT_RGB | GLUT_ACCUM | GLUT_DEPTH;
    glutInitDisplayMode(programsKind);
    // Asked before the window exists, as the program's JITTERSCENE_AVERAGING=auto asks.
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
        glutInitDisplayMode(programsKind & ~GLUT_ACCUM);
    }
    glutInitWindowSize(kFirstWindowSize.width, kFirstWindowSize.height);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("jitterscene-bench");
    initRenderState();
    glutReshapeFunc(noteReshape);
    glutDisplayFunc(ignoreRedisplay);
    resizeWindow(kFirstWindowSize);
}

void closeWindow()
{
    if (glutGetWindow() == 0) {
        return;
    }
    glFinish();
    glutDestroyWindow(glutGetWindow());
    // Lets GLUT finish with the window while the connection is still open.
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
    // Mesa gives the window its buffers of the new size at the next flush.
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    return reshapedWidth == size.width && reshapedHeight == size.height;
}
