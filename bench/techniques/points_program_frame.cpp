// The program's own frame, renderFrame, on each path it has. Nothing moves renderFrame's scene,
// so it is drawn in the unshifted view only; its table through the other points has every view.
// Along each motion, its eight passes on the path the still frame takes are drawn on the same
// frames as the motion's alternatives, which are set against them there.
#include <memory>
#include <string>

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

    // The still frame's path: the accumulation buffer where the window has one.
    const bool accumulation = gl.noAccumulation.empty();
    std::shared_ptr<FramebufferMean> mean;
    if (!accumulation && gl.noFramebufferFrame.empty()) {
        mean = framebufferMean(AveragingSpace::LinearLight);
    }
    const double aspect = planning.aspect;
    const std::shared_ptr<const PassScene> scene = planning.scene;
    const auto passes = [aspect, scene, accumulation, mean](const JitterPattern& offsets,
                                                            const CameraPose* pose) {
        const PassDrawing draw = [&](Jitter jitter) {
            if (pose != nullptr) {
                drawPosedPass(*scene, aspect, *pose, jitter);
            } else {
                drawJitteredPass(*scene, aspect, jitter.x, jitter.y);
            }
        };
        if (accumulation) {
            accumulate(offsets, draw);
        } else {
            averageInFramebuffer(offsets, *mean, draw);
        }
    };
    for (const auto& [motion, suffix, words, frames, reportFrom] : kMotionsDrawn) {
        if (!drawsMotion(motion, planning.size)) {
            continue;
        }
        DeclaredPoint moving =
            sweepPoint(std::string("program-frame-") + suffix, "program-frame",
                       accumulation ? gl.accumulationSpace : AveragingSpace::LinearLight, "program",
                       8, 1, accumulation ? "" : gl.noFramebufferFrame);
        moving.summary = std::string("renderFrame's passes, ") + words;
        moving.label = std::string("renderFrame's eight passes along the ") + words;
        moving.role = accumulation ? Role::AccumulationFrame : Role::FramebufferFrame;
        moving.needs.assign(1,
                            accumulation ? GlNeed::AccumulationBuffer : GlNeed::FramebufferFrame);
        moving.motion = motion;
        moving.frames = frames;
        moving.reportFrom = reportFrom;
        plan.push_back({moving, nullptr,
                        [passes](Jitter view) { passes(shifted(programPattern(), view), nullptr); },
                        nullptr,
                        [passes](const CameraPose& pose) { passes(programPattern(), &pose); }});
    }
}

}  // namespace

extern const SweepTechnique kProgramFrameTechnique{"the program's frame", plan};
