// Each file is written under a temporary name in its own folder, so the rename that puts it in
// place cannot cross a file system and is atomic.
#include "picture/picture.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

std::string because(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// Opens a new file beside `path`, named after it, and sets `temporary` to its name. Returns null
// with errno set when it cannot.
std::FILE* createBeside(const std::string& path, std::string& temporary)
{
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        return nullptr;
    }
    temporary = buffer.data();
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        errno = error;
    }
    return file;
}

}  // namespace

void writeFileWhole(const std::string& path, const std::function<bool(std::FILE*)>& write)
{
    std::string temporary;
    std::FILE* file = createBeside(path, temporary);
    if (file == nullptr) {
        throw OutputError(because("cannot write " + path, errno));
    }
    errno = 0;
    bool written =
        write(file) && !std::ferror(file) && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    int error = errno;
    // A failed close may be the first report of a failed write.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        throw OutputError(because("cannot write " + path, error != 0 ? error : EIO));
    }
}

void prepareFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw OutputError("cannot create the folder " + folder + ": " + error.message());
    }
    if (!std::filesystem::is_directory(folder, error)) {
        throw OutputError(folder + " is not a folder");
    }
    std::string probe;
    std::FILE* file = createBeside((std::filesystem::path(folder) / "probe").string(), probe);
    if (file == nullptr) {
        throw OutputError(because("cannot write in the folder " + folder, errno));
    }
    std::fclose(file);
    unlink(probe.c_str());
}
