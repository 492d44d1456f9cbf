// The benchmark where it cannot write or cannot measure: one line naming the file or what is
// wrong, status 1, and no file left half-written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/private_display.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kGiveUpAfter = std::chrono::seconds(100);

// A fresh, empty folder of the running test's own.
fs::path freshFolder(const std::string& suffix)
{
    const fs::path folder = fs::current_path() / testFileName(suffix);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The last line the command wrote to stderr.
std::string lastLine(const std::string& text)
{
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') {
        trimmed.pop_back();
    }
    return trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1);
}

// Ended by itself with status 1, its last line on stderr its own and holding `says`.
testing::AssertionResult refusedSaying(const Finished& run, const std::string& says)
{
    if (run.status != std::optional<int>(1)) {
        return testing::AssertionFailure()
               << "status " << (run.status ? std::to_string(*run.status) : "none (killed)")
               << ", not 1; stderr:\n"
               << run.err;
    }
    const std::string line = lastLine(run.err);
    if (line.rfind("jitterscene-bench: ", 0) != 0 || line.find(says) == std::string::npos) {
        return testing::AssertionFailure()
               << "expected a last line saying \"" << says << "\"; stderr:\n"
               << run.err;
    }
    return testing::AssertionSuccess();
}

// Every file in `folder`, hidden ones included.
std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The benchmark through bash, which first runs `setup` (limits, say) and then execs it.
Finished runBenchAfter(const std::string& setup, const std::vector<std::string>& args)
{
    std::vector<std::string> words{"bash", "-c", setup + "; exec \"$0\" \"$@\"", JITTERSCENE_BENCH};
    words.insert(words.end(), args.begin(), args.end());
    return runToEnd(words, kGiveUpAfter);
}

TEST(BenchOutputTest, StandardOutputThatCannotBeWrittenIsReported)
{
    usePrivateDisplay();
    for (const bool json : {true, false}) {
        std::vector<std::string> words{JITTERSCENE_BENCH, "--size", "32x32", "--frames", "1"};
        if (json) {
            words.push_back("--json");
        }
        const std::string err = testFileName(json ? ".json.stderr" : ".table.stderr");
        const pid_t pid = startProcess(JITTERSCENE_BENCH, words, "/dev/full", err);
        ASSERT_GT(pid, 0);
        const Finished run{waitForExit(pid, kGiveUpAfter), "", readFile(err)};
        EXPECT_TRUE(refusedSaying(run, "cannot write standard output: No space left on device"))
            << (json ? "--json" : "the table");
    }
}

TEST(BenchOutputTest, ImagesFolderThatCannotBeMadeIsRefusedBeforeAnyDisplay)
{
    // No display: the folder is refused before the benchmark would need one.
    unsetenv("DISPLAY");
    const fs::path folder = freshFolder("-images");
    const fs::path file = folder / "a-file";
    fs::create_directories(folder);
    {
        std::ofstream(file.string()) << "not a folder";
    }
    const struct {
        std::string images;
        std::string says;
    } cases[] = {
        {file.string(), "cannot create the folder " + file.string() + ": Not a directory"},
        {(file / "below").string(),
         "cannot create the folder " + (file / "below").string() + ": Not a directory"},
        {"/proc/jitterscene-bench", "cannot create the folder /proc/jitterscene-bench: "},
        {"/proc", "cannot write in the folder /proc: "},
    };
    for (const auto& c : cases) {
        const Finished run = runToEnd({JITTERSCENE_BENCH, "--images", c.images}, kGiveUpAfter);
        EXPECT_TRUE(refusedSaying(run, c.says)) << c.images;
        EXPECT_EQ(run.err.find("display"), std::string::npos) << run.err;
    }
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"a-file"});
}

TEST(BenchOutputTest, PictureThatCannotBeWrittenWholeLeavesNoFile)
{
    usePrivateDisplay();
    const fs::path folder = freshFolder("-images");
    // Files may grow to 8 KiB: a full disk, as far as the pictures are concerned, while the
    // short lines on stderr still fit. Ignored, SIGXFSZ lets the write fail with EFBIG.
    const Finished run =
        runBenchAfter("trap '' XFSZ; ulimit -f 8",
                      {"--size", "250x250", "--frames", "1", "--images", folder.string()});
    EXPECT_TRUE(refusedSaying(
        run, "cannot write " + folder.string() + "/250x250-ground-truth.png: File too large"));
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{}) << "a half-written file was left";
    EXPECT_EQ(run.out, "");
}

TEST(BenchRefusalTest, WindowWithoutEightBitsAChannelIsRefused)
{
    // At 16 bits a pixel, Mesa's visuals are 5-6-5, accumulation buffer and all.
    const XvfbServer server("640x480x16");
    setenv("DISPLAY", server.name().c_str(), 1);
    const Finished run =
        runToEnd({JITTERSCENE_BENCH, "--size", "32x32", "--frames", "1"}, kGiveUpAfter);
    EXPECT_TRUE(
        refusedSaying(run, "the window has 5-6-5 colour; the error would count its rounding"));
    EXPECT_EQ(run.out, "");
}

TEST(BenchRefusalTest, WindowThatDoesNotReadBackItsFrameIsRefused)
{
    // Mesa 22.3's softpipe reads back its single-buffered window without what glAccum
    // returned to it; Mesa 25 offers no accumulation buffer to return anything.
    if (!offersAccumulationBuffer(usePrivateDisplay())) {
        GTEST_SKIP() << "no accumulation buffer here, and softpipe reads its window back as drawn";
    }
    setenv("GALLIUM_DRIVER", "softpipe", 1);
    const Finished run =
        runToEnd({JITTERSCENE_BENCH, "--size", "32x32", "--frames", "1", "--json"}, kGiveUpAfter);
    EXPECT_TRUE(refusedSaying(run, "this GL reads back"));
    EXPECT_EQ(run.out, "");
}

TEST(BenchRefusalTest, SizeBeyondTheMemoryEndsWithOneLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    usePrivateDisplay();
    // 3 GB of address space: the window's buffers at 16384 x 16384 fit, its ground truth's
    // sums (6 GB) do not.
    const Finished run =
        runBenchAfter("ulimit -v 3000000", {"--size", "16384x16384", "--frames", "1", "--json"});
    EXPECT_TRUE(refusedSaying(run, "out of memory at 16384x16384: ground truth")) << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace
