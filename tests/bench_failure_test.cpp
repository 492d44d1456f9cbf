// The benchmark where it cannot write or cannot measure: one line naming the file or what is
// wrong, status 1, and no file left half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/image.h"
#include "support/private_display.h"
#include "support/process.h"
#include "support/renderer.h"

namespace {

namespace fs = std::filesystem;

constexpr auto kGiveUpAfter = std::chrono::seconds(100);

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

// How a run started with its stderr into `err` ended, waited for up to kGiveUpAfter; killed
// where it has not ended by then (its status none), so that no case leaves it running.
Finished endOf(pid_t pid, const std::string& err)
{
    Finished run{waitForExit(pid, kGiveUpAfter), "", readFile(err)};
    if (!run.status) {
        kill(pid, SIGKILL);
        waitForExit(pid, kGiveUpAfter);
    }
    return run;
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

TEST(BenchOutputTest, PictureThatCannotBeWrittenWholeLeavesNothingOfTheRun)
{
    usePrivateDisplay();
    if (programsRunOnZink()) {
        GTEST_SKIP() << kZinkUnderFileSizeLimit;
    }
    const fs::path folder = freshFolder("-images");
    {
        std::ofstream((folder / "before").string()) << "there before the run";
    }
    const fs::path images = folder / "made" / "by-the-run";
    // Files may grow to 8 KiB: a full disk for the second size's pictures, while the first
    // size's and the short lines on stderr still fit. SIGXFSZ is left as it comes, to end the
    // benchmark unless it lets the write fail.
    const Finished run = runBenchAfter(
        "ulimit -f 8",
        {"--size", "32x32", "--size", "250x250", "--frames", "1", "--images", images.string()});
    EXPECT_TRUE(refusedSaying(
        run, "cannot write " + images.string() + "/250x250-ground-truth.png: File too large"));
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"before"})
        << "the failed run left what it wrote, or a half-written file";
    EXPECT_EQ(run.out, "");
}

TEST(BenchOutputTest, SignalDuringAWriteLeavesNothingOfTheRun)
{
    usePrivateDisplay();
    for (const int signal : {SIGTERM, SIGINT}) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        const fs::path folder = freshFolder("-" + name);
        const fs::path images = folder / "made";
        const std::string err = testFileName("-" + name + ".stderr");
        // Large enough that a picture takes a while to encode.
        const pid_t pid = startProcess(
            JITTERSCENE_BENCH,
            {JITTERSCENE_BENCH, "--size", "500x500", "--frames", "1", "--images", images.string()},
            "/dev/null", err);
        ASSERT_GT(pid, 0);
        // Stopped while a temporary file is there, so that the signal comes in the write.
        const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
        bool inWrite = false;
        while (!inWrite && !hasEnded(pid) && std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(images, error)) {
                if (entry.path().filename().string().rfind('.', 0) != 0) {
                    continue;
                }
                kill(pid, SIGSTOP);
                inWrite = fs::exists(entry.path());
                if (!inWrite) {
                    kill(pid, SIGCONT);
                }
                break;
            }
        }
        kill(pid, signal);
        kill(pid, SIGCONT);
        const Finished run = endOf(pid, err);
        EXPECT_TRUE(inWrite) << name << " never caught a picture being written; stderr:\n"
                             << run.err;
        EXPECT_EQ(run.status, std::optional<int>(128 + signal)) << name << "; stderr:\n" << run.err;
        EXPECT_EQ(lastLine(run.err),
                  "jitterscene-bench: ended by " + name + "; the files it wrote are removed");
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{})
            << name << " left a temporary file, a picture or the folder it made";
    }
}

