// The benchmark's command line: what it takes, and what it refuses naming the argument.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/error.h"
#include "bench/options.h"

namespace {

// Arguments after the program name, and what parsing them must give.
struct GoodArguments {
    // Goes straight into the test's name through the generator at the foot of the table, so it
    // must be unique in the table and hold only letters, digits and underscores.
    const char* name;
    std::vector<const char*> args;
    // How many sizes the options must hold. The expected width and height cover only the first of
    // them.
    size_t sizes;
    int firstWidth, firstHeight, frames;
    bool json;
    std::string imagesDir;
    bool sweep;
    // The expected list in order: numbers stay in the order first given, across repeated --passes
    // flags, and a repeat is dropped. So "32,1" followed by "128" gives {32, 1, 128}, and "2,1,2"
    // followed by "1" gives {2, 1}. Without --sweep it is empty.
    std::vector<int> passes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's own
// namespace. Without it a failing case would be printed as raw bytes.
void PrintTo(const GoodArguments& c, std::ostream* out)
{
    *out << c.name;
}

// Rows are filled by position, so a new field in the struct needs a value at the same place in
// each row. The defaults depend on the mode: three sizes without --sweep, two with it.
const GoodArguments kGoodArguments[] = {
    {"Defaults", {}, 3, 250, 250, 30, false, "", false, {}},
    {"TwoSizes", {"--size", "64x48", "--size", "1x1"}, 2, 64, 48, 30, false, "", false, {}},
    {"Everything",
     {"--frames", "7", "--json", "--images", "out", "--size", "1000x20"},
     1,
     1000,
     20,
     7,
     true,
     "out",
     false,
     {}},
    {"SweepDefaults", {"--sweep"}, 2, 250, 250, 30, false, "", true, {1, 2, 4, 8, 16, 32, 64}},
    {"SweepPasses",
     {"--sweep", "--passes", "32,1", "--passes", "128", "--size", "10x10", "--frames", "5"},
     1,
     10,
     10,
     5,
     false,
     "",
     true,
     {32, 1, 128}},
    // A number of passes given twice is one point, measured once.
    {"SweepPassesRepeated",
     {"--sweep", "--passes", "2,1,2", "--passes", "1"},
     2,
     250,
     250,
     30,
     false,
     "",
     true,
     {2, 1}},
    // GLUT's own options, and their values, are left to glutInit.
    {"GlutOptionsPassedOver",
     {"-display", ":7", "--frames", "2", "-sync", "-geometry", "10x10", "-iconic"},
     3,
     250,
     250,
     2,
     false,
     "",
     false,
     {}},
};

class GoodArgumentsTest : public testing::TestWithParam<GoodArguments> {};

TEST_P(GoodArgumentsTest, AreParsed)
{
    const GoodArguments& c = GetParam();
    std::vector<const char*> argv{"jitterscene-bench"};
    // The vector ends at the last argument, with no null pointer after it as main's argv has, so
    // the parser must stop at argc. The program's name counts: one flag gives an argc of 2.
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Options options = parseOptions(static_cast<int>(argv.size()), argv.data());
    // An assertion that ends the test, because the next lines read sizes[0], which an empty list
    // does not have.
    ASSERT_EQ(options.sizes.size(), c.sizes);
    EXPECT_EQ(options.sizes[0].width, c.firstWidth);
    EXPECT_EQ(options.sizes[0].height, c.firstHeight);
    EXPECT_EQ(options.frames, c.frames);
    EXPECT_EQ(options.json, c.json);
    EXPECT_EQ(options.imagesDir, c.imagesDir);
    EXPECT_EQ(options.sweep, c.sweep);
    EXPECT_EQ(options.passes, c.passes);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoodArgumentsTest, testing::ValuesIn(kGoodArguments),
                         [](const auto& info) { return std::string(info.param.name); });

// The scenes a sweep measures at the small size and past it: by default every one (the program's
// solids, always measured, among them) and, as its time allows, two of them; those --scenes names
// at every size; none with --size alone.
TEST(SweepScenesTest, AreChosenForEachSize)
{
    // The comparison below is between vectors, so the order of the names is part of what is
    // expected.
    const std::vector<std::string> every{
        "solids", "wires",      "specular", "checkerboard", "checkerboard-mipmapped",
        "fence",  "same-colour"};
    // Each row gives the arguments, then the scenes expected at the small size, then those
    // expected past it. The third row shows that --scenes still chooses the scenes when --size is
    // given too, while the fourth has --size alone and expects both lists empty.
    const struct {
        std::vector<const char*> args;
        std::vector<std::string> scenes, large;
    } cases[] = {
        {{"--sweep"}, every, {"specular", "fence"}},
        {{"--sweep", "--scenes", "wires"}, {"wires"}, {"wires"}},
        {{"--sweep", "--size", "1000x1000", "--scenes", "wires"}, {"wires"}, {"wires"}},
        {{"--sweep", "--size", "250x250"}, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"jitterscene-bench"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Options options = parseOptions(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(options.scenes, c.scenes) << c.args.size() << " arguments";
        EXPECT_EQ(options.largeScenes, c.large) << c.args.size() << " arguments";
    }
}

// A bad command line and the words its error must name.
struct BadArguments {
    const char* name;
    std::vector<const char*> args;
    // Looked for anywhere in the error's text, so the words around it may change freely, but the
    // argument and its value must appear as written here.
    const char* named;
};

void PrintTo(const BadArguments& c, std::ostream* out)
{
    *out << c.name;
}

// Several rows sit just past a limit that the good arguments reach. 128 passes are accepted there
// and 129 refused here; 256 is a power of two and still refused. A sweep takes 5 frames but not 4,
// though 2 will do without --sweep.
const BadArguments kBadArguments[] = {
    {"UnknownFlag", {"--frobnicate"}, "--frobnicate"},
    {"ZeroWidth", {"--size", "0x250"}, "--size: 0x250"},
    {"NoHeight", {"--size", "250"}, "--size: 250"},
    {"NegativeSize", {"--size", "-5x5"}, "--size: -5x5"},
    {"ZeroFrames", {"--frames", "0"}, "--frames: 0 is not a whole number from 1 to 1000000"},
    {"FramesNotANumber", {"--frames", "3x"}, "--frames: 3x"},
    {"FramesBeyondTheLimit",
     {"--frames", "1000000000"},
     "--frames: 1000000000 is not a whole number from 1 to 1000000"},
    {"MissingValue", {"--frames"}, "--frames"},
    {"ZeroPasses", {"--sweep", "--passes", "0"}, "--passes: 0"},
    {"NegativePasses", {"--sweep", "--passes", "-4"}, "--passes: -4"},
    {"PassesNotANumber", {"--sweep", "--passes", "8,eight"}, "--passes: eight"},
    {"FractionOfAPass", {"--sweep", "--passes", "1.5"}, "--passes: 1.5"},
    {"PassesBeyondTheLimit", {"--sweep", "--passes", "129"}, "--passes: 129"},
    {"PassesNotAPowerOfTwo", {"--sweep", "--passes", "8,3"}, "--passes: 3 is not a power of two"},
    {"PowerOfTwoBeyondTheLimit", {"--sweep", "--passes", "256"}, "--passes: 256"},
    {"TooFewRoundsForTheSweep", {"--sweep", "--frames", "4"}, "--frames: 4"},
    {"PassesWithoutSweep", {"--passes", "8"}, "--passes requires --sweep"},
    {"EmptyPassesElement", {"--sweep", "--passes", "1,,2"}, "--passes: 1,,2 has an empty element"},
    {"TrailingComma", {"--sweep", "--passes", "4,"}, "--passes: 4, has an empty element"},
    {"EmptyPasses", {"--sweep", "--passes", ""}, "--passes: the list is empty"},
    {"EmptyImagesFolder", {"--images", ""}, "--images: the folder's name is empty"},
    {"GlutOptionWithoutValue", {"--frames", "2", "-display"}, "-display needs a value"},
};

class BadArgumentsTest : public testing::TestWithParam<BadArguments> {};

TEST_P(BadArgumentsTest, AreRefusedNamingTheArgument)
{
    const BadArguments& c = GetParam();
    std::vector<const char*> argv{"jitterscene-bench"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    try {
        parseOptions(static_cast<int>(argv.size()), argv.data());
        // Reached only when nothing was thrown. An exception of another type is not caught here,
        // and GoogleTest reports it as a failure of the test.
        ADD_FAILURE() << "accepted";
    } catch (const BenchError& error) {
        // The kind of fault is checked apart from the words, so an error of another kind that
        // happens to quote the argument does not pass.
        EXPECT_EQ(error.fault(), BenchError::Fault::CommandLine) << error.what();
        EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadArgumentsTest, testing::ValuesIn(kBadArguments),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
