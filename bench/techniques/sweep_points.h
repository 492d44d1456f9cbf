// What each technique's file uses to declare its points of the sweep; only the files in
// bench/techniques/ include it.
#ifndef JITTERSCENE_BENCH_TECHNIQUES_SWEEP_POINTS_H
#define JITTERSCENE_BENCH_TECHNIQUES_SWEEP_POINTS_H

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/error.h"
#include "bench/metrics/timing.h"
#include "bench/sweep/sweep.h"

// A scene drawn differently only where a pass is multisampled (the fence's alpha to coverage):
// multisampling draws it beside the scene, judged against the scene's truth.
struct SceneVariant {
    std::string suffix;  // how its points' names end: "alpha-to-coverage"
    std::string words;   // how their labels end: "alpha to coverage"
    std::shared_ptr<const PassScene> scene;
};

// What a technique knows when it plans its points at one size.
struct SweepPlanning {
    const SweepGl& gl;
    WindowSize size;
    double aspect;
    const std::vector<int>& passes;          // the counts of passes asked for
    std::shared_ptr<const PassScene> scene;  // what every pass draws
    std::vector<SceneVariant> variants;      // of `scene`, for multisampling
};

// A technique: a name for the table of techniques, and the points it adds to the plan.
struct SweepTechnique {
    const char* name;
    void (*plan)(const SweepPlanning& planning, std::vector<SweepEntry>& plan);
    // Of its still points planned on a scene beside the program's, whether `point` is measured
    // there, the technique drawing planning.scene; none for a technique that draws only the
    // program's.
    bool (*onEveryScene)(const DeclaredPoint& point) = nullptr;
};

// A point with the fields every point has; the technique fills in the rest.
DeclaredPoint sweepPoint(const std::string& name, const char* technique,
                         std::optional<AveragingSpace> space, const char* pattern, int passes,
                         int samples, const std::string& unavailable = "");

// "1-pass", "8-passes": how point names count passes.
std::string passesName(int passes);
// "pass", "passes": how labels count them.
std::string passesWord(int passes);
// How prose names a pattern of jitters: "Hammersley", "searched", "standard".
std::string patternWords(const std::string& pattern);
// "linear light", "stored values" for an averaging space (as labels name it).
std::string spaceWords(AveragingSpace space);
// "linear", "stored": how point names end.
std::string spaceSuffix(AveragingSpace space);

// A technique's buffers and shaders, or none and why not when the GL refuses them (a shader it
// does not compile, a framebuffer it cannot complete): the point is then listed as unavailable.
// `ms` gets the time it took to make them, for the point's first use.
template <typename Made, typename... Arguments>
std::shared_ptr<Made> madeOrSaidWhy(std::string& why, double& ms, Arguments... arguments)
{
    try {
        std::shared_ptr<Made> made;
        ms = timeOnce([&] { made = std::make_shared<Made>(arguments...); });
        return made;
    } catch (const BenchError& error) {
        why = error.what();
        return nullptr;
    }
}

#endif
