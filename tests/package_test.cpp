// The Debian package that cpack makes: what it holds, what it depends on, and that the
// program unpacked from it runs like the one in the build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/process.h"
#include "support/program_window.h"

#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

// Bounds each dpkg, dpkg-deb and groff run; one that overruns leaves its status empty, so the
// comparisons with 0 fail instead of the test hanging.
constexpr auto kCommandTimeout = std::chrono::seconds(60);

// Every test gets its own fresh unpacking of the package under the temporary directory, so nothing
// has to be installed on the machine.
class PackageTest : public ProgramTest {
  protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The closing underscore ends the version: with version 1.2, jitterscene_1.20_amd64.deb
        // does not match.
        const std::string prefix = std::string("jitterscene_") + JITTERSCENE_VERSION + "_";
        for (const auto& entry : fs::directory_iterator(JITTERSCENE_PACKAGE_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".deb") {
                // If several architectures' packages match, the last one listed is taken, and the
                // directory's order is unspecified.
                package_ = entry.path();
            }
        }
        ASSERT_FALSE(package_.empty())
            << "cpack made no " << prefix << "*.deb in " << JITTERSCENE_PACKAGE_DIR;

        root_ = fs::temp_directory_path() / ("jitterscene-root-" + std::to_string(getpid()));
        // The process id keeps concurrent runs apart, but tests in one process share the name.
        // dpkg -x adds to an existing tree, so a stale file could hide one that the package lacks.
        fs::remove_all(root_);
        const Finished unpacked =
            runToEnd({"dpkg", "-x", package_.string(), root_.string()}, kCommandTimeout);
        ASSERT_EQ(unpacked.status, std::optional<int>(0)) << unpacked.err;
    }

    void TearDown() override
    {
        ProgramTest::TearDown();
        fs::remove_all(root_);
    }

    fs::path package_;
    fs::path root_;
};

TEST_F(PackageTest, DependsOnTheLibrariesThatDpkgShlibdepsFound)
{
    const Finished depends =
        runToEnd({"dpkg-deb", "--field", package_.string(), "Depends"}, kCommandTimeout);
    ASSERT_EQ(depends.status, std::optional<int>(0)) << depends.err;
    // Substrings, so a versioned name or constraint such as "libc6 (>= 2.34)" still matches.
    for (const char* library : {"libc6", "libglut"}) {
        EXPECT_NE(depends.out.find(library), std::string::npos)
            << "no dependency on " << library << " in: " << depends.out;
    }
}

TEST_F(PackageTest, HoldsTheProgramAndAManualPageThatRendersCleanly)
{
    const fs::path program = root_ / "usr/bin/jitterscene";
    const fs::path manual = root_ / "usr/share/man/man1/jitterscene.1";
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << program << " is missing or not executable";
    ASSERT_TRUE(fs::exists(manual)) << manual;

    // -ww: every warning groff has, such as an unknown macro or a line it cannot fill;
    // -P-cbou: plain text, without the overstrikes of bold and underlined words.
    const Finished page =
        runToEnd({"groff", "-man", "-Tutf8", "-ww", "-P-cbou", manual.string()}, kCommandTimeout);
    ASSERT_EQ(page.status, std::optional<int>(0)) << page.err;
    // A groff warning need not change the exit status, so stderr has to be empty as well.
    EXPECT_EQ(page.err, "");
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "EXIT STATUS", "Escape"}) {
        EXPECT_NE(page.out.find(section), std::string::npos) << "the page has no " << section;
    }
}

// Where the package and the page name what the program does, they say what a GL without an
// accumulation buffer (Mesa 25) needs: the program refuses it unless told.
TEST_F(PackageTest, DescriptionAndManualPageNameSayWhatAGlWithoutAccumulationBufferNeeds)
{
    const std::string needs = "JITTERSCENE_AVERAGING=auto";
    const Finished description =
        runToEnd({"dpkg-deb", "--field", package_.string(), "Description"}, kCommandTimeout);
    ASSERT_EQ(description.status, std::optional<int>(0)) << description.err;
    EXPECT_NE(description.out.find(needs), std::string::npos) << description.out;
    std::ifstream manual(root_ / "usr/share/man/man1/jitterscene.1");
    std::string line;
    while (std::getline(manual, line) && line != ".SH NAME") {
    }
    std::string name;
    std::getline(manual, name);
    EXPECT_NE(name.find(needs), std::string::npos) << "the page's NAME: " << name;
}

TEST_F(PackageTest, HoldsACopyrightFileThatNamesAndQuotesTheLicence)
{
    const fs::path copyright = root_ / "usr/share/doc/jitterscene/copyright";
    std::ifstream file(copyright);
    ASSERT_TRUE(file) << copyright << " is missing";
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    // The first line that is exactly this one counts, so the licence's text must follow there and
    // not only after a later repetition.
    const auto named = std::find(lines.begin(), lines.end(), "License: Expat");
    ASSERT_NE(named, lines.end()) << "no License: Expat in " << copyright;
    // Every line of LICENSE follows, indented by one space, an empty one as " .".
    std::ifstream license(JITTERSCENE_LICENSE);
    ASSERT_TRUE(license) << JITTERSCENE_LICENSE;
    // Both files advance in step, and the end is checked before each dereference. Lines after the
    // quoted licence are not compared.
    auto quoted = named + 1;
    for (std::string line; std::getline(license, line); ++quoted) {
        ASSERT_NE(quoted, lines.end()) << "the licence's text ends early in " << copyright;
        EXPECT_EQ(*quoted, line.empty() ? " ." : " " + line);
    }
}

TEST_F(PackageTest, UnpackedProgramDrawsTheSameFrameAndEndsOnEscape)
{
    // On whichever path this GL has, as script/run starts it.
    setenv("JITTERSCENE_AVERAGING", "auto", 1);
    start(JITTERSCENE_BINARY);
    // A copy, because the second launch replaces firstFrame_.
    const Picture built = firstFrame_;
    type(XK_Escape);
    ASSERT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));

    const std::string program = (root_ / "usr/bin/jitterscene").string();
    // start takes only the name to call the built program by; launch is given the unpacked
    // binary's path.
    launch(program, {program}, program, kStartTimeout);
    // No tolerance: both runs use the same display and averaging setting, so one differing byte
    // fails.
    EXPECT_TRUE(firstFrame_.rgb == built.rgb)
        << differingPixels(firstFrame_, built) << " pixels differ from the build's frame";
    type(XK_Escape);
    EXPECT_EQ(waitForExit(kExitTimeout), std::optional<int>(0));
}

}  // namespace
