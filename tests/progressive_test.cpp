// Progressive accumulation: one pass a frame into a mean kept across frames, which after N
// frames must be the mean of the N passes taken at once.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "antialias/antialias.h"
#include "bench/patterns/pattern_search.h"
#include "bench/patterns/patterns.h"
#include "bench/techniques/techniques.h"
#include "picture/picture.h"
#include "support/image.h"
#include "support/scene_window.h"

namespace {

// The framebuffer mean's objects made, as the framebuffer path makes them.
class ProgressiveTest : public SceneWindowTest {
  protected:
    void SetUp() override
    {
        SceneWindowTest::SetUp();
        ASSERT_EQ(prepareFramebufferAverage(), "");
    }
};

TEST_F(ProgressiveTest, AfterNFramesIsTheMeanOfNPassesWithinOneStep)
{
    const struct {
        const char* name;
        JitterPattern pattern;
    } cases[] = {{"program-8", programPattern()}, {"searched-64", searchedPattern(64)}};
    for (const auto& c : cases) {
        averagePassesInFramebuffer(1.0, c.pattern, AveragingSpace::LinearLight);
        const Picture& atOnce = keep(std::string(c.name) + "-at-once", readPicture(kSize, kSize));
        // Another mean in between, as the sweep draws, must not matter to a fresh start.
        averagePassesInFramebuffer(1.0, hammersleyPattern(16), AveragingSpace::StoredValues);
        for (size_t frame = 0; frame < c.pattern.size(); ++frame) {
            drawProgressiveFrame(1.0, c.pattern, static_cast<int>(frame),
                                 AveragingSpace::LinearLight);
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
    drawJitteredPass(1.0, pattern[0].x, pattern[0].y);
    const Picture& first = keep("first-pass", readPicture(kSize, kSize));
    averagePassesInFramebuffer(1.0, {pattern[0], pattern[1]}, AveragingSpace::LinearLight);
    const Picture& two = keep("two-passes", readPicture(kSize, kSize));
    drawProgressiveFrame(1.0, pattern, 0, AveragingSpace::LinearLight);
    EXPECT_TRUE(picturesMatch(keep("frame-1", readPicture(kSize, kSize)), first, 1));
    drawProgressiveFrame(1.0, pattern, 1, AveragingSpace::LinearLight);
    EXPECT_TRUE(picturesMatch(keep("frame-2", readPicture(kSize, kSize)), two, 1));
}

}  // namespace
