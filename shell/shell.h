// The application shell: its GLUT event handlers, and how it ends where the program cannot go
// on, with one line on stderr.
#ifndef JITTERSCENE_SHELL_H
#define JITTERSCENE_SHELL_H

#include <string>

// GLUT reshape callback: the viewport follows the whole window. A window larger than the GL's
// largest viewport would be drawn only in part, so that ends the program with one line and
// status 1.
void handleReshape(int width, int height);

// The renderer's callback for a frame it could not draw: ends the program with one line and
// status 1, as a wrong picture must not stay up; unless the window has been resized on the X
// server since the frame's size was set, when the frame at the new size is judged instead.
void handleRenderError(const std::string& why);

// GLUT keyboard callback: Escape ends the process with status 0; other keys are ignored.
void handleKeyboard(unsigned char key, int x, int y);

// GLUT close callback, for the window manager's close button: ends the process with status 0
// as Escape does.
void handleClose();

// GLUT window status callback: a window hidden because another program destroyed it ends the
// program with one line and status 1; other changes are ignored. Each time the window comes
// wholly into view before it has been seen to show a frame, it is looked at again and again
// (windowShowsFrame) for a while: a window that stays without one ends the program with one line
// and status 1.
void handleWindowStatus(int state);

// Prints "PROGRAM: WHY" on stderr as one line and ends the process with `status`.
[[noreturn]] void endSaying(const std::string& why, int status);

// Ends the process with `status` at once, running no exit handlers: nothing the program keeps
// needs them, and the window system's may crash. A sanitized build checks for leaks first.
[[noreturn]] void endAtOnce(int status);

// Says `why` in one line, as endSaying does, where GLUT is left to end the program: nothing
// more is said of how it ends.
void sayWhy(const std::string& why);

// `value` in double quotes, with C-style escapes for the quote, the backslash, control
// characters and bytes outside printable ASCII, so that it prints as one line.
std::string quoted(const char* value);

// What the program is doing, named in the line it writes where it dies of a signal or an
// allocation fails.
enum class Stage {
    Starting,
    OpeningTheWindow,
    PreparingTheFrame,
    Drawing,
    CheckingTheWindow,
    Ending
};
void enterStage(Stage stage);

// Installs the handlers that give each fatal error one line naming the stage: a failed
// allocation (status 1), a fatal signal (the signal again, after the line), an X error or a
// lost X connection (status 1).
void watchForFatalErrors();

// What the current context's window shows now, as the X server has it: a frame of the scene
// (some pixel in a solid's colour), Nothing (wholly on screen, uncovered, and no such pixel), or
// CannotTell (covered, mostly off screen, too small, or changed while it was read). Reads no GL
// state and draws nothing.
enum class WindowShows { Frame, Nothing, CannotTell };
WindowShows windowShowsFrame();

// Ends the program with one line naming the stage where it goes `seconds` without madeProgress
// while using no CPU time itself: stuck in the driver (which may wait for ever on a thread that
// could not start for want of memory), not merely slow.
void watchForStalls(int seconds);
// A GLUT timer callback that calls madeProgress every second, from the event loop, until the
// window has been seen to show a frame (or for two minutes, where it is never wholly in view),
// and then stops the watch. `ticks`: how many times it has been called.
void handleProgressTimer(int ticks);
void madeProgress();
void stopWatchingForStalls();

#endif
