// Command-line parsing for jitterscene-bench.
#include "bench/options.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A decimal number from 1 up, all of `text` and nothing else.
bool parseCount(const std::string& text, int& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    errno = 0;
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || parsed < 1 || parsed > 1000000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

WindowSize parseSize(const std::string& text)
{
    const size_t x = text.find('x');
    WindowSize size;
    if (x == std::string::npos || !parseCount(text.substr(0, x), size.width) ||
        !parseCount(text.substr(x + 1), size.height)) {
        throw UsageError("--size " + text + ": expected WIDTHxHEIGHT, each at least 1");
    }
    return size;
}

}  // namespace

Options parseOptions(int argc, const char* const* argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError(argument + ": needs a value");
            }
            return argv[++i];
        };
        if (argument == "--size") {
            options.sizes.push_back(parseSize(value()));
        } else if (argument == "--frames") {
            const std::string text = value();
            if (!parseCount(text, options.frames)) {
                throw UsageError("--frames " + text + ": expected a whole number from 1");
            }
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--images") {
            options.imagesDir = value();
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else {
            throw UsageError("unknown argument '" + argument + "'");
        }
    }
    if (options.sizes.empty()) {
        options.sizes = {{250, 250}, {500, 500}, {1000, 1000}};
    }
    return options;
}

const char* usage()
{
    return "usage: jitterscene-bench [GLUT options] [--size WxH]... [--frames N] [--json] "
           "[--images DIR]\n"
           "  --size WxH    window size to measure; repeatable (default 250x250, 500x500, "
           "1000x1000)\n"
           "  --frames N    timed frames per measurement, after a warm-up (default 30)\n"
           "  --json        print the results as JSON instead of a table\n"
           "  --images DIR  save the compared pictures as PNG files in DIR\n";
}
