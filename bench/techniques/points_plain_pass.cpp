// No anti-aliasing: one pass sampling each pixel's centre, in the still views and along each
// motion, where the temporal points are set beside it on the same frames.
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    DeclaredPoint point = sweepPoint("plain-pass", "plain", std::nullopt, "", 1, 1);
    point.summary = "one plain pass";
    point.label = "one plain pass";
    point.series = "plain";
    point.role = Role::PlainPass;
    const double aspect = planning.aspect;
    const std::shared_ptr<const PassScene> scene = planning.scene;
    // The view's shift is the only jitter, so an unshifted view samples pixel centres. Holding
    // `scene` by shared pointer keeps it alive after planning returns.
    plan.push_back({point, nullptr, [aspect, scene](Jitter view) {
                        drawJitteredPass(*scene, aspect, view.x, view.y);
                    }});

    for (const auto& [motion, suffix, words, frames, reportFrom] : kMotionsDrawn) {
        if (!drawsMotion(motion, planning.size)) {
            continue;
        }
        // Starts from a copy of the still point, so the role stays PlainPass and onEveryScene
        // accepts the moving points too.
        DeclaredPoint moving = point;
        moving.name = std::string("plain-pass-") + suffix;
        moving.summary = std::string("one plain pass, ") + words;
        moving.label = std::string("one plain pass along the ") + words;
        // Clears the still point's "plain", so the moving points do not join its plot line.
        moving.series = "";
        moving.motion = motion;
        moving.frames = frames;
        moving.reportFrom = reportFrom;
        // Carries two drawings of the same scene: one takes a jitter, as the still point's does,
        // and the other takes a camera pose, for the frames along the motion.
        plan.push_back(
            {moving, nullptr,
             [aspect, scene](Jitter view) { drawJitteredPass(*scene, aspect, view.x, view.y); },
             nullptr,
             [aspect, scene](const CameraPose& pose) { drawPosedPass(*scene, aspect, pose); }});
    }
}

bool onEveryScene(const DeclaredPoint& p)
{
    // Goes by role rather than name, which takes in the still pass and its copies along each
    // motion.
    return p.role == Role::PlainPass;
}

}  // namespace

extern const SweepTechnique kPlainPassTechnique{"one plain pass", plan, onEveryScene};
