// The sweep's results as every reader takes them: a point as its technique declares it, the
// figures measured of it, and each one's JSON, so the report, the rankings and the scripts all
// select points by the same fields.
#ifndef JITTERSCENE_BENCH_RESULTS_H
#define JITTERSCENE_BENCH_RESULTS_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/metrics/pressure.h"
#include "bench/metrics/quality.h"
#include "bench/metrics/timing.h"

// The number of the results' format, their first key. Readers upgrade an older one to it.
inline constexpr int kResultsFormat = 3;

// What the sweep's own comparisons take a point for: the program's frame on each path and its
// floor, and jittered passes by each averaging, which every other point is set beside. Most
// points are none of these.
enum class Role {
    None,
    PlainPass,          // one pass at each pixel's centre, still or along a motion
    Floor,              // the program's eight passes drawn into the window, not averaged
    AccumulationFrame,  // renderFrame through the accumulation buffer
    FramebufferFrame,   // renderFrame through the framebuffer mean
    AccumulatedPasses,  // jittered passes in the accumulation buffer
    FramebufferPasses,  // jittered passes through the framebuffer mean in linear light
    StoredPasses,       // jittered passes through the framebuffer mean as stored values
};

// Whether a point draws each view afresh, or frame by frame along a motion of the camera, each
// frame following the last: the long pan, or the orbit around the scene, slow or fast.
enum class Motion { Still, Pan, Orbit, FastOrbit };

// What a point needs of the GL beyond a window and its passes; without it, it is not measured.
enum class GlNeed {
    AccumulationBuffer,  // glAccum in the window
    FramebufferFrame,    // renderFrame averaging in a framebuffer object
    SrgbWindow,          // a linear-light resolve straight into the window
    Multisampling,       // a multisampled colour buffer of the point's samples
};

// The scene every point draws: the program's own.
inline constexpr const char* kProgramScene = "program";

// One point of the sweep as its technique declares it: what it draws, how it averages, at how
// many samples a pixel, and what it is measured against.
struct DeclaredPoint {
    std::string name;       // unique at its size, and its picture's file name
    std::string technique;  // its technique's name in the JSON
    std::string summary;    // what it is in a few words, for the table
    std::string label;      // what prose calls it, plain text
    std::string series;     // the plot line it belongs to (an id of plotSeries()); empty: none
    std::string scene = kProgramScene;
    bool alternative = false;  // a technique a user would pick instead of the program's frame
    Role role = Role::None;
    Motion motion = Motion::Still;
    std::optional<AveragingSpace> space;  // how it averages; none for one plain pass
    // Its jitters: "program", "hammersley", "searched", "standard", "halton", "ordered-grid";
    // empty for none.
    std::string pattern;
    int passes = 1;
    int samples = 1;           // multisamples in each pass
    double jitterScale = 1.0;  // the pattern's jitters times this (less than 1 over multisampling)
    bool manyViews = true;     // false: drawn in the unshifted view only (the program's own frame)
    int frames = 0;            // progressive: frames averaged; along a motion: the motion's frames
    int reportFrom = 0;  // along a motion: the first frame (from 0) its error and shimmer count
    double blendWeight = 0.0;     // temporal: the current pass's share once the history settles
    std::string variantOf;        // the point it is measured against, on the same frames, where it
                                  // differs from it in one choice; empty for most points
    bool resetUncovered = false;  // temporal: its history dropped where uncovered, as perfect
                                  // rejection would, the baseline its ghosting is set against
    std::vector<GlNeed> needs;
    // Whether its first use makes objects of its own (buffers, shaders) or prepares a frame
    // untimed, rather than drawing into what the window and the first frame already have.
    bool makesObjects = false;
    std::string unavailable;  // why this GL cannot draw it; empty when it can
};

// One error figure over the views a point was drawn in: its RMSE's mean, standard deviation and
// range, and the worst channel of any pixel in any of them. 0-255 per channel.
struct ErrorSpread {
    double mean = 0.0;
    double sd = 0.0;
    double min = 0.0;
    double max = 0.0;
    int worst = 0;
    int views = 0;
};

// What was measured of a point.
struct PointFigures {
    Timing time;
    std::optional<Timing> gpuTime;  // by GL_TIME_ELAPSED queries around the same frames
    // First use, before any warm-up: ms to make what the point needs (its buffers and shaders,
    // and the untimed work before its first frame), and ms of that first frame.
    double setupMs = 0.0;
    double firstFrameMs = 0.0;
    ErrorSpread error;              // against the ground truth, in linear light
    std::vector<double> rmseViews;  // the error in each view, in view order
    // The mean FLIP against the ground truth in each of the same views (or frames along a
    // motion) as rmseViews, in [0, 1].
    std::vector<double> flipViews;
    ErrorSpread storedError;  // against the same samples averaged as stored values
    // Over the slow pan, against the truth's own change; none for a point of one view.
    std::optional<PictureError> shimmer;
    // Along a motion, the error over the pixels just uncovered in its measured frames, and how
    // many there were; none where no pixel was.
    std::optional<double> ghosting;
    long ghostingPixels = 0;
};

// A point of the results: as declared, and its figures where it was measured.
struct MeasuredPoint {
    DeclaredPoint declared;
    PointFigures figures;  // all zero where declared.unavailable says why it was not measured
    bool measured() const { return declared.unavailable.empty(); }
};

// The mean FLIP of each view, gathered: mean, sample standard deviation and range.
struct FlipSpread {
    double mean = 0.0, sd = 0.0, min = 0.0, max = 0.0;
};
FlipSpread flipSpread(const std::vector<double>& views);

// How the JSON names each choice.
const char* roleName(Role role);
const char* glNeedName(GlNeed need);

// Every declared field, each always present (null where the point has none).
nlohmann::json declaredJson(const DeclaredPoint& point);
nlohmann::json figuresJson(const PointFigures& figures);
// A point of the results' "points": its declared fields, whether it was measured, and its
// figures or why not.
nlohmann::json pointJson(const MeasuredPoint& point);

nlohmann::json timingJson(const Timing& t);
nlohmann::json timingJson(const std::optional<Timing>& t);

// Each timed round's wall and CPU ms and its CPU pressure (null where the kernel has none), and
// whether it was contended, in round order; and what they say of the run, with the thresholds.
nlohmann::json roundLoadsJson(const std::vector<RoundLoad>& rounds);
nlohmann::json quietnessJson(const Quietness& q);
// The rounds as roundLoadsJson wrote them.
std::vector<RoundLoad> roundLoadsOf(const nlohmann::json& json);

#endif
