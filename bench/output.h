// The benchmark's output: files that appear whole or not at all, and a report that is known
// to have reached standard output.
#ifndef JITTERSCENE_BENCH_OUTPUT_H
#define JITTERSCENE_BENCH_OUTPUT_H

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

// Output that could not be written; the message names the file or stream and the reason.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes `path` through `write` into a new file beside it, and renames that over `path` only
// once it is complete and closed, so `path` is either the old file or the whole new one.
// `write` returns false on a failure that left errno set. Throws OutputError, leaving nothing.
void writeFileWhole(const std::string& path, const std::function<bool(std::FILE*)>& write);

// Creates `folder` and its parents where missing, and proves that a file can be made in it.
// Throws OutputError.
void prepareFolder(const std::string& folder);

// Writes all of `text` to standard output and flushes it. Throws OutputError.
void writeStandardOutput(const std::string& text);

// Flushes standard output and makes sure that all that was printed to it got there. Throws
// OutputError.
void finishStandardOutput();

#endif
