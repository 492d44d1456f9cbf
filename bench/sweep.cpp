// The sweep's plan, and measuring it: every point's error in every view, then its time in rounds
// that interleave all the points, so a slow moment of the machine falls on none of them alone.
#define GL_GLEXT_PROTOTYPES
#include "bench/sweep.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "antialias/antialias.h"
#include "bench/pattern_search.h"
#include "bench/post_filter.h"
#include "bench/shimmer.h"
#include "bench/supersampling.h"
#include "bench/techniques.h"

namespace {

// An error spread in a few words, for stderr.
std::string figures(const ErrorSpread& e)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f) / %d", e.mean, e.min, e.max, e.worst);
    return text;
}

std::string passesName(int passes)
{
    return std::to_string(passes) + (passes == 1 ? "-pass" : "-passes");
}

SweepPoint describe(const std::string& name, Technique technique, const std::string& space,
                    const char* pattern, int passes, int samples,
                    const std::string& unavailable = "")
{
    SweepPoint point;
    point.name = name;
    point.technique = technique;
    point.space = space;
    point.pattern = pattern;
    point.passes = passes;
    point.samples = samples;
    point.unavailable = unavailable;
    return point;
}

// The part of the supersampled picture that `region` is, with the scene moved by `view` pixels,
// as a jitter of `view` moves it.
Region moved(const Region& region, Jitter view, WindowSize size)
{
    const double dx = view.x / size.width;
    const double dy = view.y / size.height;
    return {region.left - dx, region.right - dx, region.bottom - dy, region.top - dy};
}

// Pairs of points whose pictures of the unshifted view are compared with each other: the same
// passes averaged two ways.
const std::pair<const char*, const char*> kComparisons[] = {
    {"framebuffer-linear-program-8-passes", "accumulation-program-8-passes"},
    {"framebuffer-stored-program-8-passes", "accumulation-program-8-passes"},
    {"program-frame-framebuffer", "program-frame-accumulation"},
};

// A technique's buffers and shaders, or none and why not when the GL refuses them (a shader it
// does not compile, a framebuffer it cannot complete): the point is then listed as unavailable.
template <typename Technique, typename... Arguments>
std::shared_ptr<Technique> madeOrSaidWhy(std::string& why, Arguments... arguments)
{
    try {
        return std::make_shared<Technique>(arguments...);
    } catch (const std::runtime_error& error) {
        why = error.what();
        return nullptr;
    }
}

}  // namespace

const char* techniqueName(Technique technique)
{
    switch (technique) {
        case Technique::Plain:
            return "plain";
        case Technique::ProgramFrame:
            return "program-frame";
        case Technique::Accumulation:
            return "accumulation";
        case Technique::Framebuffer:
            return "framebuffer";
        case Technique::Multisampling:
            return "multisampling";
        case Technique::MultisamplingFramebuffer:
            return "multisampling+framebuffer";
        case Technique::Supersampling:
            return "supersampling";
        case Technique::PostFilter:
            return "post-filter";
        case Technique::MultisamplingPostFilter:
            return "multisampling+post-filter";
    }
    return "";
}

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

JitterPattern shimmerViews(int count)
{
    JitterPattern views;
    for (int i = 0; i < count; ++i) {
        const double t = (i + 0.5) / count - 0.5;
        views.push_back({t, 0.5 * t});
    }
    return views;
}

SweepGl probeSweepGl()
{
    SweepGl gl;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (hasAccumulationBuffer()) {
        gl.accumulationSpace = spaceName(accumulationAveraging());
    } else {
        gl.noAccumulation = "needs glAccum, and this GL's window has no accumulation buffer";
    }
    if (const char* why = srgbWindowUnavailable()) {
        gl.noSrgbWindow = why;
    }
    if (const char* why = useFrameAveraging(FrameAveraging::Framebuffer)) {
        gl.noFramebufferFrame = why;
    }
    // renderFrame stays on the framebuffer path only where there is no other.
    if (gl.noAccumulation.empty()) {
        useFrameAveraging(FrameAveraging::Accumulation);
    }
    return gl;
}

