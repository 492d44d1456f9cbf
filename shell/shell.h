// The application shell: its GLUT event handlers, and how it ends where the program cannot go
// on, with one line on stderr.
#ifndef JITTERSCENE_SHELL_H
#define JITTERSCENE_SHELL_H

#include <string>

// GLUT reshape callback: the viewport follows the whole window. A window larger than the GL's
// largest viewport would be drawn only in part, so that ends the program with one line and
// status 1.
void handleReshape(int width, int height);

// GLUT keyboard callback: Escape ends the process with status 0; other keys are ignored.
void handleKeyboard(unsigned char key, int x, int y);

// GLUT window status callback: a window hidden because another program destroyed it ends the
// program with one line and status 1; other changes are ignored. The first time the window is
// wholly in view, it checks that the GL's front buffer reaches it (checkFrontBuffer, through the
// accumulation buffer where the window has one), ends the program with one line and status 1
// where it does not, and asks for the frame to be drawn again.
void handleWindowStatus(int state);

// Prints "PROGRAM: WHY" on stderr as one line and ends the process with `status`.
[[noreturn]] void endSaying(const std::string& why, int status);

// Says `why` in one line, as endSaying does, where GLUT is left to end the program: nothing
// more is said of how it ends.
void sayWhy(const std::string& why);

// `value` in double quotes, with C-style escapes for the quote, the backslash, control
// characters and bytes outside printable ASCII, so that it prints as one line.
std::string quoted(const char* value);

// What the program is doing, named in the line it writes where it dies of a signal or an
// allocation fails.
enum class Stage { Starting, OpeningTheWindow, PreparingTheFrame, Drawing, Ending };
void enterStage(Stage stage);

// Installs the handlers that give each fatal error one line naming the stage: a failed
// allocation (status 1), a fatal signal (the signal again, after the line), an X error or a
// lost X connection (status 1).
void watchForFatalErrors();

// Whether what the program draws into the single-buffered window's front buffer reaches the
// window: a known colour is drawn as the frame draws (`accumulating`: through the accumulation
// buffer) and read back; where the read-back differs, the X server's copy of the window
// decides, unless another window lay over it. Needs the window shown and its context current;
// leaves the window to be redrawn.
enum class FrontBuffer { Shown, Unseen, Covered };
FrontBuffer checkFrontBuffer(bool accumulating);

#endif
