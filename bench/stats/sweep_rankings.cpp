// What the sweep may claim of a size: the comparisons its report makes, gathered into one family
// for the times and one for the errors, each Holm-corrected as a whole, and the rankings the
// rounds' pairing (or the views') supports.
#include <algorithm>
#include <map>
#include <set>

#include "bench/measure/sweep.h"
#include "bench/stats/statistics.h"

namespace {

const char* const kAccumulationFrame = "program-frame-accumulation";
const char* const kFramebufferFrame = "program-frame-framebuffer";

// The pairs of one family, each once whichever way round it was asked for.
class Family {
  public:
    explicit Family(const std::map<std::string, const SweepPoint*>& points) : points_(points) {}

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

// Techniques other than jittered passes and the program's own frame, set beside the passes.
bool isAlternative(Technique t)
{
    return t != Technique::Plain && t != Technique::ProgramFrame && t != Technique::Accumulation &&
           t != Technique::Framebuffer && t != Technique::Floor;
}

// The pairs both families hold: each averaging of a set of passes against the other, the
// program's table against the generated sets at its count, and each other technique against
// jittered passes at as many samples a pixel.
void addShared(Family& family, const std::vector<SweepPoint>& points)
{
    const std::string framebuffer = "framebuffer-linear-";
    for (const SweepPoint& p : points) {
        if (p.name.rfind(framebuffer, 0) == 0) {
            family.add(p.name, "accumulation-" + p.name.substr(framebuffer.size()));
        }
    }
    for (const char* averaging : {"accumulation-", "framebuffer-linear-"}) {
        for (const char* other : {"hammersley", "searched"}) {
            family.add(std::string(averaging) + "program-8-passes",
                       std::string(averaging) + other + "-8-passes");
        }
    }
    for (const SweepPoint& p : points) {
        if (isAlternative(p.technique)) {
            const int n = p.passes * p.samples;
            const std::string count = std::to_string(n) + (n == 1 ? "-pass" : "-passes");
            family.add(p.name, framebuffer + "hammersley-" + count);
            family.add(p.name, framebuffer + "searched-" + count);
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
    Family cost(timed);
    cost.add(kFramebufferFrame, kAccumulationFrame);
    for (const SweepPoint& p : result.points) {
        cost.add(p.name, kAccumulationFrame);
        cost.add(p.name, kFramebufferFrame);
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
    if (!timed.count("floor")) {
        return;
    }
    const std::vector<double>& floor = timed["floor"]->time.inOrder;
    for (const char* frame : {kAccumulationFrame, kFramebufferFrame}) {
        if (timed.count(frame)) {
            std::vector<double> ratios;
            for (size_t r = 0; r < floor.size(); ++r) {
                ratios.push_back(timed[frame]->time.inOrder[r] / floor[r]);
            }
            (frame == kAccumulationFrame ? result.accumulationOverFloor
                                         : result.framebufferOverFloor) = summarize(ratios);
        }
    }
}
