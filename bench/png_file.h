// Writing RGB pictures as PNG files.
#ifndef JITTERSCENE_BENCH_PNG_FILE_H
#define JITTERSCENE_BENCH_PNG_FILE_H

#include <string>

// Writes width x height 8-bit RGB pixels whose rows run bottom to top, as GL reads them.
// Returns false when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const unsigned char* rgb);

#endif
