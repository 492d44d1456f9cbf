// jitterscene: four lit solids, anti-aliased through the accumulation buffer.
#include <GL/glut.h>

#include "antialias/antialias.h"
#include "scene/scene.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    // GLUT takes its own options (-display, -geometry, ...) out of argc/argv.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_SINGLE | GLUT_RGB | GLUT_ACCUM | GLUT_DEPTH);
    glutInitWindowSize(250, 250);
    glutInitWindowPosition(100, 100);
    glutCreateWindow(argv[0]);

    // The window's context is current from here on.
    initRenderState();
    glutReshapeFunc(handleReshape);
    glutDisplayFunc(renderFrame);
    glutKeyboardFunc(handleKeyboard);
    glutMainLoop();
    return 0;
}
