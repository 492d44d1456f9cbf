// How the program ends where it cannot go on: one line on stderr naming what it was doing,
// whether an allocation failed, a signal struck (in the GL driver, say) or X gave up.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "shell/shell.h"

// A sanitized build, whose leak check would otherwise run in the exit handlers endAtOnce skips.
#if defined(__SANITIZE_ADDRESS__)
#define JITTERSCENE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JITTERSCENE_LEAK_CHECK 1
#endif
#endif
#if defined(JITTERSCENE_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Read by a signal handler, so only an index into constant strings.
volatile std::sig_atomic_t stage = 0;
// Set once the program has said why it ends: what GLUT then does with a window that is gone
// must not add a second line.
bool ending = false;

const char* const kStageNames[] = {"while starting",
                                   "while opening its window",
                                   "while preparing its frame",
                                   "while drawing a frame",
                                   "while checking that its window shows the frame",
                                   "while ending"};

const struct {
    int number;
    const char* name;
} kFatalSignals[] = {{SIGSEGV, "a segmentation fault"},
                     {SIGBUS, "a bus error"},
                     {SIGABRT, "an abort"},
                     {SIGFPE, "an arithmetic exception"},
                     {SIGILL, "an illegal instruction"}};

void writeAll(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// Only async-signal-safe calls: the heap or stdio may be what broke.
void onFatalSignal(int number)
{
    const char* name = "a fatal signal";
    for (const auto& fatal : kFatalSignals) {
        if (fatal.number == number) {
            name = fatal.name;
        }
    }
    writeAll(program_invocation_name);
    writeAll(": died of ");
    writeAll(name);
    // The program draws on its main thread alone: a fault on any other is in one of the
    // driver's own threads (a rasterizer's), whatever the program was doing meanwhile.
    writeAll(syscall(SYS_gettid) == getpid() ? " " : " in a thread of the OpenGL driver ");
    writeAll(kStageNames[stage]);
    writeAll("\n");
    signal(number, SIG_DFL);
    raise(number);
}

// The stall watch: the process's CPU time, in microseconds, when it last made progress. Read
// and written by the handler too, so one lock-free word.
volatile std::sig_atomic_t stallSeconds = 0;
std::atomic<long long> cpuAtProgress{0};
static_assert(std::atomic<long long>::is_always_lock_free);

long long cpuMicroseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void rearmStallWatch()
{
    cpuAtProgress = cpuMicroseconds();
    alarm(static_cast<unsigned>(stallSeconds));
}

// A call into the driver that has not returned for a while is slow where the process keeps
// working (under valgrind, or on a starved machine), and stuck where it does not.
void onStallAlarm(int /*number*/)
{
    if (stallSeconds == 0) {
        return;
    }
    if (cpuMicroseconds() - cpuAtProgress >= 50000) {
        rearmStallWatch();
        return;
    }
    writeAll(program_invocation_name);
    writeAll(": the OpenGL driver stopped working ");
    writeAll(kStageNames[stage]);
    writeAll("\n");
    _exit(1);
}

// Stopped (Ctrl+Z), the process uses no time of its own and is not stuck: the watch starts anew.
void onContinue(int /*number*/)
{
    if (stallSeconds != 0) {
        rearmStallWatch();
    }
}

void onAllocationFailure()
{
    // No allocation may be made here: the line is written piece by piece.
    writeAll(program_invocation_name);
    writeAll(": out of memory ");
    writeAll(kStageNames[stage]);
    writeAll("\n");
    _exit(1);
}

int onXError(Display* display, XErrorEvent* error)
{
    if (ending) {
        return 0;
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error %s (request %d) %s\n", program_invocation_name, text,
                 error->request_code, kStageNames[stage]);
    ending = true;
    endAtOnce(1);
}

int onXConnectionLost(Display* /*display*/)
{
    if (ending) {
        std::_Exit(1);
    }
    std::fprintf(stderr, "%s: lost the connection to the X display %s\n", program_invocation_name,
                 kStageNames[stage]);
    ending = true;
    // Not exit(1): its handlers would talk to the display that is gone, and say so again.
    endAtOnce(1);
}

// GLUT ends the process itself (exit(1), after a line of its own) where it cannot make the
// window, out of memory say: the program's line then says what it was doing.
void onExitWhileOpening()
{
    if (!ending && stage == static_cast<std::sig_atomic_t>(Stage::OpeningTheWindow)) {
        writeAll(program_invocation_name);
        writeAll(": GLUT ended the program ");
        writeAll(kStageNames[stage]);
        writeAll("\n");
    }
}

}  // namespace

void sayWhy(const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_name, why.c_str());
    ending = true;
}

void endAtOnce(int status)
{
#if defined(JITTERSCENE_LEAK_CHECK)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}

void endSaying(const std::string& why, int status)
{
    sayWhy(why);
    endAtOnce(status);
}

std::string quoted(const char* value)
{
    std::string out = "\"";
    for (const unsigned char c : std::string(value)) {
        static const char kNamed[] = "\a\b\t\n\v\f\r";
        static const char kLetters[] = "abtnvfr";
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c != '\0' && std::strchr(kNamed, c) != nullptr) {
            out += '\\';
            out += kLetters[std::strchr(kNamed, c) - kNamed];
        } else if (c < 0x20 || c >= 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void enterStage(Stage next)
{
    stage = static_cast<std::sig_atomic_t>(next);
}

void watchForStalls(int seconds)
{
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    // The alarm may strike any thread, the driver's among them, inside a system call.
    action.sa_flags = SA_RESTART;
    action.sa_handler = onStallAlarm;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = onContinue;
    sigaction(SIGCONT, &action, nullptr);
    stallSeconds = seconds;
    madeProgress();
}

void madeProgress()
{
    if (stallSeconds != 0) {
        rearmStallWatch();
    }
}

void stopWatchingForStalls()
{
    stallSeconds = 0;
    alarm(0);
}

void watchForFatalErrors()
{
    std::set_new_handler(onAllocationFailure);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (const auto& fatal : kFatalSignals) {
        sigaction(fatal.number, &action, nullptr);
    }
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXConnectionLost);
    std::atexit(onExitWhileOpening);
}
