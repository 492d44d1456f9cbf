// What went wrong, as the user is to read it: every failure in bench/ is thrown as a BenchError
// where it is found, and main alone turns it into the one line at the top and the status.
#ifndef JITTERSCENE_BENCH_ERROR_H
#define JITTERSCENE_BENCH_ERROR_H

#include <stdexcept>
#include <string>

class BenchError : public std::runtime_error {
  public:
    // Whose fault it is: the run's (status 1), or the command line's (status 2, the usage
    // printed after it).
    enum class Fault { Run, CommandLine };

    explicit BenchError(const std::string& line, Fault fault = Fault::Run)
        : std::runtime_error(line), fault_(fault)
    {
    }

    Fault fault() const { return fault_; }

  private:
    Fault fault_;
};

#endif
