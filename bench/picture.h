// Pictures read back from GL, and written as PNG files.
#ifndef JITTERSCENE_BENCH_PICTURE_H
#define JITTERSCENE_BENCH_PICTURE_H

#include <string>
#include <vector>

// 8-bit RGB; rows run bottom to top, as GL reads them, so (0, 0) is the lower-left pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// The lower-left width x height pixels of the current read buffer.
Picture readPicture(int width, int height);

// Writes `picture` as a PNG file, which appears only once it is whole. Returns false when it
// cannot be written, with the file and the reason in `failure` when that is given.
bool writePng(const std::string& path, const Picture& picture, std::string* failure = nullptr);

#endif
