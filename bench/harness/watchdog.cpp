// A thread that waits out each step's deadline, and handlers for a driver that aborts (LLVM's
// "out of memory") or crashes; all end the run the same way.
#include "bench/harness/watchdog.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "picture/picture.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

constexpr size_t kLineSize = 512;

// Never destroyed: the thread waits on them until the process ends, and destroying a condition
// variable that a thread waits on at exit would wait for good.
struct Watched {
    std::mutex mutex;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    long allowedSeconds = 0;
};
Watched& watched = *new Watched;
// The program's name and the step, for the signal handlers, which may not take the lock.
char programText[kLineSize] = "";
char stepText[kLineSize] = "";
// Whether a step is under way: GLUT and Xlib end the process with exit(1) where the GL cannot
// make a context, and the run then says where.
std::atomic<bool> stepUnderWay{false};

void writeLine(const char* line)
{
    if (write(STDERR_FILENO, line, std::strlen(line)) < 0) {
        // Nowhere left to say it.
    }
}

[[noreturn]] void endRun()
{
    removeOutput();
    _exit(1);
}

// A driver that aborts (LLVM's "out of memory") or crashes where an allocation failed.
void endOnSignal(int number)
{
    writeLine(programText);
    writeLine(number == SIGABRT   ? ": aborted "
              : number == SIGSEGV ? ": crashed (SIGSEGV) "
                                  : ": crashed (SIGBUS) ");
    // Only the main thread calls the GL, and the benchmark's other threads only wait or count:
    // a fault on another is put down to the driver's own (a rasterizer's, its shader cache's).
    writeLine(syscall(SYS_gettid) == getpid() ? "at " : "in a thread of the GL driver at ");
    writeLine(stepText);
    writeLine(" (the GL driver out of memory?)\n");
    endRun();
}

// The display gone (its server killed, say): Xlib's own handler would exit() from within a GL
// call, and the exit handlers would then talk to the dead connection and crash.
int endOnLostDisplay(Display* /*display*/)
{
    writeLine(programText);
    writeLine(": lost the connection to the X display at ");
    writeLine(stepText);
    writeLine("\n");
    stepUnderWay = false;
    endRun();
}

// An X error, which here comes of a GL call (GLX refusing a context where memory ran out, a
// present the server cannot take): Xlib's own handler would print several lines and exit() from
// within the call, where the driver's exit handlers may wait for good on the work it interrupted.
int endOnXError(Display* display, XErrorEvent* error)
{
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    char request[32];
    std::snprintf(request, sizeof request, " in X request %d.%d", error->request_code,
                  error->minor_code);
    writeLine(programText);
    writeLine(": the GL ended the run with X error ");
    writeLine(text);
    writeLine(request);
    writeLine(" at ");
    writeLine(stepText);
    writeLine(" (out of memory in the driver?)\n");
    stepUnderWay = false;
    endRun();
}

void sayWhereTheRunEnded()
{
    if (stepUnderWay.exchange(false)) {
        writeLine(programText);
        writeLine(": the GL ended the run at ");
        writeLine(stepText);
        writeLine(" (out of memory in the driver?)\n");
        removeOutput();
    }
}

void copyText(char* to, const std::string& text)
{
    const size_t length = std::min(text.size(), kLineSize - 1);
    std::memcpy(to, text.c_str(), length);
    to[length] = '\0';
}

void watch()
{
    std::unique_lock<std::mutex> lock(watched.mutex);
    while (true) {
        if (watched.changed.wait_until(lock, watched.deadline) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= watched.deadline) {
            // Nothing allocated: the thread that hangs may hold the allocator's lock.
            writeLine(programText);
            char within[64];
            std::snprintf(within, sizeof within, ": the GL did not come back within %ld s at ",
                          watched.allowedSeconds);
            writeLine(within);
            writeLine(stepText);
            writeLine(" (out of memory in the driver?)\n");
            endRun();
        }
    }
}

}  // namespace

void startWatchdog(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(watched.mutex);
        copyText(programText, name);
        copyText(stepText, "starting");
    }
    for (const int number : {SIGABRT, SIGSEGV, SIGBUS}) {
        struct sigaction action = {};
        action.sa_handler = endOnSignal;
        sigemptyset(&action.sa_mask);
        // Once only: a second fault in the handler ends the process as the fault would.
        action.sa_flags = SA_RESETHAND;
        sigaction(number, &action, nullptr);
    }
    XSetIOErrorHandler(endOnLostDisplay);
    XSetErrorHandler(endOnXError);
    std::atexit(sayWhereTheRunEnded);
    std::thread(watch).detach();
}

void watchStep(const std::string& step, std::chrono::seconds limit)
{
    std::lock_guard<std::mutex> lock(watched.mutex);
    watched.allowedSeconds = static_cast<long>(limit.count());
    watched.deadline = std::chrono::steady_clock::now() + limit;
    copyText(stepText, step);
    stepUnderWay = true;
    watched.changed.notify_one();
}

void stopWatchdog()
{
    std::lock_guard<std::mutex> lock(watched.mutex);
    watched.deadline = std::chrono::steady_clock::time_point::max();
    stepUnderWay = false;
    watched.changed.notify_one();
}
