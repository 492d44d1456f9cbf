// The benchmark's command line.
#ifndef JITTERSCENE_BENCH_OPTIONS_H
#define JITTERSCENE_BENCH_OPTIONS_H

#include <stdexcept>
#include <string>
#include <vector>

struct WindowSize {
    int width = 0;
    int height = 0;
};

struct Options {
    std::vector<WindowSize> sizes;  // 250x250, 500x500 and 1000x1000 unless --size is given
    int frames = 30;
    bool json = false;
    std::string imagesDir;  // empty: no pictures
    bool help = false;
};

// A bad command line; the message names the argument at fault.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses the arguments that GLUT has left, after argv[0].
Options parseOptions(int argc, const char* const* argv);

const char* usage();

#endif
