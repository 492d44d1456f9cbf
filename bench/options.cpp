// Command-line parsing for jitterscene-bench, by CLI11.
#include "bench/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "bench/error.h"
#include "bench/scenes/scenes.h"

namespace {

// A command line the benchmark cannot run; the line names the argument at fault.
BenchError usageError(const std::string& line)
{
    return BenchError(line, BenchError::Fault::CommandLine);
}

// A decimal number from 1 to `limit`, all of `text` and nothing else.
bool parseCount(const std::string& text, int limit, int& value)
{
    // Nine digits at most stay below 10^9, so neither strtol nor the cast to int can overflow.
    // Signs, spaces and decimal points are refused here, while leading zeros pass: 007 is 7.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    if (parsed < 1 || parsed > limit) {
        return false;
    }
    // Written only on success, so a refused text leaves the caller's `value` as it was.
    value = static_cast<int>(parsed);
    return true;
}

WindowSize parseSize(const std::string& text)
{
    // Splits at the first x. In 250x250x3 the height text becomes 250x3, which parseCount refuses
    // for its letter.
    const size_t x = text.find('x');
    WindowSize size;
    if (x == std::string::npos || !parseCount(text.substr(0, x), 1000000, size.width) ||
        !parseCount(text.substr(x + 1), 1000000, size.height)) {
        throw CLI::ValidationError("--size", text + " is not WIDTHxHEIGHT, each at least 1");
    }
    return size;
}

