// FLIP, the perceptual error measure: nothing for equal pictures, more for larger colour
// differences, more where edges differ than for flat changes, less in the dark, filters that
// keep flat colours, a reach that ends where its filters do, and values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/metrics/flip.h"
#include "picture/picture.h"

namespace {

using Rgb = std::array<int, 3>;

// What float planes and the rounded colour matrices leave of a value computed in full.
constexpr double kTolerance = 1e-4;

// The default viewing's resolution, shared by the filter and reach tests below. It is worked out
// before main starts, so an exception from it would end the program before any test ran.
const double kPixelsPerDegree = flipPixelsPerDegree({});

// Pixels are three bytes each with no padding between rows, so the remainder of the byte index by
// 3 picks the channel: byte 7 is green of the third pixel. Codes outside 0 to 255 would wrap in
// the cast, so callers keep theirs in range.
Picture flat(int width, int height, const Rgb& colour)
{
    Picture picture{width, height, std::vector<unsigned char>(3 * width * height)};
    for (size_t i = 0; i < picture.rgb.size(); ++i) {
        picture.rgb[i] = static_cast<unsigned char>(colour[i % 3]);
    }
    return picture;
}

// Overwrites one pixel in place. In a picture 30 wide, (15, 2) starts at byte 3 * (2 * 30 + 15) =
// 225. Neither the position nor the codes are checked: the caller must stay inside the picture and
// within 0 to 255.
void paint(Picture& picture, int x, int y, const Rgb& colour)
{
    std::copy(colour.begin(), colour.end(),
              picture.rgb.begin() + 3 * (static_cast<size_t>(y) * picture.width + x));
}

// The seed alone decides the picture, so a failure repeats from run to run and two different seeds
// give unrelated pictures. The standard fixes mt19937's numbers but not how the distribution maps
// them, so another standard library may draw other pixels.
Picture noise(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    // Drawn as int because the standard does not allow the distribution a character type; both
    // ends, 0 and 255, are included.
    std::uniform_int_distribution<int> code(0, 255);
    Picture picture{width, height, {}};
    for (int i = 0; i < 3 * width * height; ++i) {
        picture.rgb.push_back(static_cast<unsigned char>(code(random)));
    }
    return picture;
}

std::string text(const Rgb& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
           ")";
}

// Keeps a failing case's pictures beside the test's output.
void keep(const std::string& name, const Picture& reference, const Picture& test)
{
    std::string failure;
    // The first element sets the type of the whole list, which is why only it spells out
    // std::pair. Pointers spare copying the pictures.
    for (const auto& [suffix, picture] : {std::pair{"reference", &reference}, {"test", &test}}) {
        const std::string path = "flip_" + name + "_" + suffix + ".png";
        if (writePng(path, *picture, &failure)) {
            // Reported as a failure even though the write succeeded, so that the path shows in the
            // test's output. This is called only once an expectation has failed, so it turns no
            // passing test into a failing one. Names repeat from case to case, so the files on
            // disk are those of the last pair kept.
            ADD_FAILURE() << "kept " << path;
        } else {
            ADD_FAILURE() << failure;
        }
    }
}

TEST(FlipViewingTest, DefaultIsAboutSixtySevenPixelsPerDegree)
{
    EXPECT_NEAR(kPixelsPerDegree, 67.0, 0.05);
}

// Checks the result against the angle itself: a 0.6 m monitor of 1920 pixels has pixels of
// 0.0003125 m, which from 0.5 m span about 0.0358 degrees, so about 27.9 pixels per degree. The
// tolerance leaves room for a small-angle formula, which strays from the arctangent by far less
// than 1e-6 at these sizes.
TEST(FlipViewingTest, OnePixelAtTheCentreSpansOneOverPixelsPerDegree)
{
    for (const FlipViewing& viewing :
         {FlipViewing{}, FlipViewing{0.5, 0.6, 1920}, FlipViewing{1.2, 0.3, 1000}}) {
        const double pixelMetres = viewing.monitorWidthMetres / viewing.monitorPixels;
        const double degrees = 2.0 * std::atan(pixelMetres / (2.0 * viewing.distanceMetres)) *
                               180.0 / 3.14159265358979323846;
        EXPECT_NEAR(flipPixelsPerDegree(viewing) * degrees, 1.0, 1e-6)
            << viewing.distanceMetres << " m from " << viewing.monitorWidthMetres << " m, "
            << viewing.monitorPixels << " pixels";
    }
}

TEST(FlipViewingTest, RefusesAViewingThatIsNotPositive)
{
    // Each viewing breaks one field only: no distance, a negative width, no pixels. The two black
    // pictures below are equal and well formed, so only the viewing can be what flip() refuses.
    for (const FlipViewing& viewing :
         {FlipViewing{0.0, 0.7, 3840}, FlipViewing{0.7, -0.7, 3840}, FlipViewing{0.7, 0.7, 0}}) {
        EXPECT_THROW(flipPixelsPerDegree(viewing), std::invalid_argument);
        EXPECT_THROW(flip(flat(1, 1, {0, 0, 0}), flat(1, 1, {0, 0, 0}), viewing),
                     std::invalid_argument);
    }
}

TEST(FlipTest, RefusesPicturesItCannotCompare)
{
    Picture truncated = flat(3, 2, {1, 2, 3});
    // 3 x 2 pixels need 18 bytes; this leaves 17 while width and height still match the reference,
    // so only a check of the byte count can catch it.
    truncated.rgb.pop_back();
    // One ground for refusal in each row. The empty pair agrees in size, so comparing the sizes
    // alone would let it through.
    const struct {
        const char* what;
        Picture reference, test;
    } cases[] = {
        {"wider", flat(3, 2, {0, 0, 0}), flat(4, 2, {0, 0, 0})},
        {"taller", flat(3, 2, {0, 0, 0}), flat(3, 3, {0, 0, 0})},
        {"empty", Picture{}, Picture{}},
        {"short of bytes", flat(3, 2, {1, 2, 3}), truncated},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(flip(c.reference, c.test), std::invalid_argument) << c.what;
    }
}

TEST(FlipTest, EqualPicturesDifferNowhere)
{
    Picture edge = flat(30, 20, {20, 20, 20});
    for (int y = 0; y < 20; ++y) {
        for (int x = 15; x < 30; ++x) {
            paint(edge, x, y, {250, 240, 10});
        }
    }
    // Noise, one saturated colour and a sharp edge: busy, flat and structured content.
    for (const Picture& picture : {noise(37, 23, 1), flat(8, 8, {0, 255, 0}), edge}) {
        const FlipMap map = flip(picture, picture);
        // Compared with zero exactly, without a tolerance. A largest value of zero still allows
        // negative ones; a mean of zero beside it rules them out.
        const auto worst = std::max_element(map.error.begin(), map.error.end());
        EXPECT_EQ(*worst, 0.0f) << "at pixel " << worst - map.error.begin();
        EXPECT_EQ(map.mean(), 0.0);
    }
}

TEST(FlipTest, EveryValueLiesWithinZeroAndOne)
{
    Picture checker = flat(24, 24, {0, 0, 0});
    Picture inverse = flat(24, 24, {255, 255, 255});
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            // White falls where x + y is even in one picture and odd in the other, so each pixel
            // is black against white and each neighbour is reversed too.
            if ((x + y) % 2 == 0) {
                paint(checker, x, y, {255, 255, 255});
                paint(inverse, x, y, {0, 0, 0});
            }
        }
    }
    const struct {
        const char* what;
        Picture reference, test;
    } cases[] = {
        {"noise", noise(64, 48, 2), noise(64, 48, 3)},
        {"checker against its inverse", checker, inverse},
        {"green against blue", flat(5, 5, {0, 255, 0}), flat(5, 5, {0, 0, 255})},
        {"black against white", flat(5, 5, {0, 0, 0}), flat(5, 5, {255, 255, 255})},
    };
    for (const auto& c : cases) {
        const FlipMap map = flip(c.reference, c.test);
        const auto [least, most] = std::minmax_element(map.error.begin(), map.error.end());
        EXPECT_GE(*least, 0.0f) << c.what << " at pixel " << least - map.error.begin();
        EXPECT_LE(*most, 1.0f) << c.what << " at pixel " << most - map.error.begin();
    }
}

