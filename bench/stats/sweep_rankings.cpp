// What the sweep may claim: the comparisons its report makes of each size, gathered into one
// family for the times and one for the errors over every size, each Holm-corrected as a whole,
// and the rankings the rounds' pairing (or the views') supports.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "bench/patterns/patterns.h"
#include "bench/stats/statistics.h"
#include "bench/sweep/sweep.h"

namespace {

// The point of `role`, drawing `pattern` in `passes` passes where a pattern is given, or none.
const MeasuredPoint* pointOf(const std::vector<MeasuredPoint>& points, Role role,
                             const std::string& pattern = "", int passes = 0)
{
    for (const MeasuredPoint& p : points) {
        if (p.declared.role == role &&
            (pattern.empty() || (p.declared.pattern == pattern && p.declared.passes == passes))) {
            return &p;
        }
    }
    return nullptr;
}

// The pairs of one family, each once whichever way round it was asked for.
class Family {
  public:
    explicit Family(const std::map<std::string, const MeasuredPoint*>& points) : points_(points) {}

    void add(const MeasuredPoint* a, const MeasuredPoint* b)
    {
        if (a != nullptr && b != nullptr) {
            add(a->declared.name, b->declared.name);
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
    const std::map<std::string, const MeasuredPoint*>& points_;
    std::set<PointPair> seen_;
    std::vector<PointPair> pairs_;
};

// The pairs both families hold: each averaging of a set of passes against the other, the
// program's table against the searched and Hammersley sets at its count, and each alternative
// against jittered passes at as many samples a pixel.
void addShared(Family& family, const std::vector<MeasuredPoint>& points)
{
    for (const MeasuredPoint& p : points) {
        if (p.declared.role == Role::FramebufferPasses) {
            family.add(&p, pointOf(points, Role::AccumulatedPasses, p.declared.pattern,
                                   p.declared.passes));
        }
    }
    const int program = static_cast<int>(programPattern().size());
    for (const Role averaging : {Role::AccumulatedPasses, Role::FramebufferPasses}) {
        for (const char* other : {"hammersley", "searched"}) {
            family.add(pointOf(points, averaging, "program", program),
                       pointOf(points, averaging, other, program));
        }
    }
    for (const MeasuredPoint& p : points) {
        // A choice's alternative against the choice, on the same frames.
        for (const MeasuredPoint& chosen : points) {
            if (!p.declared.variantOf.empty() && chosen.declared.name == p.declared.variantOf) {
                family.add(&p, &chosen);
            }
        }
        if (p.declared.alternative && p.declared.motion != Motion::Still) {
            // Along a motion, only the same frames drawn plainly are a fair pairing.
            for (const MeasuredPoint& plain : points) {
                if (plain.declared.role == Role::PlainPass &&
                    plain.declared.motion == p.declared.motion) {
                    family.add(&p, &plain);
                }
            }
        } else if (p.declared.alternative) {
            const int n = p.declared.passes * p.declared.samples;
            family.add(&p, pointOf(points, Role::FramebufferPasses, "hammersley", n));
            family.add(&p, pointOf(points, Role::FramebufferPasses, "searched", n));
        }
    }
}

// One comparison of a family: the size it is made at, its pair, the paired differences the
// test is made on, and its p.
struct Tested {
    SweepResult* size;
    PointPair pair;
    std::vector<double> differences;
    double p = 1.0;
};

std::vector<double> pOf(const std::vector<Tested>& family)
{
    std::vector<double> p;
    for (const Tested& t : family) {
        p.push_back(t.p);
    }
    return p;
}

std::map<std::string, const MeasuredPoint*> measured(const SweepResult& result, bool viewed)
{
    std::map<std::string, const MeasuredPoint*> points;
    for (const MeasuredPoint& p : result.points) {
        // An error is judged only against a truth much finer than the point.
        const bool judged = kTruthSamplesPerJudged * p.declared.passes * p.declared.samples <=
                            kSupersampling * kSupersampling;
        // A still point is judged over every view; a point along a motion over its measured
        // frames, which pair only with the same frames of that motion (as addShared pairs it).
        const bool paired =
            p.declared.motion == Motion::Still
                ? p.figures.rmseViews.size() == static_cast<size_t>(kSweepViews)
                : !p.figures.rmseViews.empty() &&
                      p.figures.rmseViews.size() ==
                          static_cast<size_t>(p.declared.frames - p.declared.reportFrom);
        if (p.declared.unavailable.empty() && (!viewed || (paired && judged))) {
            points[p.declared.name] = &p;
        }
    }
    return points;
}

// Times: every point against the program's frame on each path, the paths against each other
// (the floor among the points), and the pairs shared with the errors. Tested on the logarithms
// of the within-round ratios, so a ratio and its inverse are ranked alike.
void addCosts(SweepResult& result, std::vector<Tested>& family)
{
    const std::map<std::string, const MeasuredPoint*> timed = measured(result, false);
    Family cost(timed);
    cost.add(pointOf(result.points, Role::FramebufferFrame),
             pointOf(result.points, Role::AccumulationFrame));
    for (const MeasuredPoint& p : result.points) {
        cost.add(&p, pointOf(result.points, Role::AccumulationFrame));
        cost.add(&p, pointOf(result.points, Role::FramebufferFrame));
    }
    addShared(cost, result.points);
    result.costComparisons = cost.pairs();
    for (const PointPair& pair : result.costComparisons) {
        const std::vector<double>& a = timed.at(pair.first)->figures.time.inOrder;
        const std::vector<double>& b = timed.at(pair.second)->figures.time.inOrder;
        Tested t{&result, pair, {}};
        for (size_t r = 0; r < a.size() && r < b.size(); ++r) {
            t.differences.push_back(std::log(a[r]) - std::log(b[r]));
        }
        t.p = signedRankP(t.differences);
        family.push_back(t);
    }
}

// The two measures of error; for each, its figure in each view, its rankings and alike pairs at
// a size, and the truth's own figure there.
enum class ErrorMeasure { Rmse, Flip };

const std::vector<double>& viewsOf(const MeasuredPoint& p, ErrorMeasure measure)
{
    return measure == ErrorMeasure::Rmse ? p.figures.rmseViews : p.figures.flipViews;
}

std::vector<ErrorRanking>& rankingsOf(SweepResult& size, ErrorMeasure measure)
{
    return measure == ErrorMeasure::Rmse ? size.errorRankings : size.flipRankings;
}

std::vector<ErrorRanking>& alikeOf(SweepResult& size, ErrorMeasure measure)
{
    return measure == ErrorMeasure::Rmse ? size.alikeErrors : size.alikeFlips;
}

double truthOf(const SweepResult& size, ErrorMeasure measure)
{
    return measure == ErrorMeasure::Rmse ? size.truthError : size.truthFlip;
}

// Errors, over the views both points were drawn in; FLIP's on the same pairs as the RMSE's.
void addErrors(SweepResult& result, std::vector<Tested>& family, ErrorMeasure measure)
{
    const std::map<std::string, const MeasuredPoint*> viewed = measured(result, true);
    if (measure == ErrorMeasure::Rmse) {
        Family error(viewed);
        addShared(error, result.points);
        result.errorComparisons = error.pairs();
    }
    for (const PointPair& pair : result.errorComparisons) {
        const std::vector<double>& a = viewsOf(*viewed.at(pair.first), measure);
        const std::vector<double>& b = viewsOf(*viewed.at(pair.second), measure);
        Tested t{&result, pair, {}};
        for (size_t v = 0; v < a.size() && v < b.size(); ++v) {
            t.differences.push_back(a[v] - b[v]);
        }
        t.p = signedRankP(t.differences);
        family.push_back(t);
    }
}

double meanOf(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values) {
        sum += v;
    }
    return sum / static_cast<double>(values.size());
}

// A comparison Holm rejected, named the lesser first, so its shift and interval lie below 0.
struct Oriented {
    std::string lesser, greater;
    std::vector<double> differences;
    ShiftEstimate shift;
};

Oriented oriented(const Tested& t, double level)
{
    Oriented o{t.pair.first, t.pair.second, t.differences, hodgesLehmann(t.differences, level)};
    if (o.shift.estimate > 0.0) {
        std::swap(o.lesser, o.greater);
        for (double& d : o.differences) {
            d = -d;
        }
        o.shift = hodgesLehmann(o.differences, level);
    }
    return o;
}

// Each comparison Holm rejects, named the lesser first, with its adjusted p and level.
template <typename Rank>
void rankFamily(std::vector<Tested>& family, Rank rank)
{
    const std::vector<double> p = pOf(family);
    const std::vector<bool> rejected = holmRejected(p, kRankingAlpha);
    const std::vector<double> adjusted = holmAdjusted(p);
    const std::vector<double> levels = holmLevels(p, kRankingAlpha);
    for (size_t i = 0; i < family.size(); ++i) {
        if (rejected[i]) {
            const Oriented o = oriented(family[i], levels[i]);
            if (o.shift.high < 0.0) {
                rank(*family[i].size, o, adjusted[i], levels[i]);
            }
        }
    }
}

// A cost is ranked where the dearer is at least the least difference dearer.
void rankCosts(std::vector<Tested>& family)
{
    rankFamily(family, [](SweepResult& size, const Oriented& o, double p, double level) {
        const CostRanking k{o.lesser,
                            o.greater,
                            std::exp(o.shift.estimate),
                            std::exp(o.shift.low),
                            std::exp(o.shift.high),
                            p,
                            level};
        const bool matters = 1.0 / k.ratio >= 1.0 + kLeastCostDifference;
        (matters ? size.rankings : size.alikeCosts).push_back(k);
    });
}

// An error is ranked where the worse is at least the least difference worse, and by more
// than the truth's own error at that size.
void rankErrors(std::vector<Tested>& family, ErrorMeasure measure)
{
    rankFamily(family, [measure](SweepResult& size, const Oriented& o, double p, double level) {
        const ErrorRanking k{o.lesser,         o.greater,   meanOf(o.differences), p,
                             o.shift.estimate, o.shift.low, o.shift.high,          level};
        const double by = -k.difference;
        const double worse = meanOf(viewsOf(*measured(size, true).at(k.worse), measure));
        const bool matters = by > truthOf(size, measure) && by >= kLeastErrorDifference * worse;
        (matters ? rankingsOf(size, measure) : alikeOf(size, measure)).push_back(k);
    });
}

// Each program frame against the floor, round by round.
void frameOverFloor(SweepResult& result)
{
    const MeasuredPoint* floorPoint = pointOf(result.points, Role::Floor);
    if (floorPoint == nullptr || !floorPoint->declared.unavailable.empty()) {
        return;
    }
    const std::vector<double>& floor = floorPoint->figures.time.inOrder;
    const MeasuredPoint* accumulationFrame = pointOf(result.points, Role::AccumulationFrame);
    const MeasuredPoint* framebufferFrame = pointOf(result.points, Role::FramebufferFrame);
    for (const MeasuredPoint* frame : {accumulationFrame, framebufferFrame}) {
        if (frame != nullptr && frame->declared.unavailable.empty()) {
            std::vector<double> ratios;
            for (size_t r = 0; r < floor.size(); ++r) {
                ratios.push_back(frame->figures.time.inOrder[r] / floor[r]);
            }
            (frame == accumulationFrame ? result.accumulationOverFloor
                                        : result.framebufferOverFloor) = summarize(ratios);
        }
    }
}

}  // namespace

void rankSweeps(std::vector<SweepResult>& sizes)
{
    std::vector<Tested> costs, errors, flips;
    for (SweepResult& result : sizes) {
        result.rankings.clear();
        result.errorRankings.clear();
        result.alikeCosts.clear();
        result.alikeErrors.clear();
        result.flipRankings.clear();
        result.alikeFlips.clear();
        addCosts(result, costs);
        addErrors(result, errors, ErrorMeasure::Rmse);
        addErrors(result, flips, ErrorMeasure::Flip);
        frameOverFloor(result);
    }
    rankCosts(costs);
    rankErrors(errors, ErrorMeasure::Rmse);
    rankErrors(flips, ErrorMeasure::Flip);
}
