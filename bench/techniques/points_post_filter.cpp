// The post-process filter on one plain pass, and after 4x multisampling where the GL has it,
// each in both spaces.
#include <algorithm>

#include "bench/techniques/post_filter.h"
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/techniques.h"

namespace {

constexpr int kFilteredSamples = 4;

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    const int width = planning.size.width;
    const int height = planning.size.height;
    const double aspect = planning.aspect;
    const std::shared_ptr<const PassScene> scene = planning.scene;
    const std::vector<int> counts = multisampleCounts();
    // Needs exactly 4 among the counts granted: a GL that grants only 2 and 8 counts as not having
    // it.
    const bool available =
        std::find(counts.begin(), counts.end(), kFilteredSamples) != counts.end();
    // Gives four points, a plain pass and a 4x one in each space. The 4x points are listed even
    // where the GL lacks that count, with the reason in place of a filter.
    for (const int samples : {1, kFilteredSamples}) {
        for (const AveragingSpace space :
             {AveragingSpace::LinearLight, AveragingSpace::StoredValues}) {
            const bool linear = space == AveragingSpace::LinearLight;
            const bool multisampled = samples > 1;
            const std::string multi = std::to_string(samples) + "x multisampling";
            // Empty means nothing yet stands in the way. With one sample it always starts empty,
            // whatever counts the GL grants.
            std::string why = multisampled && !available
                                  ? "needs " + multi + ", which this GL does not offer"
                                  : "";
            double setupMs = 0.0;
            // The filter is made before the point is declared, because `why` goes into the point
            // and `setupMs` into its entry. When a reason is already known nothing is built and
            // `filter` stays null.
            const auto filter =
                why.empty() ? madeOrSaidWhy<PostFilter>(why, setupMs, width, height, samples, space)
                            : nullptr;
            // The sample count becomes a prefix, so at 4 samples the name starts
            // "multisampling-4x-post-filter-" and at 1 just "post-filter-"; the space's suffix
            // then keeps the two spaces apart.
            DeclaredPoint point =
                sweepPoint((multisampled ? "multisampling-" + std::to_string(samples) + "x-" : "") +
                               "post-filter-" + spaceSuffix(space),
                           multisampled ? "multisampling+post-filter" : "post-filter", space, "", 1,
                           samples, why);
            point.summary = multisampled ? multi + ", post-process filter" : "post-process filter";
            point.label = multisampled
                              ? std::to_string(samples) + "× multisampling and the filter in " +
                                    spaceWords(space)
                          : linear ? "the post-process filter in linear light"
                                   : "the post-process filter on stored values";
            // Both stored-value points share one plot line, while the linear ones are split by
            // whether multisampling came first.
            point.series = !linear        ? "filter-stored"
                           : multisampled ? "msaa-filter-linear"
                                          : "filter-linear";
            point.alternative = true;
            if (multisampled) {
                point.needs.assign(1, GlNeed::Multisampling);
            }
            // The entry shares ownership of the filter, which so outlives this loop. It is
            // dereferenced unchecked, so this is only to be called for a point that has a filter,
            // not one listed with a reason.
            plan.push_back({point, nullptr, [aspect, scene, filter](Jitter view) {
                                filter->draw(*scene, aspect, view);
                            }});
            // Follows the push, since back() has to be the entry just added.
            plan.back().madeMs = setupMs;
        }
    }
}

// The filter on a plain pass, not after multisampling.
bool onEveryScene(const DeclaredPoint& p)
{
    // Compares the whole technique string, so "multisampling+post-filter" does not match.
    return p.technique == "post-filter";
}

}  // namespace

extern const SweepTechnique kPostFilterTechnique{"the post-process filter", plan, onEveryScene};
