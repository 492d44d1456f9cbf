// The table of the benchmark's scenes: each is defined in a file of its own and listed here once.
#include <vector>

#include "bench/scenes/scenes.h"

extern const BenchScene kSolidsScene, kWiresScene, kSpecularScene, kCheckerboardScene,
    kMipmappedCheckerboardScene, kFenceScene, kAlphaToCoverageFenceScene;

const std::vector<const BenchScene*>& benchScenes()
{
    static const std::vector<const BenchScene*> scenes = {
        &kSolidsScene,                 // solids.cpp
        &kWiresScene,                  // wires.cpp
        &kSpecularScene,               // specular.cpp
        &kCheckerboardScene,           // checkerboard.cpp
        &kMipmappedCheckerboardScene,  // checkerboard.cpp
        &kFenceScene,                  // fence.cpp
        &kAlphaToCoverageFenceScene,   // fence.cpp
    };
    return scenes;
}
