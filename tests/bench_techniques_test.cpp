// The sweep's ways of drawing a frame, each against what it claims to compute, and the
// precision of each averaging.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/experiments/precision.h"
#include "bench/metrics/quality.h"
#include "bench/patterns/patterns.h"
#include "bench/sweep/sweep.h"
#include "bench/techniques/registry.h"
#include "bench/techniques/techniques.h"
#include "picture/picture.h"
#include "support/image.h"
#include "support/scene_truth.h"
#include "support/scene_window.h"
#include "support/tolerance.h"

namespace {

// The sweep's ways of drawing a frame, each against what it claims to compute.
class SweepTest : public SceneWindowTest {
  protected:
    Picture draw(const std::function<void()>& frame)
    {
        frame();
        return readPicture(kSize, kSize);
    }
};

TEST_F(SweepTest, ProgramsTableThroughTheSweepGivesRenderFramesPicture)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const Picture& frame = keep("frame", draw(renderFrame));
    const Picture& swept =
        keep("swept", draw([] { accumulatePasses(programScene(), 1.0, programPattern()); }));
    EXPECT_TRUE(picturesMatch(swept, frame, 0));
}

TEST_F(SweepTest, ErrorFallsClearlyAsPassesAreAdded)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    // The window's pictures first: the ground truth's framebuffer object comes after them.
    const Picture& one =
        keep("1", draw([] { accumulatePasses(programScene(), 1.0, hammersleyPattern(1)); }));
    const Picture& eight =
        keep("8", draw([] { accumulatePasses(programScene(), 1.0, hammersleyPattern(8)); }));
    const Picture& many =
        keep("64", draw([] { accumulatePasses(programScene(), 1.0, hammersleyPattern(64)); }));
    const Picture& truth =
        keep("ground-truth", sceneTruth(programScene(), kSize, AveragingSpace::LinearLight));
    const double oneError = compare(one, truth).rmse;
    const double eightError = compare(eight, truth).rmse;
    const double manyError = compare(many, truth).rmse;
    EXPECT_LT(eightError, 0.5 * oneError) << "8 passes " << eightError << ", 1 pass " << oneError;
    EXPECT_LT(manyError, 0.6 * eightError)
        << "64 passes " << manyError << ", 8 passes " << eightError;
}

// A float framebuffer's mean of the program's passes, and the tests' own mean of them.
struct FramebufferCase {
    const char* name;
    AveragingSpace space;
    double (*decode)(double);
    double (*encode)(double);
};

void PrintTo(const FramebufferCase& c, std::ostream* out)
{
    *out << c.name;
}

const FramebufferCase kFramebufferCases[] = {
    {"StoredValues", AveragingSpace::StoredValues, unchanged, unchanged},
    {"LinearLight", AveragingSpace::LinearLight, srgbToLinear, linearToSrgb},
};

class FramebufferAveragingTest : public SweepTest,
                                 public testing::WithParamInterface<FramebufferCase> {};

TEST_P(FramebufferAveragingTest, PictureIsTheMeanOfItsPasses)
{
    const FramebufferCase& c = GetParam();
    std::vector<const Picture*> passes;
    for (const Jitter& jitter : programPattern()) {
        passes.push_back(&keep("pass" + std::to_string(passes.size()), draw([jitter] {
                                   drawJitteredPass(programScene(), 1.0, jitter.x, jitter.y);
                               })));
    }
    // The second frame: each must start from a cleared sum, as the sweep's timed frames do.
    const std::shared_ptr<FramebufferMean> mean = framebufferMean(c.space);
    averagePassesInFramebuffer(programScene(), 1.0, programPattern(), *mean);
    const Picture& averaged = keep(
        "averaged",
        draw([&] { averagePassesInFramebuffer(programScene(), 1.0, programPattern(), *mean); }));
    // Summed in 32-bit floating point and rounded once.
    EXPECT_TRUE(picturesMatch(averaged, keep("mean", meanOf(passes, c.decode, c.encode)),
                              kFilteredChannelTolerance));
}

