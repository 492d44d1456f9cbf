// Many frames in one process, on each way of averaging them: the GL state and the memory they
// leave behind stay steady.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "antialias/antialias.h"
#include "support/scene_window.h"

namespace {

// AddressSanitizer keeps freed memory out of use for a while, so resident memory grows with
// every allocation the driver makes; its own leak check watches memory in that build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Resident memory of this process, in bytes.
long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

class SoakTest : public SceneWindowTest, public testing::WithParamInterface<FrameAveraging> {
  protected:
    // Under load Mesa 22.3's llvmpipe now and then crashes in malloc from its draw path after
    // hundreds of framebuffer frames, most likely a race among its rasterizer threads; drawing
    // on the calling thread keeps this test about what it watches, our GL state and memory.
    // llvmpipe reads the count when its screen is made, after this.
    SoakTest() : SceneWindowTest(GetParam()) { setenv("LP_NUM_THREADS", "0", 1); }
};

TEST_P(SoakTest, TwoThousandFramesLeaveNoGLErrorTheSamePictureAndSteadyMemory)
{
    constexpr int kFrames = 2000;
    // By then the driver's caches and the JIT's shaders have settled.
    constexpr int kWarmFrames = 100;
    // Resident memory rises and falls by a few MiB from frame to frame on zink as the driver
    // recycles its batches, so the peaks of two stretches of frames are compared, not two
    // single frames: a leak still lifts the later peak by its bytes a frame times the frames
    // between them.
    constexpr int kPeakFrames = 500;
    constexpr long kMiB = 1024 * 1024;

    renderFrame();
    const Picture& first = capture("first-frame");
    long warmPeak = 0;
    long lastPeak = 0;
    for (int frame = 2; frame <= kFrames; ++frame) {
        presentFrame();
        renderFrame();
        const long resident = residentBytes();
        if (frame >= kWarmFrames && frame < kWarmFrames + kPeakFrames) {
            warmPeak = std::max(warmPeak, resident);
        }
        if (frame > kFrames - kPeakFrames) {
            lastPeak = std::max(lastPeak, resident);
        }
    }
    const long growth = lastPeak - warmPeak;

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(capture("last-frame").rgb, first.rgb) << "the picture drifted over the frames";
    if (!kAddressSanitizer) {
        EXPECT_LT(growth, kMiB) << "the peak resident memory of the last " << kPeakFrames
                                << " frames was " << growth << " bytes above that of frames "
                                << kWarmFrames << " to " << kWarmFrames + kPeakFrames - 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Averaging, SoakTest, testing::ValuesIn(kBothAveragings),
                         [](const auto& info) { return averagingName(info.param); });

}  // namespace