std::vector<SweepEntry> planSweep(const SweepGl& gl, WindowSize size,
                                  const std::vector<int>& passes)
{
    const int width = size.width;
    const int height = size.height;
    const double aspect = static_cast<double>(width) / height;
    std::vector<SweepEntry> plan;

    // No anti-aliasing: one pass sampling each pixel's centre.
    plan.push_back({describe("plain-pass", Technique::Plain, "", "", 1, 1), nullptr,
                    [aspect](Jitter view) { drawJitteredPass(aspect, view.x, view.y); }});

    // The program's own frame on each path it has. Nothing moves renderFrame's scene, so it is
    // drawn in the unshifted view only; its table through the other points has every view.
    SweepPoint frame = describe("program-frame-accumulation", Technique::ProgramFrame,
                                gl.accumulationSpace, "program", 8, 1, gl.noAccumulation);
    frame.manyViews = false;
    // Leaving the framebuffer path releases the framebuffer mean's objects, which the points
    // below share with it: they are made again here, untimed.
    plan.push_back({frame,
                    [] {
                        useFrameAveraging(FrameAveraging::Accumulation);
                        readyFramebufferAverage();
                    },
                    [](Jitter) { renderFrame(); }});
    frame =
        describe("program-frame-framebuffer", Technique::ProgramFrame,
                 spaceName(AveragingSpace::LinearLight), "program", 8, 1, gl.noFramebufferFrame);
    frame.manyViews = false;
    // Choosing the path sizes its buffers afresh at the next frame: one frame, untimed, does it.
    plan.push_back({frame,
                    [] {
                        useFrameAveraging(FrameAveraging::Framebuffer);
                        renderFrame();
                    },
                    [](Jitter) { renderFrame(); }});

    // Jittered passes through the accumulation buffer, and through the renderer's framebuffer
    // mean in linear light (sampling alone, without the accumulation buffer's truncation); the
    // program's table also averaged as stored values, as a naive port would.
    auto jittered = [&](const std::string& pattern, const JitterPattern& offsets) {
        const int n = static_cast<int>(offsets.size());
        const std::string suffix = pattern + "-" + passesName(n);
        plan.push_back({describe("accumulation-" + suffix, Technique::Accumulation,
                                 gl.accumulationSpace, pattern.c_str(), n, 1, gl.noAccumulation),
                        nullptr, [aspect, offsets](Jitter view) {
                            accumulatePasses(aspect, shifted(offsets, view));
                        }});
        plan.push_back({describe("framebuffer-linear-" + suffix, Technique::Framebuffer,
                                 spaceName(AveragingSpace::LinearLight), pattern.c_str(), n, 1),
                        nullptr, [aspect, offsets](Jitter view) {
                            averagePassesInFramebuffer(aspect, shifted(offsets, view),
                                                       AveragingSpace::LinearLight);
                        }});
    };
    for (const int n : passes) {
        jittered("hammersley", hammersleyPattern(n));
    }
    // The searched sets at every count asked for, and at 9 beside 3 x 3 supersampling.
    std::vector<int> searched = passes;
    searched.push_back(9);
    std::sort(searched.begin(), searched.end());
    searched.erase(std::unique(searched.begin(), searched.end()), searched.end());
    for (const int n : searched) {
        jittered("searched", searchedPattern(n));
    }
    jittered("program", programPattern());

    // Ordered-grid supersampling: one pass k times the size each way, box-filtered in linear
    // light, k x k samples a pixel, beside k x k jittered passes.
    for (const int k : {2, 3, 4}) {
        std::string why = supersamplingLimit(width, height, k);
        const auto supersampling =
            why.empty() ? madeOrSaidWhy<OrderedSupersampling>(why, width, height, k) : nullptr;
        SweepPoint point =
            describe("supersampling-" + std::to_string(k) + "x" + std::to_string(k),
                     Technique::Supersampling, spaceName(AveragingSpace::LinearLight),
                     "ordered-grid", 1, k * k, why);
        plan.push_back({point, nullptr, [aspect, supersampling](Jitter view) {
                            supersampling->draw(aspect, view);
                        }});
    }
    plan.push_back({describe("framebuffer-stored-program-8-passes", Technique::Framebuffer,
                             spaceName(AveragingSpace::StoredValues), "program", 8, 1),
                    nullptr, [aspect](Jitter view) {
                        averagePassesInFramebuffer(aspect, shifted(programPattern(), view),
                                                   AveragingSpace::StoredValues);
                    }});

    // Multisampling with each resolve, alone and over jittered passes averaged the same way, up
    // to as many samples a pixel as the most passes. Each sample stands for 1/s of the pixel,
    // so the passes jitter over 1/sqrt(s) of it each way: over the whole pixel, the s samples'
    // spread and the passes' would add up to a filter wider than the pixel.
    const std::vector<int> counts = multisampleCounts();
    if (counts.empty()) {
        plan.push_back({describe("multisampling", Technique::Multisampling, "", "", 1, 1,
                                 "this GL offers no multisampled colour buffer"),
                        nullptr, nullptr});
    }
    const int mostPasses = *std::max_element(passes.begin(), passes.end());
    for (const int samples : counts) {
        for (const AveragingSpace space :
             {AveragingSpace::LinearLight, AveragingSpace::StoredValues}) {
            const auto buffer =
                std::make_shared<MultisampleFramebuffer>(width, height, samples, space);
            const std::string name = "multisampling-" + std::to_string(samples) + "x-" +
                                     (space == AveragingSpace::LinearLight ? "linear" : "stored");
            plan.push_back(
                {describe(name, Technique::Multisampling, spaceName(space), "", 1, samples,
                          space == AveragingSpace::LinearLight ? gl.noSrgbWindow : std::string()),
                 nullptr, [aspect, buffer](Jitter view) { buffer->drawResolved(aspect, view); }});
            for (const int n : passes) {
                if (n < 2 || n * samples > mostPasses) {
                    continue;
                }
                SweepPoint point =
                    describe(name + "-" + passesName(n), Technique::MultisamplingFramebuffer,
                             spaceName(space), "hammersley", n, samples);
                point.jitterScale = 1.0 / std::sqrt(samples);
                const JitterPattern offsets = scaled(hammersleyPattern(n), point.jitterScale);
                // Each pass resolved into the framebuffer the mean binds for it.
                plan.push_back({point, nullptr, [aspect, buffer, space, offsets](Jitter view) {
                                    averageInFramebuffer(shifted(offsets, view), space,
                                                         [&](Jitter jitter) {
                                                             buffer->drawResolved(aspect, jitter);
                                                         });
                                }});
            }
        }
    }

    // The post-process filter on one plain pass, and after 4x multisampling where the GL has
    // it, each in both spaces.
    const bool fourSamples = std::find(counts.begin(), counts.end(), 4) != counts.end();
    for (const int samples : {1, 4}) {
        for (const AveragingSpace space :
             {AveragingSpace::LinearLight, AveragingSpace::StoredValues}) {
            const std::string name = std::string(samples > 1 ? "multisampling-4x-" : "") +
                                     "post-filter-" +
                                     (space == AveragingSpace::LinearLight ? "linear" : "stored");
            std::string why = samples > 1 && !fourSamples
                                  ? "needs 4x multisampling, which this GL does not offer"
                                  : "";
            const auto filter = why.empty()
                                    ? madeOrSaidWhy<PostFilter>(why, width, height, samples, space)
                                    : nullptr;
            plan.push_back(
                {describe(name,
                          samples > 1 ? Technique::MultisamplingPostFilter : Technique::PostFilter,
                          spaceName(space), "", 1, samples, why),
                 nullptr, [aspect, filter](Jitter view) { filter->draw(aspect, view); }});
        }
    }
    return plan;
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
        }
        for (size_t i = 0; i < plan.size(); ++i) {
            const SweepEntry& entry = plan[i];
            if (!entry.point.unavailable.empty() || (v > 0 && !entry.point.manyViews)) {
                continue;
            }
            if (entry.prepare) {
                entry.prepare();
            }
            entry.draw(view);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            Picture picture = readPicture(size.width, size.height);
            errors[i].push_back(compare(picture, truth.linear));
            storedErrors[i].push_back(compare(picture, truth.stored));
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
            size.width, size.height, kSupersampling, tile, AveragingSpace::LinearLight,
            [&](const Region& region) { drawSceneRegion(aspect, moved(region, view, size)); });
        for (size_t i = 0; i < plan.size(); ++i) {
            const SweepEntry& entry = plan[i];
            if (!entry.point.unavailable.empty() || !entry.point.manyViews) {
                continue;
            }
            if (entry.prepare) {
                entry.prepare();
            }
            entry.draw(view);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            shimmer[i].add(readPicture(size.width, size.height), truth);
        }
    }

    // Every point once a round, in an order shuffled afresh each round, the same every run.
    std::vector<size_t> measured;
    std::vector<Contender> contenders;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].point.unavailable.empty()) {
            measured.push_back(i);
            contenders.push_back(
                {plan[i].prepare, [&entry = plan[i], &views] { entry.draw(views[0]); }});
        }
    }
    const std::vector<Timing> times =
        timeInterleaved(rounds, kWarmUpRounds, contenders, [&](int round) {
            progress(round < kWarmUpRounds ? "warm-up round " + std::to_string(round + 1)
                                           : "round " + std::to_string(round - kWarmUpRounds + 1) +
                                                 " of " + std::to_string(rounds));
        });
    std::vector<std::optional<Timing>> timeOf(plan.size());
    for (size_t m = 0; m < measured.size(); ++m) {
        timeOf[measured[m]] = times[m];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    SweepResult result;
    result.size = size;
    for (size_t i = 0; i < plan.size(); ++i) {
        SweepPoint point = plan[i].point;
        if (point.unavailable.empty()) {
            point.time = *timeOf[i];
            point.error = spreadOf(errors[i]);
            point.storedError = spreadOf(storedErrors[i]);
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
    for (const auto& [picture, against] : kComparisons) {
        if (unshifted.count(picture) && unshifted.count(against)) {
            result.comparisons.push_back(
                {picture, against, compare(unshifted[picture], unshifted[against])});
        }
    }
    return result;
}

std::vector<PrecisionResult> measurePrecision(const SweepGl& gl, const std::vector<int>& passes)
{
    // Code k at (k mod 16, k / 16), in grey.
    std::vector<unsigned char> codes(3 * 256);
    for (size_t i = 0; i < codes.size(); ++i) {
        codes[i] = static_cast<unsigned char>(i / 3);
    }
    const auto drawCodes = [&codes](Jitter) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_DEPTH_TEST);
        glWindowPos2i(0, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(16, 16, GL_RGB, GL_UNSIGNED_BYTE, codes.data());
        glPopAttrib();
    };
    const auto shiftOf = [](int n) {
        const Picture seen = readPicture(16, 16);
        CodeShift shift;
        shift.passes = n;
        for (int code = 0; code < 256; ++code) {
            int lowest = code;
            int highest = code;
            for (int c = 0; c < 3; ++c) {
                lowest = std::min<int>(lowest, seen.rgb[3 * code + c]);
                highest = std::max<int>(highest, seen.rgb[3 * code + c]);
            }
            if (lowest < code) {
                ++shift.fell;
                shift.mostFell = std::max(shift.mostFell, code - lowest);
            }
            if (highest > code) {
                ++shift.rose;
                shift.mostRose = std::max(shift.mostRose, highest - code);
            }
        }
        return shift;
    };

    PrecisionResult accumulation{"accumulation", gl.noAccumulation, {}};
    PrecisionResult framebuffer{"framebuffer", "", {}};
    for (const int n : passes) {
        const JitterPattern unmoved(static_cast<size_t>(n));
        if (accumulation.unavailable.empty()) {
            accumulate(unmoved, drawCodes);
            accumulation.shifts.push_back(shiftOf(n));
        }
        averageInFramebuffer(unmoved, AveragingSpace::LinearLight, drawCodes);
        framebuffer.shifts.push_back(shiftOf(n));
    }
    glClear(GL_COLOR_BUFFER_BIT);
    return {accumulation, framebuffer};
}
