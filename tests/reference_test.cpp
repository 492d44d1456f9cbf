// The picture pinned: what the program draws, compared pixel by pixel with reference pictures
// the program drew on llvmpipe. `reference_test --update-references` renews them; nothing else
// writes them.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "scene/scene.h"
#include "support/image.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

bool updatingReferences = false;

// One picture that is pinned: its window size and how it is drawn into that window.
struct ReferenceCase {
    const char* name;  // also its file, tests/reference/<name>.png
    int width, height;
    void (*draw)(double aspect);
};

void PrintTo(const ReferenceCase& c, std::ostream* out)
{
    *out << c.name;
}

void frame(double /*aspect*/)
{
    renderFrame();
}

// One pass with the frame's projection and no jitter, as a program without anti-aliasing draws.
void plainPass(double aspect)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    jitteredPerspective(50.0, aspect, 1.0, 15.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    drawSolids();
}

const ReferenceCase kReferences[] = {
    {"frame-250x250", 250, 250, frame},
    // Reached by a real reshape: the aspect, the jitter's scale and the viewport all change.
    {"frame-400x300", 400, 300, frame},
    {"plain-250x250", 250, 250, plainPass},
};

std::string referencePath(const ReferenceCase& c)
{
    return std::string(JITTERSCENE_REFERENCE_DIR) + "/" + c.name + ".png";
}

// Each channel's difference, times 64: a one-level change shows as a clear 64.
Picture amplifiedDifference(const Picture& a, const Picture& b)
{
    Picture difference{a.width, a.height, std::vector<unsigned char>(a.rgb.size())};
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        difference.rgb[i] =
            static_cast<unsigned char>(std::min(255, 64 * std::abs(a.rgb[i] - b.rgb[i])));
    }
    return difference;
}

// Passes when at most kReferenceOutlierPixels pixels have a channel more than
// kReferenceChannelTolerance from the reference; otherwise says how many, by how much, where.
testing::AssertionResult matchesReference(const Picture& observed, const Picture& reference)
{
    if (observed.width != reference.width || observed.height != reference.height) {
        return testing::AssertionFailure()
               << "observed " << observed.width << "x" << observed.height << ", reference "
               << reference.width << "x" << reference.height;
    }
    int beyond = 0;
    int worst = 0;
    int worstX = 0;
    int worstY = 0;
    testing::Message firstFew;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const Rgb seen = pixelAt(observed, x, y);
            const Rgb expected = pixelAt(reference, x, y);
            const int difference =
                std::max({std::abs(seen.r - expected.r), std::abs(seen.g - expected.g),
                          std::abs(seen.b - expected.b)});
            if (difference > worst) {
                worst = difference;
                worstX = x;
                worstY = y;
            }
            if (difference > kReferenceChannelTolerance && ++beyond <= 5) {
                firstFew << "\n  (" << x << ", " << y << "): expected " << expected << ", observed "
                         << seen;
            }
        }
    }
    if (beyond <= kReferenceOutlierPixels) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << beyond << " pixels differ from the reference by more than "
           << kReferenceChannelTolerance << " in some channel (at most " << kReferenceOutlierPixels
           << " may); the worst by " << worst << " at (" << worstX << ", " << worstY
           << "), counted from the lower left; the first:" << firstFew;
}

class ReferenceTest : public SceneWindowTest, public testing::WithParamInterface<ReferenceCase> {};

TEST_P(ReferenceTest, PictureMatchesItsReference)
{
    const ReferenceCase& c = GetParam();
    if (c.width != kSize || c.height != kSize) {
        ASSERT_NO_FATAL_FAILURE(resizeWindow(c.width, c.height));
    }
    c.draw(static_cast<double>(c.width) / c.height);
    const Picture& observed = capture("observed");

    if (updatingReferences) {
        const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        ASSERT_NE(renderer.find("llvmpipe"), std::string::npos)
            << "references are made on llvmpipe, not on " << renderer;
        ASSERT_TRUE(writePng(referencePath(c), observed)) << "cannot write " << referencePath(c);
        std::printf("wrote %s\n", referencePath(c).c_str());
        return;
    }

    const std::optional<Picture> reference = readPng(referencePath(c));
    ASSERT_TRUE(reference) << "no reference picture " << referencePath(c)
                           << "; make it with: script/test --update-references";
    keep("reference", *reference);
    if (reference->width == observed.width && reference->height == observed.height) {
        keep("difference", amplifiedDifference(observed, *reference));
    }
    EXPECT_TRUE(matchesReference(observed, *reference)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceTest, testing::ValuesIn(kReferences),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        updatingReferences = updatingReferences || std::strcmp(argv[i], "--update-references") == 0;
    }
    return RUN_ALL_TESTS();
}
