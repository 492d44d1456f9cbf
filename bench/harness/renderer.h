// Which Mesa rasterizer a GL_RENDERER string names. llvmpipe's name also appears inside zink's
// ("zink Vulkan 1.4(llvmpipe (LLVM ...))" on lavapipe), so finding "llvmpipe" in it is not
// knowing the renderer is llvmpipe.
#ifndef JITTERSCENE_BENCH_RENDERER_H
#define JITTERSCENE_BENCH_RENDERER_H

#include <string>

enum class Rasterizer {
    Llvmpipe,        // Mesa's LLVM software rasterizer
    Softpipe,        // Mesa's reference software rasterizer
    ZinkOnLavapipe,  // GL on Vulkan, on Mesa's software Vulkan (llvmpipe underneath)
    Zink,            // GL on Vulkan, on a GPU's driver
    Other,
};

Rasterizer rasterizerOf(const std::string& renderer);

// "llvmpipe", "softpipe", "zink on lavapipe", "zink"; "this GL" for any other.
const char* rasterizerName(Rasterizer rasterizer);

// Whether LP_NUM_THREADS sets how many threads it rasterizes with, as llvmpipe's (lavapipe's
// too) is read when its screen is made; a GPU's driver, or softpipe, has no such count.
bool readsThreadCount(Rasterizer rasterizer);

// Whether it draws on the CPU, where timer queries see only part of what the wall clock does.
bool drawsOnCpu(Rasterizer rasterizer);

#endif
