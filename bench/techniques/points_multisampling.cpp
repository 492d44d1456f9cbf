// Multisampling with each resolve, alone and over jittered passes averaged the same way, up to
// as many samples a pixel as the most passes. Each sample stands for 1/s of the pixel, so the
// passes jitter over 1/sqrt(s) of it each way: over the whole pixel, the s samples' spread and
// the passes' would add up to a filter wider than the pixel.
#include <algorithm>
#include <cmath>

#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

// Listed where the GL offers no multisampled colour buffer at all, saying so.
void addUnavailable(std::vector<SweepEntry>& plan)
{
    DeclaredPoint none = sweepPoint("multisampling", "multisampling", std::nullopt, "", 1, 1,
                                    "this GL offers no multisampled colour buffer");
    none.summary = "1x multisampling";
    none.label = "multisampling";
    none.alternative = true;
    none.needs.assign(1, GlNeed::Multisampling);
    plan.push_back({none, nullptr, nullptr});
}

// The resolve's point's name, which its variants and its passes extend.
std::string resolvedName(int samples, AveragingSpace space)
{
    return "multisampling-" + std::to_string(samples) + "x-" + spaceSuffix(space);
}

std::string multisamplingWords(int samples)
{
    return std::to_string(samples) + "x multisampling";
}

// `buffer` resolved on its own, then each of the scene's variants drawn in the same buffer,
// each against the resolve of the scene.
void addResolved(const SweepPlanning& planning, std::vector<SweepEntry>& plan, int samples,
                 AveragingSpace space, const std::shared_ptr<MultisampleFramebuffer>& buffer,
                 double setupMs)
{
    const double aspect = planning.aspect;
    const bool linear = space == AveragingSpace::LinearLight;
    const std::string name = resolvedName(samples, space);
    DeclaredPoint resolved = sweepPoint(name, "multisampling", space, "", 1, samples,
                                        linear ? planning.gl.noSrgbWindow : std::string());
    resolved.summary = multisamplingWords(samples);
    resolved.label = std::to_string(samples) + "× multisampling with the " +
                     (linear ? "sRGB" : "stored") + " resolve";
    resolved.series = linear ? "msaa-linear" : "msaa-stored";
    resolved.alternative = true;
    resolved.needs.assign(1, GlNeed::Multisampling);
    if (linear) {
        resolved.needs.push_back(GlNeed::SrgbWindow);
    }
    const std::shared_ptr<const PassScene> scene = planning.scene;
    plan.push_back({resolved, nullptr, [aspect, scene, buffer](Jitter view) {
                        buffer->drawResolved(*scene, aspect, view);
                    }});
    plan.back().madeMs = setupMs;
    for (const SceneVariant& variant : planning.variants) {
        DeclaredPoint varied = resolved;
        varied.name = name + "-" + variant.suffix;
        varied.summary = resolved.summary + ", " + variant.words;
        varied.label = resolved.label + ", " + variant.words;
        varied.variantOf = name;
        const std::shared_ptr<const PassScene> drawn = variant.scene;
        plan.push_back({varied, nullptr, [aspect, drawn, buffer](Jitter view) {
                            buffer->drawResolved(*drawn, aspect, view);
                        }});
    }
}

// `buffer`'s resolves of n jittered passes averaged in a float framebuffer, for each n asked
// for that keeps the samples a pixel within the most passes. `mean`, the space's, is made for
// the first point that takes it and shared by the rest.
void addPasses(const SweepPlanning& planning, std::vector<SweepEntry>& plan, int samples,
               AveragingSpace space, const std::shared_ptr<MultisampleFramebuffer>& buffer,
               std::shared_ptr<FramebufferMean>& mean)
{
    const double aspect = planning.aspect;
    const std::shared_ptr<const PassScene> scene = planning.scene;
    const std::vector<int>& passes = planning.passes;
    const int mostPasses = *std::max_element(passes.begin(), passes.end());
    for (const int n : passes) {
        if (n < 2 || n * samples > mostPasses) {
            continue;
        }
        DeclaredPoint point =
            sweepPoint(resolvedName(samples, space) + "-" + passesName(n),
                       "multisampling+framebuffer", space, "hammersley", n, samples);
        point.summary = multisamplingWords(samples) + ", float framebuffer";
        point.label = std::to_string(n) + " passes of " + std::to_string(samples) +
                      "× multisampling in " + spaceWords(space);
        point.series =
            space == AveragingSpace::LinearLight ? "msaa-passes-linear" : "msaa-passes-stored";
        point.alternative = true;
        point.jitterScale = 1.0 / std::sqrt(samples);
        point.needs.assign(1, GlNeed::Multisampling);
        const JitterPattern offsets = scaled(hammersleyPattern(n), point.jitterScale);
        // Each pass resolved into the framebuffer the mean binds for it.
        if (!mean) {
            mean = framebufferMean(space);
        }
        plan.push_back({point, nullptr, [aspect, scene, buffer, mean, offsets](Jitter view) {
                            averageInFramebuffer(shifted(offsets, view), *mean, [&](Jitter jitter) {
                                buffer->drawResolved(*scene, aspect, jitter, mean.get());
                            });
                        }});
    }
}

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    const std::vector<int> counts = multisampleCounts();
    if (counts.empty()) {
        addUnavailable(plan);
    }
    // A mean in each space, made for the first point that takes one and shared by the rest.
    std::shared_ptr<FramebufferMean> means[2];
    for (const int samples : counts) {
        for (const AveragingSpace space :
             {AveragingSpace::LinearLight, AveragingSpace::StoredValues}) {
            std::shared_ptr<MultisampleFramebuffer> buffer;
            const double setupMs = timeOnce([&] {
                buffer = std::make_shared<MultisampleFramebuffer>(
                    planning.size.width, planning.size.height, samples, space);
            });
            addResolved(planning, plan, samples, space, buffer, setupMs);
            addPasses(planning, plan, samples, space, buffer,
                      means[space == AveragingSpace::LinearLight ? 0 : 1]);
        }
    }
}

// The 4x and 8x resolves, and the scene's variants in them.
bool onEveryScene(const DeclaredPoint& p)
{
    return p.technique == "multisampling" && (p.samples == 4 || p.samples == 8);
}

}  // namespace

extern const SweepTechnique kMultisamplingTechnique{"multisampling", plan, onEveryScene};
