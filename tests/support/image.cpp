// Probes that say what they saw, and PNGs of what a failed test read.
#include "support/image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

// Reads, compares, averages and measures pictures held as packed RGB bytes, bottom row first.
// Checks that work by coordinates go through pixelAt; picturesMatch repeats probeRgb over a whole
// picture and reuses its messages, and litAreaScalesLike compares two results of litArea. A
// PictureKeeper holds pictures in memory until saveIfFailed writes them, which has to happen while
// the test is still running, since testFileName asks GoogleTest for the current test.
Rgb pixelAt(const Picture& image, int x, int y)
{
    // Rows follow each other without padding: in a picture 4 pixels wide, (1, 2) starts at byte 3
    // * (2 * 4 + 1) = 27. The caller keeps x and y inside the picture.
    const unsigned char* p = &image.rgb[3 * (static_cast<size_t>(y) * image.width + x)];
    return {p[0], p[1], p[2]};
}

std::ostream& operator<<(std::ostream& out, const Rgb& colour)
{
    return out << '(' << colour.r << ", " << colour.g << ", " << colour.b << ')';
}

bool contains(const Picture& image, Rgb colour)
{
    // Steps by whole pixels, so a match cannot straddle two neighbours; an empty picture contains
    // no colour.
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
        if (image.rgb[i] == colour.r && image.rgb[i + 1] == colour.g &&
            image.rgb[i + 2] == colour.b) {
            return true;
        }
    }
    return false;
}

int differingPixels(const Picture& a, const Picture& b)
{
    int count = 0;
    for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3) {
        // The comparison adds 0 or 1, so a pixel that differs in all three channels still counts
        // once.
        count +=
            a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    }
    return count;
}

bool isUniform(const Picture& image)
{
    // Each byte is held against the same channel of the first pixel: byte 7 against byte 1, both
    // green. A picture of one pixel, or none, is uniform.
    for (size_t i = 3; i < image.rgb.size(); ++i) {
        if (image.rgb[i] != image.rgb[i % 3]) {
            return false;
        }
    }
    return true;
}

