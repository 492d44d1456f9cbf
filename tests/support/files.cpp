// Test folders made fresh, and the last line of what a command printed.
#include "support/files.h"

#include <algorithm>

#include "support/image.h"

std::filesystem::path freshFolder(const std::string& suffix)
{
    // The folder sits in the working directory, and its name comes from the running test, so this
    // works only while a test runs.
    const std::filesystem::path folder = std::filesystem::current_path() / testFileName(suffix);
    // A path that does not exist is no error here, so a first run passes too.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string lastLine(std::string text)
{
    // "a\nb\n\n" is cut to "a\nb" and gives "b"; text of nothing but newlines gives an empty
    // string.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    const size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

std::vector<std::string> entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator's order is unspecified, so sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}
