// Whether what is drawn into the window's front buffer reaches the window. Some GLs keep a
// single-buffered window's drawing in a copy of their own (softpipe with an accumulation
// visual, on Mesa 22), and the window stays as it was: a black frame must not pass for one.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "shell/shell.h"

namespace {

// Magenta: full or empty channels, exact at any depth of visual.
constexpr GLfloat kProbe[3] = {1.0f, 0.0f, 1.0f};

bool isProbe(const unsigned char rgb[3])
{
    for (int i = 0; i < 3; ++i) {
        if ((rgb[i] >= 128) != (kProbe[i] > 0.5f)) {
            return false;
        }
    }
    return true;
}

int ignoreError(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

// The channel under `mask` of an X pixel value, on the 0-255 scale.
unsigned char channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
        return 0;
    }
    unsigned long value = pixel & mask;
    unsigned long top = mask;
    while ((top & 1) == 0) {
        top >>= 1;
        value >>= 1;
    }
    return static_cast<unsigned char>(value * 255 / top);
}

// Whether the X server shows the probe at (x, y) of the window, counted from its top left;
// true where it cannot say (the pixel off screen, say), so that only a window seen to be
// wrong is refused.
bool serverShowsProbe(int x, int y)
{
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    XSync(display, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreError);
    XWindowAttributes attributes;
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    if (image == nullptr) {
        return true;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const unsigned char rgb[3] = {channel(pixel, attributes.visual->red_mask),
                                  channel(pixel, attributes.visual->green_mask),
                                  channel(pixel, attributes.visual->blue_mask)};
    XDestroyImage(image);
    return isProbe(rgb);
}

// Whether another window lies over any part of the current context's window.
bool windowCovered()
{
    Display* display = glXGetCurrentDisplay();
    Window own = glXGetCurrentDrawable();
    const Window root = DefaultRootWindow(display);
    // The window as the root sees it: its frame, where a window manager gave it one.
    for (;;) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, own, &rootReturn, &parent, &children, &count) == 0) {
            return false;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root || parent == 0) {
            break;
        }
        own = parent;
    }
    XWindowAttributes ownAttributes;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XGetWindowAttributes(display, own, &ownAttributes) == 0 ||
        XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) {
        return false;
    }
    // Children come bottom first, so those after the window are above it.
    bool above = false;
    bool covered = false;
    for (unsigned i = 0; i < count && !covered; ++i) {
        XWindowAttributes other;
        if (children[i] == own) {
            above = true;
        } else if (above && XGetWindowAttributes(display, children[i], &other) != 0 &&
                   other.map_state == IsViewable && other.c_class == InputOutput) {
            covered = other.x < ownAttributes.x + ownAttributes.width &&
                      ownAttributes.x < other.x + other.width &&
                      other.y < ownAttributes.y + ownAttributes.height &&
                      ownAttributes.y < other.y + other.height;
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return covered;
}

}  // namespace

FrontBuffer checkFrontBuffer(bool accumulating)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) {
        return FrontBuffer::Covered;  // nothing to tell by
    }
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT | GL_PIXEL_MODE_BIT);
    // Drawn as a frame is: the picture returned from the accumulation buffer over a cleared
    // colour buffer, where the window has one.
    glClearColor(kProbe[0], kProbe[1], kProbe[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (accumulating) {
        glClearAccum(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_ACCUM_BUFFER_BIT);
        glAccum(GL_ACCUM, 1.0f);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glAccum(GL_RETURN, 1.0f);
    }
    glFlush();
    glFinish();
    const GLint x = viewport[2] / 2;
    const GLint y = viewport[3] / 2;
    unsigned char read[4] = {0, 0, 0, 0};
    glReadBuffer(GL_FRONT);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read);
    glPopAttrib();
    // A GL may read its front buffer back wrong and still show it; the window is the judge,
    // unless another window lay over it, whose pixels may have been read instead.
    if (isProbe(read) || serverShowsProbe(x, viewport[3] - 1 - y)) {
        return FrontBuffer::Shown;
    }
    Display* display = glXGetCurrentDisplay();
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreError);
    const bool covered = windowCovered();
    XSync(display, False);
    XSetErrorHandler(previous);
    return covered ? FrontBuffer::Covered : FrontBuffer::Unseen;
}
