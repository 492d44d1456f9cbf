// Preloaded into the program: its first frame crashes with a segmentation fault, on the thread
// that draws it (CRASH_IN_FRAME=main) or on a thread of its own, as a driver's rasterizer
// thread would (CRASH_IN_FRAME=thread).
#include <GL/freeglut.h>
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void (*display)() = nullptr;

// On the calling thread, as a fault there would be, and without undefined behaviour that a
// sanitized build would catch first.
void crash()
{
    raise(SIGSEGV);
}

void crashingDisplay()
{
    const char* where = std::getenv("CRASH_IN_FRAME");
    if (where != nullptr && std::strcmp(where, "thread") == 0) {
        std::thread(crash).join();
    } else {
        crash();
    }
    display();
}

}  // namespace

extern "C" void glutDisplayFunc(void (*callback)())
{
    using DisplayFunc = void (*)(void (*)());
    const auto real = reinterpret_cast<DisplayFunc>(dlsym(RTLD_NEXT, "glutDisplayFunc"));
    display = callback;
    real(crashingDisplay);
}
