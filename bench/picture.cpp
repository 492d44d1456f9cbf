// Reading pictures back from GL, and PNG output through libpng.
#include "bench/picture.h"

#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <memory>

// Waits for all drawing to finish, then copies the pixels into a buffer of exactly 3 * width *
// height bytes, with no gap between rows. The size is computed in size_t, so a large picture does
// not overflow int.
Picture readPicture(int width, int height)
{
    Picture picture{width, height,
                    std::vector<unsigned char>(3 * static_cast<size_t>(width) * height)};
    glFinish();
    // GL pads each row to a multiple of 4 bytes by default: at width 5 a row of 15 bytes would
    // take 16, skewing the picture and running past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, picture.rgb.data());
    return picture;
}

bool writePng(const std::string& path, const Picture& picture)
{
    const int width = picture.width;
    const int height = picture.height;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error in any later call by jumping back here, where setjmp then returns
    // non-zero. A failed allocation leaves info null, and the test stops before png_jmpbuf touches
    // a null png.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG rows run top to bottom.
    for (int y = height - 1; y >= 0; --y) {
        png_write_row(png, &picture.rgb[3 * static_cast<size_t>(y) * width]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
