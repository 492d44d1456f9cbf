// Starting the program, finding its window, reading what it shows and typing into it.
#include "support/program_window.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/private_display.h"
#include "support/process.h"
#include "support/reference.h"
#include "support/tolerance.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// For the X-Resource request that names a window's process, which no installed library wraps.
#include <X11/Xlibint.h>
#undef min  // Xlibint's, which std::min would meet
#undef max

namespace {

// The window the fixture drives: the program may end, or crash, and take it away between any
// two requests about it, which is for the test to judge by the program's status, not an error
// that ends the test process as Xlib's own handler would.
Window drivenWindow = 0;

int onXError(Display* display, XErrorEvent* error)
{
    constexpr unsigned char kGetImage = 73;
    if ((drivenWindow != 0 && error->resourceid == drivenWindow) ||
        error->request_code == kGetImage) {
        // Gone, or resized between the size asked and the image read: the next grab retries.
        return 0;
    }
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    ADD_FAILURE() << "X error " << text << " in request " << static_cast<int>(error->request_code)
                  << "." << static_cast<int>(error->minor_code) << " on 0x" << std::hex
                  << error->resourceid;
    return 0;
}

}  // namespace

void ProgramTest::SetUp()
{
    usePrivateDisplay();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "cannot open the test's X display";
    drivenWindow = 0;
    XSetErrorHandler(onXError);
}

void ProgramTest::useDisplay(const std::string& name)
{
    XCloseDisplay(display_);
    // Both XOpenDisplay(nullptr) below and the environment startProcess hands on read this
    // variable, so the fixture and the programs started later meet on one display.
    setenv("DISPLAY", name.c_str(), 1);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "cannot open the X display " << name;
}

void AveragedProgramTest::SetUp()
{
    ProgramTest::SetUp();
    if (GetParam() == nullptr) {
        unsetenv("JITTERSCENE_AVERAGING");
        if (!offersAccumulationBuffer(DisplayString(display_))) {
            GTEST_SKIP() << kNoAccumulationBuffer;
        }
    } else {
        setenv("JITTERSCENE_AVERAGING", GetParam(), 1);
    }
}

std::string programAveragingName(const char* averaging)
{
    // Any other value becomes part of the test's name as it is, so it may hold only what
    // GoogleTest allows there: letters, digits and underscores.
    return averaging == nullptr                      ? "Default"
           : averaging == std::string("framebuffer") ? "Framebuffer"
                                                     : averaging;
}

