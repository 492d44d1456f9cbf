// No anti-aliasing: one pass sampling each pixel's centre.
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    SweepPoint point = sweepPoint("plain-pass", "plain", std::nullopt, "", 1, 1);
    point.summary = "one plain pass";
    point.label = "one plain pass";
    point.series = "plain";
    const double aspect = planning.aspect;
    plan.push_back(
        {point, nullptr, [aspect](Jitter view) { drawJitteredPass(aspect, view.x, view.y); }});
}

}  // namespace

extern const SweepTechnique kPlainPassTechnique{"one plain pass", plan};
