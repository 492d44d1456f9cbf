// docs/plot-sweep: the plots drawn from a sweep's JSON.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "picture/picture.h"
#include "support/image.h"
#include "support/process.h"

namespace {

TEST(PlotTest, PlotsAreDrawnFromASweepsJson)
{
    const std::filesystem::path out = std::filesystem::current_path() / testFileName("-plots");
    std::filesystem::remove_all(out);
    const Finished run = runToEnd({JITTERSCENE_PLOT_SWEEP, JITTERSCENE_SWEEP_FIXTURE, out.string()},
                                  std::chrono::seconds(60));
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    for (const char* name : {"sweep.png", "shimmer.png", "offsets.png"}) {
        const std::optional<Picture> plot = readPng((out / name).string());
        ASSERT_TRUE(plot) << name << " is not an RGB PNG";
        EXPECT_GT(plot->width, 300) << name;
        EXPECT_GT(plot->height, 300) << name;
        EXPECT_FALSE(isUniform(*plot)) << name << " is blank";
    }
}

}  // namespace
