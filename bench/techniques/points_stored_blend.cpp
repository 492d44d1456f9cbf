// The program's table averaged as stored values, as a naive port by blending would.
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

// Plans a single point of eight passes over the program's own scene, whatever scene is being
// planned. The registry may call this for a scene that uncovers, but then drops the point, since
// the technique has no onEveryScene.
void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    DeclaredPoint point = sweepPoint("framebuffer-stored-program-8-passes", "framebuffer",
                                     AveragingSpace::StoredValues, "program", 8, 1);
    point.summary = "float framebuffer, the program's table";
    point.label = "the program's table blended as stored values";
    point.series = "blend-stored";
    point.role = Role::StoredPasses;
    const double aspect = planning.aspect;
    // Made once at planning and kept alive by the closure, so repeated draws reuse the same
    // framebuffer.
    const std::shared_ptr<FramebufferMean> mean = framebufferMean(AveragingSpace::StoredValues);
    plan.push_back({point, nullptr, [aspect, mean](Jitter view) {
                        averagePassesInFramebuffer(programScene(), aspect,
                                                   shifted(programPattern(), view), *mean);
                    }});
}

}  // namespace

extern const SweepTechnique kStoredBlendTechnique{"the program's table as stored values", plan};
