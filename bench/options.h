// The benchmark's command line.
#ifndef JITTERSCENE_BENCH_OPTIONS_H
#define JITTERSCENE_BENCH_OPTIONS_H

#include <string>
#include <vector>

struct WindowSize {
    int width = 0;
    int height = 0;
};

// "WIDTHxHEIGHT", as --size takes it.
std::string sizeName(WindowSize size);

// The most passes --passes takes. At 128, the accumulation buffer already brings codes back up
// to a dozen steps low (the sweep measures it), and a frame costs over a hundred plain passes.
inline constexpr int kMaxPasses = 128;

// The scenes beside the program's have all their still points measured at window sizes of up to
// this many pixels; at larger ones, only those that set the techniques apart, as each scene's
// truth there takes most of the sweep's time.
inline constexpr long kScenesLargestPixels = 250L * 250;
// Whether every still point of the scenes is measured at `size`, not only those that set the
// techniques apart.
inline bool holdsScenes(WindowSize size)
{
    return static_cast<long>(size.width) * size.height <= kScenesLargestPixels;
}

// The sweep times every point once a round; fewer rounds than this give no quartiles to speak of.
inline constexpr int kMinimumRounds = 5;

struct Options {
    // 250x250, 500x500 and 1000x1000 unless --size is given; with --sweep, 250x250 and 1000x1000.
    std::vector<WindowSize> sizes;
    int frames = 30;
    bool json = false;
    std::string imagesDir;  // empty: no pictures
    bool sweep = false;
    std::vector<int>
        passes;  // for --sweep, powers of two, each once: 1, 2, 4, ..., 64 unless --passes is given
    // For --sweep, the benchmark's scenes measured beside the program's, whose points are
    // always measured (its solids may be named too): every scene unless --size or --scenes is
    // given, none where --size is given alone.
    std::vector<std::string> scenes;
    // Those of them measured at sizes past kScenesLargestPixels: all of --scenes, or by default
    // as many as the default sweep has time for.
    std::vector<std::string> largeScenes;
    bool help = false;
    // Set only by the benchmark itself, re-running itself as a child to measure one part at
    // another thread count: "rounds", "first-accumulation", "first-framebuffer", "first-floor".
    std::string part;
};

// Parses the whole command line, before GLUT has seen it: GLUT's own options (-display,
// -geometry, ...) are passed over, left for glutInit. A bad command line throws a BenchError
// of the command line's fault, naming the argument at fault.
Options parseOptions(int argc, const char* const* argv);

// The options, one a line, as --help prints them.
std::string usage();

#endif
