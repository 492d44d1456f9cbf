// The benchmark's scenes: the program's solids, and scenes that alias where the solids do not
// (sub-pixel geometry, specular shading, texture minification, alpha-tested cut-outs). Each is
// drawn by the renderer's own pass with the same fixed-function GL, so that every technique
// applies to each unchanged.
#ifndef JITTERSCENE_BENCH_SCENES_H
#define JITTERSCENE_BENCH_SCENES_H

#include <memory>
#include <string>
#include <vector>

#include "antialias/antialias.h"

// A scene as its file declares it.
struct BenchScene {
    const char* name;     // for the results and file names: "solids", "wires", ...
    const char* summary;  // what aliases in it, for prose
    // The scene, made in the current context and owning its objects there. It draws the same
    // picture every time, and at any window size the same one scaled: it depends only on the
    // projection and the aspect.
    std::unique_ptr<PassScene> (*make)();
    // The scene this one varies where a pass is multisampled, drawn and judged beside it and
    // never swept on its own; none for most.
    const char* variantOf = nullptr;
    // Whether its solids uncover one another as the camera turns: its temporal points are
    // measured along the fast orbit beside a plain pass's.
    bool uncovers = false;
};

// How a scene's file fills in `make` for its class.
template <typename Scene>
std::unique_ptr<PassScene> makeScene()
{
    return std::make_unique<Scene>();
}

// Every scene, in the order of the table in registry.cpp.
const std::vector<const BenchScene*>& benchScenes();

// The scenes a sweep can measure, each on its own: every one but the variants.
std::vector<const BenchScene*> sweptScenes();

// Whether `scene` is the program's own, whose points are the sweep's first and carry its name.
bool isProgramScene(const BenchScene& scene);

// The variants of `scene`, in the table's order.
std::vector<const BenchScene*> variantsOf(const BenchScene& scene);

#endif
