// The renderer's framebuffer mean: any number of passes, in either space, is the mean of its
// passes, however the means before it left its buffers.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "antialias/antialias.h"
#include "support/image.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

// More passes than the GL has texture units to average at once: the passes go in groups into a
// float sum, and the mean is the same.
struct GroupedCase {
    const char* name;
    AveragingSpace space;
    double (*decode)(double);
    double (*encode)(double);
    int groupsOfUnits;  // passes: this many times the units, and one more
    // Means drawn just before, by one in the other space and by this one of another count, whose
    // textures (kept for its next frame) must not show through.
    bool afterOtherMeans = false;
};

void PrintTo(const GroupedCase& c, std::ostream* out)
{
    *out << c.name;
}

class GroupedMeanTest : public SceneWindowTest, public testing::WithParamInterface<GroupedCase> {
  protected:
    GroupedMeanTest() : SceneWindowTest(FrameAveraging::Framebuffer) {}
};

TEST_P(GroupedMeanTest, IsTheMeanOfItsPasses)
{
    const GroupedCase& c = GetParam();
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    const int passes = c.groupsOfUnits * units + 1;
    // Offsets spread over the pixel, a different one for each pass.
    auto offset = [passes](int pass) {
        return std::pair{(pass + 0.5) / passes - 0.5, ((pass * 5) % passes + 0.5) / passes - 0.5};
    };
    std::vector<const Picture*> plain;
    for (int pass = 0; pass < passes; ++pass) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawJitteredPass(programScene(), 1.0, offset(pass).first, offset(pass).second);
        plain.push_back(&capture("pass" + std::to_string(pass)));
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::string why;
    const std::unique_ptr<FramebufferMean> mean = makeFramebufferMean(c.space, why);
    ASSERT_TRUE(mean) << why;
    if (c.afterOtherMeans) {
        const AveragingSpace space = c.space == AveragingSpace::LinearLight
                                         ? AveragingSpace::StoredValues
                                         : AveragingSpace::LinearLight;
        const std::unique_ptr<FramebufferMean> other = makeFramebufferMean(space, why);
        ASSERT_TRUE(other) << why;
        for (const auto& [earlier, count] :
             {std::pair{other.get(), passes + units}, {mean.get(), 1}}) {
            ASSERT_EQ(earlier->begin(viewport, count), "");
            for (int pass = 0; pass < count; ++pass) {
                earlier->beginPass(pass);
                glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            earlier->end();
        }
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    ASSERT_EQ(mean->begin(viewport, passes), "");
    for (int pass = 0; pass < passes; ++pass) {
        mean->beginPass(pass);
        drawJitteredPass(programScene(), 1.0, offset(pass).first, offset(pass).second);
    }
    mean->end();
    // Summed in floating point and rounded once.
    EXPECT_TRUE(picturesMatch(capture("mean-of-" + std::to_string(passes)),
                              keep("expected", meanOf(plain, c.decode, c.encode)),
                              kFilteredChannelTolerance));
}

const GroupedCase kGroupedCases[] = {
    {"LinearLightOneGroupAndOnePass", AveragingSpace::LinearLight, srgbToLinear, linearToSrgb, 1},
    {"LinearLightTwoGroupsAndOnePass", AveragingSpace::LinearLight, srgbToLinear, linearToSrgb, 2},
    {"StoredValuesTwoGroupsAndOnePass", AveragingSpace::StoredValues, unchanged, unchanged, 2},
    {"LinearLightAfterOtherMeans", AveragingSpace::LinearLight, srgbToLinear, linearToSrgb, 2,
     true},
    {"StoredValuesAfterOtherMeans", AveragingSpace::StoredValues, unchanged, unchanged, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, GroupedMeanTest, testing::ValuesIn(kGroupedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
