// jitterscene: four lit solids, anti-aliased through the accumulation buffer, or through
// framebuffer objects where JITTERSCENE_AVERAGING asks for them.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "antialias/antialias.h"
#include "scene/scene.h"
#include "shell/shell.h"

namespace {

// Where the frames are averaged: JITTERSCENE_AVERAGING's choice.
enum class AveragingChoice { Accumulation, Framebuffer, Automatic, Unknown };

AveragingChoice chosenAveraging()
{
    const char* setting = std::getenv("JITTERSCENE_AVERAGING");
    if (setting == nullptr || std::strcmp(setting, "accumulation") == 0) {
        return AveragingChoice::Accumulation;
    }
    if (std::strcmp(setting, "framebuffer") == 0) {
        return AveragingChoice::Framebuffer;
    }
    if (std::strcmp(setting, "auto") == 0) {
        return AveragingChoice::Automatic;
    }
    return AveragingChoice::Unknown;
}

// Whether the current context has the fixed-function pipeline the scene is drawn with: a
// forward-compatible or core-profile context of OpenGL 3 or later has none.
bool hasFixedFunction()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < 3) {
        return true;
    }
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if ((flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0) {
        return false;
    }
    GLint profile = 0;
    if (major > 3 || minor >= 2) {
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    }
    return (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    watchForFatalErrors();
    const AveragingChoice averaging = chosenAveraging();
    if (averaging == AveragingChoice::Unknown) {
        endSaying("JITTERSCENE_AVERAGING is " + quoted(std::getenv("JITTERSCENE_AVERAGING")) +
                      "; it may be accumulation (the default), framebuffer or auto",
                  2);
    }

    // Until the window shows its first frame, a driver that stops working ends the program
    // with a line rather than leaving a black window that ignores its keys.
    watchForStalls(30);

    // GLUT takes its own options (-display, -geometry, ...) out of argc/argv.
    enterStage(Stage::OpeningTheWindow);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_SINGLE | GLUT_RGB | GLUT_ACCUM | GLUT_DEPTH);
    const bool inFramebuffer =
        averaging == AveragingChoice::Framebuffer ||
        (averaging == AveragingChoice::Automatic && !glutGet(GLUT_DISPLAY_MODE_POSSIBLE));
    if (averaging == AveragingChoice::Accumulation && !glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) {
        // GLUT's own message names no way out; the window is still asked for, and GLUT ends it.
        sayWhy(
            "this display offers no accumulation buffer; set JITTERSCENE_AVERAGING=auto to "
            "average in a framebuffer instead (the next line is GLUT's, which ends the "
            "program)");
    }
    if (inFramebuffer) {
        // The same window without the accumulation buffer, which this GL may not offer.
        glutInitDisplayMode(GLUT_SINGLE | GLUT_RGB | GLUT_DEPTH);
    }
    glutInitWindowSize(250, 250);
    glutInitWindowPosition(100, 100);
    glutCreateWindow(argv[0]);

    // The window's context is current from here on.
    enterStage(Stage::PreparingTheFrame);
    if (!hasFixedFunction()) {
        endSaying(std::string("this OpenGL context (") +
                      reinterpret_cast<const char*>(glGetString(GL_VERSION)) +
                      ") has no fixed-function pipeline to draw the scene with",
                  1);
    }
    initRenderState();
    if (const std::string missing = useFrameAveraging(inFramebuffer ? FrameAveraging::Framebuffer
                                                                    : FrameAveraging::Accumulation);
        !missing.empty()) {
        endSaying(missing, 1);
    }
    setRenderErrorCallback(handleRenderError);
    glutReshapeFunc(handleReshape);
    glutDisplayFunc(renderFrame);
    glutKeyboardFunc(handleKeyboard);
    glutCloseFunc(handleClose);
    glutWindowStatusFunc(handleWindowStatus);
    handleProgressTimer(0);
    enterStage(Stage::Drawing);
    glutMainLoop();
    return 0;
}
