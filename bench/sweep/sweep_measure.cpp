// Measuring the sweep's plan: every point's error in every view, then its time in rounds that
// interleave all the points, so a slow moment of the machine falls on none of them alone.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "bench/metrics/shimmer.h"
#include "bench/sweep/sweep.h"

namespace {

// An error spread in a few words, for stderr.
std::string figures(const ErrorSpread& e)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f) / %d", e.mean, e.min, e.max, e.worst);
    return text;
}

// The part of the supersampled picture that `region` is, with the scene moved by `view` pixels,
// as a jitter of `view` moves it.
Region moved(const Region& region, Jitter view, WindowSize size)
{
    const double dx = view.x / size.width;
    const double dy = view.y / size.height;
    return {region.left - dx, region.right - dx, region.bottom - dy, region.top - dy};
}

// The point of `role` drawing `pattern` in `passes` passes, or none.
const DeclaredPoint* pointOf(const std::vector<SweepEntry>& plan, Role role,
                             const std::string& pattern = "", int passes = 0)
{
    for (const SweepEntry& entry : plan) {
        const DeclaredPoint& p = entry.point;
        if (p.role == role && (pattern.empty() || (p.pattern == pattern && p.passes == passes))) {
            return &p;
        }
    }
    return nullptr;
}

// Pairs of points whose pictures of the unshifted view are compared with each other: the same
// passes averaged two ways.
std::vector<std::pair<const DeclaredPoint*, const DeclaredPoint*>> comparedPictures(
    const std::vector<SweepEntry>& plan)
{
    const int program = static_cast<int>(programPattern().size());
    const DeclaredPoint* accumulated = pointOf(plan, Role::AccumulatedPasses, "program", program);
    return {{pointOf(plan, Role::FramebufferPasses, "program", program), accumulated},
            {pointOf(plan, Role::StoredPasses, "program", program), accumulated},
            {pointOf(plan, Role::FramebufferFrame), pointOf(plan, Role::AccumulationFrame)}};
}

// Sets pictures against their truth by FLIP on a worker thread a core, while the GL draws on:
// FLIP over every view of every point would otherwise add minutes to the sweep.
class FlipWorkers {
  public:
    FlipWorkers()
    {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        // One waiting for each worker keeps them all busy; at 1000 x 1000 each waiting truth
        // along the pan holds some 30 MB, so no more than that.
        limit_ = count;
        for (unsigned t = 0; t < count; ++t) {
            threads_.emplace_back([this] { work(); });
        }
    }
    FlipWorkers(const FlipWorkers&) = delete;
    FlipWorkers& operator=(const FlipWorkers&) = delete;
    ~FlipWorkers() { join(); }

    // Sets `test` against `truth`, and puts its mean in `mean` and, where asked, its map in
    // `map`; both must stay where they are until finish().
    void add(std::shared_ptr<const FlipReference> truth, Picture test, double& mean,
             FlipMap* map = nullptr)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return jobs_.size() < limit_; });
        jobs_.push_back({std::move(truth), std::move(test), &mean, map});
        ready_.notify_one();
    }

    // Waits for every picture added; throws what any of them threw.
    void finish()
    {
        join();
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

  private:
    struct Job {
        std::shared_ptr<const FlipReference> truth;
        Picture test;
        double* mean;
        FlipMap* map;
    };

    void join()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return done_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
                room_.notify_one();
            }
            try {
                FlipMap map = job.truth->against(job.test);
                *job.mean = map.mean();
                if (job.map != nullptr) {
                    *job.map = std::move(map);
                }
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!failure_) {
                    failure_ = std::current_exception();
                }
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Job> jobs_;
    size_t limit_ = 1;
    bool done_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

}  // namespace

