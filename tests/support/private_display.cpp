// Starts Xvfb with -displayfd, which picks a free display number and reports it once the
// server accepts connections.
#include "support/private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

// Last: Xlib's macros would clash with names in the headers above.
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

std::string readDisplayNumber(int fd)
{
    std::string number;
    pollfd ready{fd, POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) == 1 && read(fd, &c, 1) == 1 && c != '\n') {
        number += c;
    }
    if (c != '\n' || number.empty()) {
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    return number;
}

}  // namespace

XvfbServer::XvfbServer(const std::string& screen)
{
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe() failed");
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork() failed");
    }
    if (pid_ == 0) {
        close(fds[0]);
        // The server ends when the test process does, after every exit handler that may
        // still talk to it has run, and also when the test crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(1);
        }
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: by default the server resets when its last client leaves, and drops any
        // client that connects meanwhile, so a test that closes its connection and opens
        // another at once would sometimes find the display refusing it.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    try {
        name_ = ":" + readDisplayNumber(fds[0]);
    } catch (...) {
        close(fds[0]);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw;
    }
    close(fds[0]);
}

XvfbServer::~XvfbServer()
{
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

const std::string& usePrivateDisplay()
{
    // Never destroyed: GLUT may still talk to the display from its exit handlers.
    static const XvfbServer* const server = [] {
        auto* started = new XvfbServer("1920x1440x24");
        setenv("DISPLAY", started->name().c_str(), 1);
        return started;
    }();
    return server->name();
}

bool offersAccumulationBuffer(const std::string& name)
{
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        return false;
    }
    int attributes[] = {GLX_RGBA, GLX_DEPTH_SIZE,
                        1,        GLX_ACCUM_RED_SIZE,
                        1,        GLX_ACCUM_GREEN_SIZE,
                        1,        GLX_ACCUM_BLUE_SIZE,
                        1,        None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    const bool offered = visual != nullptr;
    XFree(visual);
    XCloseDisplay(display);
    return offered;
}