void ProgramTest::TearDown()
{
    pictures_.saveIfFailed();
    drivenWindow = 0;
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void ProgramTest::start(const std::string& argv0, const std::vector<std::string>& args)
{
    std::vector<std::string> words{argv0};
    words.insert(words.end(), args.begin(), args.end());
    launch(JITTERSCENE_BINARY, words, argv0, kStartTimeout);
}

void ProgramTest::startUnder(const std::vector<std::string>& command, Clock::duration timeout)
{
    // The tool is what gets spawned, so pid_ and the exit status are the tool's, while the window
    // is looked for under the binary's path. `command` must not be empty, as its first word is the
    // executable.
    std::vector<std::string> words = command;
    words.push_back(JITTERSCENE_BINARY);
    launch(command.front(), words, JITTERSCENE_BINARY, timeout);
}

void ProgramTest::startUnder(const std::vector<std::string>& command, Budget budget)
{
    cpuLimit_ = budget.cpu;
    startUnder(command, budget.wall);
    cpuLimit_.reset();
}

namespace {

// Whether `window` still exists on the server; asking about a destroyed one is no error here.
bool windowExists(Display* display, Window window)
{
    // Errors from earlier requests arrive during this sync, while the caller's handler is still in
    // place, so only this query's errors are swallowed.
    XSync(display, False);
    const XErrorHandler previous =
        XSetErrorHandler([](Display* /*display*/, XErrorEvent* /*error*/) { return 0; });
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(display, window, &attributes) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    return exists;
}

}  // namespace

void ProgramTest::launch(const std::string& path, const std::vector<std::string>& words,
                         const std::string& title, Clock::duration timeout)
{
    // The server may list an ended program's window a moment after the process is reaped (seen
    // on zink), and that window, showing the same first frame, must not pass for the new one's.
    const auto deadline = Clock::now() + timeout;
    while (window_ != 0 && windowExists(display_, window_) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    window_ = 0;
    drivenWindow = 0;
    title_ = title;
    stdoutPath_ = testFileName(".stdout");
    stderrPath_ = testFileName(".stderr");
    pid_ = startProcess(path, words, stdoutPath_, stderrPath_);
    ASSERT_GT(pid_, 0) << "cannot start " << path;

    while (!(window_ = findWindow(title_))) {
        ASSERT_FALSE(pastDeadline(deadline)) << "no window titled \"" << title_ << "\" appeared";
        ASSERT_TRUE(running()) << "the program ended before opening its window:\n"
                               << readFile(stderrPath_);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    drivenWindow = window_;
    ++starts_;
    const std::string label =
        starts_ == 1 ? "first-frame" : "first-frame-" + std::to_string(starts_);
    ASSERT_TRUE(waitForPicture(label, expectedFrame(), deadline, &firstFrame_))
        << "the window never showed its first frame";
}

namespace {

// Bits of the channel that `mask` picks out of a pixel.
int bitsOf(unsigned long mask)
{
    return __builtin_popcountl(mask);
}

}  // namespace

ProgramTest::Expectation ProgramTest::expectedFrame()
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) {
        return [](const Picture&) { return testing::AssertionFailure() << "the window is gone"; };
    }
    const std::string name =
        "frame-" + std::to_string(attributes.width) + "x" + std::to_string(attributes.height);
    std::optional<Picture> reference = readPng(referencePath(name));
    if (!reference) {
        auto previous = std::make_shared<std::optional<Picture>>();
        return [previous](const Picture& now) {
            const bool same = *previous && (*previous)->rgb == now.rgb;
            *previous = now;
            if (isUniform(now)) {
                return testing::AssertionFailure() << "the window shows one colour";
            }
            return same ? testing::AssertionSuccess()
                        : testing::AssertionFailure() << "the window is still changing";
        };
    }
    // A window of fewer bits a channel rounds the frame to its own steps.
    const Visual* visual = attributes.visual;
    const int bits =
        std::min({bitsOf(visual->red_mask), bitsOf(visual->green_mask), bitsOf(visual->blue_mask)});
    const int tolerance =
        bits >= 8 ? kReferenceChannelTolerance
                  : kReferenceChannelTolerance + (255 + (1 << bits) - 2) / ((1 << bits) - 1);
    return [reference = std::move(*reference), tolerance](const Picture& now) {
        return matchesReference(now, reference, tolerance);
    };
}

testing::AssertionResult ProgramTest::waitForPicture(const std::string& label,
                                                     const Expectation& expected,
                                                     Clock::time_point deadline, Picture* shown)
{
    Picture now;
    testing::AssertionResult verdict = testing::AssertionFailure() << "nothing was grabbed";
    do {
        if (!running()) {
            verdict = testing::AssertionFailure() << "the program ended, " << howItEnded();
            break;
        }
        now = grab();
        verdict = now.width > 0 ? expected(now)
                                : testing::AssertionFailure() << "the window could not be read";
        if (verdict) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (!pastDeadline(deadline));
    const Picture& kept = keep(label, std::move(now));
    if (shown != nullptr) {
        *shown = kept;
    }
    if (verdict) {
        return verdict;
    }
    return testing::AssertionFailure()
           << "\"" << label << "\" never showed what was expected: " << verdict.message();
}

void ProgramTest::paintOver()
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) {
        return;  // gone: what the test waits for next says so
    }
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    XSetForeground(display_, gc, (kPaint.r << 16) | (kPaint.g << 8) | kPaint.b);
    XFillRectangle(display_, window_, gc, 0, 0, attributes.width, attributes.height);
    XFreeGC(display_, gc);
    XSync(display_, False);
}

