// Temporal anti-aliasing along the pan and the orbit, its jitters Halton (2, 3) cycling in 16;
// and, along the same frames, each of its choices against its simpler alternative, so that what
// each buys is measured rather than assumed.
#include <cmath>

#include "bench/patterns/pattern_search.h"
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/temporal.h"

namespace {

constexpr int kTemporalJitters = 16;

// The radical inverse of `i` in `base`: the Halton sequence's coordinate in it.
double radicalInverse(int i, int base)
{
    double inverse = 0.0;
    double scale = 1.0 / base;
    for (; i > 0; i /= base, scale /= base) {
        inverse += (i % base) * scale;
    }
    return inverse;
}

// Halton (2, 3) from its first point, within half a pixel of the centre.
JitterPattern haltonPattern(int n)
{
    JitterPattern pattern;
    for (int i = 1; i <= n; ++i) {
        pattern.push_back({radicalInverse(i, 2) - 0.5, radicalInverse(i, 3) - 0.5});
    }
    return pattern;
}

// The searched set in bit-reversed order: any run of consecutive frames spreads over it.
JitterPattern bitReversed(const JitterPattern& pattern)
{
    int bits = 0;
    while ((1 << bits) < static_cast<int>(pattern.size())) {
        ++bits;
    }
    JitterPattern reordered;
    for (int i = 0; i < (1 << bits); ++i) {
        int reversed = 0;
        for (int b = 0; b < bits; ++b) {
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        }
        if (reversed < static_cast<int>(pattern.size())) {
            reordered.push_back(pattern[static_cast<size_t>(reversed)]);
        }
    }
    return reordered;
}

// One temporal point along `motion`.
struct Variant {
    std::string name;
    std::string pattern;  // as the JSON names it
    std::string words;    // what differs from the chosen form, for the table and labels
    JitterPattern jitters;
    TemporalChoices choices;
    double weight;
};

void add(const SweepPlanning& planning, std::vector<SweepEntry>& plan, Motion motion,
         const Variant& variant, const std::string& chosen)
{
    const bool orbit = motion != Motion::Pan;
    const char* words = motion == Motion::Pan     ? "pan"
                        : motion == Motion::Orbit ? "orbit"
                                                  : "fast orbit";
    const std::string suffix = motion == Motion::Pan     ? ""
                               : motion == Motion::Orbit ? "-orbit"
                                                         : "-fast-orbit";
    std::string why;
    double setupMs = 0.0;
    const auto temporal =
        madeOrSaidWhy<TemporalAntialiasing>(why, setupMs, planning.size.width, planning.size.height,
                                            variant.jitters, variant.weight, variant.choices);
    DeclaredPoint point = sweepPoint(variant.name + suffix, "temporal", AveragingSpace::LinearLight,
                                     variant.pattern.c_str(), 1, 1, why);
    point.summary =
        std::string("temporal, ") + words + (variant.words.empty() ? "" : ", " + variant.words);
    point.label = std::string("temporal anti-aliasing along the ") + words +
                  (variant.words.empty() ? "" : " (" + variant.words + ")");
    point.series = variant.words.empty() && !orbit ? "temporal" : "";
    point.alternative = variant.words.empty();
    point.variantOf = variant.words.empty() ? "" : chosen + suffix;
    point.motion = motion;
    point.frames = orbit ? kOrbitFrames : kPanFrames;
    point.reportFrom = orbit ? kOrbitReportFrom : kPanReportFrom;
    point.blendWeight = variant.weight;
    point.resetUncovered = variant.choices.resetWhereTold;
    const double aspect = planning.aspect;
    SweepEntry entry{
        point, nullptr,
        [aspect, temporal](Jitter view) { temporal->drawFrame(programScene(), aspect, {view}); },
        [temporal](Jitter) { temporal->restart(); },
        [aspect, temporal](const CameraPose& pose) {
            temporal->drawFrame(programScene(), aspect, pose);
        }};
    if (temporal && variant.choices.resetWhereTold) {
        entry.beforeFrame = [temporal](const std::vector<bool>& uncovered) {
            temporal->resetWhere(uncovered);
        };
    }
    plan.push_back(entry);
    plan.back().madeMs = setupMs;
}

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    const std::string chosen = "temporal-halton-" + std::to_string(kTemporalJitters);
    const Variant best{chosen, "halton", "", haltonPattern(kTemporalJitters), {}, kTemporalWeight};
    auto differing = [&](const char* suffix, const char* words) {
        Variant v = best;
        v.name = chosen + "-" + suffix;
        v.words = words;
        return v;
    };
    Variant eightBit = differing("8-bit-history", "8-bit sRGB history");
    eightBit.choices.floatHistory = false;
    Variant clamp = differing("rgb-clamp", "clamped to the RGB range");
    clamp.choices.varianceClip = false;
    Variant catmullRom = differing("catmull-rom-history", "Catmull-Rom history");
    catmullRom.choices.historyFilter = TemporalChoices::Filter::CatmullRom;
    Variant bilinear = differing("bilinear-history", "bilinear history");
    bilinear.choices.historyFilter = TemporalChoices::Filter::Bilinear;
    Variant searched = differing("searched", "the searched 16 in their order");
    searched.name = "temporal-searched-" + std::to_string(kTemporalJitters);
    searched.pattern = "searched";
    searched.jitters = searchedPattern(kTemporalJitters);
    Variant reversed = differing("searched-bit-reversed", "the searched 16 bit-reversed");
    reversed.name = "temporal-searched-bit-reversed-" + std::to_string(kTemporalJitters);
    reversed.pattern = "searched";
    reversed.jitters = bitReversed(searchedPattern(kTemporalJitters));
    // The pass's share fixed: at 0.25, as it was before it followed the motion, and at the
    // weight at rest.
    Variant fixed = differing("fixed-weight", "fixed weight 0.25");
    fixed.choices.adaptiveWeight = false;
    fixed.weight = 0.25;
    Variant tenth = differing("weight-tenth", "fixed weight 0.1");
    tenth.choices.adaptiveWeight = false;
    Variant noRejection = differing("no-depth-rejection", "no depth rejection");
    noRejection.choices.depthRejection = false;
    Variant square = differing("3x3-neighbourhood", "the 3 x 3 neighbourhood");
    square.choices.crossNeighbourhood = false;
    // Perfect rejection: the history dropped on every pixel the frame uncovered.
    Variant reset = differing("reset-where-uncovered", "history reset where uncovered");
    reset.choices.resetWhereTold = true;
    // The weight at rest at the low end of what renderers use; and the pass reconstructed at
    // each pixel's centre from its jittered samples.
    Variant lowRest = differing("rest-weight-0.04", "weight 0.04 at rest");
    lowRest.weight = 0.04;
    Variant filtered = differing("reconstructed", "the pass reconstructed from its samples");
    filtered.choices.reconstruction = true;

    for (const Variant& v : {best, eightBit, clamp, catmullRom, bilinear, searched, reversed, tenth,
                             square, fixed, filtered}) {
        add(planning, plan, Motion::Pan, v, chosen);
    }
    for (const Variant& v : {best, clamp, noRejection, square, tenth, fixed, lowRest, filtered}) {
        if (drawsTheOrbit(planning.size)) {
            add(planning, plan, Motion::Orbit, v, chosen);
        }
    }
    // Where the solids uncover one another (the pan, rigid, uncovers nothing): the baseline
    // its ghosting is set against, beside the plain pass's; and along the fast orbit, depth
    // rejection against none.
    if (drawsTheOrbit(planning.size)) {
        add(planning, plan, Motion::Orbit, reset, chosen);
    }
    for (const Variant& v : {best, reset, noRejection, tenth, fixed, lowRest, filtered}) {
        add(planning, plan, Motion::FastOrbit, v, chosen);
    }
}

}  // namespace

extern const SweepTechnique kTemporalTechnique{"temporal anti-aliasing", plan};
