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
const SweepPoint* pointOf(const std::vector<SweepEntry>& plan, Role role,
                          const std::string& pattern = "", int passes = 0)
{
    for (const SweepEntry& entry : plan) {
        const SweepPoint& p = entry.point;
        if (p.role == role && (pattern.empty() || (p.pattern == pattern && p.passes == passes))) {
            return &p;
        }
    }
    return nullptr;
}

// Pairs of points whose pictures of the unshifted view are compared with each other: the same
// passes averaged two ways.
std::vector<std::pair<const SweepPoint*, const SweepPoint*>> comparedPictures(
    const std::vector<SweepEntry>& plan)
{
    const int program = static_cast<int>(programPattern().size());
    const SweepPoint* accumulated = pointOf(plan, Role::AccumulatedPasses, "program", program);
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

SweepResult measureSweep(std::vector<SweepEntry> plan, WindowSize size, int rounds,
                         const SweepProgress& progress, const SweepPictures& pictures)
{
    const double aspect = static_cast<double>(size.width) / size.height;
    const JitterPattern views = sweepViews(kSweepViews);
    const int tile = truthTileSize();

    // Each view's ground truth, and every point drawn in it.
    std::vector<std::vector<PictureError>> errors(plan.size()), storedErrors(plan.size());
    std::map<std::string, Picture> unshifted;
    double truthError = 0.0;
    // Each point's FLIP in each view, filled in by the workers: a deque, so that adding a view
    // moves none that a worker is filling.
    std::vector<std::deque<double>> flips(plan.size());
    std::map<std::string, FlipMap> flipMaps;
    double truthFlip = 0.0;
    FlipWorkers flipWorkers;
    for (size_t v = 0; v < views.size(); ++v) {
        progress("view " + std::to_string(v + 1) + " of " + std::to_string(views.size()) +
                 ", its ground truth and the points");
        const Jitter view = views[v];
        const SupersampledTruth truth = supersampledBoth(
            size.width, size.height, kSupersampling, tile,
            [&](const Region& region) { drawSceneRegion(aspect, moved(region, view, size)); });
        if (v == 0) {
            pictures("ground-truth", truth.linear);
            pictures("ground-truth-stored", truth.stored);
            // The truth's own error, so no error is ranked on a difference the truth could make.
            progress("the ground truth's own error, against " +
                     std::to_string(kFinerSupersampling) + "x" +
                     std::to_string(kFinerSupersampling) + " samples a pixel");
            Picture finer = supersampled(
                size.width, size.height, kFinerSupersampling, tile, AveragingSpace::LinearLight,
                [&](const Region& region) { drawSceneRegion(aspect, moved(region, view, size)); });
            truthError = compare(truth.linear, finer).rmse;
            flipWorkers.add(std::make_shared<const FlipReference>(finer, kFlipViewing),
                            truth.linear, truthFlip);
        }
        const auto flipTruth = std::make_shared<const FlipReference>(truth.linear, kFlipViewing);
        for (size_t i = 0; i < plan.size(); ++i) {
            SweepEntry& entry = plan[i];
            if (!entry.point.unavailable.empty() || (v > 0 && !entry.point.manyViews) ||
                (entry.point.motion != Motion::Still)) {
                continue;
            }
            // The first view is each point's first use, before any warm-up.
            double prepareMs = 0.0;
            if (entry.prepare) {
                prepareMs = timeOnce(entry.prepare);
            }
            if (entry.lead) {
                prepareMs += timeOnce([&] { entry.lead(view); });
            }
            const double drawMs = timeOnce([&] { entry.draw(view); });
            if (v == 0) {
                plan[i].point.setupMs += prepareMs;
                plan[i].point.firstFrameMs = drawMs;
            }
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            Picture picture = readPicture(size.width, size.height);
            errors[i].push_back(compare(picture, truth.linear));
            storedErrors[i].push_back(compare(picture, truth.stored));
            flips[i].push_back(0.0);
            flipWorkers.add(flipTruth, picture, flips[i].back(),
                            v == 0 ? &flipMaps[entry.point.name] : nullptr);
            if (v == 0) {
                pictures(entry.point.name, picture);
                unshifted[entry.point.name] = std::move(picture);
            }
        }
    }

    // Each point's errors as soon as they are known, so a run that dies keeps them.
    for (size_t i = 0; i < plan.size(); ++i) {
        if (!errors[i].empty()) {
            progress(plan[i].point.name + ": error " + figures(spreadOf(errors[i])) + ", stored " +
                     figures(spreadOf(storedErrors[i])));
        }
    }

    // Each point along a slow pan, against the truth's own change from view to view.
    std::vector<ShimmerMeter> shimmer(plan.size());
    const JitterPattern pan = shimmerViews(kShimmerViews);
    for (size_t v = 0; v < pan.size(); ++v) {
        progress("pan view " + std::to_string(v + 1) + " of " + std::to_string(pan.size()) +
                 ", for shimmer");
        const Jitter view = pan[v];
        const Picture truth = supersampled(
            size.width, size.height, kShimmerSupersampling, tile, AveragingSpace::LinearLight,
            [&](const Region& region) { drawSceneRegion(aspect, moved(region, view, size)); });
        for (size_t i = 0; i < plan.size(); ++i) {
            const SweepEntry& entry = plan[i];
            if (!entry.point.unavailable.empty() || !entry.point.manyViews ||
                entry.point.motion != Motion::Still) {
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
            shimmer[i].add(readPicture(size.width, size.height), truth);
        }
    }

    // The points drawn frame by frame along each motion, against each frame's own truth; the
    // picture kept is each one's last frame, of the unmoved view.
    for (const Motion motion : {Motion::Pan, Motion::Orbit, Motion::FastOrbit}) {
        std::vector<size_t> along;
        std::vector<const SweepEntry*> entries;
        for (size_t i = 0; i < plan.size(); ++i) {
            if (plan[i].point.motion == motion && plan[i].point.unavailable.empty()) {
                along.push_back(i);
                entries.push_back(&plan[i]);
                progress(plan[i].point.name + ": " + std::to_string(plan[i].point.frames) +
                         (motion == Motion::Pan     ? " frames along the pan"
                          : motion == Motion::Orbit ? " frames of the orbit"
                                                    : " frames of the fast orbit"));
            }
        }
        std::vector<Picture> last(along.size());
        // Each one's squared error summed over the pixels just uncovered, and their count.
        std::vector<double> ghostSquares(along.size(), 0.0);
        std::vector<long> ghostPixels(along.size(), 0);
        const std::vector<MotionFirstUse> firstUse = drawAlongMotion(
            entries, motion, size, [&](size_t e, const Picture& frame, const MotionFrame& known) {
                const size_t i = along[e];
                const SupersampledTruth& truth = known.truth;
                errors[i].push_back(compare(frame, truth.linear));
                storedErrors[i].push_back(compare(frame, truth.stored));
                shimmer[i].add(frame, truth.linear);
                for (size_t p = 0; p < known.uncovered.size(); ++p) {
                    if (!known.uncovered[p]) {
                        continue;
                    }
                    ++ghostPixels[e];
                    for (size_t c = 3 * p; c < 3 * p + 3; ++c) {
                        const double d = frame.rgb[c] - truth.linear.rgb[c];
                        ghostSquares[e] += d * d;
                    }
                }
                // Only the last frame's map is kept, as only its picture is.
                flips[i].push_back(0.0);
                const bool lastFrame = static_cast<int>(flips[i].size()) ==
                                       plan[i].point.frames - plan[i].point.reportFrom;
                flipWorkers.add(std::make_shared<const FlipReference>(truth.linear, kFlipViewing),
                                frame, flips[i].back(),
                                lastFrame ? &flipMaps[plan[i].point.name] : nullptr);
                last[e] = frame;
            });
        for (size_t e = 0; e < along.size(); ++e) {
            const size_t i = along[e];
            plan[i].point.setupMs += firstUse[e].setupMs;
            plan[i].point.firstFrameMs = firstUse[e].firstFrameMs;
            if (ghostPixels[e] > 0) {
                plan[i].point.ghosting = std::sqrt(ghostSquares[e] / (3.0 * ghostPixels[e]));
                plan[i].point.ghostingPixels = ghostPixels[e];
            }
            pictures(plan[i].point.name, last[e]);
            unshifted[plan[i].point.name] = std::move(last[e]);
            progress(plan[i].point.name + ": error " + figures(spreadOf(errors[i])) + ", stored " +
                     figures(spreadOf(storedErrors[i])));
        }
    }

    // The FLIP still being worked out, before any timing it would slow.
    progress("the last pictures' FLIP");
    flipWorkers.finish();
    for (const auto& [name, map] : flipMaps) {
        pictures(name + "-flip", flipPicture(map));
    }

    // Every point once a round, in an order shuffled afresh each round, the same every run.
    std::vector<size_t> measured;
    std::vector<Contender> contenders;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].point.unavailable.empty()) {
            measured.push_back(i);
            // A point drawn along a motion is timed on its own frames, each following the last.
            const SweepEntry& entry = plan[i];
            std::function<void()> prepare = entry.prepare;
            if (entry.lead && entry.point.motion == Motion::Still) {
                prepare = [&entry, &views] {
                    if (entry.prepare) {
                        entry.prepare();
                    }
                    entry.lead(views[0]);
                };
            }
            contenders.push_back({prepare, [&entry, &views] { entry.draw(views[0]); }});
        }
    }
    std::vector<Timing> gpuTimes;
    const std::vector<Timing> times = timeInterleaved(
        rounds, kWarmUpRounds, contenders,
        [&](int round) {
            progress(round < kWarmUpRounds ? "warm-up round " + std::to_string(round + 1)
                                           : "round " + std::to_string(round - kWarmUpRounds + 1) +
                                                 " of " + std::to_string(rounds));
        },
        &gpuTimes);
    std::vector<std::optional<Timing>> timeOf(plan.size()), gpuTimeOf(plan.size());
    for (size_t m = 0; m < measured.size(); ++m) {
        timeOf[measured[m]] = times[m];
        if (!gpuTimes.empty()) {
            gpuTimeOf[measured[m]] = gpuTimes[m];
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    SweepResult result;
    result.size = size;
    result.truthError = truthError;
    result.truthFlip = truthFlip;
    for (size_t i = 0; i < plan.size(); ++i) {
        SweepPoint point = plan[i].point;
        if (point.unavailable.empty()) {
            point.time = *timeOf[i];
            point.gpuTime = gpuTimeOf[i];
            point.error = spreadOf(errors[i]);
            for (const PictureError& e : errors[i]) {
                point.rmseViews.push_back(e.rmse);
            }
            point.storedError = spreadOf(storedErrors[i]);
            point.flipViews.assign(flips[i].begin(), flips[i].end());
            char time[64];
            std::snprintf(time, sizeof time, "%.2f (%.2f-%.2f)", point.time.median, point.time.q1,
                          point.time.q3);
            progress(point.name + ": " + time + " ms, error " + figures(point.error));
            if (point.manyViews) {
                point.shimmer = shimmer[i].result();
            }
        }
        result.points.push_back(point);
    }
    for (const auto& [a, b] : comparedPictures(plan)) {
        if (a == nullptr || b == nullptr) {
            continue;
        }
        const std::string& picture = a->name;
        const std::string& against = b->name;
        if (unshifted.count(picture) && unshifted.count(against)) {
            result.comparisons.push_back(
                {picture, against, compare(unshifted[picture], unshifted[against])});
        }
    }
    return result;
}
