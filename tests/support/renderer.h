// Which of Mesa's GLs a test runs on: llvmpipe, softpipe, or zink (GL over Vulkan, whose
// renderer string names the Vulkan device, llvmpipe too when it is lavapipe).
#ifndef JITTERSCENE_TESTS_RENDERER_H
#define JITTERSCENE_TESTS_RENDERER_H

#include <string>

enum class Renderer { Llvmpipe, Softpipe, Zink, Other };

// The GL a renderer string (GL_RENDERER) names, by the driver it starts with.
Renderer rendererNamed(const std::string& rendererString);

// The current context's renderer string.
std::string currentRendererString();

// The renderer string of a context made on `display` in this process's environment, which
// the programs a test starts inherit: what they will draw with. Empty when no context can be
// made there.
std::string rendererStringOn(const std::string& display);

// "llvmpipe", "softpipe", "zink" or "another GL", for messages and skips.
const char* rendererName(Renderer renderer);

// Whether the programs a test starts on the process's own display draw with zink.
bool programsRunOnZink();

// MESA_GL_VERSION_OVERRIDE for a GL without GLSL, so that the framebuffer path takes its mean
// through the texture units: Mesa 22's llvmpipe then says OpenGL 1.5, whose core has no
// shaders, and still offers every extension the framebuffer path needs (and glClipControl).
// Set before the context is made (the test's window, or a program started), which reads it.
inline constexpr char kGlWithoutGlsl[] = "1.5";

// Why a test of how the program fails under a resource limit is skipped on zink: the
// driver fails there first, in its own way, before the program has anything to report.
inline constexpr char kZinkUnderAddressLimit[] =
    "zink ends the process (status 139, after VK_ERROR_OUT_OF_HOST_MEMORY) under an "
    "address-space limit, where a GL reports out of memory";
inline constexpr char kZinkUnderFileSizeLimit[] =
    "zink cannot start under a file-size limit of a few KiB (nor can glxinfo)";

#endif
