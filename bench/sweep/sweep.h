// The sweep: every technique at every count of passes, each timed as a whole frame in rounds
// interleaved with all the others, and its error taken against one fixed ground truth over many
// views of the scene.
#ifndef JITTERSCENE_BENCH_SWEEP_H
#define JITTERSCENE_BENCH_SWEEP_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/metrics/flip.h"
#include "bench/metrics/quality.h"
#include "bench/metrics/timing.h"
#include "bench/options.h"
#include "bench/patterns/patterns.h"
#include "bench/results/results.h"
#include "bench/sweep/camera.h"

// The ground truth: this many samples a pixel each way, box-filtered over the pixel and averaged
// in linear light. Every error is taken against it; each point's "stored" error is against the
// same samples averaged as stored values.
inline constexpr int kSupersampling = 32;
// The truth the shimmer's pan is set against: only its change from view to view is used,
// which ranks nothing, so it keeps the coarser grid and the sweep its time.
inline constexpr int kShimmerSupersampling = 16;
// The finer truth the ground truth's own error is taken against, each way.
inline constexpr int kFinerSupersampling = 48;
// An error is ranked only where the truth has at least this many times the point's samples a
// pixel; a point with more is shown and not ranked.
inline constexpr int kTruthSamplesPerJudged = 16;

// Where the viewer of every FLIP figure sits: FLIP's own default.
inline constexpr FlipViewing kFlipViewing{};

// Views of the scene each error is averaged over (sweepViews).
inline constexpr int kSweepViews = 16;
// Views of the slow pan each point's shimmer is measured over (shimmerViews).
inline constexpr int kShimmerViews = 8;
// Untimed rounds before the timed ones.
inline constexpr int kWarmUpRounds = 2;

// The spread of a point's errors over the views it was drawn in.
ErrorSpread spreadOf(const std::vector<PictureError>& errors);

// Each motion's frames, and the first (from 0) whose error and shimmer count: by then a
// history has taken in more than one round of 16 jitters, and come to its steady state.
inline constexpr int kPanFrames = 32;
inline constexpr int kPanReportFrom = 16;
inline constexpr int kOrbitFrames = 40;
inline constexpr int kOrbitReportFrom = 24;
// The orbit's turn each frame: a whole turn in 12 s at 60 frames a second, as a viewer turns
// a model to look at it. Near the window's edges the solids cross 0.7 pixels a frame at
// 250 x 250 and 2.8 at 1000 x 1000.
inline constexpr double kOrbitDegreesPerFrame = 0.5;
// The fast orbit's: a viewer turning the model briskly, a whole turn in 3 s, so that the solids
// uncover one another by several pixels a frame.
inline constexpr double kFastOrbitDegreesPerFrame = 2.0;
// The slow orbit is drawn at sizes up to this many pixels. At 1000 x 1000 its frames' ground
// truths took as long as the still views' (three minutes on a busy machine), a fifth of the
// default sweep, for a motion whose faults 250 x 250 shows as well; the fast orbit, which
// uncovers most, is drawn at every size.
inline constexpr long kOrbitLargestPixels = 500L * 500;
inline bool drawsTheOrbit(WindowSize size)
{
    return static_cast<long>(size.width) * size.height <= kOrbitLargestPixels;
}
// Each motion's turn a frame, and whether it is drawn at `size`.
double orbitDegreesPerFrame(Motion motion);
bool drawsMotion(Motion motion, WindowSize size);

// A motion as a point drawn along it is named and described: the suffix of its name, its words
// in prose, its frames and the first of them reported.
struct MotionDrawn {
    Motion motion;
    const char* suffix;
    const char* words;
    int frames;
    int reportFrom;
};
inline constexpr MotionDrawn kMotionsDrawn[] = {
    {Motion::Pan, "pan", "pan", kPanFrames, kPanReportFrom},
    {Motion::Orbit, "orbit", "orbit", kOrbitFrames, kOrbitReportFrom},
    {Motion::FastOrbit, "fast-orbit", "fast orbit", kOrbitFrames, kOrbitReportFrom},
};

// A point as planned: what it is, and how it draws a frame of a view into the window.
struct SweepEntry {
    DeclaredPoint point;
    std::function<void()> prepare;          // before each frame, untimed; may be empty
    std::function<void(Jitter view)> draw;  // the view moves every pass of the frame
    // Untimed, before each frame drawn, given its view: the frames that lead up to it
    // (progressive accumulation's earlier ones). A point of Motion::Pan is drawn frame by frame
    // along the long pan (drawAlongPan), its error and shimmer taken there, and its lead runs
    // only once before the pan's first frame, to forget what the frames before it left. May be
    // empty.
    std::function<void(Jitter view)> lead = nullptr;
    // Along a motion, a frame from the pose it is given; where empty, `draw` with the pose's
    // shift (which a pan's pose is).
    std::function<void(const CameraPose& pose)> drawPosed = nullptr;
    // ms the plan took to make its buffers and shaders, counted in its first use.
    double madeMs = 0.0;
    // Along a motion, untimed before each frame: the pixels (in a picture's order) that frame
    // uncovers since the last one. May be empty.
    std::function<void(const std::vector<bool>& uncovered)> beforeFrame = nullptr;
    // The scene its truth is drawn from, point.scene's; empty for the program's.
    std::shared_ptr<const PassScene> truthScene = nullptr;
};