// A 1-pixel pair: filtering a flat field leaves it as it is and finds no feature in it, so
// the error is the re-mapped HyAB difference of the two colours alone. The same holds at every
// pixel of a larger flat pair, where the filters reach past the borders.
TEST(FlipTest, FlatPairsGiveTheirColoursRemappedDifference)
{
    // The expected values include both ends of the scale, 0 for equal colours and 1 for green
    // against blue, and small differences at the dark and the light end.
    const struct {
        Rgb reference, test;
        double expected;
    } cases[] = {
        {{0, 0, 0}, {255, 255, 255}, 0.967381},       {{0, 255, 0}, {0, 0, 255}, 1.0},
        {{0, 0, 0}, {10, 10, 10}, 0.116571},          {{245, 245, 245}, {255, 255, 255}, 0.137260},
        {{128, 128, 128}, {160, 128, 128}, 0.296691}, {{255, 0, 0}, {0, 0, 0}, 0.970501},
        {{0, 0, 0}, {0, 0, 255}, 0.958329},           {{90, 90, 90}, {90, 90, 90}, 0.0},
    };
    for (const auto& c : cases) {
        for (const auto& [width, height] : {std::pair{1, 1}, {7, 5}}) {
            const Picture reference = flat(width, height, c.reference);
            const Picture test = flat(width, height, c.test);
            const FlipMap map = flip(reference, test);
            // Gathers the outcome over the whole pair, so that its pictures are written once and
            // not for each wrong pixel. The test on it uses the same tolerance as the expectation
            // above, so the two agree on what failed.
            bool held = true;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    EXPECT_NEAR(map.at(x, y), c.expected, kTolerance)
                        << text(c.reference) << " against " << text(c.test) << " at (" << x << ", "
                        << y << ") of " << width << " x " << height;
                    held = held && std::abs(map.at(x, y) - c.expected) <= kTolerance;
                }
            }
            if (!held) {
                keep("flat", reference, test);
            }
        }
    }
}

