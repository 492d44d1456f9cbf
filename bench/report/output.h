// The benchmark's report, known to have reached standard output.
#ifndef JITTERSCENE_BENCH_OUTPUT_H
#define JITTERSCENE_BENCH_OUTPUT_H

#include <string>

#include "picture/picture.h"

// Writes all of `text` to standard output and flushes it. Throws BenchError.
void writeStandardOutput(const std::string& text);

// Flushes standard output and makes sure that all that was printed to it got there. Throws
// BenchError.
void finishStandardOutput();

#endif