ErrorSpread spreadOf(const std::vector<PictureError>& errors)
{
    ErrorSpread spread;
    if (errors.empty()) {
        return spread;
    }
    double sum = 0.0;
    spread.min = errors[0].rmse;
    spread.max = errors[0].rmse;
    for (const PictureError& e : errors) {
        sum += e.rmse;
        spread.min = std::min(spread.min, e.rmse);
        spread.max = std::max(spread.max, e.rmse);
        spread.worst = std::max(spread.worst, e.worst);
    }
    spread.views = static_cast<int>(errors.size());
    spread.mean = sum / spread.views;
    double squares = 0.0;
    for (const PictureError& e : errors) {
        squares += (e.rmse - spread.mean) * (e.rmse - spread.mean);
    }
    // The sample standard deviation; none from a single view.
    spread.sd = spread.views > 1 ? std::sqrt(squares / (spread.views - 1)) : 0.0;
    return spread;
}

namespace {

// What the sweep gathers of one point as it draws it, until its figures are summed up.
struct Gathered {
    std::vector<PictureError> errors, storedErrors;
    // Filled in by the FLIP workers: a deque, so that adding a view moves none being filled.
    std::deque<double> flips;
    ShimmerMeter shimmer;
    // Along a motion: the squared error summed over the pixels just uncovered, and their count.
    double ghostSquares = 0.0;
    long ghostPixels = 0;
    double setupMs = 0.0;
    double firstFrameMs = 0.0;
};

// One measuring of a plan: what every phase reads, and what each adds to.
struct Sweep {
    Sweep(std::vector<SweepEntry>& plan, WindowSize size, const SweepProgress& progress,
          const SweepPictures& pictures)
        : plan(plan),
          size(size),
          aspect(static_cast<double>(size.width) / size.height),
          tile(truthTileSize()),
          progress(progress),
          pictures(pictures),
          gathered(plan.size())
    {
        // The program's scene first, then the others in the order of their points.
        scenes.push_back(&programScene());
        truths.push_back({kProgramScene, 0.0, 0.0});
        for (size_t i = 0; i < plan.size(); ++i) {
            gathered[i].setupMs = plan[i].madeMs;
            const std::string& scene = plan[i].point.scene;
            const auto known = std::find_if(truths.begin(), truths.end(),
                                            [&](const SceneTruth& t) { return t.scene == scene; });
            sceneOf.push_back(static_cast<size_t>(known - truths.begin()));
            if (known == truths.end()) {
                scenes.push_back(plan[i].truthScene.get());
                truths.push_back({scene, 0.0, 0.0});
            }
        }
    }

    std::vector<SweepEntry>& plan;
    WindowSize size;
    double aspect;
    int tile;
    const SweepProgress& progress;
    const SweepPictures& pictures;
    std::vector<Gathered> gathered;
    std::map<std::string, Picture> unshifted;
    std::map<std::string, FlipMap> flipMaps;
    FlipWorkers flipWorkers;
    // Each scene the plan draws, the program's first (its points' truthScene is empty), and
    // each point's.
    std::vector<const PassScene*> scenes;
    std::vector<size_t> sceneOf;
    // Each scene's name and its truth's own figures: a deque, as the FLIP workers fill them in.
    std::deque<SceneTruth> truths;

