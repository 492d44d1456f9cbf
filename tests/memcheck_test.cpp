// The program under valgrind's memcheck, over its first frame and Escape: the driver's
// own allocations aside, no memory the program allocates is lost or misused.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/image.h"
#include "support/process.h"
#include "support/program_window.h"

#include <X11/keysym.h>

namespace {

using MemcheckTest = AveragedProgramTest;

// What valgrind's memcheck says of one run: the loss records of blocks definitely lost and
// the error records, each as its text.
struct MemcheckLog {
    std::vector<std::string> definitelyLost;
    std::vector<std::string> errors;
};

MemcheckLog readMemcheckLog(const std::string& text)
{
    MemcheckLog log;
    std::istringstream lines(text);
    std::string line;
    std::string record;
    auto finish = [&] {
        if (record.find("definitely lost in loss record") != std::string::npos) {
            log.definitelyLost.push_back(record);
        } else if (record.find("Invalid ") != std::string::npos ||
                   record.find("uninitialised") != std::string::npos ||
                   record.find("Mismatched free") != std::string::npos) {
            log.errors.push_back(record);
        }
        record.clear();
    };
    while (std::getline(lines, line)) {
        // Records are separated by a line holding only the "==pid==" prefix.
        const size_t prefix = line.rfind("==", 0) == 0 ? line.find("==", 2) : std::string::npos;
        if (prefix != std::string::npos &&
            line.find_first_not_of(' ', prefix + 2) == std::string::npos) {
            finish();
        } else {
            record += line + "\n";
        }
    }
    finish();
    return log;
}

// Whether the record's first frame outside the allocator, or of the error, is the
// program's own code.
bool startsInTheProgram(const std::string& record)
{
    std::istringstream lines(record);
    std::string line;
    while (std::getline(lines, line)) {
        const bool frame =
            line.find(" at 0x") != std::string::npos || line.find(" by 0x") != std::string::npos;
        if (!frame || line.find("vgpreload_memcheck") != std::string::npos) {
            continue;
        }
        return line.find(std::string("(in ") + JITTERSCENE_BINARY + ")") != std::string::npos;
    }
    return false;
}

TEST_P(MemcheckTest, ProgramLosesNoMemoryOfItsOwnOverOneFrameAndEscape)
{
    using std::chrono::minutes;
    const std::string logPath = testFileName(".memcheck");
    // A frame takes seconds of the processor under valgrind, and the first one compiles the
    // driver's shaders: many times that on a machine whose other work leaves valgrind a
    // fraction of a core, so the deadline is on the processor time valgrind has had.
    startUnder({JITTERSCENE_VALGRIND, "--tool=memcheck", "--leak-check=full",
                "--show-leak-kinds=definite", "--num-callers=30", "--log-file=" + logPath},
               Budget{minutes(3), minutes(12)});
    type(XK_Escape);
    // The leak check at the end reads every block the driver has.
    ASSERT_EQ(waitForExit(Budget{minutes(1), minutes(4)}), std::optional<int>(0));

    const std::string text = readFile(logPath);
    ASSERT_NE(text.find("LEAK SUMMARY"), std::string::npos)
        << "valgrind wrote no leak summary to " << logPath;
    const MemcheckLog log = readMemcheckLog(text);
    for (const std::string& record : log.definitelyLost) {
        EXPECT_FALSE(startsInTheProgram(record)) << "the program lost memory:\n" << record;
    }
    for (const std::string& record : log.errors) {
        EXPECT_FALSE(startsInTheProgram(record)) << "memcheck error in the program:\n" << record;
    }
}

INSTANTIATE_TEST_SUITE_P(Averaging, MemcheckTest, testing::ValuesIn(kProgramAveragings),
                         [](const auto& info) { return programAveragingName(info.param); });

}  // namespace
