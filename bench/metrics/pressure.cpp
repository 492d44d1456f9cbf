// A round's CPU pressure is the change of the kernel's stall total over it: the averages the
// file also gives are over ten seconds at the least, longer than most rounds.
#include "bench/metrics/pressure.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Scans for the line that starts with "some " and takes its running total in microseconds. An
// unopened file makes the first getline fail, so that case, a missing "total=" and an unreadable
// number all end as nullopt, which callers must keep apart from a stall of zero.
std::optional<double> stallTotalUs()
{
    std::ifstream file("/proc/pressure/cpu");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("some ", 0) != 0) {
            continue;
        }
        const size_t at = line.find("total=");
        if (at == std::string::npos) {
            return std::nullopt;
        }
        // Skips the six characters of "total=" itself.
        std::istringstream number(line.substr(at + 6));
        double total = 0.0;
        if (number >> total) {
            return total;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count takes the mean of the middle two: 1, 2, 4, 10 gives 3.
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

MachineClock readMachineClock()
{
    MachineClock clock;
    clock.stallUs = stallTotalUs();
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    clock.cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
    const std::chrono::duration<double, std::milli> wall =
        std::chrono::steady_clock::now().time_since_epoch();
    // The steady clock's epoch is arbitrary, so this value means something only when subtracted
    // from another reading.
    clock.wallMs = wall.count();
    return clock;
}

RoundLoad loadBetween(const MachineClock& before, const MachineClock& after)
{
    RoundLoad load;
    load.wallMs = after.wallMs - before.wallMs;
    load.cpuMs = after.cpuMs - before.cpuMs;
    if (before.stallUs && after.stallUs && load.wallMs > 0.0) {
        // Stall microseconds become milliseconds before the division: 5000 us over a 20 ms round
        // is 0.25. The stall total and the wall clock are read one after the other, not at one
        // instant, so the ratio can stray slightly outside 0 to 1 and is clamped.
        load.pressure =
            std::clamp((*after.stallUs - *before.stallUs) / 1e3 / load.wallMs, 0.0, 1.0);
    }
    return load;
}

Quietness quietnessOf(const std::vector<RoundLoad>& rounds)
{
    Quietness q;
    std::vector<double> pressures, cpuOverWall;
    for (const RoundLoad& r : rounds) {
        ++q.rounds;
        if (r.wallMs > 0.0) {
            // CPU time sums the threads of the process, so this ratio can exceed 1.
            cpuOverWall.push_back(r.cpuMs / r.wallMs);
        }
        if (r.pressure) {
            ++q.withPressure;
            pressures.push_back(*r.pressure);
            q.maxPressure = std::max(q.maxPressure, *r.pressure);
            q.contended += r.contended() ? 1 : 0;
        }
    }
    q.medianPressure = median(pressures);
    q.medianCpuOverWall = median(cpuOverWall);
    return q;
}
