// The scripts run on this build, and the processes they start collected.
#include "support/scripts.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/process.h"

// Settings go into this process's own environment, which children inherit as they start, so
// useThisBuild and putFirstOnPath must come before the script is started, and reap after it.
const std::string& sourceDir()
{
    static const std::string source = JITTERSCENE_SOURCE_DIR;
    return source;
}

const std::string& buildDir()
{
    static const std::string build =
        std::filesystem::path(JITTERSCENE_BINARY).parent_path().string();
    return build;
}

void useThisBuild()
{
    setenv("JITTERSCENE_SKIP_INSTALL", "1", 1);
    setenv("JITTERSCENE_BUILD_DIR", buildDir().c_str(), 1);
    setenv("JITTERSCENE_AVERAGING", "auto", 1);
}

std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout)
{
    const std::optional<int> status = waitForExit(pid, timeout);
    if (!status) {
        kill(pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait collects the child and leaves no zombie; its
        // status is dropped and the caller still gets none.
        waitpid(pid, nullptr, 0);
    }
    return status;
}

std::filesystem::path standIn(const std::filesystem::path& folder, const std::string& name,
                              const std::string& body)
{
    const std::filesystem::path path = folder / name;
    // The temporary stream closes as this statement ends, so the script is written out before it
    // can be run.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

void putFirstOnPath(const std::filesystem::path& folder)
{
    // The latest call wins: /a, then /b, gives /b:/a: and the old PATH.
    const std::string path = folder.string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
}