TEST(FlipTest, GrowsWithTheColourDifference)
{
    constexpr int kSize = 16;
    constexpr int kStep = 16;
    // Seven steps of 16 move a channel by 112 at most, from 128 to 240 or 16. An eighth upwards
    // would reach 256, which flat() would wrap to 0.
    constexpr int kSteps = 7;
    const Rgb base = {128, 128, 128};
    for (const Rgb& direction : {Rgb{1, 1, 1}, Rgb{-1, -1, -1}, Rgb{1, 0, 0}, Rgb{0, 1, 0},
                                 Rgb{0, 0, -1}, Rgb{1, -1, 0}}) {
        // Starting from zero with a strict comparison, the first step must already show some
        // error, and each later one more than the step before.
        double last = 0.0;
        for (int k = 1; k <= kSteps; ++k) {
            Rgb colour;
            for (int i = 0; i < 3; ++i) {
                colour[i] = base[i] + direction[i] * k * kStep;
            }
            const double error =
                flip(flat(kSize, kSize, base), flat(kSize, kSize, colour)).at(kSize / 2, kSize / 2);
            EXPECT_GT(error, last) << text(base) << " against " << text(colour);
            last = error;
        }
    }
}

// A step from base - d to base + d against flat base differs by d at every pixel, as much as
// the flat pictures base - d and base + d do, half and half; only the step has an edge.
TEST(FlipTest, AnEdgeCountsMoreThanAFlatChangeOfTheSameEnergy)
{
    constexpr int kSize = 40;
    // Base and step must keep base - d and base + d within 0 to 255; the tightest row, 64 and 63,
    // goes down to 1.
    for (const auto& [base, d] : {std::pair{128, 16}, {128, 32}, {192, 32}, {64, 63}}) {
        const Picture reference = flat(kSize, kSize, {base, base, base});
        Picture step = reference;
        for (int y = 0; y < kSize; ++y) {
            for (int x = kSize / 2; x < kSize; ++x) {
                paint(step, x, y, {base + d, base + d, base + d});
            }
            for (int x = 0; x < kSize / 2; ++x) {
                paint(step, x, y, {base - d, base - d, base - d});
            }
        }
        const Rgb darker = {base - d, base - d, base - d}, lighter = {base + d, base + d, base + d};
        const FlipMap edge = flip(reference, step);
        // Half of the step picture is darker and half lighter, so the mean of the two flat errors
        // is what it would score if its edge counted for nothing.
        const double flatChange = (flipMean(reference, flat(kSize, kSize, darker)) +
                                   flipMean(reference, flat(kSize, kSize, lighter))) /
                                  2.0;
        EXPECT_GT(edge.mean(), flatChange) << "grey " << base << " +- " << d;
        // At the edge, its first lighter pixel, against a lighter pixel far from it.
        EXPECT_GT(edge.at(kSize / 2, kSize / 2), edge.at(kSize - 1, kSize / 2))
            << "grey " << base << " +- " << d;
        if (HasFailure()) {
            keep("edge", reference, step);
        }
    }
}

