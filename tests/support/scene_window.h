// A fixture for tests that draw: a shown window in the program's display mode, with the
// render state and reshape handler the program installs, and renderFrame averaging its passes
// the way the test asks.
#ifndef JITTERSCENE_TESTS_SCENE_WINDOW_H
#define JITTERSCENE_TESTS_SCENE_WINDOW_H

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "antialias/antialias.h"
#include "support/image.h"
#include "support/private_display.h"

// Both ways renderFrame averages, for tests that run on each.
inline constexpr FrameAveraging kBothAveragings[] = {FrameAveraging::Accumulation,
                                                     FrameAveraging::Framebuffer};

// "Accumulation" or "Framebuffer", for test names.
std::string averagingName(FrameAveraging averaging);

void PrintTo(FrameAveraging averaging, std::ostream* out);

class SceneWindowTest : public testing::Test {
  protected:
    // The program's window size.
    static constexpr int kSize = 250;

    // With Accumulation, the window has an accumulation buffer, and the test is skipped where
    // the GL offers none. With Framebuffer, it is opened without one, as the program opens it
    // for that path, so any glAccum raises an error. With neither, the frames are averaged as
    // the program's "auto" does: in the accumulation buffer where there is one (as
    // hasAccumulationBuffer says), else in a framebuffer.
    explicit SceneWindowTest(std::optional<FrameAveraging> averaging = std::nullopt)
        : averaging_(averaging)
    {
    }

    // Whether the window has an accumulation buffer; a test that needs one, but runs on
    // either path, skips without it:
    //   if (!hasAccumulationBuffer()) GTEST_SKIP() << kNoAccumulationBuffer;
    bool hasAccumulationBuffer() const { return hasAccumulationBuffer_; }

    void SetUp() override;
    void TearDown() override;

    // Resizes the real window and returns once GLUT has passed the new size to handleReshape
    // and the window's buffers have the new size.
    void resizeWindow(int width, int height);

    // Shows the frame drawn, as a program with the test's window would: a double-buffered
    // window's buffers are swapped, after which its back buffer holds nothing defined. Zink
    // keeps the work of every frame not yet shown, so a test that draws many frames into such
    // a window would grow by them (1.3 GB in a thousand frames of eight plain passes).
    void presentFrame();

    // Reads the whole colour buffer; the picture is saved as a PNG if the test fails.
    const Picture& capture(const std::string& label);

    // Keeps a picture the test made itself, to be saved beside the others.
    const Picture& keep(const std::string& label, Picture image);

    // How often GLUT asked this window for a redisplay.
    static int redisplayRequests();

    // Lets GLUT deliver window-system events and redisplays for `milliseconds`.
    static void processEventsFor(int milliseconds);

  private:
    std::optional<FrameAveraging> averaging_;
    bool hasAccumulationBuffer_ = false;
    PictureKeeper pictures_;
    int window_ = 0;
};

#endif