INSTANTIATE_TEST_SUITE_P(Spaces, FramebufferAveragingTest, testing::ValuesIn(kFramebufferCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SweepTest, LinearBlendLandsOnTheAccumulationPictureOfTheSameOffsets)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const Picture& accumulated =
        keep("accumulated", draw([] { accumulatePasses(programScene(), 1.0, programPattern()); }));
    const Picture& blended =
        keep("blended", draw([] {
                 averagePassesInFramebuffer(programScene(), 1.0, programPattern(),
                                            *framebufferMean(AveragingSpace::LinearLight));
             }));
    EXPECT_TRUE(picturesMatch(blended, accumulated, kFilteredChannelTolerance));
}

// One pass for each multisample of each of `jitters`: a pass samples at the pixel's centre
// minus its jitter, so the pass for sample `at` of jitter j is jittered by j - at.
JitterPattern atEachSample(int samples, const JitterPattern& jitters)
{
    JitterPattern passes;
    for (const Jitter& jitter : jitters) {
        for (int i = 0; i < samples; ++i) {
            const Jitter at = multisamplePosition(samples, i);
            passes.push_back({jitter.x - at.x, jitter.y - at.y});
        }
    }
    return passes;
}

TEST_F(SweepTest, SrgbResolveLandsOnTheAccumulationPictureOfItsSamplePositions)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const std::vector<int> counts = multisampleCounts();
    if (counts.empty()) {
        GTEST_SKIP() << "this GL offers no multisampling";
    }
    const int samples = counts.back();
    const JitterPattern atSamples = atEachSample(samples, {Jitter{}});
    const Picture& passes =
        keep("sample-passes", draw([&] { accumulatePasses(programScene(), 1.0, atSamples); }));
    MultisampleFramebuffer multisample(kSize, kSize, samples, AveragingSpace::LinearLight);
    const Picture& resolved =
        keep("srgb-resolve", draw([&] { multisample.drawResolved(programScene(), 1.0, {}); }));
    EXPECT_TRUE(picturesMatch(resolved, passes, kFilteredChannelTolerance))
        << samples << "x, resolved in linear light";
}

