// The precision experiment: how far averaging N passes of the same picture moves its codes, in
// the accumulation buffer and in the renderer's framebuffer mean.
#define GL_GLEXT_PROTOTYPES
#include "bench/precision.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "bench/techniques.h"

std::vector<PrecisionResult> measurePrecision(const SweepGl& gl, const std::vector<int>& passes)
{
    // Code k at (k mod 16, k / 16), in grey, drawn as geometry rather than by glDrawPixels,
    // so that it lands where the mean puts its passes whichever way up it draws them.
    const auto drawCodes = [](Jitter) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glBegin(GL_QUADS);
        for (int code = 0; code < 256; ++code) {
            const GLfloat x = static_cast<GLfloat>(code % 16);
            const GLfloat y = static_cast<GLfloat>(code / 16);
            glColor3ub(static_cast<GLubyte>(code), static_cast<GLubyte>(code),
                       static_cast<GLubyte>(code));
            glVertex2f(x, y);
            glVertex2f(x + 1, y);
            glVertex2f(x + 1, y + 1);
            glVertex2f(x, y + 1);
        }
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopAttrib();
    };
    const auto shiftOf = [](int n) {
        const Picture seen = readPicture(16, 16);
        CodeShift shift;
        shift.passes = n;
        for (int code = 0; code < 256; ++code) {
            int lowest = code;
            int highest = code;
            for (int c = 0; c < 3; ++c) {
                lowest = std::min<int>(lowest, seen.rgb[3 * code + c]);
                highest = std::max<int>(highest, seen.rgb[3 * code + c]);
            }
            if (lowest < code) {
                ++shift.fell;
                shift.mostFell = std::max(shift.mostFell, code - lowest);
            }
            if (highest > code) {
                ++shift.rose;
                shift.mostRose = std::max(shift.mostRose, highest - code);
            }
        }
        return shift;
    };

    PrecisionResult accumulation{"accumulation", gl.noAccumulation, {}};
    PrecisionResult framebuffer{"framebuffer", "", {}};
    for (const int n : passes) {
        const JitterPattern unmoved(static_cast<size_t>(n));
        if (accumulation.unavailable.empty()) {
            accumulate(unmoved, drawCodes);
            accumulation.shifts.push_back(shiftOf(n));
        }
        averageInFramebuffer(unmoved, AveragingSpace::LinearLight, drawCodes);
        framebuffer.shifts.push_back(shiftOf(n));
    }
    glClear(GL_COLOR_BUFFER_BIT);
    return {accumulation, framebuffer};
}
