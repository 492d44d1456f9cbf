// Shimmer: change between views that the truth does not share.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "bench/metrics/shimmer.h"

namespace {

Picture uniform(int width, int height, unsigned char value)
{
    return {width, height, std::vector<unsigned char>(3 * width * height, value)};
}

TEST(ShimmerTest, TruthAgainstItselfIsZero)
{
    const Picture a = uniform(4, 3, 10);
    Picture b = a;
    b.rgb[5] = 200;
    Picture c = b;
    c.rgb[0] = 0;
    const std::vector<const Picture*> truths{&a, &b, &c, &a};
    const PictureError still = shimmer(truths, truths);
    EXPECT_EQ(still.rmse, 0.0);
    EXPECT_EQ(still.worst, 0);
}

TEST(ShimmerTest, ABiasThatDoesNotMoveIsNoShimmer)
{
    // A technique off by the same amount in every view has error, but does not crawl.
    Picture truthA = uniform(2, 2, 100);
    Picture truthB = truthA;
    truthB.rgb[7] = 160;
    Picture viewA = truthA;
    Picture viewB = truthB;
    for (Picture* view : {&viewA, &viewB}) {
        for (unsigned char& value : view->rgb) {
            value = static_cast<unsigned char>(value - 20);
        }
    }
    EXPECT_EQ(shimmer({&viewA, &viewB}, {&truthA, &truthB}).rmse, 0.0);
}

TEST(ShimmerTest, IsTheRmsOfTheChangeTheTruthDoesNotHave)
{
    // 2 x 1 pixels, 6 values, 2 steps: the truth stands still, the technique flickers one
    // value by 6 and back.
    const Picture truth = uniform(2, 1, 50);
    Picture flicker = truth;
    flicker.rgb[4] = 56;
    const PictureError error = shimmer({&truth, &flicker, &truth}, {&truth, &truth, &truth});
    EXPECT_DOUBLE_EQ(error.rmse, std::sqrt((36.0 + 36.0) / 12.0));
    EXPECT_EQ(error.worst, 6);
    // The truth moving while the technique stands still shimmers just as much.
    EXPECT_DOUBLE_EQ(shimmer({&truth, &truth, &truth}, {&truth, &flicker, &truth}).rmse,
                     error.rmse);
}

TEST(ShimmerTest, OneViewAtATimeGivesTheSameAsTheWholeSequence)
{
    Picture a = uniform(3, 2, 40);
    Picture b = a;
    b.rgb[2] = 90;
    Picture c = b;
    c.rgb[9] = 0;
    const std::vector<const Picture*> views{&a, &b, &c, &b};
    const std::vector<const Picture*> truths{&a, &a, &b, &c};
    ShimmerMeter meter;
    for (size_t i = 0; i < views.size(); ++i) {
        meter.add(*views[i], *truths[i]);
    }
    const PictureError streamed = meter.result();
    const PictureError whole = shimmer(views, truths);
    EXPECT_DOUBLE_EQ(streamed.rmse, whole.rmse);
    EXPECT_EQ(streamed.worst, whole.worst);
    // The steps: b - a less nothing (50 at 2); c - b less b - a (-50 at 2, -40 at 9); b - c
    // less c - b (80 at 9).
    EXPECT_EQ(whole.worst, 80);
    EXPECT_DOUBLE_EQ(whole.rmse, std::sqrt((50.0 * 50 + 50 * 50 + 40 * 40 + 80 * 80) / 54.0));
}

TEST(ShimmerTest, RefusesFewerThanTwoViewsAndMismatchedPictures)
{
    const Picture small = uniform(2, 2, 0);
    const Picture large = uniform(3, 2, 0);
    EXPECT_THROW(shimmer({&small}, {&small}), std::logic_error);
    EXPECT_THROW(shimmer({&small, &small}, {&small}), std::invalid_argument);
    EXPECT_THROW(shimmer({&small, &large}, {&small, &small}), std::invalid_argument);
    ShimmerMeter meter;
    EXPECT_THROW(meter.add(small, large), std::invalid_argument);
    meter.add(small, small);
    EXPECT_THROW(meter.result(), std::logic_error);
    EXPECT_THROW(meter.add(large, large), std::invalid_argument);
}

}  // namespace
