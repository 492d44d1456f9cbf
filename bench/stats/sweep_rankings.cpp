// What the sweep may claim: the comparisons its report makes of each size, gathered into one
// family for the times, one for the RMSE and one for FLIP over every size, each Holm-corrected
// as a whole; the rankings the rounds' pairing (or the views') supports, the pairs the
// equivalence test finds alike, and each alternative against the program's frame.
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

// One scene's points at one size, which its comparisons are made among: no pair crosses scenes,
// and each scene's are families of their own, so that adding a scene leaves the program's
// rankings as they were.
struct ScenePart {
    SweepResult* size = nullptr;
    std::string scene;
    std::vector<MeasuredPoint> points;
    double truthError = 0.0, truthFlip = 0.0;
    bool program() const { return scene == kProgramScene; }
};

// One comparison of a family: the size it is made at, its pair, the paired differences (first
// less second) the tests are made on, the least difference a ranking's interval must clear, the
// half-width within which the pair is alike, and each test's p. Once judged, its verdict from
// the first's side, with the estimate and interval it was reached at and the adjusted p.
struct Tested {
    SweepResult* size = nullptr;
    PointPair pair;
    std::vector<double> differences;
    double least = 0.0, bound = 0.0;
    double p = 1.0, equivalenceP = 1.0;
    Verdict verdict = Verdict::NotSeparated;
    ShiftEstimate shift;
    double confidence = 0.0, adjustedP = 1.0, adjustedEquivalenceP = 1.0, level = 0.0;
};

