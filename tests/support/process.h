// Running the project's programs as a user would: their own process, their output in files.
#ifndef JITTERSCENE_TESTS_PROCESS_H
#define JITTERSCENE_TESTS_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Starts `path` (looked up in PATH when it holds no slash) with the argument vector `words`
// (words[0] becomes argv[0]), standard input from /dev/null and standard output and error written
// to the named files. Returns the process id, or -1 when it cannot start.
// Its environment is this process's, with a mark of this test process that processesMentioning
// looks for.
pid_t startProcess(const std::string& path, std::vector<std::string> words,
                   const std::string& stdoutPath, const std::string& stderrPath);

// Waits up to `timeout` for the process to end. Returns its exit status, or 128 plus the
// signal that ended it; nothing when it is still running.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout);

// What a command left behind once it ended, or once it was killed for not ending in time.
struct Finished {
    std::optional<int> status;  // as waitForExit gives it; none: killed after the timeout
    std::string out;
    std::string err;
};

// Runs `words` (words[0], looked up in PATH, is the command) to its end, for `timeout` at
// most, and collects its standard output and error. They are kept in files named after
// the running test and the command, beside its other files.
Finished runToEnd(const std::vector<std::string>& words, std::chrono::milliseconds timeout);

// The processes whose parent is `parent` and whose command name is `command`.
std::vector<pid_t> childrenOf(pid_t parent, const std::string& command);

// Whether the process has ended: gone, or a zombie left for its parent to collect.
bool hasEnded(pid_t pid);

// The processes this test process started with startProcess or runToEnd, and those they
// started in turn, whose command line holds `text` in one of its words; never another run's,
// though it runs the same tests in a folder of the same name.
std::vector<pid_t> processesMentioning(const std::string& text);

// The whole text of a file; empty when there is none.
std::string readFile(const std::string& path);

#endif
