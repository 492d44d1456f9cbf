// The sweep's plan: every point it measures at one size, and how each draws a frame of a view.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "antialias/antialias.h"
#include "bench/measure/sweep.h"
#include "bench/measure/timing.h"
#include "bench/patterns/pattern_search.h"
#include "bench/techniques/post_filter.h"
#include "bench/techniques/supersampling.h"
#include "bench/techniques/techniques.h"
#include "bench/techniques/temporal.h"

namespace {

// Temporal anti-aliasing's pan: its frames, and the first whose error and shimmer count, by
// when the history has taken in more than one round of its jitters.
constexpr int kTemporalFrames = 32;
constexpr int kTemporalReportFrom = 16;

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

// A technique's buffers and shaders, or none and why not when the GL refuses them (a shader it
// does not compile, a framebuffer it cannot complete): the point is then listed as unavailable.
// `ms` gets the time it took to make them, for the point's first use.
template <typename Made, typename... Arguments>
std::shared_ptr<Made> madeOrSaidWhy(std::string& why, double& ms, Arguments... arguments)
{
    try {
        std::shared_ptr<Made> made;
        ms = timeOnce([&] { made = std::make_shared<Made>(arguments...); });
        return made;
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
        case Technique::Progressive:
            return "progressive";
        case Technique::Temporal:
            return "temporal";
        case Technique::Floor:
            return "floor";
    }
    return "";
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

    // The floor of the program's frame: its eight passes, each cleared and drawn, not averaged.
    SweepPoint floor = describe("floor", Technique::Floor, "", "program", 8, 1);
    floor.manyViews = false;
    plan.push_back({floor, nullptr, [aspect](Jitter) { drawFloor(aspect); }});

    // The program's own frame on each path it has. Nothing moves renderFrame's scene, so it is
    // drawn in the unshifted view only; its table through the other points has every view.
    SweepPoint frame = describe("program-frame-accumulation", Technique::ProgramFrame,
                                gl.accumulationSpace, "program", 8, 1, gl.noAccumulation);
    frame.manyViews = false;
    plan.push_back({frame, [] { prepareProgramFrame(FrameAveraging::Accumulation); },
                    [](Jitter) { renderFrame(); }});
    frame =
        describe("program-frame-framebuffer", Technique::ProgramFrame,
                 spaceName(AveragingSpace::LinearLight), "program", 8, 1, gl.noFramebufferFrame);
    frame.manyViews = false;
    plan.push_back({frame, [] { prepareProgramFrame(FrameAveraging::Framebuffer); },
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
    // The positions GPUs' multisampling fixes, at the counts asked for: with flat shading and no
    // textures, multisampling at given positions draws what passes at them average to.
    for (const int n : {2, 4, 8, 16}) {
        if (std::find(passes.begin(), passes.end(), n) != passes.end()) {
            jittered("standard", standardPattern(n));
        }
    }

    // Progressive accumulation, the camera still: after 1 and 8 frames of the program's table and
    // 64 of the searched set. Its time is one frame's, the frames before it drawn untimed.
    auto progressive = [&](const char* pattern, const JitterPattern& offsets, int frames) {
        SweepPoint point = describe(
            std::string("progressive-") + pattern + "-" + std::to_string(frames) +
                (frames == 1 ? "-frame" : "-frames"),
            Technique::Progressive, spaceName(AveragingSpace::LinearLight), pattern, frames, 1);
        point.frames = frames;
        auto frame = [aspect, offsets](Jitter view, int f) {
            drawProgressiveFrame(aspect, shifted(offsets, view), f, AveragingSpace::LinearLight);
        };
        // Its objects made untimed, should renderFrame's accumulation path have released them.
        plan.push_back({point, [] { prepareFramebufferAverage(); },
                        [frame, frames](Jitter view) { frame(view, frames - 1); },
                        [frame, frames](Jitter view) {
                            for (int f = 0; f < frames - 1; ++f) {
                                frame(view, f);
                            }
                        }});
    };
    progressive("program", programPattern(), 1);
    progressive("program", programPattern(), 8);
    progressive("searched", searchedPattern(64), 64);

    // Temporal anti-aliasing along the long pan, the searched set of 16 cycling as its jitters.
    {
        std::string why;
        double setupMs = 0.0;
        const auto temporal =
            madeOrSaidWhy<TemporalAntialiasing>(why, setupMs, width, height, searchedPattern(16));
        SweepPoint point = describe("temporal-searched-16", Technique::Temporal,
                                    spaceName(AveragingSpace::LinearLight), "searched", 1, 1, why);
        point.setupMs = setupMs;
        point.frames = kTemporalFrames;
        point.reportFrom = kTemporalReportFrom;
        point.blendWeight = kTemporalWeight;
        SweepEntry entry{point, nullptr,
                         [aspect, temporal](Jitter view) { temporal->drawFrame(aspect, view); },
                         [temporal](Jitter) { temporal->restart(); }};
        entry.alongPan = true;
        plan.push_back(entry);
    }

    // Ordered-grid supersampling: one pass k times the size each way, box-filtered in linear
    // light, k x k samples a pixel, beside k x k jittered passes.
    for (const int k : {2, 3, 4}) {
        std::string why = supersamplingLimit(width, height, k);
        double setupMs = 0.0;
        const auto supersampling =
            why.empty() ? madeOrSaidWhy<OrderedSupersampling>(why, setupMs, width, height, k)
                        : nullptr;
        SweepPoint point =
            describe("supersampling-" + std::to_string(k) + "x" + std::to_string(k),
                     Technique::Supersampling, spaceName(AveragingSpace::LinearLight),
                     "ordered-grid", 1, k * k, why);
        point.setupMs = setupMs;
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
            std::shared_ptr<MultisampleFramebuffer> buffer;
            const double setupMs = timeOnce([&] {
                buffer = std::make_shared<MultisampleFramebuffer>(width, height, samples, space);
            });
            const std::string name = "multisampling-" + std::to_string(samples) + "x-" +
                                     (space == AveragingSpace::LinearLight ? "linear" : "stored");
            SweepPoint resolved =
                describe(name, Technique::Multisampling, spaceName(space), "", 1, samples,
                         space == AveragingSpace::LinearLight ? gl.noSrgbWindow : std::string());
            resolved.setupMs = setupMs;
            plan.push_back({resolved, nullptr,
                            [aspect, buffer](Jitter view) { buffer->drawResolved(aspect, view); }});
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
            double setupMs = 0.0;
            const auto filter =
                why.empty() ? madeOrSaidWhy<PostFilter>(why, setupMs, width, height, samples, space)
                            : nullptr;
            SweepPoint point = describe(
                name, samples > 1 ? Technique::MultisamplingPostFilter : Technique::PostFilter,
                spaceName(space), "", 1, samples, why);
            point.setupMs = setupMs;
            plan.push_back(
                {point, nullptr, [aspect, filter](Jitter view) { filter->draw(aspect, view); }});
        }
    }
    return plan;
}