// A file of the user's where the run would write a picture: the run says it replaces it, and a
// run that fails, or is ended by a signal, puts it back as it was.
TEST(BenchOutputTest, ExistingPictureIsSaidToBeReplacedAndIsPutBackWhenTheRunFails)
{
    usePrivateDisplay();
    const std::string usersBytes = "the user's own picture";
    const struct {
        const char* name;
        const char* setup;      // before the benchmark, in its shell
        const char* size;       // the last size measured
        const char* usersFile;  // where the run writes a picture
        bool finishes;
        bool terminated;  // ended by SIGTERM once it has replaced the file
    } cases[] = {
        {"finished", "true", "32x32", "32x32-plain.png", true, false},
        // Files may grow to 8 KiB: the 250 x 250 pictures fail after the 32 x 32 ones are written.
        {"failed", "ulimit -f 8", "250x250", "32x32-plain.png", false, false},
        {"terminated", "true", "500x500", "500x500-ground-truth.png", false, true},
    };
    for (const auto& c : cases) {
        if (std::string(c.setup) != "true" && programsRunOnZink()) {
            std::printf("the %s case is left out: %s\n", c.name, kZinkUnderFileSizeLimit);
            continue;
        }
        const fs::path folder = freshFolder(std::string("-") + c.name);
        const fs::path users = folder / c.usersFile;
        std::ofstream(users.string()) << usersBytes;
        std::vector<std::string> args = {"--size", "32x32",    "--frames",
                                         "1",      "--images", folder.string()};
        if (std::string(c.size) != "32x32") {
            args.insert(args.end(), {"--size", c.size});
        }
        Finished run;
        if (c.terminated) {
            const std::string err = testFileName(std::string("-") + c.name + ".stderr");
            std::vector<std::string> words{JITTERSCENE_BENCH};
            words.insert(words.end(), args.begin(), args.end());
            const pid_t pid = startProcess(JITTERSCENE_BENCH, words, "/dev/null", err);
            ASSERT_GT(pid, 0);
            // Ended once the run's picture stands where the user's was.
            const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
            while (readFile(users.string()) == usersBytes && !hasEnded(pid) &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            kill(pid, SIGTERM);
            run = endOf(pid, err);
            EXPECT_EQ(run.status, std::optional<int>(128 + SIGTERM)) << c.name << ":\n" << run.err;
        } else {
            run = runBenchAfter(c.setup, args);
            EXPECT_EQ(run.status, std::optional<int>(c.finishes ? 0 : 1)) << c.name << ":\n"
                                                                          << run.err;
        }
        EXPECT_NE(run.err.find("jitterscene-bench: replacing " + users.string() +
                               ", which was there before the run"),
                  std::string::npos)
            << c.name << ": the replacement not said; stderr:\n"
            << run.err;
        if (c.finishes) {
            EXPECT_NE(readFile(users.string()), usersBytes) << c.name << ": not replaced";
            EXPECT_EQ(filesIn(folder).size(), 4u) << c.name << ": more than the run's pictures";
            continue;
        }
        EXPECT_EQ(readFile(users.string()), usersBytes) << c.name << ": the user's file lost";
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{c.usersFile})
            << c.name << ": the run left what it wrote, or the file kept aside";
    }
}

TEST(BenchOutputTest, FilesAndFoldersFollowTheUmask)
{
    usePrivateDisplay();
    const fs::path images = freshFolder("-images") / "made";
    const Finished run = runBenchAfter(
        "umask 027", {"--size", "32x32", "--frames", "1", "--images", images.string()});
    ASSERT_EQ(run.status, std::optional<int>(0)) << run.err;
    // In octal, as ls -l and umask speak of them.
    const auto permissions = [](const fs::path& path) {
        std::ostringstream octal;
        octal << std::oct << static_cast<unsigned>(fs::status(path).permissions() & fs::perms::all);
        return octal.str();
    };
    EXPECT_EQ(permissions(images), "750");
    const std::vector<std::string> pictures = filesIn(images);
    EXPECT_FALSE(pictures.empty());
    for (const std::string& picture : pictures) {
        EXPECT_EQ(permissions(images / picture), "640") << picture;
    }
}

// With no X server to draw on, one line says so and what to do, rather than GLUT's line and a
// guess at the driver.
TEST(BenchOutputTest, NoDisplayIsSaidInOneLineWithWhatToDo)
{
    const struct {
        const char* display;  // DISPLAY; null: unset
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {nullptr,
         {},
         "jitterscene-bench: no X display: DISPLAY is not set; run it in an X session, or in a "
         "private one (xvfb-run), or name one with -display\n"},
        {nullptr,
         {"-display", ":9999"},
         "jitterscene-bench: cannot open the X display :9999: start an X server there, or point "
         "DISPLAY (or -display) at one that runs\n"},
        {":9999",
         {},
         "jitterscene-bench: cannot open the X display :9999: start an X server there, or point "
         "DISPLAY (or -display) at one that runs\n"},
    };
    for (const auto& c : cases) {
        if (c.display == nullptr) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", c.display, 1);
        }
        std::vector<std::string> words{JITTERSCENE_BENCH, "--size", "32x32", "--frames", "1"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        const Finished run = runToEnd(words, kGiveUpAfter);
        EXPECT_EQ(run.status, std::optional<int>(1)) << run.err;
        EXPECT_EQ(run.err, c.says);
        EXPECT_EQ(run.out, "");
    }
}

TEST(BenchOutputTest, ClosedStandardStreamsAreMetBeforeAnyDisplay)
{
    // With a display, where the connection to it would take a closed stream's descriptor.
    usePrivateDisplay();
    const struct {
        std::string closes;
        int status;
        std::string says;  // on stderr; empty: nothing to check
    } cases[] = {
        {">&-", 1,
         "jitterscene-bench: standard output is closed; the report would have nowhere to go\n"},
        {">&- 2>&-", 1, ""},
        // The report still reaches standard output whole.
        {"2>&-", 0, ""},
    };
    for (const auto& c : cases) {
        // A run that hangs fails here, within the time ctest gives the test.
        std::vector<std::string> words{"bash",
                                       "-c",
                                       "exec " + c.closes + " \"$0\" \"$@\"",
                                       JITTERSCENE_BENCH,
                                       "--size",
                                       "32x32",
                                       "--frames",
                                       "1",
                                       "--json"};
        const Finished run = runToEnd(words, std::chrono::seconds(30));
        EXPECT_EQ(run.status, std::optional<int>(c.status)) << c.closes << "; stderr:\n" << run.err;
        if (c.closes == "2>&-") {
            EXPECT_NE(run.out.find("\"accumulation_buffer\""), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.err, c.says) << c.closes;
        }
    }
}