    // Scene k moved by `view`, for the supersampler to draw region by region.
    std::function<void(const Region&)> scene(size_t k, Jitter view) const
    {
        const PassScene& drawn = *scenes[k];
        return [this, &drawn, view](const Region& region) {
            drawSceneRegion(drawn, aspect, moved(region, view, size));
        };
    }
    // How scene k's pictures are named after the program's: "ground-truth@wires".
    std::string named(const std::string& what, size_t k) const
    {
        return k == 0 ? what : what + "@" + truths[k].scene;
    }
    void errorsSoFar(size_t i)
    {
        progress(plan[i].point.name + ": error " + figures(spreadOf(gathered[i].errors)) +
                 ", stored " + figures(spreadOf(gathered[i].storedErrors)));
    }
};

// Whether a point is drawn afresh in view `v` of the still views.
bool drawnInView(const DeclaredPoint& p, size_t v)
{
    return p.unavailable.empty() && (v == 0 || p.manyViews) && p.motion == Motion::Still;
}

// Scene k's ground truth's own error, against a finer truth of the unshifted view.
void truthOwnError(Sweep& s, size_t k, Jitter view, const SupersampledTruth& truth)
{
    s.progress(s.named("the ground truth's own error", k) + ", against " +
               std::to_string(kFinerSupersampling) + "x" + std::to_string(kFinerSupersampling) +
               " samples a pixel");
    Picture finer = supersampled(s.size.width, s.size.height, kFinerSupersampling, s.tile,
                                 AveragingSpace::LinearLight, s.scene(k, view));
    s.truths[k].error = compare(truth.linear, finer).rmse;
    s.flipWorkers.add(std::make_shared<const FlipReference>(finer, kFlipViewing), truth.linear,
                      s.truths[k].flip);
}

// Point i in view v of the still views, against that view's truth; the first view is its first
// use, before any warm-up.
void drawStill(Sweep& s, size_t i, size_t v, Jitter view, const SupersampledTruth& truth,
               const std::shared_ptr<const FlipReference>& flipTruth)
{
    SweepEntry& entry = s.plan[i];
    Gathered& g = s.gathered[i];
    double prepareMs = 0.0;
    if (entry.prepare) {
        prepareMs = timeOnce(entry.prepare);
    }
    if (entry.lead) {
        prepareMs += timeOnce([&] { entry.lead(view); });
    }
    const double drawMs = timeOnce([&] { entry.draw(view); });
    if (v == 0) {
        g.setupMs += prepareMs;
        g.firstFrameMs = drawMs;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Picture picture = readPicture(s.size.width, s.size.height);
    g.errors.push_back(compare(picture, truth.linear));
    g.storedErrors.push_back(compare(picture, truth.stored));
    g.flips.push_back(0.0);
    s.flipWorkers.add(flipTruth, picture, g.flips.back(),
                      v == 0 ? &s.flipMaps[entry.point.name] : nullptr);
    if (v == 0) {
        s.pictures(entry.point.name, picture);
        s.unshifted[entry.point.name] = std::move(picture);
    }
}

// Each view's ground truth, and every still point drawn in it.
void measureViews(Sweep& s)
{
    const JitterPattern views = sweepViews(kSweepViews);
    for (size_t v = 0; v < views.size(); ++v) {
        s.progress("view " + std::to_string(v + 1) + " of " + std::to_string(views.size()) +
                   ", its ground truth and the points");
        const Jitter view = views[v];
        for (size_t k = 0; k < s.scenes.size(); ++k) {
            const SupersampledTruth truth = supersampledBoth(
                s.size.width, s.size.height, kSupersampling, s.tile, s.scene(k, view));
            if (v == 0) {
                s.pictures(s.named("ground-truth", k), truth.linear);
                s.pictures(s.named("ground-truth-stored", k), truth.stored);
                // So that no error is ranked on a difference the truth itself could make.
                truthOwnError(s, k, view, truth);
            }
            const auto flipTruth =
                std::make_shared<const FlipReference>(truth.linear, kFlipViewing);
            for (size_t i = 0; i < s.plan.size(); ++i) {
                if (s.sceneOf[i] == k && drawnInView(s.plan[i].point, v)) {
                    drawStill(s, i, v, view, truth, flipTruth);
                }
            }
        }
    }
    // Each point's errors as soon as they are known, so a run that dies keeps them.
    for (size_t i = 0; i < s.plan.size(); ++i) {
        if (!s.gathered[i].errors.empty()) {
            s.errorsSoFar(i);
        }
    }
}

// Each still point of many views along a slow pan, against the truth's own change from view to
// view.
void measureShimmer(Sweep& s)
{
    const JitterPattern pan = shimmerViews(kShimmerViews);
    for (size_t v = 0; v < pan.size(); ++v) {
        s.progress("pan view " + std::to_string(v + 1) + " of " + std::to_string(pan.size()) +
                   ", for shimmer");
        const Jitter view = pan[v];
        for (size_t k = 0; k < s.scenes.size(); ++k) {
            const Picture truth =
                supersampled(s.size.width, s.size.height, kShimmerSupersampling, s.tile,
                             AveragingSpace::LinearLight, s.scene(k, view));
            for (size_t i = 0; i < s.plan.size(); ++i) {
                const SweepEntry& entry = s.plan[i];
                if (s.sceneOf[i] != k || !entry.point.unavailable.empty() ||
                    !entry.point.manyViews || entry.point.motion != Motion::Still) {
                    continue;
                }
                if (entry.prepare) {
                    entry.prepare();
                }
                if (entry.lead) {
                    entry.lead(view);
                }
                entry.draw(view);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                s.gathered[i].shimmer.add(readPicture(s.size.width, s.size.height), truth);
            }
        }
    }
}

// One frame of point i along a motion, against that frame's own truth; only the last frame's
// FLIP map is kept, as only its picture is.
void seeMotionFrame(Sweep& s, size_t i, const Picture& frame, const MotionFrame& known)
{
    Gathered& g = s.gathered[i];
    const SupersampledTruth& truth = known.truth;
    g.errors.push_back(compare(frame, truth.linear));
    g.storedErrors.push_back(compare(frame, truth.stored));
    g.shimmer.add(frame, truth.linear);
    for (size_t p = 0; p < known.uncovered.size(); ++p) {
        if (!known.uncovered[p]) {
            continue;
        }
        ++g.ghostPixels;
        for (size_t c = 3 * p; c < 3 * p + 3; ++c) {
            const double d = frame.rgb[c] - truth.linear.rgb[c];
            g.ghostSquares += d * d;
        }
    }
    const DeclaredPoint& point = s.plan[i].point;
    g.flips.push_back(0.0);
    const bool lastFrame = static_cast<int>(g.flips.size()) == point.frames - point.reportFrom;
    s.flipWorkers.add(std::make_shared<const FlipReference>(truth.linear, kFlipViewing), frame,
                      g.flips.back(), lastFrame ? &s.flipMaps[point.name] : nullptr);
}

// The points of scene k drawn frame by frame along a motion; the picture kept is each one's
// last frame, of the unmoved view.
void measureMotion(Sweep& s, Motion motion, size_t k)
{
    std::vector<size_t> along;
    std::vector<const SweepEntry*> entries;
    for (size_t i = 0; i < s.plan.size(); ++i) {
        const DeclaredPoint& point = s.plan[i].point;
        if (point.motion == motion && point.unavailable.empty() && s.sceneOf[i] == k) {
            along.push_back(i);
            entries.push_back(&s.plan[i]);
            s.progress(point.name + ": " + std::to_string(point.frames) +
                       (motion == Motion::Pan     ? " frames along the pan"
                        : motion == Motion::Orbit ? " frames of the orbit"
                                                  : " frames of the fast orbit"));
        }
    }
    std::vector<Picture> last(along.size());
    const PassScene& scene = *s.scenes[k];
    const std::vector<MotionFirstUse> firstUse =
        drawAlongMotion(entries, scene, motion, s.size,
                        [&](size_t e, const Picture& frame, const MotionFrame& known) {
                            seeMotionFrame(s, along[e], frame, known);
                            last[e] = frame;
                        });
    for (size_t e = 0; e < along.size(); ++e) {
        const size_t i = along[e];
        s.gathered[i].setupMs += firstUse[e].setupMs;
        s.gathered[i].firstFrameMs = firstUse[e].firstFrameMs;
        s.pictures(s.plan[i].point.name, last[e]);
        s.unshifted[s.plan[i].point.name] = std::move(last[e]);
        s.errorsSoFar(i);
    }
}

// Every measured point once a round, in an order shuffled afresh each round, the same every
// run; a point drawn along a motion is timed on its own frames, each following the last. Sets
// each one's time, and its GPU time where the GL measures it, and each round's load.
void timeRounds(Sweep& s, int rounds, std::vector<PointFigures>& figures,
                std::vector<RoundLoad>& loads)
{
    const Jitter view = sweepViews(kSweepViews)[0];
    std::vector<size_t> measured;
    std::vector<Contender> contenders;
    for (size_t i = 0; i < s.plan.size(); ++i) {
        if (!s.plan[i].point.unavailable.empty()) {
            continue;
        }
        measured.push_back(i);
        const SweepEntry& entry = s.plan[i];
        std::function<void()> prepare = entry.prepare;
        if (entry.lead && entry.point.motion == Motion::Still) {
            prepare = [&entry, view] {
                if (entry.prepare) {
                    entry.prepare();
                }
                entry.lead(view);
            };
        }
        contenders.push_back({prepare, [&entry, view] { entry.draw(view); }});
    }
    std::vector<Timing> gpuTimes;
    const std::vector<Timing> times = timeInterleaved(
        rounds, kWarmUpRounds, contenders,
        [&](int round) {
            s.progress(round < kWarmUpRounds
                           ? "warm-up round " + std::to_string(round + 1)
                           : "round " + std::to_string(round - kWarmUpRounds + 1) + " of " +
                                 std::to_string(rounds));
        },
        &gpuTimes, &loads);
    for (size_t m = 0; m < measured.size(); ++m) {
        figures[measured[m]].time = times[m];
        if (!gpuTimes.empty()) {
            figures[measured[m]].gpuTime = gpuTimes[m];
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A point's figures from what was gathered of it, but its times.
PointFigures figuresOf(const DeclaredPoint& point, const Gathered& g)
{
    PointFigures f;
    f.setupMs = g.setupMs;
    f.firstFrameMs = g.firstFrameMs;
    f.error = spreadOf(g.errors);
    for (const PictureError& e : g.errors) {
        f.rmseViews.push_back(e.rmse);
    }
    f.storedError = spreadOf(g.storedErrors);
    f.flipViews.assign(g.flips.begin(), g.flips.end());
    if (point.manyViews) {
        f.shimmer = g.shimmer.result();
    }
    if (g.ghostPixels > 0) {
        f.ghosting = std::sqrt(g.ghostSquares / (3.0 * g.ghostPixels));
        f.ghostingPixels = g.ghostPixels;
    }
    return f;
}

// The pictures of the unshifted view compared pair by pair, where both were drawn.
std::vector<SweepComparison> comparisonsOf(Sweep& s)
{
    std::vector<SweepComparison> out;
    for (const auto& [a, b] : comparedPictures(s.plan)) {
        if (a != nullptr && b != nullptr && s.unshifted.count(a->name) &&
            s.unshifted.count(b->name)) {
            out.push_back({a->name, b->name, compare(s.unshifted[a->name], s.unshifted[b->name])});
        }
    }
    return out;
}

}  // namespace

SweepResult measureSweep(std::vector<SweepEntry> plan, WindowSize size, int rounds,
                         const SweepProgress& progress, const SweepPictures& pictures)
{
    Sweep s(plan, size, progress, pictures);
    measureViews(s);
    measureShimmer(s);
    for (const Motion motion : {Motion::Pan, Motion::Orbit, Motion::FastOrbit}) {
        for (size_t k = 0; k < s.scenes.size(); ++k) {
            measureMotion(s, motion, k);
        }
    }
    // The FLIP still being worked out, before any timing it would slow.
    progress("the last pictures' FLIP");
    s.flipWorkers.finish();
    for (const auto& [name, map] : s.flipMaps) {
        pictures(name + "-flip", flipPicture(map));
    }
    if (!s.flipMaps.empty()) {
        // The maps' colours from no error to the most, left to right, for their colour scale.
        constexpr int kSteps = 256;
        FlipMap scale{kSteps, 1, {}};
        for (int i = 0; i < kSteps; ++i) {
            scale.error.push_back(static_cast<float>(i) / (kSteps - 1));
        }
        pictures("flip-scale", flipPicture(scale));
    }

    std::vector<PointFigures> found(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].point.unavailable.empty()) {
            found[i] = figuresOf(plan[i].point, s.gathered[i]);
        }
    }
    SweepResult result;
    timeRounds(s, rounds, found, result.roundLoads);

    result.size = size;
    result.truthError = s.truths[0].error;
    result.truthFlip = s.truths[0].flip;
    result.sceneTruths.assign(s.truths.begin() + 1, s.truths.end());
    for (size_t i = 0; i < plan.size(); ++i) {
        const MeasuredPoint point{plan[i].point, found[i]};
        if (point.measured()) {
            char time[64];
            std::snprintf(time, sizeof time, "%.2f (%.2f-%.2f)", point.figures.time.median,
                          point.figures.time.q1, point.figures.time.q3);
            progress(point.declared.name + ": " + time + " ms, error " +
                     figures(point.figures.error));
        }
        result.points.push_back(point);
    }
    result.comparisons = comparisonsOf(s);
    return result;
}
