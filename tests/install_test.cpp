// What script/run and script/test say when they install missing packages: nothing of apt's
// or debconf's chatter when it works, and apt's own errors with one line of theirs when it
// fails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/files.h"
#include "support/image.h"
#include "support/process.h"
#include "support/scripts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What Debian 12's apt-get install says on stderr where apt-utils is not installed.
const std::string kDebconfNoise =
    "debconf: delaying package configuration, since apt-utils is not installed";
const std::string kAptError = "E: Unable to locate package freeglut3-dev";

struct Install {
    const char* name;
    const char* script;
    bool installs;  // false: apt-get install fails
};

void PrintTo(const Install& c, std::ostream* out)
{
    *out << c.name;
}

const Install kInstalls[] = {
    {"RunInstalling", "run", true},
    {"RunFailingToInstall", "run", false},
    {"TestInstalling", "test", true},
    {"TestFailingToInstall", "test", false},
};

class InstallTest : public testing::TestWithParam<Install> {};

TEST_P(InstallTest, ShowsAptsOutputOnlyWhenItFails)
{
    const Install& c = GetParam();
    useThisBuild();
    unsetenv("JITTERSCENE_SKIP_INSTALL");
    unsetenv("DISPLAY");
    // Every package missing; apt stands in, and so does whatever runs once it is done.
    const fs::path tools = freshFolder("-tools");
    standIn(tools, "dpkg-query", "exit 1");
    standIn(tools, "sudo", "exec \"$@\"");
    standIn(tools, "apt-get",
            "[ \"$1\" = update ] && exit 0\n" + (c.installs
                                                     ? "echo '" + kDebconfNoise + "' >&2\nexit 0"
                                                     : "echo '" + kAptError + "' >&2\nexit 100"));
    for (const char* done : {"cmake", "ctest", "clang-format", "glxinfo", "jitterscene"}) {
        standIn(tools, done, "exit 0");
    }
    putFirstOnPath(tools);
    setenv("JITTERSCENE_BUILD_DIR", tools.c_str(), 1);

    const std::string script = sourceDir() + "/script/" + c.script;
    // script/run on a display named, so that it runs the stand-in program and ends.
    const Finished run = c.script == std::string("run") ? runToEnd({script, "-display", ":0"}, 60s)
                                                        : runToEnd({script}, 60s);
    const std::string installing = std::string(c.script) + ": installing ";
    EXPECT_EQ(run.err.rfind(installing, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find(kDebconfNoise), std::string::npos) << run.err;
    if (c.installs) {
        EXPECT_EQ(run.status, std::optional<int>(0)) << run.err;
        // Its own lines only, each saying what it is doing.
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.rfind(std::string(c.script) + ": ", 0), 0u)
                << "not the script's own line: " << line << "\nin:\n"
                << run.err;
        }
    } else {
        EXPECT_EQ(run.status, std::optional<int>(1)) << run.err;
        EXPECT_NE(run.err.find(kAptError + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(lastLine(run.err).rfind(std::string(c.script) + ": could not install: ", 0), 0u)
            << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallTest, testing::ValuesIn(kInstalls),
                         [](const auto& info) { return std::string(info.param.name); });

// A download that takes a while: how far it has got, every 10 s, from what apt says at -q. The
// download goes on until the line has been seen, however slow the machine.
TEST(InstallProgressTest, SaysHowManyPackagesAreDownloadedWhileAptDownloads)
{
    useThisBuild();
    unsetenv("JITTERSCENE_SKIP_INSTALL");
    unsetenv("DISPLAY");
    const fs::path tools = freshFolder("-tools");
    const fs::path seen = tools / "seen";
    standIn(tools, "dpkg-query", "exit 1");
    standIn(tools, "sudo", "exec \"$@\"");
    standIn(tools, "apt-get",
            "[ \"$1\" = update ] && { echo 'Get:1 http://deb.debian.org/debian bookworm "
            "InRelease'; exit 0; }\n"
            "echo '0 upgraded, 3 newly installed, 0 to remove and 0 not upgraded.'\n"
            "echo 'Get:1 http://deb.debian.org/debian bookworm/main amd64 a amd64 1 [1 kB]'\n"
            "echo 'Get:2 http://deb.debian.org/debian bookworm/main amd64 b amd64 1 [1 kB]'\n"
            "while [ ! -e '" +
                seen.string() + "' ]; do sleep 0.1; done");
    for (const char* done : {"cmake", "glxinfo", "jitterscene"}) {
        standIn(tools, done, "exit 0");
    }
    putFirstOnPath(tools);
    setenv("JITTERSCENE_BUILD_DIR", tools.c_str(), 1);
    const std::string err = testFileName(".stderr");
    const pid_t script = startProcess(sourceDir() + "/script/run", {"script/run", "-display", ":0"},
                                      "/dev/null", err);
    ASSERT_GT(script, 0);
    const std::string progress = "run: installing: 2 of 3 packages downloaded, ";
    EXPECT_TRUE(waitUntil(
        [&] { return readFile(err).find(progress) != std::string::npos || hasEnded(script); }, 90s))
        << progress << " not in:\n"
        << readFile(err);
    EXPECT_NE(readFile(err).find(progress), std::string::npos) << readFile(err);
    std::ofstream(seen.string()) << "";
    EXPECT_EQ(reap(script, 30s), std::optional<int>(0)) << readFile(err);
}

}  // namespace