TEST(BenchOutputTest, ImagesFolderLikeAnOptionIsABadArgument)
{
    unsetenv("DISPLAY");
    const struct {
        std::vector<std::string> args;
        std::string folder;
    } cases[] = {
        {{"--images", "--json"}, "--json"},
        {{"--images=-x", "--size", "32x32"}, "-x"},
    };
    for (const auto& c : cases) {
        fs::remove_all(c.folder);
        std::vector<std::string> words{JITTERSCENE_BENCH};
        words.insert(words.end(), c.args.begin(), c.args.end());
        const Finished run = runToEnd(words, kGiveUpAfter);
        EXPECT_EQ(run.status, std::optional<int>(2)) << run.err;
        EXPECT_EQ(run.err.rfind("jitterscene-bench: --images: " + c.folder +
                                    " is an option, not a folder; a folder of that name is ./" +
                                    c.folder + "\n",
                                0),
                  0u)
            << run.err;
        EXPECT_FALSE(fs::exists(c.folder)) << "a folder named " << c.folder << " was made";
    }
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
        GTEST_SKIP() << kNoAccumulationBuffer;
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
    if (programsRunOnZink()) {
        GTEST_SKIP() << kZinkUnderAddressLimit;
    }
    // 3 GB of address space: the window's buffers at 16384 x 16384 fit, its ground truth's
    // sums (6 GB) do not.
    const Finished run =
        runBenchAfter("ulimit -v 3000000", {"--size", "16384x16384", "--frames", "1", "--json"});
    EXPECT_TRUE(refusedSaying(run, "out of memory at 16384x16384: ground truth")) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(BenchRefusalTest, OutOfMemoryAtTheStartEndsWithOneLineInsteadOfHanging)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    // On two cores, zink's threads throw std::bad_alloc or LLVM aborts where no handler of the
    // benchmark's can answer (status 134), as the driver does at every address-space limit.
    if (programsRunOnZink()) {
        GTEST_SKIP() << kZinkUnderAddressLimit;
    }
    usePrivateDisplay();
    // 1 GB of address space: llvmpipe's threads and LLVM run out of it while the window opens
    // or its first frame compiles: GLUT cannot make a context, or the driver aborts, crashes or
    // waits for good for a worker that died. Where it all happens to fit, the run is whole.
    const Finished run =
        runBenchAfter("ulimit -v 1000000", {"--size", "32x32", "--frames", "1", "--json"});
    ASSERT_TRUE(run.status.has_value()) << "still running after the test gave up; stderr:\n"
                                        << run.err;
    if (*run.status == 0) {
        EXPECT_FALSE(run.out.empty());
        return;
    }
    EXPECT_TRUE(refusedSaying(run, "out of memory")) << run.err;
    EXPECT_EQ(run.out, "");
}

// A thread of `pid` that the driver started and named (llvmpipe's rasterizers, Mesa's shader
// cache), as a thread the benchmark starts keeps the process's name; 0 while there is none.
pid_t driverThreadOf(pid_t pid)
{
    const fs::path process = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& task : fs::directory_iterator(process / "task", error)) {
        const pid_t thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
        const std::string name = readFile((task.path() / "comm").string());
        if (thread != pid && !name.empty() && name != readFile((process / "comm").string())) {
            return thread;
        }
    }
    return 0;
}

// A fault ends the run with one line that says on which thread: on the main thread, the
// benchmark's own; on another, the driver's, where a crash under a busy machine has come.
TEST(BenchRefusalTest, CrashIsSaidInOneLineNamingTheDriversThreadWhereItCameOnOne)
{
    usePrivateDisplay();
    for (const bool onDriverThread : {false, true}) {
        const std::string name = onDriverThread ? "driver-thread" : "main-thread";
        const std::string err = testFileName("-" + name + ".stderr");
        // Rasterizer threads whatever the cores, and a run long enough to be caught in.
        const pid_t pid = startProcess("env",
                                       {"env", "LP_NUM_THREADS=2", JITTERSCENE_BENCH, "--size",
                                        "64x48", "--frames", "100000", "--json"},
                                       "/dev/null", err);
        ASSERT_GT(pid, 0);
        // The driver's threads start with its context, after the handlers are in place.
        const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
        pid_t driverThread = 0;
        while (driverThread == 0 && !hasEnded(pid) && std::chrono::steady_clock::now() < deadline) {
            driverThread = driverThreadOf(pid);
        }
        if (driverThread != 0) {
            syscall(SYS_tgkill, pid, onDriverThread ? driverThread : pid, SIGSEGV);
        }
        const Finished run = endOf(pid, err);
        ASSERT_NE(driverThread, 0) << name << ": no thread of the driver's seen; stderr:\n"
                                   << run.err;
        EXPECT_TRUE(refusedSaying(run, onDriverThread
                                           ? "crashed (SIGSEGV) in a thread of the GL driver at "
                                           : "crashed (SIGSEGV) at "))
            << name;
    }
}

}  // namespace
