// A point of the results as JSON: its declared fields and its figures, each written from its
// own type, so every reader finds a point by what it is rather than by its name.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "bench/results/results.h"

namespace {

// An empty string is how a declared point says it has none, so it becomes null and readers need
// only one test; declaredJson passes series and variantOf through here.
nlohmann::json orNull(const std::string& text)
{
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

nlohmann::json motionJson(Motion motion)
{
    // Still leaves the switch for the null return. With no default label, a compiler that checks
    // enum switches can point out a motion that has no case; such a motion would also be written
    // as null.
    switch (motion) {
        case Motion::Pan:
            return "pan";
        case Motion::Orbit:
            return "orbit";
        case Motion::FastOrbit:
            return "fast orbit";
        case Motion::Still:
            break;
    }
    return nullptr;
}

// Each need once, in one order, however the technique listed them.
nlohmann::json needsJson(std::vector<GlNeed> needs)
{
    // std::unique drops only neighbouring repeats, so the sort has to come first. The order is
    // that of GlNeed's enumerators: {Multisampling, AccumulationBuffer, Multisampling} becomes
    // ["accumulation-buffer", "multisampling"]. The list was taken by value, so the declared point
    // keeps its own order.
    std::sort(needs.begin(), needs.end());
    needs.erase(std::unique(needs.begin(), needs.end()), needs.end());
    // Made an array from the start, so that a point without needs gives [] rather than null.
    nlohmann::json out = nlohmann::json::array();
    for (const GlNeed need : needs) {
        out.push_back(glNeedName(need));
    }
    return out;
}

// Shared by both error figures; the per-view list is not part of ErrorSpread, so figuresJson adds
// it afterwards.
nlohmann::json spreadJson(const ErrorSpread& e)
{
    return {{"rmse_mean", e.mean}, {"rmse_sd", e.sd},  {"rmse_min", e.min},
            {"rmse_max", e.max},   {"worst", e.worst}, {"views", e.views}};
}

nlohmann::json flipJson(const std::vector<double>& views)
{
    // With no views the four figures are all 0, and only "views": 0 and an empty per_view tell
    // that from a true FLIP of 0.
    const FlipSpread f = flipSpread(views);
    return {{"mean", f.mean},        {"sd", f.sd},       {"min", f.min}, {"max", f.max},
            {"views", views.size()}, {"per_view", views}};
}

}  // namespace

// Returns string literals, so callers free nothing and never get null; Role::None comes out as
// "other".
const char* roleName(Role role)
{
    switch (role) {
        case Role::PlainPass:
            return "plain-pass";
        case Role::Floor:
            return "floor";
        case Role::AccumulationFrame:
            return "accumulation-frame";
        case Role::FramebufferFrame:
            return "framebuffer-frame";
        case Role::AccumulatedPasses:
            return "accumulated-passes";
        case Role::FramebufferPasses:
            return "framebuffer-passes";
        case Role::StoredPasses:
            return "stored-passes";
        case Role::None:
            break;
    }
    return "other";
}

const char* glNeedName(GlNeed need)
{
    switch (need) {
        case GlNeed::AccumulationBuffer:
            return "accumulation-buffer";
        case GlNeed::FramebufferFrame:
            return "framebuffer-frame";
        case GlNeed::SrgbWindow:
            return "srgb-window";
        case GlNeed::Multisampling:
            // Leaves for the return after the switch, which gives the function a value on every
            // path.
            break;
    }
    return "multisampling";
}

FlipSpread flipSpread(const std::vector<double>& views)
{
    FlipSpread f;
    // Returns the zeros before the division by n and before minmax_element's iterators are
    // dereferenced, since on an empty vector both would be the end.
    if (views.empty()) {
        return f;
    }
    const double n = static_cast<double>(views.size());
    f.mean = std::accumulate(views.begin(), views.end(), 0.0) / n;
    const auto [low, high] = std::minmax_element(views.begin(), views.end());
    f.min = *low;
    f.max = *high;
    double squares = 0.0;
    for (double v : views) {
        squares += (v - f.mean) * (v - f.mean);
    }
    // The sample deviation divides by n - 1, which for a single view would be 0 / 0, so one view
    // gives 0. For views {0.1, 0.3} the mean is 0.2, the squares sum to 0.02 and the deviation is
    // about 0.141.
    f.sd = views.size() > 1 ? std::sqrt(squares / (n - 1.0)) : 0.0;
    return f;
}

nlohmann::json timingJson(const Timing& t)
{
    return {{"median", t.median},    {"q1", t.q1},   {"q3", t.q3},
            {"min", t.min},          {"max", t.max}, {"rounds", t.runs},
            {"rounds_ms", t.inOrder}};
}

nlohmann::json timingJson(const std::optional<Timing>& t)
{
    // Dereferencing gives a plain Timing, which picks the overload above rather than calling this
    // one again.
    return t ? timingJson(*t) : nlohmann::json(nullptr);
}

nlohmann::json roundLoadsJson(const std::vector<RoundLoad>& rounds)
{
    nlohmann::json out = nlohmann::json::array();
    for (const RoundLoad& r : rounds) {
        // Without a pressure reading, contended is null too, not false: unknown must not read as
        // quiet. roundLoadsOf depends on these key names.
        out.push_back({{"wall_ms", r.wallMs},
                       {"cpu_ms", r.cpuMs},
                       {"cpu_pressure", r.pressure ? nlohmann::json(*r.pressure) : nullptr},
                       {"contended", r.pressure ? nlohmann::json(r.contended()) : nullptr}});
    }
    return out;
}

// The key "contended" is not read back, since RoundLoad answers that itself through contended(). A
// missing key makes at() throw, so a round without pressure must hold an explicit null.
std::vector<RoundLoad> roundLoadsOf(const nlohmann::json& json)
{
    std::vector<RoundLoad> rounds;
    for (const nlohmann::json& r : json) {
        RoundLoad load;
        load.wallMs = r.at("wall_ms").get<double>();
        load.cpuMs = r.at("cpu_ms").get<double>();
        if (!r.at("cpu_pressure").is_null()) {
            load.pressure = r.at("cpu_pressure").get<double>();
        }
        rounds.push_back(load);
    }
    return rounds;
}

nlohmann::json quietnessJson(const Quietness& q)
{
    // Decides whether the pressure figures and the verdict are written or null; the counts, the
    // thresholds and the CPU over wall ratio are written either way.
    const bool recorded = q.recorded();
    return {{"cpu_pressure_recorded", recorded},
            {"source", "/proc/pressure/cpu some total, over each timed round"},
            {"contended_above", kContendedPressure},
            {"not_quiet_above", kBusyRoundShare},
            {"rounds", q.rounds},
            {"rounds_with_pressure", q.withPressure},
            {"contended_rounds", q.contended},
            {"median_pressure", recorded ? nlohmann::json(q.medianPressure) : nullptr},
            {"max_pressure", recorded ? nlohmann::json(q.maxPressure) : nullptr},
            {"median_cpu_over_wall", q.medianCpuOverWall},
            {"quiet", recorded ? nlohmann::json(q.quiet()) : nullptr}};
}

nlohmann::json declaredJson(const DeclaredPoint& p)
{
    // Gates report_from and blend_weight, which mean something only along a motion. Frames goes by
    // its own count instead, because a still progressive point has frames too. As for
    // samples_per_pixel, 8 passes of 4 samples give 32.
    const bool moving = p.motion != Motion::Still;
    return {{"name", p.name},
            {"label", p.label},
            {"technique", p.technique},
            {"role", roleName(p.role)},
            {"scene", p.scene},
            {"series", orNull(p.series)},
            {"alternative", p.alternative},
            {"motion", motionJson(p.motion)},
            {"space", p.space ? spaceName(*p.space) : ""},
            {"pattern", p.pattern},
            {"passes", p.passes},
            {"samples", p.samples},
            {"samples_per_pixel", p.passes * p.samples},
            {"jitter_scale", p.jitterScale},
            {"many_views", p.manyViews},
            {"frames", p.frames > 0 ? nlohmann::json(p.frames) : nlohmann::json(nullptr)},
            {"report_from", moving ? nlohmann::json(p.reportFrom) : nlohmann::json(nullptr)},
            {"blend_weight", moving && p.blendWeight > 0.0 ? nlohmann::json(p.blendWeight)
                                                           : nlohmann::json(nullptr)},
            {"variant_of", orNull(p.variantOf)},
            {"history_reset_where_uncovered", p.resetUncovered},
            {"needs", needsJson(p.needs)},
            {"makes_objects", p.makesObjects}};
}

nlohmann::json figuresJson(const PointFigures& f)
{
    nlohmann::json out = {{"time_ms", timingJson(f.time)},
                          {"gpu_time_ms", timingJson(f.gpuTime)},
                          {"first_use_ms", {{"setup", f.setupMs}, {"first_frame", f.firstFrameMs}}},
                          {"error", spreadJson(f.error)},
                          {"stored_error", spreadJson(f.storedError)},
                          {"flip", flipJson(f.flipViews)}};
    // Added to the object spreadJson made, so only "error" carries the per-view list and
    // "stored_error" does not.
    out["error"]["rmse_views"] = f.rmseViews;
    // Shimmer and ghosting leave their keys out when there is no figure; pointJson relies on that
    // to tell when ghosting needs a null.
    if (f.shimmer) {
        out["shimmer"] = {{"rmse", f.shimmer->rmse}, {"worst", f.shimmer->worst}};
    }
    if (f.ghosting) {
        out["ghosting"] = {{"rmse", *f.ghosting}, {"pixels", f.ghostingPixels}};
    }
    return out;
}

nlohmann::json pointJson(const MeasuredPoint& point)
{
    nlohmann::json out = declaredJson(point.declared);
    out["available"] = point.measured();
    // An unmeasured point's figures are all zero, so it returns with the reason alone rather than
    // let them pass for results.
    if (!point.measured()) {
        out["unavailable"] = point.declared.unavailable;
        return out;
    }
    const nlohmann::json figures = figuresJson(point.figures);
    // update() overwrites keys already present, so a figure must not share a name with a declared
    // field.
    out.update(figures);
    // Along a motion that uncovers no pixel (a rigid pan), none, said as such.
    if (point.declared.motion != Motion::Still && !out.contains("ghosting")) {
        // Has to follow the update, which is what brings in a measured ghosting. A still point
        // without the figure gets no key at all.
        out["ghosting"] = nullptr;
    }
    return out;
}
