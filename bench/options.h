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

// Each pass adds 1/N of an 8-bit colour to an accumulation buffer of 16 bits a channel, whose
// steps are 1/32767: beyond 128 passes, one step of a pass's colour falls below one of them.
inline constexpr int kMaxPasses = 128;

struct Options {
    // 250x250, 500x500 and 1000x1000 unless --size is given; with --sweep, 250x250 and 1000x1000.
    std::vector<WindowSize> sizes;
    int frames = 30;
    bool json = false;
    std::string imagesDir;  // empty: no pictures
    bool sweep = false;
    std::vector<int> passes;  // for --sweep: 1, 2, 4, ..., 64 unless --passes is given
    bool help = false;
};

// A bad command line; the message names the argument at fault.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses the arguments that GLUT has left, after argv[0].
Options parseOptions(int argc, const char* const* argv);

// The options, one a line, as --help prints them.
std::string usage();

#endif