// Two points' pictures of the unshifted view, against each other.
struct SweepComparison {
    std::string picture, against;
    PictureError error;
};

// A cost ranking: `cheaper` / `dearer` as the Hodges–Lehmann estimate of their within-round
// ratio, its interval at `level` (the level Holm held the pair to), which lies below 1, and the
// Holm-adjusted p of Wilcoxon's signed-rank test on the ratios' logarithms.
struct CostRanking {
    std::string cheaper, dearer;
    double ratio = 1.0, ciLow = 1.0, ciHigh = 1.0;
    double p = 1.0, level = 0.0;
};

// An error ranking: the mean over views of better - worse (below 0), the Hodges–Lehmann
// estimate of the per-view difference and its interval at `level`, which lies below 0, and the
// Holm-adjusted p of Wilcoxon's signed-rank test on the views' differences.
struct ErrorRanking {
    std::string better, worse;
    double difference = 0.0, p = 1.0;
    double shift = 0.0, ciLow = 0.0, ciHigh = 0.0, level = 0.0;
};

using PointPair = std::pair<std::string, std::string>;

// The least difference a ranking claims: a cost at least this share dearer, an error at least
// this share higher and by more than the truth's own error, over the whole of its interval at
// the level Holm held it to. Two points are alike only where the equivalence test puts their
// difference within this share (of the dearer cost or of the higher error); other pairs are not
// separated.
inline constexpr double kLeastCostDifference = 0.02;
inline constexpr double kLeastErrorDifference = 0.01;

// A motion's frames follow one another, so neighbours' errors move together: their differences
// are averaged over blocks of this many consecutive frames, and the tests run over the blocks.
inline constexpr int kMotionBlockFrames = 4;

// What the tests say of one point against another on one measure, from the first's side.
enum class Verdict { Better, Worse, Alike, NotSeparated };
const char* verdictName(Verdict verdict);

// One measure of an alternative against the program's frame: both figures (median ms, or mean
// error over the views), the Hodges–Lehmann estimate (of the cost ratio point / frame, or of
// the error difference point - frame) and its interval at `confidence`, the Holm-adjusted p of
// the difference test and of the equivalence test, and the verdict.
struct FrameJudgement {
    double pointFigure = 0.0, frameFigure = 0.0;
    double estimate = 0.0, ciLow = 0.0, ciHigh = 0.0, confidence = 0.0;
    double p = 1.0, equivalenceP = 1.0;
    Verdict verdict = Verdict::NotSeparated;
};

// An alternative against the program's frame, on each measure the families compare them on.
struct FrameComparison {
    std::string point;
    std::optional<FrameJudgement> cost, rmse, flip;
};

// A scene's ground truth's own RMSE and mean FLIP, as SweepResult's truthError and truthFlip.
struct SceneTruth {
    std::string scene;
    double error = 0.0, flip = 0.0;
};

struct SweepResult {
    WindowSize size;
    std::vector<MeasuredPoint> points;
    std::vector<SweepComparison> comparisons;
    // The comparisons the report makes, each kind Holm-corrected as one family over every
    // size, and those of them the rounds (or the views) support.
    std::vector<PointPair> costComparisons, errorComparisons;
    std::vector<CostRanking> rankings;
    std::vector<ErrorRanking> errorRankings;
    // Pairs the equivalence test puts within the least difference: each ranking's figures, its
    // interval at 1 - 2 level and the Holm-adjusted p of the equivalence test.
    std::vector<CostRanking> alikeCosts;
    std::vector<ErrorRanking> alikeErrors;
    // The same comparisons and tests on the mean FLIP of each view, one family over every size.
    std::vector<ErrorRanking> flipRankings, alikeFlips;
    // The ground truth's own error: its RMSE against a truth of kFinerSupersampling samples
    // each way, in the unshifted view.
    double truthError = 0.0;
    // Its mean FLIP against the same finer truth.
    double truthFlip = 0.0;
    // The same for each scene beside the program's, in the order of their points.
    std::vector<SceneTruth> sceneTruths;
    // The program's frame (the accumulation path's where it was measured), the point whose
    // views stand for its errors (the frame draws the unshifted view alone: the same jitters,
    // averaged the same way, in every view), and each alternative against it.
    std::string frame, frameErrorsOf;
    std::vector<FrameComparison> againstFrame;
    // Each program frame's within-round ratio to the floor; none where the path cannot run.
    std::optional<Timing> accumulationOverFloor, framebufferOverFloor;
    // Each timed round's wall and CPU time and CPU pressure, in round order.
    std::vector<RoundLoad> roundLoads;
};

