// posix_spawn with the three standard streams redirected.
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/image.h"

extern char** environ;

namespace {

constexpr char kRunVariable[] = "JITTERSCENE_TEST_RUN=";

// What every process this test process starts carries in its environment, and hands on to all
// it starts in turn: fresh machines (chroots) share one process table and run the same tests
// in the same folders at once, so a command line alone cannot tell this run's processes from
// another's. The pid is unique among running processes; the time keeps a reused one apart.
const std::string& runMark()
{
    static const std::string mark =
        kRunVariable + std::to_string(getpid()) + "." +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    return mark;
}

}  // namespace

pid_t startProcess(const std::string& path, std::vector<std::string> words,
                   const std::string& stdoutPath, const std::string& stderrPath)
{
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // This process's environment with its own mark, in place of any it inherited.
    std::string mark = runMark();
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string(*variable).rfind(kRunVariable, 0) != 0) {
            environment.push_back(*variable);
        }
    }
    environment.push_back(mark.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environment.data());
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

namespace {

// The command name and parent of a process, from /proc/PID/stat; false once it is gone.
bool readStat(pid_t pid, std::string& command, pid_t& parent, char& state)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The name is in parentheses and may hold spaces; the fields after it do not.
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) {
        return false;
    }
    command = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    rest >> state >> parent;
    return static_cast<bool>(rest);
}

std::vector<pid_t> allProcesses()
{
    std::vector<pid_t> pids;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos) {
            pids.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return pids;
}

}  // namespace

std::vector<pid_t> childrenOf(pid_t parent, const std::string& command)
{
    std::vector<pid_t> children;
    for (const pid_t pid : allProcesses()) {
        std::string name;
        pid_t its = 0;
        char state = 0;
        if (readStat(pid, name, its, state) && its == parent && name == command) {
            children.push_back(pid);
        }
    }
    return children;
}

bool hasEnded(pid_t pid)
{
    std::string name;
    pid_t parent = 0;
    char state = 0;
    return !readStat(pid, name, parent, state) || state == 'Z' || state == 'X';
}

std::vector<pid_t> processesMentioning(const std::string& text)
{
    // Whole entries of the NUL-separated environment, so that one mark never matches a longer.
    const std::string mark = std::string(1, '\0') + runMark() + '\0';
    std::vector<pid_t> found;
    for (const pid_t pid : allProcesses()) {
        if (pid == getpid() || hasEnded(pid)) {
            continue;
        }
        const std::string proc = "/proc/" + std::to_string(pid);
        if (('\0' + readFile(proc + "/environ")).find(mark) != std::string::npos &&
            readFile(proc + "/cmdline").find(text) != std::string::npos) {
            found.push_back(pid);
        }
    }
    return found;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