// Multisampled passes averaged in the renderer's framebuffer mean sample where this GL puts its
// samples, whichever way up the mean draws its passes: the same as one pass at each sample
// position of each jittered pass, averaged in the accumulation buffer.
TEST_F(SweepTest, MultisampledPassesInTheMeanSampleAtTheGlsPositions)
{
    if (!hasAccumulationBuffer()) {
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    const std::vector<int> counts = multisampleCounts();
    if (counts.empty()) {
        GTEST_SKIP() << "this GL offers no multisampling";
    }
    const int samples = counts.back();
    const JitterPattern jitters = scaled(hammersleyPattern(2), 0.5);
    const JitterPattern atSamples = atEachSample(samples, jitters);
    const Picture& passes =
        keep("sample-passes", draw([&] { accumulatePasses(programScene(), 1.0, atSamples); }));
    MultisampleFramebuffer multisample(kSize, kSize, samples, AveragingSpace::LinearLight);
    const std::shared_ptr<FramebufferMean> mean = framebufferMean(AveragingSpace::LinearLight);
    const Picture& averaged =
        keep("multisampled-passes", draw([&] {
                 averageInFramebuffer(jitters, *mean, [&](Jitter jitter) {
                     multisample.drawResolved(programScene(), 1.0, jitter, mean.get());
                 });
             }));
    EXPECT_TRUE(picturesMatch(averaged, passes, kFilteredChannelTolerance))
        << samples << "x, two passes in the framebuffer mean";
}

TEST_F(SweepTest, FloatFramebufferKeepsEveryCodeWhereTheAccumulationBufferTruncates)
{
    const SweepGl gl = probeSweepGl();
    EXPECT_EQ(gl.noAccumulation.empty(), hasAccumulationBuffer()) << gl.noAccumulation;
    const std::vector<PrecisionResult> precision = measurePrecision(gl, {1, 8, 64});
    ASSERT_EQ(precision.size(), 2u);
    const PrecisionResult& accumulation = precision[0];
    const PrecisionResult& framebuffer = precision[1];
    ASSERT_EQ(framebuffer.averaging, "framebuffer");
    ASSERT_EQ(framebuffer.shifts.size(), 3u);
    // Every code 0-255 over 1, 8 and 64 passes of weight 1/N comes back as it was.
    for (const CodeShift& shift : framebuffer.shifts) {
        EXPECT_EQ(shift.fell, 0) << shift.passes << " passes: " << shift.fell << " codes fell";
        EXPECT_EQ(shift.rose, 0) << shift.passes << " passes: " << shift.rose << " codes rose";
    }
    if (!hasAccumulationBuffer()) {
        // The framebuffer's measure holds; the accumulation buffer's, to compare it with, is not
        // there.
        EXPECT_TRUE(accumulation.shifts.empty());
        GTEST_SKIP() << kNoAccumulationBuffer;
    }
    // The measurement sees what it is there for: one pass is exact, 64 lose steps.
    ASSERT_EQ(accumulation.shifts.size(), 3u);
    EXPECT_EQ(accumulation.shifts[0].fell, 0);
    EXPECT_GT(accumulation.shifts[2].fell, 0);
    EXPECT_EQ(accumulation.shifts[2].rose, 0) << "truncation only ever lowers a code";
}

// What the report and the plot need of a point comes with the point from its technique's file:
// a technique added to the table needs nothing elsewhere for its points to be listed, labelled,
// plotted and ranked.
TEST_F(SweepTest, EveryPlannedPointSaysWhatItIsWhereItIsPlottedAndWhatItIsSetBeside)
{
    const std::vector<SweepEntry> plan = planSweep(probeSweepGl(), {kSize, kSize}, {1, 2, 4, 8});
    std::set<std::string> ids;
    for (const PlotSeries& series : plotSeries()) {
        EXPECT_TRUE(ids.insert(series.id).second) << series.id << " is two lines of the plot";
        EXPECT_FALSE(series.title.empty() || series.style.empty() || series.colour.empty())
            << series.id;
    }
    std::set<std::string> names, labels, plotted;
    std::map<Role, int> roles;
    for (const SweepEntry& entry : plan) {
        const DeclaredPoint& p = entry.point;
        EXPECT_TRUE(names.insert(p.name).second) << p.name << " planned twice";
        EXPECT_TRUE(labels.insert(p.label).second) << "\"" << p.label << "\" names two points";
        EXPECT_FALSE(p.technique.empty() || p.summary.empty() || p.label.empty()) << p.name;
        if (!p.series.empty()) {
            EXPECT_TRUE(ids.count(p.series)) << p.name << ": no plot line " << p.series;
            plotted.insert(p.series);
        }
        // The program's frame is drawn along each motion too; in the still views, once.
        if (p.motion == Motion::Still) {
            ++roles[p.role];
        }
        // What the alternatives are set beside is never one of them.
        if (p.role != Role::None) {
            EXPECT_FALSE(p.alternative) << p.name;
        }
        // Drawn along a motion, a point reports frames of it, and one that keeps a history
        // restarts before it.
        if (p.motion != Motion::Still) {
            EXPECT_LT(p.reportFrom, p.frames) << p.name;
            EXPECT_TRUE(entry.lead || p.blendWeight == 0.0) << p.name;
        }
    }
    for (const Role role : {Role::Floor, Role::AccumulationFrame, Role::FramebufferFrame}) {
        EXPECT_EQ(roles[role], 1) << "role " << roleName(role);
    }
    EXPECT_GT(roles[Role::None], 0);
    // Every line of the plot joins points; multisampling's where the GL has it.
    const std::vector<int> counts = multisampleCounts();
    const bool fourSamples = std::find(counts.begin(), counts.end(), 4) != counts.end();
    for (const std::string& id : ids) {
        if (fourSamples || id.find("msaa") == std::string::npos) {
            EXPECT_TRUE(plotted.count(id)) << "no point on the plot line " << id;
        }
    }
}

}  // namespace
