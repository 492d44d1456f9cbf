// The floor of the program's frame: its eight passes, each cleared and drawn, not averaged.
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    DeclaredPoint point = sweepPoint("floor", "floor", std::nullopt, "program", 8, 1);
    point.summary = "floor: 8 passes, not averaged";
    point.label = "the floor (eight clear-and-draw passes into the window, one glFinish)";
    point.role = Role::Floor;
    // As the program's frame, drawn in the unshifted view only.
    point.manyViews = false;
    const double aspect = planning.aspect;
    plan.push_back({point, nullptr, [aspect](Jitter) { drawFloor(programScene(), aspect); }});
}

}  // namespace

extern const SweepTechnique kFloorTechnique{"the floor", plan};
