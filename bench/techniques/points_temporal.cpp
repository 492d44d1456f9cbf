// Temporal anti-aliasing along the long pan, the searched set of 16 cycling as its jitters.
#include "bench/patterns/pattern_search.h"
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/temporal.h"

namespace {

// Its pan: its frames, and the first whose error and shimmer count, by when the history has
// taken in more than one round of its jitters.
constexpr int kTemporalFrames = 32;
constexpr int kTemporalReportFrom = 16;
constexpr int kTemporalJitters = 16;

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    std::string why;
    double setupMs = 0.0;
    const auto temporal = madeOrSaidWhy<TemporalAntialiasing>(
        why, setupMs, planning.size.width, planning.size.height, searchedPattern(kTemporalJitters));
    SweepPoint point = sweepPoint("temporal-searched-" + std::to_string(kTemporalJitters),
                                  "temporal", AveragingSpace::LinearLight, "searched", 1, 1, why);
    point.summary = "temporal, searched";
    point.label =
        "temporal anti-aliasing (" + std::to_string(kTemporalJitters) + " searched jitters)";
    point.series = "temporal";
    point.alternative = true;
    point.motion = Motion::Pan;
    point.setupMs = setupMs;
    point.frames = kTemporalFrames;
    point.reportFrom = kTemporalReportFrom;
    point.blendWeight = kTemporalWeight;
    const double aspect = planning.aspect;
    plan.push_back({point, nullptr,
                    [aspect, temporal](Jitter view) { temporal->drawFrame(aspect, view); },
                    [temporal](Jitter) { temporal->restart(); }});
}

}  // namespace

extern const SweepTechnique kTemporalTechnique{"temporal anti-aliasing", plan};