// "N,N,...": each a number of passes, none empty; a number given twice is measured once.
std::vector<int> parsePasses(const std::vector<std::string>& lists)
{
    // Lists from repeated options are merged in order of first appearance: 8,2 and then 2,4 give
    // 8, 2, 4.
    std::vector<int> passes;
    for (const std::string& list : lists) {
        if (list.empty()) {
            throw usageError("--passes: the list is empty");
        }
        size_t start = 0;
        while (true) {
            const size_t comma = list.find(',', start);
            // With no comma left, `comma` is npos and the length stays larger than what remains,
            // so substr takes the rest. After a trailing comma, `start` equals the list's length
            // and the item is empty, which is refused below.
            const std::string item = list.substr(start, comma - start);
            int value = 0;
            if (item.empty()) {
                throw usageError("--passes: " + list + " has an empty element");
            }
            // The Hammersley set is stratified only for a power of two.
            if (!parseCount(item, kMaxPasses, value) || (value & (value - 1)) != 0) {
                // A power of two has one bit set: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass
                // that bit test, so parseCount has to refuse it first.
                throw usageError("--passes: " + item + " is not a power of two from 1 to " +
                                 std::to_string(kMaxPasses) +
                                 " (1, 2, 4, ...): the Hammersley set is stratified only for "
                                 "those");
            }
            if (std::find(passes.begin(), passes.end(), value) == passes.end()) {
                passes.push_back(value);
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    return passes;
}

// CLI11 prefixes the message with the option's name.
// Names the range, so that a number beyond it is seen to be too large, not malformed.
CLI::Validator countUpTo(int limit)
{
    // CLI11 takes an empty string from the validator as acceptance and anything else as the error
    // message. `limit` is captured by value, because the validator outlives this call.
    return CLI::Validator(
        [limit](std::string& text) {
            int ignored = 0;
            return parseCount(text, limit, ignored)
                       ? std::string()
                       : text + " is not a whole number from 1 to " + std::to_string(limit);
        },
        "");
}

// Ties the CLI11 parser to the variables it fills. The options registered in the constructor hold
// references to the members, so the object must stay where it is until parsing is done and the
// results are copied out.
struct CommandLine {
    CLI::App app{"", "jitterscene-bench"};
    Options options;
    // Sizes and passes are kept as raw text here; parseOptions converts them after CLI11 has
    // finished, so their syntax errors get messages of their own.
    std::vector<std::string> sizes;
    std::vector<std::string> passes;

    // Static, so that parseOptions can use the same list for its default as the --scenes check
    // uses for the accepted names.
    static std::vector<std::string> sceneNames()
    {
        std::vector<std::string> names;
        for (const BenchScene* scene : sweptScenes()) {
            names.push_back(scene->name);
        }
        return names;
    }

    CommandLine()
    {
        // Makes parse throw CLI::CallForHelp, which parseOptions turns into Options::help.
        app.set_help_flag("-h,--help", "print this and end");
        app.get_formatter()->column_width(22);
        app.footer(
            "The sweep's errors are the RMSE against the ground truth and FLIP, the difference a "
            "viewer sees when flipping between a picture and the truth, 0-1 (Andersson et al., "
            "\"FLIP: A Difference Evaluator for Alternating Images\", Proc. ACM Comput. Graph. "
            "Interact. Tech., 2020).\n"
            "GLUT's own options, such as -display DISPLAY, go on to GLUT.");
        app.add_option("--size", sizes,
                       "a window size to measure; repeatable (default: 250x250 500x500 1000x1000)")
            ->type_name("WxH");
        // Without the option, `frames` keeps the 30 set in Options. Only the general range is
        // checked here; the higher minimum for --sweep depends on another option, so parseOptions
        // checks it after parsing.
        app.add_option("--frames", options.frames,
                       "timed frames per measurement, after a warm-up; with --sweep, rounds, "
                       "at least 5 (default 30; fewer make a quicker and noisier sweep)")
            ->type_name("N")
            ->check(countUpTo(1000000));
        app.add_flag("--json", options.json, "print the results as JSON instead of a table");
        app.add_option(
               "--images", options.imagesDir,
               "save the compared pictures as PNG in DIR, the sweep's each with its FLIP map "
               "(and the maps' colour scale, flip-scale)")
            ->type_name("DIR");
        app.add_flag("--sweep", options.sweep,
                     "measure passes, blending, multisampling, supersampling and a post-process "
                     "filter, with their shimmer (sizes: 250x250 1000x1000)");
        // Split here, not by CLI11, which would drop empty elements unseen.
        app.add_option(
               "--passes", passes,
               "the passes a frame the sweep measures, powers of two (default 1,2,4,8,16,32,64)")
            ->type_name("N[,N...]")
            ->needs("--sweep");
        // The delimiter splits the list first, so IsMember judges each name by itself.
        app.add_option("--scenes", options.scenes,
                       "the benchmark's scenes the sweep measures beside the program's solids, "
                       "which it always measures, at sizes past 250x250 by their plain pass, the "
                       "program's passes, 3x3 supersampling, multisampling and the post filter "
                       "alone (default with no --size: all of them, and at 1000x1000 specular "
                       "and fence)")
            ->type_name("NAME[,NAME...]")
            ->delimiter(',')
            ->check(CLI::IsMember(sceneNames()))
            ->needs("--sweep");
        // Combining this with --sweep is refused in parseOptions, not here.
        app.add_option("--part", options.part,
                       "used by the benchmark itself, which re-runs itself to measure each "
                       "thread count: one part of the cost, measured in this process, as JSON")
            ->type_name("PART")
            ->check(CLI::IsMember(
                {"rounds", "first-accumulation", "first-framebuffer", "first-floor"}));
    }
};

// The arguments without GLUT's own options and their values, which glutInit takes later.
std::vector<const char*> withoutGlutOptions(int argc, const char* const* argv)
{
    // freeglut's own options, and whether each takes a value.
    static const struct {
        const char* name;
        bool valued;
    } glutOptions[] = {{"-display", true},   {"-geometry", true}, {"-direct", false},
                       {"-indirect", false}, {"-iconic", false},  {"-gldebug", false},
                       {"-sync", false}};
    std::vector<const char*> rest;
    for (int i = 0; i < argc; ++i) {
        // Names must match whole; anything else, misspelt GLUT options included, is left for CLI11
        // to judge.
        const auto glut =
            std::find_if(std::begin(glutOptions), std::end(glutOptions),
                         [&](const auto& o) { return std::strcmp(o.name, argv[i]) == 0; });
        // The first argument is the program's name, which CLI11 expects at the front, so it is
        // kept whatever it says.
        if (i == 0 || glut == std::end(glutOptions)) {
            rest.push_back(argv[i]);
        } else if (glut->valued && ++i == argc) {
            // The increment in the condition above both skips the option's value and detects a
            // missing one: -display :0 --json leaves only --json, while a final -display ends up
            // here.
            throw usageError(std::string(glut->name) + " needs a value");
        }
    }
    return rest;
}

}  // namespace

// Works in stages: GLUT's options are set aside, CLI11 parses the rest, the raw texts are
// converted, and then come the checks and defaults that depend on several options at once.
// Defaults are filled in late, because some of them depend on whether the user gave an option at
// all.
Options parseOptions(int argc, const char* const* argv)
{
    CommandLine line;
    const std::vector<const char*> ours = withoutGlutOptions(argc, argv);
    try {
        line.app.parse(static_cast<int>(ours.size()), ours.data());
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from CLI11's ParseError, so it must be caught first or a request for
        // help would count as a bad command line. The early return skips the checks and defaults
        // below, so a caller should look at `help` before anything else.
        line.options.help = true;
        return line.options;
    } catch (const CLI::ParseError& error) {
        // CLI11's exceptions end here; callers see a BenchError.
        throw usageError(error.what());
    }
    Options options = line.options;
    try {
        for (const std::string& size : line.sizes) {
            options.sizes.push_back(parseSize(size));
        }
    } catch (const CLI::ValidationError& error) {
        throw usageError(error.what());
    }
    options.passes = parsePasses(line.passes);
    // An empty imagesDir alone cannot tell an absent option from one given an empty name, hence
    // the count.
    if (line.app.count("--images") > 0 && options.imagesDir.empty()) {
        throw usageError("--images: the folder's name is empty");
    }
    // Most likely an option that lost its way, as in --images --json.
    if (options.imagesDir.rfind('-', 0) == 0) {
        // rfind from position 0 matches only a leading dash, so a dash later in the name is
        // accepted.
        throw usageError("--images: " + options.imagesDir +
                         " is an option, not a folder; a folder of that name is ./" +
                         options.imagesDir);
    }
    if (options.sweep && !options.part.empty()) {
        throw usageError("--part: " + options.part +
                         " is one part of the cost report, not of --sweep");
    }
    // Has to be read before the default sizes are filled in below, after which `sizes` is never
    // empty.
    const bool sized = !options.sizes.empty();
    // Holds for an explicit --scenes list, and for --size given alone, where both lists stay
    // empty.
    options.largeScenes = options.scenes;
    // --sweep alone measures every scene; --sweep --size 500x500 measures none unless --scenes
    // names them.
    if (options.sweep && !sized && line.app.count("--scenes") == 0) {
        options.scenes = CommandLine::sceneNames();
        // Each scene adds some three minutes at 1000 x 1000, most of it its truth in every view:
        // the default sweep has time for two of them there.
        options.largeScenes = {"specular", "fence"};
    }
    if (options.sizes.empty()) {
        options.sizes = options.sweep
                            ? std::vector<WindowSize>{{250, 250}, {1000, 1000}}
                            : std::vector<WindowSize>{{250, 250}, {500, 500}, {1000, 1000}};
    }
    // Without --sweep, `passes` stays empty, as --passes itself requires --sweep.
    if (options.sweep && options.passes.empty()) {
        options.passes = {1, 2, 4, 8, 16, 32, 64};
    }
    // Other runs may use as few as 1 frame; with --sweep, 4 is refused and 5 is accepted.
    if (options.sweep && options.frames < kMinimumRounds) {
        throw usageError("--frames: " + std::to_string(options.frames) +
                         " is too few rounds for --sweep, which needs at least " +
                         std::to_string(kMinimumRounds) + " for its quartiles");
    }
    return options;
}

std::string usage()
{
    // A fresh CommandLine is enough, since its constructor registers every option; nothing needs
    // to be parsed first.
    return CommandLine().app.help();
}

std::string sizeName(WindowSize size)
{
    // The form parseSize reads back: 250 and 500 give 250x500.
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}
