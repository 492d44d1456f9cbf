// Pictures read back from GL, and written as PNG files that appear whole or not at all: what
// the benchmark saves and the tests save when a probe fails.
#ifndef JITTERSCENE_PICTURE_PICTURE_H
#define JITTERSCENE_PICTURE_PICTURE_H

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// 8-bit RGB; rows run bottom to top, as GL reads them, so (0, 0) is the lower-left pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// The lower-left width x height pixels of the current read buffer.
Picture readPicture(int width, int height);

// Writes `picture` as a PNG file, which appears only once it is whole. Returns false when it
// cannot be written, with the file and the reason in `failure` when that is given.
bool writePng(const std::string& path, const Picture& picture, std::string* failure = nullptr);

// Output that could not be written; the message names the file or stream and the reason.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Gets the process ready to write, before anything else: refuses a closed standard output (the
// display's connection would take its place), reads the umask new files follow, lets a write
// beyond `ulimit -f` fail with EFBIG rather than end the process, and has SIGINT, SIGTERM and
// SIGHUP remove what the run has written and end it with a line naming `program`. From here on,
// the files and folders made are remembered for removeOutput. Throws OutputError.
void startOutput(const std::string& program);

// Removes what this run has written since startOutput: its files, whole or not, and the folders
// it created for them, newest first; nothing that was there before, and a file it replaced is
// put back as it was. For a run that failed.
void removeOutput();

// The run is done: what it wrote stays, and the old contents of the files it replaced go.
void keepOutput();

// Whether writing `path` would replace a file that was there before the run.
bool replacesFile(const std::string& path);

// Writes `path` through `write` into a new file beside it, and renames that over `path` only
// once it is complete and closed, so `path` is either the old file or the whole new one. The
// file's mode follows the umask, as a file opened anew would. A file that was there before the
// run is kept aside until keepOutput, so that removeOutput can put it back.
// `write` returns false on a failure that left errno set. Throws OutputError, leaving nothing.
void writeFileWhole(const std::string& path, const std::function<bool(std::FILE*)>& write);

// Creates `folder` and its parents where missing, and proves that a file can be made in it.
// Throws OutputError.
void prepareFolder(const std::string& folder);

#endif
