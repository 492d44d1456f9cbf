// Temporal anti-aliasing against what it reduces to: a plain pass when the history has no
// weight, the plain mean of the passes with a still camera while its weights are 1/n, and the
// scene where the camera put it when the history is moved.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/metrics/quality.h"
#include "bench/patterns/pattern_search.h"
#include "bench/patterns/patterns.h"
#include "bench/scenes/scenes.h"
#include "bench/sweep/camera.h"
#include "bench/sweep/sweep.h"
#include "bench/techniques/techniques.h"
#include "bench/techniques/temporal.h"
#include "picture/picture.h"
#include "support/image.h"
#include "support/scene_window.h"

namespace {

class TemporalTest : public SceneWindowTest {};

TEST_F(TemporalTest, WithoutWeightForTheHistoryEachFrameIsItsPlainPass)
{
    const JitterPattern& pattern = programPattern();
    TemporalAntialiasing temporal(kSize, kSize, pattern, 1.0);
    for (int frame = 0; frame < 3; ++frame) {
        const Jitter view = {0.3 * frame, -0.2 * frame};
        temporal.drawFrame(programScene(), 1.0, {view});
        const Picture& resolved = keep("frame-" + std::to_string(frame), readPicture(kSize, kSize));
        drawJitteredPass(programScene(), 1.0, view.x + pattern[frame].x, view.y + pattern[frame].y);
        const Picture& pass = keep("pass-" + std::to_string(frame), readPicture(kSize, kSize));
        // Decoded to linear light and encoded back, each code comes back as it was.
        EXPECT_TRUE(picturesMatch(resolved, pass, 0)) << "frame " << frame;
    }
}

TEST_F(TemporalTest, WithItsHistoryResetEverywhereEachFrameIsItsPlainPass)
{
    // Told that every pixel was uncovered, it keeps nothing of the history, as perfect
    // rejection would there; told that none was, it blends again.
    const JitterPattern& pattern = programPattern();
    TemporalChoices told;
    told.resetWhereTold = true;
    TemporalAntialiasing temporal(kSize, kSize, pattern, kTemporalWeight, told);
    temporal.resetWhere(std::vector<bool>(static_cast<size_t>(kSize) * kSize, true));
    for (int frame = 0; frame < 3; ++frame) {
        temporal.drawFrame(programScene(), 1.0, {});
        const Picture& resolved = keep("frame-" + std::to_string(frame), readPicture(kSize, kSize));
        drawJitteredPass(programScene(), 1.0, pattern[frame].x, pattern[frame].y);
        const Picture& pass = keep("pass-" + std::to_string(frame), readPicture(kSize, kSize));
        EXPECT_TRUE(picturesMatch(resolved, pass, 0)) << "frame " << frame;
    }
    temporal.resetWhere(std::vector<bool>(static_cast<size_t>(kSize) * kSize, false));
    temporal.drawFrame(programScene(), 1.0, {});
    const Picture& blended = keep("blended", readPicture(kSize, kSize));
    drawJitteredPass(programScene(), 1.0, pattern[3].x, pattern[3].y);
    EXPECT_FALSE(picturesMatch(blended, keep("pass-3", readPicture(kSize, kSize)), 0));
}

TEST_F(TemporalTest, WithAStillCameraComesToTheProgressivePicture)
{
    // Weighted 1/n up to the 16th frame, the history is the mean of the passes so far, but
    // clamped where a pass's neighbourhood does not span the mean. Clamped to the range, not
    // clipped to the tighter variance box, which by design pulls a still edge's history
    // towards each pass; and over the 3 x 3, as the pixel and its four nearest miss what the
    // passes cover of a thin diagonal edge.
    const JitterPattern& pattern = searchedPattern(16);
    TemporalChoices clamped;
    clamped.varianceClip = false;
    clamped.crossNeighbourhood = false;
    TemporalAntialiasing temporal(kSize, kSize, pattern, 1.0 / 16, clamped);
    for (size_t frame = 0; frame < pattern.size(); ++frame) {
        temporal.drawFrame(programScene(), 1.0, {});
    }
    const Picture& resolved = keep("temporal", readPicture(kSize, kSize));
    const std::shared_ptr<RunningFramebufferMean> mean =
        runningFramebufferMean(AveragingSpace::LinearLight);
    for (size_t frame = 0; frame < pattern.size(); ++frame) {
        drawProgressiveFrame(programScene(), 1.0, pattern, static_cast<int>(frame), *mean);
    }
    const Picture& progressive = keep("progressive", readPicture(kSize, kSize));
    EXPECT_TRUE(picturesMatch(resolved, progressive, 4, 100));
}

TEST_F(TemporalTest, TheHistoryFollowsTheCamera)
{
    // Unjittered passes and a camera moving a whole pixel a frame: the reprojected history is
    // the current pass, so the blend changes nothing; moved the wrong way it would smear. A
    // few pixels on the lines where two solids cut through each other may show the other
    // solid from one whole-pixel shift to the next, and a float history keeps that.
    TemporalAntialiasing temporal(kSize, kSize, {{0.0, 0.0}}, 1.0 / 8);
    Jitter view;
    for (int frame = 0; frame < 8; ++frame) {
        view = {1.0 * frame, 2.0 * frame};
        temporal.drawFrame(programScene(), 1.0, {view});
    }
    const Picture& resolved = keep("temporal", readPicture(kSize, kSize));
    drawJitteredPass(programScene(), 1.0, view.x, view.y);
    EXPECT_TRUE(picturesMatch(resolved, keep("pass", readPicture(kSize, kSize)), 1, 32));
}

TEST_F(TemporalTest, AMovingPixelKeepsLessOfItsHistoryThanAStillOne)
{
    // Two jitters in turn, so that each edge's pass differs from its history. The camera held
    // still, or stepped three whole pixels and back each frame, which the reprojection carries
    // exactly: the same histories land on the same passes, and only the motion differs. Moving,
    // the pass takes a larger share, so the picture lies nearer its last pass.
    const JitterPattern pattern = {{-0.3, -0.2}, {0.3, 0.2}};
    double fromPass[2] = {0.0, 0.0};
    for (int moving = 0; moving < 2; ++moving) {
        TemporalAntialiasing temporal(kSize, kSize, pattern, 0.1);
        Jitter view;
        const int frames = 16;
        for (int frame = 0; frame < frames; ++frame) {
            view = {moving * 3.0 * (frame % 2), 0.0};
            temporal.drawFrame(programScene(), 1.0, {view});
        }
        const std::string name = moving ? "moving" : "still";
        const Picture& resolved = keep(name, readPicture(kSize, kSize));
        const Jitter last = pattern[(frames - 1) % pattern.size()];
        drawJitteredPass(programScene(), 1.0, view.x + last.x, view.y + last.y);
        fromPass[moving] = compare(resolved, keep(name + "-pass", readPicture(kSize, kSize))).rmse;
    }
    EXPECT_LT(fromPass[1], 0.85 * fromPass[0]) << "moving, and still, from the last pass";
}

TEST_F(TemporalTest, AlongTheOrbitItComesCloserToTheTruthThanAPlainPass)
{
    // The sweep's orbit: the camera turning around the scene, near and far solids cross the window
    // at different speeds and uncover one another, so only a history carried by each pixel's own
    // depth lands where the scene now is; one left where it was, or moved by one shift for all,
    // trails every edge and ends further from the truth than a plain pass.
    const int frames = kOrbitFrames;
    const double degrees = kOrbitDegreesPerFrame;
    const JitterPattern& pattern = searchedPattern(16);
    TemporalAntialiasing temporal(kSize, kSize, pattern);
    CameraPose pose;
    for (int frame = 0; frame < frames; ++frame) {
        pose.orbitDegrees = degrees * frame;
        temporal.drawFrame(programScene(), 1.0, pose);
    }
    const Picture& resolved = keep("temporal", readPicture(kSize, kSize));
    drawPosedPass(programScene(), 1.0, pose);
    const Picture& pass = keep("pass", readPicture(kSize, kSize));
    const auto drawRegion = [&](const Region& region) {
        drawPosedRegion(programScene(), 1.0, pose, {kSize, kSize}, region);
    };
    const SupersampledTruth truth =
        supersampledBoth(kSize, kSize, kSupersampling, truthTileSize(), drawRegion);
    keep("truth", truth.linear);
    const double temporalError = compare(resolved, truth.linear).rmse;
    const double plainError = compare(pass, truth.linear).rmse;
    EXPECT_LT(temporalError, plainError) << "temporal against the truth, and a plain pass";
}

TEST_F(TemporalTest, OnTheSameColourSceneDepthRejectionGhostsLessWhereUncovered)
{
    // The scene built to be uncovered: a panel and the wall behind it striped in the same
    // colours, so that where the fast orbit uncovers the wall, the neighbourhood's colours can
    // hold what the history kept of the panel, and only its depth says it is stale. The chosen
    // form with and without rejection, drawn on the same frames, their error taken on the
    // pixels uncovered as the sweep takes it, against each frame's own truth.
    const auto& scenes = benchScenes();
    const auto found = std::find_if(scenes.begin(), scenes.end(),
                                    [](const BenchScene* scene) { return scene->uncovers; });
    ASSERT_NE(found, scenes.end()) << "no scene of the benchmark's is built to be uncovered";
    const std::unique_ptr<PassScene> scene = (*found)->make();
    // The chosen form reconstructs its pass, so that where the history is dropped it starts
    // from the pass filtered, not from one aliased sample.
    TemporalChoices chosen;
    chosen.reconstruction = true;
    TemporalChoices withoutRejection = chosen;
    withoutRejection.depthRejection = false;
    TemporalAntialiasing rejecting(kSize, kSize, searchedPattern(16), kTemporalWeight, chosen);
    TemporalAntialiasing keeping(kSize, kSize, searchedPattern(16), kTemporalWeight,
                                 withoutRejection);
    std::vector<SweepEntry> entries;
    for (TemporalAntialiasing* temporal : {&rejecting, &keeping}) {
        DeclaredPoint point;
        point.motion = Motion::FastOrbit;
        point.frames = kOrbitFrames;
        point.reportFrom = kOrbitReportFrom;
        SweepEntry entry{point, nullptr, nullptr};
        entry.drawPosed = [&scene, temporal](const CameraPose& pose) {
            temporal->drawFrame(*scene, 1.0, pose);
        };
        entries.push_back(entry);
    }
    double squares[2] = {0.0, 0.0};
    long uncovered = 0;
    Picture last[2];
    drawAlongMotion({&entries[0], &entries[1]}, *scene, Motion::FastOrbit, {kSize, kSize},
                    [&](size_t e, const Picture& frame, const MotionFrame& known) {
                        for (size_t p = 0; p < known.uncovered.size(); ++p) {
                            if (!known.uncovered[p]) {
                                continue;
                            }
                            uncovered += e == 0 ? 1 : 0;
                            for (size_t c = 3 * p; c < 3 * p + 3; ++c) {
                                const double d = frame.rgb[c] - known.truth.linear.rgb[c];
                                squares[e] += d * d;
                            }
                        }
                        last[e] = frame;
                    });
    keep("rejecting", last[0]);
    keep("keeping", last[1]);
    ASSERT_GT(uncovered, 0) << "the orbit uncovered nothing";
    const double rejectingError = std::sqrt(squares[0] / (3.0 * uncovered));
    const double keepingError = std::sqrt(squares[1] / (3.0 * uncovered));
    EXPECT_LT(rejectingError, keepingError)
        << "on " << uncovered << " uncovered pixels: with depth rejection, and without";
}

}  // namespace
