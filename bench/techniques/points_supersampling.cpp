// Ordered-grid supersampling: one pass k times the size each way, box-filtered in linear light,
// k x k samples a pixel, beside k x k jittered passes.
#include "bench/techniques/supersampling.h"
#include "bench/techniques/sweep_points.h"

namespace {

// Plans one point for each grid size, also where the size cannot be made: that point carries the
// reason in `why` instead of an object.
void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    const int width = planning.size.width;
    const int height = planning.size.height;
    for (const int k : {2, 3, 4}) {
        std::string why = supersamplingLimit(width, height, k);
        double setupMs = 0.0;
        // Stays null when the limit already refused the size, so a point with a reason must not be
        // drawn. `why` has to be settled before sweepPoint takes it below.
        const auto supersampling =
            why.empty() ? madeOrSaidWhy<OrderedSupersampling>(why, setupMs, width, height, k)
                        : nullptr;
        const std::string grid = std::to_string(k) + "x" + std::to_string(k);
        // One pass with k * k samples: k = 3 gives "supersampling-3x3" with 9 samples a pixel.
        DeclaredPoint point =
            sweepPoint("supersampling-" + grid, "supersampling", AveragingSpace::LinearLight,
                       "ordered-grid", 1, k * k, why);
        point.summary = "ordered-grid supersampling";
        point.label = std::to_string(k) + " × " + std::to_string(k) + " supersampling";
        point.series = "supersampling";
        point.alternative = true;
        const double aspect = planning.aspect;
        const std::shared_ptr<const PassScene> scene = planning.scene;
        plan.push_back({point, nullptr, [aspect, scene, supersampling](Jitter view) {
                            supersampling->draw(*scene, aspect, view);
                        }});
        // Remains 0 when the limit refused the size, as nothing was made.
        plan.back().madeMs = setupMs;
    }
}

// 2 x 2 and 3 x 3.
bool onEveryScene(const DeclaredPoint& p)
{
    // The 4 x 4 grid, 16 samples, is left to the program's scene; past the scenes' largest size
    // the registry keeps just the 9-sample point.
    return p.technique == "supersampling" && (p.samples == 4 || p.samples == 9);
}

}  // namespace

extern const SweepTechnique kSupersamplingTechnique{"ordered-grid supersampling", plan,
                                                    onEveryScene};
