// Files and folders of a test's own, and the text commands leave in them.
#ifndef JITTERSCENE_TESTS_FILES_H
#define JITTERSCENE_TESTS_FILES_H

#include <filesystem>
#include <string>
#include <vector>

// A fresh, empty folder of the running test's own, named <Suite>.<Test><suffix> in the working
// directory; whatever an earlier run left there is gone.
std::filesystem::path freshFolder(const std::string& suffix);

// The names in `folder`, in order.
std::vector<std::string> entries(const std::filesystem::path& folder);

// The last line of `text`, without its newline; trailing empty lines do not count.
std::string lastLine(std::string text);

#endif
