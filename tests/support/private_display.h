// Xvfb displays of a test's own, so no test ever touches the user's desktop.
#ifndef JITTERSCENE_TESTS_PRIVATE_DISPLAY_H
#define JITTERSCENE_TESTS_PRIVATE_DISPLAY_H

#include <sys/types.h>

#include <string>

// An Xvfb server on a display number it picks itself, so tests may run in parallel and
// beside any other X server. It ends with this object, or with the test process.
class XvfbServer {
  public:
    // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH for screen 0.
    explicit XvfbServer(const std::string& screen);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The display's name, ":N".
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// Starts the process's own Xvfb on first use, points DISPLAY at it and returns its name.
// Later calls return the same display. Its screen, 1920x1440 at 24 bits, holds the
// program's window at (100, 100) at every size the tests give it.
const std::string& usePrivateDisplay();

// Whether the display offers an OpenGL visual of the program's kind, RGB with depth and an
// accumulation buffer. Mesa 25 offers none anywhere.
bool offersAccumulationBuffer(const std::string& display);

// Why a test that needs an accumulation buffer is skipped: one wording, whatever the test asked
// (a GLUT mode, a GLX visual, a program's window), so that the skips are summed under one cause.
inline constexpr char kNoAccumulationBuffer[] = "this GL offers no accumulation buffer";

#endif