std::optional<Picture> readPng(const std::string& path)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        return std::nullopt;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Picture picture;
    // With no error handler of its own, libpng reports an error in any later call by jumping back
    // here, so a damaged file ends as no picture. A null info also covers a failed png, and is
    // tested first because png_jmpbuf needs a valid one.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // Only this format gives rows of exactly 3 * width bytes in a single pass, which the buffer
    // and the loop below rely on.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8 ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.rgb.resize(3 * static_cast<size_t>(picture.width) * picture.height);
    // PNG rows run top to bottom, GL's bottom to top.
    for (int y = picture.height - 1; y >= 0; --y) {
        png_read_row(png, &picture.rgb[3 * static_cast<size_t>(y) * picture.width], nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

std::string testFileName(const std::string& suffix)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + suffix;
    // Parameterized tests have slashes in their names, which would be taken for folders:
    // Sizes/Window.Draws/0 becomes Sizes_Window.Draws_0.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

testing::AssertionResult probeRgb(const Picture& image, int x, int y, Rgb expected, int tolerance)
{
    const Rgb observed = pixelAt(image, x, y);
    // The limit is inclusive: 100 with a tolerance of 2 accepts 98 to 102.
    if (std::abs(observed.r - expected.r) <= tolerance &&
        std::abs(observed.g - expected.g) <= tolerance &&
        std::abs(observed.b - expected.b) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "probe (" << x << ", " << y << "): expected " << expected
                                       << " within " << tolerance << ", observed " << observed;
}

testing::AssertionResult picturesMatch(const Picture& observed, const Picture& expected,
                                       int tolerance, int allowedBeyond)
{
    int differing = 0;
    testing::Message firstFew;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            // The loops follow the size of `expected`, so `observed` must have the same size.
            const testing::AssertionResult probe =
                probeRgb(observed, x, y, pixelAt(expected, x, y), tolerance);
            // Every failing pixel is counted, but only the first five are described, to keep the
            // message short.
            if (!probe && ++differing <= 5) {
                firstFew << "\n  " << probe.message();
            }
        }
    }
    if (differing <= allowedBeyond) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << differing << " pixels differ by more than " << tolerance;
    if (allowedBeyond > 0) {
        failure << " (at most " << allowedBeyond << " may)";
    }
    return failure << ", among them:" << firstFew;
}

double srgbToLinear(double c)
{
    // The thresholds of the two functions correspond, 0.04045 / 12.92 being about 0.0031308, so a
    // value converted there and back uses the same branch both ways.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double unchanged(double c)
{
    return c;
}

Picture meanOf(const std::vector<const Picture*>& images, double (*decode)(double),
               double (*encode)(double))
{
    // Needs at least one picture; the first sets the size for all.
    Picture mean{images[0]->width, images[0]->height,
                 std::vector<unsigned char>(images[0]->rgb.size())};
    for (size_t i = 0; i < mean.rgb.size(); ++i) {
        double sum = 0.0;
        for (const Picture* image : images) {
            sum += decode(image->rgb[i] / 255.0);
        }
        // Black and white average to 128 with `unchanged` (127.5 rounded), but to 188 when decoded
        // and encoded as sRGB.
        mean.rgb[i] = static_cast<unsigned char>(std::lround(255.0 * encode(sum / images.size())));
    }
    return mean;
}

const Picture& PictureKeeper::keep(const std::string& label, Picture image)
{
    pictures_.emplace_back(label, std::move(image));
    return pictures_.back().second;
}

void PictureKeeper::saveIfFailed()
{
    if (!testing::Test::HasFailure()) {
        return;
    }
    for (const auto& [label, image] : pictures_) {
        // The label is part of the name, so two pictures kept under one label in a test get the
        // same path.
        const std::string path =
            (std::filesystem::current_path() / testFileName("-" + label + ".png")).string();
        if (writePng(path, image)) {
            std::printf("saved the picture it saw: %s\n", path.c_str());
        }
    }
}

Box litArea(const Picture& image)
{
    // Starts inside out, so the first lit pixel sets all four edges; a wholly black picture
    // returns the box like this.
    Box box{1e9, -1e9, 1e9, -1e9};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb p = pixelAt(image, x, y);
            if (p.r + p.g + p.b > 0) {
                // The far edges are one past the pixel: a single lit pixel at (3, 5) gives left 3,
                // right 4, bottom 5, top 6.
                box = {std::min<double>(box.left, x), std::max<double>(box.right, x + 1),
                       std::min<double>(box.bottom, y), std::max<double>(box.top, y + 1)};
            }
        }
    }
    return box;
}

testing::AssertionResult litAreaScalesLike(const Picture& shown, const Picture& fresh)
{
    const double scale = static_cast<double>(shown.height) / fresh.height;
    const Box before = litArea(fresh);
    const Box now = litArea(shown);
    const double x0 = fresh.width / 2.0;
    const double y0 = fresh.height / 2.0;
    const double x1 = shown.width / 2.0;
    const double y1 = shown.height / 2.0;
    // An edge pixel may light up or not at either size.
    constexpr double kEdgePixels = 2.0;
    // Distances are signed and taken from each picture's centre. From 400x300 to 800x600 the scale
    // is 2, so a left edge at 150, which is -50 from the centre, is expected at -100, or 300 in
    // the larger picture.
    const struct {
        const char* name;
        double seen, expected;
    } edges[] = {{"left", now.left - x1, (before.left - x0) * scale},
                 {"right", now.right - x1, (before.right - x0) * scale},
                 {"bottom", now.bottom - y1, (before.bottom - y0) * scale},
                 {"top", now.top - y1, (before.top - y0) * scale}};
    for (const auto& edge : edges) {
        if (std::abs(edge.seen - edge.expected) > kEdgePixels) {
            return testing::AssertionFailure()
                   << "at " << shown.width << "x" << shown.height << " the lit area's " << edge.name
                   << " edge is " << edge.seen << " px from the centre, expected " << edge.expected
                   << " (within " << kEdgePixels << ")";
        }
    }
    return testing::AssertionSuccess();
}
