// How quiet the machine was while it was timed: the kernel's CPU pressure over each round (the
// share of its wall time that some runnable task waited for a CPU), and this process's own CPU
// time, llvmpipe's threads with it, beside the wall clock's.
#ifndef JITTERSCENE_BENCH_PRESSURE_H
#define JITTERSCENE_BENCH_PRESSURE_H

#include <optional>
#include <vector>

// A round is contended where some task waited for a CPU over more than this share of its wall
// time; a run is not quiet where more than kBusyRoundShare of its rounds were contended. The
// one place both are chosen: the JSON carries them, and every reader takes them from there.
inline constexpr double kContendedPressure = 0.10;
inline constexpr double kBusyRoundShare = 0.25;

// The clocks at one moment.
struct MachineClock {
    double wallMs = 0.0;
    double cpuMs = 0.0;  // CLOCK_PROCESS_CPUTIME_ID: every thread of this process
    // /proc/pressure/cpu's "some" total, in microseconds; none where the kernel has no such file
    // or it cannot be read.
    std::optional<double> stallUs;
};

MachineClock readMachineClock();

// One timed round, from the clocks before it and after it.
struct RoundLoad {
    double wallMs = 0.0;
    double cpuMs = 0.0;
    std::optional<double> pressure;  // the share of wallMs some task waited for a CPU
    bool contended() const { return pressure && *pressure > kContendedPressure; }
};

RoundLoad loadBetween(const MachineClock& before, const MachineClock& after);

// What a run's rounds say of the machine.
struct Quietness {
    int rounds = 0;
    int withPressure = 0;  // rounds whose pressure the kernel gave
    int contended = 0;
    double medianPressure = 0.0, maxPressure = 0.0;  // over the rounds with pressure
    double medianCpuOverWall = 0.0;
    bool recorded() const { return withPressure > 0; }
    bool quiet() const { return contended <= kBusyRoundShare * withPressure; }
};

Quietness quietnessOf(const std::vector<RoundLoad>& rounds);

#endif
