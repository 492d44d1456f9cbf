// posix_spawn with the three standard streams redirected.
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/image.h"

extern char** environ;

pid_t startProcess(const std::string& path, std::vector<std::string> words,
                   const std::string& stdoutPath, const std::string& stderrPath)
{
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Finished runToEnd(const std::vector<std::string>& words, std::chrono::milliseconds timeout)
{
    const std::string stem = "." + std::filesystem::path(words.at(0)).filename().string();
    const std::string out = testFileName(stem + ".stdout");
    const std::string err = testFileName(stem + ".stderr");
    const pid_t pid = startProcess(words[0], words, out, err);
    if (pid < 0) {
        return {std::nullopt, "", "cannot start " + words[0]};
    }
    Finished finished{waitForExit(pid, timeout), "", ""};
    if (!finished.status) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    finished.out = readFile(out);
    finished.err = readFile(err);
    return finished;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
