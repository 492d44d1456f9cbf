// Resize, keyboard and window-status handling for the one window.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame reaches the window within milliseconds; the window is looked at for longer, and at
// least so many times, so that a loaded machine's late frame is not taken for a missing one.
constexpr int kLookEveryMs = 100;
constexpr auto kLookFor = std::chrono::seconds(10);
constexpr int kLeastLooks = 30;

// The window status GLUT gave last, and whether the window has been seen to show a frame.
int windowState = -1;
bool frameSeen = false;
// Each time the window comes wholly into view the looks start again; older timers then stop.
int looking = 0;
int looksLeft = 0;
Clock::time_point lookUntil;

void lookAtWindow(int round)
{
    if (round != looking || frameSeen || windowState != GLUT_FULLY_RETAINED) {
        return;  // looked at again when it is next wholly in view
    }
    enterStage(Stage::CheckingTheWindow);
    const WindowShows shows = windowShowsFrame();
    enterStage(Stage::Drawing);
    frameSeen = shows == WindowShows::Frame;
    // Mesa's software GLs learn a single-buffered window's size anew only once they have put a
    // frame on screen: resized before that (by a window manager that maximises it as it maps
    // it, say), the first frame is drawn at the first size, in part or not at all. The next
    // frame is drawn at the size the window has: one follows the first seen, and one each
    // second while none is.
    if (frameSeen || looksLeft % 10 == 0) {
        glutPostRedisplay();
    }
    if (frameSeen) {
        return;
    }
    --looksLeft;
    if (looksLeft > 0 || Clock::now() < lookUntil) {
        glutTimerFunc(kLookEveryMs, lookAtWindow, round);
    } else if (shows == WindowShows::Nothing) {
        GLint accumulationBits = 0;
        glGetIntegerv(GL_ACCUM_RED_BITS, &accumulationBits);
        const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        endSaying("this OpenGL (" + renderer + ") does not show what it " +
                      (accumulationBits > 0 ? "returns from the accumulation buffer into the "
                                              "window; JITTERSCENE_AVERAGING=framebuffer "
                                              "averages in a framebuffer instead"
                                            : "draws into the window"),
                  1);
    }
}

int ignoreError(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

struct WindowSize {
    int width, height;
};

// The current context's window's size as the X server has it now, or nothing where the window
// no longer exists there.
std::optional<WindowSize> windowSizeOnServer()
{
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (display == nullptr || window == 0) {
        return std::nullopt;
    }
    XSync(display, False);
    // A destroyed window is a BadWindow error, which must not end the program the usual way.
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreError);
    XWindowAttributes attributes;
    const Status found = XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (found == 0) {
        return std::nullopt;
    }
    return WindowSize{attributes.width, attributes.height};
}

}  // namespace

void handleProgressTimer(int ticks)
{
    // Watched until the window shows a frame, or for two minutes where it is never wholly in
    // view to be looked at.
    if (frameSeen || ticks >= 120) {
        stopWatchingForStalls();
        return;
    }
    madeProgress();
    glutTimerFunc(1000, handleProgressTimer, ticks + 1);
}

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

void handleRenderError(const std::string& why)
{
    // Some GLs (zink) follow the window's size on the server as they draw: resized since the
    // last reshape, the frame at the old size fails for the new one. The reshape on its way
    // redraws at the new size, and that frame is the one to judge.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const std::optional<WindowSize> size = windowSizeOnServer();
    if (size && (size->width != viewport[2] || size->height != viewport[3])) {
        return;
    }
    endSaying(why, 1);
}

void handleKeyboard(unsigned char key, int /*x*/, int /*y*/)
{
    if (key == 27) {
        enterStage(Stage::Ending);
        // Not exit(0): freeglut's exit handler closes the display, and some drivers crash in
        // tearing down its windows (softpipe on Mesa 25 frees an image twice). The process's
        // end releases the window and the context as surely.
        endAtOnce(0);
    }
}

void handleClose()
{
    enterStage(Stage::Ending);
    // GLUT would otherwise exit through its own handlers, which close the display.
    endAtOnce(0);
}

void handleWindowStatus(int state)
{
    windowState = state;
    if (state == GLUT_HIDDEN) {
        // Iconified, the window is kept; destroyed by another program, it is gone for good
        // and GLUT would wait on it for ever.
        if (!windowSizeOnServer()) {
            endSaying("the window was destroyed by another program", 1);
        }
        return;
    }
    // Looked at only when wholly in view: another window over it would be read instead.
    if (!frameSeen && state == GLUT_FULLY_RETAINED) {
        looksLeft = kLeastLooks;
        lookUntil = Clock::now() + kLookFor;
        glutTimerFunc(kLookEveryMs, lookAtWindow, ++looking);
    }
}