testing::AssertionResult ProgramTest::nextFrame(const std::string& label,
                                                Clock::time_point deadline, Picture* shown,
                                                const Expectation& expected)
{
    // Painting has to precede the exposure. In the other order the paint could cover the very
    // frame the exposure asked for.
    paintOver();
    // Zero width and height reach to the window's far edges, and True requests the Expose events
    // that make the program draw.
    XClearArea(display_, window_, 0, 0, 0, 0, True);
    XSync(display_, False);
    return waitForPicture(
        label,
        [&expected](const Picture& now) {
            // One pixel of paint rejects the picture before `expected` sees it, so a partly
            // replaced window is never compared.
            if (contains(now, kPaint)) {
                return testing::AssertionFailure() << "some of the paint is still showing";
            }
            return expected ? expected(now) : testing::AssertionSuccess();
        },
        deadline, shown);
}

bool ProgramTest::staysUnchanged(const Picture& now, Clock::duration period)
{
    const auto until = Clock::now() + period;
    while (Clock::now() < until) {
        if (grab().rgb != now.rgb) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One more grab after the period means that even a period of zero compares once.
    return grab().rgb == now.rgb;
}

// A window listed a moment ago may be gone by the time it is asked about (another program's,
// such as glxinfo's); that is no failure of the test's.
namespace {

// Xlib ignores the value returned. Returning at all is what counts, as the default handler would
// end the test process.
int ignoreXError(Display* /*display*/, XErrorEvent* /*error*/)
{
    return 0;
}

// The process whose connection made `window`, as the server knows it through the X-Resource
// extension (1.2, XResQueryClientIds), or 0 where it cannot say.
pid_t ownerOf(Display* display, Window window)
{
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(display, "X-Resource", &opcode, &firstEvent, &firstError)) {
        return 0;
    }
    constexpr CARD8 kQueryClientIds = 4;
    constexpr CARD32 kPidMask = 2;
    pid_t pid = 0;
    LockDisplay(display);
    auto* request = static_cast<xReq*>(_XGetRequest(display, static_cast<CARD8>(opcode), 16));
    request->data = kQueryClientIds;
    // One query: the client that owns `window`, its process id.
    const CARD32 query[3] = {1, static_cast<CARD32>(window), kPidMask};
    std::memcpy(request + 1, query, sizeof query);
    xReply reply;
    if (_XReply(display, &reply, 0, xFalse)) {
        std::vector<CARD32> ids(reply.generic.length);
        _XRead(display, reinterpret_cast<char*>(ids.data()),
               static_cast<long>(ids.size() * sizeof(CARD32)));
        // Each id: its client, its mask, the value's length in bytes, the value.
        for (size_t at = 0; at + 3 <= ids.size(); at += 3 + ids[at + 2] / 4) {
            if (ids[at + 1] == kPidMask && ids[at + 2] == 4 && at + 3 < ids.size()) {
                pid = static_cast<pid_t>(ids[at + 3]);
            }
        }
    }
    UnlockDisplay(display);
    Display* const dpy = display;  // the name SyncHandle expects
    SyncHandle();
    return pid;
}

// Whether `pid` is `ancestor` or one of its descendants (the program under script/run, say).
bool descendsFrom(pid_t pid, pid_t ancestor)
{
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
        if (pid == ancestor) {
            return true;
        }
        // /proc/PID/stat: pid (comm) state ppid ..., the name in brackets may hold spaces.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) {
            return false;
        }
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        rest >> state >> pid;
    }
    return pid == ancestor;
}

}  // namespace

Window ProgramTest::findWindow(const std::string& title)
{
    XSync(display_, False);
    const XErrorHandler previous = XSetErrorHandler(ignoreXError);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            // A window of that title from an ended program may linger on a loaded server (its
            // client not yet reaped); only this program's own, or its children's, counts.
            pid_t owner = 0;
            if (XFetchName(display_, children[i], &name) && name != nullptr && title == name &&
                XGetWindowAttributes(display_, children[i], &attributes) &&
                attributes.map_state == IsViewable &&
                ((owner = ownerOf(display_, children[i])) == 0 || descendsFrom(owner, pid_))) {
                found = children[i];
            }
            XFree(name);
        }
        XFree(children);
    }
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (found != 0) {
        drive(found);
    }
    return found;
}

