// Reading pictures back from GL, and PNG output through libpng.
#include "picture/picture.h"

#include <GL/gl.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

Picture readPicture(int width, int height)
{
    Picture picture{width, height,
                    std::vector<unsigned char>(3 * static_cast<size_t>(width) * height)};
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, picture.rgb.data());
    return picture;
}

namespace {

// libpng's writes, each checked; a short one ends the image through png_error.
void writeBytes(png_structp png, png_bytep data, size_t length)
{
    if (std::fwrite(data, 1, length, static_cast<FILE*>(png_get_io_ptr(png))) != length) {
        png_error(png, "write failed");
    }
}

void flushBytes(png_structp png)
{
    if (std::fflush(static_cast<FILE*>(png_get_io_ptr(png))) != 0) {
        png_error(png, "flush failed");
    }
}

// The failure is reported once, by the caller, with its reason; libpng would print its own.
void quietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The whole PNG into `file`; false when libpng or a write fails, errno saying why.
bool encodePng(FILE* file, const Picture& picture)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, &info);
        errno = ENOMEM;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        const int error = errno;
        png_destroy_write_struct(&png, &info);
        errno = error;
        return false;
    }
    const int width = picture.width;
    const int height = picture.height;
    png_set_write_fn(png, file, writeBytes, flushBytes);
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

}  // namespace

bool writePng(const std::string& path, const Picture& picture, std::string* failure)
{
    try {
        writeFileWhole(path, [&picture](FILE* file) { return encodePng(file, picture); });
    } catch (const OutputError& error) {
        if (failure != nullptr) {
            *failure = error.what();
        }
        return false;
    }
    return true;
}
