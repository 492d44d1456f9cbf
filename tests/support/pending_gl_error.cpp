// Preloaded into the program, as a GL tracing layer would be: leaves a GL error pending, one
// the program's own calls did not raise, before its first frame.
#include <GL/freeglut.h>
#include <dlfcn.h>

extern "C" void glutDisplayFunc(void (*callback)())
{
    using DisplayFunc = void (*)(void (*)());
    const auto real = reinterpret_cast<DisplayFunc>(dlsym(RTLD_NEXT, "glutDisplayFunc"));
    real(callback);
    glEnable(0);  // GL_INVALID_ENUM
}
