// The table of the sweep's techniques. A technique is a file in this folder defining its
// SweepTechnique, and one line here; the order of the lines is the order of the points.
#include "bench/techniques/registry.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "bench/error.h"
#include "bench/scenes/scenes.h"
#include "bench/techniques/sweep_points.h"

extern const SweepTechnique kPlainPassTechnique, kFloorTechnique, kProgramFrameTechnique,
    kJitteredPassesTechnique, kProgressiveTechnique, kTemporalTechnique, kSupersamplingTechnique,
    kStoredBlendTechnique, kMultisamplingTechnique, kPostFilterTechnique;

namespace {

const SweepTechnique* const kTechniques[] = {
    &kPlainPassTechnique,       // points_plain_pass.cpp
    &kFloorTechnique,           // points_floor.cpp
    &kProgramFrameTechnique,    // points_program_frame.cpp
    &kJitteredPassesTechnique,  // points_jittered_passes.cpp
    &kProgressiveTechnique,     // points_progressive.cpp
    &kTemporalTechnique,        // points_temporal.cpp
    &kSupersamplingTechnique,   // points_supersampling.cpp
    &kStoredBlendTechnique,     // points_stored_blend.cpp
    &kMultisamplingTechnique,   // points_multisampling.cpp
    &kPostFilterTechnique,      // points_post_filter.cpp
};

// The techniques that draw any scene, whose still points are measured on the scenes beside the
// program's (and temporal anti-aliasing, along the fast orbit where a scene uncovers); the
// program's frame, its floor and the blends draw only its own.
const SweepTechnique* const kSceneTechniques[] = {
    &kPlainPassTechnique,  &kJitteredPassesTechnique, &kProgressiveTechnique,
    &kTemporalTechnique,   &kSupersamplingTechnique,  &kMultisamplingTechnique,
    &kPostFilterTechnique,
};

// The passes the scenes' jittered passes are planned at: the program's table has eight.
const std::vector<int> kScenePasses = {8};

// Whether a point planned on a scene beside the program's is measured there: a plain pass, the
// program's eight passes on either path, 2 x 2 and 3 x 3 supersampling, 4x and 8x
// multisampling, the post filter, and eight frames of progressive accumulation; and where the
// scene uncovers, a plain pass and temporal anti-aliasing along the fast orbit.
bool measuredOnScene(const DeclaredPoint& p, const BenchScene& scene)
{
    if (p.motion != Motion::Still) {
        return scene.uncovers && p.motion == Motion::FastOrbit &&
               (p.role == Role::PlainPass || p.technique == "temporal");
    }
    const bool programPasses =
        (p.role == Role::AccumulatedPasses || p.role == Role::FramebufferPasses) &&
        p.pattern == "program";
    return p.role == Role::PlainPass || programPasses ||
           (p.technique == "supersampling" && (p.samples == 4 || p.samples == 9)) ||
           (p.technique == "multisampling" && (p.samples == 4 || p.samples == 8)) ||
           p.technique == "post-filter" ||
           (p.technique == "progressive" && p.pattern == "program" && p.frames == 8);
}

const BenchScene& sceneNamed(const std::string& name)
{
    for (const BenchScene* scene : benchScenes()) {
        if (name == scene->name) {
            return *scene;
        }
    }
    throw BenchError("no scene is named " + name);
}

std::shared_ptr<const PassScene> madeScene(const BenchScene& scene)
{
    return std::shared_ptr<const PassScene>(scene.make());
}

// A scene's points, planned at `planning.size` in the current context.
void planScene(const SweepGl& gl, WindowSize size, const BenchScene& scene,
               std::vector<SweepEntry>& plan)
{
    SweepPlanning planning{
        gl, size, static_cast<double>(size.width) / size.height, kScenePasses, madeScene(scene),
        {}};
    for (const BenchScene* variant : variantsOf(scene)) {
        // "fence-alpha-to-coverage" varies "fence": its points end "alpha-to-coverage".
        std::string suffix = std::string(variant->name).substr(std::strlen(scene.name) + 1);
        std::string words = suffix;
        std::replace(words.begin(), words.end(), '-', ' ');
        planning.variants.push_back({suffix, words, madeScene(*variant)});
    }
    std::vector<SweepEntry> planned;
    for (const SweepTechnique* technique : kSceneTechniques) {
        technique->plan(planning, planned);
    }
    const std::string at = std::string("@") + scene.name;
    for (SweepEntry& entry : planned) {
        DeclaredPoint& p = entry.point;
        if (!measuredOnScene(p, scene)) {
            continue;
        }
        p.name += at;
        if (!p.variantOf.empty()) {
            p.variantOf += at;
        }
        p.scene = scene.name;
        // The plot's lines are the program's scene's.
        p.series.clear();
        entry.truthScene = planning.scene;
        plan.push_back(std::move(entry));
    }
}

}  // namespace

std::vector<SweepEntry> planSweep(const SweepGl& gl, WindowSize size,
                                  const std::vector<int>& passes,
                                  const std::vector<std::string>& scenes)
{
    const SweepPlanning planning{
        gl,
        size,
        static_cast<double>(size.width) / size.height,
        passes,
        std::shared_ptr<const PassScene>(&programScene(), [](const PassScene*) {}),
        {}};
    std::vector<SweepEntry> plan;
    for (const SweepTechnique* technique : kTechniques) {
        technique->plan(planning, plan);
    }
    std::vector<std::string> planned;
    if (static_cast<long>(size.width) * size.height <= kScenesLargestPixels) {
        for (const std::string& name : scenes) {
            const BenchScene& scene = sceneNamed(name);
            if (!isProgramScene(scene) &&
                std::find(planned.begin(), planned.end(), name) == planned.end()) {
                planned.push_back(name);
                planScene(gl, size, scene, plan);
            }
        }
    }
    for (SweepEntry& entry : plan) {
        entry.point.makesObjects = entry.madeMs > 0.0 || entry.prepare || entry.lead;
    }
    return plan;
}
