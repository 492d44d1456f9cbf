// Temporal anti-aliasing against what it reduces to: a plain pass when the history has no
// weight, the plain mean of the passes with a still camera while its weights are 1/n, and the
// scene where the camera put it when the history is moved.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "antialias/antialias.h"
#include "bench/patterns/pattern_search.h"
#include "bench/patterns/patterns.h"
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
        temporal.drawFrame(1.0, view);
        const Picture& resolved = keep("frame-" + std::to_string(frame), readPicture(kSize, kSize));
        drawJitteredPass(1.0, view.x + pattern[frame].x, view.y + pattern[frame].y);
        const Picture& pass = keep("pass-" + std::to_string(frame), readPicture(kSize, kSize));
        // Decoded to linear light and encoded back, each code comes back as it was.
        EXPECT_TRUE(picturesMatch(resolved, pass, 0)) << "frame " << frame;
    }
}

TEST_F(TemporalTest, WithAStillCameraComesToTheProgressivePicture)
{
    // Weighted 1/n up to the 16th frame, the history is the mean of the passes so far, but
    // kept in 8-bit sRGB and rounded every frame, and clamped where a pass's neighbourhood
    // does not span the mean.
    const JitterPattern& pattern = searchedPattern(16);
    TemporalAntialiasing temporal(kSize, kSize, pattern, 1.0 / 16);
    for (size_t frame = 0; frame < pattern.size(); ++frame) {
        temporal.drawFrame(1.0, {});
    }
    const Picture& resolved = keep("temporal", readPicture(kSize, kSize));
    for (size_t frame = 0; frame < pattern.size(); ++frame) {
        drawProgressiveFrame(1.0, pattern, static_cast<int>(frame), AveragingSpace::LinearLight);
    }
    const Picture& progressive = keep("progressive", readPicture(kSize, kSize));
    EXPECT_TRUE(picturesMatch(resolved, progressive, 4, 100));
}

TEST_F(TemporalTest, TheHistoryFollowsTheCamera)
{
    // Unjittered passes and a camera moving a whole pixel a frame: the moved history is the
    // current pass exactly, so the blend changes nothing; moved the wrong way it would smear.
    TemporalAntialiasing temporal(kSize, kSize, {{0.0, 0.0}}, 1.0 / 8);
    Jitter view;
    for (int frame = 0; frame < 8; ++frame) {
        view = {1.0 * frame, 2.0 * frame};
        temporal.drawFrame(1.0, view);
    }
    const Picture& resolved = keep("temporal", readPicture(kSize, kSize));
    drawJitteredPass(1.0, view.x, view.y);
    EXPECT_TRUE(picturesMatch(resolved, keep("pass", readPicture(kSize, kSize)), 1));
}

}  // namespace
