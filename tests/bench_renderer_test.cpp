// Telling Mesa's rasterizers apart by GL_RENDERER, zink on lavapipe naming llvmpipe inside its own.
#include <gtest/gtest.h>

#include <string>

#include "bench/harness/renderer.h"

namespace {

struct RendererCase {
    const char* renderer;
    Rasterizer rasterizer;
    const char* name;
    // Separate from threads because the two can differ: softpipe draws on the CPU, yet its row
    // expects false for threads.
    bool onCpu;
    bool threads;  // whether LP_NUM_THREADS counts its threads
};

// The third string contains the whole of the first, so finding "llvmpipe" in a string is not
// enough to tell these two rows apart.
const RendererCase kCases[] = {
    {"llvmpipe (LLVM 19.1.7, 256 bits)", Rasterizer::Llvmpipe, "llvmpipe", true, true},
    {"softpipe", Rasterizer::Softpipe, "softpipe", true, false},
    {"zink Vulkan 1.4(llvmpipe (LLVM 19.1.7, 256 bits) (MESA_LLVMPIPE))",
     Rasterizer::ZinkOnLavapipe, "zink on lavapipe", true, true},
    {"zink Vulkan 1.3(AMD Radeon RX 7600 (RADV NAVI33) (MESA_RADV))", Rasterizer::Zink, "zink",
     false, false},
    {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Rasterizer::Other, "this GL", false, false},
    {"", Rasterizer::Other, "this GL", false, false},
};

TEST(BenchRendererTest, EachRendererStringNamesItsRasterizer)
{
    for (const RendererCase& c : kCases) {
        // The name and both flags are asked of this result, not of the row's rasterizer, so one
        // misread string can fail several checks.
        const Rasterizer found = rasterizerOf(c.renderer);
        EXPECT_EQ(found, c.rasterizer) << c.renderer;
        // Made a std::string so that the characters are compared, not the pointers.
        EXPECT_EQ(std::string(rasterizerName(found)), c.name) << c.renderer;
        EXPECT_EQ(drawsOnCpu(found), c.onCpu) << c.renderer;
        EXPECT_EQ(readsThreadCount(found), c.threads) << c.renderer;
    }
}

}  // namespace