// The comparisons of each size's measured points, one family of costs and one of errors over
// every size, and the rankings they support.
void rankSweeps(std::vector<SweepResult>& sizes);

// What the GL offers the sweep, found once its window is open.
struct SweepGl {
    std::string noAccumulation;  // why there is no accumulation buffer; empty when there is one
    std::optional<AveragingSpace> accumulationSpace;  // how the accumulation buffer averages
    std::string noSrgbWindow;        // why a linear-light resolve cannot go straight to the window
    std::string noFramebufferFrame;  // why renderFrame cannot average in a framebuffer object
};

SweepGl probeSweepGl();

// `count` views of a slow pan across one pixel, in order: the scene moving 1/count of a pixel
// each way a step, right and up at 2:1 so that rows and columns of edges both move.
JitterPattern shimmerViews(int count);

// The long pan a point drawn along the pan moves over: `frames` views a step of shimmerViews'
// apart (1/kShimmerViews of a pixel right, half that up), the last one unshifted.
JitterPattern longPan(int frames);

// The camera in each of `frames` frames of `motion` (not Still), the last one the unmoved view.
std::vector<CameraPose> motionPoses(Motion motion, int frames);

// Frames back a pixel counts as just uncovered: what it shows now was hidden or out of the
// window in one of them.
inline constexpr int kUncoveredFrames = 4;

// What one unjittered frame showed: its camera, and each pixel's depth and solid (its diffuse
// material, packed; the background's is the clear colour's), in a picture's order.
struct SeenFrame {
    Matrix viewProjection;
    std::vector<float> depth;
    std::vector<unsigned> solid;
};

// Draws frames to see what each pixel shows, by a program that writes each solid's material.
// Needs GLSL 1.30; throws a BenchError naming what the GL refuses.
class SurfaceReader {
  public:
    SurfaceReader();
    ~SurfaceReader();
    SurfaceReader(const SurfaceReader&) = delete;
    SurfaceReader& operator=(const SurfaceReader&) = delete;

    // `draw` into the window of `size`, cleared first; it loads its matrices and leaves them
    // loaded, GL_MODELVIEW current.
    SeenFrame read(WindowSize size, const std::function<void()>& draw) const;

  private:
    unsigned vertexShader_ = 0, fragmentShader_ = 0, program_ = 0;
};

// The pixels of `now` uncovered since any of `before`: those whose surface no texel of their
// bilinear footprint there (found through both cameras) showed, as the same solid at the same
// depth, give or take its slope, or as the background; but not a sliver thinner than a pixel,
// which can fall between one frame's texels while all they showed is still beside it. A solid
// coming in at the window's edge is uncovered; the background, the same from everywhere, not.
std::vector<bool> uncoveredPixels(const SeenFrame& now, const std::vector<const SeenFrame*>& before,
                                  WindowSize size);

// One frame along a motion as the sweep judges it: its ground truth both ways, and which
// pixels (in a picture's order) were uncovered in the last kUncoveredFrames frames.
struct MotionFrame {
    SupersampledTruth truth;
    std::vector<bool> uncovered;
};

// Draws `entries`, all of `motion` on `scene` with the same frames and reportFrom, along it from a
// fresh start, frame by frame in turn, and hands each one's frames from reportFrom on, with what is
// known of that frame (made once for all of them), to `seen` with the entry's index. Returns
// each one's first use: the ms of its `prepare` before its first frame (each frame's is run
// untimed), and of that first frame.
struct MotionFirstUse {
    double setupMs = 0.0;
    double firstFrameMs = 0.0;
};
std::vector<MotionFirstUse> drawAlongMotion(
    const std::vector<const SweepEntry*>& entries, const PassScene& scene, Motion motion,
    WindowSize size,
    const std::function<void(size_t entry, const Picture& frame, const MotionFrame& known)>& seen);

using SweepProgress = std::function<void(const std::string&)>;
// Called with each point's picture of the unshifted view, its FLIP map and the maps' colour
// scale, to be saved when asked.
using SweepPictures = std::function<void(const std::string& name, const Picture&)>;

// Measures a plan at the window's current size: the error of each point in every view, then
// `rounds` interleaved rounds of timing after the warm-up.
SweepResult measureSweep(std::vector<SweepEntry> plan, WindowSize size, int rounds,
                         const SweepProgress& progress, const SweepPictures& pictures);

#endif