// Chroma is seen in proportion to lightness, and L* rises more slowly than sRGB codes at the
// very bottom, so the same step of code counts less on black or dark grey than on light grey.
TEST(FlipTest, ADarkDifferenceCountsLessThanALightOneOfTheSameCodes)
{
    constexpr int kDark = 10;
    constexpr int kLight = 235;
    constexpr int kStep = 10;
    // A step along plain grey is missing here; it is compared after the loop, at the very ends of
    // the scale.
    for (const Rgb& direction : {Rgb{1, 0, 0}, Rgb{0, 1, 0}, Rgb{0, 0, 1}, Rgb{0, 1, 1}}) {
        double errors[2];
        int i = 0;
        for (const int grey : {kDark, kLight}) {
            const Rgb base = {grey, grey, grey};
            const Rgb moved = {grey + kStep * direction[0], grey + kStep * direction[1],
                               grey + kStep * direction[2]};
            // The loop visits the dark grey first, so errors[0] is the dark error and errors[1]
            // the light one. The highest code reached is 235 + 10 = 245.
            errors[i++] = flipMean(flat(1, 1, base), flat(1, 1, moved));
        }
        EXPECT_LT(errors[0], errors[1])
            << "a step of " << kStep << " codes along " << text(direction) << " on grey " << kDark
            << " and " << kLight;
    }
    const int black = 0, white = 255;
    // The same two pairs stand in the table of flat colours above, as 0.116571 for 0 against 10
    // and 0.137260 for 245 against 255.
    EXPECT_LT(flipMean(flat(1, 1, {black, black, black}),
                       flat(1, 1, {black + kStep, black + kStep, black + kStep})),
              flipMean(flat(1, 1, {white - kStep, white - kStep, white - kStep}),
                       flat(1, 1, {white, white, white})));
}

