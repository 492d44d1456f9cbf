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

}  // namespace