void ProgramTest::drive(Window window)
{
    drivenWindow = window;
}

bool ProgramTest::running()
{
    // The call that finds the program ended also reaps it and fills status_. Calls after that fail
    // with -1, which still reads as ended.
    return waitpid(pid_, &status_, WNOHANG) == 0;
}

std::string ProgramTest::howItEnded()
{
    const int status = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    return "with status " + std::to_string(status) + ", saying:\n" + readFile(stderrPath_);
}

std::optional<int> ProgramTest::waitForExit(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (running()) {
        if (pastDeadline(deadline)) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

namespace {

// The processor time `pid` has had, all its threads together, from /proc/PID/stat.
std::chrono::steady_clock::duration processorTime(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    // After the name: the state, then the 3rd to 13th fields, then utime and stime in ticks.
    std::istringstream fields(line.substr(close + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i) {
        fields >> skipped;
    }
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    const long ticks = sysconf(_SC_CLK_TCK);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(user + system) / ticks));
}

}  // namespace

std::optional<int> ProgramTest::waitForExit(Budget budget)
{
    cpuLimit_ = processorTime(pid_) + budget.cpu;
    const std::optional<int> status = waitForExit(budget.wall);
    cpuLimit_.reset();
    return status;
}

bool ProgramTest::pastDeadline(Clock::time_point deadline)
{
    return Clock::now() >= deadline || (cpuLimit_ && processorTime(pid_) >= *cpuLimit_);
}

namespace {

// One channel of an X pixel, by its mask, on the 0-255 scale whatever its bit depth.
int channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask would make the bit count below undefined and the division one by zero.
    if (mask == 0) {
        return 0;
    }
    const int shift = __builtin_ctzl(mask);
    const unsigned long most = mask >> shift;
    // With mask 0xf800 the shift is 11 and the maximum 31, so a channel value of 16 gives 16 * 255
    // / 31 = 131 and 31 gives 255.
    return static_cast<int>(((pixel & mask) >> shift) * 255 / most);
}

}  // namespace

Picture ProgramTest::grab()
{
    // An empty picture where the window is gone or changed size between the two requests.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) {
        return {};
    }
    XImage* shot =
        XGetImage(display_, window_, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (shot == nullptr) {
        return {};
    }
    Picture image{
        attributes.width, attributes.height,
        std::vector<unsigned char>(3 * static_cast<size_t>(attributes.width) * attributes.height)};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            unsigned char* out =
                &image.rgb[3 * (static_cast<size_t>(image.height - 1 - y) * image.width + x)];
            out[0] = static_cast<unsigned char>(channel(pixel, shot->red_mask));
            out[1] = static_cast<unsigned char>(channel(pixel, shot->green_mask));
            out[2] = static_cast<unsigned char>(channel(pixel, shot->blue_mask));
        }
    }
    XDestroyImage(shot);
    return image;
}

bool ProgramTest::hasEightBitsAChannel()
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) {
        return false;
    }
    return attributes.visual->red_mask == 0xff0000 && attributes.visual->green_mask == 0xff00 &&
           attributes.visual->blue_mask == 0xff;
}

void ProgramTest::type(KeySym key, KeySym modifier)
{
    // XTest's key events go to whichever window has the focus, so it is set before any key is
    // pressed.
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    const KeyCode held = modifier == NoSymbol ? 0 : XKeysymToKeycode(display_, modifier);
    const KeyCode code = XKeysymToKeycode(display_, key);
    // Checked before the modifier goes down, so that a failure here leaves no key held on the
    // server.
    ASSERT_NE(code, 0) << "no key for keysym " << key;
    if (held != 0) {
        XTestFakeKeyEvent(display_, held, True, CurrentTime);
    }
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    // The modifier is released last, so it spans the whole keystroke and is not left down for
    // later ones.
    if (held != 0) {
        XTestFakeKeyEvent(display_, held, False, CurrentTime);
    }
    XSync(display_, False);
}

void ProgramTest::closeAsTheWindowManagerDoes()
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &event);
    XSync(display_, False);
}

const Picture& ProgramTest::keep(const std::string& label, Picture image)
{
    return pictures_.keep(label, std::move(image));
}
