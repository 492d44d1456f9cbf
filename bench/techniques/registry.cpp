// The table of the sweep's techniques. A technique is a file in this folder defining its
// SweepTechnique, and one line here; the order of the lines is the order of the points.
#include "bench/techniques/registry.h"

#include "bench/techniques/sweep_points.h"

extern const SweepTechnique kPlainPassTechnique, kFloorTechnique, kProgramFrameTechnique,
    kJitteredPassesTechnique, kProgressiveTechnique, kTemporalTechnique, kSupersamplingTechnique,
    kStoredBlendTechnique, kMultisamplingTechnique, kPostFilterTechnique;

namespace {

const SweepTechnique* const kTechniques[] = {
    &kPlainPassTechnique,       // points_plain_pass.cpp
    &kFloorTechnique,           // points_floor.cpp
    &kProgramFrameTechnique,    // points_program_frame.cpp
    &kJitteredPassesTechnique,  // points_jittered_passes.cpp
    &kProgressiveTechnique,     // points_progressive.cpp
    &kTemporalTechnique,        // points_temporal.cpp
    &kSupersamplingTechnique,   // points_supersampling.cpp
    &kStoredBlendTechnique,     // points_stored_blend.cpp
    &kMultisamplingTechnique,   // points_multisampling.cpp
    &kPostFilterTechnique,      // points_post_filter.cpp
};

}  // namespace

std::vector<SweepEntry> planSweep(const SweepGl& gl, WindowSize size,
                                  const std::vector<int>& passes)
{
    const SweepPlanning planning{gl, size, static_cast<double>(size.width) / size.height, passes};
    std::vector<SweepEntry> plan;
    for (const SweepTechnique* technique : kTechniques) {
        technique->plan(planning, plan);
    }
    for (SweepEntry& entry : plan) {
        entry.point.makesObjects = entry.madeMs > 0.0 || entry.prepare || entry.lead;
    }
    return plan;
}
