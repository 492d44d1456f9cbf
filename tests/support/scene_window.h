// A fixture for tests that draw: a shown window in the program's display mode, with the
// render state and reshape handler the program installs.
#ifndef JITTERSCENE_TESTS_SCENE_WINDOW_H
#define JITTERSCENE_TESTS_SCENE_WINDOW_H

#include <gtest/gtest.h>

#include <string>

#include "support/image.h"

class SceneWindowTest : public testing::Test {
  protected:
    // The program's window size.
    static constexpr int kSize = 250;

    void SetUp() override;
    void TearDown() override;

    // Resizes the real window and returns once GLUT has passed the new size to handleReshape
    // and the window's buffers have the new size.
    void resizeWindow(int width, int height);

    // Reads the whole colour buffer; the picture is saved as a PNG if the test fails.
    const Picture& capture(const std::string& label);

    // Keeps a picture the test made itself, to be saved beside the others.
    const Picture& keep(const std::string& label, Picture image);

    // How often GLUT asked this window for a redisplay.
    static int redisplayRequests();

    // Lets GLUT deliver window-system events and redisplays for `milliseconds`.
    static void processEventsFor(int milliseconds);

  private:
    PictureKeeper pictures_;
    int window_ = 0;
};

#endif