std::map<std::string, const MeasuredPoint*> measured(const ScenePart& part, bool viewed)
{
    std::map<std::string, const MeasuredPoint*> points;
    for (const MeasuredPoint& p : part.points) {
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

// The program's frame the alternatives are set against: the accumulation path's where it was
// measured, else the framebuffer path's; and the passes whose views stand for its errors.
std::pair<const MeasuredPoint*, const MeasuredPoint*> programFrame(
    const std::vector<MeasuredPoint>& points)
{
    for (const auto& [frame, passes] :
         {std::pair{Role::AccumulationFrame, Role::AccumulatedPasses},
          std::pair{Role::FramebufferFrame, Role::FramebufferPasses}}) {
        const MeasuredPoint* p = pointOf(points, frame);
        if (p != nullptr && p->measured()) {
            return {p,
                    pointOf(points, passes, "program", static_cast<int>(programPattern().size()))};
        }
    }
    return {nullptr, nullptr};
}

// What a scene's alternatives are set against: on the program's scene the passes that stand for
// its frame; on another, which the frame does not draw, the program's eight passes on the path
// the frame would take, where they were measured.
const MeasuredPoint* standInOf(const ScenePart& part)
{
    if (part.program()) {
        return programFrame(part.points).second;
    }
    const int program = static_cast<int>(programPattern().size());
    for (const Role passes : {Role::AccumulatedPasses, Role::FramebufferPasses}) {
        const MeasuredPoint* p = pointOf(part.points, passes, "program", program);
        if (p != nullptr && p->measured()) {
            return p;
        }
    }
    return nullptr;
}

// A technique the report's first screen sets against the program's frame: each path's frame,
// each alternative, one plain pass, and the searched sets of more than one pass in the float
// framebuffer.
bool setAgainstFrame(const DeclaredPoint& p)
{
    return p.alternative || p.role == Role::PlainPass || p.role == Role::AccumulationFrame ||
           p.role == Role::FramebufferFrame ||
           (p.role == Role::FramebufferPasses && p.pattern == "searched" && p.passes > 1);
}

// The program's frame's passes drawn along `motion`, the motion's points' reference; or none.
const MeasuredPoint* frameAlong(const std::vector<MeasuredPoint>& points, Motion motion)
{
    for (const MeasuredPoint& p : points) {
        if ((p.declared.role == Role::AccumulationFrame ||
             p.declared.role == Role::FramebufferFrame) &&
            p.declared.motion == motion && motion != Motion::Still) {
            return &p;
        }
    }
    return nullptr;
}

// The point whose views stand for `p`'s errors: a path's frame is drawn in one still view only,
// so its errors are those of the program's passes averaged on that path; any other point (and
// the frame along a motion, over its frames) its own.
const MeasuredPoint* errorsOf(const std::vector<MeasuredPoint>& points, const MeasuredPoint& p)
{
    const int program = static_cast<int>(programPattern().size());
    if (p.declared.motion != Motion::Still) {
        return &p;
    }
    if (p.declared.role == Role::AccumulationFrame) {
        return pointOf(points, Role::AccumulatedPasses, "program", program);
    }
    if (p.declared.role == Role::FramebufferFrame) {
        return pointOf(points, Role::FramebufferPasses, "program", program);
    }
    return &p;
}

// Times: every point against the program's frame on each path, the paths against each other
// (the floor among the points), and the pairs shared with the errors. Tested on the logarithms
// of the within-round ratios, so a ratio and its inverse are ranked alike.
void addCosts(ScenePart& part, std::vector<Tested>& family)
{
    const std::vector<MeasuredPoint>& points = part.points;
    const std::map<std::string, const MeasuredPoint*> timed = measured(part, false);
    Family cost(timed);
    cost.add(pointOf(points, Role::FramebufferFrame), pointOf(points, Role::AccumulationFrame));
    for (const MeasuredPoint& p : points) {
        cost.add(&p, pointOf(points, Role::AccumulationFrame));
        cost.add(&p, pointOf(points, Role::FramebufferFrame));
        if (!part.program()) {
            cost.add(&p, standInOf(part));
        }
    }
    addShared(cost, points);
    const double least = std::log1p(kLeastCostDifference);
    for (const PointPair& pair : cost.pairs()) {
        part.size->costComparisons.push_back(pair);
        const std::vector<double>& a = timed.at(pair.first)->figures.time.inOrder;
        const std::vector<double>& b = timed.at(pair.second)->figures.time.inOrder;
        Tested t;
        t.size = part.size;
        t.pair = pair;
        for (size_t r = 0; r < a.size() && r < b.size(); ++r) {
            t.differences.push_back(std::log(a[r]) - std::log(b[r]));
        }
        t.least = least;
        t.bound = least;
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

double truthOf(const ScenePart& part, ErrorMeasure measure)
{
    return measure == ErrorMeasure::Rmse ? part.truthError : part.truthFlip;
}

double meanOf(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values) {
        sum += v;
    }
    return sum / static_cast<double>(values.size());
}

// Along a motion, the means of non-overlapping blocks of kMotionBlockFrames consecutive
// differences (a short last block dropped), which lie far less close to their neighbours than
// the frames do; in the still views, the differences themselves.
std::vector<double> blocked(const std::vector<double>& differences, Motion motion)
{
    if (motion == Motion::Still) {
        return differences;
    }
    std::vector<double> blocks;
    for (size_t first = 0; first + kMotionBlockFrames <= differences.size();
         first += kMotionBlockFrames) {
        blocks.push_back(meanOf(
            {differences.begin() + static_cast<std::ptrdiff_t>(first),
             differences.begin() + static_cast<std::ptrdiff_t>(first + kMotionBlockFrames)}));
    }
    return blocks;
}

// The pairs whose errors are compared, RMSE's and FLIP's alike, recorded in the part's size: the
// pairs shared with the costs, and what the first screen lists set against the program's frame.
std::vector<PointPair> errorPairs(ScenePart& part)
{
    const std::map<std::string, const MeasuredPoint*> viewed = measured(part, true);
    Family error(viewed);
    addShared(error, part.points);
    const MeasuredPoint* standIn = standInOf(part);
    for (const MeasuredPoint& p : part.points) {
        if (setAgainstFrame(p.declared)) {
            // Along a motion there is no still frame to set a point against: the frame's own
            // passes drawn on the same frames stand for it there.
            error.add(errorsOf(part.points, p), p.declared.motion == Motion::Still
                                                    ? standIn
                                                    : frameAlong(part.points, p.declared.motion));
        }
    }
    std::vector<PointPair> pairs = error.pairs();
    part.size->errorComparisons.insert(part.size->errorComparisons.end(), pairs.begin(),
                                       pairs.end());
    return pairs;
}

// Each pair's errors by `measure`, over the views both points were drawn in.
void addErrors(const ScenePart& part, const std::vector<PointPair>& pairs,
               std::vector<Tested>& family, ErrorMeasure measure)
{
    const std::map<std::string, const MeasuredPoint*> viewed = measured(part, true);
    for (const PointPair& pair : pairs) {
        const MeasuredPoint& first = *viewed.at(pair.first);
        const std::vector<double>& a = viewsOf(first, measure);
        const std::vector<double>& b = viewsOf(*viewed.at(pair.second), measure);
        Tested t;
        t.size = part.size;
        t.pair = pair;
        std::vector<double> differences;
        for (size_t v = 0; v < a.size() && v < b.size(); ++v) {
            differences.push_back(a[v] - b[v]);
        }
        t.differences = blocked(differences, first.declared.motion);
        const double higher = std::max(meanOf(a), meanOf(b));
        t.bound = kLeastErrorDifference * higher;
        t.least = std::max(t.bound, truthOf(part, measure));
        family.push_back(t);
    }
}

// Each comparison's verdict. Holm over the family's two-sided p: a rejected pair is ranked where
// its whole interval at the level Holm held it to clears the least difference. Holm over the
// family's equivalence p (two one-sided tests, each pair's claim one intersection-union test):
// a rejected pair is alike, its interval at 1 - 2 level inside the bounds. Else not separated.
void judge(std::vector<Tested>& family)
{
    std::vector<double> p, equivalence;
    for (Tested& t : family) {
        if (t.differences.empty()) {
            continue;
        }
        t.p = signedRankP(t.differences);
        t.equivalenceP = equivalenceP(t.differences, -t.bound, t.bound);
    }
    for (const Tested& t : family) {
        p.push_back(t.p);
        equivalence.push_back(t.equivalenceP);
    }
    const std::vector<bool> rejected = holmRejected(p, kRankingAlpha);
    const std::vector<double> adjusted = holmAdjusted(p);
    const std::vector<double> levels = holmLevels(p, kRankingAlpha);
    const std::vector<bool> equivalent = holmRejected(equivalence, kRankingAlpha);
    const std::vector<double> adjustedEquivalence = holmAdjusted(equivalence);
    const std::vector<double> equivalenceLevels = holmLevels(equivalence, kRankingAlpha);
    for (size_t i = 0; i < family.size(); ++i) {
        Tested& t = family[i];
        t.adjustedP = adjusted[i];
        t.adjustedEquivalenceP = adjustedEquivalence[i];
        if (t.differences.empty()) {
            continue;
        }
        t.shift = hodgesLehmann(t.differences, levels[i]);
        t.level = levels[i];
        t.confidence = 1.0 - levels[i];
        if (rejected[i] && (t.shift.high < -t.least || t.shift.low > t.least)) {
            t.verdict = t.shift.high < 0.0 ? Verdict::Better : Verdict::Worse;
        } else if (equivalent[i]) {
            t.verdict = Verdict::Alike;
            t.level = equivalenceLevels[i];
            t.confidence = 1.0 - 2.0 * t.level;
            t.shift = hodgesLehmann(t.differences, 2.0 * t.level);
        }
    }
}

// A judged comparison named the lesser first (by its estimate where alike), so its shift and
// interval lie below 0 where it is ranked.
struct Oriented {
    std::string lesser, greater;
    std::vector<double> differences;
    ShiftEstimate shift;
};

Oriented oriented(const Tested& t)
{
    Oriented o{t.pair.first, t.pair.second, t.differences, t.shift};
    if (t.verdict == Verdict::Worse || (t.verdict == Verdict::Alike && t.shift.estimate > 0.0)) {
        std::swap(o.lesser, o.greater);
        for (double& d : o.differences) {
            d = -d;
        }
        o.shift = {-t.shift.estimate, -t.shift.high, -t.shift.low};
    }
    return o;
}

bool ranked(const Tested& t)
{
    return t.verdict == Verdict::Better || t.verdict == Verdict::Worse;
}

// The cost rankings and alike costs, each as ratios of the lesser's cost to the greater's.
void rankCosts(std::vector<Tested>& family)
{
    judge(family);
    for (const Tested& t : family) {
        if (ranked(t) || t.verdict == Verdict::Alike) {
            const Oriented o = oriented(t);
            const CostRanking k{o.lesser,
                                o.greater,
                                std::exp(o.shift.estimate),
                                std::exp(o.shift.low),
                                std::exp(o.shift.high),
                                ranked(t) ? t.adjustedP : t.adjustedEquivalenceP,
                                t.level};
            (ranked(t) ? t.size->rankings : t.size->alikeCosts).push_back(k);
        }
    }
}

// The error rankings and alike errors of one measure, the lesser error first.
void rankErrors(std::vector<Tested>& family, ErrorMeasure measure)
{
    judge(family);
    for (const Tested& t : family) {
        if (ranked(t) || t.verdict == Verdict::Alike) {
            const Oriented o = oriented(t);
            const ErrorRanking k{o.lesser,
                                 o.greater,
                                 meanOf(o.differences),
                                 ranked(t) ? t.adjustedP : t.adjustedEquivalenceP,
                                 o.shift.estimate,
                                 o.shift.low,
                                 o.shift.high,
                                 t.level};
            (ranked(t) ? rankingsOf(*t.size, measure) : alikeOf(*t.size, measure)).push_back(k);
        }
    }
}

// A comparison of a family from `point`'s side against `other`, where the family makes it.
std::optional<FrameJudgement> judgementOf(const std::vector<Tested>& family,
                                          const SweepResult& size, const std::string& point,
                                          const std::string& other, bool cost)
{
    for (const Tested& t : family) {
        if (t.size != &size ||
            !(t.pair == PointPair{point, other} || t.pair == PointPair{other, point})) {
            continue;
        }
        const bool flipped = t.pair.first != point;
        FrameJudgement j;
        j.estimate = flipped ? -t.shift.estimate : t.shift.estimate;
        j.ciLow = flipped ? -t.shift.high : t.shift.low;
        j.ciHigh = flipped ? -t.shift.low : t.shift.high;
        // A ratio's interval from the logarithms'; where so few rounds give none, none.
        if (cost) {
            j.estimate = std::exp(j.estimate);
            const bool bounded = std::isfinite(j.ciLow) && std::isfinite(j.ciHigh);
            j.ciLow = bounded ? std::exp(j.ciLow) : j.ciLow;
            j.ciHigh = bounded ? std::exp(j.ciHigh) : j.ciHigh;
        }
        j.confidence = t.confidence;
        j.p = t.adjustedP;
        j.equivalenceP = t.adjustedEquivalenceP;
        j.verdict = t.verdict;
        if (flipped && ranked(t)) {
            j.verdict = t.verdict == Verdict::Better ? Verdict::Worse : Verdict::Better;
        }
        return j;
    }
    return std::nullopt;
}

// Each technique the first screen lists against the program's frame: its cost against the
// frame's, its errors (or those of the passes standing for them) against those of the passes
// that stand for the frame's.
void compareWithFrame(SweepResult& size, const std::vector<Tested>& costs,
                      const std::vector<Tested>& errors, const std::vector<Tested>& flips)
{
    const auto [frame, standIn] = programFrame(size.points);
    size.frame = frame != nullptr ? frame->declared.name : "";
    size.frameErrorsOf = standIn != nullptr ? standIn->declared.name : "";
    if (frame == nullptr) {
        return;
    }
    for (const MeasuredPoint& p : size.points) {
        if (&p == frame || !setAgainstFrame(p.declared) || !p.measured() ||
            p.declared.scene != kProgramScene) {
            continue;
        }
        FrameComparison c{p.declared.name, {}, {}, {}};
        c.cost = judgementOf(costs, size, p.declared.name, size.frame, true);
        if (c.cost) {
            c.cost->pointFigure = p.figures.time.median;
            c.cost->frameFigure = frame->figures.time.median;
        }
        const MeasuredPoint* viewed = errorsOf(size.points, p);
        const MeasuredPoint* against = p.declared.motion == Motion::Still
                                           ? standIn
                                           : frameAlong(size.points, p.declared.motion);
        if (against != nullptr && viewed != nullptr && against != viewed) {
            const std::string& name = viewed->declared.name;
            c.rmse = judgementOf(errors, size, name, against->declared.name, false);
            c.flip = judgementOf(flips, size, name, against->declared.name, false);
            if (c.rmse) {
                c.rmse->pointFigure = meanOf(viewed->figures.rmseViews);
                c.rmse->frameFigure = meanOf(against->figures.rmseViews);
            }
            if (c.flip) {
                c.flip->pointFigure = meanOf(viewed->figures.flipViews);
                c.flip->frameFigure = meanOf(against->figures.flipViews);
            }
        }
        size.againstFrame.push_back(c);
    }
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

const char* verdictName(Verdict verdict)
{
    switch (verdict) {
        case Verdict::Better:
            return "better";
        case Verdict::Worse:
            return "worse";
        case Verdict::Alike:
            return "alike";
        case Verdict::NotSeparated:
            break;
    }
    return "not separated";
}

namespace {

// Each scene's points at each size, the program's scene first, then the others in the order
// their points first appear.
std::vector<std::vector<ScenePart>> partsBySceneOf(std::vector<SweepResult>& sizes)
{
    std::vector<std::string> scenes{kProgramScene};
    for (const SweepResult& result : sizes) {
        for (const MeasuredPoint& p : result.points) {
            if (std::find(scenes.begin(), scenes.end(), p.declared.scene) == scenes.end()) {
                scenes.push_back(p.declared.scene);
            }
        }
    }
    std::vector<std::vector<ScenePart>> parts;
    for (const std::string& scene : scenes) {
        parts.emplace_back();
        for (SweepResult& result : sizes) {
            ScenePart part{&result, scene, {}, result.truthError, result.truthFlip};
            for (const SceneTruth& truth : result.sceneTruths) {
                if (truth.scene == scene) {
                    part.truthError = truth.error;
                    part.truthFlip = truth.flip;
                }
            }
            for (const MeasuredPoint& p : result.points) {
                if (p.declared.scene == scene) {
                    part.points.push_back(p);
                }
            }
            if (!part.points.empty()) {
                parts.back().push_back(std::move(part));
            }
        }
    }
    return parts;
}

}  // namespace

void rankSweeps(std::vector<SweepResult>& sizes)
{
    for (SweepResult& result : sizes) {
        result.costComparisons.clear();
        result.errorComparisons.clear();
        result.rankings.clear();
        result.errorRankings.clear();
        result.alikeCosts.clear();
        result.alikeErrors.clear();
        result.flipRankings.clear();
        result.alikeFlips.clear();
        result.againstFrame.clear();
        frameOverFloor(result);
    }
    std::vector<std::vector<ScenePart>> scenes = partsBySceneOf(sizes);
    for (size_t k = 0; k < scenes.size(); ++k) {
        // Each scene's families over every size, Holm-corrected as a whole.
        std::vector<Tested> costs, errors, flips;
        for (ScenePart& part : scenes[k]) {
            addCosts(part, costs);
            const std::vector<PointPair> pairs = errorPairs(part);
            addErrors(part, pairs, errors, ErrorMeasure::Rmse);
            addErrors(part, pairs, flips, ErrorMeasure::Flip);
        }
        rankCosts(costs);
        rankErrors(errors, ErrorMeasure::Rmse);
        rankErrors(flips, ErrorMeasure::Flip);
        if (k == 0) {
            for (SweepResult& result : sizes) {
                compareWithFrame(result, costs, errors, flips);
            }
        }
    }
}
