// script/test as a developer runs it: a signal during the tests ends ctest and every test it
// started at once, with the signal's status, never a run carried on to its summary.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/image.h"
#include "support/process.h"
#include "support/scripts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tests that run until they are ended, as many as ctest runs at once here.
constexpr int kTests = 4;

struct Signal {
    const char* name;
    int signal;
};

void PrintTo(const Signal& c, std::ostream* out)
{
    *out << c.name;
}

const Signal kSignals[] = {
    {"Terminated", SIGTERM},
    {"Interrupted", SIGINT},
    {"HungUp", SIGHUP},
};

class TestScriptSignalTest : public testing::TestWithParam<Signal> {};

TEST_P(TestScriptSignalTest, DuringTheTestsEndsCtestAndEveryTestAtOnce)
{
    const Signal& c = GetParam();
    setenv("JITTERSCENE_SKIP_INSTALL", "1", 1);
    // The real ctest, on tests of this test's own instead of the project's; the format check
    // and the builds stand in as done.
    const fs::path folder = freshFolder("-tests");
    const std::string marker = (folder / "waits").string();
    {
        std::ofstream tests(folder / "CTestTestfile.cmake");
        for (int i = 0; i < kTests; ++i) {
            tests << "add_test(waits-" << i << " /bin/sh -c \"while :; do sleep 0.2; done\" "
                  << marker << ")\n";
        }
    }
    const fs::path tools = folder / "tools";
    fs::create_directories(tools);
    standIn(tools, "clang-format", "exit 0");
    standIn(tools, "cmake", "exit 0");
    standIn(tools, "ctest",
            "PATH='" + std::string(std::getenv("PATH")) + "' exec ctest --test-dir '" +
                folder.string() + "' --parallel " + std::to_string(kTests));
    putFirstOnPath(tools);

    const std::string out = testFileName(".stdout");
    const std::string err = testFileName(".stderr");
    const pid_t script = startProcess(sourceDir() + "/script/test", {"script/test"}, out, err);
    ASSERT_GT(script, 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            return processesMentioning(marker).size() == static_cast<size_t>(kTests) ||
                   hasEnded(script);
        },
        60s))
        << "the tests never started; stderr:\n"
        << readFile(err);
    ASSERT_FALSE(hasEnded(script)) << "stdout:\n" << readFile(out) << "stderr:\n" << readFile(err);

    kill(script, c.signal);
    // The faults this catches ran every test to its end, or for ever.
    EXPECT_EQ(reap(script, 10s), std::optional<int>(128 + c.signal)) << readFile(err);
    EXPECT_TRUE(waitUntil([&] { return processesMentioning(folder.string()).empty(); }, 10s))
        << "ctest or a test still runs";
    EXPECT_EQ(readFile(out).find("tests passed"), std::string::npos)
        << "it carried on to the summary:\n"
        << readFile(out);
    for (const pid_t pid : processesMentioning(folder.string())) {
        kill(pid, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TestScriptSignalTest, testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// The real ctest on the tests `folder` lists, with what script/test asks of it but the preset.
void standInForCtest(const fs::path& tools, const fs::path& folder)
{
    standIn(tools, "clang-format", "exit 0");
    standIn(tools, "cmake", "exit 0");
    standIn(tools, "ctest",
            "junit=; while [ $# -gt 0 ]; do [ \"$1\" != --output-junit ] || junit=$2; shift; "
            "done; PATH='" +
                std::string(std::getenv("PATH")) + "' exec ctest --test-dir '" + folder.string() +
                "' --output-on-failure --parallel 3 --output-junit \"$junit\"");
    putFirstOnPath(tools);
}

// Its last lines: the skipped tests grouped by the reason each gave, one line a reason, the
// commonest first, in place of ctest's own list that gives none; the tests' status is its own.
TEST(TestScriptSkipTest, EndsWithTheSkipsGroupedByReason)
{
    setenv("JITTERSCENE_SKIP_INSTALL", "1", 1);
    const fs::path folder = freshFolder("-tests");
    {
        // As GoogleTest says it skips, and as gtest_discover_tests has ctest see it.
        std::ofstream tests(folder / "CTestTestfile.cmake");
        const auto skips = [&](const std::string& name, const std::string& why) {
            tests << "add_test(" << name << " /bin/sh -c \"echo 'x.cpp:1: Skipped'; echo '" << why
                  << "'; echo '[  SKIPPED ] " << name << "'\")\n"
                  << "set_tests_properties(" << name
                  << " PROPERTIES SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")\n";
        };
        skips("needs-a-0", "this GL offers no accumulation buffer");
        skips("needs-b", "softpipe reads its window back as drawn");
        skips("needs-a-1", "this GL offers no accumulation buffer");
        skips("needs-a-2", "this GL offers no accumulation buffer");
        tests << "add_test(runs /bin/true)\n";
    }
    const fs::path tools = folder / "tools";
    fs::create_directories(tools);
    standInForCtest(tools, folder);
    const Finished run = runToEnd({sourceDir() + "/script/test"}, 120s);
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
    EXPECT_EQ(run.out.find("The following tests did not run:"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Skipped"), std::string::npos) << run.out;
    const std::string summary =
        "test: 4 tests skipped, by reason:\n"
        "test:    3  this GL offers no accumulation buffer (needs-a-0 "
        "and 2 more)\n"
        "test:    1  softpipe reads its window back as drawn (needs-b)\n";
    ASSERT_GE(run.err.size(), summary.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - summary.size()), summary)
        << "expected it to end with:\n"
        << summary << "saw:\n"
        << run.err;
}

// What ctest says, as a reader takes it in: a failed test's line and all its output, the
// summary, and nothing for the tests that passed; and while a test runs on, a line every 30 s
// saying how many have finished and which still run. That test runs until the line is seen,
// however slow the machine.
TEST(TestScriptOutputTest, SaysFailuresWholeAndWhatStillRunsButNotEachPass)
{
    setenv("JITTERSCENE_SKIP_INSTALL", "1", 1);
    const fs::path folder = freshFolder("-tests");
    const std::string seen = (folder / "seen").string();
    const std::string longName(150, 'p');
    {
        std::ofstream tests(folder / "CTestTestfile.cmake");
        tests << "add_test(" << longName << " /bin/true)\n"
              << "add_test(fails /bin/sh -c \"echo 'what it saw: 1'; echo 'expected: 2'; exit "
                 "1\")\n"
              << "add_test(runs-on /bin/sh -c \"while [ ! -e '" << seen
              << "' ]; do sleep 0.1; done\")\n";
    }
    const fs::path tools = folder / "tools";
    fs::create_directories(tools);
    standInForCtest(tools, folder);
    const std::string out = testFileName(".stdout");
    const std::string err = testFileName(".stderr");
    const pid_t script = startProcess(sourceDir() + "/script/test", {"script/test"}, out, err);
    ASSERT_GT(script, 0);
    const std::string progress =
        "test: testing: 2 of 3 tests finished (1 failed); running: runs-on (";
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(err).find(progress) != std::string::npos || hasEnded(script); }, 75s))
        << progress << " not in:\n"
        << readFile(err);
    std::ofstream(seen) << "";
    EXPECT_EQ(reap(script, 30s), std::optional<int>(8)) << readFile(err);
    const std::string said = readFile(out);
    for (const char* line :
         {"fails ***Failed", "\nwhat it saw: 1\nexpected: 2\n",
          "67% tests passed, 1 tests failed out of 3", "The following tests FAILED:"}) {
        EXPECT_NE(said.find(line), std::string::npos) << line << " not in:\n" << said;
    }
    for (const std::string& unsaid : {longName, std::string("Start "), std::string("Passed")}) {
        EXPECT_EQ(said.find(unsaid), std::string::npos) << unsaid << " in:\n" << said;
    }
    EXPECT_NE(readFile(err).find(progress), std::string::npos) << readFile(err);
}

// A build that takes a while: the step said as it starts, and how far it has got while it runs,
// from the build's own percentages.
TEST(TestScriptProgressTest, SaysEachStepAndHowFarTheBuildHasGot)
{
    setenv("JITTERSCENE_SKIP_INSTALL", "1", 1);
    const fs::path tools = freshFolder("-tools");
    standIn(tools, "clang-format", "exit 0");
    standIn(tools, "cmake",
            "[ \"$1\" = --build ] || exit 0; echo '[ 50%] Building CXX object x.o'; sleep 12");
    standIn(tools, "ctest", "exit 0");
    putFirstOnPath(tools);
    const Finished run = runToEnd({sourceDir() + "/script/test", "-R", "nothing"}, 120s);
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
    for (const char* line : {"test: configuring and building the release build with ",
                             "test: building (release): 50% done\n",
                             "test: configuring and building the clang build with ",
                             "test: building (clang): 50% done\n", "test: testing: "}) {
        EXPECT_NE(run.err.find(line), std::string::npos) << line << " not in:\n" << run.err;
    }
}

}  // namespace
