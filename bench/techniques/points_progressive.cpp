// Progressive accumulation, the camera still: after 1 and 8 frames of the program's table and 64
// of the searched set. Its time is one frame's, the frames before it drawn untimed.
#include "bench/patterns/pattern_search.h"
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

void add(const SweepPlanning& planning, std::vector<SweepEntry>& plan, const char* pattern,
         const JitterPattern& offsets, int frames)
{
    const bool program = pattern == std::string("program");
    SweepPoint point = sweepPoint(std::string("progressive-") + pattern + "-" +
                                      std::to_string(frames) + (frames == 1 ? "-frame" : "-frames"),
                                  "progressive", AveragingSpace::LinearLight, pattern, frames, 1);
    point.frames = frames;
    point.summary = "progressive, " + std::to_string(frames) + " frames, " +
                    (program ? "the program's table" : patternWords(pattern));
    point.label =
        "progressive accumulation of " +
        (program ? std::string("the program's table") : "the " + patternWords(pattern) + " set") +
        " after " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    point.series = "progressive";
    point.alternative = true;
    const double aspect = planning.aspect;
    auto frame = [aspect, offsets](Jitter view, int f) {
        drawProgressiveFrame(aspect, shifted(offsets, view), f, AveragingSpace::LinearLight);
    };
    // Its objects made untimed, should they not be made yet.
    plan.push_back({point, [] { prepareFramebufferAverage(); },
                    [frame, frames](Jitter view) { frame(view, frames - 1); },
                    [frame, frames](Jitter view) {
                        for (int f = 0; f < frames - 1; ++f) {
                            frame(view, f);
                        }
                    }});
}

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    add(planning, plan, "program", programPattern(), 1);
    add(planning, plan, "program", programPattern(), 8);
    add(planning, plan, "searched", searchedPattern(64), 64);
}

}  // namespace

extern const SweepTechnique kProgressiveTechnique{"progressive accumulation", plan};
