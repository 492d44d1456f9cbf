// Each file is written under a temporary name in its own folder, so the rename that puts it in
// place cannot cross a file system and is atomic. What a run has made is kept in fixed buffers,
// so that a signal's handler can remove it without allocating.
#include "picture/picture.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::string because(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// A file being written. A signal removes its temporary; once the rename may have happened and
// the temporary is gone, the target is the run's own and goes too.
enum Stage : int { kFree, kClaimed, kWriting, kRenaming };

struct Write {
    std::atomic<int> stage{kFree};
    char temporary[PATH_MAX];
    char target[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free,
              "the signal handler reads these");

Write writes[4];

// The files ('f') and folders ('d') this run made, in the order made, each its kind, its path
// and a NUL; kept only once startOutput has been called.
char made[1 << 20];
std::atomic<size_t> madeLength{0};
bool keepsTrack = false;

// The files that were there before the run and that it replaced, each kept aside under a hard
// link until the run is done: a failed run puts them back, a finished one lets them go.
struct Kept {
    char aside[PATH_MAX];
    char target[PATH_MAX];
};
Kept kept[512];
std::atomic<size_t> keptCount{0};

// What each signal's handler prints, written out before any signal can come.
char interruptedLine[PATH_MAX];
char terminatedLine[PATH_MAX];
char hungUpLine[PATH_MAX];

bool fits(const std::string& text, size_t room)
{
    return text.size() < room;
}

void remember(char kind, const std::string& path)
{
    if (!keepsTrack) {
        return;
    }
    const size_t end = madeLength.load(std::memory_order_relaxed);
    made[end] = kind;
    std::memcpy(made + end + 1, path.c_str(), path.size() + 1);
    madeLength.store(end + path.size() + 2, std::memory_order_release);
}

// Whether `path` could be remembered; checked before it is made, so nothing made goes unnoted.
void checkRoom(const std::string& path)
{
    if (keepsTrack && madeLength.load(std::memory_order_relaxed) + path.size() + 2 > sizeof made) {
        throw OutputError("cannot write " + path + ": too many files for one run");
    }
}

// Async-signal-safe: only unlink and rmdir on what the buffers hold.
void removeMade()
{
    for (Write& write : writes) {
        const int stage = write.stage.load(std::memory_order_acquire);
        if (stage == kWriting || stage == kRenaming) {
            if (unlink(write.temporary) != 0 && errno == ENOENT && stage == kRenaming) {
                unlink(write.target);
            }
        }
    }
    // Newest first: the files in a folder go before the folder.
    size_t end = madeLength.load(std::memory_order_acquire);
    while (end > 0) {
        size_t start = end - 1;
        while (start > 0 && made[start - 1] != '\0') {
            --start;
        }
        const char* path = made + start + 1;
        if (made[start] == 'd') {
            rmdir(path);
        } else {
            unlink(path);
        }
        end = start;
    }
    madeLength.store(0, std::memory_order_release);
    // The replaced files back in their places, now that the run's are gone. Where the run never
    // got as far as replacing one, both names are links to the one file and rename does nothing:
    // the name aside then goes by itself.
    for (size_t i = keptCount.load(std::memory_order_acquire); i > 0; --i) {
        if (rename(kept[i - 1].aside, kept[i - 1].target) == 0) {
            unlink(kept[i - 1].aside);
        }
    }
    keptCount.store(0, std::memory_order_release);
}

bool madeByRun(const std::string& path)
{
    const size_t end = madeLength.load(std::memory_order_acquire);
    for (size_t start = 0; start < end; start += std::strlen(made + start + 1) + 2) {
        if (made[start] == 'f' && path == made + start + 1) {
            return true;
        }
    }
    return false;
}

// Keeps a file that was there before the run under a second name beside it, to be put back
// should the run fail. Throws OutputError when it cannot, before anything is replaced.
void keepAside(const std::string& path)
{
    const size_t slot = keptCount.load(std::memory_order_relaxed);
    const std::filesystem::path target(path);
    const std::string aside =
        (target.has_parent_path() ? target.parent_path() / "" : std::filesystem::path()).string() +
        "." + target.filename().string() + ".kept-" + std::to_string(getpid());
    if (slot == std::size(kept) || !fits(aside, PATH_MAX) || !fits(path, PATH_MAX)) {
        throw OutputError("cannot keep " + path + " aside while it is replaced: too many files");
    }
    if (link(path.c_str(), aside.c_str()) != 0) {
        throw OutputError(because("cannot keep " + path + " aside while it is replaced", errno));
    }
    std::memcpy(kept[slot].aside, aside.c_str(), aside.size() + 1);
    std::memcpy(kept[slot].target, path.c_str(), path.size() + 1);
    keptCount.store(slot + 1, std::memory_order_release);
}

void endBySignal(int number)
{
    const int error = errno;
    removeMade();
    const char* line = number == SIGINT    ? interruptedLine
                       : number == SIGTERM ? terminatedLine
                                           : hungUpLine;
    size_t length = 0;
    while (line[length] != '\0') {
        ++length;
    }
    if (write(STDERR_FILENO, line, length) < 0) {
        // Nowhere left to say it.
    }
    errno = error;
    // Ended by the signal itself, as whoever sent it expects to see; it is blocked here until
    // the handler returns.
    signal(number, SIG_DFL);
    raise(number);
}

void endOnSignal(int number, const char* name, const std::string& program, char* line)
{
    const std::string text = program + ": ended by " + name + "; the files it wrote are removed\n";
    std::memcpy(line, text.c_str(), std::min(text.size() + 1, size_t{PATH_MAX}));
    line[PATH_MAX - 1] = '\0';
    struct sigaction action = {};
    // Left alone where the signal came ignored, as for a job started in the background.
    if (sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
        return;
    }
    action = {};
    action.sa_handler = endBySignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaction(number, &action, nullptr);
}

// The mode a new file gets, as open(2) would have given it: read once, as umask can only be
// read by setting it.
mode_t fileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// Claims a slot for writing `path` and opens a new file beside it, named after it. Returns null
// with errno set when it cannot, the slot then free again.
std::FILE* createBeside(const std::string& path, Write*& slot)
{
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    if (!fits(name, PATH_MAX) || !fits(path, PATH_MAX)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    slot = nullptr;
    for (Write& write : writes) {
        int free = kFree;
        if (write.stage.compare_exchange_strong(free, kClaimed)) {
            slot = &write;
            break;
        }
    }
    if (slot == nullptr) {
        errno = EBUSY;
        return nullptr;
    }
    std::memcpy(slot->temporary, name.c_str(), name.size() + 1);
    std::memcpy(slot->target, path.c_str(), path.size() + 1);
    slot->stage.store(kWriting, std::memory_order_release);
    const int fd = mkstemp(slot->temporary);
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        if (fd >= 0) {
            close(fd);
            unlink(slot->temporary);
        }
        slot->stage.store(kFree, std::memory_order_release);
        errno = error;
    }
    return file;
}

}  // namespace