// A filter that sums to one leaves a flat colour as it was, which the flat-pair values above rely
// on. The taps grow or shrink with the resolution, so a coarse, the default and a fine one are
// tried.
TEST(FlipTest, ContrastFiltersSumToOne)
{
    for (const double pixelsPerDegree : {10.0, kPixelsPerDegree, 150.0}) {
        for (const FlipChannel channel :
             {FlipChannel::Achromatic, FlipChannel::RedGreen, FlipChannel::BlueYellow}) {
            const std::vector<FlipSeparableTerm> terms =
                flipContrastFilter(channel, pixelsPerDegree);
            ASSERT_FALSE(terms.empty());
            double sum = 0.0;
            for (const FlipSeparableTerm& term : terms) {
                double taps = 0.0;
                for (size_t i = 0; i < term.taps.size(); ++i) {
                    taps += term.taps[i];
                    // Taps that mirror about the middle keep the filter from shifting the picture;
                    // the odd count checked below gives it a middle tap.
                    EXPECT_DOUBLE_EQ(term.taps[i], term.taps[term.taps.size() - 1 - i]);
                }
                EXPECT_GT(term.weight, 0.0);
                EXPECT_EQ(term.taps.size() % 2, 1u);
                // A term applies the same taps along rows and along columns, so its
                // two-dimensional sum is the square of the one-dimensional one, times its weight:
                // taps adding up to 2 with weight 0.25 would contribute 1.
                sum += term.weight * taps * taps;
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << "channel " << static_cast<int>(channel) << " at "
                                         << pixelsPerDegree << " pixels per degree";
        }
    }
}

// A blue pixel on grey: a change the widest filter, the blue-yellow one, carries to its end.
TEST(FlipTest, APixelReachesExactlyAsFarAsTheFilters)
{
    const int reach = flipReach(kPixelsPerDegree);
    // Leaves room for a change one pixel past the reach on either side. With a reach of 10 the
    // size is 25 and the centre 12, so the farthest changes land at 1 and 23, inside 0 to 24.
    const int size = 2 * reach + 5;
    const int centre = size / 2;
    const Picture reference = flat(size, size, {128, 128, 128});
    for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
        for (const int distance : {reach, reach + 1}) {
            Picture test = reference;
            paint(test, centre + dx * distance, centre + dy * distance, {0, 0, 255});
            const float error = flip(reference, test).at(centre, centre);
            if (distance == reach) {
                EXPECT_GT(error, 0.0f)
                    << "a change " << distance << " pixels along (" << dx << ", " << dy << ")";
            } else {
                // Exactly zero, since all that the centre's filters cover is the same in both
                // pictures.
                EXPECT_EQ(error, 0.0f)
                    << "a change " << distance << " pixels along (" << dx << ", " << dy << ")";
            }
        }
    }
}

TEST(FlipTest, APatternGivesTheSameErrorsInsideALargerPicture)
{
    constexpr int kPattern = 32;
    constexpr int kWidth = 90, kHeight = 80;
    // The pattern covers columns 29 to 60 and rows 23 to 54, well inside 90 x 80, with unrelated
    // noise around it.
    constexpr int kLeft = 29, kBottom = 23;
    const int reach = flipReach(kPixelsPerDegree);
    const Picture reference = noise(kPattern, kPattern, 4), test = noise(kPattern, kPattern, 5);
    Picture largeReference = noise(kWidth, kHeight, 6), largeTest = noise(kWidth, kHeight, 7);
    for (int y = 0; y < kPattern; ++y) {
        for (int x = 0; x < kPattern; ++x) {
            // For the pattern's pixel (2, 1) the source byte is 3 * (32 + 2) = 102 and the target
            // 3 * (24 * 90 + 31) = 6573.
            const size_t from = 3 * (static_cast<size_t>(y) * kPattern + x);
            const size_t to = 3 * (static_cast<size_t>(y + kBottom) * kWidth + x + kLeft);
            std::copy_n(reference.rgb.begin() + from, 3, largeReference.rgb.begin() + to);
            std::copy_n(test.rgb.begin() + from, 3, largeTest.rgb.begin() + to);
        }
    }
    const FlipMap small = flip(reference, test), large = flip(largeReference, largeTest);
    // Only pixels at least the reach away from the pattern's border are compared: nearer ones take
    // in the border in the small picture and foreign noise in the large one. Twice the reach must
    // stay below 32, or no pixel is left to compare; a wider filter needs a larger pattern.
    for (int y = reach; y < kPattern - reach; ++y) {
        for (int x = reach; x < kPattern - reach; ++x) {
            EXPECT_NEAR(small.at(x, y), large.at(x + kLeft, y + kBottom), 1e-6)
                << "at (" << x << ", " << y << ") of the pattern";
        }
    }
}

