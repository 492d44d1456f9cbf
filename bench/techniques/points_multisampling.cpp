// Multisampling with each resolve, alone and over jittered passes averaged the same way, up to
// as many samples a pixel as the most passes. Each sample stands for 1/s of the pixel, so the
// passes jitter over 1/sqrt(s) of it each way: over the whole pixel, the s samples' spread and
// the passes' would add up to a filter wider than the pixel.
#include <algorithm>
#include <cmath>

#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    const int width = planning.size.width;
    const int height = planning.size.height;
    const double aspect = planning.aspect;
    const std::shared_ptr<const PassScene> scene = planning.scene;
    const std::vector<int>& passes = planning.passes;
    const std::vector<int> counts = multisampleCounts();
    if (counts.empty()) {
        DeclaredPoint none = sweepPoint("multisampling", "multisampling", std::nullopt, "", 1, 1,
                                        "this GL offers no multisampled colour buffer");
        none.summary = "1x multisampling";
        none.label = "multisampling";
        none.alternative = true;
        none.needs.assign(1, GlNeed::Multisampling);
        plan.push_back({none, nullptr, nullptr});
    }
    const int mostPasses = *std::max_element(passes.begin(), passes.end());
    // A mean in each space, made for the first point that takes one and shared by the rest.
    std::shared_ptr<FramebufferMean> means[2];
    for (const int samples : counts) {
        for (const AveragingSpace space :
             {AveragingSpace::LinearLight, AveragingSpace::StoredValues}) {
            const bool linear = space == AveragingSpace::LinearLight;
            std::shared_ptr<MultisampleFramebuffer> buffer;
            const double setupMs = timeOnce([&] {
                buffer = std::make_shared<MultisampleFramebuffer>(width, height, samples, space);
            });
            const std::string name =
                "multisampling-" + std::to_string(samples) + "x-" + spaceSuffix(space);
            const std::string multi = std::to_string(samples) + "x multisampling";
            DeclaredPoint resolved = sweepPoint(name, "multisampling", space, "", 1, samples,
                                                linear ? planning.gl.noSrgbWindow : std::string());
            resolved.summary = multi;
            resolved.label = std::to_string(samples) + "× multisampling with the " +
                             (linear ? "sRGB" : "stored") + " resolve";
            resolved.series = linear ? "msaa-linear" : "msaa-stored";
            resolved.alternative = true;
            resolved.needs.assign(1, GlNeed::Multisampling);
            if (linear) {
                resolved.needs.push_back(GlNeed::SrgbWindow);
            }
            plan.push_back({resolved, nullptr, [aspect, scene, buffer](Jitter view) {
                                buffer->drawResolved(*scene, aspect, view);
                            }});
            plan.back().madeMs = setupMs;
            // The scene's variants in the same buffer, each against the resolve of the scene.
            for (const SceneVariant& variant : planning.variants) {
                DeclaredPoint varied = resolved;
                varied.name = name + "-" + variant.suffix;
                varied.summary = multi + ", " + variant.words;
                varied.label = resolved.label + ", " + variant.words;
                varied.variantOf = name;
                const std::shared_ptr<const PassScene> drawn = variant.scene;
                plan.push_back({varied, nullptr, [aspect, drawn, buffer](Jitter view) {
                                    buffer->drawResolved(*drawn, aspect, view);
                                }});
            }
            for (const int n : passes) {
                if (n < 2 || n * samples > mostPasses) {
                    continue;
                }
                DeclaredPoint point =
                    sweepPoint(name + "-" + passesName(n), "multisampling+framebuffer", space,
                               "hammersley", n, samples);
                point.summary = multi + ", float framebuffer";
                point.label = std::to_string(n) + " passes of " + std::to_string(samples) +
                              "× multisampling in " + spaceWords(space);
                point.series = linear ? "msaa-passes-linear" : "msaa-passes-stored";
                point.alternative = true;
                point.jitterScale = 1.0 / std::sqrt(samples);
                point.needs.assign(1, GlNeed::Multisampling);
                const JitterPattern offsets = scaled(hammersleyPattern(n), point.jitterScale);
                // Each pass resolved into the framebuffer the mean binds for it.
                std::shared_ptr<FramebufferMean>& mean = means[linear ? 0 : 1];
                if (!mean) {
                    mean = framebufferMean(space);
                }
                plan.push_back(
                    {point, nullptr, [aspect, scene, buffer, mean, offsets](Jitter view) {
                         averageInFramebuffer(shifted(offsets, view), *mean, [&](Jitter jitter) {
                             buffer->drawResolved(*scene, aspect, jitter, mean.get());
                         });
                     }});
            }
        }
    }
}

}  // namespace

extern const SweepTechnique kMultisamplingTechnique{"multisampling", plan};
