// The table of the benchmark's scenes: each is defined in a file of its own and listed here once.
#include <cstring>
#include <vector>

#include "bench/scenes/scenes.h"

// Keeps one ordered list of the scenes and answers every query by walking it, so results come in
// list order. A scene is known by its address, but a variant names its base by text. The extern
// declarations match definitions that are extern too, as a namespace-scope const is otherwise
// private to its file.
extern const BenchScene kSolidsScene, kWiresScene, kSpecularScene, kCheckerboardScene,
    kMipmappedCheckerboardScene, kFenceScene, kAlphaToCoverageFenceScene, kSameColourScene;

const std::vector<const BenchScene*>& benchScenes()
{
    // Built on the first call and holding only addresses, so it does not depend on the scenes
    // being initialised first.
    static const std::vector<const BenchScene*> scenes = {
        &kSolidsScene,                 // solids.cpp
        &kWiresScene,                  // wires.cpp
        &kSpecularScene,               // specular.cpp
        &kCheckerboardScene,           // checkerboard.cpp
        &kMipmappedCheckerboardScene,  // checkerboard.cpp
        &kFenceScene,                  // fence.cpp
        &kAlphaToCoverageFenceScene,   // fence.cpp
        &kSameColourScene,             // same_colour.cpp
    };
    return scenes;
}

std::vector<const BenchScene*> sweptScenes()
{
    std::vector<const BenchScene*> swept;
    for (const BenchScene* scene : benchScenes()) {
        if (scene->variantOf == nullptr) {
            swept.push_back(scene);
        }
    }
    return swept;
}

bool isProgramScene(const BenchScene& scene)
{
    return &scene == &kSolidsScene;
}

std::vector<const BenchScene*> variantsOf(const BenchScene& scene)
{
    std::vector<const BenchScene*> variants;
    for (const BenchScene* other : benchScenes()) {
        // The null test must come first, since strcmp needs two real strings. For "fence" this
        // finds kAlphaToCoverageFenceScene.
        if (other->variantOf != nullptr && std::strcmp(other->variantOf, scene.name) == 0) {
            variants.push_back(other);
        }
    }
    return variants;
}
