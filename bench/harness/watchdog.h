// The watchdog over the benchmark's GL work: where memory runs out inside the driver, the driver
// can wait for good for a worker that died, and the run would never end. A step that does not
// come back within its deadline, a driver that aborts or crashes, or an X error, ends the run
// with one line, the files it wrote removed, and status 1.
#ifndef JITTERSCENE_BENCH_WATCHDOG_H
#define JITTERSCENE_BENCH_WATCHDOG_H

#include <chrono>
#include <string>

// Far more than any step takes on a loaded machine: the window's opening and checks, and each
// step of a measurement (a view of the sweep, a round of timing).
inline constexpr std::chrono::seconds kStartDeadline{60};
inline constexpr std::chrono::seconds kStepDeadline{600};

// Starts watching, before any GL work, for `program`'s lines.
void startWatchdog(const std::string& program);

// A new step began: `step` names it in the line that ends the run should it not come back
// within `deadline`.
void watchStep(const std::string& step, std::chrono::seconds deadline);

// The GL work is done, or the run ends saying why itself: nothing is watched any more. Until
// then, a process that exits (as GLUT does where it cannot make a context) says at which step.
void stopWatchdog();

#endif
