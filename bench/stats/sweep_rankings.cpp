// What the sweep may claim of a size: the comparisons its report makes, gathered into one family
// for the times and one for the errors, each Holm-corrected as a whole, and the rankings the
// rounds' pairing (or the views') supports.
#include <algorithm>
#include <map>
#include <set>

#include "bench/measure/sweep.h"
#include "bench/patterns/patterns.h"
#include "bench/stats/statistics.h"

namespace {

// The point of `role`, drawing `pattern` in `passes` passes where a pattern is given, or none.
const SweepPoint* pointOf(const std::vector<SweepPoint>& points, Role role,
                          const std::string& pattern = "", int passes = 0)
{
    for (const SweepPoint& p : points) {
        if (p.role == role && (pattern.empty() || (p.pattern == pattern && p.passes == passes))) {
            return &p;
        }
    }
    return nullptr;
}

// The pairs of one family, each once whichever way round it was asked for.
class Family {
  public:
    explicit Family(const std::map<std::string, const SweepPoint*>& points) : points_(points) {}

    void add(const SweepPoint* a, const SweepPoint* b)
    {
        if (a != nullptr && b != nullptr) {
            add(a->name, b->name);
        }
    }

    void add(const std::string& a, const std::string& b)
    {
        if (a == b || !points_.count(a) || !points_.count(b) ||
            seen_.count({std::min(a, b), std::max(a, b)})) {
            return;
        }
        seen_.insert({std::min(a, b), std::max(a, b)});
        pairs_.push_back({a, b});
    }

    const std::vector<PointPair>& pairs() const { return pairs_; }

  private:
    const std::map<std::string, const SweepPoint*>& points_;
    std::set<PointPair> seen_;
    std::vector<PointPair> pairs_;
};

// The pairs both families hold: each averaging of a set of passes against the other, the
// program's table against the searched and Hammersley sets at its count, and each alternative
// against jittered passes at as many samples a pixel.
void addShared(Family& family, const std::vector<SweepPoint>& points)
{
    for (const SweepPoint& p : points) {
        if (p.role == Role::FramebufferPasses) {
            family.add(&p, pointOf(points, Role::AccumulatedPasses, p.pattern, p.passes));
        }
    }
    const int program = static_cast<int>(programPattern().size());
    for (const Role averaging : {Role::AccumulatedPasses, Role::FramebufferPasses}) {
        for (const char* other : {"hammersley", "searched"}) {
            family.add(pointOf(points, averaging, "program", program),
                       pointOf(points, averaging, other, program));
        }
    }
    for (const SweepPoint& p : points) {
        // A choice's alternative against the choice, on the same frames.
        for (const SweepPoint& chosen : points) {
            if (!p.variantOf.empty() && chosen.name == p.variantOf) {
                family.add(&p, &chosen);
            }
        }
        if (p.alternative && p.motion != Motion::Still) {
            // Along a motion, only the same frames drawn plainly are a fair pairing.
            for (const SweepPoint& plain : points) {
                if (plain.technique == "plain" && plain.motion == p.motion) {
                    family.add(&p, &plain);
                }
            }
        } else if (p.alternative) {
            const int n = p.passes * p.samples;
            family.add(&p, pointOf(points, Role::FramebufferPasses, "hammersley", n));
            family.add(&p, pointOf(points, Role::FramebufferPasses, "searched", n));
        }
    }
}

}  // namespace

void rankSweep(SweepResult& result)
{
    std::map<std::string, const SweepPoint*> timed, viewed;
    for (const SweepPoint& p : result.points) {
        if (p.unavailable.empty()) {
            timed[p.name] = &p;
            if (p.rmseViews.size() == static_cast<size_t>(kSweepViews)) {
                viewed[p.name] = &p;
            }
        }
    }

    // Times: every point against the program's frame on each path, the paths against each
    // other (the floor among the points), and the pairs shared with the errors.
    const SweepPoint* accumulationFrame = pointOf(result.points, Role::AccumulationFrame);
    const SweepPoint* framebufferFrame = pointOf(result.points, Role::FramebufferFrame);
    Family cost(timed);
    cost.add(framebufferFrame, accumulationFrame);
    for (const SweepPoint& p : result.points) {
        cost.add(&p, accumulationFrame);
        cost.add(&p, framebufferFrame);
    }
    addShared(cost, result.points);
    result.costComparisons = cost.pairs();
    std::vector<double> p;
    for (const auto& [a, b] : result.costComparisons) {
        p.push_back(pairedRatio(timed[a]->time.inOrder, timed[b]->time.inOrder).p);
    }
    const std::vector<bool> faster = holmRejected(p, kRankingAlpha);
    for (size_t i = 0; i < faster.size(); ++i) {
        if (!faster[i]) {
            continue;
        }
        // Named cheaper first, so the ratio and its interval lie below 1.
        auto [a, b] = result.costComparisons[i];
        RatioEstimate e = pairedRatio(timed[a]->time.inOrder, timed[b]->time.inOrder);
        if (e.ratio > 1.0) {
            std::swap(a, b);
            e = pairedRatio(timed[a]->time.inOrder, timed[b]->time.inOrder);
        }
        if (e.ciHigh < 1.0) {
            result.rankings.push_back({a, b, e.ratio, e.ciLow, e.ciHigh});
        }
    }

    // Errors, over the views both points were drawn in.
    Family error(viewed);
    addShared(error, result.points);
    result.errorComparisons = error.pairs();
    std::vector<DifferenceEstimate> differences;
    p.clear();
    for (const auto& [a, b] : result.errorComparisons) {
        differences.push_back(pairedDifference(viewed[a]->rmseViews, viewed[b]->rmseViews));
        p.push_back(differences.back().p);
    }
    const std::vector<double> adjusted = holmAdjusted(p);
    for (size_t i = 0; i < adjusted.size(); ++i) {
        const double d = differences[i].difference;
        if (adjusted[i] <= kRankingAlpha && d != 0.0) {
            const auto& [a, b] = result.errorComparisons[i];
            result.errorRankings.push_back(d < 0.0 ? ErrorRanking{a, b, d, adjusted[i]}
                                                   : ErrorRanking{b, a, -d, adjusted[i]});
        }
    }

    // Each program frame against the floor, round by round.
    const SweepPoint* floorPoint = pointOf(result.points, Role::Floor);
    if (floorPoint == nullptr || !floorPoint->unavailable.empty()) {
        return;
    }
    const std::vector<double>& floor = floorPoint->time.inOrder;
    for (const SweepPoint* frame : {accumulationFrame, framebufferFrame}) {
        if (frame != nullptr && frame->unavailable.empty()) {
            std::vector<double> ratios;
            for (size_t r = 0; r < floor.size(); ++r) {
                ratios.push_back(frame->time.inOrder[r] / floor[r]);
            }
            (frame == accumulationFrame ? result.accumulationOverFloor
                                        : result.framebufferOverFloor) = summarize(ratios);
        }
    }
}
