// Starts Xvfb with -displayfd, which picks a free display number itself, so tests may run
// in parallel and beside any other X server.
#include "support/private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace {

class XvfbServer {
  public:
    XvfbServer()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            throw std::runtime_error("pipe() failed");
        }
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            throw std::runtime_error("fork() failed");
        }
        if (pid == 0) {
            close(fds[0]);
            // The server ends when the test process does, after every exit handler that
            // may still talk to it has run, and also when the test crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) {
                _exit(1);
            }
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        name_ = ":" + readDisplayNumber(fds[0]);
        close(fds[0]);
        setenv("DISPLAY", name_.c_str(), 1);
    }

    const std::string& name() const { return name_; }

  private:
    // Xvfb writes the number it chose once it accepts connections.
    static std::string readDisplayNumber(int fd)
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

    std::string name_;
};

}  // namespace

const std::string& usePrivateDisplay()
{
    static const XvfbServer server;
    return server.name();
}
