// Temporal anti-aliasing along the pan and the orbit, its jitters Halton (2, 3) cycling in 16;
// and, along the same frames, each of its choices against its simpler alternative, so that what
// each buys is measured rather than assumed.
#include <cmath>

#include "bench/patterns/pattern_search.h"
#include "bench/techniques/sweep_points.h"
#include "bench/techniques/temporal.h"

namespace {

// Builds the jitter orders, then a list of variants that each change one thing in the chosen form,
// and plans one list along the pan and a shorter one along the orbit. Each entry has its own
// TemporalAntialiasing, which carries its history from frame to frame, so the entry also holds a
// callback that restarts it. A variant's words double as a flag: when empty they mark the chosen
// form, and add derives the point's series, alternative and variantOf from that.
constexpr int kTemporalJitters = 16;

// The radical inverse of `i` in `base`: the Halton sequence's coordinate in it.
double radicalInverse(int i, int base)
{
    double inverse = 0.0;
    double scale = 1.0 / base;
    // Each turn takes the lowest digit of i and gives it the next smaller weight, which mirrors
    // the digits about the point. In base 2, i = 6 is 110 and gives 0/2 + 1/4 + 1/8 = 0.375. An i
    // of 0 skips the loop and gives 0.
    for (; i > 0; i /= base, scale /= base) {
        inverse += (i % base) * scale;
    }
    return inverse;
}

// Halton (2, 3) from its first point, within half a pixel of the centre.
JitterPattern haltonPattern(int n)
{
    JitterPattern pattern;
    // Starts at 1 because index 0 is 0 in both bases, which would put a sample on the pixel's
    // corner. The first offset is 1/2 - 0.5 = 0 across and 1/3 - 0.5, about -0.167, the other way.
    for (int i = 1; i <= n; ++i) {
        pattern.push_back({radicalInverse(i, 2) - 0.5, radicalInverse(i, 3) - 0.5});
    }
    return pattern;
}

// The searched set in bit-reversed order: any run of consecutive frames spreads over it.
JitterPattern bitReversed(const JitterPattern& pattern)
{
    int bits = 0;
    // Finds the fewest bits that can index the whole pattern: 16 offsets need 4, and a single one
    // needs 0.
    while ((1 << bits) < static_cast<int>(pattern.size())) {
        ++bits;
    }
    JitterPattern reordered;
    for (int i = 0; i < (1 << bits); ++i) {
        int reversed = 0;
        for (int b = 0; b < bits; ++b) {
            // Bit b moves to place bits - 1 - b. With 4 bits, 1 becomes 8, 2 becomes 4 and 3
            // becomes 12, so the order begins 0, 8, 4, 12.
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        }
        // A size that is not a power of two leaves some reversed indices past the end. Skipping
        // them keeps each offset exactly once: five offsets come out as 0, 4, 2, 1, 3.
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
    const std::shared_ptr<const PassScene> scene = planning.scene;
    SweepEntry entry{
        point, nullptr,
        [aspect, scene, temporal](Jitter view) { temporal->drawFrame(*scene, aspect, {view}); },
        [temporal](Jitter) { temporal->restart(); },
        [aspect, scene, temporal](const CameraPose& pose) {
            temporal->drawFrame(*scene, aspect, pose);
        }};
    if (temporal && variant.choices.resetWhereTold) {
        entry.beforeFrame = [temporal](const std::vector<bool>& uncovered) {
            temporal->resetWhere(uncovered);
        };
    }
    plan.push_back(entry);
    plan.back().madeMs = setupMs;
}

// The chosen form's name, which its variants' names and `variantOf` start from.
std::string chosenName()
{
    return "temporal-halton-" + std::to_string(kTemporalJitters);
}

// The chosen form, and each variant of it that differs in one choice.
struct Variants {
    Variant best, eightBit, clamp, catmullRom, bilinear, searched, reversed, fixed, tenth,
        noRejection, square, reset, lowRest, single, half;
};

Variants variants()
{
    const std::string chosen = chosenName();
    Variants v;
    v.best = {chosen, "halton", "", haltonPattern(kTemporalJitters), {}, kTemporalWeight};
    // The pass reconstructed from its jittered samples: along the fast orbit, at both sizes, it
    // came nearest the truth of the forms that keep a history at rest, and where a history is
    // dropped it starts from the pass filtered rather than from one aliased sample.
    v.best.choices.reconstruction = true;
    auto differing = [&](const char* suffix, const char* words) {
        Variant differs = v.best;
        differs.name = chosen + "-" + suffix;
        differs.words = words;
        return differs;
    };
    v.eightBit = differing("8-bit-history", "8-bit sRGB history");
    v.eightBit.choices.floatHistory = false;
    v.clamp = differing("rgb-clamp", "clamped to the RGB range");
    v.clamp.choices.varianceClip = false;
    v.catmullRom = differing("catmull-rom-history", "Catmull-Rom history");
    v.catmullRom.choices.historyFilter = TemporalChoices::Filter::CatmullRom;
    v.bilinear = differing("bilinear-history", "bilinear history");
    v.bilinear.choices.historyFilter = TemporalChoices::Filter::Bilinear;
    v.searched = differing("searched", "the searched 16 in their order");
    v.searched.name = "temporal-searched-" + std::to_string(kTemporalJitters);
    v.searched.pattern = "searched";
    v.searched.jitters = searchedPattern(kTemporalJitters);
    v.reversed = differing("searched-bit-reversed", "the searched 16 bit-reversed");
    v.reversed.name = "temporal-searched-bit-reversed-" + std::to_string(kTemporalJitters);
    v.reversed.pattern = "searched";
    v.reversed.jitters = bitReversed(searchedPattern(kTemporalJitters));
    // The pass's share fixed: at 0.25, as it was before it followed the motion, and at the
    // weight at rest.
    v.fixed = differing("fixed-weight", "fixed weight 0.25");
    v.fixed.choices.adaptiveWeight = false;
    v.fixed.weight = 0.25;
    v.tenth = differing("weight-tenth", "fixed weight 0.1");
    v.tenth.choices.adaptiveWeight = false;
    v.noRejection = differing("no-depth-rejection", "no depth rejection");
    v.noRejection.choices.depthRejection = false;
    v.square = differing("3x3-neighbourhood", "the 3 x 3 neighbourhood");
    v.square.choices.crossNeighbourhood = false;
    // Perfect rejection: the history dropped on every pixel the frame uncovered.
    v.reset = differing("reset-where-uncovered", "history reset where uncovered");
    v.reset.choices.resetWhereTold = true;
    // The weight at rest at the low end of what renderers use; the pixel's own sample, not
    // reconstructed; and the pass's share fixed at half, a history that lags a turning view
    // least.
    v.lowRest = differing("rest-weight-0.04", "weight 0.04 at rest");
    v.lowRest.weight = 0.04;
    v.single = differing("single-sample", "the pass's own sample, not reconstructed");
    v.single.choices.reconstruction = false;
    v.half = differing("fixed-weight-half", "fixed weight 0.5");
    v.half.choices.adaptiveWeight = false;
    v.half.weight = 0.5;
    return v;
}

void plan(const SweepPlanning& planning, std::vector<SweepEntry>& plan)
{
    const std::string chosen = chosenName();
    const Variants v = variants();
    // On a scene beside the program's, where only what rejection buys is asked: the chosen form
    // against it without rejection and with perfect rejection, along the fast orbit.
    if (planning.scene.get() != &programScene()) {
        for (const Variant& variant : {v.best, v.reset, v.noRejection}) {
            add(planning, plan, Motion::FastOrbit, variant, chosen);
        }
        return;
    }
    for (const Variant& variant : {v.best, v.eightBit, v.clamp, v.catmullRom, v.bilinear,
                                   v.searched, v.reversed, v.tenth, v.square, v.fixed, v.single}) {
        add(planning, plan, Motion::Pan, variant, chosen);
    }
    for (const Variant& variant :
         {v.best, v.clamp, v.noRejection, v.square, v.tenth, v.fixed, v.lowRest, v.single}) {
        if (drawsTheOrbit(planning.size)) {
            add(planning, plan, Motion::Orbit, variant, chosen);
        }
    }
    // Where the solids uncover one another (the pan, rigid, uncovers nothing): the baseline
    // its ghosting is set against, beside the plain pass's; and along the fast orbit, depth
    // rejection against none.
    if (drawsTheOrbit(planning.size)) {
        add(planning, plan, Motion::Orbit, v.reset, chosen);
    }
    for (const Variant& variant :
         {v.best, v.reset, v.noRejection, v.tenth, v.fixed, v.lowRest, v.single, v.half}) {
        add(planning, plan, Motion::FastOrbit, variant, chosen);
    }
}

}  // namespace

extern const SweepTechnique kTemporalTechnique{"temporal anti-aliasing", plan};
