// Telling Mesa's GLs apart by the renderer string of a context made for the purpose.
#include "support/renderer.h"

#include "support/private_display.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <GL/glx.h>
#include <X11/Xlib.h>

Renderer rendererNamed(const std::string& rendererString)
{
    // Zink's string is "zink Vulkan 1.4(llvmpipe (LLVM ...))" over lavapipe, so only the
    // start tells it from llvmpipe.
    const auto startsWith = [&](const char* name) { return rendererString.rfind(name, 0) == 0; };
    if (startsWith("zink")) {
        return Renderer::Zink;
    }
    if (startsWith("llvmpipe")) {
        return Renderer::Llvmpipe;
    }
    if (startsWith("softpipe")) {
        return Renderer::Softpipe;
    }
    return Renderer::Other;
}

std::string currentRendererString()
{
    const GLubyte* name = glGetString(GL_RENDERER);
    return name == nullptr ? std::string() : reinterpret_cast<const char*>(name);
}

std::string rendererStringOn(const std::string& name)
{
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        return "";
    }
    std::string renderer;
    // Whatever context the caller has current stays so.
    Display* const callersDisplay = glXGetCurrentDisplay();
    const GLXDrawable callersDrawable = glXGetCurrentDrawable();
    const GLXContext callersContext = glXGetCurrentContext();
    int attributes[] = {GLX_RGBA, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    GLXContext context =
        visual == nullptr ? nullptr : glXCreateContext(display, visual, nullptr, True);
    if (context != nullptr) {
        // Never mapped: a context needs a drawable to be made current, not a shown one. A
        // border pixel of its own, since the visual's depth may not be the root window's.
        XSetWindowAttributes window{};
        const Window root = RootWindow(display, visual->screen);
        window.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
        const Window drawable =
            XCreateWindow(display, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual,
                          CWColormap | CWBorderPixel, &window);
        if (glXMakeCurrent(display, drawable, context)) {
            renderer = currentRendererString();
            glXMakeCurrent(display, None, nullptr);
        }
        if (callersContext != nullptr) {
            glXMakeCurrent(callersDisplay, callersDrawable, callersContext);
        }
        glXDestroyContext(display, context);
        XDestroyWindow(display, drawable);
        XFreeColormap(display, window.colormap);
    }
    XFree(visual);
    XCloseDisplay(display);
    return renderer;
}

const char* rendererName(Renderer renderer)
{
    switch (renderer) {
        case Renderer::Llvmpipe:
            return "llvmpipe";
        case Renderer::Softpipe:
            return "softpipe";
        case Renderer::Zink:
            return "zink";
        case Renderer::Other:
            break;
    }
    return "another GL";
}

bool programsRunOnZink()
{
    static const bool zink = rendererNamed(rendererStringOn(usePrivateDisplay())) == Renderer::Zink;
    return zink;
}
