// The table of the sweep's techniques. A technique is a file in this folder defining its
// SweepTechnique, and one line here; the order of the lines is the order of the points.
#include "bench/techniques/registry.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "bench/error.h"
#include "bench/options.h"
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

// The passes the scenes' jittered passes are planned at: the program's table has eight.
const std::vector<int> kScenePasses = {8};

// Whether a scene's point is measured there at sizes past kScenesLargestPixels too: the points
// that set the techniques apart, in linear light, where each scene's truth takes most of the time
// the sweep has: a plain pass, the program's eight passes, 3 x 3 supersampling, multisampling and
// the post filter.
bool measuredAtLargeSizes(const DeclaredPoint& p)
{
    const bool linear = p.space == AveragingSpace::LinearLight;
    return p.role == Role::PlainPass ||
           (p.role == Role::AccumulatedPasses && p.pattern == "program") ||
           (p.role == Role::FramebufferPasses && p.pattern == "program" && linear) ||
           (p.technique == "supersampling" && p.samples == 9) ||
           ((p.technique == "multisampling" || p.technique == "post-filter") && linear &&
            p.passes == 1);
}

// Whether `technique`'s point planned on `scene` is measured there: the still points the
// technique chooses (at sizes past kScenesLargestPixels only those that set the techniques
// apart), and where the scene uncovers, a plain pass and temporal anti-aliasing along the fast
// orbit.
bool measuredOnScene(const SweepTechnique& technique, const DeclaredPoint& p,
                     const BenchScene& scene, bool large)
{
    if (p.motion != Motion::Still) {
        return scene.uncovers && p.motion == Motion::FastOrbit &&
               (p.role == Role::PlainPass || p.technique == "temporal");
    }
    return technique.onEveryScene != nullptr && technique.onEveryScene(p) &&
           (!large || measuredAtLargeSizes(p));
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
    // Only the techniques that draw any scene, and of theirs only the points measured there; the
    // program's frame, its floor and the blends draw only its own.
    std::vector<SweepEntry> planned;
    std::vector<bool> chosen;
    const bool large = !holdsScenes(size);
    for (const SweepTechnique* technique : kTechniques) {
        if (technique->onEveryScene == nullptr && !scene.uncovers) {
            continue;
        }
        technique->plan(planning, planned);
        for (size_t i = chosen.size(); i < planned.size(); ++i) {
            chosen.push_back(measuredOnScene(*technique, planned[i].point, scene, large));
        }
    }
    const std::string at = std::string("@") + scene.name;
    for (size_t i = 0; i < planned.size(); ++i) {
        if (!chosen[i]) {
            continue;
        }
        SweepEntry& entry = planned[i];
        DeclaredPoint& p = entry.point;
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
    for (const std::string& name : scenes) {
        const BenchScene& scene = sceneNamed(name);
        if (!isProgramScene(scene) &&
            std::find(planned.begin(), planned.end(), name) == planned.end()) {
            planned.push_back(name);
            planScene(gl, size, scene, plan);
        }
    }
    for (SweepEntry& entry : plan) {
        entry.point.makesObjects = entry.madeMs > 0.0 || entry.prepare || entry.lead;
    }
    return plan;
}
