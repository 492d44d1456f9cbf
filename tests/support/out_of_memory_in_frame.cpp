// Preloaded into the program: its first frame ends in GL_OUT_OF_MEMORY, as zink's does when the
// window is resized on the X server while the frame is drawn at its old size. Where
// RESIZE_IN_FRAME is WIDTHxHEIGHT, the window is resized so as the frame is put on screen.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool flushed = false;
bool failing = false;

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void glFlush()
{
    next<void (*)()>("glFlush")();
    if (flushed) {
        return;
    }
    flushed = true;
    failing = true;
    int width = 0;
    int height = 0;
    const char* size = std::getenv("RESIZE_IN_FRAME");
    if (size != nullptr && std::sscanf(size, "%dx%d", &width, &height) == 2) {
        Display* display = glXGetCurrentDisplay();
        XResizeWindow(display, glXGetCurrentDrawable(), width, height);
        XSync(display, False);
    }
}

extern "C" GLenum glGetError()
{
    if (failing) {
        failing = false;
        return GL_OUT_OF_MEMORY;
    }
    return next<GLenum (*)()>("glGetError")();
}
