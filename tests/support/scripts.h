// Running the project's scripts from a test: on this build's programs, waiting for what is
// expected up to a deadline, and ending what they leave.
#ifndef JITTERSCENE_TESTS_SCRIPTS_H
#define JITTERSCENE_TESTS_SCRIPTS_H

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

// The source tree, where the scripts are.
const std::string& sourceDir();

// The folder of this build's programs.
const std::string& buildDir();

// Makes the scripts this test starts use this build's programs as they are, never building or
// installing anything, and average in a framebuffer where the display has no accumulation
// buffer (Mesa 25).
void useThisBuild();

// Writes an executable shell script `name` in `folder` that runs `body`, to stand in for a
// command the script under test runs; returns its path.
std::filesystem::path standIn(const std::filesystem::path& folder, const std::string& name,
                              const std::string& body);

// Puts `folder` first on PATH, so that the commands in it stand in for those of the same name.
void putFirstOnPath(const std::filesystem::path& folder);

// Waits until `done` holds, for `timeout` at most; whether it came to hold.
template <typename Condition>
bool waitUntil(Condition done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The exit status of a process this test started, or 128 plus the signal that ended it; none,
// and the process killed, when it has not ended within `timeout`.
std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout);

#endif
