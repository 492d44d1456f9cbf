// The benchmark's window: the program's kind where GLUT can give it, resized for each
// measurement, and checked before anything is measured in it.
#ifndef JITTERSCENE_BENCH_WINDOW_H
#define JITTERSCENE_BENCH_WINDOW_H

#include <string>
#include <vector>

#include "antialias/antialias.h"
#include "bench/metrics/quality.h"
#include "bench/options.h"

// The window's size when it opens, and when it is checked.
inline constexpr WindowSize kFirstWindowSize{250, 250};

// Throws a BenchError saying why no window can be opened where the X display that DISPLAY names
// cannot be reached. Asked before GLUT, which would end the process with a line of its own that
// names no remedy.
void checkDisplay();

// Opens a 250x250 window of the program's kind, single-buffered RGB with depth and an
// accumulation buffer, or the same without the accumulation buffer where GLUT says that it
// cannot give one, and double-buffered where this GL does not read back the single-buffered
// window (zink); sets the program's render state. Nothing is drawn in a window of fewer than 8
// bits a channel, which checkColours refuses.
void openWindow();

// Closes the window, if one is open, before the process ends: left to GLUT's exit handler,
// Mesa 25 would still present the front buffer to the destroyed X window, an X error that
// ends the process with status 1.
void closeWindow();

// Resizes the window and waits until GLUT has delivered the new size. False when it never
// came.
bool resizeWindow(WindowSize size);

// window_checks.cpp: throws a BenchError of the command line's fault naming the first of
// `sizes` that this GL cannot draw, with the limit it exceeds.
void checkSizeLimits(const std::vector<WindowSize>& sizes);

// Whether the window has other than 8 bits a channel, so that its colours round.
bool roundsColours();

// Throws a BenchError where the window rounds its colours (fewer than 8 bits a channel): asked
// before anything is drawn in it, since zink fails to present to a window of 16 bits a pixel,
// an X error.
void checkColours();

// The program's frame averaged `averaging`'s way, and the space its mean is expected in.
struct ExpectedFrame {
    FrameAveraging averaging;
    AveragingSpace space;
};

// Throws a BenchError saying why the window cannot be measured: it must have 8 bits a channel,
// read back a plain pass as the same pass drawn offscreen, and read back the program's frame
// on each of `frames` as the mean of its eight passes drawn offscreen, averaged in that
// frame's space. Leaves the last of `frames` in use.
void checkMeasurable(const std::vector<ExpectedFrame>& frames);

#endif
