// Files written whole: a run that fails leaves its folder as it found it, the user's files put
// back and nothing of its own, not even the names it kept them under.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

const std::string kUsersBytes = "the user's own picture";
const std::string kRunsBytes = "the run's picture";

std::string contents(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeRuns(std::FILE* file)
{
    return std::fputs(kRunsBytes.c_str(), file) >= 0;
}

// A write that fails part way, as one beyond `ulimit -f` or on a full disk does.
bool failPartWay(std::FILE* file)
{
    std::fputs("half", file);
    errno = EFBIG;
    return false;
}

TEST(OutputFilesTest, FailedRunLeavesTheUsersFilesAndNothingElse)
{
    const struct {
        const char* name;
        bool replacedFirst;  // the user's file replaced whole before another write fails
    } cases[] = {
        {"the user's file's own write fails", false},
        {"a later file's write fails", true},
    };
    startOutput("output_files_test");
    for (const auto& c : cases) {
        const fs::path folder = freshFolder("-" + std::to_string(&c - cases));
        const fs::path users = folder / "picture.png";
        std::ofstream(users.string()) << kUsersBytes;
        ASSERT_TRUE(replacesFile(users.string())) << c.name;
        if (c.replacedFirst) {
            writeFileWhole(users.string(), writeRuns);
            EXPECT_EQ(contents(users), kRunsBytes) << c.name;
            EXPECT_THROW(writeFileWhole((folder / "later.png").string(), failPartWay), OutputError)
                << c.name;
        } else {
            EXPECT_THROW(writeFileWhole(users.string(), failPartWay), OutputError) << c.name;
        }
        removeOutput();
        EXPECT_EQ(contents(users), kUsersBytes) << c.name << ": the user's file not put back";
        EXPECT_EQ(entries(folder), std::vector<std::string>{"picture.png"})
            << c.name << ": the run left what it wrote, or the name it kept the file under";
    }
}

TEST(OutputFilesTest, FinishedRunKeepsItsFilesAndNothingElse)
{
    startOutput("output_files_test");
    const fs::path folder = freshFolder("");
    const fs::path users = folder / "picture.png";
    std::ofstream(users.string()) << kUsersBytes;
    writeFileWhole(users.string(), writeRuns);
    writeFileWhole((folder / "new.png").string(), writeRuns);
    keepOutput();
    EXPECT_EQ(contents(users), kRunsBytes);
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"new.png", "picture.png"}));
}

}  // namespace