void startOutput(const std::string& program)
{
    if (!isOpen(STDERR_FILENO)) {
        // Nothing else may take its place, such as the display's connection, which the lines
        // meant for stderr would then corrupt.
        const int fd = open("/dev/null", O_WRONLY);
        if (fd >= 0 && fd != STDERR_FILENO) {
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
    }
    if (!isOpen(STDOUT_FILENO)) {
        throw OutputError("standard output is closed; the report would have nowhere to go");
    }
    fileMode();
    // Beyond `ulimit -f`, a write then fails with EFBIG and is reported as any other.
    signal(SIGXFSZ, SIG_IGN);
    keepsTrack = true;
    endOnSignal(SIGINT, "SIGINT", program, interruptedLine);
    endOnSignal(SIGTERM, "SIGTERM", program, terminatedLine);
    endOnSignal(SIGHUP, "SIGHUP", program, hungUpLine);
}

void removeOutput()
{
    removeMade();
}

void keepOutput()
{
    // Nothing to remove once the run is done: the replaced files' old contents go.
    madeLength.store(0, std::memory_order_release);
    for (size_t i = keptCount.load(std::memory_order_acquire); i > 0; --i) {
        unlink(kept[i - 1].aside);
    }
    keptCount.store(0, std::memory_order_release);
}

bool replacesFile(const std::string& path)
{
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0 && !madeByRun(path);
}

void writeFileWhole(const std::string& path, const std::function<bool(std::FILE*)>& write)
{
    checkRoom(path);
    if (keepsTrack && replacesFile(path)) {
        keepAside(path);
    }
    Write* slot = nullptr;
    std::FILE* file = createBeside(path, slot);
    if (file == nullptr) {
        throw OutputError(because("cannot write " + path, errno));
    }
    errno = 0;
    bool written = write(file) && !std::ferror(file) && std::fflush(file) == 0 &&
                   fchmod(fileno(file), fileMode()) == 0 && fsync(fileno(file)) == 0;
    int error = errno;
    // A failed close may be the first report of a failed write.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) {
        slot->stage.store(kRenaming, std::memory_order_release);
        if (std::rename(slot->temporary, path.c_str()) != 0) {
            written = false;
            error = errno;
        } else {
            remember('f', path);
        }
    }
    if (!written) {
        unlink(slot->temporary);
    }
    slot->stage.store(kFree, std::memory_order_release);
    if (!written) {
        throw OutputError(because("cannot write " + path, error != 0 ? error : EIO));
    }
}

void prepareFolder(const std::string& folder)
{
    // Made a level at a time, so that each one this run made is known, and only those go.
    std::filesystem::path level;
    for (const std::filesystem::path& part : std::filesystem::path(folder)) {
        level /= part;
        if (part.empty() || part == ".") {
            continue;
        }
        std::error_code error;
        if (std::filesystem::is_directory(level, error)) {
            continue;
        }
        checkRoom(level.string());
        if (mkdir(level.c_str(), 0777) == 0) {
            remember('d', level.string());
            continue;
        }
        const int failure = errno;
        if (failure != EEXIST || !std::filesystem::is_directory(level, error)) {
            throw OutputError(because("cannot create the folder " + folder,
                                      failure == EEXIST ? ENOTDIR : failure));
        }
    }
    Write* slot = nullptr;
    std::FILE* file = createBeside((std::filesystem::path(folder) / "probe").string(), slot);
    if (file == nullptr) {
        throw OutputError(because("cannot write in the folder " + folder, errno));
    }
    std::fclose(file);
    unlink(slot->temporary);
    slot->stage.store(kFree, std::memory_order_release);
}
