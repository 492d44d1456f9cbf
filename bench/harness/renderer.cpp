// Telling Mesa's rasterizers apart by their GL_RENDERER strings.
#include "bench/harness/renderer.h"

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at index 0, so this tests the prefix
    // without scanning the rest of the string.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

Rasterizer rasterizerOf(const std::string& renderer)
{
    // zink names the Vulkan device it runs on after its own name, so it is asked first.
    if (startsWith(renderer, "zink")) {
        return renderer.find("llvmpipe") != std::string::npos ? Rasterizer::ZinkOnLavapipe
                                                              : Rasterizer::Zink;
    }
    if (startsWith(renderer, "llvmpipe")) {
        return Rasterizer::Llvmpipe;
    }
    if (startsWith(renderer, "softpipe")) {
        return Rasterizer::Softpipe;
    }
    // Matching is case-sensitive, and an empty or unknown string ends here, for which drawsOnCpu
    // and readsThreadCount both answer false.
    return Rasterizer::Other;
}

const char* rasterizerName(Rasterizer rasterizer)
{
    // With no default label, compilers that check enum switches can warn when a new Rasterizer has
    // no name here.
    switch (rasterizer) {
        case Rasterizer::Llvmpipe:
            return "llvmpipe";
        case Rasterizer::Softpipe:
            return "softpipe";
        case Rasterizer::ZinkOnLavapipe:
            return "zink on lavapipe";
        case Rasterizer::Zink:
            return "zink";
        case Rasterizer::Other:
            break;
    }
    return "this GL";
}

bool drawsOnCpu(Rasterizer rasterizer)
{
    return rasterizer == Rasterizer::Llvmpipe || rasterizer == Rasterizer::Softpipe ||
           rasterizer == Rasterizer::ZinkOnLavapipe;
}

bool readsThreadCount(Rasterizer rasterizer)
{
    // Softpipe is the one value on which this differs from drawsOnCpu, so the two are not
    // interchangeable.
    return rasterizer == Rasterizer::Llvmpipe || rasterizer == Rasterizer::ZinkOnLavapipe;
}
