// Running the project's programs as a user would: their own process, their output in files.
#ifndef JITTERSCENE_TESTS_PROCESS_H
#define JITTERSCENE_TESTS_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

// Starts `path` with the argument vector `words` (words[0] becomes argv[0]), standard input
// from /dev/null and standard output and error written to the named files. Returns the
// process id, or -1 when it cannot start.
pid_t startProcess(const std::string& path, std::vector<std::string> words,
                   const std::string& stdoutPath, const std::string& stderrPath);

// The whole text of a file; empty when there is none.
std::string readFile(const std::string& path);

#endif
