// Jittered passes through the accumulation buffer, and through the renderer's framebuffer mean
// in linear light (sampling alone, without the accumulation buffer's truncation): Hammersley and
// searched sets at each count, the program's table, and the positions GPUs' multisampling fixes.
#include <algorithm>

#include "bench/patterns/pattern_search.h"
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

// How the table names a set of jitters.
std::string tableWords(const std::string& pattern)
{
    return pattern == "program"    ? "the program's table"
           : pattern == "searched" ? "searched"
           : pattern == "standard" ? "standard positions"
                                   : "Hammersley";
}

// The plot line of a set of passes averaged in `space`, by the line of its set.
std::string seriesOf(const char* own, const std::string& pattern,
                     std::optional<AveragingSpace> space)
{
    if (pattern == "program") {
        return space == AveragingSpace::LinearLight ? "program-table" : "";
    }
    return own;
}

void addBoth(const SweepPlanning& planning, std::vector<SweepEntry>& plan,
             const std::string& pattern, const JitterPattern& offsets,
             const std::shared_ptr<FramebufferMean>& mean)
{
    const SweepGl& gl = planning.gl;
    const double aspect = planning.aspect;
    const std::shared_ptr<const PassScene> scene = planning.scene;
    const int n = static_cast<int>(offsets.size());
    const std::string suffix = pattern + "-" + passesName(n);
    const std::string what = pattern == "program" ? "the program's table"
                                                  : std::to_string(n) + " " +
                                                        patternWords(pattern) + " " + passesWord(n);

    DeclaredPoint accumulated =
        sweepPoint("accumulation-" + suffix, "accumulation", gl.accumulationSpace, pattern.c_str(),
                   n, 1, gl.noAccumulation);
    accumulated.summary = "accumulated passes, " + tableWords(pattern);
    accumulated.label = what + " through the accumulation buffer";
    accumulated.series =
        pattern == "hammersley" ? "accumulation" : seriesOf("", pattern, gl.accumulationSpace);
    accumulated.role = Role::AccumulatedPasses;
    accumulated.needs.assign(1, GlNeed::AccumulationBuffer);
    plan.push_back({accumulated, nullptr, [aspect, scene, offsets](Jitter view) {
                        accumulatePasses(*scene, aspect, shifted(offsets, view));
                    }});

    DeclaredPoint averaged = sweepPoint("framebuffer-linear-" + suffix, "framebuffer",
                                        AveragingSpace::LinearLight, pattern.c_str(), n, 1);
    averaged.summary = "float framebuffer, " + tableWords(pattern);
    averaged.label = what + " in the float framebuffer";
    averaged.series = seriesOf(pattern == "hammersley" ? "framebuffer" : pattern.c_str(), pattern,
                               AveragingSpace::LinearLight);
    averaged.role = Role::FramebufferPasses;
    plan.push_back({averaged, nullptr, [aspect, scene, offsets, mean](Jitter view) {
                        averagePassesInFramebuffer(*scene, aspect, shifted(offsets, view), *mean);
                    }});
}

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    const std::vector<int>& passes = planning.passes;
    // One mean for all of them, as no frame of one needs what another left.
    const std::shared_ptr<FramebufferMean> mean = framebufferMean(AveragingSpace::LinearLight);
    for (const int n : passes) {
        addBoth(planning, plan, "hammersley", hammersleyPattern(n), mean);
    }
    // The searched sets at every count asked for, and at 9 beside 3 x 3 supersampling.
    std::vector<int> searched = passes;
    searched.push_back(9);
    std::sort(searched.begin(), searched.end());
    searched.erase(std::unique(searched.begin(), searched.end()), searched.end());
    for (const int n : searched) {
        addBoth(planning, plan, "searched", searchedPattern(n), mean);
    }
    addBoth(planning, plan, "program", programPattern(), mean);
    // The positions GPUs' multisampling fixes, at the counts asked for: with flat shading and no
    // textures, multisampling at given positions draws what passes at them average to.
    for (const int n : {2, 4, 8, 16}) {
        if (std::find(passes.begin(), passes.end(), n) != passes.end()) {
            addBoth(planning, plan, "standard", standardPattern(n), mean);
        }
    }
}

// The program's eight passes on either path.
bool onEveryScene(const DeclaredPoint& p)
{
    return (p.role == Role::AccumulatedPasses || p.role == Role::FramebufferPasses) &&
           p.pattern == "program";
}

}  // namespace

extern const SweepTechnique kJitteredPassesTechnique{"jittered passes", plan, onEveryScene};
