// Progressive accumulation: one pass a frame into a mean kept across frames, which after N
// frames must be the mean of the N passes taken at once.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "antialias/antialias.h"
#include "bench/patterns/pattern_search.h"
#include "bench/patterns/patterns.h"
#include "bench/techniques/techniques.h"
#include "picture/picture.h"
#include "support/image.h"
#include "support/scene_window.h"

namespace {

class ProgressiveTest : public SceneWindowTest {};

TEST_F(ProgressiveTest, AfterNFramesIsTheMeanOfNPassesWithinOneStep)
{
    const struct {
        const char* name;
        JitterPattern pattern;
    } cases[] = {{"program-8", programPattern()}, {"searched-64", searchedPattern(64)}};
    const std::shared_ptr<FramebufferMean> linear = framebufferMean(AveragingSpace::LinearLight);
    const std::shared_ptr<FramebufferMean> stored = framebufferMean(AveragingSpace::StoredValues);
    const std::shared_ptr<RunningFramebufferMean> mean =
        runningFramebufferMean(AveragingSpace::LinearLight);
    const std::shared_ptr<RunningFramebufferMean> another =
        runningFramebufferMean(AveragingSpace::LinearLight);
    for (const auto& c : cases) {
        averagePassesInFramebuffer(programScene(), 1.0, c.pattern, *linear);
        const Picture& atOnce = keep(std::string(c.name) + "-at-once", readPicture(kSize, kSize));
        // Other means between its frames, as the sweep draws them, among them one of more passes
        // than units (which goes through a float sum) and another running mean: its own sum is
        // left as it was.
        for (size_t frame = 0; frame < c.pattern.size(); ++frame) {
            if (frame > 0) {
                averagePassesInFramebuffer(programScene(), 1.0, hammersleyPattern(16), *stored);
                drawProgressiveFrame(programScene(), 1.0, hammersleyPattern(16),
                                     static_cast<int>(frame % 3), *another);
            }
            drawProgressiveFrame(programScene(), 1.0, c.pattern, static_cast<int>(frame), *mean);
        }
        const Picture& progressive =
            keep(std::string(c.name) + "-progressive", readPicture(kSize, kSize));
        EXPECT_TRUE(picturesMatch(progressive, atOnce, 1)) << c.name;
    }
}

TEST_F(ProgressiveTest, EachFrameShowsTheMeanOfThePassesSoFar)
{
    // After one frame, the first pass alone; after two, the mean of the first two.
    const JitterPattern& pattern = programPattern();
    drawJitteredPass(programScene(), 1.0, pattern[0].x, pattern[0].y);
    const Picture& first = keep("first-pass", readPicture(kSize, kSize));
    averagePassesInFramebuffer(programScene(), 1.0, {pattern[0], pattern[1]},
                               *framebufferMean(AveragingSpace::LinearLight));
    const Picture& two = keep("two-passes", readPicture(kSize, kSize));
    const std::shared_ptr<RunningFramebufferMean> mean =
        runningFramebufferMean(AveragingSpace::LinearLight);
    drawProgressiveFrame(programScene(), 1.0, pattern, 0, *mean);
    EXPECT_TRUE(picturesMatch(keep("frame-1", readPicture(kSize, kSize)), first, 1));
    drawProgressiveFrame(programScene(), 1.0, pattern, 1, *mean);
    EXPECT_TRUE(picturesMatch(keep("frame-2", readPicture(kSize, kSize)), two, 1));
}

}  // namespace
