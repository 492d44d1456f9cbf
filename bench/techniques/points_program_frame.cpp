// The program's own frame, renderFrame, on each path it has. Nothing moves renderFrame's scene,
// so it is drawn in the unshifted view only; its table through the other points has every view.
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    const SweepGl& gl = planning.gl;
    DeclaredPoint frame = sweepPoint("program-frame-accumulation", "program-frame",
                                     gl.accumulationSpace, "program", 8, 1, gl.noAccumulation);
    frame.summary = "renderFrame, accumulation";
    frame.label = "renderFrame through the accumulation buffer";
    frame.series = "program-frame";
    frame.role = Role::AccumulationFrame;
    frame.needs.assign(1, GlNeed::AccumulationBuffer);
    frame.manyViews = false;
    plan.push_back({frame, [] { prepareProgramFrame(FrameAveraging::Accumulation); },
                    [](Jitter) { renderFrame(); }});

    frame = sweepPoint("program-frame-framebuffer", "program-frame", AveragingSpace::LinearLight,
                       "program", 8, 1, gl.noFramebufferFrame);
    frame.summary = "renderFrame, framebuffer";
    frame.label = "renderFrame through the framebuffer";
    frame.series = "program-frame";
    frame.role = Role::FramebufferFrame;
    frame.needs.assign(1, GlNeed::FramebufferFrame);
    frame.manyViews = false;
    plan.push_back({frame, [] { prepareProgramFrame(FrameAveraging::Framebuffer); },
                    [](Jitter) { renderFrame(); }});
}

}  // namespace

extern const SweepTechnique kProgramFrameTechnique{"the program's frame", plan};
