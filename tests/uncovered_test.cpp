// The sweep's uncovered pixels, on real frames: a rigid pan uncovers none, and an occluder slid
// aside uncovers the band it left, as wide as it slid.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/sweep/camera.h"
#include "bench/sweep/sweep.h"
#include "scene/scene.h"
#include "support/scene_window.h"

namespace {

class UncoveredTest : public SceneWindowTest {};

// How many pixels of `mask` are set.
long countOf(const std::vector<bool>& mask)
{
    long count = 0;
    for (const bool set : mask) {
        count += set ? 1 : 0;
    }
    return count;
}

class RigidPanTest : public UncoveredTest, public testing::WithParamInterface<int> {};

TEST_P(RigidPanTest, UncoversNoPixel)
{
    // The pan shifts the whole frustum, so every surface stays beside what it was beside,
    // behind what it was behind: the sweep's own frames, each against the frames before it, at
    // the sweep's sizes, whose slivers between the solids differ.
    const int side = GetParam();
    resizeWindow(side, side);
    const WindowSize size{side, side};
    const SurfaceReader reader;
    std::deque<SeenFrame> before;
    for (const CameraPose& pose : motionPoses(Motion::Pan, kPanFrames)) {
        SeenFrame now = reader.read(size, [&] {
            loadPose(1.0, pose, {});
            drawSolids();
        });
        std::vector<const SeenFrame*> earlier;
        for (const SeenFrame& then : before) {
            earlier.push_back(&then);
        }
        EXPECT_EQ(countOf(uncoveredPixels(now, earlier, size)), 0)
            << "at the shift (" << pose.shift.x << ", " << pose.shift.y << ")";
        before.push_front(std::move(now));
        if (before.size() > static_cast<size_t>(kUncoveredFrames)) {
            before.pop_back();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RigidPanTest, testing::Values(250, 1000),
                         [](const testing::TestParamInfo<int>& info) {
                             return "At" + std::to_string(info.param);
                         });

class SlidOccluderTest : public UncoveredTest, public testing::WithParamInterface<int> {};

TEST_P(SlidOccluderTest, UncoversTheBandItLeft)
{
    // A near square over a far wall, its right edge at the window's middle and its left edge
    // beyond the window's, slid left by k pixels with the camera still: the k columns it left,
    // over its rows, and nothing else.
    const int k = GetParam();
    const WindowSize size{kSize, kSize};
    const int edge = kSize / 2, bottom = kSize / 4, top = 3 * kSize / 4;
    constexpr double kNear = 4.0, kFar = 8.0;
    static const GLfloat occluder[4] = {0.7f, 0.0f, 0.7f, 1.0f};
    static const GLfloat wall[4] = {0.0f, 0.7f, 0.7f, 1.0f};
    const auto frame = [&](int right) {
        loadPose(1.0, {}, {});
        Matrix projection{};
        glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
        // Window pixels to the eye's x and y at a distance, through the symmetric frustum.
        const auto eyeX = [&](double x, double distance) {
            return (2.0 * x / kSize - 1.0) * distance / projection[0];
        };
        const auto eyeY = [&](double y, double distance) {
            return (2.0 * y / kSize - 1.0) * distance / projection[5];
        };
        const auto quad = [](const GLfloat* diffuse, double x0, double x1, double y0, double y1,
                             double z) {
            glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
            // Drawn from an array, as the scene's solids are: on llvmpipe a material set
            // between glBegin and glEnd blocks did not reach the program's gl_FrontMaterial.
            const GLdouble corners[] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
            glNormal3d(0.0, 0.0, 1.0);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_DOUBLE, 0, corners);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
            glDisableClientState(GL_VERTEX_ARRAY);
        };
        quad(wall, eyeX(-kSize, kFar), eyeX(2 * kSize, kFar), eyeY(-kSize, kFar),
             eyeY(2 * kSize, kFar), -kFar);
        quad(occluder, eyeX(-kSize, kNear), eyeX(right, kNear), eyeY(bottom, kNear),
             eyeY(top, kNear), -kNear);
    };
    const SurfaceReader reader;
    const SeenFrame before = reader.read(size, [&] { frame(edge); });
    const SeenFrame now = reader.read(size, [&] { frame(edge - k); });
    const std::vector<bool> mask = uncoveredPixels(now, {&before}, size);

    long wrong = 0;
    std::string first;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool expected = x >= edge - k && x < edge && y >= bottom && y < top;
            if (mask[static_cast<size_t>(y) * kSize + x] != expected && wrong++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                        (expected ? "uncovered" : "not") + ", observed the other";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first at " << first;
    EXPECT_EQ(countOf(mask), static_cast<long>(k) * (top - bottom));
}

INSTANTIATE_TEST_SUITE_P(Widths, SlidOccluderTest, testing::Values(1, 3, 8),
                         [](const testing::TestParamInfo<int>& info) {
                             return "By" + std::to_string(info.param);
                         });

}  // namespace
