// The report on standard output, known to have got there.
#include "bench/report/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/error.h"

void writeStandardOutput(const std::string& text)
{
    errno = 0;
    std::fwrite(text.data(), 1, text.size(), stdout);
    finishStandardOutput();
}

void finishStandardOutput()
{
    // A write that failed earlier is tried again by the flush, which sets errno anew.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno != 0 ? errno : EIO;
        throw BenchError(std::string("cannot write standard output: ") + std::strerror(error));
    }
}
