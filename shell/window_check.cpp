// Whether the window shows the frame the GL drew into it. Some GLs keep a single-buffered
// window's drawing in a copy of their own (softpipe with an accumulation visual on Mesa 22,
// zink at 16 bits a pixel), and the window stays black: that must not pass for a frame. Only the
// X server is asked, and only about the pixels the window has now: the GL's own read-back of
// its front buffer goes through a window that may have shrunk since, and crashes there.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "shell/shell.h"

namespace {

// Smaller than this, the solids may not cover one pixel centre, and black tells nothing.
constexpr int kLeastJudgedSize = 16;
// A lit solid here is yellow, cyan, magenta or pink: its channels differ by at least this,
// on the 0-255 scale, where black, white and the root window's grey weave do not.
constexpr int kLeastColourSpread = 48;

int ignoreError(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

// The channel under `mask` of an X pixel value, on the 0-255 scale.
int channel(unsigned long pixel, unsigned long mask)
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
    return static_cast<int>(value * 255 / top);
}

bool anyPixelColoured(XImage* image, const Visual* visual)
{
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const int r = channel(pixel, visual->red_mask);
            const int g = channel(pixel, visual->green_mask);
            const int b = channel(pixel, visual->blue_mask);
            if (std::max({r, g, b}) - std::min({r, g, b}) >= kLeastColourSpread) {
                return true;
            }
        }
    }
    return false;
}

// Whether another window lies over any part of `window`.
bool windowCovered(Display* display, Window window)
{
    const Window root = DefaultRootWindow(display);
    // The window as the root sees it: its frame, where a window manager gave it one.
    Window own = window;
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

// The part of the window on screen now, read from the server; null where there is none, or the
// window changed meanwhile (its X error is the caller's to ignore).
XImage* shownPart(Display* display, Window window, const XWindowAttributes& attributes)
{
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    if (attributes.map_state != IsViewable ||
        XTranslateCoordinates(display, window, attributes.root, 0, 0, &rootX, &rootY, &child) ==
            0) {
        return nullptr;
    }
    const int screenWidth = WidthOfScreen(attributes.screen);
    const int screenHeight = HeightOfScreen(attributes.screen);
    const int left = std::max(0, -rootX);
    const int top = std::max(0, -rootY);
    const int right = std::min(attributes.width, screenWidth - rootX);
    const int bottom = std::min(attributes.height, screenHeight - rootY);
    if (right - left < kLeastJudgedSize || bottom - top < kLeastJudgedSize) {
        return nullptr;
    }
    return XGetImage(display, window, left, top, static_cast<unsigned>(right - left),
                     static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
}

}  // namespace

WindowShows windowShowsFrame()
{
    Display* display = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (display == nullptr || window == 0) {
        return WindowShows::CannotTell;
    }
    XSync(display, False);
    // The window may be resized or destroyed by others at any moment: what that makes fail
    // here only means the question waits for a later look.
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreError);
    WindowShows shows = WindowShows::CannotTell;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        if (XImage* image = shownPart(display, window, attributes)) {
            // Black tells only of a window wholly on screen: its frame's margins are black too.
            const bool whole =
                image->width == attributes.width && image->height == attributes.height;
            if (anyPixelColoured(image, attributes.visual)) {
                shows = WindowShows::Frame;
            } else if (whole && !windowCovered(display, window)) {
                shows = WindowShows::Nothing;
            }
            XDestroyImage(image);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return shows;
}
