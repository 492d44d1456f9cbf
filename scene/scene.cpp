// The still scene: four flat-shaded solids lit by one white point light.
#include "scene/scene.h"

#include <GL/gl.h>
#include <GL/glut.h>

// Fixes the lighting, material and depth state, then draws four solids under it. drawSolids sets
// only matrices and diffuse colours, taking the rest from the context, so initRenderState must
// have run first.
void initRenderState()
{
    static const GLfloat ambient[] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const GLfloat lightPosition[] = {0.0f, 0.0f, 10.0f, 1.0f};
    static const GLfloat lightModelAmbient[] = {0.2f, 0.2f, 0.2f, 1.0f};

    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 50.0f);
    // Given while the model-view matrix is still the identity, so the light
    // stays fixed relative to the eye, 10 units behind it.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    // Times the white ambient material, this gives faces turned from the light 0.2 per channel, so
    // they stand out from the black background.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, lightModelAmbient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_FLAT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearAccum(0.0f, 0.0f, 0.0f, 0.0f);
}

void drawSolids()
{
    static const GLfloat torusDiffuse[] = {0.7f, 0.7f, 0.0f, 1.0f};
    static const GLfloat cubeDiffuse[] = {0.0f, 0.7f, 0.7f, 1.0f};
    static const GLfloat sphereDiffuse[] = {0.7f, 0.0f, 0.7f, 1.0f};
    static const GLfloat octahedronDiffuse[] = {0.7f, 0.4f, 0.4f, 1.0f};

    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -5.0f);
    // Coming after the translation, it acts on vertices first, so the group tilts about its own
    // centre instead of swinging around the eye.
    glRotatef(30.0f, 1.0f, 0.0f, 0.0f);

    glPushMatrix();
    glTranslatef(-0.8f, 0.35f, 0.0f);
    // Adds to the group's 30 degrees about the same axis, so the torus is turned 130 in all.
    glRotatef(100.0f, 1.0f, 0.0f, 0.0f);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, torusDiffuse);
    glutSolidTorus(0.275, 0.85, 16, 16);
    glPopMatrix();

    glPushMatrix();
    glTranslatef(-0.75f, -0.5f, 0.0f);
    glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(45.0f, 1.0f, 0.0f, 0.0f);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, cubeDiffuse);
    glutSolidCube(1.5);
    glPopMatrix();

    glPushMatrix();
    glTranslatef(0.75f, 0.6f, 0.0f);
    glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, sphereDiffuse);
    glutSolidSphere(1.0, 16, 16);
    glPopMatrix();

    glPushMatrix();
    glTranslatef(0.7f, -0.9f, 0.25f);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, octahedronDiffuse);
    glutSolidOctahedron();
    glPopMatrix();

    // Drops the group's placement; left on the stack, it would carry into the next pass.
    glPopMatrix();
}
