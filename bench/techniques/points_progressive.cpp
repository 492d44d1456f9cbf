// Progressive accumulation, the camera still: after 1 and 8 frames of the program's table and 64
// of the searched set, its time one frame's, the frames before it drawn untimed. And along each
// motion, where every frame restarts it.
#include "bench/patterns/pattern_search.h"
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

// Plans one still point whose timed draw is the last of `frames` accumulated passes. The passes
// before it go into the entry's lead, and both closures share one running mean, so the lead has to
// run before each timed draw: frame 0 is what restarts the sum.
void add(const SweepPlanning& planning, std::vector<SweepEntry>& plan, const char* pattern,
         const JitterPattern& offsets, int frames)
{
    // Compared as a std::string, so the characters are compared and not the two pointers.
    const bool program = pattern == std::string("program");
    DeclaredPoint point =
        sweepPoint(std::string("progressive-") + pattern + "-" + std::to_string(frames) +
                       (frames == 1 ? "-frame" : "-frames"),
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
    // Its running sum its own, so whatever is drawn between its frames leaves it as it was.
    std::shared_ptr<RunningFramebufferMean> mean;
    // The mean is made here, at planning, and timed apart, so its cost stays out of the frame's
    // time.
    const double madeMs =
        timeOnce([&] { mean = runningFramebufferMean(AveragingSpace::LinearLight); });
    const double aspect = planning.aspect;
    const std::shared_ptr<const PassScene> scene = planning.scene;
    // The closure outlives this call, so it takes its own copy of `offsets`, which may be a
    // temporary of the caller's, and a share of the scene and the mean.
    auto frame = [aspect, scene, offsets, mean](Jitter view, int f) {
        drawProgressiveFrame(*scene, aspect, shifted(offsets, view), f, *mean);
    };
    plan.push_back({point, nullptr, [frame, frames](Jitter view) { frame(view, frames - 1); },
                    [frame, frames](Jitter view) {
                        // For 8 frames this draws 0 to 6 and the timed draw adds frame 7. For 1
                        // frame it draws nothing, and the timed draw is itself frame 0, which
                        // restarts the mean.
                        for (int f = 0; f < frames - 1; ++f) {
                            frame(view, f);
                        }
                    }});
    // Set on the entry once it is in the plan; planSweep reads a time above zero as a sign that
    // the point makes objects.
    plan.back().madeMs = madeMs;
}

// Along a motion: a camera that moves restarts the mean, so every frame is its first pass.
void addRestarting(const SweepPlanning& planning, std::vector<SweepEntry>& plan, Motion motion)
{
    // Any motion but Orbit takes the pan's words and frame counts, so a further motion needs its
    // own case here.
    const bool orbit = motion == Motion::Orbit;
    const char* words = orbit ? "orbit" : "pan";
    DeclaredPoint point = sweepPoint(std::string("progressive-restarting-") + words, "progressive",
                                     AveragingSpace::LinearLight, "program", 1, 1);
    point.summary = std::string("progressive, restarting along the ") + words;
    point.label = std::string("progressive accumulation along the ") + words +
                  ", restarting as the camera moves";
    point.alternative = true;
    point.motion = motion;
    // Here the count is of the motion's frames, not of passes averaged into one picture as in
    // `add`.
    point.frames = orbit ? kOrbitFrames : kPanFrames;
    point.reportFrom = orbit ? kOrbitReportFrom : kPanReportFrom;
    const double aspect = planning.aspect;
    const std::shared_ptr<const PassScene> scene = planning.scene;
    const JitterPattern& offsets = programPattern();
    std::shared_ptr<RunningFramebufferMean> mean;
    const double madeMs =
        timeOnce([&] { mean = runningFramebufferMean(AveragingSpace::LinearLight); });
    plan.push_back({point, nullptr,
                    [aspect, scene, offsets, mean](Jitter view) {
                        // Index 0 restarts the mean and picks the table's first offset, so the
                        // picture is a single pass however often it is drawn. That is why the
                        // entry has no lead.
                        drawProgressiveFrame(*scene, aspect, shifted(offsets, view), 0, *mean);
                    },
                    nullptr,
                    [aspect, scene, offsets, mean](const CameraPose& pose) {
                        // The pose carries the camera's movement, so the offsets go in unshifted.
                        drawProgressiveFrame(*scene, aspect, offsets, 0, *mean, &pose);
                    }});
    plan.back().madeMs = madeMs;
}

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    add(planning, plan, "program", programPattern(), 1);
    add(planning, plan, "program", programPattern(), 8);
    // Frames index the set modulo its size, so the 64 frames, 0 to 63, walk through the searched
    // set in its own order.
    add(planning, plan, "searched", searchedPattern(64), 64);
    addRestarting(planning, plan, Motion::Pan);
    if (drawsTheOrbit(planning.size)) {
        addRestarting(planning, plan, Motion::Orbit);
    }
}

// Eight frames of the program's table.
bool onEveryScene(const DeclaredPoint& p)
{
    // The frame count tells this point from the 1-frame one of the same table. Points along a
    // motion are settled by measuredOnScene before it asks here.
    return p.technique == "progressive" && p.pattern == "program" && p.frames == 8;
}

}  // namespace

// `extern` gives the constant external linkage, which a const at namespace scope lacks by default;
// the registry's declaration links to it.
extern const SweepTechnique kProgressiveTechnique{"progressive accumulation", plan, onEveryScene};
