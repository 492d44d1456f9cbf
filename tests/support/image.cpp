// Reading pictures back and saving them, so a failed probe leaves evidence behind.
#include "support/image.h"

#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

Rgb Image::at(int x, int y) const
{
    const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
    return {p[0], p[1], p[2]};
}

std::ostream& operator<<(std::ostream& out, const Rgb& colour)
{
    return out << '(' << colour.r << ", " << colour.g << ", " << colour.b << ')';
}

Image readColourBuffer(int width, int height)
{
    Image image{width, height, std::vector<unsigned char>(3 * static_cast<size_t>(width) * height)};
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data());
    return image;
}

bool savePng(const Image& image, const std::string& path)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG rows run top to bottom.
    for (int y = image.height - 1; y >= 0; --y) {
        png_write_row(png, &image.rgb[3 * static_cast<size_t>(y) * image.width]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string testFileName(const std::string& suffix)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + suffix;
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

testing::AssertionResult probeRgb(const Image& image, int x, int y, Rgb expected, int tolerance)
{
    const Rgb observed = image.at(x, y);
    if (std::abs(observed.r - expected.r) <= tolerance &&
        std::abs(observed.g - expected.g) <= tolerance &&
        std::abs(observed.b - expected.b) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "probe (" << x << ", " << y << "): expected " << expected
                                       << " within " << tolerance << ", observed " << observed;
}

const Image& PictureKeeper::keep(const std::string& label, Image image)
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
        const std::string path =
            (std::filesystem::current_path() / testFileName("-" + label + ".png")).string();
        if (savePng(image, path)) {
            std::printf("saved the picture it saw: %s\n", path.c_str());
        }
    }
}