// A one-pixel checker against its mean grey: plain from near, nearly gone from twice as far.
TEST(FlipTest, AFartherViewerSeesAFinePatternLess)
{
    constexpr int kSize = 64;
    constexpr int kMeanGrey = 188;  // sRGB of linear 0.5, the checker's mean light
    Picture checker = flat(kSize, kSize, {0, 0, 0});
    for (int y = 0; y < kSize; ++y) {
        // Starting at the row's parity shifts the white pixels by one on odd rows, which makes a
        // checker and not stripes.
        for (int x = y % 2; x < kSize; x += 2) {
            paint(checker, x, y, {255, 255, 255});
        }
    }
    const Picture grey = flat(kSize, kSize, {kMeanGrey, kMeanGrey, kMeanGrey});
    // Only the distance differs. Halving it halves the pixels per degree, so each square of the
    // checker looks twice as wide from near.
    const FlipViewing near{0.35, 0.7, 3840}, far{0.7, 0.7, 3840};
    const float nearError = flip(checker, grey, near).at(kSize / 2, kSize / 2);
    const float farError = flip(checker, grey, far).at(kSize / 2, kSize / 2);
    EXPECT_LT(farError, nearError / 4.0f)
        << "from " << near.distanceMetres << " m and " << far.distanceMetres << " m";
}

// The sweep sets many pictures against one truth from a worker thread a core: a kept reference
// must give exactly what flip() gives, whichever thread asks, and refuse what flip() refuses.
TEST(FlipReferenceTest, GivesWhatFlipGivesFromSeveralThreadsAtOnce)
{
    const Picture reference = noise(41, 29, 8);
    // Built once and then shared by all the workers, which only ask it for comparisons.
    const FlipReference kept(reference);
    std::vector<Picture> tests;
    for (unsigned seed = 9; seed < 15; ++seed) {
        tests.push_back(noise(41, 29, seed));
    }
    // Sized before any worker starts, so that each writes an element of its own and the vector
    // never moves under them; no lock is needed.
    std::vector<FlipMap> maps(tests.size());
    std::vector<std::thread> workers;
    for (size_t t = 0; t < tests.size(); ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the workers, which are joined below.
        workers.emplace_back([&, t] { maps[t] = kept.against(tests[t]); });
    }
    // The maps may be read only after this, and destroying a thread that was not joined would end
    // the program.
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (size_t t = 0; t < tests.size(); ++t) {
        // Equal bit for bit in value, with no tolerance: keeping the reference's share of the work
        // must not change the result.
        EXPECT_EQ(maps[t].error, flip(reference, tests[t]).error) << "test picture " << t;
    }
    // One column narrower than the reference's 41. The refusals are checked on the test's own
    // thread, since an exception leaving a worker would end the program.
    EXPECT_THROW(kept.against(noise(40, 29, 1)), std::invalid_argument);
    EXPECT_THROW(FlipReference(Picture{}), std::invalid_argument);
}

// The map's picture must show more error brighter, from black where the pictures agree.
TEST(FlipPictureTest, MoreErrorIsAlwaysBrighter)
{
    constexpr int kSteps = 101;
    FlipMap map{kSteps, 1, {}};
    // Errors run from 0 to 1 in steps of 0.01, so i = 25 gives 0.25.
    for (int i = 0; i < kSteps; ++i) {
        map.error.push_back(static_cast<float>(i) / (kSteps - 1));
    }
    const Picture picture = flipPicture(map);
    // Stops the test on a wrong size, because the indexing below has no bounds check.
    ASSERT_EQ(picture.rgb.size(), 3u * kSteps);
    // The Rec. 709 luminance weights, applied to the stored codes without undoing their gamma.
    // They add up to one, so the result stays on the scale of 0 to 255.
    const auto light = [&](int i) {
        return 0.2126 * picture.rgb[3 * i] + 0.7152 * picture.rgb[3 * i + 1] +
               0.0722 * picture.rgb[3 * i + 2];
    };
    EXPECT_LT(light(0), 5.0) << "no error";
    for (int i = 1; i < kSteps; ++i) {
        // Strictly brighter at each step of 0.01, even after rounding to whole codes, so no two
        // neighbouring steps may share a colour.
        EXPECT_GT(light(i), light(i - 1))
            << "error " << map.error[i] << " against " << map.error[i - 1];
    }
}

}  // namespace
